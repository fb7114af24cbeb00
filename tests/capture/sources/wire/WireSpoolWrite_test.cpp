// A wire source of the capture program, run without any window, whose news database refuses stories
// while its spool cannot be written either (the disk full): the stories that came meanwhile are held, not
// dropped, and filed once and in order when the disk and the database take them again.
#include <gtest/gtest.h>

#include "tests/capture/CaptureProgramRun.h"
#include "tests/capture/StationEngineTest.h"
#include "../HeadlessSources.h"
#include "ScratchDatabase.h"
#include "../WireTestPeers.h"

#include <QDir>
#include <QFile>

using namespace capturetest;

namespace {

class WireSpoolWriteTest : public OneWireSource<HeadlessSources>
{
protected:
    WireSpoolWriteTest()
        : OneWireSource("spoolwrite", InputBoxes::Answered)
    {
    }
};

} // namespace

TEST_P(WireSpoolWriteTest, StoriesTheSpoolCannotBeWrittenForAreHeldAndFiledInOrderLater)
{
    if (database.isEmpty())
        return;
    cSourceRunner *source = startProgram();
    ASSERT_TRUE(source);

    // The spool's folder cannot be made: a plain file stands in its place, as a full disk refuses it.
    const QString spool = source->Spool().SpoolFolder();
    QDir(spool).removeRecursively();
    ASSERT_TRUE(testsupport::writeFile(spool, "not a folder"));
    ASSERT_NO_FATAL_FAILURE(refuse(true));
    ASSERT_TRUE(pair.write(wireStory(1) + wireStory(2) + wireStory(3)));
    ASSERT_TRUE(waitFor([] { return debugLog().contains("A wire story could not be kept for the News Database"); }, 20000));
    EXPECT_EQ(source->Status().Lamp(), cSourceRunner::ledRed);
    EXPECT_TRUE(filedWireStories(database).isEmpty());

    ASSERT_TRUE(QFile::remove(spool));
    ASSERT_NO_FATAL_FAILURE(refuse(false));
    ASSERT_TRUE(waitFor([&] { return filedWireStories(database).size() >= 3; }, 20000))
        << debugLog().right(3000).toStdString();
    // Another story behind them goes in too, once.
    ASSERT_TRUE(pair.write(wireStory(4)));
    ASSERT_TRUE(waitFor([&] { return filedWireStories(database).size() >= 4; }, 20000));
    EXPECT_EQ(filedWireStories(database), (QList<int>{1, 2, 3, 4}));
    ASSERT_TRUE(waitFor([&] { return source->Status().Lamp() == cSourceRunner::ledGreen; }));
}

INSTANTIATE_ON_ENGINES(WireSpoolWriteTest);
