// Whether the bytes of a story file are text: the audio, pictures and archives beside the stories in a
// folder without a file-name filter are not; a story in UTF-16 with its byte-order mark always is, and so
// is a story that merely begins with the letters of a signature.
#include <gtest/gtest.h>

#include "StoryFileBytes.h"
#include "TestHome.h"
#include "capture/sources/StoryFileContent.h"
#include "tests/audio/AudioTestFiles.h"

#include <QFile>

TEST(StoryFileContent, TextIsToldFromAudioPicturesAndBinaryData)
{
    const QString folder = testsupport::makeScratchFolder("content");
    const auto signal = audiotest::makeSignal(44100, 1, {{0.5, 30}});
    ASSERT_TRUE(audiotest::encodeFile(folder + "/tagged.mp3", "mp3", "libmp3lame", 44100, 1, signal));
    ASSERT_TRUE(audiotest::writeTone(folder + "/tone.wav", 44100, 1, {{0.5, 30}}));
    const QByteArray mp3 = testsupport::readFile(folder + "/tagged.mp3");
    ASSERT_FALSE(mp3.isEmpty());
    // The same audio without its tag begins with an MPEG frame.
    const qsizetype frame = mp3.startsWith("ID3") ? 10 + ((mp3[6] & 0x7F) << 21 | (mp3[7] & 0x7F) << 14
                                                          | (mp3[8] & 0x7F) << 7 | (mp3[9] & 0x7F))
                                                  : 0;
    const QString story = QString::fromUtf8("Z\xC3\xBCrich council votes\r\nThe vote was close.\r\n");
    QByteArray late = QByteArray(kStoryFileLook, 'a');
    late += '\0';

    struct Case
    {
        const char *what;
        QByteArray bytes;
        QString kind;   // "" for text
    };
    const Case cases[] = {
        {"plain text", "Council approves the new bridge.\r\n", ""},
        {"Windows-1252 text", "Caf\xE9 owner wins\r\n", ""},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + story.toUtf8(), ""},
        {"UTF-16 little endian with its mark", capturetest::utf16Text(story, false), ""},
        {"UTF-16 big endian with its mark", capturetest::utf16Text(story, true), ""},
        {"a story that begins FORM", "FORMER MINISTER DIES\r\nAt home.\r\n", ""},
        {"a story that begins RIFF", "RIFF RAFF BAND SPLITS\r\nAfter ten years.\r\n", ""},
        {"a story that begins ID3", "ID3 TAGS EXPLAINED\r\n", ""},
        {"empty", "", ""},
        {"a NUL byte beyond the look", late, ""},
        {"MP3 with its tag", mp3, "MP3 audio"},
        {"MP3 without its tag", mp3.mid(frame), "MPEG audio"},
        {"WAVE", testsupport::readFile(folder + "/tone.wav"), "WAVE audio"},
        {"PNG", capturetest::pictureBytes("PNG", QSize(16, 16), Qt::darkRed), "PNG picture"},
        {"JPEG", capturetest::pictureBytes("JPG", QSize(16, 16), Qt::darkRed), "JPEG picture"},
        {"ZIP", QByteArray("PK\x03\x04\x14\x00\x00\x00", 8), "ZIP archive"},
        {"a NUL byte among text", QByteArray("Council\0approves", 16), "binary data"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(notTextKind(c.bytes), c.kind);
    }
}
