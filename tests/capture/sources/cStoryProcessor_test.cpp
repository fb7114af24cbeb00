// Captured texts become stories in a real news database (SQLite and PostgreSQL), with a playout system
// whose carts the stories link to, and a stand-in web downloader that records the requests.
#include "../../newsdb/NewsDbPlayoutFixture.h"
#include "StandInDownloader.h"

#include "capture/config/cSourceConfig.h"
#include "capture/sources/StoryTextSteps.h"
#include "capture/sources/cStoryProcessor.h"
#include "capture/sources/iStoryHost.h"
#include "common/DebugLog.h"
#include "common/GeneralFunctions.h"
#include "common/ParameterText.h"
#include "common/SystemFunctions.h"
#include "common/TimeFunctions.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsDBSettings.h"
#include "newsmodel/cNewsStory.h"
#include "platform/font/FontStyle.h"
#include "tests/support/WaitUntil.h"
#include "platform/playout/HDItemList.h"

#include <QDir>

#include <thread>

using testsupport::Engine;

namespace {

// The source window, as the pipeline sees it.
class RecordingHost : public iStoryHost
{
public:
    qint16 SourceNumber() const override { return 3; }
    qint32 audioStartCart() const override { return startCart; }
    qint32 audioEndCart() const override { return endCart; }
    void SetProcessing(bool processing) override
    {
        // The parameter hides the member of the same name, hence this->.
        this->processing = processing;
        transitions << processing;
    }
    void WriteSourceLog(const QString &text, qint32, qint32) override { log << text; }
    void SetDisplayStatus(qint32 StatusLED, const QString &ToolTipText) override
    {
        lamp = StatusLED;
        lampText = ToolTipText;
    }
    void ShowStory(const QString &html) override { shown = html; }
    void ReportCorruptedStory(const cSourceConfig &, const cNewsStory &story) override
    {
        corrupted << story.Title();
    }
    qint32 ReplyHandle() const override { return 4242; }

    // Both ends at 0 stand for a source without a cart range; the case about linked audio sets
    // 6000 to 6010.
    qint32 startCart = 0;
    qint32 endCart = 0;
    bool processing = false;
    // The history of the flag, not only its last value: {true, false} shows that a run raised and
    // cleared it once, and an empty list that the text was turned away before the flag was
    // touched.
    QList<bool> transitions;
    QStringList log;
    // No case expects -1 from the pipeline, so a lamp still at -1 means that SetDisplayStatus was
    // not called.
    qint32 lamp = -1;
    QString lampText;
    QString shown;
    QStringList corrupted;
};

// The default suffix is a carriage return and a line feed in the notation of the settings, so a
// field runs from its marker to the end of its line.
void setRule(cTextField &field, const QString &prefix, const QString &suffix = QStringLiteral("{0D}{0A}"))
{
    field.SetRawPrefix(prefix);
    field.SetRawSuffix(suffix);
}

// A wire source whose header lines name the story's fields.
void configureWireSource(cSourceConfig &config)
{
    // The name shows up in stories too: as the author when no "BY:" line gives one, in the title
    // "Unknown from Wire" and in the history note.
    config.Name = QStringLiteral("Wire");
    config.DefaultStoryCategory = 200;
    config.DefaultStoryPriority = 3;
    cSourceText &text = config.TextConfiguration();
    text.MinimumStorySize = 20;
    setRule(text.Title, QStringLiteral("TITLE:"));
    setRule(text.Author, QStringLiteral("BY:"));
    setRule(text.Cut, QStringLiteral("CUT:"));
    setRule(text.OutCue, QStringLiteral("OUT:"));
    setRule(text.CartNo, QStringLiteral("CART:"));
    setRule(text.AudioFile, QStringLiteral("AUDIO:"));
    setRule(text.PublishTime, QStringLiteral("TIME:"));
    setRule(text.PublishDate, QStringLiteral("DATE:"));
    // Codes are matched as the field gives them, so their markers take the blank after the colon.
    setRule(text.Category, QStringLiteral("CAT: "));
    setRule(text.Priority, QStringLiteral("PRI: "));
    // The header runs from the first column to the first blank line.
    text.Header.Start = 1;
    // Two line ends in a row are the first blank line. What follows it is the body, so a text
    // without a blank line has no body.
    text.Header.SetRawSuffix(QStringLiteral("{0D}{0A}{0D}{0A}"));
    text.modStoryTitle.SetRawPrefix(QStringLiteral("[W] "));
    text.DefaultCut = QStringLiteral("WIRE");
    text.PriorityFieldSearchOrder = 2;
    text.SetPriorityCode(1, QStringLiteral("FLASH"));
    text.SetPriorityCode(2, QStringLiteral("URGENT"));
    // The three codes look in different fields and give different numbers, so a case can tell
    // which one won: the body's 202 goes before the category field's 201, and the title's 203
    // applies when neither matches.
    text.AddCategoryCode({QStringLiteral("POLITICS"), ccfCategory, ccmEquals, 201});
    text.AddCategoryCode({QStringLiteral("football"), ccfBody, ccmContains, 202});
    text.AddCategoryCode({QStringLiteral("harbour"), ccfTitle, ccmContains, 203});
    text.StoryLinkedAudioExtensions = QStringLiteral("wav,mp3");
}

QString lines(const QStringList &parts)
{
    // No line end is added after the last part. An empty part in the middle therefore makes the
    // blank line that ends the header, and an empty part at the end closes the text with a line
    // end.
    return parts.join(QStringLiteral("\r\n"));
}

class StoryProcessorTest : public newsdbtest::NewsWithPlayoutTest
{
protected:
    // The saved story; null when none was saved.
    std::shared_ptr<cNewsStory> process(cSourceConfig &config, const QString &captured,
                                        const QString &externalReference = {}, const QString &newsMLFile = {},
                                        std::shared_ptr<cNewsStory> story = nullptr)
    {
        // Each text gets a processor of its own, so nothing but the host, the configuration and
        // the database carries over from one call to the next.
        cStoryProcessor processor(host, config, news, location + QStringLiteral("/Temp"));
        // ProcessStory takes the story by reference: it makes one when given null and otherwise
        // fills the one passed in. The outcome is tested first, so a story left behind by a failed
        // run is not returned.
        return processor.ProcessStory(story, captured, externalReference, newsMLFile) ? story : nullptr;
    }

    QStringList mediaIds(const cNewsStory &story)
    {
        QStringList ids;
        // The items of a story are counted from 1, so the loop includes Count() itself.
        for (int i = 1; i <= story.HDItems()->Count(); ++i)
            ids << story.HDItems()->Item(i).MediaItem->MediaId();
        return ids;
    }

    // The host collects over all calls of a case. A case that checks its lists for one text alone
    // first puts a new host in its place.
    RecordingHost host;
};

TEST_P(StoryProcessorTest, CapturedTextsBecomeStoriesWithTheirFields)
{
    OPEN_NEWS_WITH_PLAYOUT();
    // The first row's text names this cart, so it must be in the playout system before the text is
    // processed.
    addMedia(5001, QStringLiteral("Harbour fire audio"), 1);
    cSourceConfig config;
    configureWireSource(config);

    struct Case
    {
        const char *name;
        QString captured;
        QString title, author, cut, outCue, audioFile, body;
        qint16 category, priority;
        QStringList carts;
        QDateTime created;   // the item's own date; invalid: none
        bool corrupted;
    };
    // In the first row the stop after "10:30." and the dash after "2024-03-05-" must not spoil the
    // date, and the quotation marks around "harbour.wav" are dropped. The second row has a time
    // but no date, which gives no start date at all. In the third row the audio field holds only
    // quotation marks and comes out empty, and the out cue goes because the text gives no cut,
    // even though the default cut is then filled in.
    const Case cases[] = {
        {"every header field",
         lines({"TITLE: Fire in the harbour", "BY: Jane Reporter", "CUT: C123", "OUT: ends here", "CART: 5001",
                "AUDIO: \"harbour.wav\"", "TIME: 10:30.", "DATE: 2024-03-05-", "CAT: POLITICS", "PRI: FLASH", "",
                "Crews fought the blaze for hours.", ""}),
         "[W] Fire in the harbour", "Jane Reporter", "C123", "ends here", "harbour.wav",
         "Crews fought the blaze for hours.", 201, 1, {"5001"}, QDateTime(QDate(2024, 3, 5), QTime(10, 30)), false},
        {"body catch word wins over the category code; priority code in the cut",
         lines({"TITLE: Cup final tonight", "CUT: C9 URGENT", "TIME: 10:30:15", "CAT: POLITICS", "", "The football "
                "season ends with the final."}),
         "[W] Cup final tonight", "Wire", "C9 URGENT", "", "", "The football season ends with the final.", 202, 2,
         {}, QDateTime(), false},
        {"title catch word, default cut and priority; out cue without a cut is dropped",
         lines({"TITLE: Ships leave the harbour", "OUT: never used", "AUDIO: \"'\"", "",
                "All vessels left at dawn."}),
         "[W] Ships leave the harbour", "Wire", "WIRE", "", "", "All vessels left at dawn.", 203, 3, {}, QDateTime(),
         false},
        {"no header at all: defaults, and no body makes it a corrupted story",
         QStringLiteral("Plain wire copy without any header or blank line"), "[W] Unknown from Wire", "Wire", "WIRE",
         "", "", "", 200, 3, {}, QDateTime(), true},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        host = RecordingHost();
        const auto saved = process(config, row.captured);
        ASSERT_TRUE(saved);
        EXPECT_EQ(host.transitions, (QList<bool>{true, false}));
        // Read back from the database, so the checks below see what was stored and not what the
        // story object in memory still holds.
        const auto stored = news.GetStory(saved->Reference());
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->Title(), row.title);
        EXPECT_EQ(stored->Author(), row.author);
        EXPECT_EQ(stored->Cut(), row.cut);
        EXPECT_EQ(stored->OutCue(), row.outCue);
        EXPECT_EQ(stored->OriginalAudioFile(), row.audioFile);
        EXPECT_EQ(stored->Body(), row.body);
        EXPECT_EQ(stored->Category(), row.category);
        EXPECT_EQ(stored->Priority(), row.priority);
        EXPECT_EQ(mediaIds(*stored), row.carts);
        EXPECT_TRUE(stored->flags() & sfAsCaptured);
        // A story is created when captured; the date its fields give is its start date.
        EXPECT_LT(std::abs(stored->Created().secsTo(QDateTime::currentDateTime())), 3600);
        // The row marks "no date" with an invalid value, but a stored story has an unset date of
        // its own kind, so the two cannot be compared directly.
        if (row.created.isValid())
            EXPECT_EQ(stored->StartDate(), row.created);
        else
            EXPECT_TRUE(GeneralFunctions::IsDateUnset(stored->StartDate())) << stored->StartDate().toString().toStdString();
        EXPECT_TRUE(historyNotes(nitStory, saved->Reference()).contains(QStringLiteral("Captured from Wire")));
        EXPECT_EQ(host.corrupted.size(), row.corrupted ? 1 : 0);
        // A corrupted story is still saved and returned; the lamp at 1 and the host's report are
        // what set it apart. For a sound story the lamp is not touched.
        EXPECT_EQ(host.lamp, row.corrupted ? 1 : -1);
        EXPECT_EQ(host.shown, row.body);
    }
}

// A large story's text steps run on another thread, on values of their own, and the story filed is the one
// the same text makes when they run here, with the same lines in the source's log.
TEST_P(StoryProcessorTest, ALargeStorysTextStepsRunApartAndMakeTheSameStory)
{
    OPEN_NEWS_WITH_PLAYOUT();
    ASSERT_TRUE(news.Settings() && news.Settings()->StoryBodyFont());
    news.Settings()->StoryBodyFont()->SetFontName(QStringLiteral("Arial"));
    news.Settings()->StoryBodyFont()->SetBold(true);
    const auto large = [](const QString &part, const QString &end) {
        // One repetition more than the whole number that fits, so the body is longer than the
        // limit whatever the length of the part. With a limit of 120 and a part of 50 characters,
        // 120 / 50 + 1 gives 3 parts, or 150 characters.
        return part.repeated(int(cNewsDB::kSaveApartChars / part.size()) + 1) + end;
    };
    struct Case
    {
        const char *name;
        bool normalFont;
        QString body;
    };
    const Case cases[] = {
        {"hard-wrapped lines joined and set in the normal font; a body catch word",
         false, large(QStringLiteral("The council met again today and talked at length about the plans for\r\n"
                                     "the old quay. \aBells rang.\r\n\r\n"),
                      QStringLiteral("The football club spoke last."))},
        {"paragraphs in the normal font",
         true, large(QStringLiteral("Crews worked through the night < and > & beyond.\r\n"), QStringLiteral("Done."))},
        {"an HTML body searched by its text alone",
         true, large(QStringLiteral("<p>The <b>harbour</b> stays shut.</p>"),
                     QStringLiteral("<p class=\"football\">Cup</p><p>football at last</p>"))},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        cSourceConfig config;
        configureWireSource(config);
        config.TextConfiguration().ForceNormalFont = row.normalFont;
        // 0x07 is the bell character that the first body holds before "Bells"; both ways of
        // running the steps have to remove it.
        config.TextConfiguration().SetRemoveChar(1, 0x07);
        const QString captured = lines({"TITLE: Quay plans", "BY: Jane Reporter", "CUT: C1 URGENT", "", row.body});

        host = RecordingHost();
        // The run on this thread comes first and sets the standard: its story and its log are what
        // the run apart is compared with.
        const auto here = process(config, captured);
        ASSERT_TRUE(here);
        const QStringList hereLog = host.log;

        host = RecordingHost();
        const QString temp = location + QStringLiteral("/Temp");
        std::optional<StoryOutcome> filed;
        // The save may also end later than the call that began it, and this function then
        // completes the run with FollowSave. It holds the host, the configuration and filed by
        // reference, so the loop must not leave this row before filed is set.
        const cStoryProcessor::SavedApart saved = [&](StoryOutcome outcome, std::shared_ptr<cNewsStory> story,
                                                      cStoryProcessor::RunValues run) {
            filed = cStoryProcessor(host, config, news, temp).FollowSave(*story, run, outcome);
        };
        std::optional<cStoryProcessor::StepsApart> handed;
        std::shared_ptr<cNewsStory> story;
        // There is no outcome yet, because the lambda takes the steps over and says so with true.
        // It only keeps them, so the case decides when and on which thread they run.
        EXPECT_FALSE(cStoryProcessor(host, config, news, temp)
                         .ProcessStoryApart(story, captured, {}, {}, saved, [&](const cStoryProcessor::StepsApart &apart) {
                             handed = apart;
                             return true;
                         }));
        ASSERT_TRUE(handed && story && handed->story == story);
        // Kept to show that the steps leave the story alone; their results go into it only when
        // FinishStepsApart hands them back.
        const QString bodyBefore = story->Body();
        EXPECT_TRUE(host.log.isEmpty()) << "the steps' lines wait for their hand-back";
        // The thread is joined at once: the steps do run on another thread, but this one reads the
        // story only after they have ended.
        std::thread([steps = handed->steps] { steps->Run(); }).join();
        EXPECT_EQ(story->Body(), bodyBefore) << "the steps apart change only their own values";
        // Another processor than the one that began the run finishes it, so all that is needed
        // must travel in the handed steps. An outcome may come back at once or through saved;
        // either way it ends up in filed.
        if (const std::optional<StoryOutcome> outcome = cStoryProcessor(host, config, news, temp).FinishStepsApart(*handed, saved))
            filed = outcome;
        ASSERT_TRUE(testsupport::waitUntil([&] { return filed.has_value(); }, 120000));
        ASSERT_TRUE(*filed) << filed->reason.toStdString();
        EXPECT_EQ(host.log, hereLog);

        const auto expected = news.GetStory(here->Reference());
        const auto stored = news.GetStory(story->Reference());
        ASSERT_TRUE(expected && stored);
        // Two different rows must be compared; with the same reference the checks below would
        // compare a story with itself.
        EXPECT_NE(stored->Reference(), expected->Reference());
        // Compared inside EXPECT_TRUE so that a failure prints the first 300 characters and not
        // two very large bodies.
        EXPECT_TRUE(stored->Body() == expected->Body()) << stored->Body().left(300).toStdString();
        EXPECT_EQ(stored->Title(), expected->Title());
        EXPECT_EQ(stored->Author(), expected->Author());
        EXPECT_EQ(stored->Cut(), expected->Cut());
        EXPECT_EQ(stored->Category(), expected->Category());
        EXPECT_EQ(stored->Priority(), expected->Priority());
        EXPECT_EQ(stored->CorruptedReason(), expected->CorruptedReason());
    }
}

TEST_P(StoryProcessorTest, TooShortTextsMakeNoStoryAndPassedStoriesKeepTheirTitle)
{
    OPEN_NEWS_WITH_PLAYOUT();
    cSourceConfig config;
    configureWireSource(config);
    // A text of exactly this size is still too short: the 70 characters below make no story. The
    // second text has 11 characters of header, 4 of line ends and 70 of body, 85 in all, and
    // passes.
    config.TextConfiguration().MinimumStorySize = 70;
    const qint64 before = scalar(sql(), QStringLiteral("SELECT COUNT(*) FROM Stories")).toLongLong();

    EXPECT_FALSE(process(config, QString(70, 'x')));
    // The text is turned away before processing starts, so the flag was never raised and need not
    // be cleared.
    EXPECT_TRUE(host.transitions.isEmpty());
    EXPECT_EQ(scalar(sql(), QStringLiteral("SELECT COUNT(*) FROM Stories")).toLongLong(), before);

    auto given = news.GetNewStory();
    given->SetTitle(QStringLiteral("From a mail"));
    given->SetAuthor(QStringLiteral("Someone"));
    // A flag set beforehand shows that the captured mark is added to the flags and does not
    // replace them.
    given->SetFlags(sfLocked);
    const QString captured = QStringLiteral("Header line\r\n\r\n") + QString(70, 'y');
    const auto saved = process(config, captured, QStringLiteral("/mail/1.eml"), {}, given);
    ASSERT_TRUE(saved);
    // The story passed in is the one that was filled and saved; no second story is made beside it.
    EXPECT_EQ(saved.get(), given.get());
    const auto stored = news.GetStory(saved->Reference());
    EXPECT_EQ(stored->Title(), QStringLiteral("[W] From a mail"));
    // Title and author are treated differently: the given title stays and gets the prefix, while
    // the given author gives way to the source's name, as the text has no "BY:" line.
    EXPECT_EQ(stored->Author(), QStringLiteral("Wire"));
    EXPECT_EQ(stored->flags(), sfLocked | sfAsCaptured);
    EXPECT_EQ(stored->ExternalReference(), QStringLiteral("/mail/1.eml"));
    EXPECT_EQ(stored->Body(), QString(70, 'y'));
}

// A source set up with its story markers alone has no field rules: its stories keep their text.
TEST_P(StoryProcessorTest, WithoutABodyOrHeaderRuleTheCapturedTextIsTheBody)
{
    OPEN_NEWS_WITH_PLAYOUT();
    cSourceConfig config;
    config.Name = QStringLiteral("Plain wire");
    config.TextConfiguration().MinimumStorySize = 20;
    const QString captured = QStringLiteral("\r\nMAYOR OPENS NEW BRIDGE\r\nThe mayor opened the bridge today.\r\n");

    const auto saved = process(config, captured);
    ASSERT_TRUE(saved);
    const auto stored = news.GetStory(saved->Reference());
    ASSERT_TRUE(stored);
    // The line ends around the text are dropped and the one inside it stays, so the first line
    // remains part of the body.
    EXPECT_EQ(stored->Body(), QStringLiteral("MAYOR OPENS NEW BRIDGE\r\nThe mayor opened the bridge today."));
    EXPECT_TRUE(host.corrupted.isEmpty());
}

TEST_P(StoryProcessorTest, LinkedAudioIsRequestedUnlessACartOfTheRangeMatches)
{
    OPEN_NEWS_WITH_PLAYOUT();
    StandInDownloader downloader;
    ASSERT_TRUE(downloader.ready());
    // The title differs from "train.wav" in its leading blanks, its capitals and the words after
    // the name, and must match all the same. Cart 6003 lies within the range 6000 to 6010 that the
    // host gives below.
    addMedia(6003, QStringLiteral("  TRAIN.WAV interview"), 1);
    cSourceConfig config;
    configureWireSource(config);
    cSourceAudio &audio = config.AudioConfiguration();
    audio.SourceType = 5;
    audio.AudioPath = QStringLiteral("ftp://127.0.0.1/news");
    audio.FTPUsername = QStringLiteral("wire");
    audio.FTPPassword = QStringLiteral("s3cret-pass");
    audio.FTPPassiveMode = true;
    host.startCart = 6000;
    host.endCart = 6010;

    const auto story = [](const char *audioFile) {
        return lines({"TITLE: Rail strike", QStringLiteral("AUDIO: %1").arg(QLatin1String(audioFile)), "",
                      "Trains stop at midnight."});
    };
    // Automatic assignment is still off, so this story asks for its audio although a matching cart
    // exists. The same text links to cart 6003 once assignment is on, and "bus.wav" matches no
    // cart and is requested: three stories, two requests.
    const auto first = process(config, story("train.wav"));
    ASSERT_TRUE(first);
    config.AutoAssignAudioToStories = true;
    const auto linked = process(config, story("train.wav"));
    ASSERT_TRUE(linked);
    EXPECT_EQ(mediaIds(*news.GetStory(linked->Reference())), QStringList{"6003"});
    const auto unmatched = process(config, story("bus.wav"));
    ASSERT_TRUE(unmatched);

    const QStringList requests = downloader.requests();
    ASSERT_EQ(requests.size(), 2);
    const QString computer = SystemFunctions::MachineName();
    for (int i = 0; i < 2; ++i) {
        const QString &request = requests.at(i);
        const qint32 reference = (i == 0 ? first : unmatched)->Reference();
        const QString name = i == 0 ? QStringLiteral("train.wav") : QStringLiteral("bus.wav");
        const QString destination = GetParameterValue(request, QStringLiteral("DestinationFileName"));
        // The whole text is compared, so the order of the pairs counts as well. Both names go in
        // with a single arg call, which keeps a percent sign in one of them from being read as a
        // place marker.
        EXPECT_EQ(request, QStringLiteral("GET Reference=FTPAUDIO Type=FTP StoryReference=%1 SourceFileName=%2 "
                                          "DestinationFileName=%3 Username=wire Password=s3cret-pass PassiveMode=1")
                               .arg(reference)
                               .arg(QStringLiteral("ftp://127.0.0.1/news/") + name, destination));
        EXPECT_TRUE(destination.startsWith(location + QStringLiteral("/Temp/") + computer + '-'));
        EXPECT_TRUE(destination.endsWith(QStringLiteral(".wav")));
    }
    // The request just checked carries the password, so the log written on the way has to show the
    // same request without it.
    const QByteArray debugLog = newsdbtest::allFilesBelow(DebugLogFolderPath());
    EXPECT_TRUE(debugLog.contains("Requesting audio file via FTP from Pagewick GET Reference=FTPAUDIO"));
    EXPECT_FALSE(debugLog.contains("s3cret-pass"));
}

// One NewsML document of each generation, with the images and audio they name.
TEST_P(StoryProcessorTest, NewsMLDocumentsBecomeStoriesWithTheirMedia)
{
    OPEN_NEWS_WITH_PLAYOUT();
    StandInDownloader downloader;
    ASSERT_TRUE(downloader.ready());
    cSourceConfig config;
    configureWireSource(config);
    config.TextConfiguration().TextFormat = 1;
    config.AudioConfiguration().SourceType = 5;
    config.AudioConfiguration().AudioPath = QStringLiteral("http://127.0.0.1/media");

    // The document offers more than is taken. Of the two audio items only "Clip.WAV" has an
    // extension from the source's list "wav,mp3", whatever its capitals, and of the two pictures
    // the one in the "Preview" role is requested and the "Main" one is not.
    const QString version1 = QStringLiteral(
        "<?xml version=\"1.0\"?><NewsML><NewsItem><NewsManagement><FirstCreated>20240305T143000</FirstCreated>"
        "</NewsManagement><NewsComponent><NewsLines><HeadLine> Flood warning </HeadLine><ByLine>Jo Reporter</ByLine>"
        "</NewsLines><DescriptiveMetadata><Property FormalName=\"Out Words\" Value=\"ends here\"/></DescriptiveMetadata>"
        "<ContentItem><MediaType FormalName=\"Text\"/><DataContent>River rising fast</DataContent></ContentItem>"
        "<ContentItem Href=\"Audio/Clip.WAV\"><MediaType FormalName=\"Audio\"/></ContentItem>"
        "<ContentItem Href=\"Audio/Clip.aiff\"><MediaType FormalName=\"Audio\"/></ContentItem>"
        "<NewsComponent><Role FormalName=\"Main\"/><ContentItem Href=\"Pics/Main.JPG\"><MediaType FormalName=\"Photo\"/>"
        "</ContentItem></NewsComponent><NewsComponent><Role FormalName=\"Preview\"/><ContentItem "
        "Href=\"Pics/Preview.jpg\"><MediaType FormalName=\"Photo\"/></ContentItem></NewsComponent>"
        "</NewsComponent></NewsItem></NewsML>");
    const auto first = process(config, version1, QStringLiteral("wire-1.xml"));
    ASSERT_TRUE(first);
    auto stored = news.GetStory(first->Reference());
    EXPECT_EQ(stored->Title(), QStringLiteral("[W] Flood warning"));
    EXPECT_EQ(stored->Author(), QStringLiteral("Jo Reporter"));
    EXPECT_EQ(stored->OutCue(), QStringLiteral("ends here"));
    EXPECT_TRUE(stored->Body().contains(QStringLiteral("River rising fast")));
    EXPECT_EQ(stored->flags() & sfAsCaptured, sfAsCaptured);
    EXPECT_EQ(stored->ExternalReference(), QStringLiteral("wire-1.xml"));

    // A G2 item with the custom block, written to a file as the story polling hands it over.
    const QString version2 = QStringLiteral(
        "<?xml version=\"1.0\"?><newsMessage xmlns=\"http://iptc.org/std/nar/2006-10-01/\"><itemSet>"
        "<newsItem standard=\"NewsML-G2\" guid=\"urn:item:1\"><itemMeta><itemClass qcode=\"ninat:text\"/>"
        "<pubStatus qcode=\"stat:usable\"/><title>Storm hits coast</title></itemMeta><contentMeta>"
        "<urgency>4</urgency></contentMeta><contentSet>"
        "<remoteContent rendition=\"rnd:highRes\" contenttype=\"image/png\" href=\"Pics/B.png\"/>"
        "<remoteContent href=\"Audio/Report.MP3\"/></contentSet>"
        "<quensorCustom><guid>{G-1}</guid><priority>7</priority><flags>0</flags><body>  Custom body  </body>"
        "<notes>N</notes><cut>CUT1</cut><startDate>45000.5</startDate><externalReference>EXT</externalReference>"
        "<confirmationURL>http://127.0.0.1/confirm?id=1</confirmationURL></quensorCustom>"
        "</newsItem></itemSet></newsMessage>");
    const QString file = location + QStringLiteral("/storm.xml");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(version2.toUtf8());
    }
    const auto second = process(config, version2, file, file);
    ASSERT_TRUE(second);
    stored = news.GetStory(second->Reference());
    EXPECT_EQ(stored->Title(), QStringLiteral("[W] Storm hits coast"));
    EXPECT_EQ(stored->GUID(), QStringLiteral("{G-1}"));
    // The custom block's priority 7 goes before the item's own urgency of 4.
    EXPECT_EQ(stored->Priority(), 7);
    // The flags of the custom block stand as given, so this story lacks the captured mark that the
    // first document's story received.
    EXPECT_EQ(stored->flags(), 0);
    EXPECT_EQ(stored->Body(), QStringLiteral("Custom body"));
    EXPECT_EQ(stored->Notes(), QStringLiteral("N"));
    EXPECT_EQ(stored->Cut(), QStringLiteral("CUT1"));
    // The date is a count of days from 30 December 1899: 45000 days lead to 15 March 2023, and the
    // half day to noon.
    EXPECT_EQ(stored->StartDate(), QDateTime(QDate(2023, 3, 15), QTime(12, 0)));
    // An item with an id is known by it (and its version) wherever it came from.
    EXPECT_EQ(stored->ExternalReference(), QStringLiteral("urn:item:1"));

    // A document that cannot be read makes nothing and clears the processing flag.
    host.transitions.clear();
    EXPECT_FALSE(process(config, QStringLiteral("<NewsML><broken document that never closes"), {}, {}));
    EXPECT_EQ(host.transitions, (QList<bool>{true, false}));

    QStringList kinds;
    QStringList sources;
    for (const QString &request : downloader.requests()) {
        kinds << GetParameterValue(request, QStringLiteral("Reference"));
        sources << GetParameterValue(request, QStringLiteral("SourceFileName"));
    }
    // The requests of both stories in the order they were sent. The second story's confirmation
    // goes out before its picture and its audio, and the unreadable document adds nothing.
    EXPECT_EQ(kinds, (QStringList{"WEBATTACH", "WEBAUDIO", "NEWSMLCONFIRM", "WEBATTACH", "WEBAUDIO"}));
    EXPECT_EQ(sources, (QStringList{"http://127.0.0.1/media/Pics/Preview.jpg", "http://127.0.0.1/media/Audio/Clip.WAV",
                                    "http://127.0.0.1/confirm?id=1", "http://127.0.0.1/media/Pics/B.png",
                                    "http://127.0.0.1/media/Audio/Report.MP3"}));
}

// A NewsML item is filed once, whatever file name brings it; a new version of it is a new story. Each
// story is created when it is captured, whatever date the agency gave the item.
TEST_P(StoryProcessorTest, NewsMLItemIsFiledOnceUnderAnyFileName)
{
    OPEN_NEWS_WITH_PLAYOUT();
    cSourceConfig config;
    configureWireSource(config);
    config.TextConfiguration().TextFormat = 1;
    // The elements carry the prefix ns0 here, while the item in the case before used a default
    // namespace, so the reader may not depend on how the names are written. Empty attributes make
    // an item without an id.
    const auto g2 = [](const QString &attributes, const QString &title) {
        return QStringLiteral("<?xml version=\"1.0\"?><ns0:newsMessage xmlns:ns0=\"http://iptc.org/std/nar/2006-10-01/\">"
                              "<ns0:itemSet><ns0:newsItem standard=\"NewsML-G2\" %1><ns0:itemMeta>"
                              "<ns0:itemClass qcode=\"icls:text\"/><ns0:versionCreated>2013-04-02T10:00:00Z"
                              "</ns0:versionCreated><ns0:title>%2</ns0:title></ns0:itemMeta><ns0:contentSet>"
                              "<ns0:inlineData contenttype=\"text/plain\">Body of the story, long enough.</ns0:inlineData>"
                              "</ns0:contentSet></ns0:newsItem></ns0:itemSet></ns0:newsMessage>")
            .arg(attributes, title);
    };
    const QString v1 = g2(QStringLiteral("guid=\"tag:wire,2013:A\" version=\"1\""), QStringLiteral("Version one"));
    const QString v2 = g2(QStringLiteral("guid=\"tag:wire,2013:A\" version=\"2\""), QStringLiteral("Version two"));
    const QString anonymous = g2(QString(), QStringLiteral("No id"));
    struct Step { const char *file; QString document; bool newStory; const char *title; };
    // The order matters, because each step meets the stories filed by those before it. Version 1
    // is new once and then found again under another name and under its own; version 2 is new; an
    // item without an id cannot be recognised and is filed each time.
    const Step steps[] = {
        {"first.xml", v1, true, "[W] Version one"},
        {"copy-of-first.xml", v1, false, "[W] Version one"},
        {"first.xml", v1, false, "[W] Version one"},
        {"second.xml", v2, true, "[W] Version two"},
        {"no-id.xml", anonymous, true, "[W] No id"},
        {"no-id-again.xml", anonymous, true, "[W] No id"},
    };
    // A second of slack here and at the upper bound allows for stored times that do not keep
    // fractions of a second.
    const QDateTime start = QDateTime::currentDateTime().addSecs(-1);
    QList<qint32> references;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.file);
        const QString file = location + QLatin1Char('/') + QLatin1String(step.file);
        {
            // The file is closed at the end of this block, so its content is written out before
            // the processor is given its name.
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(step.document.toUtf8());
        }
        const qint64 before = news.GetLastItemReference(nitStory);
        const auto story = process(config, step.document, file, file);
        ASSERT_TRUE(story);
        // References grow, so one above the last reference before the step belongs to a new story.
        // A repeated item still succeeds and returns the story filed earlier, whose reference is
        // not above it.
        EXPECT_EQ(story->Reference() > before, step.newStory);
        EXPECT_EQ(news.GetLastItemReference(nitStory) > before, step.newStory);
        const auto stored = news.GetStory(story->Reference());
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->Title(), QString::fromUtf8(step.title));
        EXPECT_GE(stored->Created(), start);
        EXPECT_LE(stored->Created(), QDateTime::currentDateTime().addSecs(1));
        // The document gives its time in UTC, so the stored date is turned to UTC first; otherwise
        // the result would depend on the time zone of the machine.
        EXPECT_EQ(stored->StartDate().toUTC(), QDateTime(QDate(2013, 4, 2), QTime(10, 0), Qt::UTC)) << "the agency's date";
        references << story->Reference();
    }
    EXPECT_EQ(references[1], references[0]);
    EXPECT_EQ(references[2], references[0]);
    EXPECT_NE(references[3], references[0]);
    EXPECT_NE(references[5], references[4]);
}

// The outcome of a run tells a text that makes no story (its reason, no error number: no retry would
// change it) from a story the database did not take (the engine's reason and its error number), which
// the source keeps to file again.
TEST_P(StoryProcessorTest, TheOutcomeTellsATextThatMakesNoStoryFromADatabaseRefusal)
{
    OPEN_NEWS_WITH_PLAYOUT();
    cSourceConfig wire;
    configureWireSource(wire);
    wire.TextConfiguration().MinimumStorySize = 70;
    cSourceConfig newsML;
    configureWireSource(newsML);
    newsML.TextConfiguration().TextFormat = 1;
    const QString story = QStringLiteral("Header line\r\n\r\n") + QString(80, 'y');
    // Makes the database refuse each new story from then on. SQLite takes the refusal in the
    // trigger itself, while PostgreSQL needs a function first, which the trigger then calls. The
    // message "stories refused" is the same in both, so one expected reason serves both engines.
    const auto refuseStories = [&] {
        if (GetParam() == Engine::SQLite)
            return sql()
                .executeNative("CREATE TRIGGER refuse_stories BEFORE INSERT ON Stories "
                               "BEGIN SELECT RAISE(ABORT, 'stories refused'); END")
                .has_value();
        return sql().executeNative("CREATE FUNCTION refuse_stories() RETURNS trigger AS $$ "
                                   "BEGIN RAISE EXCEPTION 'stories refused'; END $$ LANGUAGE plpgsql")
               && sql().executeNative("CREATE TRIGGER refuse_stories BEFORE INSERT ON stories "
                                      "FOR EACH ROW EXECUTE FUNCTION refuse_stories()");
    };
    struct Case
    {
        const char *name;
        // A reference to one of the two configurations above, which outlive the table.
        cSourceConfig &config;
        QString captured;
        bool refuseFirst;
        bool ok;
        bool databaseRefused;
        QString reason;   // the reason, or a part of it
    };
    const Case cases[] = {
        {"a story is filed", wire, story, false, true, false, QString()},
        {"a text too short", wire, QString(70, 'x'), false, false, false, QStringLiteral("Text less than minimum size")},
        {"an unreadable NewsML document", newsML, QStringLiteral("<NewsML><broken document that never closes"), false,
         false, false, QStringLiteral("couldn't load NewsML string data")},
        {"a story the database refuses", wire, story, true, false, true, QStringLiteral("stories refused")},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // The trigger is not dropped again, so the row that sets it has to come last: a row after
        // it could not file a story.
        if (row.refuseFirst)
            ASSERT_TRUE(refuseStories());
        std::shared_ptr<cNewsStory> filed;
        cStoryProcessor processor(host, row.config, news, location + QStringLiteral("/Temp"));
        const StoryOutcome outcome = processor.ProcessStory(filed, row.captured, QString(), QString());
        EXPECT_EQ(outcome.ok, row.ok);
        EXPECT_EQ(bool(outcome), row.ok);
        EXPECT_EQ(outcome.databaseRefused(), row.databaseRefused);
        if (row.reason.isEmpty())
            EXPECT_TRUE(outcome.reason.isEmpty()) << outcome.reason.toStdString();
        else
            EXPECT_TRUE(outcome.reason.contains(row.reason)) << outcome.reason.toStdString();
        if (row.databaseRefused) {
            EXPECT_NE(outcome.errorCode, platform::DbError::None);
            // The number must be the one the connection reports for its last error, so it is
            // compared before the case runs anything else on that connection.
            EXPECT_EQ(outcome.errorCode, news.ADOConnection()->lastError().number);
            // The reason shows under one of the two names only: as a refusal of the database here,
            // and in the other branch as a refusal of the text. For a filed story the reason is
            // empty, so both are.
            EXPECT_EQ(outcome.databaseRefusal(), outcome.reason);
            EXPECT_TRUE(outcome.textRefusal().isEmpty());
        } else {
            EXPECT_EQ(outcome.errorCode, platform::DbError::None);
            EXPECT_TRUE(outcome.databaseRefusal().isEmpty());
            EXPECT_EQ(outcome.textRefusal(), outcome.reason);
        }
        if (row.ok) {
            ASSERT_TRUE(filed);
            EXPECT_GT(filed->Reference(), 0);
        }
    }
}

// The cases run once for each engine, with the engine in the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, StoryProcessorTest, ::testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<Engine>>);

} // namespace
