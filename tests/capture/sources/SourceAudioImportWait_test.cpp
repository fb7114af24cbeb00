// A long compressed file imported from an audio folder while the program's other work goes on: a wire
// story written meanwhile by another process is filed whole as soon as the import returns, without a
// further byte.
#include <gtest/gtest.h>

#include "AudioImportStation.h"
#include "HeadlessSources.h"

#include "capture/sources/folder/SourceFolderChecks.h"

#include <QProcess>

using namespace capturetest;

namespace {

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

class SourceAudioImportWaitTest : public AudioImportStation<HeadlessSources>
{
};

} // namespace

TEST_F(SourceAudioImportWaitTest, AWireStoryWrittenDuringAConversionIsFiledWholeWithoutAFurtherByte)
{
    ASSERT_TRUE(QFile::copy(longFile, sound + "/Council report.m4a"));
    ASSERT_TRUE(start());
    cSourceRunner *wire = program.source(kWireSlot);
    cSourceRunner *audio = program.source(kAudioSlot);
    QProcess writer;
    writer.start("python3", {"-c", kWireWriter, pair.farEnd, temporary, wireStory(7).toHex()});
    ASSERT_TRUE(writer.waitForStarted(5000));
    ASSERT_TRUE(waitFor([&] { return writer.canReadLine(); }, 20000)) << writer.readAllStandardError().toStdString();
    ASSERT_EQ(writer.readLine().trimmed(), "ready");

    audio->Polling().tmrScanAudioFiles_Timer();
    ASSERT_TRUE(waitFor([&] { return !audio->StepsPending(); }, 120000));
    ASSERT_TRUE(waitFor([&] { return writer.canReadLine(); }, 90000)) << writer.readAllStandardError().toStdString();
    EXPECT_EQ(writer.readLine().trimmed(), "during") << "the story came after the conversion: nothing was shown";
    EXPECT_TRUE(audio->SourceConfig()->AudioConfiguration().AlreadyProcessedAudio(
        SourceFolderChecks::GetProcessedFileKey(sound + "/Council report.m4a")));
    EXPECT_EQ(occurrences(newsLog(), "Saved Audio  Council report to Cart"), 1);
    // No further byte is written: the story waits whole in the terminal and is filed from there.
    ASSERT_TRUE(waitFor([&] { return program.recentCount(wire) == 1; }, 20000));
    EXPECT_EQ(program.recentTitles(wire).count("WIRE STORY 7"), 1);
    EXPECT_FALSE(converting(temporary));
    writer.closeWriteChannel();
    writer.waitForFinished(5000);
}
