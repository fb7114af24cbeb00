#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "newsmodel/iNewsItem.h"

class HDItemList;
class PlaySysAudio;
class cStoryDestination;

// One story of the news database in memory: texts, dates, classification, flags, linked playout audio,
// attached files and destinations. It knows whether it changed since it was loaded or saved (Edited)
// and raises the signal Edited(bool) when that flag changes. Positions count from 1; a position out of
// range gives "", 0 or nothing. Invalid values (a negative Category, a Priority outside 0 to 9, a date
// text that is no date) are ignored.
class cNewsStory : public QObject, public iNewsItem
{
    Q_OBJECT
public:
    explicit cNewsStory(QObject *parent = nullptr);
    ~cNewsStory() override;

    // Sums the playing time of the linked audio as the audio object knows it now, refreshing each
    // entry's media item on the way (without marking the story edited); 0 without an audio object.
    float GetAudioDuration(PlaySysAudio *clsPlayoutSysAudio);
    // The story's number; changing it to another number empties the attachments and destinations.
    qint32 Reference() const override { return m_reference; }
    void SetReference(qint32 Reference);
    QString GUID() const { return m_guid; }
    void SetGUID(const QString &GUID);
    qint32 SourceReference() const { return m_sourceReference; }
    void SetSourceReference(qint32 SourceReference);
    bool HasHighlightWords() const { return m_hasHighlightWords; }
    void SetHasHighlightWords(bool HasHighlightWords);
    QDateTime Created() const { return m_created; }
    void SetCreated(const QDateTime &Created);
    // The date in the locale's "General Date" form; setting accepts only a valid date text.
    QString CreatedString() const;
    void SetCreatedString(const QString &CreatedString);
    QDateTime LastModified() const { return m_lastModified; }
    void SetLastModified(const QDateTime &LastModified);
    QString LastModifiedString() const;
    void SetLastModifiedString(const QString &LastModifiedString);
    QDateTime StartDate() const { return m_startDate; }
    void SetStartDate(const QDateTime &StartDate);
    QDateTime EndDate() const { return m_endDate; }
    void SetEndDate(const QDateTime &EndDate);
    QDateTime KillDate() const { return m_killDate; }
    void SetKillDate(const QDateTime &KillDate);
    // Plain or HTML story text; ReadDuration follows it.
    QString Body() const { return m_body; }
    void SetBody(const QString &Body);
    QString BodyShort() const { return m_bodyShort; }
    void SetBodyShort(const QString &BodyShort);
    QString WebTitle() const { return m_webTitle; }
    void SetWebTitle(const QString &WebTitle);
    QString WebSubTitle() const { return m_webSubTitle; }
    void SetWebSubTitle(const QString &WebSubTitle);
    QString WebBody() const { return m_webBody; }
    void SetWebBody(const QString &WebBody);
    QString WebBodyShort() const { return m_webBodyShort; }
    void SetWebBodyShort(const QString &WebBodyShort);
    QString DABBody() const { return m_dabBody; }
    void SetDABBody(const QString &DABBody);
    QString Notes() const { return m_notes; }
    void SetNotes(const QString &Notes);
    QString BulletinAmends() const { return m_bulletinAmends; }
    void SetBulletinAmends(const QString &BulletinAmends);
    qint16 Category() const override { return m_category; }
    void SetCategory(qint16 Category) override;
    enStoryType StoryType() const { return m_storyType; }
    void SetStoryType(enStoryType StoryType);
    qint16 Priority() const { return m_priority; }
    void SetPriority(qint16 Priority);
    // Seconds that reading the body aloud takes at the reading rate. Counted when first asked after the
    // body or the rate changed: a body set several times on its way to the database (or never read
    // aloud) is not converted to plain text for each setting.
    float ReadDuration() const;
    // The linked audio's total length plus ReadDuration.
    float TotalDuration() const;
    // enStoryFlags bits.
    qint32 flags() const { return m_flags; }
    void SetFlags(qint32 flags);
    // The linked playout audio; the same object for the story's whole life.
    HDItemList *HDItems() const { return m_hdItems.get(); }
    bool Edited() const { return m_edited; }
    // Stores the flag and raises Edited(bool) only when it changes.
    void SetEdited(bool Edited);
    QString Title() const override { return m_title; }
    void SetTitle(const QString &Title) override;
    QString Author() const { return m_author; }
    void SetAuthor(const QString &Author);
    QString ApprovedBy() const { return m_approvedBy; }
    void SetApprovedBy(const QString &ApprovedBy);
    QString Used() const { return m_used; }
    void SetUsed(const QString &Used);
    QString OutCue() const { return m_outCue; }
    void SetOutCue(const QString &OutCue);
    QString Cut() const { return m_cut; }
    void SetCut(const QString &Cut);
    QString OriginalAudioFile() const { return m_originalAudioFile; }
    void SetOriginalAudioFile(const QString &OriginalAudioFile);
    QString ExternalReference() const { return m_externalReference; }
    void SetExternalReference(const QString &ExternalReference);
    // The story was read with all its parts (saving refuses a story without them). Not an edit.
    bool FullStory() const { return m_fullStory; }
    void SetFullStory(bool FullStory) { m_fullStory = FullStory; }
    // Why a captured story is judged corrupted; empty when sound. Not an edit.
    QString CorruptedReason() const { return m_corruptedReason; }
    void SetCorruptedReason(const QString &CorruptedReason) { m_corruptedReason = CorruptedReason; }
    void ClearAttachments();
    qint16 NumberAttachments() const { return qint16(m_attachments.size()); }
    QString AttachmentFileName(qint16 Index) const;
    // AttachmentFolder + "/" + Reference + "-" + the name; the name joins the folder as a bare file
    // name, so a stored name can never point outside it.
    QString AttachmentFullFileName(qint16 Index) const;
    // Attachments whose extension is bmp, gif or jpg (in any case).
    qint16 NumberAttachedImages() const;
    // The attachment position of the ImageIndex-th image; 0 when there is none.
    qint16 AttachedImageIndex(qint16 ImageIndex) const;
    QString AttachedImageFullFileName(qint16 ImageIndex) const;
    // The position of the first attachment of that name (any letter case); 0 when none.
    qint16 GetAttachedFileIndex(const QString &Filename) const;
    QString Hyperlink() const { return m_hyperlink; }
    void SetHyperlink(const QString &Hyperlink);
    // Adds a destination with that number and status 0; see AddDestination.
    qint16 AddDestinationByNumber(qint16 DestinationNumber);
    // Appends the record itself (not a copy) and returns its position; a record with a number already
    // held gives that one's position and changes nothing; no record or number 0 gives 0.
    qint16 AddDestination(const std::shared_ptr<cStoryDestination> &Destination);
    bool RemoveDestination(qint16 DestinationNumber);
    qint16 NumberDestinations() const { return qint16(m_destinations.size()); }
    std::shared_ptr<cStoryDestination> Destination(qint16 Index) const;

    // iNewsItem members that are not properties of the story above.
    bool Locked() const override { return m_itemLocked; }
    void SetLocked(bool Locked) override { m_itemLocked = Locked; }
    enNewsItemType ItemType() const override { return nitStory; }
    void ResetDates() override;
    void ClearReference() override;

    // For the news database object only.
    // The reading rate in words per minute; ReadDuration follows it (not an edit).
    float ReadWordsPerMinute() const { return m_readWordsPerMinute; }
    void SetReadWordsPerMinute(float ReadWordsPerMinute);
    // The folder of the story's attached files. Not an edit.
    QString AttachmentFolder() const { return m_attachmentFolder; }
    void SetAttachmentFolder(const QString &AttachmentFolder) { m_attachmentFolder = AttachmentFolder; }
    // Adds a file name to the attachments; false for an empty name or one already held (any case).
    // Not an edit.
    bool AddAttachmentName(const QString &Name);

signals:
    void Edited(bool Edited);

private:
    // Stores a value and marks the story edited, also when the value did not change.
    template <class T> void store(T &field, const T &value)
    {
        field = value;
        SetEdited(true);
    }
    bool isImage(const QString &name) const;
    bool attachmentInRange(qint16 Index) const { return Index >= 1 && Index <= NumberAttachments(); }
    void onItemsChanged();

    qint32 m_reference = 0;
    QString m_guid;
    qint32 m_sourceReference = 0;
    bool m_hasHighlightWords = false;
    QDateTime m_created;
    QDateTime m_lastModified;
    QDateTime m_startDate;
    QDateTime m_endDate;
    QDateTime m_killDate;
    QString m_body;
    QString m_bodyShort;
    QString m_webTitle;
    QString m_webSubTitle;
    QString m_webBody;
    QString m_webBodyShort;
    QString m_dabBody;
    QString m_notes;
    QString m_bulletinAmends;
    qint16 m_category = 0;
    enStoryType m_storyType = stStory;
    qint16 m_priority = 0;
    mutable std::optional<float> m_readDuration;   // nothing until counted for the body and rate
    qint32 m_flags = 0;
    std::unique_ptr<HDItemList> m_hdItems;
    bool m_edited = false;
    QString m_title;
    QString m_author;
    QString m_approvedBy;
    QString m_used;
    QString m_outCue;
    QString m_cut;
    QString m_originalAudioFile;
    QString m_externalReference;
    bool m_fullStory = false;
    QString m_corruptedReason;
    QString m_hyperlink;
    bool m_itemLocked = false;
    float m_readWordsPerMinute = 0;
    QString m_attachmentFolder;
    bool m_summingAudio = false;
    QStringList m_attachments;
    QList<std::shared_ptr<cStoryDestination>> m_destinations;
};
