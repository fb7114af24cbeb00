// Files of the MPEG-4 family go through a temporary WAVE file; its failures and cancels.
#include "audio/AudioFormatClass.h"
#include "audio/cCopyAudioFileVKR.h"
#include "tests/audio/AudioTestFiles.h"

#include "TestHome.h"
#include "platform/prompt/PromptService.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

class PreConvertTest : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = testsupport::makeScratchFolder("preconvert");
        temporaryFolder = testsupport::makeScratchFolder("preconvert-temp");
        oldTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", temporaryFolder.toUtf8());
        platform::PromptService::instance().clear();
        format = std::make_shared<AudioFormatClass>();
        format->SetSampleRate(44100);
        format->SetChannels(2);
    }
    void TearDown() override { qputenv("TMPDIR", oldTemp); }

    bool temporaryFolderEmpty() const { return QDir(temporaryFolder).entryList(QDir::Files | QDir::Hidden).isEmpty(); }

    QString folder, temporaryFolder;
    QByteArray oldTemp;
    std::shared_ptr<AudioFormatClass> format;
};

} // namespace

TEST_F(PreConvertTest, SuccessfulConversionRaisesItsScanEventsBeforeTheCopy)
{
    const QString source = folder + "/clip.mp4";
    ASSERT_TRUE(audiotest::encodeFile(source, "mp4", "aac", 48000, 1, audiotest::makeSignal(48000, 1, {{3.0, 40}})));
    cCopyAudioFileVKR copier;
    QStringList events;
    QObject::connect(&copier, &cCopyAudioFileVKR::ScanAudioStart, [&](bool &) { events << "ScanAudioStart"; });
    QObject::connect(&copier, &cCopyAudioFileVKR::ScanAudioProgress, [&](qint16 percent, bool &cancel) {
        EXPECT_GE(percent, 0);
        EXPECT_LE(percent, 100);
        cancel = true;   // not looked at while converting
        events << "ScanAudioProgress";
    });
    QObject::connect(&copier, &cCopyAudioFileVKR::ScanAudioEnd, [&] { events << "ScanAudioEnd"; });
    QObject::connect(&copier, &cCopyAudioFileVKR::AddAudioStart, [&](bool &) { events << "AddAudioStart"; });
    ASSERT_EQ(copier.CopyAudioFile(source, folder + "/clip.wav", format), 0);
    ASSERT_GE(events.size(), 3);
    EXPECT_EQ(events.first(), "ScanAudioStart");
    EXPECT_EQ(events.count("ScanAudioEnd"), 1);
    EXPECT_EQ(events.last(), "AddAudioStart");
    const auto decoded = audiotest::decodeFile(folder + "/clip.wav");
    EXPECT_EQ(decoded.rate, 44100);
    EXPECT_EQ(decoded.channels, 2);
    EXPECT_NEAR(decoded.seconds(), 3.0, 0.05);
    EXPECT_TRUE(temporaryFolderEmpty());
    EXPECT_TRUE(platform::PromptService::instance().shown().isEmpty());
}

TEST_F(PreConvertTest, UnconvertibleFileIsReportedAndLeavesNothing)
{
    const QString source = folder + "/broken.m4a";
    ASSERT_TRUE(testsupport::writeFile(source, QByteArray(5000, 'z')));
    for (bool silent : {false, true}) {
        SCOPED_TRACE(silent);
        platform::PromptService::instance().clear();
        cCopyAudioFileVKR copier;
        EXPECT_EQ(copier.CopyAudioFile(source, folder + "/broken.wav", format, nullptr, nullptr, false, 128, silent), -1);
        EXPECT_EQ(copier.GetLastErrorDescription(), "The source file was invalid");
        const auto shown = platform::PromptService::instance().shown();
        ASSERT_EQ(shown.size(), silent ? 0 : 1);
        if (!silent) {
            EXPECT_TRUE(shown.first().text.startsWith(
                "The file '" + source + "' cannot be imported because it could not be converted to a temporary WAV file '"
                + temporaryFolder));
            EXPECT_EQ(shown.first().icon, platform::PromptIcon::Exclamation);
        }
        EXPECT_FALSE(QFile::exists(folder + "/broken.wav"));
        EXPECT_TRUE(temporaryFolderEmpty());
    }
}

TEST_F(PreConvertTest, CancelAtTheStartStopsSilently)
{
    const QString source = folder + "/clip.m4a";
    ASSERT_TRUE(audiotest::encodeFile(source, "ipod", "aac", 44100, 2, audiotest::makeSignal(44100, 2, {{1.0, 40}})));
    cCopyAudioFileVKR copier;
    QObject::connect(&copier, &cCopyAudioFileVKR::ScanAudioStart, [](bool &cancel) { cancel = true; });
    EXPECT_EQ(copier.CopyAudioFile(source, folder + "/clip.wav", format), -1);
    EXPECT_TRUE(platform::PromptService::instance().shown().isEmpty());
    EXPECT_FALSE(QFile::exists(folder + "/clip.wav"));
    EXPECT_TRUE(temporaryFolderEmpty());
}

TEST_F(PreConvertTest, WithoutADestinationFormatTheSourceKeepsItsOwn)
{
    const QString source = folder + "/clip.m4a";
    ASSERT_TRUE(audiotest::encodeFile(source, "ipod", "aac", 22050, 1, audiotest::makeSignal(22050, 1, {{1.0, 40}})));
    cCopyAudioFileVKR copier;
    std::shared_ptr<AudioFormatClass> none;
    ASSERT_EQ(copier.CopyAudioFile(source, folder + "/clip.wav", none), 0);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->FormatType(), 2);
    EXPECT_EQ(none->SampleRate(), 22050);
    EXPECT_EQ(none->Channels(), 1);
    EXPECT_TRUE(temporaryFolderEmpty());
}
