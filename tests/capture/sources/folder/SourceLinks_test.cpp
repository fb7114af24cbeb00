// Links in a story or audio folder that lead outside it are skipped, each with one log line: the file
// behind them is neither filed nor deleted; links that stay inside the folder are followed. The same for
// the linked audio file beside a story file.
#include "../SourceDownloadFixture.h"

#include "tests/audio/AudioTestFiles.h"

#include <QDir>
#include <QFile>

using capturetest::HeadlessSources;
using capturetest::debugLog;
using capturetest::occurrences;
using capturetest::writeSourceSlot;

// The scans run directly first, to see what they list and log, and then a whole check runs with
// deletion on, so that one set of links is held against both listing and deleting.
TEST(SourceLinks, LinksThatLeadOutsideTheFolderAreSkippedAndNothingOutsideIsDeleted)
{
    const QString wire = testsupport::makeScratchFolder("LinkedWire");
    const QString sound = testsupport::makeScratchFolder("LinkedSound");
    const QString outside = testsupport::makeScratchFolder("Elsewhere");
    // The same text goes into every file, clip.wav included: the audio scan must refuse that one
    // for its link, before its content could matter.
    const QByteArray story = "Council approves the new bridge after a long debate in the chamber.\r\n";
    for (const QString &file : {wire + "/AP0001.txt", wire + "/Inner/AP0005.txt", outside + "/AP0002.txt",
                                outside + "/Folder/AP0003.txt", outside + "/clip.wav"})
        ASSERT_TRUE(testsupport::writeFile(file, story));
    struct Link
    {
        QString target;
        QString link;
    };
    const Link links[] = {
        {outside + "/AP0002.txt", wire + "/AP0002.txt"},     // a file outside
        {outside + "/Folder", wire + "/Folder"},             // a folder outside
        {wire + "/Inner", wire + "/Again"},                  // a folder inside: followed, walked once
        {outside + "/clip.wav", sound + "/clip.wav"},        // audio outside
    };
    for (const Link &link : links)
        ASSERT_TRUE(QFile::link(link.target, link.link)) << link.link.toStdString();
    // Deletion after import makes a link that is followed by mistake visible: the file outside
    // would be gone after the check.
    writeSourceSlot(1, [&](cSourceConfig &config) {
        capturetest::storyFolderSource(wire)(config);
        config.TextConfiguration().DeleteAfterImport = true;
        config.AudioConfiguration().AudioPath = sound;
    });
    newsdbtest::InputBoxAnswerer answerer;
    HeadlessSources program;
    ASSERT_TRUE(program.start({"/DEBUG=MAX"}));
    cSourceRunner *source = program.source(1);
    ASSERT_TRUE(source && source->SourceConfig());

    QStringList stories;
    source->Folders().ScanDirectoryForStories(wire, stories);
    for (QString &path : stories)
        path = QDir(wire).relativeFilePath(path);
    stories.sort();
    // Inner and Again are one folder under two names, and it is walked once, so the path depends
    // on which name the walk meets first. Either list passes; AP0005 under both names, or under
    // neither, fails.
    const QStringList followed{"AP0001.txt", "Inner/AP0005.txt"};
    const QStringList viaLink{"AP0001.txt", "Again/AP0005.txt"};
    EXPECT_TRUE(stories == followed || stories == viaLink) << stories.join(", ").toStdString();
    QStringList audio;
    source->Folders().ScanDirectoryForAudio(sound, audio);
    EXPECT_TRUE(audio.isEmpty());
    // Read after both scans, so it holds the lines of the story folder's two links and of the
    // audio folder's one.
    const QString log = debugLog();
    for (const QString &link : {wire + "/AP0002.txt", wire + "/Folder", sound + "/clip.wav"})
        EXPECT_EQ(occurrences(log, "Skipped, a link that leads outside the folder: " + link), 1) << link.toStdString();

    // A whole check with deletion after import: what lies outside stays.
    source->Polling().tmrCheckStoryIndex_Timer();
    // The story inside the folder vanishes only when the check has imported and deleted it, which
    // shows that deletion was really at work when the files outside are looked at.
    ASSERT_TRUE(capturetest::waitFor([&] { return !QFile::exists(wire + "/AP0001.txt"); }, 30000));
    for (const QString &file : {outside + "/AP0002.txt", outside + "/Folder/AP0003.txt", outside + "/clip.wav"})
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
    // Told once, however many scans meet the links again.
    source->Folders().ScanDirectoryForStories(wire, stories);
    // The log still holds the lines of the first scan, so a count of 1 means that neither the
    // check nor this last scan added another.
    const QString later = debugLog();
    for (const QString &link : {wire + "/AP0002.txt", wire + "/Folder"})
        EXPECT_EQ(occurrences(later, "Skipped, a link that leads outside the folder: " + link), 1) << link.toStdString();
}

// The link carries the story's name, AP0009, and a wanted extension, so name matching alone would
// pick it; only the place its target lies in keeps it out.
TEST(SourceLinks, LinkedAudioBesideAStoryIsNotTakenThroughALinkThatLeadsOutsideTheAudioFolder)
{
    const QString wire = testsupport::makeScratchFolder("LinkedWire");
    const QString sound = testsupport::makeScratchFolder("LinkedSound");
    const QString outside = testsupport::makeScratchFolder("Elsewhere");
    ASSERT_TRUE(testsupport::writeFile(wire + "/AP0009.txt",
                                       "Council approves the new bridge after a long debate in the chamber.\r\n"));
    // A real tone, so that the audio could be imported if the link were followed, and its absence
    // is not owed to a broken file.
    ASSERT_TRUE(audiotest::writeTone(outside + "/clip.wav", 44100, 1, {{1.0, 30}}));
    ASSERT_TRUE(QFile::link(outside + "/clip.wav", sound + "/AP0009.wav"));
    writeSourceSlot(1, [&](cSourceConfig &config) {
        capturetest::storyFolderSource(wire)(config);
        config.TextConfiguration().DeleteAfterImport = true;
        config.TextConfiguration().StoryLinkedAudioExtensions = "wav";
        config.AudioConfiguration().AudioPath = sound;
        config.AutoAssignAudioToStories = true;
    });
    newsdbtest::InputBoxAnswerer answerer;
    HeadlessSources program;
    ASSERT_TRUE(program.start());
    cSourceRunner *source = program.source(1);
    ASSERT_TRUE(source && source->SourceConfig());
    source->Polling().tmrCheckStoryIndex_Timer();
    // The story file may go before the check's last step has run, so both are awaited before
    // anything is counted.
    ASSERT_TRUE(capturetest::waitFor([&] { return !QFile::exists(wire + "/AP0009.txt") && !source->StepsPending(); }, 30000));
    // The story is filed without the file behind the link, which stays where it is.
    EXPECT_EQ(program.recentCount(source), 1);
    EXPECT_TRUE(QFile::exists(outside + "/clip.wav"));
    EXPECT_EQ(occurrences(debugLog(), "Skipped, a link that leads outside the folder: " + sound + "/AP0009.wav"), 1);
}
