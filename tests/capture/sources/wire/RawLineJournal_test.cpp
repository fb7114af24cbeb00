// The raw line journal on its own: what is appended is read back in order and whole after a reopen; a
// journal cut at any byte of its last record (a power cut mid-write), or back to its last sync, is read
// back without a half record, and a story cut from it is never half or doubled; a torn mark falls back to
// the other copy; compaction keeps the rest; a full file system refuses a record whole.
#include "TestHome.h"
#include "WaitUntil.h"

#include "capture/sources/wire/RawLineJournal.h"
#include "capture/sources/wire/cWireCapture.h"
#include "platform/text/AnsiText.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cstring>

#include <sys/mount.h>
#include <unistd.h>

namespace {

QString journalPath(const QString &name)
{
    return testsupport::homeDir() + "/" + name + "-Journal";
}

QByteArray readRest(RawLineJournal &journal)
{
    QByteArray all;
    for (QByteArray bytes = journal.Read(7); !bytes.isEmpty(); bytes = journal.Read(7))
        all += bytes;
    return all;
}

bool truncateFile(const QString &path, qint64 size)
{
    return ::truncate(QFile::encodeName(path).constData(), size) == 0;
}

// A small tmpfs that a test fills: needs the right to mount (we run the tests as root).
class SmallFs
{
public:
    SmallFs() : folder(testsupport::homeDir() + "/smallfs")
    {
        QDir().mkpath(folder);
        m_mounted = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=256k") == 0;
    }
    ~SmallFs()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    void fill() const
    {
        QFile file(folder + "/filler");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (file.write(block) == block.size() && file.flush()) {
        }
    }
    bool empty() const { return QFile::remove(folder + "/filler"); }

    const QString folder;

private:
    bool m_mounted = false;
};

QByteArray story(int number)
{
    return "ZCZC STORY " + QByteArray::number(number) + "\r\nThe bridge stayed shut.\r\nNNNN\r\n";
}

// The capture's source: keeps the stories cut.
struct StoryList : iWireCaptureHost
{
    QStringList stories;

    std::pair<QString, QString> StoryMarkers() const override
    {
        return std::pair(QStringLiteral("ZCZC"), QStringLiteral("NNNN"));
    }
    void BounceChunk(const QString &) override {}
    QString DisplayText() const override { return {}; }
    void SetDisplayText(const QString &) override {}
    // What the line leaves between two stories makes none.
    void StoryReceived(const WireStory &story) override
    {
        if (!story.rawText.trimmed().isEmpty())
            stories << story.rawText;
    }
    bool SpoolFull() const override { return false; }
    void HoldPort(bool) override {}
    bool LineBytesWaiting() const override { return false; }
    void StepEnded() override {}
    void ShowConfigurationError(const QString &) override {}
    void WriteSourceLog(const QString &, qint32, qint32) override {}
};

// Cuts what the journal holds into stories, as the capture does, and returns them.
QStringList cutStories(RawLineJournal &journal, const QByteArray &more = {})
{
    StoryList cut;
    cWireCapture capture(cut);
    capture.Reset(journal.ConsumedOffset());
    for (QByteArray bytes = journal.Read(64); !bytes.isEmpty(); bytes = journal.Read(64))
        capture.DataReceived(platform::fromAnsi(bytes));
    if (!more.isEmpty()) {
        EXPECT_TRUE(journal.Append(more));
        capture.DataReceived(platform::fromAnsi(journal.Read(1 << 20)));
    }
    testsupport::waitUntil([&] { return !capture.Splitting(); }, 10000);
    return cut.stories;
}

} // namespace

TEST(RawLineJournal, WhatIsAppendedIsReadBackInOrderAfterAReopenFromItsMark)
{
    const QString path = journalPath("order");
    QByteArray all;
    {
        RawLineJournal journal;
        ASSERT_TRUE(journal.Open(path));
        for (int i = 0; i < 50; ++i) {
            const QByteArray bytes = QByteArray(i % 13 + 1, char('a' + i % 26));
            ASSERT_TRUE(journal.Append(bytes));
            all += bytes;
        }
        EXPECT_EQ(journal.EndOffset(), all.size());
        EXPECT_EQ(readRest(journal), all);
        EXPECT_FALSE(journal.HasUnread());
        ASSERT_TRUE(journal.SetConsumed(100));
        // Never back, and the read does not go again over what is kept elsewhere.
        EXPECT_TRUE(journal.SetConsumed(40));
        EXPECT_EQ(journal.ConsumedOffset(), 100);
    }
    RawLineJournal again;
    ASSERT_TRUE(again.Open(path));
    EXPECT_EQ(again.ConsumedOffset(), 100);
    EXPECT_EQ(again.ReadOffset(), 100);
    EXPECT_EQ(readRest(again), all.mid(100));
    again.RewindToConsumed();
    EXPECT_EQ(again.Read(5), all.mid(100, 5));
    // Marked past what was read: the next read starts at the mark.
    ASSERT_TRUE(again.SetConsumed(200));
    EXPECT_EQ(again.Read(3), all.mid(200, 3));
    const quint64 id = again.Id();
    again.Close();
    RawLineJournal third;
    ASSERT_TRUE(third.Open(path));
    EXPECT_EQ(third.Id(), id);
}

TEST(RawLineJournal, AJournalCutAtAnyByteOfItsLastRecordLosesOnlyThatRecordAndCutsNoHalfStory)
{
    const QString path = journalPath("cut");
    const QString whole = path + ".whole";
    qint64 lastRecordAt = 0;
    {
        RawLineJournal journal;
        ASSERT_TRUE(journal.Open(whole));
        ASSERT_TRUE(journal.Append(story(1) + story(2).left(20)));
        ASSERT_TRUE(journal.Append(story(2).mid(20) + story(3)));
        lastRecordAt = journal.SizeOnDisk();
        // The last record ends a story and begins another.
        ASSERT_TRUE(journal.Append(story(4) + story(5).left(12)));
    }
    const qint64 size = QFileInfo(whole).size();
    for (qint64 cut = lastRecordAt; cut <= size; ++cut) {
        SCOPED_TRACE(cut);
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(whole, path));
        ASSERT_TRUE(truncateFile(path, cut));
        RawLineJournal journal;
        ASSERT_TRUE(journal.Open(path));
        const bool lastWhole = cut == size;
        EXPECT_EQ(journal.EndOffset(), story(1).size() + story(2).size() + story(3).size()
                                           + (lastWhole ? story(4).size() + 12 : 0));
        // What follows the last whole story waits for the line's next bytes: here the rest of story 4.
        const QByteArray next = lastWhole ? story(5).mid(12) : story(4) + story(5);
        const QStringList stories = cutStories(journal, next);
        ASSERT_EQ(stories.size(), 5);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(stories.at(i), QString::fromLatin1(story(i + 1).mid(4, story(i + 1).size() - 10)));
    }
}

TEST(RawLineJournal, APowerCutBackToTheLastSyncKeepsWhatWasSyncedAndATornMarkFallsBackToTheOther)
{
    const QString path = journalPath("power");
    qint64 synced = 0;
    {
        RawLineJournal journal;
        ASSERT_TRUE(journal.Open(path));
        ASSERT_TRUE(journal.Append(story(1) + story(2)));
        ASSERT_TRUE(journal.Append(story(3)));
        EXPECT_EQ(journal.UnsyncedBytes(), story(1).size() + story(2).size() + story(3).size());
        ASSERT_TRUE(journal.Sync());
        EXPECT_EQ(journal.UnsyncedBytes(), 0);
        EXPECT_GE(journal.SyncCount(), 1u);
        synced = journal.SizeOnDisk();
        readRest(journal);
        ASSERT_TRUE(journal.SetConsumed(story(1).size()));
        ASSERT_TRUE(journal.SetConsumed(story(1).size() + story(2).size()));
        ASSERT_TRUE(journal.Append(story(4)));
    }
    // The newer mark copy torn: the older one stands.
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The marks are the header's two slots of 24 bytes from byte 24; the second write went to slot 0.
        ASSERT_TRUE(file.seek(24 + 3));
        ASSERT_EQ(file.write("\xff\xfe", 2), 2);
    }
    ASSERT_TRUE(truncateFile(path, synced));
    RawLineJournal journal;
    ASSERT_TRUE(journal.Open(path));
    EXPECT_EQ(journal.ConsumedOffset(), story(1).size());
    EXPECT_EQ(readRest(journal), story(2) + story(3));
}

TEST(RawLineJournal, CompactionKeepsTheRestAndItsOffsets)
{
    const QString path = journalPath("compact");
    RawLineJournal journal;
    ASSERT_TRUE(journal.Open(path));
    journal.SetLimit(64 * 1024);
    QByteArray all;
    for (int i = 0; all.size() < 200 * 1024; ++i) {
        all += story(i);
        ASSERT_TRUE(journal.Append(story(i)));
    }
    const qint64 before = journal.SizeOnDisk();
    EXPECT_EQ(journal.Read(150 * 1024), all.left(150 * 1024));
    ASSERT_TRUE(journal.SetConsumed(140 * 1024));
    EXPECT_LT(journal.SizeOnDisk(), before - 100 * 1024) << "the consumed part was not given back";
    EXPECT_FALSE(QFile::exists(path + ".new"));
    EXPECT_EQ(journal.ReadOffset(), 150 * 1024);
    EXPECT_EQ(readRest(journal), all.mid(150 * 1024));
    ASSERT_TRUE(journal.Append("tail"));
    EXPECT_EQ(journal.Read(10), "tail");
    journal.Close();
    RawLineJournal again;
    ASSERT_TRUE(again.Open(path));
    EXPECT_EQ(again.ConsumedOffset(), 140 * 1024);
    EXPECT_EQ(readRest(again), all.mid(140 * 1024) + "tail");
}

TEST(RawLineJournal, AFileThatIsNoJournalIsMovedAsideAndANewOneMade)
{
    const QString path = journalPath("foreign");
    QFile::remove(path + ".unreadable");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("ZCZC not a journal at all, but some text someone left here\r\n");
    }
    RawLineJournal journal;
    ASSERT_TRUE(journal.Open(path));
    EXPECT_FALSE(journal.HasUnread());
    EXPECT_TRUE(QFile::exists(path + ".unreadable"));
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}

TEST(RawLineJournal, AFullFileSystemRefusesARecordWholeAndTakesItOnceThereIsRoom)
{
    const SmallFs disk;
    if (!disk.mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    const QString mount = disk.folder;
    RawLineJournal journal;
    ASSERT_TRUE(journal.Open(mount + "/Settings-Journal"));
    ASSERT_TRUE(journal.Append(story(1)));
    ASSERT_NO_FATAL_FAILURE(disk.fill());
    const qint64 size = journal.SizeOnDisk();
    QString error;
    // Past what a partly filled page could still take.
    EXPECT_FALSE(journal.Append(QByteArray(64 * 1024, 'y'), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(journal.SizeOnDisk(), size);
    EXPECT_EQ(QFileInfo(mount + "/Settings-Journal").size(), size);
    ASSERT_TRUE(disk.empty());
    ASSERT_TRUE(journal.Append(story(2)));
    journal.Close();
    RawLineJournal again;
    ASSERT_TRUE(again.Open(mount + "/Settings-Journal"));
    EXPECT_EQ(readRest(again), story(1) + story(2));
}

// The reader takes from the line only what the journal has room for: the line's bytes are read straight
// into room reserved on disk and written as one record, whatever else fills the disk meanwhile; a disk with
// no room for a record leaves the line unread, the file as before.
TEST(RawLineJournal, TheLineIsReadOnlyIntoRoomReservedOnDisk)
{
    const SmallFs disk;
    if (!disk.mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    const QString path = disk.folder + "/Settings-Journal";
    RawLineJournal journal;
    ASSERT_TRUE(journal.Open(path));
    // The second record needs pages of its own.
    const QByteArray second(8 * 1024, 'z');
    QByteArray line = story(1) + second + QByteArray(64 * 1024, 'y');
    int reads = 0;
    // The line as read(2) gives it: at most what is asked for.
    const auto readLine = [&](char *into, qint64 room) {
        ++reads;
        const qint64 got = std::min<qint64>(room, line.size());
        std::memcpy(into, line.constData(), size_t(got));
        line.remove(0, got);
        return got;
    };
    RawLineJournal::LineRead read = journal.AppendRead(readLine, story(1).size());
    ASSERT_EQ(read.got, story(1).size()) << read.error.toStdString();
    // Room for the next record is taken before the read, and holds once the disk is full.
    read = journal.AppendRead([&](char *into, qint64 room) {
        disk.fill();
        return readLine(into, room);
    }, second.size());
    ASSERT_EQ(read.got, second.size()) << read.error.toStdString();
    EXPECT_TRUE(read.unwritten.isEmpty());
    const qint64 size = journal.SizeOnDisk();
    read = journal.AppendRead(readLine, 64 * 1024);
    EXPECT_TRUE(read.noRoom);
    EXPECT_TRUE(read.error.contains("has no room on disk")) << read.error.toStdString();
    EXPECT_EQ(reads, 2) << "the line was read without room for its bytes";
    EXPECT_EQ(line.size(), 64 * 1024);
    EXPECT_EQ(journal.SizeOnDisk(), size);
    EXPECT_EQ(QFileInfo(path).size(), size);
    ASSERT_TRUE(disk.empty());
    read = journal.AppendRead(readLine, 64 * 1024);
    EXPECT_EQ(read.got, 64 * 1024) << read.error.toStdString();
    journal.Close();
    RawLineJournal again;
    ASSERT_TRUE(again.Open(path));
    EXPECT_EQ(readRest(again), story(1) + second + QByteArray(64 * 1024, 'y'));
}
