#pragma once

#include <QHashFunctions>
#include <QString>

#include <memory>
#include <unordered_map>

class QSqlQuery;

namespace platform {

// The prepared statements of one connection that no recordset is reading, by their engine SQL, so that a
// statement run again is bound and executed without being prepared again. Bounded: statements whose text
// differs at every call (values spliced in by older code) cannot make it grow without end.
class DbStatementCache
{
public:
    DbStatementCache();
    ~DbStatementCache();
    DbStatementCache(const DbStatementCache &) = delete;
    DbStatementCache &operator=(const DbStatementCache &) = delete;

    // The idle prepared statement of sql, taken out of the cache; null when there is none.
    std::unique_ptr<QSqlQuery> take(const QString &sql);
    // A statement whose rows are read (or were never wanted) back into the cache, finished, so that it
    // holds no lock or snapshot while it waits.
    void giveBack(const QString &sql, std::unique_ptr<QSqlQuery> query);
    void clear();

    // A story's insert is a kilobyte of text, looked up and given back at every save: its hash reads the
    // length and both ends only. Texts alike there share a bucket and are told apart by comparing them.
    struct TextEndsHash
    {
        size_t operator()(const QString &sql) const noexcept;
    };

private:
    static constexpr size_t maxStatements = 128;
    std::unordered_map<QString, std::unique_ptr<QSqlQuery>, TextEndsHash> m_idle;
};

} // namespace platform
