#include "newsdb/ItemChangeMarks.h"

#include "platform/sql/DbConnection.h"
#include "platform/sql/DbDialect.h"

#include <QUuid>

namespace {

QString markSetting(enNewsItemType type)
{
    switch (type) {
    case nitStory: return QStringLiteral("Stories.LastChangeMark");
    case nitAudio: return QStringLiteral("Audio.LastChangeMark");
    case nitBulletin: return QStringLiteral("Bulletins.LastChangeMark");
    default: return {};
    }
}

} // namespace

ItemChangeMarks::Result ItemChangeMarks::mark(platform::DbConnection &connection, enNewsItemType type)
{
    const QString name = markSetting(type);
    if (name.isEmpty())
        return Result::Failed;
    const Result result = write(connection, name);
    if (result == Result::Held)
        m_waiting.insert(type);
    else
        m_waiting.erase(type);
    return result;
}

bool ItemChangeMarks::writeWaiting(platform::DbConnection &connection)
{
    for (auto it = m_waiting.begin(); it != m_waiting.end();)
        it = write(connection, markSetting(enNewsItemType(*it))) == Result::Held ? std::next(it) : m_waiting.erase(it);
    return m_waiting.empty();
}

QString ItemChangeMarks::read(platform::DbConnection &connection, enNewsItemType type)
{
    const QString name = markSetting(type);
    if (name.isEmpty())
        return {};
    auto rs = connection.query(QStringLiteral("SELECT [Value] FROM [Settings] WHERE [Item]=?"), {name});
    return rs && !rs->eof() ? rs->value(0).toString() : QString();
}

ItemChangeMarks::Result ItemChangeMarks::write(platform::DbConnection &connection, const QString &name)
{
    // A value no other change has had: whatever stood before, the lists see that it is not the same.
    const QString mark = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const auto changed = connection.execute(
        QStringLiteral("UPDATE [Settings] SET [Value]=? WHERE [Item] IN (SELECT [Item] FROM [Settings] WHERE [Item]=?")
            + connection.dialect().skipLockedClause() + QLatin1Char(')'),
        {mark, name});
    if (!changed)
        return Result::Failed;
    if (*changed > 0)
        return Result::Written;
    // Nothing changed: the row is not there yet, or another unit has it.
    auto rs = connection.query(QStringLiteral("SELECT [Item] FROM [Settings] WHERE [Item]=?"), {name});
    if (!rs)
        return Result::Failed;
    if (!rs->eof())
        return Result::Held;
    rs.reset();
    // The first change of its type: another program making the row at the same moment has marked it too.
    connection.tryExecute(QStringLiteral("INSERT INTO [Settings] ([Item],[Value]) VALUES (?,?)"), {name, mark});
    return Result::Written;
}
