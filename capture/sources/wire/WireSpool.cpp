// A source's spool: a wire story the news database cannot take (unreachable, busy, full, or a
// refused row, or a source not registered yet) is kept in an owner-only folder beside the slot file and
// filed from there, oldest first, once the database takes stories again, also after a restart. Nothing
// that arrives meanwhile overtakes what waits. The spool is filed a slice of time at a time, so the other
// sources take their turns while it drains; it is bounded on disk (the machine value
// "WireSpoolLimitBytes" under the capture program's key, default 256 MB): near its bound the lamp and the
// log say so, and at it the wire text waits unsplit (and then in the port) until stories are filed.
// What the port gave waits in the source's raw line journal until the stories cut from it are spooled or
// filed: each item carries where its story ended there, and the journal's mark moves once it is kept.
#include "capture/sources/wire/WireSpool.h"

#include "capture/frame/StorySpool.h"
#include "capture/config/CaptureRegistryKey.h"
#include "capture/config/cSourceConfig.h"
#include "capture/sources/FiledStoryLookup.h"
#include "capture/sources/cStoryProcessor.h"
#include "capture/sources/iSourceContext.h"
#include "capture/sources/wire/RawLineJournal.h"
#include "capture/sources/wire/iWireCaptureHost.h"
#include "common/DebugLog.h"
#include "common/FileFunctions.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsStory.h"
#include "platform/registry/Registry.h"
#include "platform/sql/DbConnection.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace {

// Between tries of a waiting spool; the machine value "SpoolRetryMs" under the capture key changes it.
constexpr int kSpoolRetryMs = 5000;
// How long one step files spooled stories before the other sources get their turn: long enough that the
// turn between two steps (the windows painted, the others' steps) costs little of the drain, which then
// catches up with a line at ten times its rate, and short enough that the others get ten turns a second.
constexpr int kSpoolSliceMs = 100;
constexpr qint64 kDefaultSpoolLimit = 256LL * 1024 * 1024;
// A filing group is committed after this long or this many stories, whichever comes first: on SQLite the
// group holds the file's one write lock, which another program on the same file waits for meanwhile.
constexpr qint64 kGroupMs = 50;
constexpr qsizetype kGroupStories = 64;
const QString kWireText = QStringLiteral("CapturedText");
const QString kNotesText = QStringLiteral("Notes");
const QString kJournalId = QStringLiteral("JournalId");
const QString kJournalEnd = QStringLiteral("JournalEnd");
const QString kNotAsked = QStringLiteral("The News Database could not be asked whether the story was filed already");
const QString kWaitingSuffix = QStringLiteral(" waiting for the News Database");
const QString kNotRegistered = QStringLiteral("The source is not registered in the News Database");
const QString kCutNote = QStringLiteral("Cut: the capture program closed while this story was arriving, and a new "
                                        "story began before its end after the restart");

QString waitingText(qsizetype count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" story") : QStringLiteral(" stories")) + kWaitingSuffix;
}

// A server that went away and came back leaves a connection that stays broken until it is opened again;
// one that could not be opened again while the server was away is tried again.
void reopenLostDatabase(cNewsDB *database)
{
    const std::shared_ptr<platform::DbConnection> connection = database ? database->ADOConnection() : nullptr;
    if (database && (!connection || !connection->isOpen() || connection->lastError().connectionLost))
        database->CheckDatabaseHealthy();
}

// The path of a spooled item.
QString spooledItemPath(const StorySpool &spool, const QString &name)
{
    return spool.Folder() + QLatin1Char('/') + name;
}

// Where the item's story ended in the raw line journal; nothing for an item cut without one.
std::optional<qint64> journalEndOf(const StorySpool::Item &item)
{
    bool ok = false;
    const qint64 end = item.value(kJournalEnd).toLongLong(&ok);
    return ok && item.contains(kJournalId) ? std::optional(end) : std::nullopt;
}

// The story's identifier at its source, its ExternalReference: the journal and the offset of its end,
// which a story cut again from the same bytes carries again; an item cut without a journal (or spooled by
// an older version) has its spool path, which the folder never gives again.
QString storyKey(const StorySpool::Item &item, const QString &spoolPath)
{
    const std::optional<qint64> end = journalEndOf(item);
    return end ? QStringLiteral("Journal ") + item.value(kJournalId) + QLatin1Char(':') + QString::number(*end)
               : spoolPath;
}

// Whether the source's story of the key is filed (see LookUpFiledStory); Unknown without a database.
FiledStory lookUp(cNewsDB *database, const cSourceConfig *config, const QString &key, const QDateTime &itemTime)
{
    return database && config ? LookUpFiledStory(*database, config->SourceDBReference, key, itemTime)
                              : FiledStory::Unknown;
}

// The same for a spooled item. A key of the journal is the story's alone, whenever the item was spooled; an
// older version filed the story under the item's path, no earlier than the item was written.
FiledStory lookUpSpooled(cNewsDB *database, const cSourceConfig *config, const StorySpool::Item &item,
                         const QString &path, const QDateTime &written)
{
    if (!journalEndOf(item))
        return lookUp(database, config, path, written);
    const FiledStory byKey = lookUp(database, config, storyKey(item, path), QDateTime());
    return byKey == FiledStory::NotFiled ? lookUp(database, config, path, written) : byKey;
}

} // namespace

WireSpool::WireSpool(iWireSourceContext &source, iWireLine &line, QObject *parent)
    : QObject(parent)
    , m_source(source)
    , m_line(line)
{
}

WireSpool::~WireSpool()
{
    EndFilingGroup();
}

cSourceConfig *WireSpool::config() const
{
    return m_source.SourceConfig();
}

void WireSpool::log(const QString &text, qint32 level, qint32 indent) const
{
    m_source.WriteSourceLog(text, level, indent);
}

void WireSpool::Stop()
{
    EndFilingGroup();
    m_spoolSteps.stop();
    // A drain's step that is running ends the drain itself.
    if (!m_spoolSteps.isRunning())
        m_spoolNames.clear();
}

void WireSpool::Close()
{
    // What the port gave and is not kept in the spool yet stays in the journal, and the next start cuts
    // it again, so a close never cuts a story in two and never waits for a backlog to be filed.
    EndFilingGroup();
    CloseJournal();
    if (m_spoolTimer)
        m_spoolTimer->stop();
}

void WireSpool::Drop()
{
    Close();
    const QString journal = JournalFile();
    if (!journal.isEmpty() && QFile::exists(journal) && QFile::remove(journal))
        log("The raw line journal of the removed source was dropped: " + journal, dbmNormal);
    const QString folder = SpoolFolder();
    if (!folder.isEmpty() && SpooledStoryCount() == 0 && !QDir(folder + QStringLiteral("/Set aside")).exists())
        QDir(folder).removeRecursively();
    m_spoolCount = -1;
}

QString WireSpool::SpoolFolder() const
{
    return m_source.SlotFile().isEmpty() ? QString() : FileFunctions::PathWithoutExtension(m_source.SlotFile()) + QStringLiteral("-Spool");
}

qsizetype WireSpool::SpooledStoryCount() const
{
    if (SpoolFolder().isEmpty())
        return 0;
    if (m_spoolCount < 0 || m_spoolCountedFolder != SpoolFolder()) {
        // Counted once; every append and removal then keeps the figures, so a long spool is not listed
        // again for every story.
        const StorySpool spool(SpoolFolder());
        const QStringList waiting = spool.Waiting();
        m_spoolBytes = 0;
        for (const QString &name : waiting)
            m_spoolBytes += spool.Size(name);
        m_spoolCount = waiting.size();
        m_spoolCountedFolder = SpoolFolder();
    }
    return m_spoolCount;
}

void WireSpool::ReadSpoolLimit()
{
    const qint64 limit = platform::Registry::readNumber(platform::Hive::Machine, kCaptureKey,
                                                        QStringLiteral("WireSpoolLimitBytes"), kDefaultSpoolLimit);
    m_spoolLimit = limit > 0 ? limit : kDefaultSpoolLimit;
    m_spoolCount = -1;
}

bool WireSpool::SpoolFull() const
{
    return !m_unspooled.isEmpty() || (SpooledStoryCount() > 0 && m_spoolBytes >= SpoolLimit());
}

void WireSpool::countSpooled(const QString &name, bool added)
{
    if (m_spoolCount < 0)
        return;
    const qint64 size = StorySpool(SpoolFolder()).Size(name);
    m_spoolCount += added ? 1 : -1;
    m_spoolBytes += added ? size : -size;
    if (m_spoolCount <= 0) {
        m_spoolCount = 0;
        m_spoolBytes = 0;
    }
}

void WireSpool::FileWireStory(const WireStory &story)
{
    const QString &rawStory = story.rawText;
    StorySpool::Item item {{kWireText, rawStory}};
    if (story.cut)
        item.insert(kNotesText, kCutNote);
    markJournalEnd(item, story.lineEnd);
    const bool tooShort = config() && cStoryProcessor::isTooShort(config()->TextConfiguration(), rawStory);
    if (!tooShort && filedBefore(item))
        return;
    // A story large enough to be saved apart is filed by the drain, which waits for its commit before it
    // takes the spool entry and the next story, while the other sources go on.
    const bool large = rawStory.size() >= cNewsDB::kSaveApartChars && !SpoolFolder().isEmpty();
    if (!large && !m_source.Unregistered() && SpooledStoryCount() == 0 && m_unspooled.isEmpty()) {
        fileFromTheLine(item, story.inStep);
        return;
    }
    if (tooShort) {
        // What the line leaves between two stories makes none, whether or not others wait: it is never
        // counted as a story waiting.
        journalKept(item, false);
        log(QStringLiteral("Exit Text less than minimum size - ")
            + QString::number(config()->TextConfiguration().MinimumStorySize));
        return;
    }
    spoolWireStory(item, m_source.Unregistered() ? kNotRegistered : QString());
}

void WireSpool::fileFromTheLine(const StorySpool::Item &item, bool inStep)
{
    // The story waits in the spool until its commit, so that a kill during the save loses nothing; after
    // a kill, or a refusal whose commit landed all the same, the item is looked up before it is filed.
    // What the line leaves between two stories makes none, and is not kept.
    const bool tooShort = config()
                          && cStoryProcessor::isTooShort(config()->TextConfiguration(), item.value(kWireText));
    StorySpool spool(SpoolFolder());
    const QString name = SpoolFolder().isEmpty() || tooShort ? QString() : spool.Append(item);
    if (tooShort)
        journalKept(item, false);
    const QString path = name.isEmpty() ? QString() : spooledItemPath(spool, name);
    std::shared_ptr<cNewsStory> story = cutStory(item.contains(kNotesText));
    // A story kept in the spool may share its commit with the others of the split's step.
    const bool grouped = !name.isEmpty() && joinFilingGroup(inStep);
    const StoryOutcome outcome = m_source.ProcessStory(story, item.value(kWireText), storyKey(item, path), QString());
    const QString refusal = outcome.databaseRefusal();
    if (outcome && grouped) {
        m_group.append({name, story, journalEndOf(item)});
        if (m_group.size() >= kGroupStories || m_groupAge.elapsed() >= kGroupMs)
            EndFilingGroup();
        return;
    }
    if (outcome) {
        if (!name.isEmpty() && !spool.Remove(name)) {
            // Left in the spool, it is looked up rather than filed again.
            log("A filed story could not be taken from the spool " + SpoolFolder() + ": " + name, dbmNormal);
            countSpooled(name, true);
            m_spoolHeadUncertain = true;
            ShowSpoolState(QString());
        }
        journalKept(item, false);
        m_source.AddRecentStory(story.get());
        return;
    }
    if (refusal.isEmpty()) {
        // No story in it: nothing a retry would change.
        journalKept(item, false);
        if (!name.isEmpty())
            spool.Remove(name);
        return;
    }
    if (name.isEmpty()) {
        spoolWireStory(item, refusal);
        return;
    }
    // It waits where it was kept; the commit may have reached the database all the same.
    journalKept(item, true);
    countSpooled(name, true);
    m_spoolHeadUncertain = true;
    ShowSpoolState(refusal);
}

bool WireSpool::joinFilingGroup(bool inStep)
{
    if (m_grouping)
        return true;
    // Only within a step of the split, which ends the group before the event loop runs anything else on
    // the connection.
    cNewsDB *database = m_source.NewsDatabase();
    if (!inStep || !database || !database->BeginStoryGroup())
        return false;
    m_grouping = true;
    m_groupAge.start();
    return true;
}

void WireSpool::EndFilingGroup()
{
    commitFilingGroup();
    settleJournalMark();
}

void WireSpool::commitFilingGroup()
{
    if (!m_grouping)
        return;
    m_grouping = false;
    const QList<GroupedStory> group = std::exchange(m_group, {});
    cNewsDB *database = m_source.NewsDatabase();
    const bool committed = database && database->EndStoryGroup();
    StorySpool spool(SpoolFolder());
    if (committed) {
        bool left = false;
        for (const GroupedStory &filed : group) {
            if (!spool.Remove(filed.name)) {
                // Left in the spool, it is looked up rather than filed again.
                log("A filed story could not be taken from the spool " + SpoolFolder() + ": " + filed.name, dbmNormal);
                countSpooled(filed.name, true);
                m_spoolHeadUncertain = true;
                left = true;
            }
            keptTo(filed.journalEnd, false);
            m_source.AddRecentStory(filed.story.get());
        }
        if (left)
            ShowSpoolState(QString());
        return;
    }
    if (group.isEmpty())
        return;
    // They wait in the spool, ahead of anything cut after them, and are filed from there one at a time, so
    // that a story the database refuses holds only itself. The commit may have landed all the same.
    const std::shared_ptr<platform::DbConnection> connection = database ? database->ADOConnection() : nullptr;
    const QString refusal = connection && !connection->lastError().description.isEmpty()
                                ? connection->lastError().description
                                : QStringLiteral("The News Database did not commit the stories");
    for (const GroupedStory &waiting : group) {
        keptTo(waiting.journalEnd, true);
        countSpooled(waiting.name, true);
    }
    m_spoolHeadUncertain = true;
    log("A group of " + QString::number(group.size()) + " wire stories was not committed, filed one at a time: "
            + refusal,
        dbmNormal);
    ShowSpoolState(refusal);
    FileSpooledStories();
}

void WireSpool::spoolWireStory(const StorySpool::Item &item, const QString &refusal)
{
    StorySpool spool(SpoolFolder());
    QString error;
    const QString name = SpoolFolder().isEmpty() || !keepUnspooled() ? QString() : spool.Append(item, &error);
    if (name.isEmpty()) {
        log("A wire story could not be kept for the News Database: " + error + " - " + refusal, dbmNormal);
        m_source.SetDisplayStatus(iStoryHost::ledRed, QStringLiteral("A wire story could not be kept for the News Database"));
        if (!SpoolFolder().isEmpty()) {
            // Held until the spool takes it; the retries of the spool try again.
            m_unspooled.append(item);
            startSpoolTimer();
        }
        return;
    }
    journalKept(item, true);
    countSpooled(name, true);
    ShowSpoolState(refusal);
    // Filed at once when nothing stands in the way any more (a story that came while others waited).
    if (refusal.isEmpty())
        FileSpooledStories();
}

std::shared_ptr<cNewsStory> WireSpool::cutStory(bool cut)
{
    cNewsDB *database = m_source.NewsDatabase();
    if (!cut || !database)
        return nullptr;
    // A new story of the database, with its defaults, that carries the cut mark into its notes.
    std::shared_ptr<cNewsStory> story = database->GetNewStory();
    if (story)
        story->SetNotes(kCutNote);
    return story;
}

void WireSpool::FileSpooledStories()
{
    // A closed source leaves its spool to the next start: a removed slot added again must not file it twice.
    if (m_spoolSteps.isPending() || m_spoolSteps.isRunning() || m_source.Closed() || SpoolFolder().isEmpty())
        return;
    const bool kept = keepUnspooled();
    if (!m_grouping)
        settleJournalMark();
    if (!kept)
        return;
    if (savingApart()) {
        // The drain goes on once the story's commit is in; the retries look again should its answer never
        // come (new settings meanwhile).
        startSpoolTimer();
        return;
    }
    reopenLostDatabase(m_source.NewsDatabase());
    if (m_source.Unregistered()) {
        // A source started while the database refused its row is registered as soon as it takes it.
        if (!m_source.RegisterSource()) {
            ShowSpoolState(kNotRegistered);
            return;
        }
        log(QStringLiteral("The source is registered in the News Database now"), dbmNormal);
        if (m_source.LampText().startsWith(kNotRegistered))
            m_source.SetDisplayStatus(iStoryHost::ledGreen, QStringLiteral("Running OK"));
    }
    m_spoolSteps.post([this] { fileSpoolStep(); });
}

bool WireSpool::keepUnspooled()
{
    if (m_unspooled.isEmpty())
        return true;
    StorySpool spool(SpoolFolder());
    while (!m_unspooled.isEmpty()) {
        const QString name = spool.Append(m_unspooled.first());
        if (name.isEmpty())
            return false;
        journalKept(m_unspooled.takeFirst(), true);
        countSpooled(name, true);
    }
    // The lamp says they wait now, and turns green once they are filed.
    ShowSpoolState(QString());
    return true;
}

void WireSpool::fileSpoolStep()
{
    if (m_source.Closed()) {
        m_spoolNames.clear();
        return;
    }
    const quint64 generation = m_spoolSteps.generation();
    StorySpool spool(SpoolFolder());
    QString refusal;
    bool more = false;
    QElapsedTimer slice;
    slice.start();
    // Listed once for as many steps as the list lasts; what came meanwhile stands behind it and is listed
    // at its end.
    if (m_spoolNames.isEmpty())
        m_spoolNames = spool.Waiting();
    while (!m_spoolNames.isEmpty()) {
        if (slice.elapsed() >= kSpoolSliceMs) {
            more = true;
            break;
        }
        const QString name = m_spoolNames.first();
        const std::optional<StorySpool::Item> item = spool.Read(name);
        if (!item || !item->contains(kWireText)) {
            m_spoolNames.removeFirst();
            countSpooled(name, false);
            log("A spooled story could not be read, set aside: " + spool.SetAside(name), dbmNormal);
            continue;
        }
        const QString path = spooledItemPath(spool, name);
        const QString key = storyKey(*item, path);
        const FiledStory earlier = !m_spoolHeadUncertain && !replayed(*item)
                                       ? FiledStory::NotFiled
                                       : lookUpSpooled(m_source.NewsDatabase(), config(), *item, path,
                                                       spool.Written(name));
        if (earlier == FiledStory::Unknown) {
            refusal = kNotAsked;
            m_spoolNames.clear();
            break;
        }
        m_spoolNames.removeFirst();
        std::shared_ptr<cNewsStory> saved;
        if (earlier == FiledStory::Filed) {
            log("Spooled story filed before, now taken from the spool: " + path, dbmNormal);
        } else {
            // The story's key finds it again after a kill or a power cut.
            std::shared_ptr<cNewsStory> story = cutStory(item->contains(kNotesText));
            const std::optional<StoryOutcome> outcome = m_source.ProcessStoryThen(
                story, item->value(kWireText), key, QString(),
                [spooled = QPointer<WireSpool>(this), name](StoryOutcome apart, std::shared_ptr<cNewsStory> stored) {
                    if (spooled)
                        spooled->savedApart(name, apart, stored);
                });
            if (!outcome) {
                // Saved apart: the entry stays in the spool until the commit is in, and the drain waits.
                m_savingApart = name;
                m_spoolHeadUncertain = true;
                ShowSpoolState(QString());
                return;
            }
            refusal = outcome->databaseRefusal();
            if (*outcome)
                saved = story;
        }
        if (!followSpooledSave(spool, name, earlier == FiledStory::Filed, saved, refusal))
            break;
        if (m_source.Closed())
            break;
        if (m_spoolNames.isEmpty())
            m_spoolNames = spool.Waiting();
    }
    // New settings or a close that came in while a story was filed end the drain here.
    if (more && !m_source.Closed() && generation == m_spoolSteps.generation()) {
        // The other sources, the window and the port get their turn; the spool goes on from the event loop.
        ShowSpoolState(QString());
        m_spoolSteps.post([this] { fileSpoolStep(); });
        return;
    }
    m_spoolNames.clear();
    ShowSpoolState(refusal);
}

bool WireSpool::followSpooledSave(StorySpool &spool, const QString &name, bool filedBefore,
                                  const std::shared_ptr<cNewsStory> &saved, const QString &refusal)
{
    if (saved || filedBefore) {
        // The stories of a group are committed together: after one found filed, the next may be too.
        m_spoolHeadUncertain = filedBefore;
        countSpooled(name, false);
        if (!spool.Remove(name)) {
            // Left in the spool, it is looked up rather than filed again.
            log("A filed story could not be taken from the spool " + SpoolFolder() + ": " + name, dbmNormal);
            m_spoolHeadUncertain = true;
            m_spoolCount = -1;
            m_spoolNames.clear();
            return false;
        }
        if (saved)
            m_source.AddRecentStory(saved.get());
        return true;
    }
    if (refusal.isEmpty()) {
        countSpooled(name, false);
        log("A spooled story makes no story, set aside: " + spool.SetAside(name), dbmNormal);
        return true;
    }
    // The commit may have reached the database all the same; the rest wait behind this one.
    m_spoolHeadUncertain = true;
    m_spoolNames.clear();
    return false;
}

void WireSpool::savedApart(const QString &name, const StoryOutcome &outcome, const std::shared_ptr<cNewsStory> &story)
{
    m_savingApart.clear();
    StorySpool spool(SpoolFolder());
    const QString refusal = outcome.databaseRefusal();
    if (followSpooledSave(spool, name, false, outcome ? story : nullptr, refusal) && !m_source.Closed()) {
        m_spoolSteps.post([this] { fileSpoolStep(); });
        return;
    }
    m_spoolNames.clear();
    ShowSpoolState(refusal);
}

bool WireSpool::savingApart()
{
    if (m_savingApart.isEmpty())
        return false;
    // Its answer never comes when new settings came meanwhile: the drain waits only while the database
    // still saves apart, then looks the entry up before it files it.
    const cNewsDB *database = m_source.NewsDatabase();
    if (m_source.PreparingLargeStory() || (database && database->SavingApart()))
        return true;
    m_savingApart.clear();
    return false;
}

void WireSpool::startSpoolTimer()
{
    if (!m_spoolTimer) {
        m_spoolTimer = new QTimer(this);
        m_spoolTimer->setInterval(captureMachineMs(QStringLiteral("SpoolRetryMs"), kSpoolRetryMs));
        connect(m_spoolTimer, &QTimer::timeout, this, &WireSpool::FileSpooledStories);
    }
    if (!m_spoolTimer->isActive() && !m_source.Closed())
        m_spoolTimer->start();
}

void WireSpool::ShowSpoolState(const QString &refusal)
{
    const qsizetype waiting = SpooledStoryCount();
    if (waiting > 0) {
        if (!m_spoolRefusalLogged && !refusal.isEmpty()) {
            log("The News Database did not take a story, it waits in " + SpoolFolder() + ": " + refusal,
                dbmNormal);
            m_spoolRefusalLogged = true;
        }
        const qint64 limit = SpoolLimit();
        const bool full = m_spoolBytes >= limit;
        const bool nearlyFull = m_spoolBytes >= limit / 10 * 9;
        if (nearlyFull && !m_spoolBoundLogged) {
            log("The spool of stories waiting for the News Database is nearly full: "
                    + QString::number(m_spoolBytes) + " of " + QString::number(limit) + " bytes in "
                    + SpoolFolder() + "; at its bound the wire text waits in the port",
                dbmNormal);
            m_spoolBoundLogged = true;
        }
        // A capture port that is gone stays on the lamp (red) until it is back.
        if (!m_line.CapturePortReopening())
            m_source.SetDisplayStatus(full ? iStoryHost::ledRed : iStoryHost::ledYellow,
                                      waitingText(waiting)
                                          + (full         ? QStringLiteral(" - the spool is full")
                                             : nearlyFull ? QStringLiteral(" - the spool is nearly full")
                                                          : QString()));
        startSpoolTimer();
        return;
    }
    m_spoolBoundLogged = false;
    // A source not registered yet is tried again with the spool's retries.
    if (m_source.Unregistered())
        startSpoolTimer();
    else if (m_spoolTimer)
        m_spoolTimer->stop();
    if (m_spoolRefusalLogged || m_source.LampText().contains(kWaitingSuffix))
        log(QStringLiteral("Every waiting story was filed in the News Database"), dbmNormal);
    m_spoolRefusalLogged = false;
    if (!m_source.LampText().contains(kWaitingSuffix))
        return;
    if (m_source.Unregistered())
        m_source.SetDisplayStatus(iStoryHost::ledRed, kNotRegistered);
    else if (!m_line.HasCapturePort())
        // A slot without a port that filed what an earlier capture kept shows what it showed before.
        m_source.SetDisplayStatus(iStoryHost::ledRed, QStringLiteral("Loading..."));
    else
        m_source.SetDisplayStatus(iStoryHost::ledGreen, QStringLiteral("Running OK"));
}

QString WireSpool::OpenStoryFile() const
{
    return m_source.SlotFile().isEmpty() ? QString() : FileFunctions::PathWithoutExtension(m_source.SlotFile()) + QStringLiteral("-OpenStory.txt");
}

bool WireSpool::keptInSpool(const QString &openText) const
{
    // The open copy is removed right after its whole story went to the spool; a kill between the two
    // leaves a copy that the newest item begins with. A later story's copy never is such a start.
    const StorySpool spool(SpoolFolder());
    const QStringList waiting = spool.Waiting();
    if (waiting.isEmpty() || openText.isEmpty())
        return false;
    const std::optional<StorySpool::Item> newest = spool.Read(waiting.last());
    return newest && newest->value(kWireText).startsWith(openText);
}

void WireSpool::ResumeOpenStory()
{
    const QString path = OpenStoryFile();
    if (path.isEmpty() || !QFileInfo(path).isFile() || QFileInfo(path).isSymLink())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    if (keptInSpool(text)) {
        QFile::remove(path);
        log("The story open at the last close was kept whole in the spool: its start in " + path
                + " is dropped",
            dbmNormal);
        return;
    }
    m_line.ResumeStory(text);
    QFile::remove(path);
    log("The story open at the last close (" + QString::number(text.size())
            + " characters) goes on with the next bytes",
        dbmNormal);
}

QString WireSpool::JournalFile() const
{
    return m_source.SlotFile().isEmpty() ? QString() : FileFunctions::PathWithoutExtension(m_source.SlotFile()) + QStringLiteral("-Journal");
}

void WireSpool::OpenJournal()
{
    const QString path = JournalFile();
    if (path.isEmpty() || (m_journal && m_journal->Path() == path && m_journal->IsOpen()))
        return;
    CloseJournal();
    FileFunctions::CreateFolder(FileFunctions::FolderPart(path));
    auto journal = std::make_shared<RawLineJournal>();
    QString error;
    if (!journal->Open(path, &error)) {
        // The line is still read, into memory alone: a kill then loses what was not cut yet.
        log(error + " - the wire text is kept in memory alone until the next start", dbmNormal);
        m_source.SetDisplayStatus(iStoryHost::ledRed, QStringLiteral("The raw line journal could not be opened"));
        return;
    }
    journal->SetLimit(SpoolLimit());
    // A kill between a story's spooling and the mark leaves the mark behind its item, which is put on disk
    // before the mark passes it.
    StorySpool spool(SpoolFolder());
    const QStringList waiting = spool.Waiting();
    if (!waiting.isEmpty()) {
        const std::optional<StorySpool::Item> newest = spool.Read(waiting.last());
        const std::optional<qint64> end = newest ? journalEndOf(*newest) : std::nullopt;
        if (end && newest->value(kJournalId) == QString::number(journal->Id()) && *end > journal->ConsumedOffset()
            && spool.Sync())
            journal->SetConsumed(*end);
    }
    // The stories cut again from what the journal holds may have been filed before its mark moved (a kill,
    // or a power cut that took the mark back): each is looked up by its key before it is filed.
    m_replayJournal = journal->Id();
    m_replayEnd = journal->EndOffset();
    m_keptTo = journal->ConsumedOffset();
    m_spoolUnsynced = false;
    const qint64 rest = journal->EndOffset() - journal->ConsumedOffset();
    m_replayLogPending = rest > 0;
    if (rest > 0)
        log("The raw line journal holds " + QString::number(rest)
                + " bytes not cut into stories yet: they are cut before the line's new bytes",
            dbmNormal);
    m_journal = std::move(journal);
    m_line.JournalOpened(m_journal);
}

void WireSpool::CloseJournal()
{
    EndFilingGroup();
    if (!m_journal)
        return;
    // The open story and what is not split yet are in the journal: the next start cuts them again.
    m_line.JournalClosing(m_journal->ConsumedOffset());
    m_journal->Close();
    m_journal.reset();
    m_lineHeld = false;
}

void WireSpool::markJournalEnd(StorySpool::Item &item, qint64 end)
{
    if (!m_journal)
        return;
    item.insert(kJournalId, QString::number(m_journal->Id()));
    item.insert(kJournalEnd, QString::number(end));
    // The key is used only for bytes on disk: a power cut then never hands the same offsets to others.
    if (!m_journal->SyncThrough(end) && !m_journalSyncLogged) {
        log("The raw line journal " + m_journal->Path() + " could not be synced", dbmNormal);
        m_journalSyncLogged = true;
    }
}

bool WireSpool::replayed(const StorySpool::Item &item) const
{
    const std::optional<qint64> end = journalEndOf(item);
    return end && *end <= m_replayEnd && item.value(kJournalId) == QString::number(m_replayJournal);
}

bool WireSpool::filedBefore(const StorySpool::Item &item)
{
    if (!replayed(item))
        return false;
    const QString key = storyKey(item, QString());
    switch (lookUp(m_source.NewsDatabase(), config(), key, QDateTime())) {
    case FiledStory::NotFiled:
        return false;
    case FiledStory::Filed:
        log("A story cut again from the raw line journal was filed before: " + key, dbmNormal);
        journalKept(item, false);
        return true;
    case FiledStory::Unknown:
        break;
    }
    // It waits in the spool, where the drain looks it up once the database answers.
    spoolWireStory(item, kNotAsked);
    return true;
}

void WireSpool::journalKept(const StorySpool::Item &item, bool inSpool)
{
    if (m_journal && item.value(kJournalId) == QString::number(m_journal->Id()))
        keptTo(journalEndOf(item), inSpool);
}

void WireSpool::keptTo(std::optional<qint64> end, bool inSpool)
{
    if (!end || !m_journal)
        return;
    m_keptTo = std::max(m_keptTo, *end);
    m_spoolUnsynced = m_spoolUnsynced || inSpool;
}

void WireSpool::settleJournalMark()
{
    if (!m_journal || m_keptTo <= m_journal->ConsumedOffset())
        return;
    if (m_spoolUnsynced) {
        // What the mark passes is on disk where it went first.
        QString error;
        if (!StorySpool(SpoolFolder()).Sync(&error)) {
            if (!m_journalSyncLogged)
                log(error + " - the raw line journal keeps the stories it holds", dbmNormal);
            m_journalSyncLogged = true;
            return;
        }
        m_spoolUnsynced = false;
    }
    journalKept(m_keptTo);
    if (m_replayLogPending && m_journal->ConsumedOffset() >= m_replayEnd) {
        m_replayLogPending = false;
        log(QStringLiteral("Every story the raw line journal held at the start is kept"), dbmNormal);
    }
}

void WireSpool::journalKept(qint64 offset)
{
    QString error;
    if (m_journal && !m_journal->SetConsumed(offset, &error))
        log(error + " - the stories before it may be cut again at the next start", dbmNormal);
}

void WireSpool::LineHeld(const QString &reason)
{
    if (m_lineHeld)
        return;
    m_lineHeld = true;
    log(reason, dbmNormal);
    if (!m_line.CapturePortReopening())
        m_source.SetDisplayStatus(iStoryHost::ledRed, QStringLiteral("The wire text waits in the port: the raw line journal cannot take it"));
}

void WireSpool::LineFlowing()
{
    if (!m_lineHeld)
        return;
    m_lineHeld = false;
    log(QStringLiteral("The raw line journal takes the wire text again"), dbmNormal);
    if (SpooledStoryCount() > 0)
        ShowSpoolState(QString());
    else if (!m_source.SourceInError() && !m_line.CapturePortReopening())
        m_source.SetDisplayStatus(iStoryHost::ledGreen, QStringLiteral("Running OK"));
}
