#include "DatabaseTemplate.h"

#include "SharedFixture.h"
#include "TestHome.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace testsupport {

namespace {

// SQLite: what the WAL file holds goes into the database file, so that the file alone is the template.
bool checkpoint(const QString &file)
{
    const QString connName = QStringLiteral("template-checkpoint");
    bool done = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connName);
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery query(db);
            done = query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")) && query.next()
                && query.value(0).toInt() == 0;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connName);
    return done;
}

} // namespace

DatabaseTemplate::DatabaseTemplate(QString kind, Maker make)
    : m_kind(std::move(kind))
    , m_make(std::move(make))
{
}

bool DatabaseTemplate::makeInto(const ScratchDatabase &db) const
{
    const QByteArray home = qgetenv("QUENSOR_HOME");
    const QString own = makeScratchFolder("template-" + m_kind);
    qputenv("QUENSOR_HOME", own.toUtf8());
    const auto back = qScopeGuard([&home] { qputenv("QUENSOR_HOME", home); });
    return m_make(db);
}

QString DatabaseTemplate::source(Engine engine) const
{
    if (qEnvironmentVariableIsEmpty("QUENSOR_TEST_FIXTURES"))
        return {};
    if (engine == Engine::SQLite) {
        return sharedFixture(m_kind + QStringLiteral(".sqlite"), [this](const QString &path) {
            ScratchDatabase db(Engine::SQLite);
            return makeInto(db) && checkpoint(db.sqliteFile()) && QFile::copy(db.sqliteFile(), path);
        });
    }
    // The file holds the name of the template database, which stays on the run's server; named after
    // its kind and its maker, so that a run's templates are told from another's on a shared server.
    const QString named = sharedFixture(m_kind + QStringLiteral(".postgres"), [this](const QString &path) {
        ScratchDatabase db(Engine::PostgreSQL, QStringLiteral("qt_template_%1_%2_%3")
                                                   .arg(m_kind)
                                                   .arg(QCoreApplication::applicationPid())
                                                   .arg(QRandomGenerator::global()->bounded(1000000)));
        if (!db.isReady() || !makeInto(db))
            return false;
        return writeFile(path, db.keep().toUtf8());
    });
    return named.isEmpty() ? QString() : QString::fromUtf8(readFile(named));
}

} // namespace testsupport
