// The set-aside list of a source: three failures running, for the same reason, set an item aside.
#include "capture/sources/SetAsideList.h"

#include "TestHome.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

// countFailure() gives true on the failure that completes three checks with adjacent numbers and
// one reason. Each row runs on a list of its own, so no count carries over.
TEST(SetAsideListTest, ThreeChecksRunningWithOneReasonSetAnItemAside)
{
    struct Failure { qint64 check; const char *reason; bool setsAside; };
    struct Case { const char *name; std::vector<Failure> failures; };
    // In the last row check 3 is absent, so the count of two from checks 1 and 2 is lost: check 4
    // counts as the first again, 5 as the second, and 6 sets the item aside.
    const Case cases[] = {
        {"three checks running", {{1, "short", false}, {2, "short", false}, {3, "short", true}}},
        {"the same check counts once", {{1, "short", false}, {1, "short", false}, {2, "short", false}, {3, "short", true}}},
        {"another reason starts again",
         {{1, "short", false}, {2, "broken", false}, {3, "broken", false}, {4, "broken", true}}},
        {"a check without the failure starts again",
         {{1, "short", false}, {2, "short", false}, {4, "short", false}, {5, "short", false}, {6, "short", true}}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        SetAsideList list;
        for (const Failure &failure : row.failures)
            EXPECT_EQ(list.countFailure("key", failure.reason, failure.check), failure.setsAside) << failure.check;
    }
    // Without forget() the failure at check 3 would be the third running and give true.
    SetAsideList list;
    list.countFailure("key", "short", 1);
    list.countFailure("key", "short", 2);
    list.forget("key");
    EXPECT_FALSE(list.countFailure("key", "short", 3)) << "a story filed in between starts the count again";
}

TEST(SetAsideListTest, ALocalFileIsMovedAndEveryItemRecordedWithItsReason)
{
    const QString folder = testsupport::makeScratchFolder("aside-source");
    const QString inbox = testsupport::makeScratchFolder("aside-inbox");
    const QString listFile = folder + "/Source1-SetAside.txt";
    SetAsideList list;
    list.Load(listFile, folder + "/Source1-SetAside");
    // The same file name is set aside twice under different keys, "0$..." and "1$...", so the
    // second move meets a file of that name in the target folder.
    for (int copy = 0; copy < 2; ++copy) {
        ASSERT_TRUE(testsupport::writeFile(inbox + "/empty.txt", QByteArray()));
        // The tab in the reason is deliberate: tabs separate the fields of the list file, so it
        // must be recorded as a space, as the last check of this test shows.
        EXPECT_TRUE(list.setAside(QString::number(copy) + "$" + inbox + "/empty.txt", "Text less than\tminimum size",
                                  inbox + "/empty.txt"));
        EXPECT_FALSE(QFile::exists(inbox + "/empty.txt"));
    }
    EXPECT_TRUE(QFile::exists(folder + "/Source1-SetAside/empty.txt"));
    EXPECT_TRUE(QFile::exists(folder + "/Source1-SetAside/empty-1.txt")) << "a name taken there gets a number";
    // An item without a local path, here a remote file, is only recorded; there is nothing to
    // move.
    EXPECT_TRUE(list.setAside("-1$5:/in/broken.xml", "couldn't load NewsML File"));

    // A second list loaded from the same file shows that the records outlast the object that wrote
    // them.
    SetAsideList again;
    again.Load(listFile, folder + "/Source1-SetAside");
    EXPECT_TRUE(again.Contains("0$" + inbox + "/empty.txt"));
    EXPECT_TRUE(again.Contains("-1$5:/in/broken.xml"));
    // The key is matched whole, with its prefix: the bare path is not found though
    // "-1$5:/in/broken.xml" is.
    EXPECT_FALSE(again.Contains("/in/broken.xml"));
    const QStringList lines = QString::fromUtf8(testsupport::readFile(listFile)).split('\n', Qt::SkipEmptyParts);
    // Two lines for the copies of empty.txt and one for broken.xml, in the order they were set
    // aside. Only the end of a line is compared, so what stands before the key is left open.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith("\t0$" + inbox + "/empty.txt\tText less than minimum size")) << lines[0].toStdString();
}
