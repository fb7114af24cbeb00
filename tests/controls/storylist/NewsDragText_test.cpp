// The drag texts: what the story list and the bulletin editor write, and how every reader reads them.
#include "controls/storylist/NewsDragText.h"

#include <gtest/gtest.h>

namespace {

// Each comparison covers the whole string, so marker, pair order, single spaces and the bool
// written as 0 or 1 are all fixed here; moving a pair breaks the test even if the readers still
// cope.
TEST(NewsDragTextTest, WritesThePairsInOrder)
{
    EXPECT_EQ(NewsDragText::NewsItemText(812, 41, false), QStringLiteral("!QNNewsItem Reference=812 ItemType=41 Locked=0"));
    EXPECT_EQ(NewsDragText::NewsItemText(7, 43, true), QStringLiteral("!QNNewsItem Reference=7 ItemType=43 Locked=1"));
    // The bulletin form has no Locked pair, so Locked() reads such a text as false.
    EXPECT_EQ(NewsDragText::BulletinItemText(4711, 42, 3, 99001),
              QStringLiteral("!QNNewsItem Reference=4711 ItemType=42 BulletinStoryPosition=3 "
                             "RandomBulletinBaseReference=99001"));
}

// Every text goes through all five readers, so a row also fixes what the readers it isn't named
// for must return.
TEST(NewsDragTextTest, ReadsMarkersKeysAndNumbers)
{
    struct Case
    {
        const char *name;
        const char *text;
        // Markers must match in case and as a whole word, while keys match in any case:
        // "!qnnewsitem" is no news item, yet "reference=12" reads 12.
        bool newsItem;
        bool mediaItem;
        qint32 reference;
        // 0 stands for a missing key as well as for a value without leading digits, as in
        // "StoryHDItemPosition=x".
        qint32 position;   // StoryHDItemPosition
        // Any number but 0 locks, so -2 reads as true; a missing key reads as false.
        bool locked;
    };
    const Case cases[] = {
        {"story of the list", "!QNNewsItem Reference=812 ItemType=41 Locked=0", true, false, 812, 0, false},
        {"locked bulletin", "!QNNewsItem Reference=5 ItemType=43 Locked=1", true, false, 5, 0, true},
        {"Locked any number", "!QNNewsItem Reference=5 ItemType=43 Locked=-2", true, false, 5, 0, true},
        {"from the bulletin editor", "!QNNewsItem Reference=9 ItemType=41 BulletinStoryPosition=2", true, false, 9, 0,
         false},
        {"marker differs in case", "!qnnewsitem Reference=812 ItemType=41 Locked=0", false, false, 812, 0, false},
        {"marker only begins the word", "!QNNewsItems Reference=812", false, false, 812, 0, false},
        {"media from a story's list", "!QNHardDiskItem Reference=4711 StoryHDItemPosition=2", false, true, 4711, 2,
         false},
        {"media from a browser", "!QNHardDiskItem Reference=4711", false, true, 4711, 0, false},
        {"keys in any case", "!QNHardDiskItem reference=12 storyhditemposition=1", false, true, 12, 1, false},
        {"leading digits", "!QNHardDiskItem Reference=12ab StoryHDItemPosition=x", false, true, 12, 0, false},
        {"no key inside a quoted value", "!QNNewsItem Note=\"a Reference=3 b\" Reference=8", true, false, 8, 0, false},
        {"no key inside another key", "!QNNewsItem MyReference=3", true, false, 0, 0, false},
        {"empty text", "", false, false, 0, 0, false},
        {"plain text", "just some words", false, false, 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(NewsDragText::IsNewsItem(text), c.newsItem);
        EXPECT_EQ(NewsDragText::IsMediaItem(text), c.mediaItem);
        // Number doesn't look at the marker: "!QNNewsItems Reference=812" still gives 812, so a
        // reference alone doesn't prove the kind of item.
        EXPECT_EQ(NewsDragText::Number(text, QStringLiteral("Reference")), c.reference);
        EXPECT_EQ(NewsDragText::Number(text, QStringLiteral("StoryHDItemPosition")), c.position);
        EXPECT_EQ(NewsDragText::Locked(text), c.locked);
    }
}

} // namespace
