// The program's message receiver, its control of the outside Twitter program, the lines of the recent
// Twitter and RSS list, and the filing of tweets.
#include "capture/frame/cCaptureProgram.h"

#include "capture/frame/CapturedStoryDates.h"
#include "capture/frame/iCaptureAsk.h"
#include "capture/frame/cSettings.h"
#include "common/CommonHelpers.h"
#include "common/DebugLog.h"
#include "common/GeneralFunctions.h"
#include "common/KeyValueText.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsStory.h"
#include "platform/ipc/MessageWindow.h"
#include "platform/registry/Registry.h"
#include "platform/sql/DbConnection.h"
#include "shared/CopyDataMessage.h"
#include "shared/FeedDates.h"
#include "shared/qnGeneral.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QTimer>

using platform::Hive;
using platform::Registry;

namespace {

const QString kChirpmoleCaption = QStringLiteral("Chirpmole By Corvane");
const QString kChirpmoleKey = QStringLiteral("Software\\Corvane\\Utils\\Chirpmole v4.5");

// "true"/"false" in words, or a number (0 false, any other true); anything else is false.
bool booleanText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    bool numeric = false;
    const double number = trimmed.toDouble(&numeric);
    return numeric && number != 0;
}

// The posting time of a tweet: the suite's date text, or the local date and time in this system's
// short or long form. Invalid when it names no time.
QDateTime postingTime(const QString &text)
{
    QDateTime date = ReadFeedDate(text);
    const QLocale locale;
    for (const QLocale::FormatType format : {QLocale::ShortFormat, QLocale::LongFormat}) {
        if (!date.isValid())
            date = locale.toDateTime(text.trimmed(), format);
    }
    if (!date.isValid())
        date = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    return date;
}

// A file of the folder itself or of a folder below it, seen through every link.
bool insideFolder(const QString &path, const QString &folder)
{
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QFileInfo file(path);
    return !canonicalFolder.isEmpty() && file.isFile()
           && file.canonicalFilePath().startsWith(canonicalFolder + QLatin1Char('/'));
}

} // namespace

qint32 cCaptureProgram::MessageHandle() const
{
    return uHWndGrab1 ? uHWndGrab1->handle() : 0;
}

void cCaptureProgram::uHWndGrab1_CopyDataReceivedEx(const platform::CopyDataRecord &lParam)
{
    WriteDebugLog(QStringLiteral("Start CopyDataReceived"), dbmNormal);
    const QString text = GetCopyDataString(lParam);
    const QString reference = KeyValueText(text).Value(QStringLiteral("Reference"));
    if (reference == QLatin1String("2")) {
        FileFeedMessage(text);
    } else if (reference == QLatin1String("3")) {
        AttachRSSImages(text);
    } else if (reference == QLatin1String("4")) {
        AttachRSSAudio(text);
    } else if (reference == QLatin1String("1")) {
        const QString dataType = KeyValueText(text).Value(QStringLiteral("DataType"));
        if (dataType == QLatin1String("Tweet")) {
            FileFeedMessage(text);
        } else if (dataType == QLatin1String("ErrorEmail")) {
            SendChirpmoleFailureEmail(KeyValueText(text).Value(QStringLiteral("EmailBody")));
        }
    }
    WriteDebugLog(QStringLiteral("Finish CopyDataReceived"), dbmNormal);
}

QString cCaptureProgram::ChirpmoleFolder()
{
    QString folder = Registry::readText(Hive::Machine, kChirpmoleKey, QStringLiteral("AppLocation"));
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath() + QStringLiteral("/Chirpmole");
    return folder;
}

QString cCaptureProgram::ChirpmoleImageFolder()
{
    QString folder = Registry::readText(Hive::Machine, kChirpmoleKey, QStringLiteral("ImageFolder"));
    if (folder.isEmpty())
        folder = ChirpmoleFolder() + QStringLiteral("/Images");
    return folder;
}

qint32 cCaptureProgram::GetChirpmoleWindow() const
{
    return platform::findWindow(kChirpmoleCaption);
}

namespace {

QString twitterProgram(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + QStringLiteral("Chirpmole") : folder + QStringLiteral("/Chirpmole");
}

} // namespace

void cCaptureProgram::LaunchChirpmole()
{
    WriteDebugLog(QStringLiteral("Start LaunchChirpmole"), dbmNormal);
    const QString path = twitterProgram(ChirpmoleFolder());
    if (!QFileInfo(path).isFile()) {
        twitterProgramMissing(path);
        WriteDebugLog("Chirpmole application was not found at " + path, dbmNormal);
        return;
    }
    twitterProgramFound();
    QStringList arguments;
    if (GeneralFunctions::DebugLevel() != 0)
        arguments << QStringLiteral("/DEBUG");
    WriteDebugLog(QStringLiteral("Launching Twitter process"), dbmNormal);
    if (!QProcess::startDetached(path, arguments))
        WriteDebugLog("The Twitter program could not be started: " + path, dbmNormal);
    WriteDebugLog(QStringLiteral("Finish LaunchChirpmole"), dbmNormal);
}

// The program runs unattended: a box at every check would wait for somebody, and the check's RSS round
// behind it. It is shown once, from the event loop once the check's step has returned, so that the round
// goes on while it waits; until the program is found again the lamp says so and each request logs it.
void cCaptureProgram::twitterProgramMissing(const QString &path)
{
    m_twitterMissing = true;
    emit twitterProgramTextChanged("No Twitter program at " + path);
    if (m_twitterMissingShown)
        return;
    m_twitterMissingShown = true;
    QTimer::singleShot(0, this, [this, path] {
        if (!bUnloading)
            m_ask.Ask("The Corvane Chirpmole Application could not be found in:\n\n'" + path + "'",
                      platform::PromptButtons::Ok, platform::PromptIcon::Exclamation, {});
    });
}

void cCaptureProgram::twitterProgramFound()
{
    m_twitterMissingShown = false;
    if (m_twitterMissing)
        emit twitterProgramTextChanged(QString());
    m_twitterMissing = false;
}

void cCaptureProgram::queueTwitterRequest(TwitterRequest request)
{
    // Behind a request that waits for the Twitter program to start, so requests go in the order made.
    m_twitterRequests.push_back(std::move(request));
    if (!m_twitterLaunchWaiting)
        sendTwitterRequests();
}

void cCaptureProgram::sendTwitterRequests()
{
    while (!m_twitterRequests.empty() && !m_twitterLaunchWaiting) {
        const qint32 window = GetChirpmoleWindow();
        if (window == 0 && !QFileInfo(twitterProgram(ChirpmoleFolder())).isFile()) {
            // Dropping the subscriptions of a Twitter program that this machine does not have needs no
            // start of it, and no box each time the subscriptions window closes; any other request is
            // reported and dropped at once, with nothing to wait for.
            if (m_twitterRequests.front().action == TwitterRequest::Clear)
                WriteDebugLog("No Twitter program at " + twitterProgram(ChirpmoleFolder()) + ": nothing to clear", dbmNormal);
            else
                LaunchChirpmole();
            m_twitterRequests.pop_front();
            continue;
        }
        if (window == 0) {
            // A second for the program to show its window, from the event loop; then this request goes
            // or is dropped, and the ones behind it follow.
            LaunchChirpmole();
            m_twitterLaunchWaiting = true;
            QTimer::singleShot(1000, this, &cCaptureProgram::twitterLaunchStep);
            return;
        }
        twitterProgramFound();
        sendTwitterRequest(window);
    }
}

void cCaptureProgram::twitterLaunchStep()
{
    m_twitterLaunchWaiting = false;
    if (!m_twitterRequests.empty())
        sendTwitterRequest(GetChirpmoleWindow());
    sendTwitterRequests();
}

void cCaptureProgram::sendTwitterRequest(qint32 window)
{
    const TwitterRequest request = m_twitterRequests.front();
    m_twitterRequests.pop_front();
    if (window <= 0)
        return;
    static const char *const names[] = {"AddFeed", "RemoveFeed", "ClearAll"};
    KeyValueText text;
    text.Add(QStringLiteral("Action"), QLatin1String(names[int(request.action)]));
    text.Add(QStringLiteral("NotifyHWND"), MessageHandle());
    if (request.action != TwitterRequest::Clear) {
        text.Add(QStringLiteral("ScreenName"), request.screenName);
        text.Add(QStringLiteral("LastTweetID"), request.lastTweetId);
    }
    if (request.action == TwitterRequest::Add && m_settings && m_settings->EmailNotificationsEnabled)
        text.Add(QStringLiteral("FailureEmailAddress"), m_settings->EmailNotifyTo);
    SendCopyData(window, QString(), text.Text(), MessageHandle());
}

void cCaptureProgram::RequestTwitterFeedAdd(const QString &ScreenName, const QString &LastTweetID)
{
    queueTwitterRequest({TwitterRequest::Add, ScreenName, LastTweetID});
}

void cCaptureProgram::RequestTwitterFeedRemove(const QString &ScreenName, const QString &LastTweetID)
{
    queueTwitterRequest({TwitterRequest::Remove, ScreenName, LastTweetID});
}

void cCaptureProgram::RequestTwitterFeedsClear()
{
    WriteDebugLog(QStringLiteral("Start RequestTwitterFeedsClear"), dbmMax);
    queueTwitterRequest({TwitterRequest::Clear, {}, {}});
}

void cCaptureProgram::tmrTwitter_Timer()
{
    WriteDebugLog(QStringLiteral("Start Twitter timer"), dbmNormal);
    if (!m_database) {
        WriteDebugLog(QStringLiteral("Finish Twitter timer - no database"), dbmNormal);
        return;
    }
    if (!m_database->ADOConnection()) {
        WriteDebugLog(QStringLiteral("Finish Twitter timer - no database connection"), dbmNormal);
        return;
    }
    if (!m_database->ADOConnection()->isOpen()) {
        WriteDebugLog(QStringLiteral("Finish Twitter timer - database connection closed"), dbmNormal);
        return;
    }
    CheckTwitter();
    WriteDebugLog(QStringLiteral("Finish Twitter timer"), dbmNormal);
}

void cCaptureProgram::CheckTwitter()
{
    WriteDebugLog(QStringLiteral("Start CheckTwitter"), dbmNormal);
    tmrTwitter.stop();
    WriteDebugLog(QStringLiteral("Querying database for Twitter feeds"), dbmNormal);
    // The rows are read first: the round goes on from the event loop, and nothing else must find the
    // result set open meanwhile.
    std::vector<std::pair<QString, QString>> accounts;
    QString failure;
    const std::shared_ptr<platform::DbConnection> connection = m_database ? m_database->ADOConnection() : nullptr;
    if (!connection || !connection->isOpen()) {
        failure = QStringLiteral("No open news database");
    } else if (std::optional<platform::DbRecordset> rows = connection->query(
                   QStringLiteral("SELECT * FROM [TwitterRSSFeeds] WHERE [FeedType] = ? ORDER BY [source]"),
                   {qint32(enTwitter)})) {
        for (; !rows->eof(); rows->moveNext())
            accounts.emplace_back(rows->value(QStringLiteral("source")).toString(),
                                  rows->value(QStringLiteral("LastStatusID")).toString());
        rows->close();
    } else {
        failure = connection->lastError().description;
    }
    // A new check ends the round of the one before between its accounts.
    m_twitterRound = std::move(accounts);
    m_twitterRoundNext = 0;
    m_twitterRoundSteps.stop();
    if (!failure.isEmpty()) {
        WriteDebugLog("Error Checking Twitter - " + failure, dbmNormal);
        m_twitterRound.clear();
    }
    // A second between two accounts; the tweets that come meanwhile are filed.
    if (twitterRoundStep())
        m_twitterRoundSteps.repeat([this] { return twitterRoundStep(); }, kRoundStepMs);
}

bool cCaptureProgram::twitterRoundStep()
{
    if (m_twitterRoundNext < m_twitterRound.size() && !bUnloading) {
        const auto [source, lastStatusId] = m_twitterRound[m_twitterRoundNext++];
        setStatusText("Checking Twitter for tweets from @" + source + "...");
        WriteDebugLog("Querying Twitter for @" + source, dbmNormal);
        RequestTwitterFeedAdd(source, lastStatusId);
        return true;
    }
    if (!m_twitterRound.empty())
        setStatusText(QString());
    m_twitterRound.clear();
    WriteDebugLog(QStringLiteral("Finish CheckTwitter"), dbmNormal);
    // A close ends the round between accounts: no feed is polled and the timer stays off.
    if (bUnloading)
        return false;
    CheckRSSFeeds();
    if (!CommandLine().contains(QLatin1String("/disabletwitterrss"), Qt::CaseInsensitive) && !bUnloading)
        tmrTwitter.start();
    return false;
}

void cCaptureProgram::AddToTwitterRSSLog(const QString &Text)
{
    WriteDebugLog("Start frmMain:AddToTwitterRSSLog: " + Text, dbmMax);
    if (Text.trimmed().isEmpty()) {
        WriteDebugLog(QStringLiteral("Exit frmMain:AddToTwitterRSSLog - no text"), dbmMax);
        return;
    }
    emit recentLineAdded(QLocale().toString(QDateTime::currentDateTime(), QStringLiteral("ddd HH:mm:ss")), Text);
    WriteDebugLog(QStringLiteral("Finish frmMain:AddToTwitterRSSLog"), dbmMax);
}

cCaptureProgram::TweetRecord cCaptureProgram::GetTweetFromString(const QString &Text) const
{
    WriteDebugLog(QStringLiteral("Start GetTweetFromString"), dbmNormal);
    TweetRecord tweet;
    if (Text.trimmed().isEmpty()) {
        WriteDebugLog(QStringLiteral("Finish GetTweetFromString - no data"), dbmNormal);
        return tweet;
    }
    tweet.ScreenName = KeyValueText(Text).Value(QStringLiteral("ScreenName"));
    tweet.TweetID = KeyValueText(Text).Value(QStringLiteral("TweetID"));
    tweet.DatePosted = KeyValueText(Text).Value(QStringLiteral("DatePosted"));
    tweet.HasImage = booleanText(KeyValueText(Text).Value(QStringLiteral("HasImage")));
    tweet.ImageFilename = KeyValueText(Text).Value(QStringLiteral("ImageFilename"));
    tweet.TweetText = KeyValueText(Text).Value(QStringLiteral("TweetText")).replace(QStringLiteral("{22}"), QStringLiteral("\""));
    WriteDebugLog(QStringLiteral("Finish GetTweetFromString"), dbmNormal);
    return tweet;
}

std::optional<bool> cCaptureProgram::tweetFiled(const QString &Text) const
{
    const TweetRecord tweet = GetTweetFromString(Text);
    return feedStoryFiled(tweet.TweetText, "@" + tweet.ScreenName, postingTime(tweet.DatePosted));
}

StoryOutcome cCaptureProgram::SaveTweet(TweetRecord &Tweet)
{
    if (!m_database)
        return StoryOutcome::refusedByDatabase(QStringLiteral("No News Database is open"), platform::DbError::ObjectClosed);
    WriteDebugLog(QStringLiteral("Start SaveTweet"), dbmNormal);
    auto story = std::make_shared<cNewsStory>();
    story->SetCategory(m_database->GetTwitterUserCategoryFromScreenName(Tweet.ScreenName));
    if (story->Category() == 0)
        story->SetCategory(dscTwitter);
    story->SetTitle(Tweet.TweetText);
    // The tweet's own text is plain: it is escaped where it goes into the story's HTML.
    const QString accountLink = "http://twitter.com/@" + Tweet.ScreenName;
    story->SetBody("<p>" + Tweet.TweetText.toHtmlEscaped() + " </p><p>" + accountLink.toHtmlEscaped()
                   + " </p><p>Posted : " + Tweet.DatePosted.toHtmlEscaped() + "</p>");
    story->SetWebBody(story->Body());
    WriteDebugLog(QStringLiteral("Copying source reference"), dbmNormal);
    story->SetStoryType(stStory);
    const QDateTime posted = postingTime(Tweet.DatePosted);
    if (!posted.isValid())
        WriteDebugLog("Tweet posting time not readable, filed with the time received: " + Tweet.DatePosted, dbmNormal);
    // The posting time is the item's own date, kept beside the time the story is filed.
    SetCapturedStoryDates(*story, posted);
    story->SetSourceReference(m_database->GetTwitterSourceReference());
    story->SetPriority(m_database->GetStoryPriorityFromTwitterUser(Tweet.ScreenName));
    story->SetAuthor("@" + Tweet.ScreenName);
    story->SetHyperlink(story->Author());
    story->SetFullStory(true);
    WriteDebugLog("Saving Tweet Story : " + Tweet.TweetText, dbmNormal);
    if (const StoryOutcome saved = m_database->SaveStory(story.get(), false); !saved) {
        WriteDebugLog(QStringLiteral("Error saving Tweet Story"), dbmNormal);
        WriteDebugLog(QStringLiteral("Finish SaveTweet"), dbmNormal);
        return saved;
    }
    m_database->AppendToLog("Saved Tweet to Story " + story->Title());
    if (std::shared_ptr<cNewsStory> saved = m_database->GetStory(story->Reference()))
        story = saved;
    AddToTwitterRSSLog(Tweet.ScreenName + ": " + Tweet.TweetText);
    if (Tweet.HasImage) {
        // A message names the file: only the Twitter program's own image folder may be read and emptied.
        if (!insideFolder(Tweet.ImageFilename, ChirpmoleImageFolder())) {
            WriteDebugLog("Tweet image left alone, not a file of the Twitter program's image folder: "
                              + AddressForLog(Tweet.ImageFilename),
                          dbmNormal);
        } else {
            WriteDebugLog(QStringLiteral("Adding attachment"), dbmNormal);
            m_database->AddAttachmentToStory(story.get(), Tweet.ImageFilename);
            if (m_database->SaveStory(story.get(), false)) {
                m_database->AppendToLog("Added Tweeted Image to Story " + story->Title());
                WriteDebugLog(QStringLiteral("Deleting source attachment"), dbmNormal);
                QFile::remove(Tweet.ImageFilename);
            } else {
                WriteDebugLog(QStringLiteral("Error saving Tweet Story with attachment"), dbmNormal);
            }
        }
    }
    WriteDebugLog(QStringLiteral("Updating last Tweet ID"), dbmNormal);
    m_database->UpdateTwitterRSSFeedLastRetrieved(Tweet.ScreenName, Tweet.TweetID, QDateTime::currentDateTime(),
                                                  enTwitter);
    WriteDebugLog(QStringLiteral("Finish SaveTweet"), dbmNormal);
    return StoryOutcome::stored();
}
