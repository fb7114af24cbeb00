// The program's RSS capture: one poll starts the RSS fetcher for every subscribed feed, each item
// it posts is filed as a story, and the story's images and audio are asked of the web downloader and
// attached when it answers.
#include "capture/frame/cCaptureProgram.h"

#include "capture/config/CaptureRegistryKey.h"
#include "capture/frame/CapturedFileLook.h"
#include "capture/frame/CapturedStoryDates.h"
#include "capture/frame/DownloadNames.h"
#include "capture/frame/iCaptureAsk.h"
#include "common/CommonHelpers.h"
#include "common/DebugLog.h"
#include "common/FileFunctions.h"
#include "common/GeneralFunctions.h"
#include "common/KeyValueText.h"
#include "common/SystemFunctions.h"
#include "common/TextFunctions.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsDBSettings.h"
#include "newsmodel/cNewsStory.h"
#include "newsmodel/cTwitterRSSFeed.h"
#include "platform/databases/NewsDatabaseInfo.h"
#include "platform/ipc/WindowMessages.h"
#include "platform/playout/AudioFile.h"
#include "platform/playout/HDItemList.h"
#include "platform/playout/PlaySysAudio.h"
#include "platform/playout/PlayoutMediaItem.h"
#include "platform/registry/Registry.h"
#include "platform/sql/DbConnection.h"
#include "shared/CopyDataMessage.h"
#include "shared/DownloadMessage.h"
#include "shared/DownloaderCaption.h"
#include "shared/FeedDates.h"
#include "shared/qnGeneral.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

using platform::Hive;
using platform::Registry;

namespace {

const QString kHttp = QStringLiteral("http://");
constexpr int kExclusiveAttempts = 3;
constexpr qint32 kCartsClearedAhead = 10;

QString withQuotes(QString text)
{
    return text.replace(QStringLiteral("{0x22}"), QStringLiteral("\""));
}

// A feed address as it may be shown or logged: without the login it may carry.
QString feedForDisplay(const QString &address)
{
    if (address.contains(QLatin1String("://")))
        return AddressForLog(address);
    return AddressForLog(kHttp + address).mid(kHttp.size());
}

QString completedAddress(const QString &address)
{
    return address.contains(QLatin1String("://")) ? address : kHttp + address;
}

bool carriesLogin(const QString &address)
{
    return !QUrl(completedAddress(address)).userInfo().isEmpty();
}

// What this program knows a feed by, however its row or the fetcher writes the address: its one stored
// form, without a login.
QString feedKey(const QString &address)
{
    return feedForDisplay(cNewsDB::RSSFeedSource(address));
}

// The extension a download may take from a remote address: up to eight ASCII letters and digits, so
// a remote name can never add a folder or a dot run to the local one.
} // namespace

void cCaptureProgram::CheckRSSFeeds()
{
    WriteDebugLog(QStringLiteral("Start CheckRSSFeeds"), dbmNormal);
    const std::shared_ptr<platform::DbConnection> connection = m_database ? m_database->ADOConnection() : nullptr;
    std::vector<qint32> references;
    QString failure;
    if (!connection || !connection->isOpen()) {
        failure = QStringLiteral("No open news database");
    } else if (std::optional<platform::DbRecordset> rows = connection->query(
                   QStringLiteral("SELECT [reference] FROM [TwitterRSSFeeds] WHERE [FeedType] = ? ORDER BY [source]"),
                   {qint32(enRSS)})) {
        for (; !rows->eof(); rows->moveNext())
            references.push_back(rows->value(0).toInt());
        rows->close();
    } else {
        failure = connection->lastError().description;
    }
    if (!failure.isEmpty()) {
        WriteDebugLog("Error checking RSS Feed - " + failure, dbmNormal);
        WriteDebugLog(QStringLiteral("Finish CheckRSSFeeds"), dbmNormal);
        return;
    }
    m_polledRSSFeeds.clear();
    if (!references.empty()) {
        WriteDebugLog(QStringLiteral("Looking for Quensor Pagewick"), dbmNormal);
        if (platform::findWindow(kDownloaderCaption) == 0)
            LaunchPagewick();
    }
    for (const qint32 reference : references) {
        const std::shared_ptr<cTwitterRSSFeed> feed = m_database ? m_database->GetFeedSettings(reference) : nullptr;
        if (!feed)
            continue;
        const bool never = feed->LastRetrieval() == cNewsDB::NeverRetrieved();
        m_polledRSSFeeds.push_back({feed->source(), never ? QString() : FeedDateText(feed->LastRetrieval())});
    }
    // A copy: items filed between the steps advance the entries of the list itself.
    m_rssRound = m_polledRSSFeeds;
    m_rssRoundNext = 0;
    m_rssRoundSteps.stop();
    // A second between two fetchers; the items they send are filed meanwhile.
    if (pollRSSRoundStep())
        m_rssRoundSteps.repeat([this] { return pollRSSRoundStep(); }, kRoundStepMs);
}

bool cCaptureProgram::pollRSSRoundStep()
{
    if (m_rssRoundNext < m_rssRound.size() && !bUnloading) {
        const RSSFeedEntry feed = m_rssRound[m_rssRoundNext++];
        setStatusText("Checking RSS feed http://" + feedKey(feed.source) + "...");
        WriteDebugLog("Querying http://" + feedKey(feed.source), dbmNormal);
        PollRSSFeed(feed.source, feed.lastRetrieval);
        return true;
    }
    if (!m_rssRound.empty())
        setStatusText(QString());
    m_rssRound.clear();
    WriteDebugLog(QStringLiteral("Finish CheckRSSFeeds"), dbmNormal);
    return false;
}

void cCaptureProgram::PollRSSFeed(const QString &Source, const QString &LastRetrieval)
{
    if (Source.trimmed().isEmpty())
        return;
    WriteDebugLog(QStringLiteral("Start PollRSSFeed"), dbmNormal);
    const qint32 delayMs = Registry::readNumber(Hive::Machine, kCaptureKey, QStringLiteral("CaptureRSSDelayMs"), 0);
    QString folder = Registry::readText(Hive::Machine, kCaptureKey, QStringLiteral("CaptureRSSAppLocation"));
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath();
    const QString path = folder + QStringLiteral("/Feedmole");
    if (!QFileInfo(path).isFile()) {
        m_ask.Ask("The Feedmole Application could not be found in:\n\n'" + path + "'", platform::PromptButtons::Ok,
                  platform::PromptIcon::Exclamation, {});
        WriteDebugLog("Feedmole application was not found at " + path, dbmNormal);
        return;
    }
    const cNewsDBSettings *settings = m_database ? m_database->Settings() : nullptr;
    QStringList arguments;
    if (GeneralFunctions::DebugLevel() != 0)
        arguments << QStringLiteral("/DEBUG");
    arguments << "/HWND=" + QString::number(MessageHandle())
              << "/MAXIMAGEWIDTH=" + QString::number(settings ? settings->ImageWidth() : 0)
              << "/MAXIMAGEHEIGHT=" + QString::number(settings ? settings->ImageHeight() : 0);
    // A login never goes on a command line, where every user of the machine can read it: the fetcher
    // takes the address from its environment, which wins over the shortened one shown here.
    QProcess fetcher;
    fetcher.setProgram(path);
    if (carriesLogin(Source)) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kFeedAddressVariable), Source);
        fetcher.setProcessEnvironment(environment);
        arguments << "/URL=\"" + feedForDisplay(Source) + "\"";
    } else {
        arguments << "/URL=\"" + Source + "\"";
    }
    arguments << "/SINCE=\"" + LastRetrieval + "\"";
    if (delayMs > 0)
        arguments << "/DELAYMS=" + QString::number(delayMs);
    fetcher.setArguments(arguments);
    WriteDebugLog("Launching Feedmole process for " + feedForDisplay(Source) + " since " + LastRetrieval, dbmNormal);
    if (!fetcher.startDetached())
        WriteDebugLog("The Feedmole process could not be started: " + path, dbmNormal);
    WriteDebugLog(QStringLiteral("Finish PollRSSFeed"), dbmNormal);
}

cCaptureProgram::RSSItemRecord cCaptureProgram::GetRSSFromString(const QString &Text)
{
    WriteDebugLog(QStringLiteral("Start GetRSSFromString"), dbmNormal);
    RSSItemRecord item;
    if (Text.trimmed().isEmpty()) {
        WriteDebugLog(QStringLiteral("Finish GetRSSFromString - no data"), dbmNormal);
        return item;
    }
    const KeyValueText message(Text);
    item.Success = message.Value("Success");
    item.Title = withQuotes(message.Value("Title"));
    item.Body = withQuotes(message.Value("Body"));
    item.Description = withQuotes(message.Value("Description"));
    item.CreateDate = message.Value("CreateDate");
    item.Author = withQuotes(message.Value("Author"));
    item.Hyperlink = message.Value("Hyperlink");
    item.URL = message.Value("URL");
    item.Images = message.Value("Images");
    item.Audio = message.Value("Audio");
    item.Undated = message.Value("Undated");
    WriteDebugLog(QStringLiteral("Finish GetRSSFromString"), dbmNormal);
    return item;
}

std::optional<StoryOutcome> cCaptureProgram::SaveRSSFeed(RSSItemRecord &Item, const FeedItemThen &then)
{
    if (!m_database)
        return StoryOutcome::refusedByDatabase(QStringLiteral("No News Database is open"), platform::DbError::ObjectClosed);
    WriteDebugLog(QStringLiteral("Start SaveRSSFeed"), dbmNormal);
    // The fetcher names a feed without its login, which must never reach a story: the polled subscription
    // gives the whole address back, for the lookups by address and for media on the feed's own host.
    const QString itemFeed = feedKey(Item.URL);
    for (const RSSFeedEntry &entry : m_polledRSSFeeds) {
        if (carriesLogin(entry.source) && feedKey(entry.source) == itemFeed) {
            Item.URL = completedAddress(entry.source);
            break;
        }
    }
    // Kept whole for the media of the feed's own host: the category look-up gives Item.URL back in its
    // stored form, without the scheme, which names no login a web address could carry.
    const QString feedAddress = completedAddress(Item.URL);
    auto story = std::make_shared<cNewsStory>();
    const QDateTime itemDate = ReadFeedDate(Item.CreateDate);
    QDateTime created = itemDate;
    if (!created.isValid()) {
        WriteDebugLog("RSS item date not readable, filed with the time received: " + Item.CreateDate, dbmNormal);
        created = QDateTime::currentDateTime();
    }
    SetCapturedStoryDates(*story, itemDate);
    story->SetTitle(Item.Title);
    story->SetCategory(m_database->GetRSSFeedCategoryFromURL(Item.URL));
    if (story->Category() == 0)
        story->SetCategory(dscRSS);
    // The feed's body is the feed's HTML; a body without markup is plain text and is escaped.
    story->SetBody(Qt::mightBeRichText(Item.Body) ? Item.Body : Item.Body.toHtmlEscaped());
    story->SetWebBody(story->Body());
    story->SetStoryType(stStory);
    QString priorityURL = Item.URL;
    story->SetPriority(m_database->GetStoryPriorityFromRSSFeed(priorityURL));
    story->SetAuthor(Item.Author);
    story->SetHyperlink(Item.Hyperlink);
    story->SetFullStory(true);

    // An item without a date of its own comes again at every run, and one dated ahead would come until
    // its date: each is filed once, by its link (its title when it has none).
    const QDateTime now = QDateTime::currentDateTime();
    const bool onceOnly = Item.Undated == QLatin1String("-1") || created > now;
    const QString onceKey = itemFeed + QLatin1Char('$') + (Item.Hyperlink.isEmpty() ? Item.Title : Item.Hyperlink);
    cProcessedItemList *onceFiled = onceOnly ? onceFiledRSSItems() : nullptr;
    // The list is written after the story's commit: a power cut may take its last keys, never the story.
    if (onceFiled && (onceFiled->Contains(onceKey) || rssItemFiled(Item, false).value_or(false))) {
        if (!onceFiled->Contains(onceKey))
            onceFiled->Add(onceKey);
        WriteDebugLog("RSS item without a date to order it was filed before: " + LoggedItemText(story->Title()), dbmMax);
        WriteDebugLog(QStringLiteral("Finish SaveRSSFeed"), dbmNormal);
        return StoryOutcome::stored();
    }
    // A date ahead moves the feed on to now at most, or the feed would file nothing until that date.
    const QDateTime retrieved = std::min(created, now);
    bool newer = false;
    for (RSSFeedEntry &entry : m_polledRSSFeeds) {
        if (feedKey(entry.source) != itemFeed)
            continue;
        if (entry.lastRetrieval.isEmpty() || retrieved > ReadFeedDate(entry.lastRetrieval)) {
            entry.lastRetrieval = FeedDateText(retrieved);
            newer = true;
            break;
        }
    }
    WriteDebugLog("Saving Story from RSS feed: " + LoggedItemText(story->Title()), dbmNormal);
    // What follows the save, at once or once a story saved apart is filed (this object then still holds
    // the same database: one that closes first never answers).
    const auto follow = [this, story, Item, onceOnly, onceKey, newer, retrieved, feedAddress](const StoryOutcome &saved) {
        if (!saved) {
            WriteDebugLog(QStringLiteral("Error saving Story from RSS feed"), dbmNormal);
            WriteDebugLog(QStringLiteral("Finish SaveRSSFeed"), dbmNormal);
            return saved;
        }
        if (cProcessedItemList *onceFiled = onceOnly ? onceFiledRSSItems() : nullptr)
            onceFiled->Add(onceKey);
        m_database->AppendToLog("Saved RSS Item to Story " + story->Title());
        if (newer)
            m_database->UpdateTwitterRSSFeedLastRetrieved(Item.URL, QString(), retrieved, enRSS);
        for (const auto &[list, reference] : {std::pair{Item.Images, "3"}, std::pair{Item.Audio, "4"}}) {
            bool available = true;
            for (const QString &address : list.split(QLatin1Char('|'))) {
                if (!address.isEmpty()
                    && !requestRSSFile(WithFeedLogin(address, feedAddress), reference, story->Reference(), available))
                    break;
            }
        }
        AddToTwitterRSSLog(feedForDisplay(Item.URL) + " : " + story->Title());
        WriteDebugLog(QStringLiteral("Finish SaveRSSFeed"), dbmNormal);
        return StoryOutcome::stored();
    };
    if (then && m_database->SaveStoryApart(story, true, QString(), [follow, then](StoryOutcome saved) { then(follow(saved)); })) {
        WriteDebugLog(QStringLiteral("Saving Story from RSS feed apart"), dbmNormal);
        return std::nullopt;
    }
    return follow(m_database->SaveStory(story.get(), true));
}

cProcessedItemList *cCaptureProgram::onceFiledRSSItems()
{
    const std::shared_ptr<NewsDatabaseInfo> info = m_database ? m_database->DatabaseInfo() : nullptr;
    if (!info || info->DatabaseLocation().isEmpty())
        return nullptr;
    QString name;
    for (const QChar character : info->DatabaseName()) {
        if (character.isLetterOrNumber())
            name += character;
    }
    const QString fileName = info->DatabaseLocation() + QStringLiteral("/RSSItemsFiledOnce-") + name + QStringLiteral(".lst");
    if (m_onceFiledRSSItems.FileName() != fileName) {
        m_onceFiledRSSItems = cProcessedItemList();
        if (!m_onceFiledRSSItems.Load(fileName)) {
            WriteDebugLog("The list of RSS items filed once could not be read: " + fileName, dbmNormal);
            return nullptr;
        }
    }
    return &m_onceFiledRSSItems;
}

QString cCaptureProgram::newsTempFolder() const
{
    const std::shared_ptr<NewsDatabaseInfo> info = m_database ? m_database->DatabaseInfo() : nullptr;
    return info && !info->DatabaseLocation().isEmpty() ? info->DatabaseLocation() + QStringLiteral("/Temp") : QString();
}

QString cCaptureProgram::downloadDestination(const QString &address) const
{
    const QString folder = newsTempFolder();
    return folder.isEmpty() ? QString() : localDownloadName(folder, safeDownloadExtension(QUrl(address).path()));
}

bool cCaptureProgram::isOwnDownload(const QString &path) const
{
    const QFileInfo file(path);
    const QString folder = QFileInfo(newsTempFolder()).canonicalFilePath();
    return !folder.isEmpty() && file.isFile() && file.canonicalPath() == folder
           && file.fileName().startsWith(SystemFunctions::MachineName() + QLatin1Char('-'));
}

// One image or audio request; False when the downloader is not to be asked again for this list.
bool cCaptureProgram::requestRSSFile(const QString &address, const char *reference, qint32 storyReference, bool &available)
{
    const QString destination = downloadDestination(address);
    const QString lower = address.toLower();
    QString type;
    if (lower.startsWith(QLatin1String("ftp:")))
        type = QStringLiteral("FTP");
    else if (lower.startsWith(QLatin1String("http:")) || lower.startsWith(QLatin1String("https:")))
        type = QStringLiteral("HTTP");   // the downloader fetches both schemes as web requests
    if (type.isEmpty() || destination.isEmpty()) {
        WriteDebugLog("Unsupported protocol for file " + AddressForLog(address), dbmNormal);
        return true;
    }
    DownloadMessage message;
    message.Type = type;
    message.Reference = QLatin1String(reference);
    message.StoryReference = storyReference;
    message.SourceFileName = address;
    message.DestinationFileName = destination;
    using Pair = DownloadMessage::Pair;
    const QString request = message.RequestText(
        {Pair::Type, Pair::Reference, Pair::StoryReference, Pair::SourceFileName, Pair::DestinationFileName});
    if (qstrcmp(reference, "3") == 0)
        WriteDebugLog("Requesting RSS image file via WEB from Pagewick " + AddressForLog(request), dbmNormal);
    WriteDebugLog(QStringLiteral("Looking for Quensor Pagewick"), dbmNormal);
    if (platform::findWindow(kDownloaderCaption) == 0)
        available = LaunchPagewick();
    if (!available)
        return false;
    sendToPagewick(request);
    return true;
}

void cCaptureProgram::sendToPagewick(const QString &request)
{
    // A downloader just started gets a second to show its window; meanwhile requests wait, in order.
    if (!m_pagewickRequests.empty()
        || (platform::findWindow(kDownloaderCaption) == 0 && !m_pagewickStarting.hasExpired())) {
        m_pagewickRequests.push_back(request);
        if (m_pagewickRequests.size() == 1)
            QTimer::singleShot(kPagewickLookMs, this, &cCaptureProgram::pagewickRequestsStep);
        return;
    }
    // Looked up by its caption as it is sent.
    SendCopyData(0, kDownloaderCaption, request, MessageHandle());
}

void cCaptureProgram::pagewickRequestsStep()
{
    if (platform::findWindow(kDownloaderCaption) == 0 && !m_pagewickStarting.hasExpired()) {
        QTimer::singleShot(kPagewickLookMs, this, &cCaptureProgram::pagewickRequestsStep);
        return;
    }
    // Sent as before the wait ended: a downloader that never came loses them, as a missing one does.
    const std::deque<QString> requests = std::move(m_pagewickRequests);
    m_pagewickRequests.clear();
    for (const QString &request : requests)
        SendCopyData(0, kDownloaderCaption, request, MessageHandle());
}

void cCaptureProgram::AttachRSSImages(const QString &Text)
{
    if (!m_database || Text.isEmpty())
        return;
    WriteDebugLog(QStringLiteral("Start AttachRSSImages"), dbmNormal);
    const DownloadMessage result = DownloadMessage::Read(Text);
    const qint32 reference = result.StoryReference;
    const std::shared_ptr<cNewsStory> story = m_database->GetStory(reference);
    if (!story) {
        WriteDebugLog("Story with reference " + QString::number(reference) + " not found.", dbmNormal);
    } else {
        const QString &source = result.SourceFileName;
        const QString &destination = result.DestinationFileName;
        WriteDebugLog("Attaching image " + destination + " from " + AddressForLog(source), dbmNormal);
        // A result names a file: only a download this program asked for is read.
        if (isOwnDownload(destination))
            m_database->AddAttachmentToStory(story.get(), destination);
        else
            WriteDebugLog("Image left alone, not a download of this program: " + destination, dbmNormal);
    }
    WriteDebugLog(QStringLiteral("Finish AttachRSSImages"), dbmNormal);
}

qint32 cCaptureProgram::AttachRSSAudio(const QString &Text)
{
    if (!m_database || Text.isEmpty())
        return 0;
    WriteDebugLog(QStringLiteral("Start AttachRSSAudio"), dbmNormal);
    const DownloadMessage result = DownloadMessage::Read(Text);
    const qint32 reference = result.StoryReference;
    const std::shared_ptr<cNewsStory> story = m_database->GetStory(reference);
    if (!story) {
        WriteDebugLog("Story with reference " + QString::number(reference) + " not found.", dbmNormal);
        WriteDebugLog(QStringLiteral("Finish AttachRSSAudio"), dbmNormal);
        return 0;
    }
    QString source = result.SourceFileName;
    const QString destination = result.DestinationFileName;
    WriteDebugLog("Attaching audio " + destination + " from " + AddressForLog(source), dbmNormal);
    WriteDebugLog("Starting ProcessAudio " + destination, dbmNormal);
    if (source.isEmpty())
        source = destination;
    if (!isOwnDownload(destination)) {
        WriteDebugLog("Audio left alone, not a download of this program: " + destination, dbmNormal);
        WriteDebugLog(QStringLiteral("Finish AttachRSSAudios"), dbmNormal);
        return 0;
    }
    WriteDebugLog(QStringLiteral("Checking for exclusive access"), dbmNormal);
    return importRSSAudio(reference, source, destination, 1);
}

qint32 cCaptureProgram::importRSSAudio(qint32 storyReference, const QString &source, const QString &destination, int attempt)
{
    const CapturedFileLook look = LookAtCapturedFile(destination);
    if (!look.locked) {
        if (attempt == kExclusiveAttempts) {
            WriteDebugLog("Failed to get exclusive access - " + look.error, dbmNormal);
            return 0;
        }
        WriteDebugLog("Failed to get exclusive access - " + look.error + ", waiting for 1 second", dbmNormal);
        QTimer::singleShot(1000, this, [this, storyReference, source, destination, attempt] {
            if (!bUnloading)
                importRSSAudio(storyReference, source, destination, attempt + 1);
        });
        return 0;
    }
    // Looked up again: the story may have changed, or gone, while the file was held.
    const std::shared_ptr<cNewsStory> story = m_database ? m_database->GetStory(storyReference) : nullptr;
    if (!story) {
        WriteDebugLog("Story with reference " + QString::number(storyReference) + " not found.", dbmNormal);
        WriteDebugLog(QStringLiteral("Finish AttachRSSAudio"), dbmNormal);
        return 0;
    }
    qint32 result = 0;
    const qint32 cart = RSSAudio_GetNextRecordCartNumber();
    PlaySysAudio *audio = m_database->PlayoutSysAudio();
    if (cart == 0 || !audio) {
        WriteDebugLog(QStringLiteral("No cart of the RSS cart range could be had, audio not imported"), dbmNormal);
    } else {
        AudioFile description;
        description.SetMediaId(cart);
        description.SetFileName(destination);
        description.SetTitle(FileFunctions::FileNamePart(source));
        description.SetCollection(QString());
        description.SetItemType(nitAudio);
        description.SetCreateRemotePreview(true);
        description.SetReplaceExisting(true);
        if (!audio->ImportAudioFile(description)) {
            WriteDebugLog(QStringLiteral("Failed to Import Audio"), dbmMax);
            WriteDebugLog("Import refused: " + audio->LastError(), dbmNormal);
        } else {
            const std::shared_ptr<PlayoutMediaItem> item = audio->GetMediaItem(QString::number(cart), PlaySysAudio::lkRead);
            WriteDebugLog("Audio length of cart " + QString::number(cart) + " is "
                              + QString::number(item ? item->AudioLength() : 0),
                          dbmNormal);
            // Cleared only once the new audio is in: a refused file erases nothing.
            RSSAudio_AutoErase(cart + 1, kCartsClearedAhead);
            RSSAudio_UpdateLastCapturedCart(cart);
            // Read again: erasing the carts ahead may have taken links off this story, and a copy read
            // before that would be refused as stale (or put the erased carts back).
            const std::shared_ptr<cNewsStory> current = m_database->GetStory(storyReference);
            const std::shared_ptr<cNewsStory> linked = current ? current : story;
            if (item)
                linked->HDItems()->Add(item, 1, 0, QString(), 0.0f, true);
            // A large story's update is saved apart, so the other sources go on meanwhile.
            // A refused link leaves the cart in the ring unlinked, and the log says so.
            StoryOutcome saved = StoryOutcome::stored();
            if (!m_database->SaveStoryApart(linked, true, QString(), [](StoryOutcome) {}))
                saved = m_database->SaveStory(linked.get(), true);
            const QString added = saved ? "Added Cart " + QString::number(cart) + " to Story " + linked->Title()
                                        : "Couldn't add Cart " + QString::number(cart) + " to Story " + linked->Title()
                                              + " - " + saved.reason;
            m_database->AppendToLog(added);
            AddToTwitterRSSLog(added);
            result = cart;
        }
    }
    QFile::remove(destination);
    WriteDebugLog(QStringLiteral("Finish AttachRSSAudios"), dbmNormal);
    return result;
}
