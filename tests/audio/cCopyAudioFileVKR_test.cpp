/*
 * Runs real copies of short generated WAV tones through cCopyAudioFileVKR and judges them by
 * result code, by the events raised and by decoding the file that was written. The fixture makes a
 * fresh three-second tone and a destination path for each test, while EventLog turns the copier's
 * signals into text and can answer one of them with a cancel. Two ways of working are covered:
 * CopyAudioFile does everything in one call, whereas CreateDestinationFile, AddFile and
 * FinishDestAudioFile build one destination from several items and must be called in that order.
 * Levels are percentages of full scale, and a gain of 100 means unchanged.
 */
#include "audio/AudioFormatClass.h"
#include "audio/cCopyAudioFileVKR.h"
#include "tests/audio/AudioTestFiles.h"

#include "TestHome.h"
#include "ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>


using audiotest::decodeFile;
using audiotest::peakPercent;

namespace {

// The defaults match the rate and channel count of the fixture's tone, so expected lengths are
// simply seconds times 44100. Each call makes a new object, so a test can alter its format without
// touching another's.
std::shared_ptr<AudioFormatClass> wavFormat(qint32 rate = 44100, qint16 channels = 1)
{
    auto format = std::make_shared<AudioFormatClass>();
    format->SetFormatType(2);
    format->SetSampleRate(rate);
    format->SetChannels(channels);
    format->SetWaveFormatTag(1);
    return format;
}

// Records the events of a copy object as text ("ScanAudioProgress 33"), and cancels in the one named.
struct EventLog
{
    QStringList events;
    // Either a whole event text or just its first word. Left empty it matches nothing, because no
    // recorded event is empty or starts with a space, so the log then only listens.
    QString cancelIn;

    // The connected functors keep this log's address and no context object ends them, so the log
    // has to stay alive and in place for as long as the copier raises events.
    void attach(cCopyAudioFileVKR &copier)
    {
        const auto cancelling = [this](const QString &event, bool &cancel) {
            events << event;
            // "ScanAudioProgress 33" cancels at that one percentage, while "AddAudioProgress"
            // alone cancels at whichever progress comes first. The flag is only ever set, never
            // cleared, so a value already in it survives.
            if (event == cancelIn || event.section(' ', 0, 0) == cancelIn)
                cancel = true;
        };
        // A functor connected without a context object runs inside the emit itself, so the flag
        // written here is back with the copier when the signal returns.
        QObject::connect(&copier, &cCopyAudioFileVKR::ScanAudioStart,
                         [=](bool &cancel) { cancelling("ScanAudioStart", cancel); });
        QObject::connect(&copier, &cCopyAudioFileVKR::ScanAudioProgress, [=](qint16 percent, bool &cancel) {
            cancelling("ScanAudioProgress " + QString::number(percent), cancel);
        });
        // The two End events carry no cancel flag, so they are recorded and cannot stop anything.
        QObject::connect(&copier, &cCopyAudioFileVKR::ScanAudioEnd, [this] { events << "ScanAudioEnd"; });
        QObject::connect(&copier, &cCopyAudioFileVKR::AddAudioStart,
                         [=](bool &cancel) { cancelling("AddAudioStart", cancel); });
        QObject::connect(&copier, &cCopyAudioFileVKR::AddAudioProgress, [=](qint16 percent, bool &cancel) {
            cancelling("AddAudioProgress " + QString::number(percent), cancel);
        });
        QObject::connect(&copier, &cCopyAudioFileVKR::AddAudioEnd, [this] { events << "AddAudioEnd"; });
    }
};

// Gives each test its own source tone and a destination that does not exist yet, so a file found
// at dest was written by that test.
class CopyAudioFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = testsupport::makeScratchFolder("copy");
        tone = folder + "/tone.wav";
        // Three seconds: quiet, loud, quiet.
        ASSERT_TRUE(audiotest::writeTone(tone, 44100, 1, {{1.0, 20}, {1.0, 60}, {1.0, 20}}));
        dest = folder + "/dest.wav";
        // Some tests count the prompts shown, so what an earlier test left in the shared record
        // must not be included.
        testsupport::prompts().clear();
    }

    QString folder, tone, dest;
};

} // namespace

// With three seconds of audio the steps fall on thirds. 1/3 is reported as 33 and 2/3 as 67, which
// shows rounding to the nearest whole number; cutting off the fraction would give 66.
TEST_F(CopyAudioFileTest, EventsComeInOrderWithWholePercentages)
{
    cCopyAudioFileVKR copier;
    EventLog log;
    log.attach(copier);
    copier.SetNormalise(true);
    copier.SetNormalisePercentage(50);
    auto format = wavFormat();
    ASSERT_EQ(copier.CopyAudioFile(tone, dest, format), 0);
    EXPECT_EQ(log.events, QStringList({"ScanAudioStart", "ScanAudioProgress 0", "ScanAudioProgress 33",
                                       "ScanAudioProgress 67", "ScanAudioProgress 100", "ScanAudioEnd",
                                       "AddAudioStart", "AddAudioProgress 0", "AddAudioProgress 33",
                                       "AddAudioProgress 67", "AddAudioProgress 100", "AddAudioEnd"}));

    // Without normalising there is no scan, and the add pass starts from 0 without announcing it.
    log.events.clear();
    // The same copier and connections are used again, so this also checks that switching
    // normalising off takes effect on an object that has already scanned.
    copier.SetNormalise(false);
    ASSERT_EQ(copier.CopyAudioFile(tone, dest, format), 0);
    EXPECT_EQ(log.events, QStringList({"AddAudioStart", "AddAudioProgress 33", "AddAudioProgress 67",
                                       "AddAudioProgress 100", "AddAudioEnd"}));
    // The first copy brought a 60 % peak to 50 %, a gain of about 83. Exactly 100 here shows that
    // this gain is not carried into the next copy.
    EXPECT_EQ(copier.CurrentItemScaleFactor(), 100);
}

// Wherever the cancel comes, the copy must end with the same code, raise no further events except
// the scan's closing one, and leave neither a file nor an open destination.
TEST_F(CopyAudioFileTest, CancelFromEachEventAbandonsTheCopy)
{
    struct Case
    {
        const char *cancelIn;
        QStringList expected;
    };
    // Each expected list ends where the copy stops. After a cancel in the add pass there is no
    // AddAudioEnd, and a cancel at the scan's 100 gives ScanAudioEnd but no AddAudioStart.
    const Case cases[] = {
        {"ScanAudioStart", {"ScanAudioStart"}},
        {"ScanAudioProgress 33", {"ScanAudioStart", "ScanAudioProgress 0", "ScanAudioProgress 33"}},
        // A cancel in the closing 100 still lets the scan end.
        {"ScanAudioProgress 100",
         {"ScanAudioStart", "ScanAudioProgress 0", "ScanAudioProgress 33", "ScanAudioProgress 67",
          "ScanAudioProgress 100", "ScanAudioEnd"}},
        {"AddAudioStart",
         {"ScanAudioStart", "ScanAudioProgress 0", "ScanAudioProgress 33", "ScanAudioProgress 67",
          "ScanAudioProgress 100", "ScanAudioEnd", "AddAudioStart"}},
        {"AddAudioProgress 67",
         {"ScanAudioStart", "ScanAudioProgress 0", "ScanAudioProgress 33", "ScanAudioProgress 67",
          "ScanAudioProgress 100", "ScanAudioEnd", "AddAudioStart", "AddAudioProgress 0", "AddAudioProgress 33",
          "AddAudioProgress 67"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cancelIn);
        cCopyAudioFileVKR copier;
        EventLog log;
        log.cancelIn = c.cancelIn;
        log.attach(copier);
        copier.SetNormalise(true);
        copier.SetNormalisePercentage(50);
        auto format = wavFormat();
        EXPECT_EQ(copier.CopyAudioFile(tone, dest, format), -14);
        EXPECT_EQ(log.events, c.expected);
        // A cancel has no text of its own, so the description falls back to the general wording
        // with the number in it.
        EXPECT_EQ(copier.GetLastErrorDescription(), "Unknown problem, the code was -14");
        // For the cancel at 67 % part of the audio had already been handled, so this covers the
        // removal of a begun file as well as of one never started.
        EXPECT_FALSE(QFile::exists(dest));
        EXPECT_TRUE(copier.DestFileName().isEmpty());
    }
}

// One row for each outcome, with the code and the exact text that callers see. The rows also pin
// down which check answers when more than one could.
TEST_F(CopyAudioFileTest, ResultCodesAndTheirTexts)
{
    const QString empty = folder + "/empty.wav";
    ASSERT_TRUE(testsupport::writeFile(empty, {}));
    const QString junk = folder + "/junk.wav";
    ASSERT_TRUE(testsupport::writeFile(junk, QByteArray(4000, 'x')));

    // A start or end of -1 stands for the beginning or the end of the source. Other negative
    // values are not treated that way: -0.5 as a start is refused with -6.
    struct Case
    {
        const char *what;
        QString source;
        QString destination;
        qint32 type, rate;
        qint16 channels;
        float start, end;
        qint32 code;
        const char *text;
    };
    const QString missingFolder = folder + "/no/such/folder/dest.wav";
    // A start of 3.5 with an open end is past the three-second tone and also after its end, yet
    // the answer is -6, not -8. A rate of 96000 passes the rate check, which would give -3, and
    // fails only when the MP3 file is created, with -10.
    const Case cases[] = {
        {"done", tone, dest, 2, 44100, 1, -1, -1, 0, "No problem"},
        {"missing source", folder + "/missing.wav", dest, 2, 44100, 1, -1, -1, -1, "The source file was invalid"},
        {"empty source", empty, dest, 2, 44100, 1, -1, -1, -1, "The source file was invalid"},
        {"unreadable source", junk, dest, 2, 44100, 1, -1, -1, -1, "The source file was invalid"},
        {"no destination name", tone, "", 2, 44100, 1, -1, -1, -2, "The destination file was invalid"},
        {"rate outside the list", tone, dest, 2, 12345, 1, -1, -1, -3, "The sample rate was invalid"},
        {"33075 is on the list", tone, dest, 2, 33075, 1, -1, -1, 0, "No problem"},
        {"three channels", tone, dest, 2, 44100, 3, -1, -1, -4, "The number of channels was invalid"},
        {"start after the end of the file", tone, dest, 2, 44100, 1, 3.5f, -1, -6,
         "The Start Position in the source file was invalid"},
        {"negative start", tone, dest, 2, 44100, 1, -0.5f, -1, -6, "The Start Position in the source file was invalid"},
        {"start after end", tone, dest, 2, 44100, 1, 2.5f, 1.0f, -8, "The Start Position was after the End Position"},
        {"start equal to end", tone, dest, 2, 44100, 1, 1.0f, 1.0f, -16,
         "There was no audio to between the Start and End positions"},
        {"folder that does not exist", tone, missingFolder, 2, 44100, 1, -1, -1, -10,
         "The destination file could not be created"},
        {"encoder that refuses the rate", tone, folder + "/dest.mp3", 4, 96000, 1, -1, -1, -10,
         "The destination file could not be created"},
        {"format type 0", tone, dest, 0, 44100, 1, -1, -1, -12, "The Destination Audio Format Type was invalid"},
        {"format type 64 has no writer", tone, folder + "/dest.xyz", 64, 44100, 1, -1, -1, -10,
         "The destination file could not be created"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Rows that succeed leave dest behind. Without this removal, the next failing row would
        // find that file and seem to have written it.
        QFile::remove(dest);
        cCopyAudioFileVKR copier;
        auto format = wavFormat(c.rate, c.channels);
        format->SetFormatType(c.type);
        // CopyAudioFile takes the positions by pointer and writes back the ones it used, so it is
        // given copies of the constant row.
        float start = c.start;
        float end = c.end;
        EXPECT_EQ(copier.CopyAudioFile(c.source, c.destination, format, &start, &end, false, 128, true), c.code);
        EXPECT_EQ(copier.LastErrorCode(), c.code);
        EXPECT_EQ(copier.GetLastErrorDescription(), QString::fromLatin1(c.text));
        // Both names are cleared once a single copy is over, after success as well as after
        // failure.
        EXPECT_TRUE(copier.SourceFilename().isEmpty());
        EXPECT_TRUE(copier.DestFileName().isEmpty());
        if (c.code != 0) {
            // A failed copy leaves nothing behind.
            EXPECT_FALSE(QFile::exists(c.destination));
            // The pattern for WAV files is left out because the folder holds the WAV sources of
            // this test; a WAV destination is covered by the check on its own name above.
            EXPECT_TRUE(QDir(folder).entryList({"*.mp3", "*.xyz", "*.tmp"}, QDir::Files).isEmpty());
        }
    }
    // All these failures are reported by code alone. A destination that cannot be deleted, tested
    // further down, is the case that does show a prompt.
    EXPECT_TRUE(testsupport::prompts().shown().isEmpty());
}

// The old content is plain text, not audio, so decoding the full 132300 frames proves that the
// file was replaced and not added to.
TEST_F(CopyAudioFileTest, ExistingDestinationIsReplaced)
{
    ASSERT_TRUE(testsupport::writeFile(dest, "an older cart"));
    cCopyAudioFileVKR copier;
    auto format = wavFormat();
    ASSERT_EQ(copier.CopyAudioFile(tone, dest, format), 0);
    EXPECT_EQ(decodeFile(dest).frames(), 3 * 44100);
}

TEST_F(CopyAudioFileTest, DestinationThatCannotBeDeletedIsReported)
{
    // Nobody, root included, can delete a file of /proc.
    const QString old = QStringLiteral("/proc/self/status");
    cCopyAudioFileVKR copier;
    auto format = wavFormat();
    const qint32 code = copier.CopyAudioFile(tone, old, format);
    EXPECT_EQ(code, -15);
    EXPECT_EQ(copier.GetLastErrorDescription(), "The existing destination file could not be deleted");
    EXPECT_TRUE(QFileInfo::exists(old));
    // This has to be fatal, since the next line takes the first prompt and an empty list has none.
    ASSERT_EQ(testsupport::prompts().shown().size(), 1);
    EXPECT_TRUE(testsupport::prompts().shown().first().text.contains(old));
}

// The positions are both input and output: -1 comes back as the real position, so a start and end
// of -1 return as 0 and 3. Length and peak of the decoded file then confirm which part was copied.
TEST_F(CopyAudioFileTest, StartAndEndTrimTheCopy)
{
    struct Case
    {
        const char *what;
        float start, end;
        float usedStart, usedEnd;
        double peak;
    };
    const Case cases[] = {
        {"whole file", -1, -1, 0, 3, 60},
        {"the loud second", 1, 2, 1, 2, 60},
        {"the last second", 2, -1, 2, 3, 20},
        {"an end within half a millisecond of the length", 2, 2.9996f, 2, 3, 20},
    };
    // The last row ends 0.4 ms before the end of the tone, about 18 frames at 44100 Hz. It is
    // taken as the full length, so the copy has 44100 frames and the end is returned as 3.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        cCopyAudioFileVKR copier;
        auto format = wavFormat();
        float start = c.start;
        float end = c.end;
        ASSERT_EQ(copier.CopyAudioFile(tone, dest, format, &start, &end), 0);
        EXPECT_FLOAT_EQ(start, c.usedStart);
        EXPECT_FLOAT_EQ(end, c.usedEnd);
        const auto decoded = decodeFile(dest);
        EXPECT_EQ(decoded.frames(), qint64(std::lround((c.usedEnd - c.usedStart) * 44100)));
        EXPECT_NEAR(peakPercent(decoded.samples, 1), c.peak, 0.01);
        EXPECT_NEAR(copier.DestinationDuration(), c.usedEnd - c.usedStart, 0.001);
    }
}

// The gain is the target divided by the source's peak, times 100: for a 50 % tone, a target of 75
// gives 150, 25 gives 50 and 100 gives 200.
TEST_F(CopyAudioFileTest, PeakNormalisingReachesTheTarget)
{
    const QString half = folder + "/half.wav";
    ASSERT_TRUE(audiotest::writeTone(half, 44100, 2, {{2.0, 50}}));
    struct Case
    {
        float target;
        float gain;
    };
    for (const Case &c : {Case{75, 150}, Case{25, 50}, Case{100, 200}}) {
        SCOPED_TRACE(c.target);
        cCopyAudioFileVKR copier;
        copier.SetNormalise(true);
        copier.SetNormalisePercentage(c.target);
        auto format = wavFormat(44100, 2);
        ASSERT_EQ(copier.CopyAudioFile(half, dest, format), 0);
        // This is the level measured in the source before any gain, so it stays at 50 whatever the
        // target is.
        EXPECT_NEAR(copier.CurrentItemMaxPercentage(), 50, 0.01);
        // Half of the 16-bit full scale of 32767 is 16383.5, hence the tolerance of one step.
        EXPECT_NEAR(copier.CurrentItemPeakValue(), 16384, 1);
        EXPECT_NEAR(copier.CurrentItemScaleFactor(), c.gain, 0.01);
        EXPECT_NEAR(peakPercent(decodeFile(dest).samples, 2), c.target, 0.01);
    }
}

TEST_F(CopyAudioFileTest, LoudnessNormalisingMatchesItemsOfDifferentLevels)
{
    // Two items of the same sound at different levels come out equally loud; a short burst in one of
    // them does not change that (it would in peak mode).
    const QString quiet = folder + "/quiet.wav";
    const QString loud = folder + "/loud.wav";
    // In peak mode the 30 % burst would set the gain: 20/30 would bring the 10 % body down to
    // about 7 %, while the other item would stay at 20 %.
    ASSERT_TRUE(audiotest::writeTone(quiet, 44100, 1, {{2.0, 10}, {0.05, 30}}));
    ASSERT_TRUE(audiotest::writeTone(loud, 44100, 1, {{2.0, 20}}));
    double rms[2] = {};
    float gains[2] = {};
    int i = 0;
    for (const QString &source : {quiet, loud}) {
        cCopyAudioFileVKR copier;
        copier.SetNormalise(true);
        // Mode 1 takes the gain from loudness. The percentage set next is then a loudness target,
        // no longer a peak.
        copier.SetNormalisationMode(1);
        copier.SetNormalisePercentage(20);
        auto format = wavFormat();
        ASSERT_EQ(copier.CopyAudioFile(source, dest, format), 0);
        const auto decoded = decodeFile(dest);
        // Only the first 88200 samples, the two seconds of steady tone, are compared; with one
        // channel a sample is a frame. The burst that follows would otherwise raise the first
        // item's figure.
        rms[i] = audiotest::rmsPercent(AudioSamples(decoded.samples.begin(), decoded.samples.begin() + 88200));
        gains[i++] = copier.CurrentItemScaleFactor();
    }
    EXPECT_NEAR(rms[0], rms[1], rms[1] * 0.02);
    // The quiet body is at 10 % and the loud one at 20 %, so equal results need twice the gain.
    // The tolerance leaves room for the small share the burst has in the measured loudness.
    EXPECT_NEAR(gains[0], 2 * gains[1], gains[1] * 0.04);
}

TEST_F(CopyAudioFileTest, LoudnessGainNeverPushesThePeakPastFullScale)
{
    const QString source = folder + "/body.wav";
    ASSERT_TRUE(audiotest::writeTone(source, 44100, 1, {{2.0, 40}}));
    cCopyAudioFileVKR copier;
    copier.SetNormalise(true);
    copier.SetNormalisationMode(1);
    copier.SetNormalisePercentage(200);   // far louder than a 40 % tone can be made
    auto format = wavFormat();
    ASSERT_EQ(copier.CopyAudioFile(source, dest, format), 0);
    // The limit is the gain that takes the peak exactly to full scale. For a 40 % peak that is
    // 100/40 times 100, or 250, whatever higher gain the loudness target asks for.
    EXPECT_NEAR(copier.CurrentItemScaleFactor(), 100 / copier.CurrentItemMaxPercentage() * 100, 0.01);
    EXPECT_NEAR(peakPercent(decodeFile(dest).samples, 1), 100, 0.01);
}

// Silence has a peak of 0, so no gain can be worked out by dividing by it. The copy must succeed
// with the gain at 100 and the silence at its full length.
TEST_F(CopyAudioFileTest, SilentSourceKeepsItsLevel)
{
    const QString silence = folder + "/silence.wav";
    ASSERT_TRUE(audiotest::writeTone(silence, 44100, 2, {{2.0, 0}}));
    for (qint32 mode : {0, 1}) {
        SCOPED_TRACE(mode);
        cCopyAudioFileVKR copier;
        copier.SetNormalise(true);
        copier.SetNormalisationMode(mode);
        copier.SetNormalisePercentage(75);
        auto format = wavFormat(44100, 2);
        ASSERT_EQ(copier.CopyAudioFile(silence, dest, format), 0);
        EXPECT_EQ(copier.CurrentItemScaleFactor(), 100);
        EXPECT_EQ(copier.CurrentItemMaxPercentage(), 0);
        const auto decoded = decodeFile(dest);
        // Frames count once for both channels, so two seconds are 88200 here although the file
        // holds twice as many samples.
        EXPECT_EQ(decoded.frames(), 88200);
        EXPECT_EQ(peakPercent(decoded.samples, 2), 0);
    }
}

// Expects the copy to begin at the first sample whose level reaches the threshold. The hum at 2 %
// stays below the 10 % set here, so it is dropped along with the silence.
TEST_F(CopyAudioFileTest, AutoTopDropsTheQuietStart)
{
    const QString late = folder + "/late.wav";
    // 1.5 s of silence and a faint hum below the threshold, then one second of tone.
    ASSERT_TRUE(audiotest::writeTone(late, 44100, 1, {{1.0, 0}, {0.5, 2}, {1.0, 50}}));
    cCopyAudioFileVKR copier;
    copier.SetAutoTop(true);
    copier.SetAutoTopThreshold(10);
    auto format = wavFormat();
    ASSERT_EQ(copier.CopyAudioFile(late, dest, format), 0);
    const auto decoded = decodeFile(dest);
    // The copy starts at the tone's first sample that reaches 10 % of full scale.
    const AudioSamples signal = audiotest::makeSignal(44100, 1, {{1.0, 0}, {0.5, 2}, {1.0, 50}});
    // Samples swing both ways, so the absolute value counts. 3276.7 is 10 % of 32767, which makes
    // 3277 the smallest sample that qualifies.
    const auto first = std::find_if(signal.begin(), signal.end(), [](qint16 s) { return std::abs(s) >= 3276.7; });
    EXPECT_EQ(decoded.frames(), signal.end() - first);
    // The tone needs a few samples to climb to 10 %, and those are dropped too, so slightly less
    // than its full second remains.
    EXPECT_LT(decoded.frames(), 44100);
    EXPECT_GE(std::abs(decoded.samples.front()), 0.1 * 32767);
    EXPECT_NEAR(peakPercent(decoded.samples, 1), 50, 0.01);

    // A source that never reaches the threshold writes nothing at all.
    copier.SetAutoTopThreshold(80);
    // The tone peaks at 50 %, below the new threshold of 80. That is no error: the result is 0 and
    // the destination is a readable file without frames.
    ASSERT_EQ(copier.CopyAudioFile(late, dest, format), 0);
    EXPECT_EQ(decodeFile(dest).frames(), 0);
}

// Values out of range are pulled to the nearest limit and not refused: 1000 becomes 500 and 250
// becomes 100. The mix volume stops just above 0.
TEST_F(CopyAudioFileTest, PropertiesAreClamped)
{
    cCopyAudioFileVKR copier;
    EXPECT_EQ(copier.MixVolume(), 75);
    copier.SetNormalisePercentage(1000);
    EXPECT_EQ(copier.NormalisePercentage(), 500);
    copier.SetMixVolume(0);
    EXPECT_FLOAT_EQ(copier.MixVolume(), 0.00001f);
    copier.SetAutoTopThreshold(250);
    EXPECT_EQ(copier.AutoTopThreshold(), 100);
    copier.SetNormalisationMode(7);
    // The mode is the exception: an unlisted number is kept as it was set.
    EXPECT_EQ(copier.NormalisationMode(), 7);
    copier.SetCopyDescription("Morning news");
    EXPECT_EQ(copier.CopyDescription(), "Morning news");
}

// The fourth argument of AddFile is the number of seconds at the item's end to keep back, to be
// mixed with the start of the next item. Two items of two seconds with one second shared make
// three.
TEST_F(CopyAudioFileTest, MultiFileCopyOverlapsHeldBackSeconds)
{
    const QString item = folder + "/item.wav";
    ASSERT_TRUE(audiotest::writeTone(item, 44100, 1, {{2.0, 20}}));
    cCopyAudioFileVKR copier;
    auto format = wavFormat();

    EXPECT_EQ(copier.AddFile(item), -2);   // no destination yet
    std::shared_ptr<AudioFormatClass> none;
    EXPECT_EQ(copier.CreateDestinationFile(dest, none), -11);
    EXPECT_EQ(copier.GetLastErrorDescription(), "No Destination Audio Format was supplied");

    ASSERT_EQ(copier.CreateDestinationFile(dest, format), 0);
    EXPECT_EQ(copier.DestFileName(), dest);
    ASSERT_EQ(copier.AddFile(item, nullptr, nullptr, 1), 0);
    EXPECT_NEAR(copier.DestinationDuration(), 1.0, 0.001);   // the last second is held back
    ASSERT_EQ(copier.AddFile(item), 0);
    const QString empty = folder + "/empty.wav";
    ASSERT_TRUE(testsupport::writeFile(empty, {}));
    EXPECT_EQ(copier.AddFile(empty), -1);   // the destination stays open
    EXPECT_EQ(copier.DestFileName(), dest);
    // The destination must be finished before it is decoded, as it stays open between items.
    copier.FinishDestAudioFile();
    EXPECT_TRUE(copier.DestFileName().isEmpty());

    const auto decoded = decodeFile(dest);
    ASSERT_EQ(decoded.frames(), 3 * 44100);
    // First second plain, the overlap both items at 75 % each, the last second plain.
    EXPECT_NEAR(peakPercent(decoded.samples, 1, 0, 44100), 20, 0.01);
    // Each item is at 20 % and the default mix volume is 75, so the overlap peaks at 15 + 15 = 30.
    EXPECT_NEAR(peakPercent(decoded.samples, 1, 44100, 88200), 30, 0.01);
    EXPECT_NEAR(peakPercent(decoded.samples, 1, 88200, 132300), 20, 0.01);
}

// Five seconds are asked for but the item has two, so all of it is held back and the duration
// stays 0. Finishing must still write it, or the item would be lost.
TEST_F(CopyAudioFileTest, HoldingBackMoreThanTheItemWritesItOnlyAtTheFinish)
{
    const QString item = folder + "/item.wav";
    ASSERT_TRUE(audiotest::writeTone(item, 44100, 1, {{2.0, 20}}));
    cCopyAudioFileVKR copier;
    auto format = wavFormat(48000, 2);
    ASSERT_EQ(copier.CreateDestinationFile(dest, format), 0);
    ASSERT_EQ(copier.AddFile(item, nullptr, nullptr, 5), 0);
    EXPECT_EQ(copier.DestinationDuration(), 0);
    copier.FinishDestAudioFile();
    const auto decoded = decodeFile(dest);
    EXPECT_EQ(decoded.channels, 2);
    // The mono item at 44100 Hz is converted to 48000 Hz stereo, so two seconds become about 96000
    // frames; the rate conversion may differ by a frame or two.
    EXPECT_NEAR(double(decoded.frames()), 96000, 2);
}

TEST_F(CopyAudioFileTest, AbandoningOrDroppingAnOpenDestinationDeletesIt)
{
    auto format = wavFormat();
    {
        // The inner block ends the copier's life before the last check, which is how the
        // destructor's part in deleting the file is tested.
        cCopyAudioFileVKR copier;
        copier.AbandonDestAudioFile();   // nothing open: nothing happens
        ASSERT_EQ(copier.CreateDestinationFile(dest, format), 0);
        ASSERT_EQ(copier.AddFile(tone), 0);
        copier.AbandonDestAudioFile();
        EXPECT_FALSE(QFile::exists(dest));
        EXPECT_TRUE(copier.DestFileName().isEmpty());

        // An abandoned destination does not use up the object: the same path can be created again
        // straight away.
        ASSERT_EQ(copier.CreateDestinationFile(dest, format), 0);
        EventLog log;
        log.cancelIn = "AddAudioProgress";
        log.attach(copier);
        // This differs from CopyAudioFile, where a cancel also closes and deletes the destination.
        // Here the caller decides whether to add another item, finish or abandon.
        EXPECT_EQ(copier.AddFile(tone), -14);   // a cancelled item leaves the destination open
        EXPECT_EQ(copier.SourceFilename(), tone);
        EXPECT_EQ(copier.DestFileName(), dest);
    }
    EXPECT_FALSE(QFile::exists(dest));   // the object went with the destination still open
}
