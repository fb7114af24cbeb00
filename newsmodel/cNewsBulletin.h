#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

#include "newsmodel/iNewsItem.h"

// A news bulletin: an ordered list of news items (held by reference, so one item may stand at several
// positions and changes to it show through the bulletin) with a title, an on-air time, a length, a
// usage count and its history, and the recording and playout settings. BulletinEdited(bool) is raised
// every time Edited is set (also to the value it had) while RaiseEditedEvents is on. Positions count
// from 1; a position out of range or a missing item changes nothing.
class cNewsBulletin : public QObject, public iNewsItem
{
    Q_OBJECT
public:
    explicit cNewsBulletin(QObject *parent = nullptr);
    ~cNewsBulletin() override;

    bool Edited() const { return m_edited; }
    void SetEdited(bool Edited);
    // Empties the item list and the usage, makes the default title, LastModified the zero date;
    // Edited becomes False. Reference, Created, BulletinTime, Category and the recording settings stay.
    void Clear();
    qint16 NumberItems() const { return qint16(m_items.size()); }
    // Inserts at Index (below 1 counts as 1, beyond the end appends); false for no item.
    bool InsertItem(const std::shared_ptr<iNewsItem> &cItem, qint16 Index);
    // Appends and returns the new NumberItems; 0 for no item.
    qint16 AppendItem(const std::shared_ptr<iNewsItem> &cItem);
    void RemoveItem(qint16 Index);
    bool ReplaceItem(qint16 Index, const std::shared_ptr<iNewsItem> &NewItem);
    qint32 Reference() const override { return m_reference; }
    void SetReference(qint32 Reference);
    QString Title() const override { return m_title; }
    void SetTitle(const QString &Title) override;
    qint32 UsedCount() const { return m_usedCount; }
    void SetUsedCount(qint32 UsedCount);
    // When the bulletin was used, newest first, one "dddddd hh:nn" line each.
    QString UsedHistory() const { return m_usedHistory; }
    void IncrementUsedCount();
    // Sums the stories' TotalDuration and the audio items' media item lengths into Length (not an edit).
    void UpdateLength();
    float Length() const { return m_length; }
    QDateTime Created() const { return m_created; }
    void SetCreated(const QDateTime &Created);
    QDateTime LastModified() const { return m_lastModified; }
    void SetLastModified(const QDateTime &LastModified);
    QString CreatedString() const;
    void SetCreatedString(const QString &CreatedString);
    QString LastModifiedString() const;
    void SetLastModifiedString(const QString &LastModifiedString);
    // The item at a position, or nothing. Setting an item in range replaces it and updates Length,
    // without marking the bulletin edited.
    std::shared_ptr<iNewsItem> NewsItem(qint16 Index) const;
    void SetNewsItem(qint16 Index, const std::shared_ptr<iNewsItem> &Item);
    enBulletinType BulletinType() const { return m_bulletinType; }
    void SetBulletinType(enBulletinType BulletinType);
    // On-air time of day in seconds after midnight; -1 when not set.
    float BulletinTime() const { return m_bulletinTime; }
    void SetBulletinTime(float BulletinTime);
    qint16 Category() const override { return m_category; }
    void SetCategory(qint16 Category) override;
    bool Locked() const override { return m_locked; }
    void SetLocked(bool Locked) override { m_locked = Locked; }
    QString PadList() const { return m_padList; }
    void SetPadList(const QString &PadList);
    qint16 PadPauses() const { return m_padPauses; }
    void SetPadPauses(qint16 PadPauses) { m_padPauses = PadPauses; }
    QString RecordHDReference() const { return m_recordHDReference; }
    void SetRecordHDReference(const QString &RecordHDReference);
    float MaxRecordingLength() const { return m_maxRecordingLength; }
    void SetMaxRecordingLength(float MaxRecordingLength);
    QString PostRecordingTasks() const { return m_postRecordingTasks; }
    void SetPostRecordingTasks(const QString &PostRecordingTasks);

    // iNewsItem members that are not properties above.
    enNewsItemType ItemType() const override { return nitBulletin; }
    void ResetDates() override;
    void ClearReference() override;

    // For the news database object and the bulletin editor only.
    void SetUsedHistory(const QString &UsedHistory);
    bool RaiseEditedEvents() const { return m_raiseEditedEvents; }
    void SetRaiseEditedEvents(bool RaiseEditedEvents) { m_raiseEditedEvents = RaiseEditedEvents; }

    // The title a bulletin gets while nobody has given it one, for a bulletin time (-1 for none) at the
    // local time now: the time of day of BulletinTime, or else the date and time of the next quarter
    // hour ("dd mmm yyyy, " and the time).
    static QString DefaultTitle(float BulletinTime, const QDateTime &now);

signals:
    void BulletinEdited(bool Edited);

private:
    void makeDefaultTitle();
    bool inRange(qint16 Index) const { return Index >= 1 && Index <= NumberItems(); }

    bool m_edited = false;
    QList<std::shared_ptr<iNewsItem>> m_items;
    qint32 m_reference = 0;
    QString m_title;
    qint32 m_usedCount = 0;
    QString m_usedHistory;
    float m_length = 0;
    QDateTime m_created;
    QDateTime m_lastModified;
    enBulletinType m_bulletinType = btDynamic;
    float m_bulletinTime = -1;
    qint16 m_category = 0;
    bool m_locked = false;
    QString m_padList;
    qint16 m_padPauses = 0;
    QString m_recordHDReference;
    float m_maxRecordingLength = 0;
    QString m_postRecordingTasks;
    bool m_raiseEditedEvents = true;
    bool m_defaultTitle = false;
};
