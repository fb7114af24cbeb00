// The media tools: the audio editor started by path with its switches (a stand-in script records them and
// ends as told), the import of files into carts with its refusals, and the audio type codes.
#include "FrameTestSupport.h"
#include "ScriptedPrompter.h"
#include "WaitUntil.h"

#include "capture/frame/AudioManipulation_FN.h"
#include "tests/audio/AudioTestFiles.h"

#include <QDir>
#include <QFileDevice>
#include <QProcess>

#include <functional>
#include <optional>

namespace {

using frametest::MediaToolsTest;
using platform::Hive;
using platform::PromptAnswer;
using platform::Registry;
using testsupport::Engine;

const QString kEditorKey = QStringLiteral("Software\\Corvane\\Tools\\Zephra v4.5\\GlivexEdit5");

// The files need not exist: the type code comes from the name alone, with or without a folder in
// front.
struct TypeCase
{
    const char *file;
    qint32 type;
};

class AudioFileTypeTest : public ::testing::TestWithParam<TypeCase>
{
};

TEST_P(AudioFileTypeTest, MapsTheExtension)
{
    EXPECT_EQ(GetAudioFileType(QString::fromLatin1(GetParam().file)), GetParam().type) << GetParam().file;
}

// Upper and lower case count the same, so NEWS.MP3 gives 4. M4A and 3gp share one code, and 1 is
// the fallback for an unknown or missing extension, not an error.
INSTANTIATE_TEST_SUITE_P(Cases, AudioFileTypeTest,
                         ::testing::Values(TypeCase{"/a/news.wav", 2}, TypeCase{"/a/NEWS.MP3", 4}, TypeCase{"b.ogg", 8},
                                           TypeCase{"b.wma", 16}, TypeCase{"b.mp2", 32}, TypeCase{"c.M4A", 32768},
                                           TypeCase{"c.3gp", 32768}, TypeCase{"notes.txt", 1}, TypeCase{"noextension", 1}));

// The stand-in editor: records its arguments one a line, waits while a "hold" file is beside it (the user
// still editing), then ends as the "outcome" file says (an exit code, or "crash" to die by a signal).
QString writeEditor(const QString &folder)
{
    const QString path = folder + "/ZephraGlivexEdit5";
    // The script finds its folder from the path it was started with, so all its files lie beside
    // it. For "crash" it sends the signal to itself, which makes the process end as crashed and
    // not with an exit code.
    testsupport::writeFile(path, "#!/bin/sh\n"
                                 "here=$(dirname \"$0\")\n"
                                 "printf '%s\\n' \"$@\" > \"$here/arguments.txt\"\n"
                                 "while [ -e \"$here/hold\" ]; do sleep 0.05; done\n"
                                 "outcome=$(cat \"$here/outcome\")\n"
                                 "if [ \"$outcome\" = crash ]; then kill -SEGV $$; fi\n"
                                 "exit \"$outcome\"\n");
    // A newly written file is not executable, and without this permission the editor could not be
    // started.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

using AudioEditorTest = MediaToolsTest;

// Handles events until condition holds, for at most half a minute.
bool waitUntil(const std::function<bool()> &condition)
{
    return testsupport::waitUntil(condition, 30000);
}

// Follows one edit through its whole life for each way the editor can end: started, still open,
// then ended. The callback, the saved notice and the log must agree on the result.
TEST_P(AudioEditorTest, StartsTheEditorAndJudgesItsEnd)
{
    QUENSOR_SCRATCH_DB(playout, GetParam());
    ASSERT_NO_FATAL_FAILURE(useEngine(playout));
    Tool().ProfileName = QStringLiteral("Morning Desk");
    const QString folder = testsupport::makeScratchFolder("editor");
    writeEditor(folder);
    Registry::writeText(Hive::Machine, kEditorKey, "AppLocation", folder);
    // Checked before anything is started, so that the test runs its own script and no other
    // program.
    ASSERT_EQ(AudioEditorPath(), folder + "/ZephraGlivexEdit5");

    // An empty log text means that no log line is checked for that case.
    struct Outcome
    {
        QByteArray outcome;
        bool done;
        bool noticeSent;
        QString logged;
    };
    // Only exit code 0 counts as an edit that was done and sends the notice; any other end gives
    // false, no notice and a log line naming the media ID.
    const Outcome outcomes[] = {
        {"0", true, true, {}},
        {"1", false, false, "The audio editor ended with exit code 1 for Media ID 5"},
        {"crash", false, false, "The audio editor crashed while editing Media ID 5"},
    };
    for (const Outcome &o : outcomes) {
        reports.saved.clear();
        // The return of this file is the sign that the new run has started, so the one from the
        // case before has to go first.
        QFile::remove(folder + "/arguments.txt");
        testsupport::writeFile(folder + "/outcome", o.outcome);
        // Written before the start; otherwise the script could finish before the checks on a
        // running editor are made.
        testsupport::writeFile(folder + "/hold", "editing");
        qint32 id = 5;
        // Empty until the callback runs, which tells "not ended yet" from "ended without success".
        std::optional<bool> done;
        // The call returns while the editor still runs; its end is judged from the event loop.
        ASSERT_TRUE(EditAudioExternally(id, [&](bool edited) { done = edited; })) << o.outcome.constData();
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(folder + "/arguments.txt"); }));
        // The script is still held here, so a callback or notice by now would mean the result was
        // given before the editor ended.
        EXPECT_FALSE(done.has_value());
        EXPECT_TRUE(reports.saved.isEmpty());
        // The script looks for this file every 0.05 seconds and ends soon after it is gone.
        QFile::remove(folder + "/hold");
        // The wait also handles events, and the callback needs that: the end of the process is
        // reported through the event loop.
        ASSERT_TRUE(waitUntil([&] { return done.has_value(); })) << o.outcome.constData();
        EXPECT_EQ(*done, o.done) << o.outcome.constData();
        EXPECT_EQ(reports.saved, o.noticeSent ? QStringList{"5"} : QStringList{}) << o.outcome.constData();
        if (!o.logged.isEmpty())
            EXPECT_TRUE(frametest::debugLogText().contains(o.logged)) << o.outcome.constData();

        // Read only after the script has ended, when all the lines are written. One argument takes
        // one line, so the blank in "Morning Desk" also shows that the profile name is not split
        // in two.
        const QStringList arguments = QString::fromUtf8(testsupport::readFile(folder + "/arguments.txt")).split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(arguments.size(), 5) << o.outcome.constData();
        EXPECT_EQ(arguments[0], "/profile=Morning Desk");
        EXPECT_EQ(arguments[1], "/database=" + playout.name());
        EXPECT_EQ(arguments[2], "/StationId=0");
        EXPECT_EQ(arguments[3], "/mediaId=5");
        // The validation value is not fixed, so only its presence is checked: the switch itself
        // takes 12 characters, and more than 20 in all leaves at least 9 for the value.
        EXPECT_TRUE(arguments[4].startsWith("/validation=") && arguments[4].size() > 20);
    }
    // A failed edit is reported through the callback and the log, never with a message box.
    EXPECT_TRUE(testsupport::prompts().shown().isEmpty());
}

// Goes through three reasons for refusal in turn: no editor at the path, a media ID without
// rights, and no user directory. Each step removes the reason before it, so only the new one can
// apply.
TEST_P(AudioEditorTest, RefusalsStartNothing)
{
    QUENSOR_SCRATCH_DB(playout, GetParam());
    ASSERT_NO_FATAL_FAILURE(useEngine(playout));
    const QString folder = testsupport::makeScratchFolder("editor");
    writeEditor(folder);
    testsupport::writeFile(folder + "/outcome", "0");

    // Without the registry value the editor is looked for beside the program.
    EXPECT_EQ(AudioEditorPath(), QCoreApplication::applicationDirPath() + "/Tools/GlivexEdit5/ZephraGlivexEdit5");
    qint32 id = 5;
    EXPECT_FALSE(EditAudioExternally(id));
    ASSERT_EQ(testsupport::prompts().shown().size(), 1);
    EXPECT_EQ(testsupport::prompts().shown()[0].text,
              "GlivexEdit could not be found in '" + AudioEditorPath() + "' please contact Corvane for assistance");

    // A media id outside the user's rights.
    testsupport::prompts().clear();
    // From here the editor can be found, so the refusal of 4000 has to come from the rights check.
    Registry::writeText(Hive::Machine, kEditorKey, "AppLocation", folder);
    id = 4000;
    EXPECT_FALSE(EditAudioExternally(id));
    ASSERT_EQ(testsupport::prompts().shown().size(), 1);
    EXPECT_EQ(testsupport::prompts().shown()[0].text, "You are not allowed to edit Media ID 4000");

    // No user directory: no, and nothing shown.
    testsupport::prompts().clear();
    Tool().UserDirectory.reset();
    // Media ID 5 can be edited in the test above, so here only the missing user directory can be
    // the reason for the refusal.
    id = 5;
    EXPECT_FALSE(CanEditMediaItem(id, true));
    EXPECT_FALSE(EditAudioExternally(id));
    EXPECT_TRUE(testsupport::prompts().shown().isEmpty());
    EXPECT_FALSE(QFile::exists(folder + "/arguments.txt"));
    EXPECT_TRUE(reports.saved.isEmpty());
}

// Both suites are aliases of one fixture, and googletest goes by the suite's name, so each alias
// needs its own instantiation.
INSTANTIATE_TEST_SUITE_P(Engines, AudioEditorTest, ::testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<Engine>>);

// A playout log whose player is playing.
struct PlayingLog : IPlayoutLog
{
    // The import asks before it takes in a compressed file while this returns true. Tests that
    // pass no log get no such question.
    bool AudioPlaying() const override { return true; }
};

using CartImportTest = MediaToolsTest;

// Covers a plain file, a compressed one and an archive, each into its own cart, with the length,
// title, stored file and saved notice checked afterwards.
TEST_P(CartImportTest, ImportsAudioAndTransportFilesIntoCarts)
{
    QUENSOR_SCRATCH_DB(playout, GetParam());
    ASSERT_NO_FATAL_FAILURE(useEngine(playout));
    // Cart 7 is filled beforehand, so its import replaces the audio of an existing item while its
    // title has to stay.
    ASSERT_NO_FATAL_FAILURE(addCart(7, "Kept Title"));
    const QString folder = testsupport::makeScratchFolder("import");
    const QString wav = folder + "/news.wav";
    const QString m4a = folder + "/clip.m4a";
    ASSERT_TRUE(audiotest::writeTone(wav, 44100, 2, {{2.0, 50}}));
    ASSERT_TRUE(audiotest::encodeFile(m4a, "ipod", "aac", 44100, 2, audiotest::makeSignal(44100, 2, {{1.0, 50}})));
    // A transport file: a ZIP archive with the audio in a folder of its own.
    QProcess zip;
    // The Python line uses bare file names, which resolve against this folder.
    zip.setWorkingDirectory(folder);
    // The text entry comes first, so the import has to look past it to find the audio. The audio
    // entry's path leads above the archive's own root, and only the last part of it, "news", may
    // count for the title.
    zip.start("python3", {"-c", "import zipfile,sys; z=zipfile.ZipFile('item.zip','w'); z.writestr('readme.txt','x');"
                                "z.write('news.wav','audio/../../news.wav'); z.close()"});
    ASSERT_TRUE(zip.waitForFinished(20000));
    // Without this check a failure to build the archive would show up later as a failed import.
    ASSERT_EQ(zip.exitCode(), 0);

    struct Import
    {
        qint32 cart;
        QString file;
        float seconds;
        QString title;
    };
    const Import imports[] = {
        {7, wav, 2.0f, "Kept Title"},   // an item already there keeps its details
        {8, m4a, 1.0f, "clip"},         // a new one is titled after its file
        {9, folder + "/item.zip", 2.0f, "news"},   // no item text of its own: named after its entry
    };
    for (const Import &i : imports) {
        qint32 cart = i.cart;
        ASSERT_TRUE(ImportFileToMediaId(cart, i.file)) << i.file.toStdString() << ": " << Tool().PlayoutAudio->LastError().toStdString();
        const auto item = Tool().PlayoutAudio->GetMediaItem(QString::number(i.cart));
        ASSERT_NE(item, nullptr);
        // The tolerance leaves room for the padding that compressed formats such as AAC can add to
        // the length.
        EXPECT_NEAR(item->Length(1), i.seconds, 0.1) << i.file.toStdString();
        EXPECT_EQ(item->Title(), i.title);
        EXPECT_TRUE(QFile::exists(Tool().PlayoutAudio->GetCartFilePath(QString::number(i.cart))));
    }
    // One notice for each cart, in the order of the imports, and none repeated.
    EXPECT_EQ(reports.saved, (QStringList{"7", "8", "9"}));
    // Nothing of the archive was written outside the import's own folder.
    EXPECT_FALSE(QFile::exists(testsupport::homeDir() + "/news.wav"));
    EXPECT_TRUE(testsupport::prompts().shown().isEmpty());
}

// A cart exported as a transport file comes back into an empty cart with the title the export wrote,
// as news audio; into an occupied cart it keeps the item there.
TEST_P(CartImportTest, ATransportFileComesBackWithItsExportedTitle)
{
    QUENSOR_SCRATCH_DB(playout, GetParam());
    ASSERT_NO_FATAL_FAILURE(useEngine(playout));
    const QString folder = testsupport::makeScratchFolder("transport");
    ASSERT_TRUE(audiotest::writeTone(folder + "/report.wav", 44100, 2, {{1.0, 50}}));
    qint32 cart = 30;
    // Fills cart 30 first, so that there is a real item with audio to change and export.
    ASSERT_TRUE(ImportFileToMediaId(cart, folder + "/report.wav"));
    std::shared_ptr<PlayoutMediaItem> source = Tool().PlayoutAudio->GetMediaItem("30");
    ASSERT_NE(source, nullptr);
    // The colon and the quotes have to survive being written to the transport file and read back.
    source->SetTitle("Harbour Report: \"late\" edition");
    // Differs from the 42 expected after the import, which shows that the item type is not carried
    // over from the exported cart.
    source->SetItemType(7);
    ASSERT_TRUE(Tool().PlayoutAudio->SaveMediaItem(30, *source, PlaySysAudio::lkSave, PlaySysAudio::aoDefault | PlaySysAudio::aoNoNotify));
    bool done = false;
    // The export reports its success through the last argument, which therefore starts as false.
    Tool().PlayoutAudio->ExportCart(30, folder + "/30.zip", QString(), false, 0, done);
    ASSERT_TRUE(done) << Tool().PlayoutAudio->LastError().toStdString();
    ASSERT_NO_FATAL_FAILURE(addCart(32, "Kept Title"));

    // Both carts take the same file: 31 is empty and gets the exported title, 32 is occupied and
    // keeps its own. The item type becomes 42 in both.
    const struct
    {
        qint32 cart;
        const char *title;
        qint32 itemType;
    } imports[] = {{31, "Harbour Report: \"late\" edition", 42}, {32, "Kept Title", 42}};
    for (const auto &import : imports) {
        SCOPED_TRACE(import.cart);
        cart = import.cart;
        ASSERT_TRUE(ImportFileToMediaId(cart, folder + "/30.zip")) << Tool().PlayoutAudio->LastError().toStdString();
        const auto item = Tool().PlayoutAudio->GetMediaItem(QString::number(import.cart));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->Title(), import.title);
        EXPECT_EQ(item->ItemType(), import.itemType);
        EXPECT_NEAR(item->Length(1), 1.0, 0.1);
    }
}

// Every refusal aims at cart 20, so one look at the end shows that none of them left anything
// there.
TEST_P(CartImportTest, RefusesWhatItCannotImport)
{
    QUENSOR_SCRATCH_DB(playout, GetParam());
    ASSERT_NO_FATAL_FAILURE(useEngine(playout));
    const QString folder = testsupport::makeScratchFolder("refused");
    const QString aiff = folder + "/song.aiff";
    const QString empty = folder + "/empty.wav";
    const QString m4a = folder + "/clip.m4a";
    // The file has some content, so it is refused for its format and not for having no length.
    ASSERT_TRUE(testsupport::writeFile(aiff, "FORM....AIFF"));
    // This file exists but holds no bytes; it ends with the same log line as a file that is
    // missing.
    ASSERT_TRUE(testsupport::writeFile(empty, QByteArray()));
    ASSERT_TRUE(audiotest::encodeFile(m4a, "ipod", "aac", 44100, 2, audiotest::makeSignal(44100, 2, {{1.0, 50}})));
    // Passed in every case, yet only the compressed m4a brings up the question; the other files
    // are refused without it.
    const PlayingLog playing;

    struct Refusal
    {
        QString file;
        QList<PromptAnswer> answers;
        QString shown;    // the message box, "" for none
        QString logged;   // the log line
    };
    const Refusal refusals[] = {
        {aiff, {}, "You cannot import 'song.aiff' because it is not a supported audio format!\n\nPlease open it in your Audio Editor and change the Export format to WAV, OGG, MP3, MP2 or WMA",
         "Exit AudioManipulation_FN:ImportFileToMediaId - Cannot import, invalid format"},
        {empty, {}, {}, "Exit AudioManipulation_FN:ImportFileToMediaId - File not found/no length"},
        {folder + "/missing.wav", {}, {}, "Exit AudioManipulation_FN:ImportFileToMediaId - File not found/no length"},
        {m4a, {PromptAnswer::No},
         "You should avoid importing compressed files while you are playing audio as it can cause pausing and stuttering on some computers\n\nAre you sure you want to continue?",
         "Exit AudioManipulation_FN:ImportFileToMediaId - User exit as currentl running log"},
    };
    for (const Refusal &r : refusals) {
        testsupport::prompts().clear();
        for (PromptAnswer answer : r.answers)
            testsupport::prompts().queueAnswer(answer);
        qint32 cart = 20;
        EXPECT_FALSE(ImportFileToMediaId(cart, r.file, &playing)) << r.file.toStdString();
        const auto shown = testsupport::prompts().shown();
        // An empty text means that no box may appear at all: such a refusal is written to the log
        // only.
        if (r.shown.isEmpty()) {
            EXPECT_TRUE(shown.isEmpty()) << r.file.toStdString();
        } else {
            ASSERT_EQ(shown.size(), 1) << r.file.toStdString();
            EXPECT_EQ(shown[0].text, r.shown);
        }
        EXPECT_TRUE(frametest::debugLogText().contains(r.logged)) << r.logged.toStdString();
    }
    EXPECT_EQ(Tool().PlayoutAudio->GetMediaItem("20"), nullptr);

    // Enter on the question is No: an unanswered box imports nothing.
    testsupport::prompts().clear();
    {
        // No answer is queued here, so the box falls back to its default, and that has to be the
        // one that imports nothing.
        qint32 cart = 20;
        EXPECT_FALSE(ImportFileToMediaId(cart, m4a, &playing));
        ASSERT_EQ(testsupport::prompts().shown().size(), 1);
        EXPECT_EQ(testsupport::prompts().shown()[0].defaultAnswer, PromptAnswer::No);
        EXPECT_EQ(Tool().PlayoutAudio->GetMediaItem("20"), nullptr);
    }

    // The same compressed file is imported when the user goes on.
    testsupport::prompts().clear();
    // The same file, cart and playing log as before; only the answer differs, so the refusals
    // above came from the user's No and not from the file.
    testsupport::prompts().queueAnswer(PromptAnswer::Yes);
    qint32 cart = 20;
    EXPECT_TRUE(ImportFileToMediaId(cart, m4a, &playing));
    EXPECT_EQ(testsupport::prompts().shown().size(), 1);
}

// Leaving out the file makes the import ask for one. It is called twice, first cancelled and then
// answered, to see when the remembered folder changes.
TEST_P(CartImportTest, AsksForTheFileAndRemembersItsFolder)
{
    QUENSOR_SCRATCH_DB(playout, GetParam());
    ASSERT_NO_FATAL_FAILURE(useEngine(playout));
    const QString folder = testsupport::makeScratchFolder("chosen");
    const QString wav = folder + "/report.wav";
    ASSERT_TRUE(audiotest::writeTone(wav, 48000, 2, {{1.0, 40}}));
    // Puts a remembered folder in place, which the dialog should open with.
    Registry::writeText(Hive::User, "SOFTWARE\\Quensor\\AudioSettings", "ImportAudioWizardPath", "/from/registry");

    QStringList titles;
    QStringList starts;
    QString answer;
    // Stands in for the file dialog and records what it was asked. An empty answer acts as a
    // cancel.
    testsupport::prompts().setFilePicker([&](QWidget *, platform::FileChooserMode mode, const QString &title, const QString &start,
                                             const QString &filter) {
        EXPECT_EQ(mode, platform::FileChooserMode::Open);
        titles << title;
        starts << start;
        // The patterns list both upper and lower case, so files are also found where names are
        // matched by case.
        EXPECT_TRUE(filter.startsWith("All Audio Files (*.OGG *.ogg *.MP2 *.mp2 *.MP3 *.mp3 *.WAV *.wav *.3G* *.3g* "
                                      "*.AAC *.aac *.ADTS *.adts *.M4A *.m4a *.MP4 *.mp4);;"))
            << filter.toStdString();
        EXPECT_TRUE(filter.endsWith(";;All files (*)")) << filter.toStdString();
        return answer;
    });
    qint32 cart = 30;
    EXPECT_FALSE(ImportFileToMediaId(cart));
    EXPECT_TRUE(frametest::debugLogText().contains("Exit AudioManipulation_FN:ImportFileToMediaId - User cancelled file dialog"));

    // The blanks around the path have to be trimmed, or the file would not be found.
    answer = "  " + wav + " ";
    EXPECT_TRUE(ImportFileToMediaId(cart));
    // The picker refers to variables of this test, so it is taken out before they go out of scope.
    testsupport::prompts().setFilePicker({});
    EXPECT_EQ(titles, (QStringList{"Select the file to import into Media ID 30:", "Select the file to import into Media ID 30:"}));
    // The second dialog starts in the same folder as the first, so a cancelled dialog leaves the
    // remembered folder alone.
    EXPECT_EQ(starts, (QStringList{"/from/registry", "/from/registry"}));
    // After a successful import the folder, not the file's whole path, is remembered in two
    // places: the registry and the current user's preferences.
    EXPECT_EQ(Registry::readText(Hive::User, "SOFTWARE\\Quensor\\AudioSettings", "ImportAudioWizardPath"), folder);
    EXPECT_EQ(Tool().UserDirectory->CurrentUser()->Preferences().Preference("ImportAudioWizardPath"), folder);
    EXPECT_NE(Tool().PlayoutAudio->GetMediaItem("30"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Engines, CartImportTest, ::testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<Engine>>);

} // namespace
