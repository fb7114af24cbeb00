#include "platform/sql/DbConnection.h"

#include "platform/sql/DbDialect.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QRegularExpression>
#include <QSqlQuery>

namespace platform {

namespace {

QString firstWord(const QString &sql)
{
    static const QRegularExpression word("^\\s*(?:\\(\\s*)*([A-Za-z]+)");
    return word.match(sql).captured(1).toUpper();
}

} // namespace

DbConnection::DbConnection()
    : m_dialect(&DbDialect::forEngine(DbEngine::SQLite))
{
    static quint64 counter = 0;
    m_name = QString("quensor-db-%1").arg(++counter);
}

DbConnection::~DbConnection()
{
    close();
}

bool DbConnection::open(const QString &connectText)
{
    close();
    m_error = {};
    m_connectText = connectText;
    QString why;
    m_settings = DbConnectText::parse(connectText, &why);
    if (!m_settings) {
        setError(DbError::ProviderNotFound, why);
        return false;
    }
    m_dialect = &DbDialect::forEngine(m_settings->engine);
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(m_dialect->driverName(), m_name);
        if (!database.isValid()) {
            QSqlDatabase::removeDatabase(m_name);
            setError(DbError::ProviderNotFound, "The " + m_dialect->providerName() + " driver is not installed");
            return false;
        }
        if (!m_dialect->configure(database, *m_settings, &why)) {
            database = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
            setError(DbError::InvalidArgument, why);
            return false;
        }
        if (!database.open()) {
            DbError error = m_dialect->errorOf(database, database.lastError());
            // A connection that never was is not a lost one.
            error.connectionLost = false;
            error.description = "The database " + DbConnectText::mask(connectText) + " could not be opened: "
                + error.description;
            database = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
            fail(error);
            return false;
        }
    }
    m_open = true;
    if (!m_dialect->prepareSession(*this)) {
        const DbError error = m_error;
        close();
        m_error = error;
        m_error.description = "The database " + DbConnectText::mask(connectText) + " could not be prepared: "
            + error.description;
        return false;
    }
    m_error = {};
    return true;
}

void DbConnection::close()
{
    m_identity.clear();
    m_inTransaction = false;
    if (!QSqlDatabase::contains(m_name)) {
        m_open = false;
        return;
    }
    {
        QSqlDatabase database = QSqlDatabase::database(m_name, false);
        database.close();
    }
    QSqlDatabase::removeDatabase(m_name);
    m_open = false;
}

bool DbConnection::reopen()
{
    if (m_connectText.isEmpty()) {
        setError(DbError::ObjectClosed, "The connection was never opened");
        return false;
    }
    return open(m_connectText);
}

QString DbConnection::provider() const
{
    return m_settings ? m_dialect->providerName() : QString();
}

DbEngine DbConnection::engine() const
{
    return m_dialect->engine();
}

const DbDialect &DbConnection::dialect() const
{
    return *m_dialect;
}

QString DbConnection::maskedConnectText() const
{
    return DbConnectText::mask(m_connectText);
}

QSqlDatabase DbConnection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

void DbConnection::setError(int number, const QString &description)
{
    DbError error;
    error.number = number;
    error.description = description;
    fail(error);
}

void DbConnection::fail(const DbError &error)
{
    m_error = error;
    if (m_error.number == 0)
        m_error.number = DbError::Unspecified;
    const QString password = m_settings ? m_settings->password : QString();
    m_error.description = DbConnectText::maskSecret(DbConnectText::mask(m_error.description), password);
}

std::optional<DbRecordset> DbConnection::query(const QString &sql, const QVariantList &params)
{
    return run(sql, params, true);
}

std::optional<qint64> DbConnection::execute(const QString &sql, const QVariantList &params)
{
    auto rs = run(sql, params, true);
    if (!rs)
        return std::nullopt;
    return qMax<qint64>(rs->rowsAffected(), 0);
}

std::optional<DbRecordset> DbConnection::queryNative(const QString &sql, const QVariantList &params)
{
    return run(sql, params, false);
}

std::optional<qint64> DbConnection::executeNative(const QString &sql, const QVariantList &params)
{
    auto rs = run(sql, params, false);
    if (!rs)
        return std::nullopt;
    return qMax<qint64>(rs->rowsAffected(), 0);
}

bool DbConnection::runPlain(const QString &sql)
{
    QSqlQuery query(database());
    return query.exec(sql);
}

std::optional<DbRecordset> DbConnection::run(const QString &sql, const QVariantList &params, bool translate)
{
    if (!m_open) {
        setError(DbError::ObjectClosed, "The connection is not open");
        return std::nullopt;
    }
    if (sql.trimmed().isEmpty()) {
        setError(DbError::InvalidArgument, "The statement is empty");
        return std::nullopt;
    }
    const QString text = translate ? m_dialect->translate(sql) : sql;
    QSqlDatabase db = database();
    const bool savepoint = m_inTransaction && m_dialect->needsStatementSavepoints();
    if (savepoint && !runPlain("SAVEPOINT quensor_statement")) {
        fail(m_dialect->errorOf(db, db.lastError()));
        return std::nullopt;
    }

    auto query = std::make_unique<QSqlQuery>(db);
    // libpq holds the whole result anyway, and the dates are read from it by row number.
    query->setForwardOnly(m_dialect->engine() == DbEngine::SQLite);
    query->setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    bool ok = false;
    if (params.isEmpty()) {
        ok = query->exec(text);
    } else {
        ok = query->prepare(text);
        if (ok) {
            for (const QVariant &param : params)
                query->addBindValue(DbDialect::bindValue(param));
            ok = query->exec();
        }
    }
    if (!ok) {
        const DbError error = m_dialect->errorOf(db, query->lastError());
        // Back to the savepoint before the failed statement is freed: freeing it is a statement too.
        if (savepoint && !error.connectionLost) {
            runPlain("ROLLBACK TO SAVEPOINT quensor_statement");
            runPlain("RELEASE SAVEPOINT quensor_statement");
        }
        query.reset();
        fail(error);
        return std::nullopt;
    }
    if (savepoint)
        runPlain("RELEASE SAVEPOINT quensor_statement");
    m_error = {};

    const QString verb = firstWord(text);
    if (verb == "CREATE" || verb == "ALTER" || verb == "DROP")
        m_identity.clear();
    qint64 rows = -1;
    if (!query->isSelect()) {
        // SQLite's count of changed rows is that of the last change, whatever statement ran since.
        const bool changes = verb == "INSERT" || verb == "UPDATE" || verb == "DELETE" || verb == "REPLACE"
            || verb == "WITH";
        rows = changes ? qMax(query->numRowsAffected(), 0) : 0;
    }
    return DbRecordset(std::move(query), *m_dialect, rows);
}

std::optional<qint64> DbConnection::databaseSize()
{
    auto rs = queryNative(m_dialect->databaseSizeStatement());
    if (!rs)
        return std::nullopt;
    if (rs->eof()) {
        setError(DbError::NoCurrentRecord, "The database gave no size");
        return std::nullopt;
    }
    return rs->value(0).toLongLong();
}

bool DbConnection::beginTransaction()
{
    if (!m_open) {
        setError(DbError::ObjectClosed, "The connection is not open");
        return false;
    }
    if (m_inTransaction) {
        setError(DbError::InvalidArgument, "A transaction is already under way on this connection");
        return false;
    }
    QSqlDatabase db = database();
    if (!db.transaction()) {
        fail(m_dialect->errorOf(db, db.lastError()));
        return false;
    }
    m_inTransaction = true;
    m_error = {};
    return true;
}

bool DbConnection::commitTransaction()
{
    if (!m_inTransaction) {
        setError(DbError::InvalidArgument, "No transaction is under way on this connection");
        return false;
    }
    QSqlDatabase db = database();
    m_inTransaction = false;
    if (!db.commit()) {
        fail(m_dialect->errorOf(db, db.lastError()));
        // A commit that failed leaves nothing behind to go on with.
        db.rollback();
        return false;
    }
    m_error = {};
    return true;
}

bool DbConnection::rollbackTransaction()
{
    if (!m_inTransaction) {
        setError(DbError::InvalidArgument, "No transaction is under way on this connection");
        return false;
    }
    QSqlDatabase db = database();
    m_inTransaction = false;
    m_identity.clear();
    if (!db.rollback()) {
        fail(m_dialect->errorOf(db, db.lastError()));
        return false;
    }
    m_error = {};
    return true;
}

bool DbConnection::runAtomically(const std::function<bool()> &work)
{
    if (!m_inTransaction) {
        if (!beginTransaction())
            return false;
        if (!work()) {
            const DbError error = m_error;
            rollbackTransaction();
            m_error = error;
            return false;
        }
        return commitTransaction();
    }
    if (!executeNative("SAVEPOINT quensor_unit"))
        return false;
    if (!work()) {
        const DbError error = m_error;
        runPlain("ROLLBACK TO SAVEPOINT quensor_unit");
        runPlain("RELEASE SAVEPOINT quensor_unit");
        m_identity.clear();
        m_error = error;
        return false;
    }
    return executeNative("RELEASE SAVEPOINT quensor_unit").has_value();
}

QString DbConnection::identityColumn(const QString &table)
{
    const QString key = table.toLower();
    if (const auto it = m_identity.constFind(key); it != m_identity.constEnd())
        return it.value();
    const auto columns = m_dialect->columns(*this, table);
    if (!columns)
        return {};
    QString identity;
    for (const DbColumnInfo &column : *columns)
        if (column.identity) {
            identity = column.name;
            break;
        }
    m_identity.insert(key, identity);
    return identity;
}

} // namespace platform
