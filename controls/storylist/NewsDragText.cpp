#include "controls/storylist/NewsDragText.h"

#include "common/GeneralFunctions.h"
#include "common/ParameterText.h"
#include "controls/storylist/StoryListQuery.h"

const QString NewsDragText::NewsItemMarker = QStringLiteral("!QNNewsItem");
const QString NewsDragText::MediaItemMarker = QStringLiteral("!QNHardDiskItem");

QString NewsDragText::NewsItemText(qint32 Reference, qint32 ItemType, bool Locked)
{
    QString text = NewsItemMarker;
    text = GeneralFunctions::AddParameter(text, QStringLiteral("Reference"), QString::number(Reference));
    text = GeneralFunctions::AddParameter(text, QStringLiteral("ItemType"), QString::number(ItemType));
    return GeneralFunctions::AddParameter(text, QStringLiteral("Locked"), Locked ? QStringLiteral("1")
                                                                                  : QStringLiteral("0"));
}

QString NewsDragText::BulletinItemText(qint32 Reference, qint32 ItemType, qint32 BulletinStoryPosition,
                                       qint32 RandomBulletinBaseReference)
{
    QString text = NewsItemMarker;
    text = GeneralFunctions::AddParameter(text, QStringLiteral("Reference"), QString::number(Reference));
    text = GeneralFunctions::AddParameter(text, QStringLiteral("ItemType"), QString::number(ItemType));
    text = GeneralFunctions::AddParameter(text, QStringLiteral("BulletinStoryPosition"),
                                          QString::number(BulletinStoryPosition));
    return GeneralFunctions::AddParameter(text, QStringLiteral("RandomBulletinBaseReference"),
                                          QString::number(RandomBulletinBaseReference));
}

QString NewsDragText::Marker(const QString &text)
{
    int found = 0;
    return GeneralFunctions::TextToSeparator(text, 1, QStringLiteral(" "), &found, true, true);
}

QString NewsDragText::Value(const QString &text, const QString &key)
{
    return GetParameterValueEx(text, key, QStringLiteral("="), false, QStringLiteral(" "), true);
}

qint32 NewsDragText::Number(const QString &text, const QString &key)
{
    return StoryListQuery::leadingNumber(Value(text, key));
}
