#include "platform/sql/DbStatementCache.h"

#include <QSqlQuery>

namespace platform {

size_t DbStatementCache::TextEndsHash::operator()(const QString &sql) const noexcept
{
    // FNV-1a over the length and up to 16 characters at each end.
    constexpr qsizetype end = 16;
    const qsizetype size = sql.size();
    const QChar *text = sql.constData();
    quint64 hash = 0xcbf29ce484222325ULL ^ quint64(size);
    const auto mix = [&hash](QChar c) { hash = (hash ^ c.unicode()) * 0x100000001b3ULL; };
    if (size <= 2 * end) {
        for (qsizetype i = 0; i < size; ++i)
            mix(text[i]);
    } else {
        for (qsizetype i = 0; i < end; ++i)
            mix(text[i]);
        for (qsizetype i = size - end; i < size; ++i)
            mix(text[i]);
    }
    return size_t(hash);
}

DbStatementCache::DbStatementCache() = default;
DbStatementCache::~DbStatementCache() = default;

std::unique_ptr<QSqlQuery> DbStatementCache::take(const QString &sql)
{
    // The text keeps its place while its statement is out, so that giving it back finds it at once.
    const auto it = m_idle.find(sql);
    return it == m_idle.end() ? nullptr : std::move(it->second);
}

void DbStatementCache::giveBack(const QString &sql, std::unique_ptr<QSqlQuery> query)
{
    if (!query)
        return;
    query->finish();
    if (m_idle.size() >= maxStatements && m_idle.count(sql) == 0)
        m_idle.clear();
    // A statement of the same text already idle stays; this one goes.
    std::unique_ptr<QSqlQuery> &idle = m_idle[sql];
    if (!idle)
        idle = std::move(query);
}

void DbStatementCache::clear()
{
    m_idle.clear();
}

} // namespace platform
