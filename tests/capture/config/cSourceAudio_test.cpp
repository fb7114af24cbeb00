/*
 * Checks the audio side of a source: the defaults of a new object, its audio format, the folders
 * it may scan and its list of audio files already taken. Once loaded, that list is kept in its
 * file, and clearing it deletes the file.
 */
#include "capture/config/cSourceAudio.h"

#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <QFile>

TEST(cSourceAudio, NewObjectStartsEmptyWithTheNewFormat)
{
    const cSourceAudio audio;
    EXPECT_EQ(audio.SourceType, 0);
    EXPECT_FALSE(audio.FTPPassiveMode);
    EXPECT_EQ(audio.AudioFormatClass().FormatType(), 2);
    EXPECT_EQ(audio.AudioFormatClass().WaveFormatTag(), 1);
    EXPECT_EQ(audio.AudioFormatClass().SampleRate(), 44100);
    EXPECT_EQ(audio.AudioFormatClass().BitsPerSample(), 16);
    EXPECT_EQ(audio.ProcessedAudioListFileName(), QString());
}

TEST(cSourceAudio, TheFormatIsChangedThroughTheObjectItself)
{
    cSourceAudio audio;
    // AudioFormatClass() has to give access to the held object: a copy would take the change and
    // lose it.
    audio.AudioFormatClass().SetSampleRate(22050);
    EXPECT_EQ(audio.AudioFormatClass().SampleRate(), 22050);
}

TEST(cSourceAudio, CanScanFolderUsesItsOwnLists)
{
    cSourceAudio audio;
    audio.ScanPathIncludeFolders = "Music|Jingles";
    audio.ScanPathExcludeFolders = "Jingles";
    // A folder on both lists is refused. With an include list set, an unlisted folder or an empty
    // name is refused too.
    EXPECT_FALSE(audio.CanScanFolder("jingles"));
    EXPECT_TRUE(audio.CanScanFolder("music"));
    EXPECT_FALSE(audio.CanScanFolder("Spots"));
    EXPECT_FALSE(audio.CanScanFolder(""));
}

TEST(cSourceAudio, ProcessedAudioListIsKeptInItsFile)
{
    const QString file = testsupport::makeScratchFolder("audio-list") + "/Wire1.DAL";
    cSourceAudio audio;
    ASSERT_TRUE(audio.LoadProcessedAudioList(file));
    EXPECT_EQ(audio.ProcessedAudioListFileName(), file);
    EXPECT_TRUE(audio.AddAudioToProcessedList("cut1.wav"));
    EXPECT_TRUE(audio.AlreadyProcessedAudio("CUT1.WAV"));
    EXPECT_EQ(testsupport::readFile(file), QByteArray("cut1.wav\r\n\r\n"));
    audio.ClearProcessedAudio();
    EXPECT_FALSE(audio.AlreadyProcessedAudio("cut1.wav"));
    EXPECT_FALSE(QFile::exists(file));
}
