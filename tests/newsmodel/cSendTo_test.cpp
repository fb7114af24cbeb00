/*
 * Checks how a send-to location describes itself and how it builds the file name for an exported
 * news item. The name is put together as prefix, format with its tags filled in, suffix, and then
 * an extension that depends on the file type and, for audio files, on the format string. The tests
 * set up a location, hand it an item and compare the finished text. The item must match the
 * location's item type, otherwise the result is empty. The table tests name the current case with
 * SCOPED_TRACE, so a failure inside a loop can be told apart.
 */
#include "newsmodel/cSendTo.h"

#include "newsmodel/cNewsAudio.h"
#include "newsmodel/cNewsBulletin.h"
#include "newsmodel/cNewsStory.h"
#include "platform/playout/PlayoutMediaItem.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

// The media id and title are set on the media item inside the audio, and the file name tags are
// filled from there: with id 9012, CARTNUMBER, REFERENCE and HDREFERENCE all come out as 9012.
std::unique_ptr<cNewsAudio> audioOf(const QString &mediaId, const QString &title)
{
    auto audio = std::make_unique<cNewsAudio>();
    audio->MediaItem()->SetMediaId(mediaId);
    audio->MediaItem()->SetTitle(title);
    return audio;
}

} // namespace

TEST(cSendTo, NewLocationDefaults)
{
    const cSendTo location;
    EXPECT_EQ(location.Description(), "New Send-To Location");
    EXPECT_EQ(location.ItemType(), nitAudio);
    EXPECT_EQ(location.FileType(), sftAudioTransportFile);
    EXPECT_EQ(location.Filepath(), QDir::tempPath());
    EXPECT_EQ(location.FilenamePrefix(), "Audio ");
    EXPECT_EQ(location.FilenameFormat(), "<TITLE>");
    EXPECT_EQ(location.FilenameSuffix(), " Export");
    EXPECT_EQ(location.Reference(), 0);
}

TEST(cSendTo, Descriptions)
{
    struct Case
    {
        // Plain integers, so that the table can also hold values outside the enums, such as item
        // type 7 or file type 3, which must read as "?".
        int itemType;
        int fileType;
        const char *item;
        const char *file;
    };
    const Case cases[] = {
        {41, 0, "Story", "?"},       {41, 2, "Story", "Custom CMS"}, {42, 0, "Audio", "Audio File"},
        {42, 1, "Audio", "Transport File"}, {42, 2, "Audio", "Custom CMS"}, {42, 3, "Audio", "?"},
        {43, 2, "Bulletin", "?"},    {7, 0, "?", "?"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.itemType << "/" << c.fileType);
        cSendTo location;
        location.SetItemType(enNewsItemType(c.itemType));
        location.SetFileType(enSendToFileType(c.fileType));
        // The file type is described in the light of the item type: 0 is "Audio File" for item
        // type 42 but "?" for 41.
        EXPECT_EQ(location.ItemTypeDescription(), c.item);
        EXPECT_EQ(location.FileTypeDescription(), c.file);
    }
}

TEST(cSendTo, FileNamesOfAudio)
{
    struct Case
    {
        const char *name;
        QString format;
        enSendToFileType fileType;
        QString formatString;
        QString title;
        QString expected;
    };
    // Tags match by exact case. In a title each slash turns into an underscore and each ".."
    // shrinks to one dot, so "../../etc/x/y" ends as "._._etc_x_y", while tabs and line breaks are
    // dropped.
    const Case cases[] = {
        {"transport file", "<TITLE>", sftAudioTransportFile, "", "News at Nine", "Audio News at Nine Export.zip"},
        {"cart number and title", "<CARTNUMBER>-<TITLE>", sftAudioTransportFile, "", "News at Nine",
         "Audio 9012-News at Nine Export.zip"},
        {"all tags", "<HDREFERENCE> <REFERENCE> <ITEMTITLE>", sftAudioTransportFile, "", "T", "Audio 9012 9012 T Export.zip"},
        {"lower-case tag stays", "<title>", sftAudioTransportFile, "", "T", "Audio <title> Export.zip"},
        {"audio file of the default format", "<TITLE>", sftAudioFile, "", "T", "Audio T Export.wav"},
        {"audio file of a format", "<TITLE>", sftAudioFile, "Type=4", "T", "Audio T Export.mp3"},
        {"title with folders stays a bare name", "<TITLE>", sftAudioTransportFile, "", "../../etc/x/y",
         "Audio ._._etc_x_y Export.zip"},
        {"title with control characters", "<TITLE>", sftAudioTransportFile, "", "a\tb\nc", "Audio abc Export.zip"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cSendTo location;
        location.SetFilenameFormat(c.format);
        location.SetFileType(c.fileType);
        location.SetFormatString(c.formatString);
        const auto audio = audioOf("9012", c.title);
        EXPECT_EQ(location.GetFilename(audio.get()), c.expected);
        // A slash left in the name would make part of the title act as a folder once the name is
        // joined to a path.
        EXPECT_FALSE(location.GetFilename(audio.get()).contains('/'));
    }
}

TEST(cSendTo, FileNamesOfStoriesAndBulletins)
{
    cSendTo location;
    location.SetItemType(nitStory);
    location.SetFileType(sftCustomCMS);
    location.SetFilenamePrefix("");
    location.SetFilenameSuffix("");
    location.SetFilenameFormat("<REFERENCE> <CARTNUMBER> <TITLE>");
    cNewsStory story;
    story.SetReference(77);
    story.SetTitle("Flood");
    // For a story REFERENCE is the story's own number, 77. CARTNUMBER is no tag of a story, so it
    // stays in the text as typed.
    EXPECT_EQ(location.GetFilenamePart(&story), "77 <CARTNUMBER> Flood");
    // The full name equals the bare part because a custom CMS adds no extension.
    EXPECT_EQ(location.GetFilename(&story), "77 <CARTNUMBER> Flood");

    // An item of another kind, or none, gives nothing.
    const auto audio = audioOf("9012", "x");
    cNewsBulletin bulletin;
    EXPECT_EQ(location.GetFilename(audio.get()), "");
    EXPECT_EQ(location.GetFilenamePart(&bulletin), "");
    EXPECT_EQ(location.GetFilename(nullptr), "");
}
