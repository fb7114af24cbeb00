// The spool of items the news database could not take: owner-only, in arrival order across restarts,
// whole items only, and an unreadable one set aside rather than lost.
#include "capture/frame/StorySpool.h"

#include "ChildProgram.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>

#include <signal.h>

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

namespace {

QString spoolLog(const QString &folder)
{
    return folder + "/Items.log";
}

QStringList texts(const StorySpool &spool)
{
    QStringList all;
    for (const QString &name : spool.Waiting())
        all << spool.Read(name).value_or(StorySpool::Item{{"CapturedText", "(unreadable)"}}).value("CapturedText");
    return all;
}

QMap<qint64, int> filedCounts(const QString &database)
{
    QMap<qint64, int> counts;
    for (const QByteArray &line : testsupport::readFile(database).split('\n'))
        if (!line.isEmpty())
            ++counts[line.toLongLong()];
    return counts;
}

// Reads the writer's "kept N" lines until one says target or more; the last number it kept.
qint64 keptUntil(QProcess &writer, qint64 target)
{
    qint64 last = 0;
    QByteArray pending;
    while (last < target) {
        if (!writer.canReadLine() && !writer.waitForReadyRead(60000))
            return last;
        while (writer.canReadLine()) {
            const QByteArray line = writer.readLine().trimmed();
            if (line.startsWith("kept "))
                last = line.mid(5).toLongLong();
        }
    }
    return last;
}

} // namespace

// A program keeping a spool, killed at random moments while it appends, files and removes items, and
// started again: every item whose append returned is in the spool or filed, none is filed twice, every
// waiting item reads back whole and in order, and no name is given to a second item.
TEST(StorySpool, AKillAtAnyMomentLosesNothingAndFilesNothingTwice)
{
    const QString home = testsupport::makeScratchFolder("spool-kill");
    const QString folder = home + "/Source01-Spool";
    const QString database = home + "/filed";
    const QString writerProgram = QCoreApplication::applicationDirPath() + "/quensor_spool_writer";
    QRandomGenerator random(QRandomGenerator::global()->generate());
    const quint32 seed = random.generate();
    SCOPED_TRACE("seed " + std::to_string(seed));
    QMap<QString, QString> numberOfName;
    qint64 kept = 0;
    constexpr int kKills = 8;
    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill + 1));
        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start(writerProgram, {folder, database, QString::number(seed + kill)});
        ASSERT_TRUE(writer.waitForStarted(30000)) << writer.errorString().toStdString();
        const qint64 target = kept + random.bounded(1, 400);
        ASSERT_GE(keptUntil(writer, target), target) << "the writer ended: " << writer.exitCode();
        ::kill(pid_t(writer.processId()), SIGKILL);
        ASSERT_TRUE(writer.waitForFinished(30000));
        ASSERT_EQ(writer.exitStatus(), QProcess::CrashExit);
        kept = QByteArray(testsupport::readFile(home + "/kept")).trimmed().toLongLong();
        ASSERT_GE(kept, target);

        const QMap<qint64, int> filed = filedCounts(database);
        const StorySpool spool(folder);
        const QStringList waiting = spool.Waiting();
        QList<qint64> numbers;
        for (const QString &name : waiting) {
            const std::optional<StorySpool::Item> item = spool.Read(name);
            ASSERT_TRUE(item.has_value()) << name.toStdString();
            const QByteArray body = item->value("Body").toLatin1();
            EXPECT_EQ(QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex(), item->value("Sum").toLatin1())
                << name.toStdString() << " is not whole";
            const QString number = item->value("Number");
            if (numberOfName.contains(name))
                EXPECT_EQ(numberOfName[name], number) << name.toStdString() << " was given to a second item";
            numberOfName[name] = number;
            numbers << number.toLongLong();
        }
        EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
        for (auto it = filed.cbegin(); it != filed.cend(); ++it)
            EXPECT_EQ(it.value(), 1) << it.key() << " filed more than once";
        // A kill between a commit and its item's removal leaves the oldest item filed and waiting.
        for (qsizetype i = 1; i < numbers.size(); ++i)
            EXPECT_FALSE(filed.contains(numbers[i])) << numbers[i] << " is filed and waits behind others";
        for (qint64 number = 1; number <= kept; ++number)
            EXPECT_TRUE(filed.contains(number) || numbers.contains(number)) << number << " was lost";
        if (HasFailure())
            return;
    }
    QProcess drain;
    drain.start(writerProgram, {folder, database, "drain"});
    ASSERT_TRUE(testsupport::programEnded(drain));
    EXPECT_EQ(StorySpool(folder).Count(), 0);
    const QMap<qint64, int> filed = filedCounts(database);
    for (qint64 number = 1; number <= kept; ++number)
        EXPECT_EQ(filed.value(number), 1) << number;
}

// A write cut short (a kill or a power cut mid-write) leaves its record part-written at the log's end:
// cut at every byte of the last record, the log reads back the items before it whole and nothing of
// it, and the next write takes the rest off, kept in "Set aside", and goes on after the whole records.
TEST(StorySpool, ALogCutAtAnyByteOfItsLastRecordReadsBackWithoutAHalfItem)
{
    struct Case
    {
        const char *what;
        bool lastIsARemoval;
        QStringList before;   // what waits without the last record
        QStringList after;    // what waits with it whole
    };
    const Case cases[] = {
        {"item", false, {"first", "second"}, {"first", "second", "third"}},
        {"removal", true, {"first", "second", "third"}, {"second", "third"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString whole = testsupport::makeScratchFolder(QString("spool-cut-") + c.what) + "/Spool";
        StorySpool spool(whole);
        const QString first = spool.Append({{"CapturedText", "first"}});
        ASSERT_FALSE(spool.Append({{"CapturedText", "second"}}).isEmpty());
        qint64 beforeLast = QFileInfo(spoolLog(whole)).size();
        ASSERT_FALSE(spool.Append({{"CapturedText", "third"}}).isEmpty());
        if (c.lastIsARemoval) {
            beforeLast = QFileInfo(spoolLog(whole)).size();
            ASSERT_TRUE(spool.Remove(first));
        }
        const QByteArray bytes = testsupport::readFile(spoolLog(whole));
        ASSERT_EQ(texts(spool), c.after);
        ASSERT_GT(bytes.size(), beforeLast);
        for (qint64 cut = beforeLast; cut <= bytes.size(); ++cut) {
            SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(bytes.size()));
            const QString folder =
                testsupport::makeScratchFolder(QString("spool-cut-") + c.what + "-" + QString::number(cut)) + "/Spool";
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_TRUE(testsupport::writeFile(spoolLog(folder), bytes.left(cut)));
            StorySpool cutSpool(folder);
            const QStringList expected = cut == bytes.size() ? c.after : c.before;
            EXPECT_EQ(texts(cutSpool), expected);
            // The next item follows the whole ones, under a name not given before.
            const QStringList names = cutSpool.Waiting();
            const QString next = cutSpool.Append({{"CapturedText", "next"}});
            ASSERT_FALSE(next.isEmpty());
            EXPECT_GT(next, names.last());
            EXPECT_EQ(texts(cutSpool), expected + QStringList{"next"});
            const QStringList setAside = QDir(folder + "/Set aside").entryList(QDir::Files);
            const bool torn = cut != beforeLast && cut != bytes.size();
            EXPECT_EQ(setAside.size(), torn ? 1 : 0) << setAside.join(", ").toStdString();
            if (torn && setAside.size() == 1)
                EXPECT_EQ(testsupport::readFile(folder + "/Set aside/" + setAside.first()), bytes.mid(beforeLast, cut - beforeLast));
            if (HasFailure())
                return;
        }
    }
}

// What another process does to a spool this one holds open is seen at the next call: its log put in place
// by a rename over the one held open, removed, or the whole folder made again.
TEST(StorySpool, AChangeAnotherProcessMadeIsSeenAtTheNextCall)
{
    enum class Change { LogRenamedOver, LogRemoved, FolderMadeAgain };
    struct Case
    {
        const char *what;
        Change change;
        QStringList after;
    };
    const Case cases[] = {
        {"log renamed over", Change::LogRenamedOver, {"other one", "other two"}},
        {"log removed", Change::LogRemoved, {}},
        {"folder made again", Change::FolderMadeAgain, {"other one", "other two"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString scratch = testsupport::makeScratchFolder(QString("spool-changed-") + QString::number(int(c.change)));
        const QString folder = scratch + "/Spool";
        StorySpool spool(folder);
        ASSERT_FALSE(spool.Append({{"CapturedText", "mine"}}).isEmpty());
        ASSERT_EQ(texts(spool), QStringList{"mine"});
        StorySpool other(scratch + "/Other");
        ASSERT_FALSE(other.Append({{"CapturedText", "other one"}}).isEmpty());
        ASSERT_FALSE(other.Append({{"CapturedText", "other two"}}).isEmpty());
        switch (c.change) {
        case Change::LogRenamedOver:
            ASSERT_TRUE(QFile::copy(spoolLog(other.Folder()), spoolLog(folder) + ".new"));
            ASSERT_EQ(std::rename(qPrintable(spoolLog(folder) + ".new"), qPrintable(spoolLog(folder))), 0);
            break;
        case Change::LogRemoved:
            ASSERT_TRUE(QFile::remove(spoolLog(folder)));
            break;
        case Change::FolderMadeAgain:
            ASSERT_TRUE(QDir(folder).removeRecursively());
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_TRUE(QFile::copy(spoolLog(other.Folder()), spoolLog(folder)));
            break;
        }
        EXPECT_EQ(texts(spool), c.after);
        // And the next item follows what is there now.
        ASSERT_FALSE(spool.Append({{"CapturedText", "next"}}).isEmpty());
        EXPECT_EQ(texts(StorySpool(folder)), c.after + QStringList{"next"});
    }
}

// A station upgrades with items waiting in the one file per item form: they are filed first, in their
// order, and later items follow them in the log under later numbers.
TEST(StorySpool, AnOldFolderOfOneFilePerItemIsStillReadAndComesFirst)
{
    const QString folder = testsupport::makeScratchFolder("spool-old") + "/Source01-Spool";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QStringList old{"000000000007.item", "000000000008.item", "000000000011.item"};
    for (const QString &name : old)
        ASSERT_TRUE(testsupport::writeFile(folder + "/" + name,
                                           "{\n    \"CapturedText\": \"old " + name.left(12).toLatin1() + "\"\n}\n"));
    const QDateTime before = QFileInfo(folder + "/" + old[0]).lastModified();
    StorySpool spool(folder);
    ASSERT_EQ(spool.Waiting(), old);
    EXPECT_EQ(spool.Written(old[0]), before);
    EXPECT_EQ(spool.Size(old[0]), QFileInfo(folder + "/" + old[0]).size());
    const QString next = spool.Append({{"CapturedText", "new"}});
    EXPECT_EQ(next, QString("000000000012.item"));
    EXPECT_FALSE(QFileInfo::exists(folder + "/" + next));
    EXPECT_EQ(texts(spool), (QStringList{"old 000000000007", "old 000000000008", "old 000000000011", "new"}));

    EXPECT_TRUE(spool.Remove(old[0]));
    EXPECT_FALSE(QFileInfo::exists(folder + "/" + old[0]));
    EXPECT_FALSE(spool.Remove(old[0]));
    EXPECT_EQ(spool.Waiting(), (QStringList{old[1], old[2], next}));
    EXPECT_TRUE(spool.Remove(next));
    EXPECT_FALSE(spool.Remove(next));
    EXPECT_EQ(spool.Waiting(), (QStringList{old[1], old[2]}));
    EXPECT_EQ(spool.Append({{"CapturedText", "later"}}), QString("000000000013.item"));
}

// An item reads back as the JSON reader reads its bytes, whatever form they take: the spool's own
// compact form with every kind of escape, other spacing, repeated keys, values that are no text, and
// bytes that are not UTF-8. And any text goes in and comes back whole.
TEST(StorySpool, AnItemReadsBackAsItsJsonSays)
{
    const QString folder = testsupport::makeScratchFolder("spool-forms") + "/Spool";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray forms[] = {
        R"({})",
        R"({"CapturedText":"plain"})",
        R"({"CapturedText":"a\"b\\c\/d\be\ff\ng\rh\ti\u0001j\u00e9\u20ACk","Notes":""})",
        "{\"CapturedText\":\"Stra\xc3\x9f" "e \xf0\x9f\x93\xbb\"}",
        R"({"CapturedText":"\ud83d\udcfb"})",
        R"({"CapturedText":"\ud83d"})",
        R"({"CapturedText":"a\\","Notes":"b\\\"c\\"})",
        R"({ "CapturedText" : "spaced" })",
        R"({"CapturedText":"one","CapturedText":"two"})",
        R"({"CapturedText":12})",
        "{\"CapturedText\":\"raw\tcontrol\"}",
        "{\"CapturedText\":\"bad \xff byte\"}",
        "{\"CapturedText\":\"cut \xc3\"}",
        R"({"CapturedText":"\x"})",
        R"({"CapturedText":"\u12G4"})",
        R"({"CapturedText":"end"} )",
        R"({"CapturedText":"end"}x)",
        R"({"CapturedText":"open)",
    };
    int number = 100;
    for (const QByteArray &bytes : forms) {
        SCOPED_TRACE(bytes.toPercentEncoding().constData());
        const QString name = QString("0000000%1.item").arg(number++, 5, 10, QChar('0'));
        ASSERT_TRUE(testsupport::writeFile(folder + "/" + name, bytes));
        std::optional<StorySpool::Item> expected;
        QJsonParseError parsed;
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &parsed);
        if (parsed.error == QJsonParseError::NoError && document.isObject()) {
            expected.emplace();
            const QJsonObject object = document.object();
            for (auto it = object.constBegin(); it != object.constEnd() && expected; ++it) {
                if (!it.value().isString())
                    expected.reset();
                else
                    expected->insert(it.key(), it.value().toString());
            }
        }
        EXPECT_EQ(StorySpool(folder).Read(name), expected);
    }

    const QString texts[] = {QString(), "\"quoted\" \\ back\\slash /", QString("\x01\x1f\x7f\r\n\t end"),
                             QString::fromUtf8("Stra\u00dfe \u20ac \U0001F4FB"), QString(QChar(0)) + "after a nul"};
    StorySpool spool(testsupport::makeScratchFolder("spool-texts") + "/Spool");
    for (const QString &text : texts) {
        const QString name = spool.Append({{"CapturedText", text}, {"Notes", text + text}});
        ASSERT_FALSE(name.isEmpty());
        EXPECT_EQ(spool.Read(name), (StorySpool::Item{{"CapturedText", text}, {"Notes", text + text}}));
    }
    // A text that is not valid UTF-16 reads back as the JSON writer and reader make it.
    const QString lone = QString(QChar(0xD83D)) + "lone \"surrogate\"";
    const QByteArray json = QJsonDocument(QJsonObject{{"CapturedText", lone}}).toJson(QJsonDocument::Compact);
    const QString roundTrip = QJsonDocument::fromJson(json).object().value("CapturedText").toString();
    const QString name = spool.Append({{"CapturedText", lone}});
    ASSERT_FALSE(name.isEmpty());
    EXPECT_EQ(spool.Read(name), (StorySpool::Item{{"CapturedText", roundTrip}}));
}

// The spool's bound is counted in the bytes its items take on disk: what waits adds up to the log's
// records, a filed item gives its bytes back, and a log that held nothing but filed items is emptied.
TEST(StorySpool, TheBytesOfTheWaitingItemsAreWhatTheyTakeOnDisk)
{
    const QString folder = testsupport::makeScratchFolder("spool-bytes") + "/Spool";
    StorySpool spool(folder);
    const QString story = QString(4000, QLatin1Char('x'));
    QStringList names;
    for (int i = 0; i < 400; ++i)
        names << spool.Append({{"CapturedText", story}, {"JournalEnd", QString::number(i)}});
    qint64 waiting = 0;
    for (const QString &name : names) {
        EXPECT_GT(spool.Size(name), story.size());
        waiting += spool.Size(name);
    }
    const qint64 header = 20;
    EXPECT_EQ(waiting + header, QFileInfo(spoolLog(folder)).size());
    ASSERT_TRUE(spool.Remove(names.first()));
    EXPECT_EQ(spool.Size(names.first()), 0);
    EXPECT_FALSE(spool.Written(names.first()).isValid());
    EXPECT_TRUE(spool.Written(names.last()).isValid());
    for (const QString &name : names.mid(1))
        ASSERT_TRUE(spool.Remove(name));
    EXPECT_EQ(spool.Count(), 0);
    EXPECT_EQ(QFileInfo(spoolLog(folder)).size(), header);
    EXPECT_GT(spool.Append({{"CapturedText", "after"}}), names.last());
}

// A log whose filed items are most of it is written again with what waits alone: the waiting items keep
// their names, order and texts, also for a copy of the spool that reads the folder afresh (as after a
// restart: the same folder under another path), and later items follow them.
TEST(StorySpool, ALogOfMostlyFiledItemsIsWrittenAgainWithWhatWaits)
{
    const QString folder = testsupport::makeScratchFolder("spool-compact") + "/Spool";
    StorySpool spool(folder);
    const QString oldest = spool.Append({{"CapturedText", "waits throughout"}});
    const QString story = QString(100 * 1024, QLatin1Char('r'));
    QString newest;
    for (int i = 0; i < 100; ++i) {
        const QString name = spool.Append({{"CapturedText", story + QString::number(i)}});
        ASSERT_FALSE(name.isEmpty());
        if (i < 99)
            ASSERT_TRUE(spool.Remove(name));
        else
            newest = name;
    }
    // 10 MB appended, all but 100 KB of it filed.
    EXPECT_LT(QFileInfo(spoolLog(folder)).size(), 5 * 1024 * 1024);
    EXPECT_EQ(spool.Waiting(), (QStringList{oldest, newest}));
    const StorySpool afresh(folder + "/.");
    EXPECT_EQ(afresh.Waiting(), (QStringList{oldest, newest}));
    EXPECT_EQ(texts(afresh), (QStringList{"waits throughout", story + "99"}));
    const QString later = spool.Append({{"CapturedText", "later"}});
    EXPECT_GT(later, newest);
    EXPECT_EQ(texts(afresh), (QStringList{"waits throughout", story + "99", "later"}));
    EXPECT_TRUE(spool.Remove(oldest));
    EXPECT_EQ(afresh.Waiting(), (QStringList{newest, later}));
}
