// The send-to location editor: the sample file name per type and format, switching the item and file
// types, OK's checks with the folder question, the folder and format choosers and opening CMSPublish.ini.
#include "DatabaseSettingsFixture.h"
#include "ScriptedPrompter.h"

#include "TestHome.h"
#include "WaitUntil.h"
#include "audio/AudioFormatClass.h"
#include "dbsettings/frmSendToDetails.h"
#include "newsmodel/cSendTo.h"
#include "platform/registry/Registry.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

using platform::PromptAnswer;

namespace {

// The prompter behind testsupport::prompts() is shared by the tests, so each one starts with an
// empty record of shown prompts and ends without its own pickers installed.
class SendToDetailsEditor : public ::testing::Test
{
protected:
    void SetUp() override { testsupport::prompts().clear(); }
    // The pickers a test installs capture its local variables by reference. Left in place, they
    // would refer to variables that no longer exist once the test has returned.
    void TearDown() override
    {
        testsupport::prompts().setFolderPicker({});
        testsupport::prompts().setAudioFormatPicker({});
    }
};

// A location as the send-to list makes a new one.
std::unique_ptr<cSendTo> newLocation()
{
    // Only the two types are set here. The tests also lean on what the constructor gives: the
    // description "New Send-To Location", the temporary folder as file path and " Export" as
    // suffix.
    auto location = std::make_unique<cSendTo>();
    location->SetItemType(nitAudio);
    location->SetFileType(sftAudioFile);
    return location;
}

// Registers act before DisplaySendTo opens the editor, so act runs while the editor is on screen.
// The result is true only when OK was accepted. An act may leave the editor open, and the call
// then still returns, with false.
bool runEditor(cSendTo &location, const std::function<void(frmSendToDetails &)> &act, const QString &basePath = {})
{
    frmSendToDetails editor;
    dbsettingstest::whenEditorOpens<frmSendToDetails>(act);
    return editor.DisplaySendTo(&location, nullptr, true, basePath);
}

// Picks an entry as a user would, so that the combo's change signal makes the editor refill what
// depends on it. The ASSERT leaves only this helper, which must return void for it. A missing text
// is reported as a failure, but the calling test goes on.
void selectText(QComboBox *combo, const QString &text)
{
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    combo->setCurrentIndex(index);
}

// Texts of the prompts shown since the last clear(), in order. Tests with several cases clear
// between them, or the texts of earlier cases would be counted too.
QStringList shownTexts()
{
    QStringList texts;
    for (const platform::PromptRecord &record : testsupport::prompts().shown())
        texts << record.text;
    return texts;
}

// The expected sample is a blank, the folder, "/", then prefix, format and suffix run together,
// then the extension. With the folder /srv/out, the prefix "News", nothing else and an Ogg format,
// that gives " /srv/out/News.ogg".
TEST_F(SendToDetailsEditor, TheSampleFileNameFollowsTheTypesFormatAndFolder)
{
    const QString temp = QDir::tempPath();
    struct Case
    {
        const char *name;
        enNewsItemType itemType;
        enSendToFileType fileType;
        QString format;
        QString folder;
        QString prefix, filenameFormat, suffix;
        QString sample;
        QString itemTypeShown, fileTypeShown;
        // One flag covers two frames: the file name frame and the custom CMS frame are never
        // visible together, so the second is checked as the opposite of the first.
        bool filenameFrame, formatEnabled;
        QString formatShown;
    };
    // The less obvious rows: a format type without an extension still leaves the dot, as in "x.".
    // The folder "/srv/out/ " loses its blank but keeps its separator, hence the double slash. For
    // a transport file or a story the stored "Type=2" is ignored and the default MP3 is shown. An
    // item type the editor does not offer leaves the item combo blank and the sample without an
    // extension.
    const Case cases[] = {
        {"a new location: the default format", nitAudio, sftAudioFile, {}, temp, "Audio ", "<TITLE>", " Export",
         " " + temp + "/Audio <TITLE> Export.mp3", "Audio Item", "Audio File", true, true, " MP3, 256 kbit/s, 44100 Hz, Stereo"},
        {"a stored WAVE format", nitAudio, sftAudioFile, "Type=2;Rate=48000;Channels=1;Bits=16", "/srv/out", "", "<CARTNUMBER>",
         "", " /srv/out/<CARTNUMBER>.wav", "Audio Item", "Audio File", true, true, " WAVE PCM 16-bit, 48000 Hz, Mono"},
        {"a stored Ogg format", nitAudio, sftAudioFile, "Type=8;BitRate=96", "/srv/out", "News", "", "", " /srv/out/News.ogg",
         "Audio Item", "Audio File", true, true, " Ogg Vorbis, 96 kbit/s, 44100 Hz, Stereo"},
        {"a format type without an extension", nitAudio, sftAudioFile, "Type=64", "/srv/out", "x", "", "", " /srv/out/x.",
         "Audio Item", "Audio File", true, true, " Unknown format 64, 44100 Hz, Stereo"},
        {"a folder ending in a separator", nitAudio, sftAudioFile, "Type=2", "/srv/out/ ", "a", "", "", " /srv/out//a.wav",
         "Audio Item", "Audio File", true, true, " WAVE PCM 16-bit, 44100 Hz, Stereo"},
        {"a transport file", nitAudio, sftAudioTransportFile, "Type=2", "/srv/zip", "", "<REFERENCE>", "", " /srv/zip/<REFERENCE>.zip",
         "Audio Item", "Transport File", true, false, " MP3, 256 kbit/s, 44100 Hz, Stereo"},
        {"a story to a custom CMS", nitStory, sftCustomCMS, "Type=2", "", "", "<TITLE>", "", " /<TITLE>", "News Story",
         "Custom CMS", false, false, " MP3, 256 kbit/s, 44100 Hz, Stereo"},
        {"a stored item type the editor does not offer", nitBulletin, sftAudioFile, {}, "/srv/b", "b", "", "", " /srv/b/b",
         "", "Audio File", true, true, " MP3, 256 kbit/s, 44100 Hz, Stereo"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cSendTo location;
        location.SetDescription(QStringLiteral("Export"));
        location.SetItemType(c.itemType);
        location.SetFileType(c.fileType);
        location.SetFormatString(c.format);
        location.SetFilepath(c.folder);
        location.SetFilenamePrefix(c.prefix);
        location.SetFilenameFormat(c.filenameFormat);
        location.SetFilenameSuffix(c.suffix);
        // The result is not needed, because act only reads the widgets and never presses OK.
        runEditor(location, [&](frmSendToDetails &editor) {
            EXPECT_EQ(editor.txtSampleFilename->text(), c.sample);
            // The cursor must stand at the end, so that a path too long for the box shows its file
            // name rather than its first folders.
            EXPECT_EQ(editor.txtSampleFilename->cursorPosition(), int(c.sample.size()));
            EXPECT_EQ(editor.comboItemType->currentText(), c.itemTypeShown);
            EXPECT_EQ(editor.comboFileType->currentText(), c.fileTypeShown);
            // isVisible() is true only while the window itself is shown, so the frames have to be
            // checked in here and not after runEditor has returned.
            EXPECT_EQ(editor.fraFilename->isVisible(), c.filenameFrame);
            EXPECT_EQ(editor.fraCustomCMS->isVisible(), !c.filenameFrame);
            EXPECT_EQ(editor.cmdSelectAudioFormat->isEnabled(), c.formatEnabled);
            EXPECT_EQ(editor.lblAudioFormat->isEnabled(), c.formatEnabled);
            EXPECT_EQ(editor.lblAudioFormat->text(), c.formatShown);
            // The folder box shows the stored text untouched, including the trailing blank that
            // the sample leaves out.
            EXPECT_EQ(editor.txtFilePath->text(), c.folder);
        });
    }
}

// Each change is made in the open editor and then confirmed with OK, so a case covers both what
// the widgets show after the switch and what reaches the location.
TEST_F(SendToDetailsEditor, SwitchingTypesRefillsTheFileTypesAndWhatOkSaves)
{
    struct Case
    {
        const char *name;
        std::function<void(frmSendToDetails &)> change;
        enNewsItemType itemType;
        enSendToFileType fileType;
        bool formatSaved;
    };
    const Case cases[] = {
        {"to a news story: a custom CMS, no folder or name needed",
         [](frmSendToDetails &e) {
             selectText(e.comboItemType, QStringLiteral("News Story"));
             EXPECT_EQ(e.comboFileType->count(), 1);
             EXPECT_EQ(e.comboFileType->currentText(), QStringLiteral("Custom CMS"));
             EXPECT_TRUE(e.comboFileType->isEnabled());
             EXPECT_FALSE(e.fraFilename->isVisible());
             EXPECT_TRUE(e.fraCustomCMS->isVisible());
             EXPECT_FALSE(e.txtSampleFilename->text().endsWith(QStringLiteral(".mp3")));
             // With the folder and all three name parts empty, an audio item would be refused.
             // That OK still closes the editor shows that these checks do not apply to a story.
             e.txtFilePath->clear();
             e.txtFilenamePrefix->clear();
             e.comboFilenameFormat->setEditText(QString());
             e.txtFilenameSuffix->clear();
         },
         nitStory, sftCustomCMS, false},
        {"to a transport file",
         [](frmSendToDetails &e) {
             selectText(e.comboFileType, QStringLiteral("Transport File"));
             // The " Export" comes from the new location's own suffix. Only the extension changes
             // with the file type.
             EXPECT_TRUE(e.txtSampleFilename->text().endsWith(QStringLiteral(" Export.zip")));
             EXPECT_FALSE(e.cmdSelectAudioFormat->isEnabled());
             EXPECT_TRUE(e.fraFilename->isVisible());
         },
         nitAudio, sftAudioTransportFile, false},
        {"to a story and back to audio: the audio file types again, the first selected",
         [](frmSendToDetails &e) {
             selectText(e.comboItemType, QStringLiteral("News Story"));
             // Coming back must replace the single story entry with the two audio ones rather than
             // add to it, and must select the first, whatever was chosen before.
             selectText(e.comboItemType, QStringLiteral("Audio Item"));
             EXPECT_EQ(e.comboFileType->count(), 2);
             EXPECT_EQ(e.comboFileType->currentText(), QStringLiteral("Audio File"));
             EXPECT_TRUE(e.fraFilename->isVisible());
             EXPECT_TRUE(e.txtSampleFilename->text().endsWith(QStringLiteral(".mp3")));
         },
         nitAudio, sftAudioFile, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto location = newLocation();
        const bool confirmed = runEditor(*location, [&](frmSendToDetails &editor) {
            c.change(editor);
            editor.cmdOK->click();
            // A refused OK leaves the editor open, so the failure text lists the prompts that say
            // why.
            EXPECT_FALSE(editor.isVisible()) << shownTexts().join(" / ").toStdString();
        });
        EXPECT_TRUE(confirmed);
        EXPECT_EQ(location->ItemType(), c.itemType);
        EXPECT_EQ(location->FileType(), c.fileType);
        // Only an audio file keeps a format. The saved text is parsed and compared by value, so
        // the order of its parts does not matter. newLocation() sets no format, so the values
        // expected here are the default that OK writes out.
        if (c.formatSaved) {
            AudioFormatClass saved;
            saved.SetFormatText(location->FormatString());
            EXPECT_EQ(saved.FormatType(), 4);
            EXPECT_EQ(saved.Channels(), 2);
            EXPECT_EQ(saved.BitRate(), 256);
        } else {
            EXPECT_EQ(location->FormatString(), QString());
        }
    }
}

TEST_F(SendToDetailsEditor, OkChecksInOrderAndKeepsTheEditorOpen)
{
    struct Case
    {
        const char *name;
        std::function<void(frmSendToDetails &)> change;
        QString message;   // empty: OK does nothing at all
        // A pointer to member, because the table is built before there is an editor. It is applied
        // to the open one with editor.*c.focus, and null skips the focus check.
        QLineEdit *frmSendToDetails::*focus;
    };
    // Each case spoils one thing and leaves the rest of a new location valid, so just one check
    // can stop OK.
    const Case cases[] = {
        {"a name of blanks", [](frmSendToDetails &e) { e.txtDescription->setText(QStringLiteral("  ")); },
         QStringLiteral("You must enter a name for this Send-To Location!"), &frmSendToDetails::txtDescription},
        {"no item type", [](frmSendToDetails &e) { e.comboItemType->setCurrentIndex(-1); }, QString(), nullptr},
        {"a folder of blanks", [](frmSendToDetails &e) { e.txtFilePath->setText(QStringLiteral(" ")); },
         QStringLiteral("You must enter a folder for this Send-To Location!"), &frmSendToDetails::txtFilePath},
        {"no part of the file name",
         [](frmSendToDetails &e) {
             // A single blank, not an empty text: a prefix of blanks must count as no prefix at
             // all.
             e.txtFilenamePrefix->setText(QStringLiteral(" "));
             e.comboFilenameFormat->setEditText(QString());
             e.txtFilenameSuffix->clear();
         },
         QStringLiteral("You must enter a Prefix, Format or Suffix for the filename!"), &frmSendToDetails::txtFilePath},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole test and not for each case, so the prompts are cleared
        // again here.
        testsupport::prompts().clear();
        auto location = newLocation();
        bool stayedOpen = false;
        const bool confirmed = runEditor(*location, [&](frmSendToDetails &editor) {
            c.change(editor);
            editor.cmdOK->click();
            // Read inside act, because the editor is a local of runEditor and is gone when that
            // returns.
            stayedOpen = editor.isVisible();
            // focusWidget() gives the child that last took the focus within the window, so this
            // works even when the test's window is not the active one.
            if (c.focus)
                EXPECT_EQ(editor.focusWidget(), editor.*c.focus);
        });
        EXPECT_TRUE(stayedOpen);
        EXPECT_FALSE(confirmed);
        EXPECT_EQ(shownTexts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        // A refused OK must not write anything back. In the first case the location would
        // otherwise now hold the blanks that were typed.
        EXPECT_EQ(location->Description(), QStringLiteral("New Send-To Location"));
    }

    // Only a suffix is name enough.
    auto location = newLocation();
    // The folder is still the temporary one, which exists, so no folder question comes between the
    // click and the saving.
    EXPECT_TRUE(runEditor(*location, [](frmSendToDetails &editor) {
        editor.txtFilenamePrefix->clear();
        editor.comboFilenameFormat->setEditText(QString());
        editor.txtFilenameSuffix->setText(QStringLiteral(" Export"));
        editor.cmdOK->click();
    }));
    EXPECT_EQ(location->FilenamePrefix(), QString());
    EXPECT_EQ(location->FilenameFormat(), QString());
}

// The location is saved only when the folder exists afterwards. Both No and a failed creation must
// leave the location and the open editor as they were.
TEST_F(SendToDetailsEditor, AMissingFolderIsMadeOnlyWhenTheUserSaysYes)
{
    const QString scratch = testsupport::makeScratchFolder(QStringLiteral("sendto"));
    // A plain file where a folder is needed: nothing can be created below it, which makes the
    // third case fail on any account. It is an ASSERT because that case means nothing without the
    // file.
    ASSERT_TRUE(testsupport::writeFile(scratch + "/a file", "x"));
    struct Case
    {
        const char *name;
        QString folder;
        PromptAnswer answer;
        bool made;
    };
    // The test does not make "export" itself, so Yes has to create the missing parent as well as
    // the last folder.
    const Case cases[] = {
        {"No keeps the editor open", scratch + "/export/no", PromptAnswer::No, false},
        {"Yes makes it and saves", scratch + "/export/yes", PromptAnswer::Yes, true},
        {"a folder that cannot be made keeps the editor open, silently", scratch + "/a file/below", PromptAnswer::Yes, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::prompts().clear();
        // The answer must be queued before the click, since the question is asked and answered
        // while click() is still running.
        testsupport::prompts().queueAnswer(c.answer);
        auto location = newLocation();
        bool stayedOpen = false;
        const bool confirmed = runEditor(*location, [&](frmSendToDetails &editor) {
            editor.txtFilePath->setText(c.folder);
            editor.cmdOK->click();
            stayedOpen = editor.isVisible();
            if (stayedOpen)
                EXPECT_EQ(editor.focusWidget(), editor.txtFilePath);
        });
        EXPECT_EQ(confirmed, c.made);
        EXPECT_EQ(stayedOpen, !c.made);
        EXPECT_EQ(QFileInfo(c.folder).isDir(), c.made);
        // Exactly one prompt, even when the folder could not be made, is what "silently" means in
        // the third case. Being an ASSERT, it also keeps first() below from being called on an
        // empty list.
        ASSERT_EQ(testsupport::prompts().shown().size(), 1) << shownTexts().join(" / ").toStdString();
        const platform::PromptRecord question = testsupport::prompts().shown().first();
        EXPECT_EQ(question.text, "Do you want the folder '" + c.folder + "' creating for you?");
        EXPECT_EQ(question.buttons, platform::PromptButtons::YesNo);
        EXPECT_EQ(question.icon, platform::PromptIcon::Question);
        // After a refusal the location still holds the folder it was created with, not the one
        // typed.
        EXPECT_EQ(location->Filepath(), c.made ? c.folder : QDir::tempPath());
    }
}

TEST_F(SendToDetailsEditor, TheFolderAndFormatChoosersChangeOnlyWhatTheyChose)
{
    const QString chosen = testsupport::makeScratchFolder(QStringLiteral("chosen"));
    QStringList asked;
    // An empty string stands for a cancelled chooser. The first call cancels and the second
    // returns the chosen folder, so one picker covers both outcomes.
    testsupport::prompts().setFolderPicker([&](QWidget *, const QString &title, const QString &start) {
        asked << title + "|" + start;
        return asked.size() == 1 ? QString() : chosen;
    });
    QString offered;
    // The format text goes in and out through the reference, and returning true means the choice
    // was accepted. What came in is kept in offered, to check what the editor handed over.
    testsupport::prompts().setAudioFormatPicker([&](QWidget *, QString &formatText) {
        AudioFormatClass format;
        format.SetFormatText(formatText);
        offered = format.FormatDescription();
        // Only the type and the bit rate are changed. The 44100 Hz and Stereo expected in the
        // label later must therefore have been carried over from the offered format.
        format.SetFormatType(8);
        format.SetBitRate(128);
        formatText = format.FormatText();
        return true;
    });
    auto location = newLocation();
    EXPECT_TRUE(runEditor(*location, [&](frmSendToDetails &editor) {
        editor.cmdBrowseFilePath->click();
        EXPECT_EQ(editor.txtFilePath->text(), QDir::tempPath()) << "a cancelled chooser changes nothing";
        editor.cmdBrowseFilePath->click();
        EXPECT_EQ(editor.txtFilePath->text(), chosen);
        editor.cmdSelectAudioFormat->click();
        EXPECT_EQ(editor.lblAudioFormat->text(), QStringLiteral(" Ogg Vorbis, 128 kbit/s, 44100 Hz, Stereo"));
        // The sample must follow the new format at once, before OK is pressed.
        EXPECT_TRUE(editor.txtSampleFilename->text().endsWith(QStringLiteral(".ogg")));
        editor.cmdOK->click();
    }));
    // Both calls start from the temporary folder, because the cancelled first one must not have
    // altered the box that supplies the start folder.
    EXPECT_EQ(asked, QStringList({"Select the folder to Send files to:|" + QDir::tempPath(),
                                  "Select the folder to Send files to:|" + QDir::tempPath()}));
    // The same description as in the label, but without the leading blank that the label puts in
    // front.
    EXPECT_EQ(offered, QStringLiteral("MP3, 256 kbit/s, 44100 Hz, Stereo"));
    EXPECT_EQ(location->Filepath(), chosen);
    AudioFormatClass saved;
    saved.SetFormatText(location->FormatString());
    EXPECT_EQ(saved.FormatType(), 8);
    EXPECT_EQ(saved.BitRate(), 128);
}

TEST_F(SendToDetailsEditor, CancelTheCloseBoxAndNoLocationChangeNothing)
{
    for (const bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Cancel");
        auto location = newLocation();
        EXPECT_FALSE(runEditor(*location, [&](frmSendToDetails &editor) {
            // One typed and one selected change, so that an editor writing to the location before
            // OK would be caught either way.
            editor.txtDescription->setText(QStringLiteral("Changed"));
            selectText(editor.comboItemType, QStringLiteral("News Story"));
            if (closeBox)
                editor.close();
            else
                editor.cmdCancel->click();
            EXPECT_FALSE(editor.isVisible());
        }));
        EXPECT_EQ(location->Description(), QStringLiteral("New Send-To Location"));
        EXPECT_EQ(location->ItemType(), nitAudio);
    }
    frmSendToDetails editor;
    // Without a location there is nothing to edit, and the answer is the same false as for a
    // cancelled editor. No act is registered here, so nothing would work an editor that opened.
    EXPECT_FALSE(editor.DisplaySendTo(nullptr, nullptr, true, QString()));
}

// Receives what the desktop would open.
class OpenedUrls : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // QDesktopServices finds this slot by its name, given as the text "open". Renaming it or
    // dropping Q_OBJECT would still compile that call but deliver no URLs.
    void open(const QUrl &url) { urls << url; }
};

TEST_F(SendToDetailsEditor, CMSPublishIniOpensInTheNamedEditorAsOneArgumentOrOnTheDesktop)
{
    // A base folder whose name a shell would take apart.
    const QString base = testsupport::makeScratchFolder(QStringLiteral("cms base; touch injected"));
    const QString argsFile = testsupport::homeDir() + "/editor-args.txt";
    const QString editorProgram = testsupport::homeDir() + "/stand-in-editor";
    ASSERT_TRUE(testsupport::writeFile(editorProgram, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" \"$PWD\" > \"" +
                                                          argsFile.toUtf8() + "\"\n"));
    // The script can only be started as a program with the execute bit set.
    QFile::setPermissions(editorProgram, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    OpenedUrls desktop;
    // Takes over "file" URLs for the whole process, so nothing really opens on the desktop. It has
    // to be unset again before the local receiver goes out of scope.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "open");
    // The named editor comes first. The second pass deletes the registry value, which leads to the
    // desktop and also leaves no entry behind for later tests.
    for (const bool named : {true, false}) {
        SCOPED_TRACE(named ? "the named editor" : "the desktop");
        if (named)
            platform::Registry::writeText(platform::Hive::Machine, frmSendToDetails::EditorKey(),
                                          frmSendToDetails::EditorValueName(), editorProgram);
        else
            platform::Registry::deleteValue(platform::Hive::Machine, frmSendToDetails::EditorKey(),
                                            frmSendToDetails::EditorValueName());
        cSendTo location;
        location.SetItemType(nitStory);
        location.SetFileType(sftCustomCMS);
        // The base path is where CMSPublish.ini is looked for. This is the one test that passes
        // it.
        runEditor(location, [](frmSendToDetails &editor) { editor.cmdOpenCMSPublishIniFile->click(); }, base);
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

    // The editor runs as a separate process and may still be starting when the dialog has closed,
    // so its output is awaited for up to five seconds.
    testsupport::waitUntil([&argsFile] { return QFileInfo::exists(argsFile); }, 5000);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    // Skipping empty parts removes the one after the final line break. An empty argument would
    // vanish too, but the count in the first line would still give it away.
    const QStringList lines = QString::fromUtf8(testsupport::readFile(argsFile)).split('\n', Qt::SkipEmptyParts);
    // One argument, the full path with its blank and semicolon intact, and the base folder as
    // working directory.
    EXPECT_EQ(lines, QStringList({"1", base + "/CMSPublish.ini", base}));
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + "/injected"));
    // Exactly one URL over both passes: the desktop is used when no editor is named, and not in
    // addition to a named one.
    EXPECT_EQ(desktop.urls, QList<QUrl>{QUrl::fromLocalFile(base + "/CMSPublish.ini")});
}

} // namespace

#include "frmSendToDetails_test.moc"
