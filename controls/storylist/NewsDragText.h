#pragma once

#include <QString>

// The texts that news items and playout media items travel as between the story list, the bulletin
// editor and the playout system's media browser: a marker word, then the pairs of a parameter text.
//
//   !QNNewsItem Reference=812 ItemType=41 Locked=0
//   !QNHardDiskItem Reference=4711 StoryHDItemPosition=2
//
// The story list writes the news item text with Locked; the bulletin editor writes it with its own two
// keys (the row's position and the editor's random number). Nobody here writes the media item text: it
// comes from the media browser. Readers compare the marker exactly (case included), read a key with the
// parameter reader (never inside a quoted value) and a number from the value's leading digits, so a
// missing or non-numeric value reads 0.
class NewsDragText
{
public:
    static const QString NewsItemMarker;    // "!QNNewsItem"
    static const QString MediaItemMarker;   // "!QNHardDiskItem"

    // The news item text of the story list.
    static QString NewsItemText(qint32 Reference, qint32 ItemType, bool Locked);
    // The news item text of a bulletin editor's row: Reference, ItemType, BulletinStoryPosition and
    // RandomBulletinBaseReference, in that order.
    static QString BulletinItemText(qint32 Reference, qint32 ItemType, qint32 BulletinStoryPosition,
                                    qint32 RandomBulletinBaseReference);

    // The first word of the text (everything before the first space).
    static QString Marker(const QString &text);
    static bool IsNewsItem(const QString &text) { return Marker(text) == NewsItemMarker; }
    static bool IsMediaItem(const QString &text) { return Marker(text) == MediaItemMarker; }

    // The value of a key ("" when missing), and the same read as a number.
    static QString Value(const QString &text, const QString &key);
    static qint32 Number(const QString &text, const QString &key);
    // Locked is set when its value reads as a number other than 0.
    static bool Locked(const QString &text) { return Number(text, QStringLiteral("Locked")) != 0; }
};
