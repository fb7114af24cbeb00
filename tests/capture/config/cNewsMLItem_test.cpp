/*
 * Checks the item that the NewsML reader fills: the state it starts in and its lists of audio and
 * image references. A reference passes through an Add method, which drops blank ones and strips
 * one prefix, and is then read back by an index that starts at 1.
 */
#include "capture/config/cNewsMLItem.h"

#include <gtest/gtest.h>

#include "common/GeneralFunctions.h"

TEST(cNewsMLItem, NewItemIsEmpty)
{
    const cNewsMLItem item;
    EXPECT_TRUE(item.Title.isEmpty());
    EXPECT_EQ(item.Priority, 0);
    EXPECT_FALSE(item.HasQuensorCustomFields);
    EXPECT_TRUE(GeneralFunctions::IsDateUnset(item.CreateDate));
    EXPECT_TRUE(item.CreateDate.isValid()); // the zero date, not Null
    EXPECT_EQ(item.AudioFileCount, 0);
    EXPECT_EQ(item.ImageFileCount, 0);
}

// One leading prefix goes, matched without regard to case; the reference keeps its own case so that it
// still names its file on a case-sensitive file system.
TEST(cNewsMLItem, ReferencesLoseOnePrefixAndKeepTheirCase)
{
    struct Case { const char *href; const char *stored; };
    // The file scheme goes together with its three slashes, so a path after it loses its root
    // slash too. Only one prefix is taken: a doubled slash or a doubled dot-slash keeps its second
    // half. Web addresses and outer blanks are left alone.
    const Case cases[] = {
        {"./Audio/Clip.WAV", "Audio/Clip.WAV"},
        {"/media/a.mp3", "media/a.mp3"},
        {"file:///C:/News/a.mp3", "C:/News/a.mp3"},
        {"FILE:///srv/News/A.mp3", "srv/News/A.mp3"},
        {"//server/a.mp3", "/server/a.mp3"},
        {"././x.mp3", "./x.mp3"},
        {"http://Example.com/A.mp3", "http://Example.com/A.mp3"},
        {" spaced.mp3 ", " spaced.mp3 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.href);
        cNewsMLItem item;
        item.AddAudioFile(QString::fromUtf8(c.href));
        item.AddImageFile(QString::fromUtf8(c.href));
        EXPECT_EQ(item.AudioFileCount, 1);
        EXPECT_EQ(item.AudioFile(1), QString::fromUtf8(c.stored));
        EXPECT_EQ(item.ImageFileCount, 1);
        EXPECT_EQ(item.ImageFile(1), QString::fromUtf8(c.stored));
    }
}

TEST(cNewsMLItem, BlankReferenceAddsNothingAndRepeatsCountTwice)
{
    cNewsMLItem item;
    item.AddAudioFile(QString());
    // A reference of nothing but blanks counts as empty, although blanks around a real name are
    // kept.
    item.AddAudioFile(QStringLiteral("   "));
    item.AddImageFile(QStringLiteral("\t"));
    EXPECT_EQ(item.AudioFileCount, 0);
    EXPECT_EQ(item.ImageFileCount, 0);

    item.AddAudioFile(QStringLiteral("a.mp3"));
    item.AddAudioFile(QStringLiteral("a.mp3"));
    EXPECT_EQ(item.AudioFileCount, 2);
    EXPECT_EQ(item.AudioFile(2), QStringLiteral("a.mp3"));
}

TEST(cNewsMLItem, IndexOutsideTheListIsEmpty)
{
    cNewsMLItem item;
    item.AddAudioFile(QStringLiteral("a.mp3"));
    item.AddImageFile(QStringLiteral("a.jpg"));
    // With one entry in each list, 1 is the only valid index; the three tried here lie just below
    // it, below zero and just above it.
    for (const qint32 index : {0, -1, 2}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(item.AudioFile(index), QString());
        EXPECT_EQ(item.ImageFile(index), QString());
    }
}
