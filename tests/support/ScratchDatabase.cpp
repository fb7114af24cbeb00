#include "ScratchDatabase.h"

#include "DatabaseTemplate.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <optional>

namespace testsupport {

namespace {

QString valueOf(const QString &text, const QString &key)
{
    for (const QString &part : text.split(';', Qt::SkipEmptyParts)) {
        const int eq = part.indexOf('=');
        if (eq > 0 && part.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return part.mid(eq + 1).trimmed();
    }
    return {};
}

// The connection of the calling thread to the server's maintenance database, opened at the first use and
// kept for the process: each new connection costs the server a backend and a password exchange, and a case
// makes and drops a database or two. Closed before the application ends.
QSqlDatabase adminConnection(const QString &serverText)
{
    const QString connName = QStringLiteral("scratch-admin-%1-%2")
                                 .arg(qHash(serverText))
                                 .arg(quintptr(QThread::currentThreadId()));
    if (QSqlDatabase::contains(connName))
        return QSqlDatabase::database(connName, false);
    static const bool closedAtEnd = [] {
        qAddPostRoutine([] {
            for (const QString &name : QSqlDatabase::connectionNames()) {
                if (name.startsWith(QStringLiteral("scratch-admin-")))
                    QSqlDatabase::removeDatabase(name);
            }
        });
        return true;
    }();
    Q_UNUSED(closedAtEnd);
    QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", connName);
    const QString source = valueOf(serverText, "Data Source");
    const int colon = source.lastIndexOf(':');
    db.setHostName(colon > 0 ? source.left(colon) : source);
    if (colon > 0)
        db.setPort(source.mid(colon + 1).toInt());
    db.setUserName(valueOf(serverText, "User ID"));
    db.setPassword(valueOf(serverText, "Password"));
    db.setDatabaseName("postgres");
    return db;
}

// Runs one statement on the server's maintenance database, with its values bound: the first value of its
// first row (an invalid value when it returns none), or nothing when it failed. A statement that fails is
// tried once more on a new connection, as the kept one is gone after a test restarted the server; every
// statement run here may run twice.
std::optional<QVariant> onServer(const QString &serverText, const QString &statement, const QVariantList &values,
                                 QString *error)
{
    QString why;
    for (int attempt = 0; attempt < 2; ++attempt) {
        QSqlDatabase db = adminConnection(serverText);
        if (attempt > 0 || !db.isOpen()) {
            db.close();
            if (!db.open()) {
                why = db.lastError().text();
                continue;
            }
        }
        QSqlQuery query(db);
        bool ok = false;
        if (values.isEmpty()) {
            ok = query.exec(statement);   // CREATE and DROP DATABASE cannot be prepared
        } else {
            ok = query.prepare(statement);
            for (const QVariant &value : values)
                query.addBindValue(value);
            ok = ok && query.exec();
        }
        if (ok)
            return query.next() ? query.value(0) : QVariant();
        why = query.lastError().text();
    }
    if (error)
        *error = why;
    return std::nullopt;
}

} // namespace

std::vector<Engine> allEngines()
{
    return {Engine::SQLite, Engine::PostgreSQL};
}

std::string engineName(Engine engine)
{
    return engine == Engine::SQLite ? "SQLite" : "PostgreSQL";
}

QString postgresServerText()
{
    return qEnvironmentVariable("QUENSOR_TEST_PG");
}

bool requirePostgres(const char *variable)
{
    if (!qEnvironmentVariableIsEmpty(variable))
        return true;
    // GoogleTest's skip and failure return from the function they are in; the lambda keeps ours.
    [variable] {
        if (qEnvironmentVariableIsEmpty("CI"))
            GTEST_SKIP() << variable << " is not set: run the tests through scripts/test";
        FAIL() << variable << " is not set, and in CI every PostgreSQL case must run";
    }();
    return false;
}

ScratchDatabase::ScratchDatabase(Engine engine, const QString &name)
    : m_engine(engine)
{
    make(name, {});
}

ScratchDatabase::ScratchDatabase(Engine engine, const DatabaseTemplate &from)
    : m_engine(engine)
{
    const QString source = from.source(engine);
    make({}, source);
    if (m_ready && source.isEmpty() && !from.makeInto(*this)) {
        m_error = QStringLiteral("the template's making failed");
        m_ready = false;
    }
}

void ScratchDatabase::make(const QString &name, const QString &copyOf)
{
    static int counter = 0;
    ++counter;
    if (m_engine == Engine::SQLite) {
        m_name = name.isEmpty() ? QStringLiteral("News") : name;
        const QString folder = makeScratchFolder(QString("db%1").arg(counter));
        m_serverText = "Provider=SQLite;Data Source=" + folder;
        m_ready = copyOf.isEmpty() || QFile::copy(copyOf, sqliteFile());
        if (!m_ready)
            m_error = "could not copy " + copyOf;
        return;
    }
    m_serverText = postgresServerText();
    if (m_serverText.isEmpty()) {
        m_error = "QUENSOR_TEST_PG is not set";
        return;
    }
    m_name = name.isEmpty()
        ? QString("qt_%1_%2_%3").arg(QCoreApplication::applicationPid()).arg(counter)
              .arg(QRandomGenerator::global()->bounded(1000000))
        : name.toLower();
    // A file copy of the template: the default copy through the write-ahead log takes twice as long for
    // a news database.
    const QString from = copyOf.isEmpty() ? QString() : " TEMPLATE \"" + copyOf + "\" STRATEGY FILE_COPY";
    m_ready = onServer(m_serverText, "CREATE DATABASE \"" + m_name + "\"" + from, {}, &m_error).has_value();
}

ScratchDatabase::~ScratchDatabase()
{
    if (!m_ready || m_engine != Engine::PostgreSQL)
        return;
    endConnections();
    onServer(m_serverText, "DROP DATABASE IF EXISTS \"" + m_name + "\" WITH (FORCE)", {}, nullptr);
}

QString ScratchDatabase::keep()
{
    if (m_engine == Engine::PostgreSQL)
        endConnections();
    m_ready = false;
    return m_name;
}

void ScratchDatabase::endConnections() const
{
    // The case's own connections to the database are mostly still open here (the fixture's objects that
    // hold them go after the case's locals). They are ended first, and their going waited for, as the
    // server's own wait for them in a forced drop goes in steps of a tenth of a second.
    const QVariantList name{m_name};
    onServer(m_serverText,
             "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = ? "
             "AND pid <> pg_backend_pid()",
             name, nullptr);
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        const std::optional<QVariant> left =
            onServer(m_serverText, "SELECT count(*) FROM pg_stat_activity WHERE datname = ?", name, nullptr);
        if (!left || left->toInt() == 0)
            break;
        QThread::msleep(1);
    }
}

QString ScratchDatabase::connectText() const
{
    return m_serverText + ";Initial Catalog=" + m_name;
}

QString ScratchDatabase::sqliteFile() const
{
    return valueOf(m_serverText, "Data Source") + "/" + m_name + ".sqlite";
}

} // namespace testsupport
