#include "capture/sources/cSourceRunner.h"

#include "capture/config/cSourceConfig.h"
#include "capture/sources/wire/cWireCapture.h"
#include "capture/sources/mail/SourceMailbox.h"
#include "capture/sources/uComm3.h"
#include "common/DebugLog.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsAudio.h"
#include "newsmodel/cNewsStory.h"
#include "platform/category/CategoryItem.h"
#include "platform/databases/NewsDatabaseInfo.h"
#include "platform/ipc/MessageWindow.h"
#include "platform/playout/HDItemList.h"
#include "platform/playout/PlayoutMediaItem.h"

namespace {

QString categoryText(qint16 category, const std::shared_ptr<platform::CategoryItem> &tree)
{
    const QString fallback = QStringLiteral("Category ") + QString::number(category);
    const platform::CategoryItem *node = tree ? tree->FindItem(category) : nullptr;
    return node ? node->Description() : fallback;
}

} // namespace

cSourceRunner::cSourceRunner(iSourceProgram &program, QObject *parent)
    : QObject(parent)
    , m_program(program)
{
    setObjectName(QStringLiteral("cSourceRunner"));
    tmrCheckStoryIndex.setInterval(5000);
    tmrScanAudioFiles.setInterval(5000);
    connect(&m_index, &SourceIndex::storyCheckOver, this, &cSourceRunner::finishStoryCheck);
    connect(&m_folders, &SourceFolderChecks::storyCheckOver, this, &cSourceRunner::finishStoryCheck);
    connect(&m_folders, &SourceFolderChecks::audioScanOver, this, &cSourceRunner::finishAudioScan);
    connect(&m_folders, &SourceFolderChecks::audioStatusChanged, this, &cSourceRunner::audioStatusChanged);
    connect(&tmrCheckStoryIndex, &QTimer::timeout, this, &cSourceRunner::tmrCheckStoryIndex_Timer);
    connect(&tmrScanAudioFiles, &QTimer::timeout, this, &cSourceRunner::tmrScanAudioFiles_Timer);
    qnCommCapture = new uComm3(this);
    qnCommBounce = new uComm3(this);
    connect(qnCommCapture, &uComm3::DataReceived, this, &cSourceRunner::qnCommCapture_DataReceived);
    connect(qnCommCapture, &uComm3::PortLost, this, &cSourceRunner::capturePortLost);
    connect(qnCommCapture, &uComm3::PortBack, this, &cSourceRunner::capturePortBack);
    connect(qnCommCapture, &uComm3::OpenFinished, this, &cSourceRunner::captureOpenFinished);
    connect(qnCommCapture, &uComm3::LineHeld, &m_spool, &WireSpool::LineHeld);
    connect(qnCommCapture, &uComm3::LineFlowing, &m_spool, &WireSpool::LineFlowing);
    connect(qnCommBounce, &uComm3::PortLost, this, [this](const QString &reason) {
        WriteSourceLog("Bounce port " + qnCommBounce->Address() + " lost: " + reason + " - reopening it", 5);
    });
    connect(qnCommBounce, &uComm3::PortBack, this, &cSourceRunner::bouncePortBack);
    connect(qnCommBounce, &uComm3::OpenFinished, this, &cSourceRunner::bounceOpenFinished);
    m_mailbox = new SourceMailbox(*this, this);
    connect(m_mailbox, &SourceMailbox::statusChanged, this, &cSourceRunner::mailStatusChanged);
    connect(m_mailbox, &SourceMailbox::storyCheckOver, this, &cSourceRunner::mailCheckOver);
    uHWndGrab1 = new platform::MessageWindow({}, this);
    connect(uHWndGrab1, &platform::MessageWindow::copyDataReceived, this, &cSourceRunner::uHWndGrab1_CopyDataReceivedEx,
            Qt::DirectConnection);
}

cSourceRunner::~cSourceRunner() = default;

cNewsDB *cSourceRunner::newsDatabase() const
{
    return m_program.NewsDatabase();
}

bool cSourceRunner::programClosing() const
{
    return m_program.Closing();
}

void cSourceRunner::Close()
{
    // The check in progress stops between two files; what it has not taken the next start takes.
    m_closed = true;
    stopSteps();
    closePorts();
    m_spool.Close();
    WriteSourceLog(QStringLiteral("Closing internet handle"));
    m_index.DownloadedIndexTimer().stop();
    tmrCheckStoryIndex.stop();
    tmrScanAudioFiles.stop();
    SaveSettings();
}

void cSourceRunner::closePorts()
{
    // The bytes the port holds join the wire text first: they were captured before the close.
    if (m_wireCapture && qnCommCapture->IsOpen())
        qnCommCapture->Drain();
    // A connection under way ends here too, so nothing connects behind a closed or reloaded source.
    if (qnCommCapture->IsOpen() || qnCommCapture->IsOpening() || qnCommCapture->IsBouncing()
        || qnCommCapture->IsReopening())
        qnCommCapture->Close();
    if (qnCommBounce->IsOpen() || qnCommBounce->IsOpening() || qnCommBounce->IsReopening())
        qnCommBounce->Close();
    m_captureOpenRetried = false;
    m_bounceOpenRetried = false;
}

void cSourceRunner::capturePortLost(const QString &reason)
{
    WriteSourceLog("Capture port " + qnCommCapture->Address() + " lost: " + reason
                       + " - reopening it every 5 to 60 seconds",
                   5);
    SetDisplayStatus(ledRed, "Capture port lost: " + reason);
}

void cSourceRunner::capturePortBack()
{
    WriteSourceLog("Capture port " + qnCommCapture->Address() + " reopened", 5);
    if (m_captureOpenRetried) {
        // A peer that was not there at the start: its failure no longer stands, and the start goes on.
        m_captureOpenRetried = false;
        m_sourceError = m_errorBeforePorts;
        captureOpenFinished();
        return;
    }
    // Stories still waiting for the database keep the lamp yellow until they are filed.
    if (m_spool.SpooledStoryCount() > 0)
        m_spool.ShowSpoolState(QString());
    else if (!m_sourceError)
        SetDisplayStatus(ledGreen, QStringLiteral("Running OK"));
}

void cSourceRunner::bouncePortBack()
{
    WriteSourceLog("Bounce port " + qnCommBounce->Address() + " reopened", 5);
    if (!m_bounceOpenRetried)
        return;
    m_bounceOpenRetried = false;
    m_sourceError = m_errorBeforePorts;
    // The capture port's own trouble stays on the lamp until it is over.
    if (!qnCommCapture->IsReopening())
        beginFinished();
}

void cSourceRunner::qnCommCapture_DataReceived(const QString &text)
{
    wireCapture().DataReceived(text);
}

void cSourceRunner::SetDisplayStatus(qint32 StatusLED, const QString &ToolTipText)
{
    WriteSourceLog("Starting SetDisplayStatus " + QString::number(StatusLED) + "," + ToolTipText, 5, 1);
    QString text = ToolTipText;
    if (StatusLED == ledYellow)
        text += QStringLiteral(" (click to clear)");
    m_lampState = StatusLED;
    m_lampText = text;
    emit lampChanged(StatusLED, text);
    WriteSourceLog(QStringLiteral("Finished SetDisplayStatus"), 5, 2);
}

void cSourceRunner::ClearNotice()
{
    // Stories waiting in the spool are no notice to clear: the lamp goes green once they are filed.
    if (m_lampState == ledYellow && m_spool.SpooledStoryCount() == 0)
        SetDisplayStatus(ledGreen, QStringLiteral("Running OK"));
}

void cSourceRunner::SetStatusBarText(const QString &text)
{
    m_statusBarText = text;
    emit statusBarTextChanged(text);
}

void cSourceRunner::SetTextCaption(const QString &text)
{
    m_textCaption = text;
    emit textCaptionChanged(text);
}

void cSourceRunner::setAudioCaption(const QString &text)
{
    m_audioCaption = text;
    emit audioCaptionChanged(text);
}

void cSourceRunner::WriteSourceLog(const QString &text, qint32 level, qint32 indent)
{
    // A story writes many lines: the prefix is made only for those the level lets through.
    if (DebugLogTakes(level))
        WriteDebugLog(QStringLiteral("S%1-").arg(int(m_sourceNumber), 2, 10, QLatin1Char('0')) + text, level, indent);
}

void cSourceRunner::AddRecentItem(enNewsItemType ItemType, qint32 Reference, const QDateTime &Captured,
                                  const QString &Title, const QString &AudioText, const QString &CategoryText)
{
    emit recentItemAdded(ItemType, Reference, Captured, shownPart(Title, kRecentTitleShown), AudioText, CategoryText);
}

void cSourceRunner::AddRecentStory(const cNewsStory *story)
{
    if (!story)
        return;
    const cNewsDB *database = newsDatabase();
    const QString category = categoryText(story->Category(), database ? database->StoryCategories() : nullptr);
    QStringList audio;
    if (const HDItemList *items = story->HDItems()) {
        for (int position = 1; position <= items->Count(); ++position) {
            if (const auto media = items->Item(position).MediaItem)
                audio << media->MediaId();
        }
    }
    AddRecentItem(nitStory, story->Reference(), QDateTime::currentDateTime(), story->Title(),
                  audio.join(QLatin1Char(',')), category);
}

void cSourceRunner::AddRecentAudio(cNewsAudio *audio)
{
    if (!audio)
        return;
    const cNewsDB *database = newsDatabase();
    const QString category = categoryText(audio->Category(), database ? database->AudioCategories() : nullptr);
    const std::shared_ptr<PlayoutMediaItem> media = audio->MediaItem();
    AddRecentItem(nitAudio, audio->Reference(), QDateTime::currentDateTime(), media ? media->Title() : QString(),
                  media ? media->MediaId() : QString(), category);
}

void cSourceRunner::uHWndGrab1_CopyDataReceivedEx(const platform::CopyDataRecord &record, qint32 wParam, qint32 &result)
{
    Q_UNUSED(wParam);
    result = 0;
    m_downloads.Receive(record);
}

QString cSourceRunner::DownloadTempFolder() const
{
    const cNewsDB *database = newsDatabase();
    const QString location = database && database->DatabaseInfo() ? database->DatabaseInfo()->DatabaseLocation() : QString();
    return location.isEmpty() ? QString() : location + QStringLiteral("/Temp");
}

void cSourceRunner::NoteDownloadRequest(const QString &destination, const QString &source)
{
    m_downloads.NoteDownloadRequest(destination, source);
}
