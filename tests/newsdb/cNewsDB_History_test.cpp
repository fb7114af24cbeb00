// The edit history of a news database on both engines.
#include <gtest/gtest.h>

#include "NewsDbTestSupport.h"
#include "ScratchDatabase.h"
#include "TestHome.h"

#include "newsdb/cNewsDB.h"
#include "platform/directory/DirectoryUser.h"
#include "platform/sql/DbConnection.h"

#include <QDateTime>

using namespace newsdbtest;
using testsupport::Engine;

namespace {

// One history entry copied out of the recordset, so that a test can index and compare entries
// after the cursor has moved past them.
struct Row
{
    qint32 itemType;
    qint32 itemReference;
    QString loginName;
    QString computerName;
    QString notes;
    QDateTime actionDate;
};

// Walks the cursor forward once and copies each row. A missing recordset gives an empty vector,
// just as a query without matches does, so a test that must tell the two apart asks has_value()
// itself.
std::vector<Row> rowsOf(std::optional<platform::DbRecordset> rows)
{
    std::vector<Row> result;
    if (!rows)
        return result;
    for (; !rows->eof(); rows->moveNext())
        result.push_back({rows->value("ItemType").toInt(), rows->value("ItemReference").toInt(),
                          rows->value("LoginName").toString(), rows->value("ComputerName").toString(),
                          rows->value("Notes").toString(), rows->value("ActionDate").toDateTime()});
    return result;
}

// The fixture leaves the database unopened: each test opens its own, which lets one of them begin
// with a cNewsDB that has never had a database.
class HistoryTest : public ::testing::TestWithParam<Engine>
{
protected:
    InputBoxAnswerer answerer;
    cNewsDB news;
};

TEST_P(HistoryTest, RowsAreFoundByItemUserAndWorkstation)
{
    QUENSOR_SCRATCH_DB(db, GetParam());
    ASSERT_EQ(news.OpenNewsDatabase(testsupport::makeScratchFolder("history"), db.serverText(), db.name(), natEdit), 0);
    // Only the rows of this test (an opening may file a welcome story).
    ASSERT_TRUE(news.ADOConnection()->execute("DELETE FROM [EditHistory]"));

    // Built as local time on purpose: at one hour ahead of UTC this noon has to come back from the
    // table as 11:00:00.
    const QDateTime noon(QDate(2024, 3, 5), QTime(12, 0, 0), Qt::LocalTime);
    ASSERT_TRUE(news.AddToEditHistory(nitStory, 12, noon, "O'Brien", "Story Saved"));
    ASSERT_TRUE(news.AddToEditHistory(nitStory, 13, noon, "editor", "Story Saved"));
    ASSERT_TRUE(news.AddToEditHistory(nitAudio, 12, noon, "editor", "Audio Deleted"));
    // No date: now. No login and no current user: the workstation's user.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    // This call has to come before SetCurrentUser(): afterwards an empty login is filled with the
    // current user's name, as the bulletin row shows.
    ASSERT_TRUE(news.AddToEditHistory(nitStory, 12, QDateTime(), "", "It's done; \"quoted\""));
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);
    auto user = std::make_shared<DirectoryUser>();
    user->SetLoginName("jdoe");
    news.SetCurrentUser(user);
    ASSERT_TRUE(news.AddToEditHistory(nitBulletin, 3, noon, "", "Bulletin Saved"));

    // nitUnknown with the other arguments left out filters nothing. The rows come in the order
    // they were added, not by date: all[3] is dated now, yet stands before all[4] from 2024.
    const std::vector<Row> all = rowsOf(news.GetEditHistory(nitUnknown));
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0].loginName, "O'Brien");
    EXPECT_EQ(all[0].computerName, news.ComputerName());
    // Stored in UTC: the clock readings of noon local time moved to UTC.
    EXPECT_EQ(all[0].actionDate.toString("yyyy-MM-dd HH:mm:ss"),
              noon.toUTC().toString("yyyy-MM-dd HH:mm:ss"));
    EXPECT_EQ(all[3].loginName, news.WorkstationUserName());
    EXPECT_EQ(all[3].notes, "It's done; \"quoted\"");
    // The date and time parts are relabelled as UTC without being shifted, so that the comparison
    // with the two UTC bounds is not off by the local offset.
    const QDateTime stored(all[3].actionDate.date(), all[3].actionDate.time(), Qt::UTC);
    // The lower bound loses its milliseconds, so a stored time cut to whole seconds still passes:
    // 10:00:04.700 becomes 10:00:04.000.
    EXPECT_GE(stored, before.addMSecs(-before.time().msec()));
    EXPECT_LE(stored, after);
    EXPECT_EQ(all[4].loginName, "jdoe");

    // A reference of 0 and an empty login or computer leave that filter out. "Every story"
    // therefore finds the two rows of story 12 and the one of story 13.
    const struct
    {
        const char *name;
        enNewsItemType type;
        qint32 reference;
        QString login;
        QString computer;
        std::vector<QString> notes;
    } cases[] = {
        {"story 12, oldest first", nitStory, 12, {}, {}, {"Story Saved", "It's done; \"quoted\""}},
        {"every story", nitStory, 0, {}, {}, {"Story Saved", "Story Saved", "It's done; \"quoted\""}},
        {"a name with a quote", nitUnknown, 0, "O'Brien", {}, {"Story Saved"}},
        {"names compare without case", nitUnknown, 0, "EDITOR", {}, {"Story Saved", "Audio Deleted"}},
        {"audio by user", nitAudio, 0, "editor", {}, {"Audio Deleted"}},
        {"workstation", nitBulletin, 0, {}, news.ComputerName(), {"Bulletin Saved"}},
        {"another workstation", nitUnknown, 0, {}, "elsewhere", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Row> rows = rowsOf(news.GetEditHistory(c.type, c.reference, c.login, c.computer));
        std::vector<QString> notes;
        for (const Row &row : rows)
            notes.push_back(row.notes);
        // The whole list is compared, so a row too many, a row missing or a different order fails
        // the case; the trace names which one, and the remaining cases still run.
        EXPECT_EQ(notes, c.notes);
    }
}

// Covers both ways of having no database, never opened and closed again. Reading must then give no
// recordset at all, not an empty one.
TEST_P(HistoryTest, NothingWithoutADatabase)
{
    EXPECT_FALSE(news.AddToEditHistory(nitStory, 1, QDateTime(), "x", "y"));
    EXPECT_FALSE(news.GetEditHistory(nitStory).has_value());
    QUENSOR_SCRATCH_DB(db, GetParam());
    ASSERT_EQ(news.OpenNewsDatabase(testsupport::makeScratchFolder("closed"), db.serverText(), db.name(), natEdit), 0);
    news.CloseNewsDatabase();
    EXPECT_FALSE(news.AddToEditHistory(nitStory, 1, QDateTime(), "x", "y"));
    EXPECT_FALSE(news.GetEditHistory(nitStory).has_value());
}

INSTANTIATE_TEST_SUITE_P(Engines, HistoryTest, ::testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<Engine>>);

} // namespace
