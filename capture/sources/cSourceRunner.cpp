/*
 * Builds the parts of one capture source around a shared context, passes their signals on as the
 * runner's own, and stops them again in a fixed order. The parts do the capturing and reach the
 * log, the lamp and the recent items through the context. Close, PrepareRemoval and
 * StoriesTakenAgain steer the wire spool and the polling from outside, and m_closed keeps a closed
 * source from taking up refused stories again. Download answers arrive as window messages and go
 * straight to the download results.
 */
#include "capture/sources/cSourceRunner.h"
#include "capture/sources/cSourceRunner_PartsContext.h"

#include "capture/config/cSourceConfig.h"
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

// With no tree, or a tree without this number, category 12 reads "Category 12", so a row still
// gets a category text while no database is there.
QString categoryText(qint16 category, const std::shared_ptr<platform::CategoryItem> &tree)
{
    const QString fallback = QStringLiteral("Category ") + QString::number(category);
    const platform::CategoryItem *node = tree ? tree->FindItem(category) : nullptr;
    return node ? node->Description() : fallback;
}

} // namespace

// Members are made in the order the header declares them, not in the order of this list. The
// context comes before the parts that keep it, and each part before those it is handed to: the
// set-aside list, the downloads, then the index and folders, with the polling last. The context
// gets a runner that is only partly built, so its constructor must not use the parts.
cSourceRunner::cSourceRunner(iSourceProgram &program, QObject *parent)
    : QObject(parent)
    , m_program(program)
    , m_context(std::make_unique<PartsContext>(*this))
    , uHWndGrab1(new platform::MessageWindow({}, this))
    , m_carts(*m_context)
    , m_setAside(*m_context)
    , m_downloads(*m_context, *m_context, m_setAside)
    , m_index(*m_context, m_setAside, m_downloads)
    , m_folders(*m_context, m_setAside, m_downloads)
    , m_wire(*m_context, m_rawStory)
    , m_mailbox(*m_context)
    , m_polling(*m_context, m_index, m_folders, m_mailbox)
{
    setObjectName(QStringLiteral("cSourceRunner"));
    connect(&m_folders, &SourceFolderChecks::audioStatusChanged, this, &cSourceRunner::audioStatusChanged);
    connect(&m_carts, &SourceCarts::audioStatusChanged, this, &cSourceRunner::audioStatusChanged);
    connect(&m_polling, &SourcePolling::audioStatusChanged, this, &cSourceRunner::audioStatusChanged);
    connect(&m_wire, &WireSource::opensFinished, this, &cSourceRunner::portsOpened);
    // Puts back the earlier state instead of clearing it: an error found before the ports were
    // opened still stands.
    connect(&m_wire, &WireSource::startFailureOver, this, [this] { m_sourceError = m_errorBeforePorts; });
    connect(&m_wire, &WireSource::portOpenFailed, this, &cSourceRunner::portOpenFailed);
    connect(&m_rawStory, &RawStoryBox::rawStoryShown, this, &cSourceRunner::rawStoryShown);
    connect(&m_rawStory, &RawStoryBox::wireTextShown, this, &cSourceRunner::wireTextShown);
    connect(&m_mailbox, &SourceMailbox::statusChanged, this, &cSourceRunner::mailStatusChanged);
    // The handler answers through the result reference, so it must run before the emitting call
    // returns; a queued call would come too late for the sender.
    connect(uHWndGrab1, &platform::MessageWindow::copyDataReceived, this, &cSourceRunner::uHWndGrab1_CopyDataReceivedEx,
            Qt::DirectConnection);
}

// Defaulted here because the header only forward-declares PartsContext and cSourceConfig, and a
// unique_ptr needs the complete type to delete what it holds.
cSourceRunner::~cSourceRunner() = default;

void cSourceRunner::Close()
{
    // The check in progress stops between two files; what it has not taken the next start takes.
    m_closed = true;
    // Queued steps go first, then the ports, and the spool only after the ports whose stories it
    // holds.
    stopSteps();
    m_wire.ClosePorts();
    m_wire.Spool().Close();
    WriteSourceLog(QStringLiteral("Closing internet handle"));
    m_index.DownloadedIndexTimer().stop();
    m_polling.Stop();
    SaveSettings();
}

QString cSourceRunner::PrepareRemoval()
{
    // An empty text means that the source may be removed; only a source of type 4 can hold stories
    // back here.
    if (!clsSourceConfig || clsSourceConfig->TextConfiguration().SourceType != 4)
        return {};
    const qsizetype waiting = m_wire.PrepareRemoval();
    if (waiting == 0)
        return {};
    // One waiting story gives "1 story", two give "2 stories"; the log line and the returned
    // message share the text.
    const QString stories = QString::number(waiting) + (waiting == 1 ? QStringLiteral(" story") : QStringLiteral(" stories"));
    WriteSourceLog("Not removed yet: " + stories + " to be filed", dbmNormal);
    return "You must wait for the source to file the " + stories + " it holds in the News Database before you can remove it";
}

void cSourceRunner::StoriesTakenAgain()
{
    // The busy refusal is asked for last, so a source that is closed or has no configuration never
    // asks for it.
    if (m_closed || !clsSourceConfig || !m_context->TakeBusyRefusal())
        return;
    WriteSourceLog(QStringLiteral("The News Database takes stories again: what it refused as busy is tried again"),
                   dbmNormal);
    if (m_wire.Spool().SpooledStoryCount() > 0)
        m_wire.Spool().FileSpooledStories();
    m_polling.CheckStoriesAgain();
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

// Source 3 logs as "S03-" and source 12 as "S12-". The text is appended after arg() has run, so a
// "%1" inside a title or file name stays as it is.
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

void cSourceRunner::AddRecentAudio(cNewsAudio *audio)
{
    if (!audio)
        return;
    const cNewsDB *database = m_program.NewsDatabase();
    const QString category = categoryText(audio->Category(), database ? database->AudioCategories() : nullptr);
    const std::shared_ptr<PlayoutMediaItem> media = audio->MediaItem();
    AddRecentItem(nitAudio, audio->Reference(), QDateTime::currentDateTime(), media->Title(), media->MediaId(), category);
}

void cSourceRunner::PartsContext::AddRecentStory(const cNewsStory *story)
{
    if (!story)
        return;
    const cNewsDB *database = NewsDatabase();
    const QString category = categoryText(story->Category(), database ? database->StoryCategories() : nullptr);
    QStringList audio;
    if (const HDItemList *items = story->HDItems()) {
        // Positions count from 1 up to and including Count(). Items without media are skipped, so
        // two carts show as "9001,9002" and a story without any shows an empty text.
        for (int position = 1; position <= items->Count(); ++position) {
            if (const auto media = items->Item(position).MediaItem)
                audio << media->MediaId();
        }
    }
    m_runner.AddRecentItem(nitStory, story->Reference(), QDateTime::currentDateTime(), story->Title(),
                           audio.join(QLatin1Char(',')), category);
}

void cSourceRunner::uHWndGrab1_CopyDataReceivedEx(const platform::CopyDataRecord &record, qint32 wParam, qint32 &result)
{
    Q_UNUSED(wParam);
    // Set before the record is taken in, and Receive is not handed it, so the answer is 0 whatever
    // the record holds.
    result = 0;
    m_downloads.Receive(record);
}

qint32 cSourceRunner::ReplyHandle() const
{
    return uHWndGrab1 ? uHWndGrab1->handle() : 0;
}

QString cSourceRunner::DownloadTempFolder() const
{
    const cNewsDB *database = m_program.NewsDatabase();
    const QString location = database && database->DatabaseInfo() ? database->DatabaseInfo()->DatabaseLocation() : QString();
    // An unknown location gives an empty path and not "/Temp", which would point at the root of
    // the file system.
    return location.isEmpty() ? QString() : location + QStringLiteral("/Temp");
}

// The scheduler stops first, so no queued step is left to start more work while the others are
// stopped. A large story's text steps run on a job of their own, which the scheduler does not
// reach, so they are stopped separately.
void cSourceRunner::stopSteps()
{
    m_steps.stop();
    m_context->StopLargeStory();
    m_wire.Spool().Stop();
    m_polling.StopChecks();
}

void cSourceRunner::PartsContext::NoteDownloadRequest(const QString &destination, const QString &source)
{
    // The context exists before m_downloads does, so this must not be called until the runner is
    // fully built.
    m_runner.m_downloads.NoteDownloadRequest(destination, source);
}
