// A close of the program or a removal of its audio source asked for during the conversion of a long
// compressed file (from another thread, as a signal asks) waits for the import, which is whole, and the
// file is never imported twice.
#include <gtest/gtest.h>

#include "../sources/AudioImportStation.h"

#include "capture/sources/frmSource.h"

#include <QPointer>

#include <atomic>
#include <chrono>
#include <thread>

using namespace capturetest;

namespace {

// A close or a removal asked for during a conversion, each a case of its own.
enum class Stop { closeProgram, removeSource };

class cCaptureProgramAudioImportStopTest : public AudioImportStation<CaptureProgram>, public ::testing::WithParamInterface<Stop>
{
};

} // namespace

TEST_P(cCaptureProgramAudioImportStopTest, AskedForDuringAConversionWaitsForTheWholeImport)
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
    audio->Runner().Polling().tmrScanAudioFiles_Timer();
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
    again->Runner().Polling().tmrScanAudioFiles_Timer();
    ASSERT_TRUE(waitFor([&] { return !again->Runner().StepsPending(); }, 60000));
    EXPECT_EQ(occurrences(newsLog(), "Saved Audio  " + name + " to Cart"), 1);
    ASSERT_TRUE(program.stop());
}

INSTANTIATE_TEST_SUITE_P(During, cCaptureProgramAudioImportStopTest, ::testing::Values(Stop::closeProgram, Stop::removeSource),
                         [](const ::testing::TestParamInfo<Stop> &info) {
                             return std::string(info.param == Stop::closeProgram ? "ACloseOfTheProgram" : "ARemovalOfTheSource");
                         });
