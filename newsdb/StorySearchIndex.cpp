#include "newsdb/StorySearchIndex.h"

#include "platform/events/BackgroundJob.h"
#include "platform/sql/DbConnection.h"
#include "platform/sql/DbDialect.h"
#include "platform/sql/DbInterrupter.h"
#include "platform/sql/SqliteDialect.h"

#include <QElapsedTimer>

#include <chrono>
#include <thread>

using platform::DbConnection;
using platform::DbEngine;

namespace {

// The story columns a search looks in, as the stories table names them.
const QStringList kColumns = {QStringLiteral("Title"),   QStringLiteral("Body"),         QStringLiteral("Author"),
                              QStringLiteral("WebTitle"), QStringLiteral("WebSubTitle"), QStringLiteral("WebBody"),
                              QStringLiteral("WebBodyShort"), QStringLiteral("Notes"),   QStringLiteral("OutCue")};

// SQLite: the folded copy, its build's progress and the triggers that keep it with the stories.
const QString kSqliteTable = QStringLiteral("StoriesSearch");
const QString kSqliteBuild = QStringLiteral("StoriesSearchBuild");

// PostgreSQL: the index, and the advisory lock its builder holds, so that one program builds it.
const QString kPostgresIndex = QStringLiteral("stories_search");
constexpr qint64 kPostgresBuildLock = 0x5153524348494458;   // any fixed number of this program's own

QString joined(const QString &format, const QString &separator)
{
    QStringList parts;
    for (const QString &column : kColumns)
        parts << QString(format).replace(QStringLiteral("%c"), column);
    return parts.join(separator);
}

QStringList sqliteSetUp()
{
    const QString folded = joined(QStringLiteral("search_fold(new.%c)"), QStringLiteral(", "));
    const QString copy = "INSERT OR REPLACE INTO " + kSqliteTable + " (rowid, " + kColumns.join(QStringLiteral(", "))
        + ") VALUES (new.Reference, " + folded + ");";
    return {
        "CREATE VIRTUAL TABLE IF NOT EXISTS " + kSqliteTable + " USING fts5(" + kColumns.join(QStringLiteral(", "))
            + ", tokenize = 'trigram case_sensitive 1')",
        "CREATE TABLE IF NOT EXISTS " + kSqliteBuild
            + " (Id INTEGER PRIMARY KEY CHECK (Id = 1), BuiltTo INTEGER NOT NULL, Complete INTEGER NOT NULL)",
        "INSERT OR IGNORE INTO " + kSqliteBuild + " (Id, BuiltTo, Complete) VALUES (1, 0, 0)",
        "CREATE TRIGGER IF NOT EXISTS StoriesSearch_Insert AFTER INSERT ON Stories BEGIN " + copy + " END",
        "CREATE TRIGGER IF NOT EXISTS StoriesSearch_Update AFTER UPDATE OF " + kColumns.join(QStringLiteral(", "))
            + " ON Stories BEGIN " + copy + " END",
        "CREATE TRIGGER IF NOT EXISTS StoriesSearch_Delete AFTER DELETE ON Stories BEGIN DELETE FROM " + kSqliteTable
            + " WHERE rowid = old.Reference; END",
    };
}

QString postgresIndexStatement(bool concurrently)
{
    return QStringLiteral("CREATE INDEX ") + (concurrently ? QStringLiteral("CONCURRENTLY ") : QString())
        + "IF NOT EXISTS " + kPostgresIndex + " ON stories USING gin ("
        + joined(QStringLiteral("lower(%c::text) gin_trgm_ops"), QStringLiteral(", ")).toLower() + ")";
}

// The index's state on PostgreSQL: absent, being built or left half-built (invalid), or valid.
enum class PostgresIndex { Absent, Invalid, Valid };
std::optional<PostgresIndex> postgresIndexState(DbConnection &connection)
{
    auto rs = connection.queryNative(
        "SELECT i.indisvalid AND i.indisready FROM pg_index i WHERE i.indexrelid = to_regclass(?)", {kPostgresIndex});
    if (!rs)
        return std::nullopt;
    if (rs->eof())
        return PostgresIndex::Absent;
    return rs->value(0).toBool() ? PostgresIndex::Valid : PostgresIndex::Invalid;
}

std::optional<qint64> number(DbConnection &connection, const QString &sql, const QVariantList &values = {})
{
    auto rs = connection.queryNative(sql, values);
    if (!rs || rs->eof())
        return std::nullopt;
    return rs->value(0).toLongLong();
}

// One batch of the SQLite build, in one transaction: the stories after the last one built, copied.
std::optional<bool> sqliteBuildPiece(DbConnection &connection, int batch)
{
    bool complete = false;
    const bool done = connection.runAtomically([&] {
        // The write lock first, waited for as every save waits: what is read below stays so to the commit.
        if (!connection.executeNative("UPDATE " + kSqliteBuild + " SET BuiltTo = BuiltTo WHERE Id = 1"))
            return false;
        auto rs = connection.queryNative("SELECT BuiltTo, Complete FROM " + kSqliteBuild + " WHERE Id = 1");
        if (!rs || rs->eof())
            return false;
        const qint64 builtTo = rs->value(0).toLongLong();
        complete = rs->value(1).toLongLong() != 0;
        rs->close();
        if (complete)
            return true;
        const auto last = number(connection,
                                 "SELECT coalesce(max(Reference), 0) FROM (SELECT Reference FROM Stories WHERE Reference > ? "
                                 "ORDER BY Reference LIMIT ?)",
                                 {builtTo, batch});
        if (!last)
            return false;
        complete = *last == 0;
        if (!complete
            && !connection.executeNative("INSERT OR REPLACE INTO " + kSqliteTable + " (rowid, "
                                             + kColumns.join(QStringLiteral(", ")) + ") SELECT Reference, "
                                             + joined(QStringLiteral("search_fold(%c)"), QStringLiteral(", "))
                                             + " FROM Stories WHERE Reference > ? AND Reference <= ?",
                                         {builtTo, *last}))
            return false;
        return connection
            .executeNative("UPDATE " + kSqliteBuild + " SET BuiltTo = ?, Complete = ? WHERE Id = 1",
                           {complete ? builtTo : *last, complete ? 1 : 0})
            .has_value();
    });
    if (!done)
        return std::nullopt;
    return complete;
}

// The PostgreSQL build: the whole index at once, without holding up the programs that save meanwhile
// (CONCURRENTLY), by the one program that holds the build's lock; one that does not finds it building.
std::optional<bool> postgresBuildPiece(DbConnection &connection)
{
    const auto locked = number(connection, QStringLiteral("SELECT CASE WHEN pg_try_advisory_lock(?) THEN 1 ELSE 0 END"),
                               {kPostgresBuildLock});
    if (!locked)
        return std::nullopt;
    if (*locked == 0)
        return false;
    const struct Unlock {
        DbConnection &connection;
        ~Unlock() { connection.executeNative(QStringLiteral("SELECT pg_advisory_unlock(?)"), {kPostgresBuildLock}); }
    } unlock{connection};
    const auto state = postgresIndexState(connection);
    if (!state)
        return std::nullopt;
    if (*state == PostgresIndex::Valid)
        return true;
    // Left half-built by a builder that ended: made again.
    if (*state == PostgresIndex::Invalid
        && !connection.executeNative("DROP INDEX CONCURRENTLY IF EXISTS " + kPostgresIndex))
        return std::nullopt;
    if (!connection.executeNative(postgresIndexStatement(true)))
        return std::nullopt;
    const auto after = postgresIndexState(connection);
    if (!after)
        return std::nullopt;
    return *after == PostgresIndex::Valid;
}

} // namespace

StorySearchIndex::StorySearchIndex() = default;

StorySearchIndex::~StorySearchIndex()
{
    close();
}

bool StorySearchIndex::setUp(DbConnection &connection)
{
    if (connection.engine() == DbEngine::SQLite) {
        return connection.runAtomically([&] {
            for (const QString &statement : sqliteSetUp())
                if (!connection.executeNative(statement))
                    return false;
            return true;
        });
    }
    if (const auto state = postgresIndexState(connection); state && *state == PostgresIndex::Valid)
        return true;
    auto present = connection.queryNative(QStringLiteral("SELECT 1 FROM pg_extension WHERE extname = 'pg_trgm'"));
    if (!present)
        return false;
    if (present->eof() && !connection.executeNative(QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm"))) {
        // Two programs opening at once both try; the slower one is refused, and the extension is there.
        const platform::DbError error = connection.lastError();
        auto madeMeanwhile = connection.queryNative(QStringLiteral("SELECT 1 FROM pg_extension WHERE extname = 'pg_trgm'"));
        if (!madeMeanwhile || madeMeanwhile->eof()) {
            connection.setError(error);
            return false;
        }
        connection.clearError();
    }
    // A database without stories gets its index at once: there is nothing to wait for.
    const auto anyStory = number(connection, QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM stories LIMIT 1) AS s"));
    if (anyStory && *anyStory == 0 && !connection.tryExecute(postgresIndexStatement(false)))
        connection.clearError();   // another program made it meanwhile, or it waits for the build
    return true;
}

std::optional<bool> StorySearchIndex::buildPiece(DbConnection &connection, int batch)
{
    return connection.engine() == DbEngine::SQLite ? sqliteBuildPiece(connection, batch) : postgresBuildPiece(connection);
}

bool StorySearchIndex::isComplete(DbConnection &connection)
{
    if (connection.engine() == DbEngine::SQLite) {
        const auto complete = number(connection, "SELECT Complete FROM " + kSqliteBuild + " WHERE Id = 1");
        connection.clearError();
        return complete && *complete != 0;
    }
    const auto state = postgresIndexState(connection);
    connection.clearError();
    return state && *state == PostgresIndex::Valid;
}

void StorySearchIndex::open(std::shared_ptr<DbConnection> connection, Log log)
{
    close();
    m_connection = std::move(connection);
    m_log = std::move(log);
    if (!m_connection || !m_connection->isOpen())
        return;
    m_usable = setUp(*m_connection);
    if (!m_usable) {
        if (m_log)
            m_log("The story search reads every story: its index could not be set up - "
                  + m_connection->lastError().description);
        m_connection->clearError();
        return;
    }
    if (complete())
        return;
    // SQLite: a database whose stories are all copied (none, say) is complete after one short batch.
    if (m_connection->engine() == DbEngine::SQLite) {
        const auto builtTo = number(*m_connection, "SELECT BuiltTo FROM " + kSqliteBuild + " WHERE Id = 1");
        const auto last = number(*m_connection, QStringLiteral("SELECT coalesce(max(Reference), 0) FROM Stories"));
        m_connection->clearError();
        if (builtTo && last && *last <= *builtTo) {
            const auto piece = buildPiece(*m_connection);
            m_connection->clearError();
            m_complete = piece && *piece;
            if (m_complete)
                return;
        }
    }
    startBuild();
}

void StorySearchIndex::startBuild()
{
    if (!m_build)
        m_build = std::make_unique<platform::BackgroundJob>();
    const QString connectText = m_connection->connectText();
    m_build->Start([connectText, log = m_log](const platform::BackgroundJob::Worker &worker) {
        const auto say = [&worker, log](const QString &text) {
            if (log)
                worker.Post([log, text] { log(text); });
        };
        DbConnection connection;
        if (!connection.open(connectText)) {
            say("The story search reads every story until its index is built: the builder's connection could not be "
                "opened - " + connection.lastError().description);
            return;
        }
        platform::DbInterrupter interrupter(connection);
        {
            const platform::BackgroundJob::OnStop onStop(worker, [&interrupter] { interrupter.interrupt(); });
            int failures = 0;
            int batch = kBuildBatch;
            while (!worker.Stopping()) {
                QElapsedTimer piece;
                piece.start();
                const std::optional<bool> complete = buildPiece(connection, batch);
                // Long texts make a batch slow, short ones quick: the next one sized to hold the lock as long.
                if (piece.elapsed() > 2 * kBuildBatchMs)
                    batch = qMax(10, batch / 2);
                else if (piece.elapsed() < kBuildBatchMs / 2)
                    batch = qMin(20000, batch * 2);
                if (complete && *complete)
                    break;
                if (!complete) {
                    // Another program's long transaction, say: tried again a few times, then left to the next opening.
                    if (worker.Stopping() || connection.isConnectionLost() || ++failures > 10) {
                        if (!worker.Stopping())
                            say("The story search reads every story: its index could not be built - "
                                + connection.lastError().description);
                        break;
                    }
                    connection.clearError();
                } else if (connection.engine() == DbEngine::PostgreSQL) {
                    break;   // another program builds it; the marker tells when it is done
                } else {
                    failures = 0;
                }
                // As long again between the batches, so that the other programs' saves find the file free.
                const auto pause = std::chrono::milliseconds(qBound(qint64(5), piece.elapsed(), qint64(100)));
                for (auto waited = std::chrono::milliseconds(0); waited < pause && !worker.Stopping();
                     waited += std::chrono::milliseconds(5))
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        interrupter.detach();
    });
}

void StorySearchIndex::close()
{
    if (m_build)
        m_build->End();
    m_connection.reset();
    m_usable = false;
    m_complete = false;
}

bool StorySearchIndex::building() const
{
    return m_build && m_build->Running();
}

bool StorySearchIndex::complete()
{
    if (!m_complete && m_usable && m_connection && m_connection->isOpen())
        m_complete = isComplete(*m_connection);
    return m_complete;
}

std::optional<StorySearchIndex::Narrowing> StorySearchIndex::narrowing(const QStringList &columns, const QString &text)
{
    if (columns.isEmpty() || text.toUcs4().size() < kMinimumLength || !complete())
        return std::nullopt;
    QStringList named;
    for (const QString &column : columns) {
        QString bare = column.trimmed();
        if (bare.startsWith(QLatin1Char('[')) && bare.endsWith(QLatin1Char(']')))
            bare = bare.mid(1, bare.size() - 2);
        const auto known = std::find_if(kColumns.begin(), kColumns.end(), [&](const QString &c) {
            return c.compare(bare, Qt::CaseInsensitive) == 0;
        });
        if (known == kColumns.end())
            return std::nullopt;
        named << *known;
    }
    Narrowing narrowing;
    QString probe;
    if (m_connection->engine() == DbEngine::SQLite) {
        // A phrase of the folded text in those columns: the trigrams in a row, which is the text itself.
        QString phrase = platform::SqliteDialect::searchFolded(text);
        phrase.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        narrowing.values << "{" + named.join(QLatin1Char(' ')) + "} : \"" + phrase + "\"";
        narrowing.condition = "[Reference] IN (SELECT rowid FROM " + kSqliteTable + " WHERE " + kSqliteTable + " MATCH ?)";
        probe = "SELECT count(*) FROM (SELECT rowid FROM " + kSqliteTable + " WHERE " + kSqliteTable
            + " MATCH ? LIMIT " + QString::number(kCandidateLimit) + ")";
    } else {
        // The folded columns as the index holds them; the server folds the pattern as it does the text.
        QStringList conditions;
        const QString pattern = QLatin1Char('%') + platform::DbDialect::escapeLike(text) + QLatin1Char('%');
        for (const QString &column : named) {
            conditions << "lower(CAST([" + column + "] AS nvarchar(max))) LIKE lower(CAST(? AS nvarchar(max))) ESCAPE '\\'";
            narrowing.values << pattern;
        }
        narrowing.condition = "(" + conditions.join(QStringLiteral(" OR ")) + ")";
        probe = "SELECT count(*) FROM (SELECT [Reference] FROM [Stories] WHERE " + narrowing.condition + " LIMIT "
            + QString::number(kCandidateLimit) + ") AS candidates";
    }
    // Many candidates: the plain search finds its first rows among the first stories it reads.
    auto rs = m_connection->query(probe, narrowing.values);
    if (!rs || rs->eof()) {
        m_connection->clearError();
        return std::nullopt;
    }
    if (rs->value(0).toLongLong() >= kCandidateLimit)
        return std::nullopt;
    return narrowing;
}
