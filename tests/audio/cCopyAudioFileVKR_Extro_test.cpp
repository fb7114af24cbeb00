/*
 * Finds where the sound of a file ends by running AutoFindExtro over tones and silences of known
 * length, and pins the events raised during the scan. A ScanLog is attached to a copier before the
 * scan, records the events in order and can cancel at a chosen one. Tests then compare the return
 * code, the position in seconds and the recorded list. The expected percentages follow from the
 * scan reading ten-second chunks from the end of the file backwards.
 */
#include "audio/cCopyAudioFileVKR.h"
#include "tests/audio/AudioTestFiles.h"

#include "TestHome.h"

#include <gtest/gtest.h>

namespace {

// The connected handlers keep a pointer to this object, so it has to stay in place for as long as
// the copier raises events.
struct ScanLog
{
    QStringList events;
    // The full text of the event to cancel in, percentage included, as in "ScanAudioProgress 40".
    QString cancelIn;

    void attach(cCopyAudioFileVKR &copier)
    {
        QObject::connect(&copier, &cCopyAudioFileVKR::ScanAudioStart, [this](bool &cancel) {
            events << "ScanAudioStart";
            // Only ever adds a cancel. A flag the caller had already set survives, which the last
            // test depends on.
            cancel = cancel || cancelIn == "ScanAudioStart";
        });
        QObject::connect(&copier, &cCopyAudioFileVKR::ScanAudioProgress, [this](qint16 percent, bool &cancel) {
            events << "ScanAudioProgress " + QString::number(percent);
            cancel = cancel || events.last() == cancelIn;
        });
        QObject::connect(&copier, &cCopyAudioFileVKR::ScanAudioEnd, [this] { events << "ScanAudioEnd"; });
    }
};

} // namespace

TEST(AutoFindExtro, SixtySecondsEndingThreeSecondsEarlyGiveFiftySeven)
{
    const QString file = testsupport::makeScratchFolder("extro") + "/long.wav";
    ASSERT_TRUE(audiotest::writeTone(file, 44100, 1, {{57.0, 50}, {3.0, 0}}));
    cCopyAudioFileVKR copier;
    ScanLog log;
    log.attach(copier);
    float position = 0;
    bool cancelled = false;
    ASSERT_EQ(copier.AutoFindExtro(file, 1, position, cancelled), 0);
    // The last chunk covers 50 s to 60 s and the tone stops 7 s into it. Even the tone's final
    // sample, about 3 percent of full scale, is above the threshold of 1, so the answer may be off
    // by one frame at most.
    EXPECT_NEAR(position, 57.0, 1.0 / 44100);
    // Found in the first (last ten seconds) chunk.
    EXPECT_EQ(log.events, QStringList({"ScanAudioStart", "ScanAudioProgress 0", "ScanAudioProgress 100", "ScanAudioEnd"}));
}

TEST(AutoFindExtro, EndPointsOfShortAndQuietFiles)
{
    const QString folder = testsupport::makeScratchFolder("extro-cases");
    struct Case
    {
        const char *what;
        std::vector<audiotest::Segment> segments;
        float threshold;
        float expected;
        int progressEvents;   // ScanAudioProgress events, the closing 100 included
    };
    // The second row shows the backward walk: of 25 s, the chunk from 15 s to 25 s is silent and
    // the one from 5 s to 15 s holds the tone up to its end. That makes reports at 0 and 40 (10 of
    // 25 s), then the closing 100.
    const Case cases[] = {
        {"shorter than one chunk", {{2.0, 40}, {1.0, 0}}, 1, 2.0f, 2},
        {"loud tail after a quiet stretch", {{12.0, 0}, {3.0, 40}, {10.0, 0}}, 1, 15.0f, 3},
        // Never reaching the threshold: every chunk is read, 25 s in ten-second chunks (0, 40, 80) and 100.
        {"never reaching the threshold", {{25.0, 0.5}}, 1, -1.0f, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = folder + "/case.wav";
        ASSERT_TRUE(audiotest::writeTone(file, 8000, 2, c.segments));
        cCopyAudioFileVKR copier;
        ScanLog log;
        log.attach(copier);
        float position = 0;
        bool cancelled = false;
        // A file that never reaches the threshold is no error: the result is still 0, and only the
        // position of -1 tells.
        ASSERT_EQ(copier.AutoFindExtro(file, c.threshold, position, cancelled), 0);
        EXPECT_NEAR(position, c.expected, 1.0 / 8000);
        EXPECT_EQ(log.events.filter("ScanAudioProgress").size(), c.progressEvents);
        EXPECT_EQ(log.events.last(), "ScanAudioEnd");
    }
}

TEST(AutoFindExtro, MissingOrEmptyFileRaisesNothing)
{
    const QString folder = testsupport::makeScratchFolder("extro-missing");
    ASSERT_TRUE(testsupport::writeFile(folder + "/empty.wav", {}));
    for (const QString &file : {folder + "/missing.wav", folder + "/empty.wav"}) {
        cCopyAudioFileVKR copier;
        ScanLog log;
        log.attach(copier);
        float position = 0;
        bool cancelled = false;
        EXPECT_EQ(copier.AutoFindExtro(file, 5, position, cancelled), -1);
        // The position started at 0, so -1 shows that it is written on failure too.
        EXPECT_EQ(position, -1);
        EXPECT_TRUE(log.events.isEmpty());
    }
}

TEST(AutoFindExtro, CancelFromEachScanEvent)
{
    const QString file = testsupport::makeScratchFolder("extro-cancel") + "/quiet.wav";
    // At 5 percent against a threshold of 10 the tone is never found, so the scan runs through its
    // whole series of events and can be cancelled at each.
    ASSERT_TRUE(audiotest::writeTone(file, 8000, 1, {{25.0, 5}}));
    struct Case
    {
        const char *cancelIn;
        QStringList expected;
    };
    // A cancel at the start or between chunks ends the scan without ScanAudioEnd. At the closing
    // 100 the end event still follows, yet the result is -14 as well.
    const Case cases[] = {
        {"ScanAudioStart", {"ScanAudioStart"}},
        {"ScanAudioProgress 40", {"ScanAudioStart", "ScanAudioProgress 0", "ScanAudioProgress 40"}},
        {"ScanAudioProgress 100",
         {"ScanAudioStart", "ScanAudioProgress 0", "ScanAudioProgress 40", "ScanAudioProgress 80",
          "ScanAudioProgress 100", "ScanAudioEnd"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cancelIn);
        cCopyAudioFileVKR copier;
        ScanLog log;
        log.cancelIn = c.cancelIn;
        log.attach(copier);
        float position = 0;
        bool cancelled = false;
        EXPECT_EQ(copier.AutoFindExtro(file, 10, position, cancelled), -14);
        EXPECT_TRUE(cancelled);
        EXPECT_EQ(log.events, c.expected);
    }

    // A caller that passes Cancelled already set stops right after the start event.
    cCopyAudioFileVKR copier;
    ScanLog log;
    log.attach(copier);
    float position = 0;
    bool cancelled = true;
    EXPECT_EQ(copier.AutoFindExtro(file, 10, position, cancelled), -14);
    EXPECT_EQ(log.events, QStringList({"ScanAudioStart"}));
}
