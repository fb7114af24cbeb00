// The news database object's small members: creation state, debug level, daily log, last item filed
// and the audio edit check.
#include <gtest/gtest.h>

#include "NewsDbTestSupport.h"
#include "ScratchDatabase.h"
#include "TestHome.h"

#include "common/ADO_DatabaseFunctions.h"
#include "common/GeneralFunctions.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsDBSettings.h"
#include "platform/category/CategoryItem.h"
#include "platform/directory/DirectoryUser.h"
#include "platform/playout/PlaySysGeneral.h"
#include "platform/sql/DbConnection.h"

#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>

using namespace newsdbtest;
using testsupport::Engine;

namespace {

// Opens the settings window and closes it with its close box once it shows.
bool displayAndClose(cNewsDB &news)
{
    // The timer has to be set before the call, because a modal window keeps DisplaySettings from
    // returning. With a delay of zero it fires as soon as an event loop runs; if no modal window
    // is up by then, it closes nothing.
    QTimer::singleShot(0, [] {
        if (QWidget *window = QApplication::activeModalWidget())
            window->close();
    });
    return news.DisplaySettings("/tmp");
}

TEST(NewsDatabaseObject, StartsWithoutADatabase)
{
    cNewsDB news;
    EXPECT_FALSE(news.DatabaseInfo());
    EXPECT_FALSE(news.ADOConnection());
    EXPECT_FALSE(news.ISSqlServer());
    // The settings object exists from the start and points back to its owner, so callers can use
    // it before a database is opened.
    EXPECT_EQ(news.Settings()->NewsDB(), &news);
    EXPECT_EQ(news.StoryCategories()->Description(), "All Categories");
    EXPECT_EQ(news.StoryPriorities()->Description(), "All Priorities");
    EXPECT_EQ(news.AudioCategories()->Description(), "All News Audio");
    EXPECT_EQ(news.BulletinCategories()->Description(), "All Bulletin Categories");
    EXPECT_EQ(news.Destinations()->Description(), "All Destinations");
    EXPECT_FALSE(news.ValidateVEDatabase());
    // Reading the settings is expected to succeed without a connection, while validating the
    // database and showing the settings window both report false.
    EXPECT_TRUE(news.ReadDatabaseSettings());
    EXPECT_FALSE(displayAndClose(news));
    EXPECT_FALSE(news.CanAutoAlterAudio(9500));   // no playout audio object
}

TEST(NewsDatabaseObject, DebugModeIsTheLibrarysOwnLevel)
{
    cNewsDB news;
    const int programLevel = GeneralFunctions::DebugLevel();
    news.SetDebugMode(0);
    EXPECT_EQ(news.DebugMode(), 0);
    // DisplaySettings serves here only as a source of log lines. At level 0 the log must stay the
    // same byte for byte, so its content is kept for comparison; at level 10 the closing line of
    // the call must turn up.
    const QByteArray before = libraryDebugLog();
    displayAndClose(news);
    EXPECT_EQ(libraryDebugLog(), before);
    news.SetDebugMode(10);
    displayAndClose(news);
    EXPECT_TRUE(libraryDebugLog().contains("Finish cNewsDB:DisplaySettings"));
    // Going from 0 to 10 on the news object must leave the level of GeneralFunctions as it was:
    // the two are set apart from each other.
    EXPECT_EQ(GeneralFunctions::DebugLevel(), programLevel);
    news.SetDebugMode(5);
}

TEST(NewsDatabaseObject, DailyLogAndLastItemFiled)
{
    QUENSOR_SCRATCH_DB(db, Engine::SQLite);
    InputBoxAnswerer answerer;
    cNewsDB news;
    const QString location = testsupport::makeScratchFolder("daily");
    ASSERT_EQ(news.OpenNewsDatabase(location, db.serverText(), db.name(), natCapture), 0);

    ASSERT_TRUE(news.AppendToLog("Something happened"));
    // One file for each computer and day: on 1 June 2024 the name ends in ".20240601.log".
    QFile log(location + "/Logs/" + news.ComputerName() + "." + QDate::currentDate().toString("yyyyMMdd") + ".log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // The pattern is tied to the end of the text only, so entries that the opening itself may have
    // written earlier do no harm.
    EXPECT_TRUE(QRegularExpression("\\d\\d:\\d\\d:\\d\\d - Something happened\r\n$").match(text).hasMatch()) << text.toStdString();
    // The file stays open from one entry to the next: each entry is in it as soon as it is written, and a
    // file removed meanwhile is made again by the next.
    ASSERT_TRUE(news.AppendToLog("Something else"));
    log.close();
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Cuts off the text read before and then the time up to the first " - ", which leaves just the
    // new entry with its line end.
    EXPECT_EQ(QString::fromUtf8(log.readAll()).mid(text.size()).section(" - ", 1), "Something else\r\n");
    log.close();
    ASSERT_TRUE(QFile::remove(log.fileName()));
    ASSERT_TRUE(news.AppendToLog("After the file went"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString again = QString::fromUtf8(log.readAll());
    // Tied to both ends this time: the file made anew must hold this one entry and nothing of the
    // old content.
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d - After the file went\r\n$").match(again).hasMatch())
        << again.toStdString();

    const QDateTime filed(QDate(2024, 6, 1), QTime(9, 30, 15), Qt::LocalTime);
    // The time is filed as local time but stored as UTC without a zone mark. On a machine two
    // hours ahead of UTC, 09:30:15 is stored as 2024-06-01T07:30:15.
    const QString utc = filed.toUTC().toString("yyyy-MM-ddTHH:mm:ss");
    const struct
    {
        enNewsItemType type;
        const char *key;
    } kinds[] = {{nitStory, "Stories.LastItemFiledXML"}, {nitAudio, "Audio.LastItemFiledXML"},
                 {nitBulletin, "Bulletins.LastItemFiledXML"}};
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.key);
        news.SetLastItemFiled(kind.type, filed);
        // The "none" is only the default given to the reading, so getting it back means that there
        // is no row for the key.
        EXPECT_EQ(news.Settings()->DatabaseSetting(kind.key, "none").toString(), utc);
        // The zero date writes the empty text, which is the default: the row goes.
        news.SetLastItemFiled(kind.type, QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
        EXPECT_EQ(news.Settings()->DatabaseSetting(kind.key, "none").toString(), "none");
    }
    // An unknown kind must not write under any key. The count of 0 below proves this only because
    // every pass of the loop has ended by removing its own row.
    news.SetLastItemFiled(nitUnknown, filed);
    auto rows = news.ADOConnection()->query("SELECT COUNT(*) FROM [Settings] WHERE [Item] LIKE '%LastItemFiled%'");
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->value(0).toInt(), 0);
}

TEST(NewsDatabaseObject, AudioMayBeAlteredOnlyInTheAlterRangeAndByItsEditors)
{
    // Declared before news and so destroyed after it, as news is given its address.
    PlaySysGeneral playout;
    cNewsDB news;
    news.SetZephraDatabase(&playout);
    ASSERT_TRUE(news.PlayoutSysAudio());
    news.Settings()->SetAlterAudioRangeStart(9001);
    news.Settings()->SetAlterAudioRangeEnd(9999);

    auto restricted = std::make_shared<DirectoryUser>();
    restricted->SetLoginName("reporter");
    restricted->SetUserNumber(4);
    // Lies inside the alter range of 9001 to 9999 but covers only part of it: 9550 passes both
    // checks, while 9001 is in the alter range and still refused.
    restricted->MediaRights().AddRange(9500, 9599);
    auto administrator = std::make_shared<DirectoryUser>();
    administrator->SetUserNumber(1);
    administrator->SetIsAdministrator(true);
    // Chosen to tell the two checks apart. Item 9001 is outside these rights and yet allowed, so
    // the rights are skipped; item 1 is inside them and yet refused, so the alter range still
    // counts.
    administrator->MediaRights().AddRange(1, 2);

    const struct
    {
        const char *name;
        std::shared_ptr<DirectoryUser> user;
        qint32 mediaId;
        bool expected;
    } cases[] = {
        {"nobody logged in, in range", nullptr, 9001, true},
        {"nobody logged in, last of range", nullptr, 9999, true},
        {"nobody logged in, below range", nullptr, 9000, false},
        {"nobody logged in, above range", nullptr, 10000, false},
        {"user with the right", restricted, 9550, true},
        {"user without the right", restricted, 9001, false},
        {"administrator skips the rights", administrator, 9001, true},
        {"administrator still needs the range", administrator, 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // With a null user there are no rights to ask for, and the alter range alone decides, both
        // its ends included.
        news.SetCurrentUser(c.user);
        EXPECT_EQ(news.CanAutoAlterAudio(c.mediaId), c.expected);
    }
    news.SetZephraDatabase(nullptr);
    news.SetCurrentUser(nullptr);
    // The same call gave true in the first case, also with no user, so the absent playout object
    // alone turns it to false.
    EXPECT_FALSE(news.CanAutoAlterAudio(9001));
}

} // namespace
