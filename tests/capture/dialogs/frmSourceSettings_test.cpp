// The slot settings dialog on real slot and configuration files, offscreen, with a sound card list of
// the test's own: what a slot file shows, what is written back (ports, cards, carts), the checks in order
// and the save question of Cancel and the close box.
#include <gtest/gtest.h>

#include "TestHome.h"

#include "tests/capture/frame/FrameTestSupport.h"

#include "capture/dialogs/AudioInputDevices.h"
#include "capture/dialogs/frmSourceConfiguration.h"
#include "capture/dialogs/frmSourceSettings.h"
#include "capture/frame/frmMediaBrowser.h"
#include "capture/frame/uMediaBrowser.h"
#include "common/CommonHelpers.h"
#include "platform/ini/IniFile.h"
#include "ScriptedPrompter.h"

#include <QComboBox>
#include <QFile>
#include <QFocusEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using platform::IniFile;
using platform::PromptAnswer;

namespace {

// Sends the box a focus-out event directly, so the test does not depend on which window is active
// offscreen. sendEvent delivers before it returns, so whatever the box does on losing the focus is
// done by the next line.
void loseFocus(QWidget *box)
{
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(box, &out);
}

// Stands in for the machine's sound cards. A card's device number is its place in this list
// counted from 1, so the three cards are 1, 2 and 3. The tests expect those numbers, so changing
// the order here changes what they must expect.
class FakeInputDevices : public AudioInputDevices
{
public:
    std::vector<AudioInputDevice> Devices() const override
    {
        // The blanks around the first name let the tests see that the dialog trims it. The false
        // on the second card keeps it out of the combo box, yet it still uses up number 2.
        return {{QStringLiteral(" Desk Microphone "), QStringLiteral("hw:CARD=Desk,DEV=0"), true},
                {QStringLiteral("Line In 8-bit only"), QStringLiteral("hw:CARD=Line,DEV=0"), false},
                {QStringLiteral("Studio Feed"), QStringLiteral("hw:CARD=Studio,DEV=1"), true}};
    }
};

class SourceSettingsTest : public ::testing::Test
{
protected:
    // Names the slot file but does not create it. Tests that need one call writeSlot; the others
    // see how the dialog treats a slot with no file.
    void SetUp() override
    {
        // Every test here reads the same prompter, so records left by an earlier test would
        // otherwise be counted as this test's own prompts.
        testsupport::prompts().clear();
        folder = testsupport::makeScratchFolder("slots");
        slotFile = folder + "/Source02/Settings.ini";
        configFile = folder + "/Wire.ini";
        writeConfiguration(configFile, "Evening Wire", 4);
        form = std::make_unique<frmSourceSettings>(nullptr, nullptr, &devices);
    }
    void TearDown() override { testsupport::prompts().clear(); }

    // A failed ASSERT leaves only this function, not the test that called it, which is why the
    // tests wrap their calls in ASSERT_NO_FATAL_FAILURE. The text type decides whether the source
    // has ports: 4 is used here as a serial source and 2 as one without ports.
    static void writeConfiguration(const QString &file, const QString &name, int textType)
    {
        ASSERT_TRUE(IniFile::writeText(file, "General", "Version", "4.0"));
        ASSERT_TRUE(IniFile::writeText(file, "General", "Name", name));
        ASSERT_TRUE(IniFile::writeInt(file, "TextData", "Type", textType));
    }
    // A slot file that names the configuration; more keys as section/key = value.
    void writeSlot(const QList<std::array<QString, 3>> &keys = {})
    {
        // Each write adds or replaces one key and leaves the others in place. A test that needs a
        // slot with nothing but these keys must remove the file first.
        ASSERT_TRUE(IniFile::writeText(slotFile, "ConfigurationFile", "Filename", configFile));
        for (const auto &key : keys)
            ASSERT_TRUE(IniFile::writeText(slotFile, key[0], key[1], key[2]));
    }
    // Tells a missing key from one stored with an empty value, because several tests check that
    // saving removes a key instead of blanking it.
    QString stored(const QString &section, const QString &key) const
    {
        return IniFile::keyExists(slotFile, section, key) ? IniFile::readText(slotFile, section, key)
                                                          : QStringLiteral("(absent)");
    }
    // The texts of the prompts recorded since the last clear, in the order shown. Comparing the
    // whole list also proves that no further prompt appeared.
    QStringList promptTexts() const
    {
        QStringList texts;
        for (const platform::PromptRecord &record : testsupport::prompts().shown())
            texts << record.text;
        return texts;
    }

    // The form is given a pointer to this list. Members are destroyed in reverse order, so
    // declaring it before the form keeps the pointer valid for as long as the form lives.
    FakeInputDevices devices;
    QString folder;
    QString slotFile;
    QString configFile;
    std::unique_ptr<frmSourceSettings> form;
};

} // namespace

TEST_F(SourceSettingsTest, ASlotFileShowsItsValues)
{
    // The fields after the keys are the texts the boxes must show once the file is loaded, not the
    // stored values: a stored 2 reads "<Com 2>" in the port box.
    struct Shown
    {
        const char *what;
        QList<std::array<QString, 3>> keys;
        QString capturePort, bouncePort, soundCard, start, end, clear;
    };
    // The list names Com 1 to Com 4, so a stored 2 selects an entry while 7 and 12 stay plain
    // text. A stored 0 counts as no port. Card 3 shows as "Studio Feed" although it is only the
    // second card in the combo box, because the stored value is the device number, not the
    // position.
    const Shown cases[] = {
        {"no ports, no [Audio]: the cart defaults", {}, "<Not Used>", "<Not Used>", "Not Used", "9001", "9099", "10"},
        {"COM numbers select their entries",
         {{"Serial", "CapturePort", "2"}, {"Serial", "BouncePort", "0"}},
         "<Com 2>", "<Not Used>", "Not Used", "9001", "9099", "10"},
        {"a port above the list shows as typed, not as <Com 4>",
         {{"Serial", "CapturePort", "7"}, {"Serial", "BouncePort", "12"}},
         "7", "12", "Not Used", "9001", "9099", "10"},
        {"a network address shows as typed", {{"Serial", "CapturePort", "127.0.0.1:7001"}}, "127.0.0.1:7001", "<Not Used>",
         "Not Used", "9001", "9099", "10"},
        {"stored carts and card 3 (the list skips the card that takes no 16-bit PCM)",
         {{"Audio", "SoundCard", "3"},
          {"Audio", "CaptureCartStart", "500"},
          {"Audio", "CaptureCartEnd", "600"},
          {"Audio", "CaptureCartClearCount", "0"}},
         "<Not Used>", "<Not Used>", "Studio Feed", "500", "600", "0"},
        {"a card that is not listed leaves Not Used", {{"Audio", "SoundCard", "2"}}, "<Not Used>", "<Not Used>", "Not Used",
         "9001", "9099", "10"},
    };
    for (const Shown &c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the keys of the case before would still be in the file, and the cases that
        // expect defaults would show its ports or carts.
        QFile::remove(slotFile);
        ASSERT_NO_FATAL_FAILURE(writeSlot(c.keys));
        // A new dialog for each case, so a box that loading failed to fill shows up instead of
        // holding the value of the case before.
        frmSourceSettings dialog(nullptr, nullptr, &devices);
        ASSERT_TRUE(dialog.LoadSettings(slotFile));
        EXPECT_EQ(dialog.txtNewsConfigFile->text(), configFile);
        // The label puts one blank before the name, and the expected text has to include it.
        EXPECT_EQ(dialog.lblVeskoName->text(), " Evening Wire");
        EXPECT_EQ(dialog.comboPortAddress->currentText(), c.capturePort);
        EXPECT_EQ(dialog.comboBouncePortAddress->currentText(), c.bouncePort);
        EXPECT_EQ(dialog.comboSoundCards->currentText(), c.soundCard);
        EXPECT_EQ(dialog.txtCaptureCartStart->text(), c.start);
        EXPECT_EQ(dialog.txtCaptureCartEnd->text(), c.end);
        EXPECT_EQ(dialog.txtClearCartCount->text(), c.clear);
        // Loading fills the same boxes a user edits. These two lines check that this filling
        // neither turns OK on nor counts as an edit.
        EXPECT_FALSE(dialog.cmdOK->isEnabled());
        EXPECT_FALSE(dialog.Edited());
    }
    // The card list: Not Used, then the cards that take 16-bit PCM, each with its device number.
    ASSERT_EQ(form->LoadSettings(slotFile), true);
    // The file of the last case is still there and is loaded into the fixture's form. Three
    // entries are left from three cards: Not Used and two that can be chosen.
    ASSERT_EQ(form->comboSoundCards->count(), 3);
    EXPECT_EQ(form->comboSoundCards->itemText(1), "Desk Microphone");
    // The item data carries the device number that is saved. It goes from 1 to 3, which shows that
    // leaving out card 2 does not renumber the cards after it.
    EXPECT_EQ(form->comboSoundCards->itemData(1).toInt(), 1);
    EXPECT_EQ(form->comboSoundCards->itemData(2).toInt(), 3);
    // An empty path is the input that makes LoadSettings fail. A path to a file that does not
    // exist yet still loads, as other tests here rely on.
    EXPECT_FALSE(form->LoadSettings(QString()));
}

TEST_F(SourceSettingsTest, SavedKeysAndPortValues)
{
    ASSERT_NO_FATAL_FAILURE(writeSlot({{"Serial", "CapturePort", "7"}, {"Serial", "BouncePort", "127.0.0.1:7001"}}));
    // The change runs between loading and OK. The three texts are what the slot file must then
    // hold, with "(absent)" for a key that saving has removed.
    struct Saved
    {
        const char *what;
        std::function<void()> change;
        QString capturePort, bouncePort, soundCard;
    };
    // The sound card case has to stay last. Its save leaves SoundCard=3 in the file, and writeSlot
    // resets only the configuration and the ports, so a case after it would load card 3 and not
    // store the expected 0.
    const Saved cases[] = {
        {"stored values go back unchanged, the cart defaults are written", [] {}, "7", "127.0.0.1:7001", "0"},
        {"a list entry stores its number, <Not Used> removes the key",
         [this] {
             // Entry 0 is "<Not Used>", so for the fixed entries the position equals the COM
             // number: position 3 stores "3".
             form->comboPortAddress->setCurrentIndex(3);
             form->comboBouncePortAddress->setCurrentIndex(0);
         },
         "3", "(absent)", "0"},
        {"a typed 0 or 00 removes the key, a typed number is kept",
         [this] {
             form->comboPortAddress->setEditText("00");
             form->comboBouncePortAddress->setEditText("5");
         },
         "(absent)", "5", "0"},
        {"an address is written as typed; blanks alone remove the key",
         [this] {
             form->comboPortAddress->setEditText(" 127.0.0.1:7002");
             form->comboBouncePortAddress->setEditText("   ");
         },
         "127.0.0.1:7002", "(absent)", "0"},
        {"the card's device number", [this] { form->comboSoundCards->setCurrentIndex(2); }, "7", "127.0.0.1:7001", "3"},
    };
    for (const Saved &c : cases) {
        SCOPED_TRACE(c.what);
        // Puts both port keys back, since the case before may have removed or replaced them.
        ASSERT_NO_FATAL_FAILURE(writeSlot({{"Serial", "CapturePort", "7"}, {"Serial", "BouncePort", "127.0.0.1:7001"}}));
        ASSERT_TRUE(form->LoadSettings(slotFile));
        c.change();
        // The first case changes nothing, so OK would still be off, and clicking a disabled button
        // does nothing. Marking the form as edited turns it on.
        form->BeenEdited(true);
        form->cmdOK->click();
        // A save has to leave both flags down: the dialog was not cancelled, and there is nothing
        // left to ask about on leaving.
        EXPECT_FALSE(form->Cancelled());
        EXPECT_FALSE(form->Edited());
        EXPECT_EQ(stored("ConfigurationFile", "Filename"), configFile);
        EXPECT_EQ(stored("Serial", "CapturePort"), c.capturePort);
        EXPECT_EQ(stored("Serial", "BouncePort"), c.bouncePort);
        EXPECT_EQ(stored("Audio", "SoundCard"), c.soundCard);
        // writeSlot stores no cart keys, so on the first round these values can only be the
        // defaults the boxes showed, written out by the save.
        EXPECT_EQ(stored("Audio", "CaptureCartStart"), "9001");
        EXPECT_EQ(stored("Audio", "CaptureCartEnd"), "9099");
        EXPECT_EQ(stored("Audio", "CaptureCartClearCount"), "10");
    }
    // The cart boxes are written as typed, and take digits only.
    form->txtCaptureCartStart->setText("0100");
    // "0100" must keep its leading zero. Had the save gone through a number, the file would hold
    // "100".
    form->cmdOK->click();
    EXPECT_EQ(stored("Audio", "CaptureCartStart"), "0100");
    // setText does not consult a validator, so setting letters from code would prove nothing. The
    // test checks that the box has one.
    EXPECT_NE(form->txtCaptureCartEnd->validator(), nullptr);
    EXPECT_TRUE(promptTexts().isEmpty());
    // An address typed into a port box is an edit: OK can save it.
    EXPECT_FALSE(form->cmdOK->isEnabled());
    // The key goes to the line edit inside the combo box, so the form sees the same signals as
    // when a user types. No call to BeenEdited helps here: the edit must be noticed by the form
    // itself.
    QTest::keyClicks(form->comboBouncePortAddress->lineEdit(), "9");
    EXPECT_TRUE(form->Edited());
    EXPECT_TRUE(form->cmdOK->isEnabled());
}

// Each case sets all four boxes and clicks OK once. One message is expected for each refusal, so
// the first check that fails must end the save before anything is written.
TEST_F(SourceSettingsTest, ChecksInOrderWriteNothing)
{
    struct Check
    {
        const char *what;
        QString configuration, start, end, clear;
        QString message;   // empty: saved
    };
    // This file exists but has no content, so a check for existence alone would let it through. It
    // must be refused like the missing one.
    const QString emptyFile = folder + "/Empty.ini";
    ASSERT_TRUE(testsupport::writeFile(emptyFile, QByteArray()));
    const QString noFile = "You must select a valid configuration file";
    const QString noRange = "You must enter a range of carts for this source to use, even if you don't expect it to actually capture any audio.";
    const QString tooMany = "Zephra News Capture cannot clear more than half of the cart range that it uses to capture audio "
                            "when it has run out of empty carts.";
    // The second case is wrong twice, with an empty configuration and start 0, and expects only
    // the configuration message, which fixes the order of the checks. The range 9001 to 9099 has
    // 99 carts, and half of that is 49 whole carts: a clear count of 49 is saved and 50 is
    // refused.
    const Check cases[] = {
        {"a missing configuration file", folder + "/Missing.ini", "9001", "9099", "10", noFile},
        {"an empty configuration file, before the cart checks", emptyFile, "0", "9099", "10", noFile},
        {"start 0", configFile, "0", "9099", "10", noRange},
        {"no clear count", configFile, "9001", "9099", "", noRange},
        {"half the range plus one", configFile, "9001", "9099", "50", tooMany},
        {"exactly half the range", configFile, "9001", "9099", "49", {}},
    };
    for (const Check &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(slotFile);
        // The stored port is a marker. After a refusal it must still read 1, and there must still
        // be no configuration name beside it.
        ASSERT_TRUE(IniFile::writeText(slotFile, "Serial", "CapturePort", "1"));
        ASSERT_TRUE(form->LoadSettings(slotFile));
        testsupport::prompts().clear();
        form->txtNewsConfigFile->setText(c.configuration);
        form->txtCaptureCartStart->setText(c.start);
        form->txtCaptureCartEnd->setText(c.end);
        form->txtClearCartCount->setText(c.clear);
        // The dialog must be visible before the click. Otherwise the later visibility checks could
        // not tell a dialog that closed from one that was never open.
        form->show();
        form->cmdOK->click();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(promptTexts().isEmpty());
            EXPECT_FALSE(form->isVisible());
            EXPECT_EQ(stored("Audio", "CaptureCartClearCount"), "49");
        } else {
            // The whole list is compared, so a second message from a later check would fail the
            // case too.
            ASSERT_EQ(promptTexts(), QStringList{c.message});
            EXPECT_EQ(testsupport::prompts().shown().first().icon, platform::PromptIcon::Exclamation);
            EXPECT_TRUE(form->isVisible());
            // The slot started without this key. In the cart cases the configuration itself is
            // valid, so finding the key absent shows that nothing is written until all the checks
            // have passed.
            EXPECT_EQ(stored("ConfigurationFile", "Filename"), "(absent)");
            EXPECT_EQ(stored("Serial", "CapturePort"), "1");
        }
    }
}

TEST_F(SourceSettingsTest, ASlotFileThatCannotBeWrittenIsReported)
{
    ASSERT_NO_FATAL_FAILURE(writeSlot());
    ASSERT_TRUE(form->LoadSettings(slotFile));
    // The slot file's place is taken by a folder: no write can succeed.
    ASSERT_TRUE(QFile::remove(slotFile));
    // A folder in the file's place stops the write for any user, while read-only permissions would
    // not stop a test run as root.
    ASSERT_TRUE(QDir().mkpath(slotFile));
    form->BeenEdited(true);
    form->show();
    form->cmdOK->click();
    ASSERT_EQ(testsupport::prompts().shown().size(), 1);
    EXPECT_TRUE(promptTexts().first().startsWith("There was a problem saving the Source Settings"));
    // A failed save keeps the dialog open, so what the user entered is still in the boxes.
    EXPECT_TRUE(form->isVisible());
}

// Follows one form from a serial source to one without ports and then to a missing file. The name
// label, the port boxes and the Details button must change only when the file is read, not at each
// change of the path.
TEST_F(SourceSettingsTest, SummaryFollowsTheConfigurationFile)
{
    ASSERT_NO_FATAL_FAILURE(writeSlot({{"Serial", "CapturePort", "2"}}));
    ASSERT_TRUE(form->LoadSettings(slotFile));
    EXPECT_TRUE(form->cmdDetails->isEnabled());
    EXPECT_TRUE(form->comboPortAddress->isEnabled()) << "a serial source has ports";

    const QString folderSource = folder + "/Folder.ini";
    ASSERT_NO_FATAL_FAILURE(writeConfiguration(folderSource, "", 2));
    // The helper has written an empty name. Deleting the key tests a configuration with no name at
    // all, which the label reports as Unspecified.
    ASSERT_TRUE(IniFile::deleteKey(folderSource, "General", "Name"));
    form->txtNewsConfigFile->setText(folderSource);
    // The new path is in the box but its file has not been read, so the old name is taken down at
    // once and a waiting text stands in its place.
    EXPECT_EQ(form->lblVeskoName->text(), "<Waiting>");
    // OK and Edited follow different rules. A changed path turns OK on so that it can be saved,
    // but leaves Edited false, and it is Edited that decides whether leaving asks a question.
    EXPECT_TRUE(form->cmdOK->isEnabled());
    EXPECT_FALSE(form->Edited()) << "a changed path alone is no edit";
    // The summary is read when the box loses the focus.
    loseFocus(form->txtNewsConfigFile);
    EXPECT_EQ(form->lblVeskoName->text(), " Unspecified");
    // Type 2 is not a serial source, so both port boxes are turned off. They keep their contents,
    // which the last step of this test depends on.
    EXPECT_FALSE(form->comboPortAddress->isEnabled());
    EXPECT_FALSE(form->comboBouncePortAddress->isEnabled());

    // With no file to read the name becomes Unknown, unlike Unspecified for a file without a name,
    // and Details goes off because there is nothing for it to open.
    form->txtNewsConfigFile->setText(folder + "/Missing.ini");
    loseFocus(form->txtNewsConfigFile);
    EXPECT_EQ(form->lblVeskoName->text(), " Unknown");
    EXPECT_FALSE(form->cmdDetails->isEnabled());

    // The ports of a source that is not serial are still written back.
    form->txtNewsConfigFile->setText(folderSource);
    // OK is clicked without a focus change first, so the summary still belongs to the missing
    // file. The save must go by the path now in the box, and the disabled port box must not cause
    // the stored 2 to be removed.
    form->cmdOK->click();
    EXPECT_EQ(stored("Serial", "CapturePort"), "2");
}

// Covers both ways out, the Cancel button and the close box, with the answers to the save
// question. Both ways must give the same result for the same answer.
TEST_F(SourceSettingsTest, LeavingAsksOnlyAfterAnEdit)
{
    struct Leave
    {
        const char *what;
        bool edit;
        bool byCloseBox;
        std::optional<PromptAnswer> answer;   // none: no question
        bool staysOpen;
        bool cancelled;
        bool saved;
    };
    // Leaving without a save sets Cancelled, whether or not a question was asked. Yes saves, so
    // Cancelled stays false. A Cancel answer keeps the dialog open, and Cancelled is then not
    // checked.
    const Leave cases[] = {
        {"nothing edited", false, false, {}, false, true, false},
        {"nothing edited, close box", false, true, {}, false, true, false},
        {"Yes saves", true, false, PromptAnswer::Yes, false, false, true},
        {"No drops the edit", true, false, PromptAnswer::No, false, true, false},
        {"Cancel stays", true, false, PromptAnswer::Cancel, true, false, false},
        {"close box, Yes saves", true, true, PromptAnswer::Yes, false, false, true},
        {"close box, Cancel stays", true, true, PromptAnswer::Cancel, true, false, false},
    };
    for (const Leave &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(slotFile);
        ASSERT_NO_FATAL_FAILURE(writeSlot());
        frmSourceSettings dialog(nullptr, nullptr, &devices);
        ASSERT_TRUE(dialog.LoadSettings(slotFile));
        // Only a changed path: OK is on, but leaving asks nothing.
        dialog.txtNewsConfigFile->setText(configFile + " ");
        // The path ends as it was loaded, so the configuration is valid again and a Yes answer can
        // save.
        dialog.txtNewsConfigFile->setText(configFile);
        // 20 is below the 49 allowed for the default range, so the cart check does not refuse the
        // save that Yes asks for.
        if (c.edit)
            dialog.txtClearCartCount->setText("20");
        testsupport::prompts().clear();
        // The answer has to be queued before the dialog is left, because the question is asked and
        // answered while close or click is still running.
        if (c.answer)
            testsupport::prompts().queueAnswer(*c.answer);
        dialog.show();
        // close() sends the same close event as the window's close box, so the dialog's handling
        // of that event is tested without a window manager.
        if (c.byCloseBox)
            dialog.close();
        else
            dialog.cmdCancel->click();
        if (c.answer) {
            ASSERT_EQ(promptTexts(), QStringList{"These settings have been modified.  Do you want to save the changes?"});
            EXPECT_EQ(testsupport::prompts().shown().first().buttons, platform::PromptButtons::YesNoCancel);
        } else {
            EXPECT_TRUE(promptTexts().isEmpty());
        }
        EXPECT_EQ(dialog.isVisible(), c.staysOpen);
        // While the dialog is still open the user has not decided, so Cancelled is checked only
        // once it has closed.
        if (!c.staysOpen)
            EXPECT_EQ(dialog.Cancelled(), c.cancelled);
        // The slot was rebuilt without cart keys, so "(absent)" proves that nothing was saved, and
        // 20 that the edited value was.
        EXPECT_EQ(stored("Audio", "CaptureCartClearCount"), c.saved ? "20" : "(absent)");
    }
}

// Runs against the sound hardware of the machine it is on, so it can only set an upper limit and
// check the form of the addresses. An exact count would hold on one machine only.
TEST(SystemAudioInputDevices, ListsNoMoreThanTheCaptureDevicesTheSystemHas)
{
    // The kernel's own list of sound devices: one line per device, "capture" on those that record.
    QFile pcm(QStringLiteral("/proc/asound/pcm"));
    // Stays 0 where the file cannot be opened, for example on a machine without sound support. The
    // device list must then be empty as well.
    int captureDevices = 0;
    if (pcm.open(QIODevice::ReadOnly))
        captureDevices = int(QString::fromUtf8(pcm.readAll()).count(QStringLiteral("capture")));
    const std::vector<AudioInputDevice> found = SystemAudioInputDevices().Devices();
    EXPECT_LE(int(found.size()), captureDevices);
    for (const AudioInputDevice &device : found)
        EXPECT_TRUE(device.Address.startsWith("hw:CARD=")) << device.Address.toStdString();
}

namespace {

// The pickers of the dialog with the playout objects of a real playout database.
class SourceSettingsPickersTest : public frametest::MediaToolsTest
{
protected:
    void TearDown() override
    {
        // The picker set by the test refers to that test's local variables. Taking it out here,
        // even after a failed ASSERT, keeps a later test from calling it when they are gone.
        testsupport::prompts().setFilePicker({});
        frametest::MediaToolsTest::TearDown();
    }
};

} // namespace

// Runs one form through its three helper windows in turn: the media browser, the file chooser and
// the advanced configuration. Each window opens from a button click and must be answered while
// that click is still running.
TEST_P(SourceSettingsPickersTest, CartsFilesAndTheAdvancedConfiguration)
{
    QUENSOR_SCRATCH_DB(playout, GetParam());
    ASSERT_NO_FATAL_FAILURE(useEngine(playout));
    // The browser step below chooses cart 9050, so the cart must be in the playout database before
    // the browser opens.
    ASSERT_NO_FATAL_FAILURE(addCart(9050, "Capture 50"));
    const QString folder = testsupport::makeScratchFolder("pickers");
    const QString slotFile = folder + "/Source01/Settings.ini";
    const QString configFile = folder + "/Wire.ini";
    ASSERT_TRUE(IniFile::writeText(configFile, "General", "Version", "4.0"));
    ASSERT_TRUE(IniFile::writeText(configFile, "General", "Name", "Wire"));
    frmSourceSettings form(nullptr);
    // No slot file has been written in this test. Loading still succeeds and fills in the
    // defaults, which is where the 9001 checked further down comes from.
    ASSERT_TRUE(form.LoadSettings(slotFile));

    // A cart chosen in the browser goes into its box; leaving the browser keeps the box.
    {
        // The answerer has to exist before the button is clicked, since the click does not return
        // until the modal window has closed. The cast relies on the window being the one named in
        // the second argument.
        frametest::ModalAnswerer choose([](QWidget &window) {
            auto &browser = static_cast<frmMediaBrowser &>(window);
            browser.ctlBrowser->SetCurrentReference("9050");
            // findChild looks the button up by its object name and returns null if there is none,
            // so renaming the button in the browser would crash this step.
            browser.ctlBrowser->findChild<QPushButton *>("cmdChoose")->click();
        }, "frmMediaBrowser");
        form.cmdAutoCaptEnd->click();
        EXPECT_TRUE(choose.answered());
    }
    EXPECT_EQ(form.txtCaptureCartEnd->text(), "9050");
    EXPECT_TRUE(form.Edited());
    {
        // With no handler the browser is simply left, with nothing chosen.
        frametest::ModalAnswerer leave({}, "frmMediaBrowser");
        form.cmdAutoCaptStart->click();
        EXPECT_TRUE(leave.answered());
    }
    EXPECT_EQ(form.txtCaptureCartStart->text(), "9001");

    // The configuration file picker: a chosen file and its summary; a cancelled one changes nothing.
    QString askedTitle, askedFilter;
    QString answer = configFile;
    // The variables are captured by reference, so changing answer below changes what the next
    // click receives. An empty answer stands for a cancelled chooser.
    testsupport::prompts().setFilePicker([&](QWidget *, FileChooserMode, const QString &title, const QString &, const QString &filter) {
        askedTitle = title;
        askedFilter = filter;
        return answer;
    });
    form.cmdSelectConfigFile->click();
    EXPECT_EQ(askedTitle, "Select the Zephra News Capture Configuration file you want to use...");
    EXPECT_TRUE(askedFilter.contains("*.INI")) << askedFilter.toStdString();
    EXPECT_EQ(form.txtNewsConfigFile->text(), configFile);
    // A picked file fills the summary at once, without the focus change that a typed path needs.
    EXPECT_EQ(form.lblVeskoName->text(), " Wire");
    answer.clear();
    form.cmdSelectConfigFile->click();
    EXPECT_EQ(form.txtNewsConfigFile->text(), configFile);

    // The advanced configuration, left without a save, changes nothing here.
    form.BeenEdited(false);
    {
        // Leaving may or may not bring up the save question, so a No is queued in case it does.
        // The test does not depend on which happens.
        frametest::ModalAnswerer cancel([](QWidget &window) {
            auto &details = static_cast<frmSourceConfiguration &>(window);
            testsupport::prompts().queueAnswer(PromptAnswer::No);   // should it ask to save
            details.cmdCancel->click();
        }, "frmSourceConfiguration");
        form.cmdDetails->click();
        EXPECT_TRUE(cancel.answered());
    }
    // If no question came, the queued No would still be waiting and could answer a later prompt.
    testsupport::prompts().clear();
    EXPECT_FALSE(form.Edited());
}

// A TEST_P body runs only through an instantiation such as this. The pickers run once, on SQLite.
INSTANTIATE_TEST_SUITE_P(SQLite, SourceSettingsPickersTest, ::testing::Values(testsupport::Engine::SQLite),
                         testsupport::engineParamName<testing::TestParamInfo<testsupport::Engine>>);

// Checks the three results of picking a name: a new file is made, an existing file is left alone,
// and a name that cannot be made is reported.
TEST_F(SourceSettingsTest, APickedNameThatDoesNotExistBecomesANewConfigurationFile)
{
    ASSERT_TRUE(form->LoadSettings(slotFile));
    // No slot file exists yet, so no configuration is named and there is nothing for Details to
    // open.
    EXPECT_FALSE(form->cmdDetails->isEnabled());
    QString startedIn;
    // The name has no extension and its folder does not exist yet. The dialog must add ".INI" and
    // make the folder along with the file.
    QString answer = folder + "/Configurations/Evening Wire";
    testsupport::prompts().setFilePicker([&](QWidget *, FileChooserMode mode, const QString &, const QString &start, const QString &) {
        EXPECT_EQ(mode, FileChooserMode::Name) << "a new name can be typed";
        startedIn = start;
        return answer;
    });
    form->cmdSelectConfigFile->click();
    // The slot file has not been written, so this folder is worked out from the path given to
    // LoadSettings.
    EXPECT_EQ(startedIn, folder + "/Source02") << "the slot's own folder, not the program's";
    const QString made = answer + ".INI";
    EXPECT_EQ(form->txtNewsConfigFile->text(), made);
    EXPECT_TRUE(form->cmdDetails->isEnabled()) << "the advanced configuration opens the new file at once";
    EXPECT_TRUE(promptTexts().isEmpty());

    // The file holds the reader's own defaults, so that any type of source starts from sound values.
    struct Key
    {
        const char *section, *key, *value;
    };
    // Every value is compared as text, as it stands in the file. A default that changes in the
    // dialog has to be changed here as well.
    const Key keys[] = {{"General", "Version", "4.0"},        {"General", "DefaultCategory", "1"},
                        {"General", "DefaultAudioCategory", "1"}, {"TextData", "Type", "0"},
                        {"TextData", "Settings", "9600,n,8,1"},   {"TextData", "StoryCheckInterval", "60"},
                        {"TextData", "MinimumStorySize", "70"},   {"AudioCapture", "Type", "0"},
                        {"AudioCapture", "AudioCheckInterval", "60"}, {"TextData", "Title.LineNumber", "1"},
                        {"TextData", "Title.LinesWithText", "1"}};
    for (const Key &key : keys)
        EXPECT_EQ(IniFile::readText(made, key.section, key.key), key.value) << key.section << "/" << key.key;
    EXPECT_EQ(form->lblVeskoName->text(), " Unspecified") << "no name yet";

    // An existing file is taken as it is; a name that cannot be made is reported and changes nothing.
    const QByteArray before = testsupport::readFile(configFile);
    answer = configFile;
    form->cmdSelectConfigFile->click();
    EXPECT_EQ(form->txtNewsConfigFile->text(), configFile);
    EXPECT_EQ(testsupport::readFile(configFile), before);
    // A plain file stands where the new name needs a folder, so neither the folder nor the file
    // can be made. The box must then keep the path it had.
    ASSERT_TRUE(testsupport::writeFile(folder + "/plain", "a file, not a folder"));
    answer = folder + "/plain/New.ini";
    form->cmdSelectConfigFile->click();
    EXPECT_EQ(form->txtNewsConfigFile->text(), configFile);
    ASSERT_EQ(promptTexts().size(), 1);
    EXPECT_TRUE(promptTexts().first().contains("making the new Source Configuration file")) << promptTexts().first().toStdString();
    // The picker refers to local variables of this test, so it is taken out before they go away.
    testsupport::prompts().setFilePicker({});
}

TEST_F(SourceSettingsTest, TheChooserOpensAtTheBoxsFileOrInTheSlotsFolderNeverTheWorkingFolder)
{
    ASSERT_TRUE(form->LoadSettings(slotFile));
    QString startedIn;
    // Returning an empty name cancels the chooser, so each case only records where it would have
    // opened.
    testsupport::prompts().setFilePicker([&](QWidget *, FileChooserMode, const QString &, const QString &start, const QString &) {
        startedIn = start;
        return QString();
    });
    const QString slotFolder = folder + "/Source02";
    struct Case
    {
        const char *what;
        QString box, start;
    };
    // A path whose folder exists is used as it is, even if the file is new. In every other case
    // the slot's folder takes the place of the folder part and only the file name is kept:
    // "configs/Wire.ini" opens at "Wire.ini" in the slot's folder, and an empty box opens at the
    // folder alone.
    const Case cases[] = {
        {"an empty box", "", slotFolder},
        {"blanks only", "   ", slotFolder},
        {"an existing file", configFile, configFile},
        {"a new name in an existing folder", folder + "/Evening.ini", folder + "/Evening.ini"},
        {"a bare name", "Wire", slotFolder + "/Wire"},
        {"a relative path", "configs/Wire.ini", slotFolder + "/Wire.ini"},
        {"a folder that is not there", folder + "/missing/Wire.ini", slotFolder + "/Wire.ini"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        form->txtNewsConfigFile->setText(c.box);
        // Emptied for each case, so a click that failed to open the chooser does not pass with the
        // start of the case before.
        startedIn.clear();
        form->cmdSelectConfigFile->click();
        EXPECT_EQ(startedIn, c.start);
        EXPECT_EQ(form->txtNewsConfigFile->text(), c.box) << "a cancelled chooser changes nothing";
    }
    testsupport::prompts().setFilePicker({});
}

TEST_F(SourceSettingsTest, PortBoxesListTheMachinesPortsAndTakeLinuxNames)
{
    // The lister is static and so applies to every dialog made after this line, not just to one.
    frmSourceSettings::SetSerialPortLister([] {
        return QList<frmSourceSettings::SerialPortEntry>{{"/dev/ttyUSB0", "FT232R USB UART"}, {"/dev/ttyACM0", ""}};
    });
    frmSourceSettings listing(nullptr, nullptr, &devices);
    // The real lister is back as soon as the dialog is made. The entries checked below are still
    // the test's own, so the dialog must fill its port list while it is being constructed.
    frmSourceSettings::SetSerialPortLister({});
    ASSERT_NO_FATAL_FAILURE(writeSlot({{"Serial", "CapturePort", "/dev/ttyUSB0"}}));
    ASSERT_TRUE(listing.LoadSettings(slotFile));
    // Not Used and four Com entries come first, then the machine's two ports, which gives 7. The
    // first device is therefore at position 5.
    ASSERT_EQ(listing.comboPortAddress->count(), 7);
    // A device with a description shows it in brackets after two blanks, and one without shows its
    // path alone. Only the path is stored, as the last entry below confirms.
    EXPECT_EQ(listing.comboPortAddress->itemText(5), "/dev/ttyUSB0  (FT232R USB UART)");
    EXPECT_EQ(listing.comboPortAddress->itemText(6), "/dev/ttyACM0");
    EXPECT_EQ(listing.comboPortAddress->currentIndex(), 5) << "a stored device selects its entry";
    EXPECT_EQ(listing.lblPortMeaning->text(), "serial port /dev/ttyUSB0");
    EXPECT_EQ(listing.lblPortNote->text(),
              "A port is a serial device path (such as /dev/ttyUSB0), COMn, or host:port for a network feed");

    struct Port
    {
        const char *typed;
        QString stored;    // "(absent)": the key is removed
        QString meaning;
        bool refused;
    };
    // A COM number is stored without its prefix, and its Linux name counts from 0, so COM3 is
    // stored as 3 and means /dev/ttyS2. An address with no port number is not accepted. The
    // refused rows expect /dev/ttyUSB0, the value stored before the attempt.
    const Port ports[] = {
        {"<Com 3>", "3", "COM3 is /dev/ttyS2", false},
        {"COM4", "4", "COM4 is /dev/ttyS3", false},
        {"com 2", "2", "COM2 is /dev/ttyS1", false},
        {"/dev/ttyUSB1", "/dev/ttyUSB1", "serial port /dev/ttyUSB1", false},
        {"127.0.0.1:7000", "127.0.0.1:7000", "network feed from 127.0.0.1:7000", false},
        {"<Not Used>", "(absent)", "", false},
        {"127.0.0.1", "/dev/ttyUSB0", "not a port", true},
        {"wire feed", "/dev/ttyUSB0", "not a port", true},
    };
    for (const Port &port : ports) {
        SCOPED_TRACE(port.typed);
        // Stores the port again for each row, so that a refused row can show the old value was
        // kept and Not Used can show that the key was removed.
        ASSERT_NO_FATAL_FAILURE(writeSlot({{"Serial", "CapturePort", "/dev/ttyUSB0"}}));
        ASSERT_TRUE(listing.LoadSettings(slotFile));
        testsupport::prompts().clear();
        listing.comboPortAddress->setEditText(port.typed);
        // The meaning is checked before OK is clicked, so it must follow the text as it changes,
        // including the verdict that it is not a port.
        EXPECT_EQ(listing.lblPortMeaning->text(), port.meaning);
        listing.BeenEdited(true);
        listing.show();
        listing.cmdOK->click();
        EXPECT_EQ(stored("Serial", "CapturePort"), port.stored);
        if (port.refused) {
            ASSERT_EQ(promptTexts().size(), 1);
            EXPECT_EQ(promptTexts().first(), QString("The Incoming Port '") + port.typed
                                                 + "' is not a port. A port is a serial device path (such as "
                                                   "/dev/ttyUSB0), COMn, or host:port for a network feed.");
            EXPECT_TRUE(listing.isVisible());
        } else {
            EXPECT_TRUE(promptTexts().isEmpty());
        }
        // A refused row leaves the dialog open. Hiding it gives every row the same start.
        listing.hide();
    }
    // The list entry of a machine's port stands for its device path.
    listing.comboPortAddress->setCurrentIndex(6);
    listing.BeenEdited(true);
    listing.cmdOK->click();
    EXPECT_EQ(stored("Serial", "CapturePort"), "/dev/ttyACM0");
    // PortValue turns the box text into the value to store. COM12 gives 12 although the list ends
    // at 4, and COM0 gives an empty text, in line with a typed 0 removing the key.
    EXPECT_EQ(frmSourceSettings::PortValue("COM12"), "12");
    EXPECT_EQ(frmSourceSettings::PortValue("COM0"), "");
}

// What a station types as its port, and what the dialog says it means, show whole as the dialog opens:
// a network feed's host name or a listed device with its description is not cut by the box or the edge.
TEST_F(SourceSettingsTest, APortAndItsMeaningShowWhole)
{
    frmSourceSettings::SetSerialPortLister([] {
        return QList<frmSourceSettings::SerialPortEntry>{{"/dev/ttyUSB0", "FT232R USB UART"}};
    });
    frmSourceSettings listing(nullptr, nullptr, &devices);
    frmSourceSettings::SetSerialPortLister({});
    ASSERT_NO_FATAL_FAILURE(writeSlot({{"Serial", "CapturePort", "/dev/ttyUSB0"}}));
    ASSERT_TRUE(listing.LoadSettings(slotFile));
    // A long host name, a listed device with its description, and a dotted address with the
    // highest port number there is, 65535. Each puts a long text in the box, in the meaning, or in
    // both.
    const QString ports[] = {"newswire.agency-example.net:20001", "/dev/ttyUSB0  (FT232R USB UART)", "192.168.100.200:65535"};
    for (const QString &port : ports) {
        SCOPED_TRACE(port.toStdString());
        listing.comboPortAddress->setEditText(port);
        listing.show();
        // Applies any pending layout work now. Without it the sizes read below could still be
        // those from before the text changed.
        listing.layout()->activate();
        const QLineEdit *box = listing.comboPortAddress->lineEdit();
        // horizontalAdvance gives the width in pixels that the text takes in the box's own font,
        // so the check holds for whatever font the machine uses.
        EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(port)) << "the box cuts the port";
        const QLabel *meaning = listing.lblPortMeaning;
        EXPECT_FALSE(meaning->text().isEmpty());
        // Asks how much room the text needs when wrapped to the label's width, with a height of
        // 10000 as good as unlimited. The needed width can still be larger than the label when a
        // single word does not fit on a line.
        const QRect needed = meaning->fontMetrics().boundingRect(QRect(0, 0, meaning->width(), 10000),
                                                                  Qt::TextWordWrap, meaning->text());
        EXPECT_LE(needed.width(), meaning->width()) << "the meaning runs past its label";
        EXPECT_LE(needed.height(), meaning->height()) << "the meaning's lines are cut";
        // The label's position is relative to its parent widget, so it is converted to the
        // dialog's coordinates before the two rectangles are compared.
        const QRect inDialog(meaning->mapTo(&listing, QPoint(0, 0)), meaning->size());
        EXPECT_TRUE(listing.rect().contains(inDialog)) << "the meaning runs past the dialog's edge";
        listing.hide();
    }
}
