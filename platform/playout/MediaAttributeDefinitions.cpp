/*
 * Reads and writes the table MediaAttributeValues, where item type, attribute type and index
 * together identify a value. ValueCount gives the bound for a walk over the indexes, Value fetches
 * one of them and DefineValue stores one. The class holds only a reference to the database, which
 * must outlive it.
 */
#include "platform/playout/MediaAttributeDefinitions.h"

#include "platform/playout/PlayoutDatabase.h"
#include "platform/sql/DbConnection.h"
#include "platform/sql/DbDialect.h"

MediaAttributeDefinitions::MediaAttributeDefinitions(PlayoutDatabase &database)
    : m_database(database)
{
}

qint32 MediaAttributeDefinitions::ValueCount(qint32 attributeType, qint32 itemType) const
{
    std::optional<platform::DbRecordset> rows = m_database.Connection().query(
        "SELECT MAX([ValueIndex]) AS [Highest] FROM [MediaAttributeValues] WHERE [ItemType]=? AND [AttributeType]=?",
        {itemType, attributeType});
    // MAX over no rows still returns one row holding NULL, so the null test is what catches an
    // item type without values.
    if (!rows || rows->eof() || rows->value("Highest").isNull())
        return 0;
    // A highest index of 4 gives 5 even when index 2 is missing, so a caller's loop must expect
    // gaps.
    return rows->value("Highest").toInt() + 1;
}

std::optional<MediaAttributeValue> MediaAttributeDefinitions::Value(qint32 attributeType, qint32 itemType,
                                                                    qint32 index) const
{
    std::optional<platform::DbRecordset> rows = m_database.Connection().query(
        "SELECT [ValueNumber],[ValueName],[ValueColour] FROM [MediaAttributeValues] "
        "WHERE [ItemType]=? AND [AttributeType]=? AND [ValueIndex]=?",
        {itemType, attributeType, index});
    if (!rows || rows->eof())
        return std::nullopt;
    // The colour passes through 64 bits here and in DefineValue, because a quint32 above
    // 2147483647 does not fit a signed 32-bit number.
    return MediaAttributeValue{rows->value("ValueNumber").toInt(), quint32(rows->value("ValueColour").toLongLong()),
                               rows->value("ValueName").toString()};
}

bool MediaAttributeDefinitions::DefineValue(qint32 attributeType, qint32 itemType, qint32 index,
                                            const MediaAttributeValue &value)
{
    if (index < 0)
        return false;
    platform::DbConnection &db = m_database.Connection();
    // The second list names the key: a row that matches on all three columns is overwritten,
    // otherwise one is added.
    const QString statement = db.dialect().upsertStatement(
        "MediaAttributeValues", {"ItemType", "AttributeType", "ValueIndex", "ValueNumber", "ValueName", "ValueColour"},
        {"ItemType", "AttributeType", "ValueIndex"});
    return db.executeNative(statement, {itemType, attributeType, index, value.Number, value.Name, qint64(value.Colour)})
        .has_value();
}
