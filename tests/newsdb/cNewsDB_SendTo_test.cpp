// Send-to locations on both engines: reading the list, looking one up, replacing the whole set.
#include "NewsDbPlayoutFixture.h"
#include "ScriptedPrompter.h"

#include "newsmodel/cSendTo.h"

using namespace newsdbtest;
using testsupport::Engine;

namespace {

// Saves lists of send-to locations built in memory, then reads them back through the getters and
// by a direct row count. A successful save replaces the stored set and writes the new row numbers
// into the caller's objects, so those objects are the tests' link to the rows. A failed save must
// leave both the table and the objects alone. Each test opens its databases with
// OPEN_NEWS_WITH_PLAYOUT before it uses news or sql().
class SendToTest : public NewsWithPlayoutTest
{
protected:
    static std::shared_ptr<cSendTo> location(const QString &description, enNewsItemType type)
    {
        auto sendTo = std::make_shared<cSendTo>();
        sendTo->SetDescription(description);
        sendTo->SetItemType(type);
        sendTo->SetFileType(sftCustomCMS);
        sendTo->SetFormatString(QStringLiteral("PCM 48k"));
        sendTo->SetFilepath(QStringLiteral("/srv/export"));
        sendTo->SetFilenamePrefix(QStringLiteral("pre-"));
        sendTo->SetFilenameFormat(QStringLiteral("<REFERENCE>"));
        sendTo->SetFilenameSuffix(QStringLiteral("-post"));
        return sendTo;
    }

    static QStringList descriptions(const std::vector<std::shared_ptr<cSendTo>> &locations)
    {
        QStringList result;
        for (const auto &sendTo : locations)
            result << sendTo->Description();
        return result;
    }

    // Asks the table itself, so rows left behind by a save are counted even if the getters would
    // not return them.
    int rowCount() { return scalar(sql(), QStringLiteral("SELECT COUNT(*) FROM SendTo")).toInt(); }
};

TEST_P(SendToTest, SavedListReadsBackByTypeAndDescription)
{
    OPEN_NEWS_WITH_PLAYOUT();
    std::vector<std::shared_ptr<cSendTo>> list{location(QStringLiteral("Web site"), nitStory),
                                               location(QStringLiteral("Archive"), nitAudio),
                                               location(QStringLiteral("Editor's desk"), nitStory)};
    ASSERT_TRUE(news.SaveSendToLocations(list));
    // The numbers are filled in on the objects passed in, and the look-up below relies on list[2]
    // carrying its own.
    for (const auto &sendTo : list)
        EXPECT_GT(sendTo->Reference(), 0);

    // Sorted by description, not by the order saved: "Web site" went in first and comes out last.
    EXPECT_EQ(descriptions(news.GetSendToLocations()), (QStringList{"Archive", "Editor's desk", "Web site"}));
    EXPECT_EQ(descriptions(news.GetSendToLocations(nitStory)), (QStringList{"Editor's desk", "Web site"}));

    // The apostrophe in the name would break a statement that pasted the text in unescaped.
    std::shared_ptr<cSendTo> found = news.GetSendToLocationByDescription(QStringLiteral("Editor's desk"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Reference(), list[2]->Reference());
    EXPECT_EQ(found->ItemType(), nitStory);
    EXPECT_EQ(found->FileType(), sftCustomCMS);
    EXPECT_EQ(found->FormatString(), QStringLiteral("PCM 48k"));
    EXPECT_EQ(found->Filepath(), QStringLiteral("/srv/export"));
    EXPECT_EQ(found->FilenamePrefix(), QStringLiteral("pre-"));
    // The marker in angle brackets is kept as typed; reading a location does not fill it in.
    EXPECT_EQ(found->FilenameFormat(), QStringLiteral("<REFERENCE>"));
    EXPECT_EQ(found->FilenameSuffix(), QStringLiteral("-post"));

    EXPECT_FALSE(news.GetSendToLocation(list[2]->Reference() + 100));
    EXPECT_FALSE(news.GetSendToLocationByDescription(QStringLiteral("Nowhere")));
}

TEST_P(SendToTest, SavingReplacesTheWholeSetWithNewNumbers)
{
    OPEN_NEWS_WITH_PLAYOUT();
    std::vector<std::shared_ptr<cSendTo>> five;
    for (int i = 0; i < 5; ++i)
        five.push_back(location(QStringLiteral("Place %1").arg(i), nitStory));
    ASSERT_TRUE(news.SaveSendToLocations(five));
    const qint32 oldNumber = five[0]->Reference();

    // These are the same objects as the first three of the five, so they enter the second save
    // with numbers already set. That save overwrites them, which is why oldNumber was copied
    // first.
    std::vector<std::shared_ptr<cSendTo>> three(five.begin(), five.begin() + 3);
    ASSERT_TRUE(news.SaveSendToLocations(three));
    EXPECT_EQ(rowCount(), 3);
    EXPECT_NE(three[0]->Reference(), oldNumber);
    EXPECT_FALSE(news.GetSendToLocation(oldNumber));

    // An empty list is a valid set: the save succeeds and clears the table.
    std::vector<std::shared_ptr<cSendTo>> none;
    ASSERT_TRUE(news.SaveSendToLocations(none));
    EXPECT_EQ(rowCount(), 0);
    EXPECT_TRUE(news.GetSendToLocations().empty());
}

TEST_P(SendToTest, FailedLocationLeavesTheTableAndTheObjectsAsTheyWere)
{
    OPEN_NEWS_WITH_PLAYOUT();
    std::vector<std::shared_ptr<cSendTo>> first{location(QStringLiteral("Kept"), nitStory)};
    ASSERT_TRUE(news.SaveSendToLocations(first));
    const qint32 kept = first[0]->Reference();
    // The database itself turns down the one row with this description. It sits in the middle of
    // the list below, so there is a good location on either side of the failure.
    refuseRows(sql(), QStringLiteral("SendTo"), QStringLiteral("INSERT"), QStringLiteral("NEW.Description = 'Refused'"));

    std::vector<std::shared_ptr<cSendTo>> list{location(QStringLiteral("One"), nitStory),
                                               location(QStringLiteral("Refused"), nitStory),
                                               location(QStringLiteral("Three"), nitStory)};
    news.SetSilentMode(true);
    EXPECT_FALSE(news.SaveSendToLocations(list));
    EXPECT_EQ(descriptions(news.GetSendToLocations()), QStringList{QStringLiteral("Kept")});
    EXPECT_EQ(news.GetSendToLocations()[0]->Reference(), kept);
    // Zero means not stored. "One" must not keep a number for a row that the failed save did not
    // leave behind.
    for (const auto &sendTo : list)
        EXPECT_EQ(sendTo->Reference(), 0);
    // Shown even in silent mode: the user has just edited the list.
    ASSERT_EQ(testsupport::prompts().shown().size(), 1);
    EXPECT_TRUE(testsupport::prompts().shown()[0].text.startsWith(
        QStringLiteral("There was a problem saving the Send-To Location 'Refused' to the database")));
}

INSTANTIATE_TEST_SUITE_P(Engines, SendToTest, ::testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<Engine>>);

} // namespace
