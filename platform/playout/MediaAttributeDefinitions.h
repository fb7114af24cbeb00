#pragma once

#include <QString>
#include <optional>

class PlayoutDatabase;

// One defined value of a media attribute (for attribute 1 of news audio: an audio category).
struct MediaAttributeValue
{
    qint32 Number = 0;
    quint32 Colour = 0;   // 0x00BBGGRR
    QString Name;
};

// The media attribute definitions of a playout media database: for each item type and attribute, a
// row of values at 0-based indexes, where an index may be a gap. Read on every call, so a value
// defined elsewhere shows at once. Nothing here throws; a failed read counts as no values.
class MediaAttributeDefinitions
{
public:
    explicit MediaAttributeDefinitions(PlayoutDatabase &database);

    // How many indexes the row has (one past the highest defined index); 0 when none.
    qint32 ValueCount(qint32 attributeType, qint32 itemType) const;
    // The value at a 0-based index; nothing for a gap or an index out of range.
    std::optional<MediaAttributeValue> Value(qint32 attributeType, qint32 itemType, qint32 index) const;
    // Defines (or replaces) the value at an index of 0 or more; false when it could not be stored.
    bool DefineValue(qint32 attributeType, qint32 itemType, qint32 index, const MediaAttributeValue &value);

private:
    PlayoutDatabase &m_database;
};
