#pragma once

#include <QString>
#include <array>

// One media item (cart) of the playout system, as held in memory. A new item is empty: no media id, no
// title, category 0, no audio length. Items are handed around as std::shared_ptr, so the story list,
// an audio item and a bulletin may all see the same object; nothing here touches the media database:
// PlaySysAudio reads items from it and saves them back.
class PlayoutMediaItem
{
public:
    // The media number as decimal text ("" for a new item).
    QString MediaId() const { return m_mediaId; }
    void SetMediaId(const QString &mediaId) { m_mediaId = mediaId; }
    // The media number as a number: 0 when MediaId is empty or not a whole number.
    qint32 MediaNumber() const;

    QString Title() const { return m_title; }
    void SetTitle(const QString &title) { m_title = title; }
    // The item's category (attribute 1 of station 0, the first of its values).
    qint16 Category() const { return m_category; }
    void SetCategory(qint16 category) { m_category = category; }
    // The item's text (a story's plain body for news audio).
    QString Text() const { return m_text; }
    void SetText(const QString &text) { m_text = text; }
    // The words the item ends on, for the presenter.
    QString OutCue() const { return m_outCue; }
    void SetOutCue(const QString &outCue) { m_outCue = outCue; }
    // What the item is; 42 marks news audio.
    qint32 ItemType() const { return m_itemType; }
    void SetItemType(qint32 itemType) { m_itemType = itemType; }

    // Seconds of playing time of a part of the item. The engine keeps one part, index 1: the length of
    // the audio, 0 while the item has none or reports a negative length. Any other index gives 0.
    float Length(int index) const;
    float Duration(int index) const;
    // The length of the item's audio in seconds: 0 or more for a usable item, negative for one that must
    // not be played, erased or changed on its own (the capture ring skips it).
    float AudioLength() const { return m_audioLength; }
    void SetAudioLength(float seconds) { m_audioLength = seconds; }

    // The two stored times, in UTC, each a day number (days since 30 December 1899) and seconds since
    // midnight. Zero in both fields is "no time": saving an item stamps it (see PlaySysAudio).
    qint32 CreatedDay() const { return m_createdDay; }
    float CreatedSeconds() const { return m_createdSeconds; }
    void SetCreated(qint32 day, float seconds);
    qint32 LastModifiedDay() const { return m_modifiedDay; }
    float LastModifiedSeconds() const { return m_modifiedSeconds; }
    void SetLastModified(qint32 day, float seconds);
    // Both stored times to zero.
    void ResetDates();

    // Three indexed extra fields each of text, number and note; index 1 to 3, any other index reads
    // "" or 0 and is ignored on writing.
    QString ExtraText(int index) const;
    void SetExtraText(int index, const QString &text);
    qint32 ExtraNumber(int index) const;
    void SetExtraNumber(int index, qint32 number);
    QString ExtraNote(int index) const;
    void SetExtraNote(int index, const QString &note);

    // The names of the people who worked on the item; index 1 is the one who made it (given once, when
    // the item is new). Any other index reads "" and is ignored on writing.
    QString UserName(int index) const;
    void SetUserName(int index, const QString &name);

private:
    static bool validIndex(int index) { return index >= 1 && index <= 3; }

    QString m_mediaId;
    QString m_title;
    qint16 m_category = 0;
    QString m_text;
    QString m_outCue;
    qint32 m_itemType = 0;
    float m_audioLength = 0;
    qint32 m_createdDay = 0;
    float m_createdSeconds = 0;
    qint32 m_modifiedDay = 0;
    float m_modifiedSeconds = 0;
    std::array<QString, 3> m_extraText;
    std::array<qint32, 3> m_extraNumber{};
    std::array<QString, 3> m_extraNote;
    QString m_createdBy;
};
