// Two sources of one capture program, run without any window, taking turns: a wire source's backlog
// waits in its spool (left there by an earlier run) while the news database refuses stories, and once the
// database takes them again a story folder source files its story while that backlog is being filed,
// before the backlog's last story. The backlog is sized from this machine's own rate of filing a spooled
// backlog, measured on a small one in the same run, so that filing it takes about twice as long as the
// folder source needs for its story (a tick of its check, its settle wait and the filing: a second or two
// of the clock whatever the machine, with the polling shortened): whether the folder story comes before
// the backlog's end is then decided by the sources taking turns, not by how fast this machine files. On
// both engines.
#include <gtest/gtest.h>

#include "../StationEngineTest.h"
#include "HeadlessSources.h"

#include "capture/frame/StorySpool.h"
#include "capture/frame/cSettings.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsStory.h"
#include "platform/sql/DbConnection.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

using namespace capturetest;
using testsupport::Engine;

namespace {

// The backlog takes this long at the rate measured: about twice what the folder source needs for its story
// (a tick of its check, its settle wait and the filing).
constexpr double kBacklogSeconds = 4.0;
constexpr int kMeasured = 100;
constexpr int kFewestStories = 300;
constexpr int kMostStories = 8000;

class SourceTurnTakingTest : public WireAndFolderStation<HeadlessSources>
{
protected:
    SourceTurnTakingTest()
        : WireAndFolderStation("turns")
    {
    }

    // The wire source's spool folder, beside its slot file.
    static QString wireSpoolFolder()
    {
        cSettings settings;
        settings.ReadSettings(kProfile);
        const QFileInfo slot(settings.SourceIniFile(1));
        return slot.path() + "/" + slot.completeBaseName() + "-Spool";
    }

    // Wire stories from first on, as a run left them in the spool: each as the line brought it (the text
    // between its markers).
    static void spoolStories(const QString &spoolFolder, int first, int count)
    {
        StorySpool spool(spoolFolder);
        for (int number = first; number < first + count; ++number) {
            const QByteArray line = wireStory(number);
            const QString text = QString::fromLatin1(line.mid(4, line.size() - 4 - 6));   // "ZCZC", "NNNN\r\n"
            ASSERT_FALSE(spool.Append({{"CapturedText", text}}).isEmpty());
        }
    }

    // The database refuses every new story (a trigger of its own), as a full or failing one would, or
    // takes them again.
    bool refuseStories(bool refuse)
    {
        platform::DbConnection connection;
        if (!connection.open(database))
            return false;
        if (GetParam() == Engine::SQLite)
            return connection
                .executeNative(refuse ? "CREATE TRIGGER hold_stories BEFORE INSERT ON Stories "
                                        "BEGIN SELECT RAISE(ABORT, 'stories held'); END"
                                      : "DROP TRIGGER hold_stories")
                .has_value();
        if (!refuse)
            return connection.executeNative("DROP TRIGGER hold_stories ON stories").has_value();
        return connection
                   .executeNative("CREATE OR REPLACE FUNCTION hold_stories() RETURNS trigger AS $$ BEGIN "
                                  "RAISE EXCEPTION 'stories held'; END $$ LANGUAGE plpgsql")
                   .has_value()
               && connection
                      .executeNative("CREATE TRIGGER hold_stories BEFORE INSERT ON stories FOR EACH ROW "
                                     "EXECUTE FUNCTION hold_stories()")
                      .has_value();
    }
};

} // namespace

TEST_P(SourceTurnTakingTest, AFolderStoryIsFiledWhileAWireBacklogIsBeingFiled)
{
    if (database.isEmpty())
        return;
    // This machine's rate of filing a spooled backlog, measured on a small one through the same path.
    shortenPolling();
    const QString spoolFolder = wireSpoolFolder();
    ASSERT_NO_FATAL_FAILURE(spoolStories(spoolFolder, 1, kMeasured));
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.program().NewsDatabase());
    QElapsedTimer clock;
    int filed = 0;
    qint64 lastMs = 0;
    QObject::connect(program.program().NewsDatabase(), &cNewsDB::StorySaved, [&](qint32, cNewsStory *story, bool) {
        if (!story || !story->Title().startsWith("WIRE STORY "))
            return;
        if (filed++ == 0)
            clock.start();
        lastMs = clock.elapsed();
    });
    ASSERT_TRUE(program.beginSources());
    ASSERT_TRUE(program.source(1));
    program.source(1)->Spool().FileSpooledStories();
    ASSERT_TRUE(waitFor([&] { return filed >= kMeasured; }, 60000)) << filed;
    // From the first story filed to the last.
    const double perSecond = (kMeasured - 1) * 1000.0 / std::max<qint64>(lastMs, 1);
    const int stories = std::clamp(int(perSecond * kBacklogSeconds), kFewestStories, kMostStories);
    SCOPED_TRACE(std::to_string(stories) + " stories in the backlog, " + std::to_string(int(perSecond))
                 + " filed a second");
    ASSERT_TRUE(program.stop());

    // The backlog that a run left in the wire source's spool, each story as the line brought it (the text
    // between its markers), while the database refuses stories.
    ASSERT_NO_FATAL_FAILURE(spoolStories(spoolFolder, kMeasured + 1, stories));
    ASSERT_TRUE(refuseStories(true));
    ASSERT_TRUE(program.start() && program.beginSources());
    cSourceRunner *wire = program.source(1);
    ASSERT_TRUE(wire);
    cNewsDB *news = program.program().NewsDatabase();
    ASSERT_TRUE(news);
    ASSERT_EQ(wire->SpooledStoryCount(), stories);
    // The folder source's checks come at their steady tick once its first one (later, after a start) came.
    cSourceRunner *folderSource = program.source(2);
    ASSERT_TRUE(folderSource);
    const int firstCheck = folderSource->Polling().StoryTimer().interval();
    ASSERT_TRUE(waitFor([&] { return folderSource->Polling().StoryTimer().interval() != firstCheck; }, 30000));

    // Counted as the program saves them: asking the database every turn would take the program's time.
    QList<int> saved;
    QObject::connect(news, &cNewsDB::StorySaved, [&](qint32, cNewsStory *story, bool) {
        if (story && story->Title().startsWith("WIRE STORY "))
            saved << story->Title().mid(11).toInt();
        else if (story && story->Title() == "FOLDER STORY")
            saved << 0;
    });

    // The database takes stories again: the backlog's filing begins now, and the folder story comes.
    ASSERT_TRUE(refuseStories(false));
    wire->Spool().FileSpooledStories();
    QFile story(folder + "/folder.txt");
    ASSERT_TRUE(story.open(QIODevice::WriteOnly));
    story.write("FOLDER STORY\r\nA story from the folder source, long enough to be filed.\r\n");
    story.close();

    ASSERT_TRUE(waitFor([&] { return saved.contains(0); }, 60000)) << saved.size() << " wire stories filed";
    const qsizetype before = saved.indexOf(0);
    EXPECT_LT(before, stories) << "the folder story waited for the whole backlog";
    EXPECT_GT(before, 0) << "the backlog had not begun";
    saved.removeAll(0);

    ASSERT_TRUE(waitFor([&] { return saved.size() >= stories && wire->SpooledStoryCount() == 0; }, 60000))
        << saved.size() << " filed, " << wire->SpooledStoryCount() << " waiting";
    QList<int> expected;
    for (int number = kMeasured + 1; number <= kMeasured + stories; ++number)
        expected << number;
    EXPECT_TRUE(saved == expected) << "filed once each, in the order they came";
    EXPECT_EQ(filedWireStories(database).mid(kMeasured), expected);
}

INSTANTIATE_ON_ENGINES(SourceTurnTakingTest);
