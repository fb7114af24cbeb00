// A source's mailbox: the mail control's events. Every mail becomes one story; its audio
// attachments are imported into the source's carts and linked, its other attachments are attached.
#include "capture/config/cSourceConfig.h"
#include "capture/sources/ProcessingStep.h"
#include "capture/sources/FiledStoryLookup.h"
#include "capture/sources/mail/cMailMessage.h"
#include "capture/sources/cStoryProcessor.h"
#include "capture/sources/iSourceContext.h"
#include "capture/sources/mail/SourceMailbox.h"
#include "capture/sources/mail/uPop3.h"
#include "common/CommonHelpers.h"
#include "common/DebugLog.h"
#include "common/FileFunctions.h"
#include "common/SystemFunctions.h"
#include "newsdb/cNewsDB.h"
#include "platform/playout/HDItemList.h"
#include "platform/playout/PlayoutMediaItem.h"
#include "newsmodel/cNewsStory.h"
#include "platform/databases/NewsDatabaseInfo.h"
#include "platform/playout/PlaySysAudio.h"

#include <QDateTime>
#include <QFile>
#include <QPointer>

#include <algorithm>

namespace {

// The status bar while a check runs; the check's end clears it when nothing replaced it.
constexpr const char *kCheckingEmailStatus = "Checking email...";

} // namespace

SourceMailbox::SourceMailbox(iSourceContext &source, QObject *parent)
    : QObject(parent)
    , m_source(source)
    , m_control(new uPop3(this))
{
    connect(m_control, &uPop3::NewEmail, this, &SourceMailbox::newEmail);
    connect(m_control, &uPop3::StateChanged, this, &SourceMailbox::stateChanged);
    connect(m_control, &uPop3::LoginFailed, this, &SourceMailbox::loginFailed);
    connect(m_control, &uPop3::CheckFinished, this, &SourceMailbox::checkFinished);
}

bool SourceMailbox::Busy() const
{
    return m_control->Activity() != 0;
}

void SourceMailbox::log(const QString &text, qint32 level, qint32 indent) const
{
    m_source.WriteSourceLog(text, level, indent);
}

void SourceMailbox::Check()
{
    const cSourceConfig *config = m_source.SourceConfig();
    if (!config || Busy())
        return;
    const cSourceText &text = config->TextConfiguration();
    m_control->SetMailbox(text.EMailServer, text.EMailUsername, text.EMailPassword);
    // The delivered ids live beside the slot file, so a restart never files a mail again.
    const QString slotFile = m_source.SlotFile();
    if (!slotFile.isEmpty())
        m_control->SetHandledListFile(FileFunctions::PathWithoutExtension(slotFile) + QStringLiteral("-Mail.txt"));
    // The check goes on from the event loop, mail by mail; each mail's handling is a step of its own.
    m_control->Check();
}

bool SourceMailbox::CheckForStoryCheck(quint64 generation)
{
    m_source.SetStatusBarText(QString::fromLatin1(kCheckingEmailStatus));
    Check();
    // The story check ends with the mail check, as the folder and index checks end with theirs.
    if (!Busy()) {
        clearCheckStatus();
        return true;
    }
    m_storyCheckGeneration = generation;
    return false;
}

bool SourceMailbox::Stop()
{
    if (!Busy())
        return false;
    log(QStringLiteral("The mail check in progress ends here; the mails not filed yet wait for the next check"),
        dbmNormal);
    m_control->Abort();
    return std::exchange(m_storyCheckGeneration, std::nullopt).has_value();
}

void SourceMailbox::clearCheckStatus()
{
    // The check is over: a status bar still saying it checks would say so until the next check. What the
    // check left there (the last mail filed, a refused log-on) stays.
    if (m_source.StatusBarText() == QLatin1String(kCheckingEmailStatus))
        m_source.SetStatusBarText(QString());
}

void SourceMailbox::checkFinished()
{
    clearCheckStatus();
    // A story check waits for its mail check; the source tells whether that check still stands.
    if (const std::optional<quint64> generation = std::exchange(m_storyCheckGeneration, std::nullopt))
        emit storyCheckOver(*generation);
}

void SourceMailbox::newEmail(cMailMessage *message, const QString &fileName, bool &handled)
{
    // Busy while the mail is handled: a close waits for it, new settings take effect after it.
    const ProcessingStep busy(m_source);
    log(QStringLiteral("Started ctlPop3_NewEmail - Filename: ") + fileName, dbmNormal, qnIndent);
    if (!message) {
        // Set aside: the mail control remembers it, and it stays on the server for a person to look at.
        log(QStringLiteral("Email could not be read, set aside on the mail server: ") + fileName);
        log(QStringLiteral("Exit as no Message Object"), dbmNormal, qnOutdent);
        return;
    }
    cNewsDB *database = m_source.NewsDatabase();
    if (!m_source.SourceConfig()) {
        log(QStringLiteral("Exit as the source has no settings"), dbmNormal, qnOutdent);
        return;
    }
    // Only a mail that became a story (or was too short to be one) leaves the server; a mail the database
    // could not take stays there for a person to look at, and is not lost.
    bool filed = false;
    log(QStringLiteral("Subject: ") + LoggedItemText(message->Subject));
    m_source.SetStatusBarText(QStringLiteral("Processing email - '") + message->Subject + QStringLiteral("'"));
    // Filed already when the program stopped between the story's save and the note of the mail's id:
    // only marked handled now. A database that cannot be asked files nothing; the mail comes again.
    qint32 reference = 0;
    const FiledStory earlier = database ? LookUpFiledStory(*database, m_source.SourceConfig()->SourceDBReference, fileName,
                                                           message->SentOn, &reference)
                                        : FiledStory::Unknown;
    if (earlier != FiledStory::Unknown && savingApart(fileName)) {
        log(QStringLiteral("Email still being saved, it stays on the mail server until it is filed: ") + fileName);
    } else if (earlier == FiledStory::Filed) {
        // Its attachments too: a close between a large story's commit and its hand-back left them out.
        filed = fileAttachmentsLeft(*message, fileName, reference, *database);
        if (filed)
            log(QStringLiteral("Email filed before, now marked handled: ") + fileName);
    } else if (earlier == FiledStory::NotFiled) {
        filed = fileMail(*message, fileName, *database);
    }
    m_source.SetStatusBarText(QStringLiteral("Last processed email - '") + message->Subject + QStringLiteral("'"));
    if (!filed)
        log(QStringLiteral("Email was not filed, so it stays on the mail server: ") + fileName);
    handled = filed;
    m_source.StampChecks(false);
    log(QStringLiteral("Finished ctlPop3_NewEmail"), dbmNormal, qnOutdent);
}

bool SourceMailbox::fileMail(const cMailMessage &message, const QString &fileName, cNewsDB &database)
{
    std::shared_ptr<cNewsStory> story = newMailStory(message, database);
    log(QStringLiteral("Reading HTML Body"));
    QString body = message.HTMLBody;
    if (body.trimmed().isEmpty()) {
        log(QStringLiteral("Reading Plain Text Body"));
        body = message.TextBody;
    }
    // The mail's unique id is where the story came from: it finds the story again after a restart.
    const std::optional<StoryOutcome> saved = m_source.ProcessStoryThen(
        story, body, fileName, QString(),
        [mailbox = QPointer<SourceMailbox>(this), kept = std::make_shared<const cMailMessage>(message),
         fileName](StoryOutcome apart, std::shared_ptr<cNewsStory> stored) {
            if (mailbox)
                mailbox->savedApart(*kept, fileName, apart, stored);
        });
    if (!saved) {
        // The mail stays on the server until its story is filed; the check after that finds it filed and
        // lets it go.
        m_savingApart.insert(fileName);
        log(QStringLiteral("Email being saved apart, it leaves the mail server at a check after it is filed: ")
                + fileName,
            dbmNormal);
        // The next mail waits until this one is with the database, so none overtakes it.
        if (m_source.PreparingLargeStory()) {
            m_control->HoldCheck();
            m_source.AfterLargeStorySteps([mailbox = QPointer<SourceMailbox>(this)] {
                if (mailbox)
                    mailbox->m_control->Resume();
            });
        }
        return false;
    }
    const StoryOutcome &outcome = *saved;
    if (outcome)
        return fileMailAttachments(message, fileName, story, database);
    if (outcome.withdrawn) {
        // Its agency withdrew the item: done with as a filed one is, with nothing filed.
        log(outcome.reason + QStringLiteral(", nothing filed: ") + fileName, dbmNormal);
        return true;
    }
    if (outcome.textRefusal().isEmpty())
        return false;
    // Too short, or a broken mail whose text came out short: set aside, and left on the server for a
    // person to look at rather than deleted unfiled.
    log(QStringLiteral("Email set aside on the mail server (") + outcome.textRefusal() + QStringLiteral("): ")
            + fileName,
        dbmNormal);
    m_control->KeepOnServer();
    return true;
}

void SourceMailbox::savedApart(const cMailMessage &message, const QString &fileName, const StoryOutcome &outcome,
                               const std::shared_ptr<cNewsStory> &story)
{
    m_savingApart.remove(fileName);
    cNewsDB *database = m_source.NewsDatabase();
    // The mail leaves the server at the next check.
    if (outcome && database && fileMailAttachments(message, fileName, story, *database))
        m_attachmentsFiled.insert(fileName);
}

bool SourceMailbox::fileAttachmentsLeft(const cMailMessage &message, const QString &fileName, qint32 reference,
                                        cNewsDB &database)
{
    const auto named = [](const cMailMessage::Attachment &attachment) {
        return !attachment.FileName.trimmed().isEmpty() && !attachment.Data.isEmpty();
    };
    // Filed with them in this run: the large story is not read again to see so.
    if (m_attachmentsFiled.remove(fileName) || std::none_of(message.Attachments.begin(), message.Attachments.end(), named))
        return true;
    const std::shared_ptr<cNewsStory> story = database.GetStory(reference);
    if (!story)
        return false;
    const bool audioLinked = story->HDItems() && story->HDItems()->Count() > 0;
    const bool left = std::any_of(message.Attachments.begin(), message.Attachments.end(), [&](const auto &attachment) {
        return named(attachment) && !filedWith(*story, audioLinked, attachment);
    });
    if (!left)
        return true;
    log(QStringLiteral("Email filed before without its attachments, now filing them: ") + fileName, dbmNormal);
    return fileMailAttachments(message, fileName, story, database);
}

bool SourceMailbox::filedWith(const cNewsStory &story, bool audioLinked, const cMailMessage::Attachment &attachment) const
{
    // A mail's carts are linked to its story in one save: any link means they are all in.
    if (m_source.SourceConfig()->TextConfiguration().IsAllowedAudioExtension(FileFunctions::FileExtension(attachment.BareName())))
        return audioLinked;
    for (qint16 index = 1; index <= story.NumberAttachments(); ++index) {
        if (story.AttachmentFileName(index).compare(attachment.BareName(), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool SourceMailbox::savingApart(const QString &fileName)
{
    if (!m_savingApart.contains(fileName))
        return false;
    // Its answer never comes when the source was closed or given new settings meanwhile: the mail waits
    // only while the database still saves apart, and is looked up again after that.
    const cNewsDB *database = m_source.NewsDatabase();
    if (m_source.PreparingLargeStory() || (database && database->SavingApart()))
        return true;
    m_savingApart.remove(fileName);
    return false;
}

std::shared_ptr<cNewsStory> SourceMailbox::newMailStory(const cMailMessage &message, cNewsDB &database)
{
    log(QStringLiteral("Get new story object"));
    std::shared_ptr<cNewsStory> story = database.GetNewStory();
    story->SetStoryType(stEmail);
    story->SetCategory(qint16(m_source.SourceConfig()->DefaultStoryCategory));
    story->SetPriority(qint16(m_source.SourceConfig()->DefaultStoryPriority));
    story->SetTitle(message.Subject);
    story->SetAuthor(message.From);
    log(QStringLiteral("Looking for Timezone"));
    const QDateTime created = message.SentOn.isValid() ? message.SentOn : message.ReceivedTime;
    if (created.isValid())
        story->SetCreated(message.TimeZoneId == 0 ? created.toLocalTime() : created);
    return story;
}

bool SourceMailbox::fileMailAttachments(const cMailMessage &message, const QString &fileName,
                                        const std::shared_ptr<cNewsStory> &story, cNewsDB &database)
{
    log(QStringLiteral("ProcessedStory OK"));
    log(QStringLiteral("Looking for attachments"));
    const QString location = database.DatabaseInfo() ? database.DatabaseInfo()->DatabaseLocation() : QString();
    const QString tempFolder = location + QStringLiteral("/Temp");
    FileFunctions::CreateFolder(tempFolder);
    bool cartLinked = false;
    const bool audioLinked = story->HDItems() && story->HDItems()->Count() > 0;
    for (qsizetype i = 0; i < message.Attachments.size(); ++i) {
        const cMailMessage::Attachment &attachment = message.Attachments[i];
        log(QStringLiteral("Checking attachment (%1): ").arg(i + 1) + attachment.FileName);
        if (attachment.FileName.trimmed().isEmpty() || filedWith(*story, audioLinked, attachment))
            continue;
        const QString name = attachment.BareName();
        const QString extension = FileFunctions::FileExtension(name);
        const QString reserved = GetTempFile(tempFolder, extension.isEmpty() ? QStringLiteral("TMP") : extension);
        if (reserved.isEmpty())
            continue;
        const QString path = FileFunctions::FolderPart(reserved) + QStringLiteral("/") + SystemFunctions::MachineName()
                             + QStringLiteral("-") + FileFunctions::FileNamePart(reserved);
        log(QStringLiteral("Saving to : ") + path);
        attachment.SaveToFile(path);
        if (FileFunctions::FileSize(path) <= 0) {
            log(QStringLiteral("Couldn't find (or was zero length) saved attachment in : ") + path);
        } else if (m_source.SourceConfig()->TextConfiguration().IsAllowedAudioExtension(extension)) {
            const qint32 cart = m_source.ProcessAudio(path, name, false, 0);
            PlaySysAudio *audio = database.PlayoutSysAudio();
            if (cart > 0 && audio) {
                if (auto item = audio->GetMediaItem(QString::number(cart), PlaySysAudio::lkRead, false)) {
                    story->HDItems()->Add(item, 1, 0, QString(), 0, true);
                    cartLinked = true;
                }
            }
        } else {
            QString attachName = name;
            database.AddAttachmentToStory(story.get(), path, attachName);
        }
        QFile::remove(path);
        QFile::remove(reserved);
    }
    // A large story's update is saved apart too; it is listed once that is done, and the mail stays on the
    // server until then: a check meanwhile would find its audio not linked yet.
    if (cartLinked
        && database.SaveStoryApart(story, true, QString(),
                                   [mailbox = QPointer<SourceMailbox>(this), story, fileName](StoryOutcome linked) {
                                       if (!mailbox)
                                           return;
                                       mailbox->m_savingApart.remove(fileName);
                                       if (linked)
                                           mailbox->m_attachmentsFiled.insert(fileName);
                                       mailbox->m_source.AddRecentStory(story.get());
                                   })) {
        m_savingApart.insert(fileName);
        return false;
    }
    // A link the database refuses keeps the mail on the server: the next check finds its story without the
    // audio and files it again.
    const bool linked = !cartLinked || database.SaveStory(story.get(), true);
    m_source.AddRecentStory(story.get());
    if (!linked)
        log(QStringLiteral("Couldn't link the email's audio to its story, it stays on the mail server: ") + fileName);
    return linked;
}

void SourceMailbox::stateChanged(qint32 state)
{
    switch (state) {
    case 0: emit statusChanged(QString()); break;
    case 11: emit statusChanged(QStringLiteral("Connecting to mail server..")); break;
    case 12: emit statusChanged(QStringLiteral("Connected to mail server..")); break;
    case 21:
    case 22: emit statusChanged(QStringLiteral("Logging on to mail server..")); break;
    case 29: emit statusChanged(QStringLiteral("Logged on to mail server..")); break;
    case 31: emit statusChanged(QStringLiteral("Checking for new email..")); break;
    case 41: emit statusChanged(QStringLiteral("Downloading Email..")); break;
    case 251: emit statusChanged(QStringLiteral("Disconnecting..")); break;
    default: break;
    }
}

void SourceMailbox::loginFailed(const QString &reason)
{
    const QString text = QStringLiteral("Email Login failed:") + reason;
    m_source.SetDisplayStatus(iStoryHost::ledRed, text);
    m_source.SetStatusBarText(text);
}

