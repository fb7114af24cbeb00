#include "controls/storylist/StoryListRecord.h"

#include "platform/sql/DbDialect.h"
#include "platform/sql/DbRecordset.h"

#include <utility>

namespace {

// A stored date as the UTC instant it is; invalid for Null. Rows keep it so: turning every row's date
// into local time would consult the time zone for each (the view shows local time for the rows it draws).
QDateTime utcDate(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return {};
    const QDateTime date = value.typeId() == QMetaType::QDateTime ? value.toDateTime()
                                                                   : platform::DbDialect::dateFromText(value.toString());
    if (!date.isValid())
        return {};
    // The stored clock readings are UTC, however the driver marked them (the data layer marks them so
    // already: such a date is kept as it is, not made again).
    if (date.timeSpec() == Qt::UTC)
        return date;
    return QDateTime(date.date(), date.time(), Qt::UTC);
}

} // namespace

StoryListColumns StoryListColumns::of(const platform::DbRecordset &rs)
{
    StoryListColumns c;
    const std::pair<int *, const char *> names[] = {
        {&c.reference, "Reference"}, {&c.category, "Category"}, {&c.priority, "Priority"}, {&c.flags, "Flags"},
        {&c.title, "Title"}, {&c.created, "Created"}, {&c.lastModified, "LastModified"}, {&c.author, "Author"},
        {&c.approvedBy, "ApprovedBy"}, {&c.used, "Used"}, {&c.hdReferences, "HDReferences"},
        {&c.hdReference, "HDReference"}, {&c.hasHighlightWords, "HasHighlightWords"}};
    for (const auto &[index, name] : names)
        *index = rs.fieldIndex(QLatin1String(name));
    return c;
}

StoryListRecord StoryListRecord::read(const platform::DbRecordset &rs, const StoryListColumns &columns)
{
    StoryListRecord record;
    record.reference = rs.value(columns.reference).toInt();
    record.category = qint16(rs.value(columns.category).toInt());
    record.priority = qint16(rs.value(columns.priority).toInt());
    record.flags = rs.value(columns.flags).toInt();
    record.hasHighlightWords = rs.value(columns.hasHighlightWords).toInt() != 0;
    record.title = rs.value(columns.title).toString();
    record.author = rs.value(columns.author).toString();
    record.approvedBy = rs.value(columns.approvedBy).toString();
    record.used = rs.value(columns.used).toString();
    record.hdReferences = rs.value(columns.hdReferences).toString();
    record.hdReference = rs.value(columns.hdReference).toString();
    record.created = utcDate(rs.value(columns.created));
    record.modified = utcDate(rs.value(columns.lastModified));
    return record;
}
