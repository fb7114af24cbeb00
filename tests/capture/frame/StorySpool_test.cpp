// The spool of items the news database could not take: owner-only, in arrival order across restarts,
// whole items only, and an unreadable one set aside rather than lost.
#include "capture/frame/StorySpool.h"

#include "TestHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr QFile::Permissions kOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                       | QFile::WriteOther | QFile::ExeOther;

} // namespace

TEST(StorySpool, ItemsComeBackWholeInArrivalOrderAcrossRestarts)
{
    const QString folder = testsupport::makeScratchFolder("spool") + "/Source01-Spool";
    const QString text = QString::fromUtf8("ZCZC Stra\u00dfe \"gesperrt\"\r\n\x01 body\r\nNNNN");
    {
        StorySpool spool(folder);
        EXPECT_EQ(spool.Count(), 0);
        ASSERT_FALSE(spool.Append({{"CapturedText", text}}).isEmpty());
        ASSERT_FALSE(spool.Append({{"CapturedText", "second"}, {"Extra", ""}}).isEmpty());
    }
    EXPECT_EQ(QFileInfo(folder).permissions() & kOthers, 0);
    StorySpool again(folder);   // as after a restart
    ASSERT_FALSE(again.Append({{"CapturedText", "third"}}).isEmpty());
    const QStringList waiting = again.Waiting();
    ASSERT_EQ(waiting.size(), 3);
    QStringList texts;
    for (const QString &name : waiting) {
        EXPECT_EQ(QFileInfo(folder + "/" + name).permissions() & kOthers, 0) << name.toStdString();
        const std::optional<StorySpool::Item> item = again.Read(name);
        ASSERT_TRUE(item.has_value());
        texts << item->value("CapturedText");
    }
    EXPECT_EQ(texts, (QStringList{text, "second", "third"}));
    EXPECT_EQ(again.Read(waiting[1])->value("Extra", "missing"), QString());

    // A filed item goes; a later one still comes after every item that waits.
    EXPECT_TRUE(again.Remove(waiting[0]));
    const QString fourth = again.Append({{"CapturedText", "fourth"}});
    EXPECT_EQ(again.Waiting(), (QStringList{waiting[1], waiting[2], fourth}));
}

TEST(StorySpool, AnUnreadableItemIsSetAsideAndOtherFilesAreNoItems)
{
    const QString folder = testsupport::makeScratchFolder("spool-bad") + "/Spool";
    StorySpool spool(folder);
    const QString good = spool.Append({{"CapturedText", "good"}});
    ASSERT_FALSE(good.isEmpty());
    struct Case
    {
        const char *name;
        QByteArray bytes;
        bool listed;
    };
    const Case cases[] = {
        {"000000500000.item", "{\"CapturedText\": ", true},         // cut short
        {"000000500001.item", "[\"not\", \"an object\"]", true},
        {"notes.txt", "{}", false},
        {".000000000007.item.part", "{}", false},                 // a write that never ended
        {"12.item", "{}", false},
    };
    for (const Case &c : cases)
        ASSERT_TRUE(testsupport::writeFile(folder + "/" + c.name, c.bytes));
    const QStringList waiting = spool.Waiting();
    ASSERT_EQ(waiting.size(), 3);
    EXPECT_EQ(waiting.first(), good);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(waiting.contains(c.name), c.listed);
        if (!c.listed)
            continue;
        EXPECT_FALSE(spool.Read(c.name).has_value());
        const QString kept = spool.SetAside(c.name);
        ASSERT_FALSE(kept.isEmpty());
        EXPECT_EQ(testsupport::readFile(kept), c.bytes);
    }
    EXPECT_EQ(spool.Waiting(), QStringList{good});
    // Numbers set aside are not given again.
    EXPECT_GT(spool.Append({{"CapturedText", "later"}}), QString("000000500001.item"));
}

// Appending does not list the folder for every item, yet an item put there by anyone else is never
// overwritten: the next number is looked for again.
TEST(StorySpool, AnItemWrittenBesideTheSpoolIsNeverOverwritten)
{
    const QString folder = testsupport::makeScratchFolder("spool-beside") + "/Source01-Spool";
    StorySpool spool(folder);
    const QString first = spool.Append({{"CapturedText", "first"}});
    ASSERT_EQ(first, QString("000000000001.item"));
    QFile beside(folder + "/000000000002.item");
    ASSERT_TRUE(beside.open(QIODevice::WriteOnly));
    beside.write("{\"CapturedText\": \"beside\"}");
    beside.close();
    const QString next = StorySpool(folder).Append({{"CapturedText", "next"}});
    EXPECT_EQ(next, QString("000000000003.item"));
    EXPECT_EQ(spool.Read("000000000002.item")->value("CapturedText"), QString("beside"));
    EXPECT_EQ(spool.Waiting(), (QStringList{first, "000000000002.item", next}));
}
