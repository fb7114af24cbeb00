// The playout system's change reports on both engines: moves and erasures update the stories that
// link a media item and the audio rows, in one transaction, and are announced.
#include "NewsDbPlayoutFixture.h"
#include "ScriptedPrompter.h"

#include "newsmodel/cNewsAudio.h"
#include "newsmodel/cNewsDBSettings.h"
#include "newsmodel/cNewsStory.h"

using namespace newsdbtest;
using testsupport::Engine;

namespace {

// Changes are made on the playout side through audio(), and the cases check what the news database
// makes of them in story links, modification times, audio rows and signals. Except for the save
// case, each opens the databases and then calls linkThreeStories, which fills linked and unlinked
// and starts gathering the references of StorySaved in announced. A touched story is told from an
// untouched one by its age, within seconds of now against more than an hour.
class MediaChangesTest : public NewsWithPlayoutTest
{
protected:
    // Three stories that link media item 9101, one story that does not, and an audio row of 9101.
    void linkThreeStories()
    {
        addMedia(9101, QStringLiteral("Clip"), 1);
        for (int i = 0; i < 3; ++i) {
            // The stories have to start with a modification time more than an hour back, or the
            // cases could not see whether a change touched them.
            linked << addStory(QStringLiteral("Linked %1").arg(i), 100, 5);
            linkAudio(linked.last(), 1, 9101);
        }
        // This story links another item, 9102, so a change that reached further than the links of
        // 9101 would show on it.
        unlinked = addStory(QStringLiteral("Unlinked"), 100, 5);
        linkAudio(unlinked, 1, 9102);
        insertRow(sql(), QStringLiteral("Audio"),
                  {{QStringLiteral("HDReference"), QStringLiteral("9101")}, {QStringLiteral("Title"), QStringLiteral("Clip")},
                   {QStringLiteral("LastModified"), hoursBefore(5)}});
        // Connected after the rows are in, so announced holds what the change under test sends.
        // The story pointer is null here: a listener gets the reference alone and must read the
        // story itself.
        QObject::connect(&news, &cNewsDB::StorySaved, [this](qint32 reference, cNewsStory *story, bool edited) {
            EXPECT_EQ(story, nullptr);
            EXPECT_TRUE(edited);
            announced << reference;
        });
    }

    // The value comes straight from the row, so cases compare it with hoursBefore(0) rather than
    // with the local clock.
    QDateTime lastModified(qint32 story)
    {
        return scalar(sql(), QStringLiteral("SELECT LastModified FROM Stories WHERE Reference=?"), {story}).toDateTime();
    }

    // Duplicates stay in the list, so a row left over at the same id shows as a second entry.
    QStringList audioRows()
    {
        QStringList ids;
        for (const QVariant &id : column(sql(), QStringLiteral("SELECT HDReference FROM Audio ORDER BY HDReference")))
            ids << id.toString();
        return ids;
    }

    // In the order they were added, with rising references, which lets a sorted announced be
    // compared with it directly.
    QList<qint32> linked;
    qint32 unlinked = 0;
    QList<qint32> announced;
};

TEST_P(MediaChangesTest, MovedItemTakesItsLinksAndAudioRowsAlong)
{
    OPEN_NEWS_WITH_PLAYOUT();
    linkThreeStories();
    // A row left at the new id by an item that has gone.
    insertRow(sql(), QStringLiteral("Audio"), {{QStringLiteral("HDReference"), QStringLiteral("9105")}, {QStringLiteral("Title"), QStringLiteral("Stale")}});

    ASSERT_TRUE(audio().MoveMediaItem(9101, 9105, PlaySysAudio::aoDefault | PlaySysAudio::aoSilent));
    for (const qint32 story : linked) {
        SCOPED_TRACE(story);
        EXPECT_EQ(linksOf(story), QStringList{QStringLiteral("9105")});
        EXPECT_LT(qAbs(lastModified(story).secsTo(hoursBefore(0))), 5);
    }
    EXPECT_EQ(linksOf(unlinked), QStringList{QStringLiteral("9102")});
    EXPECT_GT(qAbs(lastModified(unlinked).secsTo(hoursBefore(0))), 3600);
    // The order of the announcements is not part of what is checked.
    std::sort(announced.begin(), announced.end());
    EXPECT_EQ(announced, linked);
    // One entry means that the stale row at 9105 made way for the moved one; had both stayed, the
    // list would hold 9105 twice. The title on the next line shows which of them survived.
    EXPECT_EQ(audioRows(), QStringList{QStringLiteral("9105")});
    EXPECT_EQ(scalar(sql(), QStringLiteral("SELECT Title FROM Audio")).toString(), QStringLiteral("Clip"));
    // The move changed both stories and audio rows, so the last-filed time of both types moves to
    // now.
    EXPECT_LT(qAbs(news.GetLastItemFiled(nitStory).secsTo(QDateTime::currentDateTime())), 5);
    EXPECT_LT(qAbs(news.GetLastItemFiled(nitAudio).secsTo(QDateTime::currentDateTime())), 5);
}

TEST_P(MediaChangesTest, ErasedItemLosesItsLinksAndItsStoriesAreTouched)
{
    OPEN_NEWS_WITH_PLAYOUT();
    linkThreeStories();
    ASSERT_TRUE(audio().EraseCart(9101, PlaySysAudio::aoDefault | PlaySysAudio::aoSilent));
    for (const qint32 story : linked) {
        SCOPED_TRACE(story);
        // The link is removed, not left pointing at an item that no longer exists.
        EXPECT_TRUE(linksOf(story).isEmpty());
        EXPECT_LT(qAbs(lastModified(story).secsTo(hoursBefore(0))), 5);
    }
    EXPECT_EQ(linksOf(unlinked), QStringList{QStringLiteral("9102")});
    EXPECT_EQ(announced.size(), 3);
    // The news database's own audio rows stay as they are.
    EXPECT_EQ(audioRows(), QStringList{QStringLiteral("9101")});

    // An item that no story uses: nothing is touched or told.
    announced.clear();
    addMedia(9200, QStringLiteral("Alone"), 1);
    ASSERT_TRUE(audio().EraseCart(9200, PlaySysAudio::aoDefault | PlaySysAudio::aoSilent));
    EXPECT_TRUE(announced.isEmpty());
}

TEST_P(MediaChangesTest, ChangesAreIgnoredWhenSwitchedOffOrUnknown)
{
    OPEN_NEWS_WITH_PLAYOUT();
    linkThreeStories();
    bool cancel = false;
    // This report comes while updates are still switched on, so the setting cannot be the reason
    // that code 4 changes nothing.
    news.Callback(4, QStringLiteral("9101"), QStringLiteral("9105"), QString(), cancel);
    news.Settings()->SetUpdateStoriesWithAudioChanges(false);
    // The playout move itself still succeeds; the stories go on naming 9101 although the item is
    // now at 9105.
    ASSERT_TRUE(audio().MoveMediaItem(9101, 9105, PlaySysAudio::aoDefault | PlaySysAudio::aoSilent));
    for (const qint32 story : linked)
        EXPECT_EQ(linksOf(story), QStringList{QStringLiteral("9101")});
    EXPECT_TRUE(announced.isEmpty());
    EXPECT_EQ(audioRows(), QStringList{QStringLiteral("9101")});
}

TEST_P(MediaChangesTest, FailedChangeLeavesEverythingAsItWasAndTheMoveStands)
{
    OPEN_NEWS_WITH_PLAYOUT();
    linkThreeStories();
    // Only the last linked story refuses its update. The other two would accept theirs, so finding
    // them unchanged shows that the whole change was rolled back.
    refuseRows(sql(), QStringLiteral("Stories"), QStringLiteral("UPDATE"),
               "NEW.Reference = " + QString::number(linked.last()));

    // The move reports success even though the news database could not follow it.
    ASSERT_TRUE(audio().MoveMediaItem(9101, 9105, PlaySysAudio::aoDefault | PlaySysAudio::aoSilent));
    EXPECT_TRUE(audio().GetMediaItem(QStringLiteral("9105")));
    for (const qint32 story : linked) {
        SCOPED_TRACE(story);
        EXPECT_EQ(linksOf(story), QStringList{QStringLiteral("9101")});
        EXPECT_GT(qAbs(lastModified(story).secsTo(hoursBefore(0))), 3600);
    }
    EXPECT_EQ(audioRows(), QStringList{QStringLiteral("9101")});
    // A story announced before the outcome was known would show here.
    EXPECT_TRUE(announced.isEmpty());
    EXPECT_TRUE(testsupport::prompts().shown().isEmpty());
}

TEST_P(MediaChangesTest, SavedItemIsAnnouncedLoaded)
{
    OPEN_NEWS_WITH_PLAYOUT();
    QList<std::pair<qint32, QString>> saved;
    QObject::connect(&news, &cNewsDB::AudioSaved, [&](qint32 reference, cNewsAudio *item, bool edited) {
        EXPECT_TRUE(edited);
        // A null item is recorded as a readable title, so the comparison fails instead of the test
        // crashing.
        saved.append({reference, item ? item->Title() : QStringLiteral("<none>")});
    });
    PlayoutMediaItem item;
    // No audio row is inserted for 9300, so the announced title has to come from the saved item.
    item.SetTitle(QStringLiteral("Unknown to the news"));
    item.SetItemType(nitAudio);
    ASSERT_TRUE(audio().SaveMediaItem(9300, item));
    // Stops the case here if nothing was announced, as the next line reads the first entry.
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0], std::make_pair(9300, QStringLiteral("Unknown to the news")));
}

INSTANTIATE_TEST_SUITE_P(Engines, MediaChangesTest, ::testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<Engine>>);

} // namespace
