// The news database's PostgreSQL server stopped under the capture program, run without any window: a wire
// story (over a pseudo-terminal fed by a writer process), a tweet and an RSS item wait in their spools, the
// lamps say so, and each is filed once the server is back. Alone, because it stops the server every test
// shares.
#include <gtest/gtest.h>

#include "../../newsdb/NewsDbTestSupport.h"
#include "../CaptureProgramRun.h"
#include "../sources/HeadlessSources.h"
#include "../sources/WireTestPeers.h"
#include "ScratchDatabase.h"

#include "common/GeneralFunctions.h"
#include "ScriptedPrompter.h"
#include "platform/sql/DbConnection.h"
#include "shared/CopyDataMessage.h"

#include <QProcess>
#include <QScopeGuard>

using namespace capturetest;

namespace {

// Runs the script's restart command, or with stop its stop command; True when it worked.
bool serverCommand(bool stop)
{
    QString command = qEnvironmentVariable("QUENSOR_TEST_PG_RESTART");
    if (stop)
        command.replace(" restart ", " stop ");
    QProcess process;
    process.start("sh", {"-c", command});
    return process.waitForFinished(120000) && process.exitCode() == 0;
}

// The titles of the stories in the database, oldest first; empty while the server is away.
QStringList titles(const QString &database)
{
    QStringList found;
    platform::DbConnection connection;
    if (!connection.open(database))
        return found;
    auto rows = connection.query("SELECT [Title] FROM [Stories] ORDER BY [Reference]");
    for (; rows && !rows->eof(); rows->moveNext())
        found << rows->value(0).toString();
    return found;
}

} // namespace

TEST(StoppedServer, AWireStoryATweetAndAnRSSItemWaitForTheServerAndAreFiledOnceItIsBack)
{
    if (!testsupport::requirePostgres("QUENSOR_TEST_PG_RESTART"))
        return;
    testsupport::prompts().clear();
    shortenSpoolRetry();
    const auto scratch = stationScratch(testsupport::Engine::PostgreSQL);
    const QString database = stationNewsDatabase(*scratch);
    ASSERT_FALSE(database.isEmpty());
    TerminalPair pair("stopped");
    ASSERT_TRUE(pair.make());
    writeSourceSlot(1, wireStories, pair.nearEnd);
    newsdbtest::InputBoxAnswerer answerer;
    HeadlessSources program;
    ASSERT_TRUE(program.start());
    // What the feed spool's lamp in the main window's status bar says; empty when it is not shown.
    QString feedSpoolText;
    QObject::connect(&program.program(), &cCaptureProgram::feedSpoolTextChanged,
                     [&](const QString &text) { feedSpoolText = text; });
    ASSERT_TRUE(program.beginSources());
    cSourceRunner *source = program.source(1);
    ASSERT_TRUE(source);
    cCaptureProgram &capture = program.program();
    const qsizetype before = titles(database).size();

    ASSERT_TRUE(serverCommand(true));
    // Whatever happens below, the other tests find the server running.
    const auto restart = qScopeGuard([] { serverCommand(false); });
    ASSERT_TRUE(pair.write(wireStory(1)));
    SendCopyData(capture.MessageHandle(), QString(),
                 "Reference=1 DataType=Tweet ScreenName=desk TweetID=21 DatePosted=2024-05-02T10:00:00Z "
                 "TweetText=\"Bridge closed by the flood\"",
                 0);
    QString rss = GeneralFunctions::AddParameter("Reference=2 Success=-1", "CreateDate", "2024-05-03T10:00:00Z");
    rss = GeneralFunctions::AddParameter(rss, "Title", "Harbour reopens");
    rss = GeneralFunctions::AddParameter(rss, "Body", "Ships sail again.");
    rss = GeneralFunctions::AddParameter(rss, "URL", "http://127.0.0.1:9/feed.xml");
    SendCopyData(capture.MessageHandle(), QString(), rss, 0);

    ASSERT_TRUE(waitFor([&] { return source->SpooledStoryCount() == 1 && capture.SpooledFeedItemCount() == 2; }, 30000))
        << source->SpooledStoryCount() << " " << capture.SpooledFeedItemCount();
    EXPECT_EQ(source->Status().Lamp(), cSourceRunner::ledYellow);
    EXPECT_TRUE(source->Status().LampText().startsWith("1 story waiting for the News Database"))
        << source->Status().LampText().toStdString();
    EXPECT_EQ(feedSpoolText, "2 stories waiting for the News Database");

    ASSERT_TRUE(serverCommand(false));
    ASSERT_TRUE(waitFor([&] { return titles(database).size() == before + 3; }, 60000)) << titles(database).join(", ").toStdString();
    const QStringList filed = titles(database).mid(before);
    EXPECT_TRUE(filed.contains("WIRE STORY 1")) << filed.join(", ").toStdString();
    // The feed items in the order they came.
    EXPECT_EQ(filed.indexOf("Bridge closed by the flood") + 1, filed.indexOf("Harbour reopens")) << filed.join(", ").toStdString();
    ASSERT_TRUE(waitFor([&] { return source->Status().Lamp() == cSourceRunner::ledGreen && feedSpoolText.isEmpty(); }, 20000));
    EXPECT_EQ(source->Status().LampText(), "Running OK");
    EXPECT_EQ(source->SpooledStoryCount(), 0);
    EXPECT_EQ(capture.SpooledFeedItemCount(), 0);
    ASSERT_TRUE(program.stop());
}
