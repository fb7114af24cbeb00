#include "platform/sql/DbConnection.h"

#include "platform/sql/DbClosing.h"
#include "platform/sql/DbDialect.h"
#include "platform/sql/DbStatementCache.h"
#include "platform/sql/PgCursorRows.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

namespace platform {

namespace {

// The statement's verb in capitals, after any white space and opening brackets; empty when none. A plain
// scan: every statement run passes here.
QString firstWord(const QString &sql)
{
    qsizetype start = 0;
    while (start < sql.size() && (sql.at(start).isSpace() || sql.at(start) == QLatin1Char('(')))
        ++start;
    qsizetype end = start;
    const auto isAsciiLetter = [](QChar c) {
        return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
    };
    while (end < sql.size() && isAsciiLetter(sql.at(end)))
        ++end;
    return sql.mid(start, end - start).toUpper();
}

// Statements that give rows or change them: prepared once and kept. Others (schema changes, session
// settings) run as they come; some of them cannot be prepared at all.
bool isReusable(const QString &verb)
{
    return verb == "SELECT" || verb == "INSERT" || verb == "UPDATE" || verb == "DELETE" || verb == "WITH"
        || verb == "VALUES";
}

// Translations kept per connection before the oldest are dropped all at once.
constexpr int maxTranslations = 512;

} // namespace

DbConnection::DbConnection()
    : m_dialect(&DbDialect::forEngine(DbEngine::SQLite)), m_statements(std::make_shared<DbStatementCache>())
{
    // Connections are made on more than one thread (a story list reads on a thread of its own).
    static std::atomic<quint64> counter = 0;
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
    m_notice.clear();
    m_translations.clear();
    m_rowStatements.clear();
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
        bool opened = database.open();
        if (!opened) {
            // The original server found a database by its name without regard to case.
            const DbError first = m_dialect->errorOf(database, database.lastError());
            const QString other = m_dialect->matchingCatalog(*m_settings);
            if (!other.isEmpty() && other != m_settings->catalog) {
                database.setDatabaseName(other);
                opened = database.open();
                if (opened)
                    m_settings->catalog = other;
            }
            if (!opened)
                fail(first);
        }
        if (!opened) {
            DbError error = m_error;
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
    if (m_dialect->engine() == DbEngine::PostgreSQL)
        m_bound = std::make_unique<PgBoundStatements>();
    m_sessionAlive = std::make_shared<const bool>(true);
    if (!m_dialect->prepareSession(*this)) {
        const DbError error = m_error;
        close();
        m_error = error;
        m_error.description = "The database " + DbConnectText::mask(connectText) + " could not be prepared: "
            + error.description;
        return false;
    }
    m_error = {};
    m_closingSession = false;
    // Where the engine's lock wait asks the end itself, a statement under way when it begins is not
    // stopped: one that waits for nothing (the opening's own reads) goes on to its end.
    if (!m_dialect->lockWaitAsksClosing())
        DbClosing::Watch(this, m_dialect->interruption(*this));
    return true;
}

void DbConnection::close()
{
    DbClosing::Forget(this);
    m_identity.clear();
    // The kept statements belong to this Qt connection: they go before it, and recordsets still open
    // keep theirs to themselves.
    m_statements = std::make_shared<DbStatementCache>();
    m_bound.reset();
    m_sessionAlive.reset();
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

void DbConnection::addNotice(const QString &text)
{
    m_notice += (m_notice.isEmpty() ? QString() : QString("; ")) + text;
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
    const auto done = runCommand(sql, params, true);
    return done ? std::optional<qint64>(done->rowsAffected) : std::nullopt;
}

std::optional<DbRecordset> DbConnection::queryNative(const QString &sql, const QVariantList &params)
{
    return run(sql, params, false);
}

std::optional<qint64> DbConnection::executeNative(const QString &sql, const QVariantList &params)
{
    const auto done = runCommand(sql, params, false);
    return done ? std::optional<qint64>(done->rowsAffected) : std::nullopt;
}

std::optional<qint64> DbConnection::queryNativeNumber(const QString &sql, const QVariantList &params)
{
    const auto done = runCommand(sql, params, false);
    return done ? std::optional<qint64>(done->firstNumber) : std::nullopt;
}

void DbConnection::noWaitWhenClosing()
{
    if (m_closingSession || m_makingNoWait || !m_open || !DbClosing::Begun())
        return;
    // Outside a transaction once for the session. Inside one before each statement: a statement that
    // starts after the end began was not there to be stopped, and a rollback (of the transaction or of a
    // savepoint) undoes the setting.
    m_closingSession = !m_inTransaction;
    m_makingNoWait = true;
    const DbError error = m_error;
    m_dialect->waitForNoLock(*this);
    m_error = error;
    m_makingNoWait = false;
}

std::optional<PgBoundStatements::Result> DbConnection::runCommand(const QString &sql, const QVariantList &params,
                                                                  bool translate)
{
    noWaitWhenClosing();
    if (m_bound && m_open && !params.isEmpty()) {
        const QString text = translate ? translated(sql) : sql;
        if (isReusable(firstWord(text))) {
            PgBoundStatements::Result result;
            DbError error;
            switch (m_bound->run(database(), *m_dialect, text, params, &result, &error)) {
            case PgBoundStatements::Outcome::Done: m_error = {}; return result;
            case PgBoundStatements::Outcome::Failed: fail(error); return std::nullopt;
            case PgBoundStatements::Outcome::NotTaken: break;
            }
        }
    }
    auto rs = run(sql, params, translate);
    if (!rs)
        return std::nullopt;
    PgBoundStatements::Result result;
    result.rowsAffected = qMax<qint64>(rs->rowsAffected(), 0);
    result.firstNumber = rs->eof() ? 0 : rs->value(0).toLongLong();
    return result;
}

std::optional<DbRecordset> DbConnection::queryStreaming(const QString &sql, const QVariantList &params)
{
    // On the server, a cursor read a piece at a time: its first rows come at the server's first-row speed,
    // where Qt's driver would take in the whole result of its prepared statement first.
    if (m_bound && m_open && !sql.trimmed().isEmpty()) {
        std::unique_ptr<PgCursorRows> cursor;
        DbError error;
        switch (PgCursorRows::open(database(), m_sessionAlive, *m_dialect, translated(sql), params, &cursor, &error)) {
        case PgCursorRows::Outcome::Done: m_error = {}; return DbRecordset(std::move(cursor), *m_dialect);
        case PgCursorRows::Outcome::Failed: fail(error); return std::nullopt;
        case PgCursorRows::Outcome::NotTaken: break;
        }
    }
    return run(sql, params, true, true);
}

bool DbConnection::runPlain(const QString &sql)
{
    QSqlQuery query(database());
    return query.exec(sql);
}

QString DbConnection::translated(const QString &sql)
{
    if (const auto it = m_translations.constFind(sql); it != m_translations.constEnd())
        return it.value();
    if (m_translations.size() >= maxTranslations)
        m_translations.clear();
    const QString text = m_dialect->translate(sql);
    m_translations.insert(sql, text);
    return text;
}

QString DbConnection::rowStatement(const QString &key, const std::function<QString()> &build)
{
    if (const auto it = m_rowStatements.constFind(key); it != m_rowStatements.constEnd())
        return it.value();
    if (m_rowStatements.size() >= maxTranslations)
        m_rowStatements.clear();
    const QString text = build();
    m_rowStatements.insert(key, text);
    return text;
}

std::optional<DbRecordset> DbConnection::run(const QString &sql, const QVariantList &params, bool translate,
                                             bool streaming)
{
    if (!m_open) {
        setError(DbError::ObjectClosed, "The connection is not open");
        return std::nullopt;
    }
    if (sql.trimmed().isEmpty()) {
        setError(DbError::InvalidArgument, "The statement is empty");
        return std::nullopt;
    }
    noWaitWhenClosing();
    const QString text = translate ? translated(sql) : sql;
    return runOnce(text, params, streaming);
}

std::optional<DbRecordset> DbConnection::runOnce(const QString &text, const QVariantList &params, bool streaming)
{
    QSqlDatabase db = database();
    const QString verb = firstWord(text);
    const bool reusable = !params.isEmpty() || isReusable(verb);
    // A streaming statement is not kept: its forward-only reading holds the connection while it is open.
    std::unique_ptr<QSqlQuery> query = reusable && !streaming ? m_statements->take(text) : nullptr;
    bool prepared = query != nullptr;
    if (!query) {
        query = std::make_unique<QSqlQuery>(db);
        // Otherwise libpq takes the whole result in before the first row, which lets other statements run
        // on the connection meanwhile; forward-only, the driver reads one row at a time.
        query->setForwardOnly(streaming || m_dialect->engine() == DbEngine::SQLite);
        query->setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        prepared = reusable && query->prepare(text);
    }
    bool ok = false;
    if (prepared) {
        for (int i = 0; i < params.size(); ++i)
            query->bindValue(i, DbDialect::bindValue(params.at(i)));
        ok = query->exec();
    } else if (!reusable) {
        ok = query->exec(text);
    }
    if (!ok) {
        const DbError error = m_dialect->errorOf(db, query->lastError());
        // A statement that was prepared stays good for the next call; freeing it would be a statement too.
        if (prepared && !streaming && !error.connectionLost)
            m_statements->giveBack(text, std::move(query));
        query.reset();
        fail(error);
        return std::nullopt;
    }
    m_error = {};

    if (verb == "CREATE" || verb == "ALTER" || verb == "DROP") {
        m_identity.clear();
        m_statements->clear();
    }
    if (!query->isSelect()) {
        // SQLite's count of changed rows is that of the last change, whatever statement ran since.
        const bool changes = verb == "INSERT" || verb == "UPDATE" || verb == "DELETE" || verb == "REPLACE"
            || verb == "WITH";
        DbRecordset done;
        done.m_rowsAffected = changes ? qMax(query->numRowsAffected(), 0) : 0;
        // No rows to read: the statement goes back at once.
        if (prepared && !streaming)
            m_statements->giveBack(text, std::move(query));
        return done;
    }
    const qint64 rows = -1;
    DbRecordset::Recycler recycle;
    if (prepared && !streaming)
        recycle = [cache = std::weak_ptr<DbStatementCache>(m_statements), text](std::unique_ptr<QSqlQuery> used) {
            if (const auto statements = cache.lock())
                statements->giveBack(text, std::move(used));
        };
    return DbRecordset(std::move(query), *m_dialect, rows, std::move(recycle));
}

std::optional<qint64> DbConnection::tryExecute(const QString &sql, const QVariantList &params)
{
    const bool savepoint = m_inTransaction && m_dialect->failureEndsTransaction();
    if (savepoint && !executeNative("SAVEPOINT quensor_attempt"))
        return std::nullopt;
    const auto rows = execute(sql, params);
    if (savepoint) {
        const DbError error = m_error;
        if (!rows)
            runPlain("ROLLBACK TO SAVEPOINT quensor_attempt");
        runPlain("RELEASE SAVEPOINT quensor_attempt");
        m_error = error;
    }
    return rows;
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
    noWaitWhenClosing();
    QSqlDatabase db = database();
    // The engine waits for another program's lock itself (the busy time-out); a begin that takes the write
    // lock at once never has a read to upgrade later, the one wait the engine refuses.
    QSqlQuery begin(db);
    if (!begin.exec(m_dialect->beginStatement())) {
        fail(m_dialect->errorOf(db, begin.lastError()));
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
