// The playout engine's import of an audio file into a cart, through the audio conversion.
#include "audio/CartAudioConverter.h"
#include "platform/playout/AudioFile.h"
#include "platform/playout/IAudioCallback.h"
#include "platform/playout/PlaySysAudio.h"
#include "platform/playout/PlaySysGeneral.h"
#include "platform/playout/PlayoutMediaItem.h"
#include "tests/audio/AudioTestFiles.h"
#include "tests/audio/SavedReports.h"

#include "TestHome.h"
#include "ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

// Gives each test a connected playout engine with the real audio converter, a scratch folder for
// source files and a listener that records which carts were reported saved.
class ImportTest : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = testsupport::makeScratchFolder("import");
        ASSERT_TRUE(general.ConnectToDatabase(PlaySysGeneral::DefaultDatabaseName()))
            << general.LastError().toStdString();
        // The pointer is borrowed from general, so it is not deleted here.
        audio = general.GetPlaySysAudio();
        audio->AddCallback(&listener);
        // The prompter is shared between tests; clearing it lets a test take what is shown later
        // as its own doing.
        testsupport::prompts().clear();
    }
    // The listener is declared after general and so is destroyed before it. Removing it here keeps
    // the engine from holding a pointer to a dead object.
    void TearDown() override { audio->RemoveCallback(&listener); }

    // Describes an import that may replace what the cart holds; a test that wants a refusal turns
    // that off itself. The first test reads the title, item type 42 and category 3 back from the
    // saved media item.
    AudioFile describe(qint32 cart, const QString &file, const QString &title)
    {
        AudioFile description;
        description.SetMediaId(cart);
        description.SetFileName(file);
        description.SetTitle(title);
        description.SetCollection(QString());
        description.SetItemType(42);
        description.SetCategory(3);
        description.SetCreateRemotePreview(true);
        description.SetReplaceExisting(true);
        return description;
    }

    // Working files an import could leave in the media folder. The list has to be empty after a
    // success as well as after a failure.
    QStringList leftovers() const
    {
        return QDir(general.MediaFolder()).entryList({"*.import", "*.old"}, QDir::Files);
    }

    QString folder;
    PlaySysGeneral general{std::make_shared<CartAudioConverter>()};
    PlaySysAudio *audio = nullptr;
    audiotest::SavedReports listener;
};

} // namespace

TEST_F(ImportTest, FileBecomesTheCartsAudioAndItsMediaItem)
{
    const QString mp3 = folder + "/report.mp3";
    ASSERT_TRUE(audiotest::encodeFile(mp3, "mp3", "libmp3lame", 44100, 1, audiotest::makeSignal(44100, 1, {{2.0, 40}})));
    AudioFile description = describe(5, mp3, "Council report");
    ASSERT_TRUE(audio->ImportAudioFile(description)) << audio->LastError().toStdString();

    // The 44100 Hz mono MP3 has to arrive as 48000 Hz stereo. Two seconds at that rate are exactly
    // 96000 frames, so encoder padding must not show up in the cart.
    const auto decoded = audiotest::decodeFile(audio->GetCartFilePath("5"));
    EXPECT_EQ(decoded.rate, 48000);
    EXPECT_EQ(decoded.channels, 2);
    EXPECT_EQ(decoded.frames(), 96000);
    const auto item = audio->GetMediaItem("5");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->Title(), "Council report");
    EXPECT_EQ(item->ItemType(), 42);
    EXPECT_EQ(item->Category(), 3);
    EXPECT_NEAR(item->AudioLength(), 2.0, 0.001);
    // One import gives exactly one saved report, under the cart number as text.
    EXPECT_EQ(listener.saved, QStringList({"5"}));
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(ImportTest, OccupiedCartIsReplacedOnlyWhenAllowed)
{
    const QString first = folder + "/first.wav";
    const QString second = folder + "/second.wav";
    ASSERT_TRUE(audiotest::writeTone(first, 48000, 2, {{1.0, 30}}));
    // Differs from the first file in rate, channels and length, so the frame count tells which one
    // the cart holds: 48000 for the first, 144000 for the second.
    ASSERT_TRUE(audiotest::writeTone(second, 22050, 1, {{3.0, 30}}));
    AudioFile description = describe(7, first, "First");
    ASSERT_TRUE(audio->ImportAudioFile(description));

    description = describe(7, second, "Second");
    description.SetReplaceExisting(false);
    EXPECT_FALSE(audio->ImportAudioFile(description));
    EXPECT_EQ(audio->GetMediaItem("7")->Title(), "First");
    EXPECT_EQ(audiotest::decodeFile(audio->GetCartFilePath("7")).frames(), 48000);

    // Only this flag changes between the refused import and the accepted one, so it alone decides
    // the outcome.
    description.SetReplaceExisting(true);
    ASSERT_TRUE(audio->ImportAudioFile(description));
    EXPECT_EQ(audio->GetMediaItem("7")->Title(), "Second");
    EXPECT_NEAR(audio->GetMediaItem("7")->AudioLength(), 3.0, 0.001);
    EXPECT_EQ(audiotest::decodeFile(audio->GetCartFilePath("7")).frames(), 3 * 48000);
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(ImportTest, FailedImportLeavesTheCartAsItWas)
{
    const QString good = folder + "/good.wav";
    ASSERT_TRUE(audiotest::writeTone(good, 48000, 2, {{1.0, 30}}));
    AudioFile description = describe(9, good, "Kept");
    ASSERT_TRUE(audio->ImportAudioFile(description));
    // Kept as raw bytes, so that a failed import which rewrote the cart with the same audio but a
    // different header would still be noticed.
    const QByteArray before = testsupport::readFile(audio->GetCartFilePath("9"));
    // The import above has already reported cart 9; without this the empty check at the end would
    // fail.
    listener.saved.clear();

    const QString junk = folder + "/junk.mp3";
    ASSERT_TRUE(testsupport::writeFile(junk, QByteArray(3000, 'j')));
    struct Case
    {
        const char *what;
        qint32 cart;
        QString file;
    };
    // The last row pairs a good file with cart 0, so only the cart number can cause that refusal.
    // The checks on cart 9 then show that nothing spilled over into it.
    const Case cases[] = {
        {"missing file", 9, folder + "/missing.wav"},
        {"unreadable file", 9, junk},
        {"no cart", 0, good},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        description = describe(c.cart, c.file, "Replaced");
        EXPECT_FALSE(audio->ImportAudioFile(description));
        EXPECT_FALSE(audio->LastError().isEmpty());
        EXPECT_EQ(audio->GetMediaItem("9")->Title(), "Kept");
        EXPECT_EQ(testsupport::readFile(audio->GetCartFilePath("9")), before);
    }
    EXPECT_TRUE(listener.saved.isEmpty());
    EXPECT_TRUE(leftovers().isEmpty());
    // A failed import speaks through its result and LastError, and leaves the screen alone.
    EXPECT_TRUE(testsupport::prompts().shown().isEmpty());

    // Without a database the same good file and cart are refused too.
    general.Disconnect();
    description = describe(9, good, "Replaced");
    EXPECT_FALSE(audio->ImportAudioFile(description));
}
