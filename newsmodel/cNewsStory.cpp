/*
 * Keeps one story's values in memory and tracks whether they differ from what was loaded or saved.
 * Most setters go through the header's store, so they mark the story edited even when the value is
 * the same. Changes to the linked audio list arrive by signal and also mark it, except while
 * GetAudioDuration refreshes that list. The reading time is worked out on demand and cached, so
 * whatever changes the body or the rate must drop the cached value. Destinations and attachments
 * belong to the current reference number and are emptied when it changes.
 */
#include "newsmodel/cNewsStory.h"

#include "common/FileFunctions.h"
#include "common/GeneralFunctions.h"
#include "common/TimeFunctions.h"
#include "newsmodel/BareFileName.h"
#include "common/HtmlToText.h"
#include "newsmodel/NewsDateText.h"
#include "newsmodel/cStoryDestination.h"
#include "platform/playout/HDItemList.h"
#include "platform/playout/PlaySysAudio.h"
#include "platform/playout/PlayoutMediaItem.h"

cNewsStory::cNewsStory(QObject *parent)
    : QObject(parent)
    , m_created(TimeFunctions::ZeroDate())
    , m_lastModified(TimeFunctions::ZeroDate())
    , m_startDate(TimeFunctions::ZeroDate())
    , m_endDate(TimeFunctions::ZeroDate())
    , m_killDate(TimeFunctions::ZeroDate())
    , m_hdItems(std::make_unique<HDItemList>())
{
    connect(m_hdItems.get(), &HDItemList::Changed, this, &cNewsStory::onItemsChanged);
}

// Defaulted here and not in the header, because the header only forward declares HDItemList and
// the unique_ptr needs the complete type to delete it.
cNewsStory::~cNewsStory() = default;

float cNewsStory::GetAudioDuration(PlaySysAudio *clsPlayoutSysAudio)
{
    if (!clsPlayoutSysAudio)
        return 0;
    // SetItemMedia below may make the list report a change; while this flag is set, onItemsChanged
    // ignores it.
    m_summingAudio = true;
    double sum = 0;
    for (int position = 1; position <= m_hdItems->Count(); ++position) {
        const HDItemEntry entry = m_hdItems->Item(position);
        // Without a media item there is no id to look up, so the entry adds nothing to the sum.
        if (!entry.MediaItem)
            continue;
        const std::shared_ptr<PlayoutMediaItem> current =
            clsPlayoutSysAudio->GetMediaItem(entry.MediaItem->MediaId(), PlaySysAudio::lkRead, true);
        if (!current)
            continue;
        m_hdItems->SetItemMedia(position, current, true);
        const float duration = current->Duration(1);
        // A zero or negative duration is left out, so it cannot shorten the total.
        if (duration > 0)
            sum += duration;
    }
    // Must be cleared on every way out once set, or later real changes to the list would no longer
    // mark the story edited.
    m_summingAudio = false;
    return float(sum);
}

void cNewsStory::SetReference(qint32 Reference)
{
    // The comparison has to come before store overwrites the old number. Setting the same number
    // again keeps both lists but still marks the story edited.
    if (Reference != m_reference) {
        m_attachments.clear();
        m_destinations.clear();
    }
    store(m_reference, Reference);
}

void cNewsStory::SetGUID(const QString &GUID) { store(m_guid, GUID); }
void cNewsStory::SetSourceReference(qint32 SourceReference) { store(m_sourceReference, SourceReference); }
void cNewsStory::SetHasHighlightWords(bool HasHighlightWords) { store(m_hasHighlightWords, HasHighlightWords); }
void cNewsStory::SetCreated(const QDateTime &Created) { store(m_created, Created); }

QString cNewsStory::CreatedString() const
{
    return GeneralDateText(m_created);
}

void cNewsStory::SetCreatedString(const QString &CreatedString)
{
    QDateTime date;
    // Parsing goes into a local, so a text that fails leaves both the stored date and the edited
    // flag as they were.
    if (ParseLocaleDate(CreatedString, date))
        store(m_created, date);
}

void cNewsStory::SetLastModified(const QDateTime &LastModified) { store(m_lastModified, LastModified); }

QString cNewsStory::LastModifiedString() const
{
    return GeneralDateText(m_lastModified);
}

void cNewsStory::SetLastModifiedString(const QString &LastModifiedString)
{
    QDateTime date;
    if (ParseLocaleDate(LastModifiedString, date))
        store(m_lastModified, date);
}

void cNewsStory::SetStartDate(const QDateTime &StartDate) { store(m_startDate, StartDate); }
void cNewsStory::SetEndDate(const QDateTime &EndDate) { store(m_endDate, EndDate); }
void cNewsStory::SetKillDate(const QDateTime &KillDate) { store(m_killDate, KillDate); }

void cNewsStory::SetBody(const QString &Body)
{
    m_body = Body;
    // Dropped before SetEdited, so a slot called directly by the Edited signal that asks for
    // ReadDuration gets the time of the new body.
    m_readDuration.reset();
    SetEdited(true);
}

void cNewsStory::SetBodyShort(const QString &BodyShort) { store(m_bodyShort, BodyShort); }
void cNewsStory::SetWebTitle(const QString &WebTitle) { store(m_webTitle, WebTitle); }
void cNewsStory::SetWebSubTitle(const QString &WebSubTitle) { store(m_webSubTitle, WebSubTitle); }
void cNewsStory::SetWebBody(const QString &WebBody) { store(m_webBody, WebBody); }
void cNewsStory::SetWebBodyShort(const QString &WebBodyShort) { store(m_webBodyShort, WebBodyShort); }
void cNewsStory::SetDABBody(const QString &DABBody) { store(m_dabBody, DABBody); }
void cNewsStory::SetNotes(const QString &Notes) { store(m_notes, Notes); }
void cNewsStory::SetBulletinAmends(const QString &BulletinAmends) { store(m_bulletinAmends, BulletinAmends); }

void cNewsStory::SetCategory(qint16 Category)
{
    // A refused value does not mark the story edited either.
    if (Category >= 0)
        store(m_category, Category);
}

void cNewsStory::SetStoryType(enStoryType StoryType) { store(m_storyType, StoryType); }

void cNewsStory::SetPriority(qint16 Priority)
{
    if (Priority >= 0 && Priority <= 9)
        store(m_priority, Priority);
}

float cNewsStory::TotalDuration() const
{
    // Takes the total from the list itself, without asking the audio object for current media as
    // GetAudioDuration does.
    return m_hdItems->TotalLength() + ReadDuration();
}

void cNewsStory::SetFlags(qint32 flags) { store(m_flags, flags); }

void cNewsStory::SetEdited(bool Edited)
{
    if (Edited == m_edited)
        return;
    // Stored before the signal is raised, so a slot that reads Edited() sees the new state.
    m_edited = Edited;
    // The parameter hides the signal of the same name, hence the explicit this.
    emit this->Edited(Edited);
}

void cNewsStory::SetTitle(const QString &Title) { store(m_title, Title); }
void cNewsStory::SetAuthor(const QString &Author) { store(m_author, Author); }
void cNewsStory::SetApprovedBy(const QString &ApprovedBy) { store(m_approvedBy, ApprovedBy); }
void cNewsStory::SetUsed(const QString &Used) { store(m_used, Used); }
void cNewsStory::SetOutCue(const QString &OutCue) { store(m_outCue, OutCue); }
void cNewsStory::SetCut(const QString &Cut) { store(m_cut, Cut); }
void cNewsStory::SetOriginalAudioFile(const QString &OriginalAudioFile) { store(m_originalAudioFile, OriginalAudioFile); }
void cNewsStory::SetExternalReference(const QString &ExternalReference) { store(m_externalReference, ExternalReference); }

void cNewsStory::ClearAttachments()
{
    m_attachments.clear();
}

QString cNewsStory::AttachmentFileName(qint16 Index) const
{
    return attachmentInRange(Index) ? m_attachments.at(Index - 1) : QString();
}

QString cNewsStory::AttachmentFullFileName(qint16 Index) const
{
    if (!attachmentInRange(Index))
        return {};
    // Folder "/news", reference 42 and name "cut.wav" give "/news/42-cut.wav". The path is built
    // from the current reference on each call.
    return m_attachmentFolder + QLatin1Char('/') + QString::number(m_reference) + QLatin1Char('-')
        + BareFileName(m_attachments.at(Index - 1));
}

bool cNewsStory::isImage(const QString &name) const
{
    const QString extension = FileFunctions::FileExtension(name).toLower();
    return extension == QLatin1String("bmp") || extension == QLatin1String("gif") || extension == QLatin1String("jpg");
}

qint16 cNewsStory::NumberAttachedImages() const
{
    qint16 count = 0;
    for (const QString &name : m_attachments) {
        if (isImage(name))
            ++count;
    }
    return count;
}

qint16 cNewsStory::AttachedImageIndex(qint16 ImageIndex) const
{
    if (ImageIndex <= 0)
        return 0;
    qint16 images = 0;
    for (qint16 position = 1; position <= NumberAttachments(); ++position) {
        // The counter only moves for images, since && skips the increment otherwise. With a.txt,
        // b.jpg and c.gif, ImageIndex 2 counts b.jpg as 1 and c.gif as 2, and returns position 3.
        if (isImage(m_attachments.at(position - 1)) && ++images == ImageIndex)
            return position;
    }
    return 0;
}

QString cNewsStory::AttachedImageFullFileName(qint16 ImageIndex) const
{
    const qint16 position = AttachedImageIndex(ImageIndex);
    return position == 0 ? QString() : AttachmentFullFileName(position);
}

qint16 cNewsStory::GetAttachedFileIndex(const QString &Filename) const
{
    if (Filename.isEmpty())
        return 0;
    for (qint16 position = 1; position <= NumberAttachments(); ++position) {
        if (m_attachments.at(position - 1).compare(Filename, Qt::CaseInsensitive) == 0)
            return position;
    }
    return 0;
}

void cNewsStory::SetHyperlink(const QString &Hyperlink)
{
    // Unlike the plain setters, setting the same link again does not mark the story edited.
    if (Hyperlink != m_hyperlink)
        store(m_hyperlink, Hyperlink);
}

qint16 cNewsStory::AddDestinationByNumber(qint16 DestinationNumber)
{
    auto destination = std::make_shared<cStoryDestination>();
    destination->SetDestinationItemNumber(DestinationNumber);
    destination->SetStatus(0);
    // If the number is already held, the new record is dropped and the position of the existing
    // one comes back.
    return AddDestination(destination);
}

qint16 cNewsStory::AddDestination(const std::shared_ptr<cStoryDestination> &Destination)
{
    if (!Destination || Destination->DestinationItemNumber() == 0)
        return 0;
    for (qint16 position = 1; position <= NumberDestinations(); ++position) {
        if (m_destinations.at(position - 1)->DestinationItemNumber() == Destination->DestinationItemNumber())
            return position;
    }
    // The record stays shared with the caller; later changes made to it directly do not mark this
    // story edited.
    m_destinations.append(Destination);
    SetEdited(true);
    return NumberDestinations();
}

bool cNewsStory::RemoveDestination(qint16 DestinationNumber)
{
    if (DestinationNumber == 0)
        return false;
    for (qsizetype i = 0; i < m_destinations.size(); ++i) {
        if (m_destinations.at(i)->DestinationItemNumber() == DestinationNumber) {
            // Later destinations move down one position, so positions a caller noted earlier may
            // no longer fit.
            m_destinations.removeAt(i);
            SetEdited(true);
            return true;
        }
    }
    return false;
}

std::shared_ptr<cStoryDestination> cNewsStory::Destination(qint16 Index) const
{
    if (Index < 1 || Index > NumberDestinations())
        return nullptr;
    return m_destinations.at(Index - 1);
}

void cNewsStory::ResetDates()
{
    // Both resets go through the setters and therefore mark the story edited.
    SetLastModified(TimeFunctions::ZeroDate());
    SetCreated(TimeFunctions::ZeroDate());
}

void cNewsStory::ClearReference()
{
    // Goes through SetReference, so a story that had a number also loses its attachments and
    // destinations.
    SetReference(0);
}

void cNewsStory::SetReadWordsPerMinute(float ReadWordsPerMinute)
{
    m_readWordsPerMinute = ReadWordsPerMinute;
    // The cached time was counted at the old rate.
    m_readDuration.reset();
}

bool cNewsStory::AddAttachmentName(const QString &Name)
{
    if (Name.isEmpty())
        return false;
    const QString upper = Name.toUpper();
    for (const QString &held : m_attachments) {
        if (held.toUpper() == upper)
            return false;
    }
    // The name keeps the spelling it was given; upper case serves only the comparison.
    m_attachments.append(Name);
    return true;
}

float cNewsStory::ReadDuration() const
{
    if (!m_readDuration) {
        // Written as a negated "greater than" so that a NaN rate is caught along with zero and
        // negative ones. The rate starts at 0, so the reading time is 0 until a rate is set.
        if (m_body.isEmpty() || !(m_readWordsPerMinute > 0)) {
            m_readDuration = 0.0f;
        } else {
            // HTML is reduced to its text first, so that markup is not counted as words.
            const QString text = LooksLikeHtmlBody(m_body) ? HtmlToPlainText(m_body) : m_body;
            // 90 words at 180 words per minute give 90 / 180 * 60 = 30 seconds.
            m_readDuration = float(GeneralFunctions::WordCount(text) / double(m_readWordsPerMinute) * 60.0);
        }
    }
    return *m_readDuration;
}

void cNewsStory::onItemsChanged()
{
    if (!m_summingAudio)
        SetEdited(true);
}
