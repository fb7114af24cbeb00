// NewsML items their agency cancelled or withheld, taken from a story folder into the embedded news database
// and the server's: each status form of both NewsML dialects files no row, says so in the source's log and
// is done with (not tried again, not set aside); an item whose status lets it go to air is filed as always.
#include <gtest/gtest.h>

#include "HeadlessSources.h"
#include "StoryFolderStation.h"

#include "platform/sql/DbConnection.h"

using namespace capturetest;

namespace {

QByteArray g2Item(const QByteArray &status, const QByteArray &title)
{
    return "<?xml version=\"1.0\"?>\n<newsItem xmlns=\"http://iptc.org/std/nar/2006-10-01/\" standard=\"NewsML-G2\" "
           "guid=\"urn:test:" + title + "\"><itemMeta><itemClass qcode=\"ninat:text\"/>" + status
           + "</itemMeta><contentMeta><headline>" + title + "</headline></contentMeta><contentSet><inlineXML>"
             "<nitf><body><body.content><p>The council met on Tuesday evening.</p></body.content></body></nitf>"
             "</inlineXML></contentSet></newsItem>\n";
}

QByteArray newsML1Item(const QByteArray &status, const QByteArray &title)
{
    return "<?xml version=\"1.0\"?>\n<NewsML><NewsItem><Identification><NewsIdentifier><ProviderId>wire</ProviderId>"
           "<NewsItemId>" + title + "</NewsItemId></NewsIdentifier></Identification><NewsManagement>" + status
           + "</NewsManagement><NewsComponent><NewsLines><HeadLine>" + title + "</HeadLine></NewsLines>"
             "<ContentItem><MediaType FormalName=\"Text\"/><DataContent>The council met on Tuesday evening."
             "</DataContent></ContentItem></NewsComponent></NewsItem></NewsML>\n";
}

int rowsOfStories(const QString &database)
{
    platform::DbConnection connection;
    if (!connection.open(database))
        return -1;
    auto rows = connection.query("SELECT COUNT(*) FROM [Stories]", {});
    return rows && !rows->eof() ? rows->value(0).toInt() : -1;
}

class SourceWithdrawnItemsTest : public StoryFolderStation<HeadlessSources>
{
};

} // namespace

TEST_P(SourceWithdrawnItemsTest, ACancelledOrWithheldItemFilesNothingAndSaysSo)
{
    if (database.isEmpty())
        return;
    const QString wire = testsupport::makeScratchFolder("Agency");
    writeSourceSlot(1, [&](cSourceConfig &config) {
        storyFolderSource(wire)(config);
        config.TextConfiguration().StoryCheckInterval = 3600;
        config.TextConfiguration().TextFormat = 1;
    });
    ASSERT_TRUE(program.start());
    cSourceRunner *source = program.source(1);
    ASSERT_TRUE(source && source->SourceConfig());

    struct Case
    {
        const char *name;
        bool g2;
        QByteArray status;
        const char *withdrawn;   // the status word logged, or nullptr for an item that is filed
    };
    const Case cases[] = {
        {"g2-canceled", true, "<pubStatus qcode=\"stat:canceled\"/>", "canceled"},
        {"g2-withheld", true, "<pubStatus qcode=\"stat:withheld\"/>", "withheld"},
        {"g2-bare", true, "<pubStatus qcode=\"canceled\"/>", "canceled"},
        {"g2-capitals", true, "<pubStatus qcode=\"STAT:Withheld\"/>", "withheld"},
        {"g2-cancelled", true, "<pubStatus qcode=\"stat:cancelled\"/>", "cancelled"},
        {"g2-uri", true, "<pubStatus uri=\"http://cv.iptc.org/newscodes/pubstatusg2/canceled\"/>", "canceled"},
        {"g2-uri-qcode", true, "<pubStatus qcode=\"http://cv.iptc.org/newscodes/pubstatusg2/withheld\"/>", "withheld"},
        {"g2-usable", true, "<pubStatus qcode=\"stat:usable\"/>", nullptr},
        {"g2-none", true, "", nullptr},
        {"v1-canceled", false, "<Status FormalName=\"Canceled\"/>", "canceled"},
        {"v1-withheld", false, "<Status FormalName=\"Withheld\"/>", "withheld"},
        {"v1-usable", false, "<Status FormalName=\"Usable\"/>", nullptr},
        {"v1-embargoed", false, "<Status FormalName=\"Embargoed\"/>", nullptr},
        {"v1-none", false, "", nullptr},
    };
    // A new database holds a story of its own.
    int filed = rowsOfStories(database);
    ASSERT_GE(filed, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = wire + "/" + c.name + ".xml";
        const QByteArray title = QByteArray("Council story ") + c.name;
        ASSERT_TRUE(testsupport::writeFile(file, c.g2 ? g2Item(c.status, title) : newsML1Item(c.status, title)));
        ASSERT_TRUE(checkStoriesNow(*source));
        if (c.withdrawn) {
            EXPECT_EQ(rowsOfStories(database), filed);
            const QString line = "S01-NewsML item " + QString::fromLatin1(c.withdrawn) + " by its agency, nothing filed: "
                                 + file;
            EXPECT_EQ(occurrences(debugLog(), line), 1) << debugLog().right(3000).toStdString();
        } else {
            ++filed;
            EXPECT_EQ(storiesTitled(QString::fromLatin1(title)), 1);
            EXPECT_EQ(rowsOfStories(database), filed);
        }
        // Done with either way: a later check takes it no more, and it is never set aside.
        ASSERT_TRUE(checkStoriesNow(*source));
        EXPECT_EQ(rowsOfStories(database), filed);
        if (c.withdrawn)
            EXPECT_EQ(occurrences(debugLog(), "by its agency, nothing filed: " + file), 1);
    }
    EXPECT_EQ(storiesTitled("Untitled%"), 0);
    EXPECT_EQ(occurrences(debugLog(), "Set aside after"), 0);
}

INSTANTIATE_ON_ENGINES(SourceWithdrawnItemsTest);
