// The polling timers of a source: a story check followed by the audio scan of the same source, the two
// timers that keep their interval and never overlap, and a mail source's tick that checks its mailbox.
#include "../Pop3TestServer.h"
#include "../SourceLocalScanTest.h"

#include "capture/sources/mail/SourceMailbox.h"
#include "tests/audio/AudioTestFiles.h"

using namespace capturetest;

namespace {

TEST_F(SourceLocalScanTest, StoryCheckIsFollowedByTheAudioScanOfTheSameSource)
{
    configure([&](cSourceConfig &config) {
        config.AudioConfiguration().SourceType = 2;
        config.AudioConfiguration().AudioPath = sound;
        config.AudioConfiguration().AudioCheckInterval = 1;
    });
    write("AP0001.txt");
    ASSERT_TRUE(audiotest::writeTone(sound + "/clip.wav", 44100, 1, {{1.0, 30}}));
    cSourceRunner *source = start();
    ASSERT_TRUE(source);
    ASSERT_TRUE(program.beginSources());
    // Its own timer stays off: the story check runs the audio scan.
    EXPECT_FALSE(source->Polling().AudioTimer().isActive());
    tickAndWait(*source, &SourcePolling::tmrCheckStoryIndex_Timer);
    EXPECT_EQ(program.recentCount(source), 2);
    EXPECT_TRUE(source->SourceConfig()->AudioConfiguration().AlreadyProcessedAudio(
        SourceFolderChecks::GetProcessedFileKey(sound + "/clip.wav")));
    EXPECT_TRUE(capturetest::newsLog().contains("Saved Audio  clip to Cart"));
}

TEST_F(SourceLocalScanTest, TimersKeepTheirIntervalAndNeverOverlap)
{
    configure([](cSourceConfig &config) { config.TextConfiguration().StoryCheckInterval = 60; });
    write("AP0001.txt");
    cSourceRunner *source = start();
    ASSERT_TRUE(source);
    EXPECT_EQ(source->Polling().StoryTimer().interval(), 2000);   // source 1's first interval

    // An audio scan of the same source is running: the story tick turns away.
    source->Polling().AudioTimer().setProperty("Tag", "1");
    source->Polling().StoryTimer().setProperty("Tag", "1");
    tickAndWait(*source, &SourcePolling::tmrCheckStoryIndex_Timer);
    EXPECT_EQ(program.recentCount(source), 0);
    EXPECT_EQ(occurrences(debugLog(), "S01-Finished - already running"), 1);
    tickAndWait(*source, &SourcePolling::tmrScanAudioFiles_Timer);
    EXPECT_EQ(occurrences(debugLog(), "S01-Exit ScanAudioFiles_Timer as already running"), 1);

    source->Polling().AudioTimer().setProperty("Tag", "0");
    source->Polling().StoryTimer().setProperty("Tag", "0");
    tickAndWait(*source, &SourcePolling::tmrCheckStoryIndex_Timer);
    EXPECT_EQ(program.recentCount(source), 1);
    EXPECT_EQ(source->Polling().StoryTimer().interval(), 2000);
    EXPECT_EQ(source->Polling().StoryTimer().property("Tag").toString(), "0");
    // Within the check interval a tick ends silently.
    write("AP0002.txt");
    const int started = occurrences(debugLog(), "S01-Starting CheckStoryIndex_Timer");
    tickAndWait(*source, &SourcePolling::tmrCheckStoryIndex_Timer);
    EXPECT_EQ(occurrences(debugLog(), "S01-Starting CheckStoryIndex_Timer"), started);
    EXPECT_EQ(program.recentCount(source), 1);
}

TEST_F(SourceLocalScanTest, MailSourceTickChecksTheMailbox)
{
    const QString spool = testsupport::makeScratchFolder("spool");
    pop3test::addMail(spool, "m1", pop3test::plainMail("Flood warning", "The river is rising fast in the valley."));
    auto server = pop3test::startPop3Server(spool, "desk", "secret", false);
    ASSERT_GT(server->port(), 0) << server->errors().toStdString();
    writeSourceSlot(1, [&](cSourceConfig &config) {
        config.TextConfiguration().SourceType = 3;
        config.TextConfiguration().EMailServer = QStringLiteral("127.0.0.1:%1").arg(server->port());
        config.TextConfiguration().EMailUsername = "desk";
        config.TextConfiguration().EMailPassword = "secret";
        config.TextConfiguration().StoryCheckInterval = 1;
    });
    cSourceRunner *source = start();
    ASSERT_TRUE(source);
    source->Polling().tmrCheckStoryIndex_Timer();
    EXPECT_TRUE(capturetest::waitFor([&] { return program.recentCount(source) == 1; }));
    EXPECT_EQ(program.recentTitles(source).value(0), "Flood warning");
    ASSERT_TRUE(pop3test::waitForIdle(source->Mailbox().Control()));
    // The story check ends with its mail check, once the mail was handled.
    const QString log = debugLog();
    EXPECT_LT(log.indexOf("S01-Finished ctlPop3_NewEmail"), log.lastIndexOf("S01-Finished CheckStoryIndex_Timer"));
    EXPECT_EQ(source->Polling().StoryTimer().property("Tag").toString(), "0");
    EXPECT_TRUE(debugLog().contains("S01-Checking Email Server 127.0.0.1:"));
    EXPECT_FALSE(debugLog().contains("secret"));
    EXPECT_EQ(source->Status().StatusBarText(), "Last processed email - 'Flood warning'");

    // A check that finds no mail leaves no "Checking email..." behind once it has ended.
    const int checks = occurrences(debugLog(), "S01-Checking Email Server");
    ASSERT_TRUE(capturetest::waitFor([&] {
        source->Polling().tmrCheckStoryIndex_Timer();
        return occurrences(debugLog(), "S01-Checking Email Server") > checks;
    }));
    ASSERT_TRUE(pop3test::waitForIdle(source->Mailbox().Control()));
    EXPECT_TRUE(capturetest::waitFor([&] { return source->Polling().StoryTimer().property("Tag").toString() == "0"; }));
    EXPECT_EQ(source->Status().StatusBarText(), "");
    EXPECT_EQ(program.recentCount(source), 1);
}

} // namespace
