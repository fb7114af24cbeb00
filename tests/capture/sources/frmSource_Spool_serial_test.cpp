// A wire source in the running capture program whose news database refuses stories (a trigger) keeps
// them in its spool, shows how many wait on its lamp and logs the reason once, and files them in the
// order they came once the database takes them again, also across a restart. Alone, because the wire
// source serves its bounce port on 6970 + its number.
#include <gtest/gtest.h>

#include "../../newsdb/NewsDbTestSupport.h"
#include "../CaptureProgramRun.h"
#include "ScratchDatabase.h"

#include "newsdb/cNewsDB.h"
#include "platform/prompt/PromptService.h"
#include "platform/sql/DbConnection.h"

#include <QTcpServer>
#include <QTreeWidget>
#include <QTcpSocket>

using namespace capturetest;
using testsupport::Engine;

namespace {

void titledWireSource(cSourceConfig &config)
{
    wireSource(config);
    cSourceText &text = config.TextConfiguration();
    text.story.SetRawPrefix(QStringLiteral("ZCZC"));
    text.story.SetRawSuffix(QStringLiteral("NNNN"));
    text.MinimumStorySize = 10;
    // The first line is the title, the rest the body.
    text.Title.Start = 1;
    text.Title.SetRawSuffix(QStringLiteral("{0D}{0A}"));
    text.Header.Start = 1;
    text.Header.SetRawSuffix(QStringLiteral("{0D}{0A}"));
}

QByteArray wireStory(const QByteArray &title)
{
    return "ZCZC " + title + "\r\nThe body of this story is long enough to be filed.\r\nNNNN\r\n";
}

class frmSourceSpoolTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        platform::PromptService::instance().clear();
        m_scratch = std::make_unique<testsupport::ScratchDatabase>(GetParam());
        database = stationNewsDatabase(*m_scratch);
        if (database.isEmpty())
            return;
        ASSERT_TRUE(feed.listen(QHostAddress::LocalHost, 0));
        writeSourceSlot(1, titledWireSource, "127.0.0.1:" + QString::number(feed.serverPort()));
    }

    bool startProgram()
    {
        peer = nullptr;
        if (!program.start() || !program.beginSources())
            return false;
        if (!waitFor([&] { return feed.hasPendingConnections(); }))
            return false;
        peer = feed.nextPendingConnection();
        return true;
    }

    bool send(const QByteArray &bytes) { return peer && peer->write(bytes) == bytes.size() && peer->flush(); }

    // The titles filed since the program made its database, oldest first.
    QStringList filed()
    {
        QStringList titles;
        platform::DbConnection connection;
        if (!connection.open(database))
            return titles;
        auto rows = connection.query("SELECT [Title] FROM [Stories] WHERE [SourceReference] > 0 ORDER BY [Reference]");
        for (; rows && !rows->eof(); rows->moveNext())
            titles << rows->value(0).toString();
        return titles;
    }

    void refuse(bool refused)
    {
        platform::DbConnection connection;
        ASSERT_TRUE(connection.open(database));
        if (refused)
            newsdbtest::refuseRows(connection, "Stories", "INSERT", "1=1");
        else
            newsdbtest::acceptRows(connection, "Stories", "INSERT");
    }

    // Declared first, so it goes last: after the program has closed the database.
    std::unique_ptr<testsupport::ScratchDatabase> m_scratch;
    QString database;
    newsdbtest::InputBoxAnswerer answerer;
    QTcpServer feed;
    QTcpSocket *peer = nullptr;   // the feed's child
    CaptureProgram program;
};

} // namespace

TEST_P(frmSourceSpoolTest, RefusedWireStoriesWaitAndAreFiledInOrderAcrossARestart)
{
    if (database.isEmpty())
        return;
    ASSERT_TRUE(startProgram());
    frmSource *source = program.source(1);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->StatusText(), "Running OK");

    ASSERT_NO_FATAL_FAILURE(refuse(true));
    ASSERT_TRUE(send(wireStory("First story") + wireStory("Second story")));
    ASSERT_TRUE(waitFor([&] { return source->SpooledStoryCount() == 2; }));
    EXPECT_EQ(source->StatusLamp(), frmSource::ledYellow);
    EXPECT_TRUE(source->StatusText().startsWith("2 stories waiting for the News Database"));
    // A click does not clear it: the stories still wait.
    source->imgStatus_Click();
    EXPECT_EQ(source->StatusLamp(), frmSource::ledYellow);
    EXPECT_EQ(occurrences(debugLog(), "The News Database did not take a story, it waits in"), 1);
    const QFileInfo folder(source->SpoolFolder());
    EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);
    EXPECT_TRUE(filed().isEmpty());

    // The program closes with the stories waiting; at the next start a third one comes behind them.
    ASSERT_TRUE(program.stop());
    ASSERT_TRUE(startProgram());
    source = program.source(1);
    ASSERT_TRUE(source);
    ASSERT_TRUE(send(wireStory("Third story")));
    ASSERT_TRUE(waitFor([&] { return source->SpooledStoryCount() == 3; }));
    EXPECT_TRUE(source->StatusText().startsWith("3 stories waiting for the News Database"));

    ASSERT_NO_FATAL_FAILURE(refuse(false));
    ASSERT_TRUE(waitFor([&] { return filed().size() == 3; }, 20000));
    EXPECT_EQ(filed(), (QStringList{"First story", "Second story", "Third story"}));
    ASSERT_TRUE(waitFor([&] { return source->StatusLamp() == frmSource::ledGreen; }));
    EXPECT_EQ(source->StatusText(), "Running OK");
    EXPECT_EQ(source->SpooledStoryCount(), 0);
    EXPECT_EQ(source->RecentItems()->topLevelItemCount(), 3);

    // With nothing waiting, a story goes straight in again.
    ASSERT_TRUE(send(wireStory("Fourth story")));
    ASSERT_TRUE(waitFor([&] { return filed().size() == 4; }));
    EXPECT_EQ(occurrences(debugLog(), "Every waiting story was filed in the News Database"), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, frmSourceSpoolTest, ::testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<Engine>>);
