// A long compressed file imported from an audio folder while the program's other work goes on: a wire
// story written meanwhile by another process is filed whole as soon as the import returns, without a
// further byte; a close or a removal asked for meanwhile (from another thread, as a signal asks) waits for
// the import, which is whole, and the file is never imported twice.
#include <gtest/gtest.h>

#include "../../newsdb/NewsDbTestSupport.h"
#include "../CaptureProgramRun.h"
#include "WireTestPeers.h"

#include "capture/sources/folder/SourceFolderChecks.h"
#include "tests/audio/AudioTestFiles.h"

#include "SharedFixture.h"

#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <thread>

using namespace capturetest;

namespace {

constexpr int kWireSlot = 1;
constexpr int kAudioSlot = 2;

// True while a temporary WAVE file of a conversion is in folder.
bool converting(const QString &folder)
{
    return !QDir(folder).entryList({QStringLiteral("*.wav")}, QDir::Files).isEmpty();
}

// Writes a story to the far end of the terminal once a conversion has begun, and says whether the
// conversion was still running when the story was written.
const char *kWireWriter = R"(
import os, sys, time
far, temporary, story = sys.argv[1], sys.argv[2], bytes.fromhex(sys.argv[3])
def converting():
    return any(name.endswith('.wav') for name in os.listdir(temporary))
fd = os.open(far, os.O_RDWR | os.O_NOCTTY)
print('ready', flush=True)
deadline = time.time() + 60
while not converting() and time.time() < deadline:
    time.sleep(0.001)
data = story
while data:
    data = data[os.write(fd, data):]
print('during' if converting() else 'after', flush=True)
sys.stdin.read()
os.close(fd)
)";

class frmSourceAudioImportWaitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sound = testsupport::makeScratchFolder("Sound");
        temporary = testsupport::makeScratchFolder("Temporary");
        oldTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", temporary.toUtf8());
        ASSERT_TRUE(pair.make());
        writeProfileSources(2);
        writeSourceSlot(kWireSlot, wireStories, pair.nearEnd);
        writeSourceSlot(kAudioSlot, [&](cSourceConfig &config) {
            config.TextConfiguration().SourceType = 0;
            config.AudioConfiguration().SourceType = 2;
            config.AudioConfiguration().AudioPath = sound;
            config.AudioConfiguration().AudioCheckInterval = 3600;
        });
        // Long enough that its conversion takes a while beside the writer's and the asker's millisecond polls:
        // half a minute, resampled for the cart. Its encoding costs more than the import, so it is made once
        // for the run's test processes.
        longFile = testsupport::sharedFixture("import-wait-30s-22050-mono.m4a", [](const QString &path) {
            return audiotest::encodeFile(path, "ipod", "aac", 22050, 1, audiotest::makeSignal(22050, 1, {{30, 40}}));
        });
        ASSERT_FALSE(longFile.isEmpty());
    }
    void TearDown() override
    {
        program.stop();
        qputenv("TMPDIR", oldTemp);
    }

    bool start()
    {
        return program.start({"/DEBUG=MAX"}) && program.beginSources() && program.source(kAudioSlot)
               && program.source(kWireSlot);
    }

    QString sound, temporary, longFile;
    QByteArray oldTemp;
    TerminalPair pair{"wire"};
    newsdbtest::InputBoxAnswerer answerer;
    CaptureProgram program;
};

} // namespace

TEST_F(frmSourceAudioImportWaitTest, AWireStoryWrittenDuringAConversionIsFiledWholeWithoutAFurtherByte)
{
    ASSERT_TRUE(QFile::copy(longFile, sound + "/Council report.m4a"));
    ASSERT_TRUE(start());
    frmSource *wire = program.source(kWireSlot);
    frmSource *audio = program.source(kAudioSlot);
    QProcess writer;
    writer.start("python3", {"-c", kWireWriter, pair.farEnd, temporary, wireStory(7).toHex()});
    ASSERT_TRUE(writer.waitForStarted(5000));
    ASSERT_TRUE(waitFor([&] { return writer.canReadLine(); }, 20000)) << writer.readAllStandardError().toStdString();
    ASSERT_EQ(writer.readLine().trimmed(), "ready");

    audio->Runner().tmrScanAudioFiles_Timer();
    ASSERT_TRUE(waitFor([&] { return !audio->Runner().StepsPending(); }, 120000));
    ASSERT_TRUE(waitFor([&] { return writer.canReadLine(); }, 90000)) << writer.readAllStandardError().toStdString();
    EXPECT_EQ(writer.readLine().trimmed(), "during") << "the story came after the conversion: nothing was shown";
    EXPECT_TRUE(audio->Runner().clsSourceConfig->AudioConfiguration().AlreadyProcessedAudio(
        SourceFolderChecks::GetProcessedFileKey(sound + "/Council report.m4a")));
    EXPECT_EQ(occurrences(newsLog(), "Saved Audio  Council report to Cart"), 1);
    // No further byte is written: the story waits whole in the terminal and is filed from there.
    ASSERT_TRUE(waitFor([&] { return wire->RecentItems()->topLevelItemCount() == 1; }, 20000));
    EXPECT_EQ(wire->RecentItems()->findItems("WIRE STORY 7", Qt::MatchExactly, 2).size(), 1);
    EXPECT_FALSE(converting(temporary));
    writer.closeWriteChannel();
    writer.waitForFinished(5000);
}

namespace {

// A close or a removal asked for during a conversion, each a case of its own.
enum class Stop { closeProgram, removeSource };

class frmSourceAudioImportStopTest : public frmSourceAudioImportWaitTest, public ::testing::WithParamInterface<Stop>
{
};

} // namespace

TEST_P(frmSourceAudioImportStopTest, AskedForDuringAConversionWaitsForTheWholeImport)
{
    const Stop stop = GetParam();
    const QString name = "Item 1";
    ASSERT_TRUE(QFile::copy(longFile, sound + "/" + name + ".m4a"));
    ASSERT_TRUE(start());
    frmMain *main = &program.main();
    frmSource *audio = program.source(kAudioSlot);

    // Another thread asks once the conversion runs, as the program's signal handler does.
    std::atomic<bool> askedDuring{false};
    std::thread asker([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!converting(temporary) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        QMetaObject::invokeMethod(
            main,
            [main, stop] {
                if (stop == Stop::closeProgram)
                    main->RequestSystemClose();
                else
                    main->Program().CloseSource(kAudioSlot);
            },
            Qt::QueuedConnection);
        askedDuring = converting(temporary);
    });
    QPointer<frmSource> watched(audio);
    audio->Runner().tmrScanAudioFiles_Timer();
    if (stop == Stop::closeProgram)
        ASSERT_TRUE(waitFor([&] { return program.finished(); }, 120000));
    else
        ASSERT_TRUE(waitFor([&] { return watched.isNull(); }, 120000));
    asker.join();
    EXPECT_TRUE(askedDuring) << "asked after the conversion: nothing was shown";
    EXPECT_EQ(occurrences(newsLog(), "Saved Audio  " + name + " to Cart"), 1);
    EXPECT_FALSE(converting(temporary));

    // The next start's scan does not import it again.
    ASSERT_TRUE(program.stop() || stop == Stop::closeProgram);
    ASSERT_TRUE(start());
    frmSource *again = program.source(kAudioSlot);
    again->Runner().tmrScanAudioFiles_Timer();
    ASSERT_TRUE(waitFor([&] { return !again->Runner().StepsPending(); }, 60000));
    EXPECT_EQ(occurrences(newsLog(), "Saved Audio  " + name + " to Cart"), 1);
    ASSERT_TRUE(program.stop());
}

INSTANTIATE_TEST_SUITE_P(During, frmSourceAudioImportStopTest, ::testing::Values(Stop::closeProgram, Stop::removeSource),
                         [](const ::testing::TestParamInfo<Stop> &info) {
                             return std::string(info.param == Stop::closeProgram ? "ACloseOfTheProgram" : "ARemovalOfTheSource");
                         });
