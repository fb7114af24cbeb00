#include "capture/sources/cSourceRunner.h"

#include "capture/config/cSourceConfig.h"
#include "capture/sources/mail/SourceMailbox.h"
#include "capture/sources/uComm3.h"
#include "common/DebugLog.h"
#include "newsdb/cNewsDB.h"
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
    connect(&m_carts, &SourceCarts::audioStatusChanged, this, &cSourceRunner::audioStatusChanged);
    connect(&tmrCheckStoryIndex, &QTimer::timeout, this, &cSourceRunner::tmrCheckStoryIndex_Timer);
    connect(&tmrScanAudioFiles, &QTimer::timeout, this, &cSourceRunner::tmrScanAudioFiles_Timer);
    connect(&m_wire, &WireSource::opensFinished, this, &cSourceRunner::portsOpened);
    connect(&m_wire, &WireSource::startFailureOver, this, [this] { m_sourceError = m_errorBeforePorts; });
    connect(&m_wire, &WireSource::portOpenFailed, this, &cSourceRunner::portOpenFailed);
    connect(&m_rawStory, &RawStoryBox::rawStoryShown, this, &cSourceRunner::rawStoryShown);
    connect(&m_rawStory, &RawStoryBox::wireTextShown, this, &cSourceRunner::wireTextShown);
    m_mailbox = new SourceMailbox(*this, this);
    connect(m_mailbox, &SourceMailbox::statusChanged, this, &cSourceRunner::mailStatusChanged);
    connect(m_mailbox, &SourceMailbox::storyCheckOver, this, &cSourceRunner::mailCheckOver);
    uHWndGrab1 = new platform::MessageWindow({}, this);
    connect(uHWndGrab1, &platform::MessageWindow::copyDataReceived, this, &cSourceRunner::uHWndGrab1_CopyDataReceivedEx,
            Qt::DirectConnection);
}

cSourceRunner::~cSourceRunner() = default;

void cSourceRunner::Close()
{
    // The check in progress stops between two files; what it has not taken the next start takes.
    m_closed = true;
    stopSteps();
    m_wire.ClosePorts();
    m_wire.Spool().Close();
    WriteSourceLog(QStringLiteral("Closing internet handle"));
    m_index.DownloadedIndexTimer().stop();
    tmrCheckStoryIndex.stop();
    tmrScanAudioFiles.stop();
    SaveSettings();
}

void cSourceRunner::SetDisplayStatus(qint32 StatusLED, const QString &ToolTipText)
{
    WriteSourceLog("Starting SetDisplayStatus " + QString::number(StatusLED) + "," + ToolTipText, 5, 1);
    m_status.SetLamp(StatusLED, ToolTipText);
    WriteSourceLog(QStringLiteral("Finished SetDisplayStatus"), 5, 2);
}

void cSourceRunner::ClearNotice()
{
    // Stories waiting in the spool are no notice to clear: the lamp goes green once they are filed.
    if (m_status.Lamp() == ledYellow && m_wire.Spool().SpooledStoryCount() == 0)
        SetDisplayStatus(ledGreen, QStringLiteral("Running OK"));
}

void cSourceRunner::SetStatusBarText(const QString &text)
{
    m_status.SetStatusBarText(text);
}

void cSourceRunner::SetTextCaption(const QString &text)
{
    m_status.SetTextCaption(text);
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
    emit recentItemAdded(ItemType, Reference, Captured, RawStoryBox::ShownPart(Title, kRecentTitleShown), AudioText, CategoryText);
}

void cSourceRunner::AddRecentStory(const cNewsStory *story)
{
    if (!story)
        return;
    const cNewsDB *database = NewsDatabase();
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

void cSourceRunner::uHWndGrab1_CopyDataReceivedEx(const platform::CopyDataRecord &record, qint32 wParam, qint32 &result)
{
    Q_UNUSED(wParam);
    result = 0;
    m_downloads.Receive(record);
}

QString cSourceRunner::DownloadTempFolder() const
{
    const cNewsDB *database = NewsDatabase();
    const QString location = database && database->DatabaseInfo() ? database->DatabaseInfo()->DatabaseLocation() : QString();
    return location.isEmpty() ? QString() : location + QStringLiteral("/Temp");
}

void cSourceRunner::NoteDownloadRequest(const QString &destination, const QString &source)
{
    m_downloads.NoteDownloadRequest(destination, source);
}
