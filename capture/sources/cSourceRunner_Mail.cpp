// A source's mailbox: the mail control's events. Every mail becomes one story; its audio
// attachments are imported into the source's carts and linked, its other attachments are attached.
#include "capture/config/cSourceConfig.h"
#include "capture/sources/ProcessingStep.h"
#include "capture/sources/FiledStoryLookup.h"
#include "capture/sources/cMailMessage.h"
#include "capture/sources/cStoryProcessor.h"
#include "capture/sources/cSourceRunner.h"
#include "capture/sources/uPop3.h"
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

void cSourceRunner::connectMailControl()
{
    ctlPop3 = new uPop3(this);
    connect(ctlPop3, &uPop3::NewEmail, this, &cSourceRunner::ctlPop3_NewEmail);
    connect(ctlPop3, &uPop3::StateChanged, this, &cSourceRunner::ctlPop3_StateChanged);
    connect(ctlPop3, &uPop3::LoginFailed, this, &cSourceRunner::ctlPop3_LoginFailed);
    connect(ctlPop3, &uPop3::CheckFinished, this, &cSourceRunner::mailCheckFinished);
}

void cSourceRunner::CheckMailbox()
{
    if (!clsSourceConfig || ctlPop3->Activity() != 0)
        return;
    const cSourceText &text = clsSourceConfig->TextConfiguration();
    ctlPop3->Server = text.EMailServer;
    ctlPop3->UserName = text.EMailUsername;
    ctlPop3->Password = text.EMailPassword;
    // The delivered ids live beside the slot file, so a restart never files a mail again.
    if (!INIFile.isEmpty())
        ctlPop3->HandledListFile = FileFunctions::PathWithoutExtension(INIFile) + QStringLiteral("-Mail.txt");
    // The check goes on from the event loop, mail by mail; each mail's handling is a step of its own.
    ctlPop3->Check();
}

void cSourceRunner::clearMailCheckStatus()
{
    // The check is over: a status bar still saying it checks would say so until the next check. What the
    // check left there (the last mail filed, a refused log-on) stays.
    if (m_statusBarText == QLatin1String(kCheckingEmailStatus))
        SetStatusBarText(QString());
}

void cSourceRunner::mailCheckFinished()
{
    clearMailCheckStatus();
    // A story check waits for its mail check; one ended by a close or new settings is over already.
    const std::optional<quint64> generation = std::exchange(m_mailCheckGeneration, std::nullopt);
    if (!generation || *generation != m_steps.generation() || m_closed || programClosing() || !clsSourceConfig)
        return;
    finishStoryCheck();
}

void cSourceRunner::ctlPop3_NewEmail(cMailMessage *message, const QString &fileName, bool &handled)
{
    // Busy while the mail is handled: a close waits for it, new settings take effect after it.
    const ProcessingStep busy(*this);
    WriteSourceLog(QStringLiteral("Started ctlPop3_NewEmail - Filename: ") + fileName, dbmNormal, qnIndent);
    if (!message) {
        // Set aside: the mail control remembers it, and it stays on the server for a person to look at.
        WriteSourceLog(QStringLiteral("Email could not be read, set aside on the mail server: ") + fileName);
        WriteSourceLog(QStringLiteral("Exit as no Message Object"), dbmNormal, qnOutdent);
        return;
    }
    cNewsDB *database = newsDatabase();
    if (!clsSourceConfig) {
        WriteSourceLog(QStringLiteral("Exit as the source has no settings"), dbmNormal, qnOutdent);
        return;
    }
    // Only a mail that became a story (or was too short to be one) leaves the server; a mail the database
    // could not take stays there for a person to look at, and is not lost.
    bool filed = false;
    WriteSourceLog(QStringLiteral("Subject: ") + LoggedItemText(message->Subject));
    SetStatusBarText(QStringLiteral("Processing email - '") + message->Subject + QStringLiteral("'"));
    // Filed already when the program stopped between the story's save and the note of the mail's id:
    // only marked handled now. A database that cannot be asked files nothing; the mail comes again.
    const FiledStory earlier = database ? LookUpFiledStory(*database, clsSourceConfig->SourceDBReference, fileName,
                                                           message->SentOn)
                                        : FiledStory::Unknown;
    if (earlier == FiledStory::Filed) {
        WriteSourceLog(QStringLiteral("Email filed before, now marked handled: ") + fileName);
        filed = true;
    } else if (earlier == FiledStory::NotFiled) {
        filed = fileMail(*message, fileName, *database);
    }
    SetStatusBarText(QStringLiteral("Last processed email - '") + message->Subject + QStringLiteral("'"));
    if (!filed)
        WriteSourceLog(QStringLiteral("Email was not filed, so it stays on the mail server: ") + fileName);
    handled = filed;
    tLastStoryCheck = double(QDateTime::currentSecsSinceEpoch());
    WriteSourceLog(QStringLiteral("Finished ctlPop3_NewEmail"), dbmNormal, qnOutdent);
}

bool cSourceRunner::fileMail(const cMailMessage &message, const QString &fileName, cNewsDB &database)
{
    std::shared_ptr<cNewsStory> story = newMailStory(message, database);
    WriteSourceLog(QStringLiteral("Reading HTML Body"));
    QString body = message.HTMLBody;
    if (body.trimmed().isEmpty()) {
        WriteSourceLog(QStringLiteral("Reading Plain Text Body"));
        body = message.TextBody;
    }
    // The mail's unique id is where the story came from: it finds the story again after a restart.
    const StoryOutcome outcome = ProcessStory(story, body, fileName, QString());
    if (outcome) {
        fileMailAttachments(message, *story, database);
        return true;
    }
    if (outcome.textRefusal().isEmpty())
        return false;
    // Too short, or a broken mail whose text came out short: set aside, and left on the server for a
    // person to look at rather than deleted unfiled.
    WriteSourceLog(QStringLiteral("Email set aside on the mail server (") + outcome.textRefusal() + QStringLiteral("): ")
                       + fileName,
                   dbmNormal);
    ctlPop3->KeepOnServer();
    return true;
}

std::shared_ptr<cNewsStory> cSourceRunner::newMailStory(const cMailMessage &message, cNewsDB &database)
{
    WriteSourceLog(QStringLiteral("Get new story object"));
    std::shared_ptr<cNewsStory> story = database.GetNewStory();
    story->SetStoryType(stEmail);
    story->SetCategory(qint16(clsSourceConfig->DefaultStoryCategory));
    story->SetPriority(qint16(clsSourceConfig->DefaultStoryPriority));
    story->SetTitle(message.Subject);
    story->SetAuthor(message.From);
    WriteSourceLog(QStringLiteral("Looking for Timezone"));
    const QDateTime created = message.SentOn.isValid() ? message.SentOn : message.ReceivedTime;
    if (created.isValid())
        story->SetCreated(message.TimeZoneId == 0 ? created.toLocalTime() : created);
    return story;
}

void cSourceRunner::fileMailAttachments(const cMailMessage &message, cNewsStory &story, cNewsDB &database)
{
    WriteSourceLog(QStringLiteral("ProcessedStory OK"));
    WriteSourceLog(QStringLiteral("Looking for attachments"));
    const QString location = database.DatabaseInfo() ? database.DatabaseInfo()->DatabaseLocation() : QString();
    const QString tempFolder = location + QStringLiteral("/Temp");
    FileFunctions::CreateFolder(tempFolder);
    bool cartLinked = false;
    for (qsizetype i = 0; i < message.Attachments.size(); ++i) {
        const cMailMessage::Attachment &attachment = message.Attachments[i];
        WriteSourceLog(QStringLiteral("Checking attachment (%1): ").arg(i + 1) + attachment.FileName);
        if (attachment.FileName.trimmed().isEmpty())
            continue;
        const QString name = attachment.BareName();
        const QString extension = FileFunctions::FileExtension(name);
        const QString reserved = GetTempFile(tempFolder, extension.isEmpty() ? QStringLiteral("TMP") : extension);
        if (reserved.isEmpty())
            continue;
        const QString path = FileFunctions::FolderPart(reserved) + QStringLiteral("/") + SystemFunctions::MachineName()
                             + QStringLiteral("-") + FileFunctions::FileNamePart(reserved);
        WriteSourceLog(QStringLiteral("Saving to : ") + path);
        attachment.SaveToFile(path);
        if (FileFunctions::FileSize(path) <= 0) {
            WriteSourceLog(QStringLiteral("Couldn't find (or was zero length) saved attachment in : ") + path);
        } else if (clsSourceConfig->TextConfiguration().IsAllowedAudioExtension(extension)) {
            const qint32 cart = ProcessAudio(path, name, false, 0);
            PlaySysAudio *audio = database.PlayoutSysAudio();
            if (cart > 0 && audio) {
                if (auto item = audio->GetMediaItem(QString::number(cart), PlaySysAudio::lkRead, false)) {
                    story.HDItems()->Add(item, 1, 0, QString(), 0, true);
                    cartLinked = true;
                }
            }
        } else {
            QString attachName = name;
            database.AddAttachmentToStory(&story, path, attachName);
        }
        QFile::remove(path);
        QFile::remove(reserved);
    }
    if (cartLinked)
        database.SaveStory(&story, true);
    AddRecentStory(&story);
}

void cSourceRunner::ctlPop3_StateChanged(qint32 state)
{
    switch (state) {
    case 0: emit mailStatusChanged(QString()); break;
    case 11: emit mailStatusChanged(QStringLiteral("Connecting to mail server..")); break;
    case 12: emit mailStatusChanged(QStringLiteral("Connected to mail server..")); break;
    case 21:
    case 22: emit mailStatusChanged(QStringLiteral("Logging on to mail server..")); break;
    case 29: emit mailStatusChanged(QStringLiteral("Logged on to mail server..")); break;
    case 31: emit mailStatusChanged(QStringLiteral("Checking for new email..")); break;
    case 41: emit mailStatusChanged(QStringLiteral("Downloading Email..")); break;
    case 251: emit mailStatusChanged(QStringLiteral("Disconnecting..")); break;
    default: break;
    }
}

void cSourceRunner::ctlPop3_LoginFailed(const QString &reason)
{
    const QString text = QStringLiteral("Email Login failed:") + reason;
    SetDisplayStatus(ledRed, text);
    SetStatusBarText(text);
}

