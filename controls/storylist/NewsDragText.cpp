/*
 * Builds the drag texts by appending key and value pairs to a marker, and reads them back by first
 * word and by key. Number goes through Value, so the header's Locked test and any numeric key
 * follow the same reading rules.
 */
#include "controls/storylist/NewsDragText.h"

#include "common/GeneralFunctions.h"
#include "common/KeyValueText.h"
#include "controls/storylist/StoryListQuery.h"

const QString NewsDragText::NewsItemMarker = QStringLiteral("!QNNewsItem");
const QString NewsDragText::MediaItemMarker = QStringLiteral("!QNHardDiskItem");

QString NewsDragText::NewsItemText(qint32 Reference, qint32 ItemType, bool Locked)
{
    // Locked is written as 1 or 0 because it is read back as a number: 812, 41 and true give
    // "!QNNewsItem Reference=812 ItemType=41 Locked=1".
    return KeyValueText(NewsItemMarker)
        .Add("Reference", Reference)
        .Add("ItemType", ItemType)
        .Add("Locked", Locked ? 1 : 0)
        .Text();
}

QString NewsDragText::BulletinItemText(qint32 Reference, qint32 ItemType, qint32 BulletinStoryPosition,
                                       qint32 RandomBulletinBaseReference)
{
    // No Locked key is written here, so Locked() answers false for a bulletin row's text.
    return KeyValueText(NewsItemMarker)
        .Add("Reference", Reference)
        .Add("ItemType", ItemType)
        .Add("BulletinStoryPosition", BulletinStoryPosition)
        .Add("RandomBulletinBaseReference", RandomBulletinBaseReference)
        .Text();
}

QString NewsDragText::Marker(const QString &text)
{
    int found = 0;
    return GeneralFunctions::TextToSeparator(text, 1, QStringLiteral(" "), &found, true, true);
}

QString NewsDragText::Value(const QString &text, const QString &key)
{
    return KeyValueText(text).Value(key);
}

qint32 NewsDragText::Number(const QString &text, const QString &key)
{
    return StoryListQuery::leadingNumber(Value(text, key));
}
