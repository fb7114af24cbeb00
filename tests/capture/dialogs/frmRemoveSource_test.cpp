// Source removal in the capture program's main window with real source windows on real slot and profile
// files (the embedded news database of a fresh home): which slot goes, what the files then hold, which
// window reloaded; and the menus and the settings button that open the dialogs.
#include <gtest/gtest.h>
#include "ScriptedPrompter.h"

#include "tests/capture/frame/FrameTestSupport.h"

#include "capture/dialogs/CaptureDialogs.h"
#include "capture/dialogs/frmRemoveSource.h"
#include "capture/dialogs/frmSourceSettings.h"
#include "capture/frame/cSettings.h"
#include "capture/sources/frmSource.h"
#include "common/FileFunctions.h"
#include "platform/ini/IniFile.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using frametest::ModalAnswerer;
using platform::IniFile;
using platform::PromptAnswer;

namespace {

// Starts the whole main window on a profile, slot files and configuration files that start()
// writes, then works a removal dialog against it and compares three things: the stored files, the
// running program's settings and the windows still there. Questions are answered by the shared
// scripted prompter, so an answer has to be queued before the click that asks for it. Modal
// dialogs are answered by a ModalAnswerer that exists before the dialog opens. stop() undoes a
// start and begins the next one, which lets a case loop over several starts.
class RemoveSourceTest : public ::testing::Test
{
protected:
    // Also covers a start() that stopped at a fatal assertion, since stop() accepts that no main
    // window was made.
    void TearDown() override { stop(); }

    // The program started on a profile of one slot per name; an empty name is a slot that runs no
    // configuration. skipWindow: the runner and window of that slot are not made.
    void start(const QStringList &names, int skipWindow = 0)
    {
        // Cases that loop call start() again while the former window still runs; it has to go
        // before its files are rewritten under it.
        stop();
        frametest::startFresh();
        profileFile = cSettings::ProfileSettingsFile(QStringLiteral("FrameTest"));
        // The result is ignored: on a first start there may be nothing to remove.
        QFile::remove(profileFile);
        ASSERT_TRUE(IniFile::writeInt(profileFile, "Sources", "NumberSources", int(names.size())));
        const QString folder = testsupport::makeScratchFolder("configurations");
        // Slots count from 1 and the list of names from 0, hence the slot - 1 below.
        for (int slot = 1; slot <= names.size(); ++slot) {
            const QString slotFile = slotFileOf(slot);
            QFile::remove(slotFile);
            QString configuration;
            if (!names[slot - 1].isEmpty()) {
                configuration = folder + "/Source" + QString::number(slot) + ".ini";
                ASSERT_TRUE(IniFile::writeText(configuration, "General", "Version", "4.0"));
                ASSERT_TRUE(IniFile::writeText(configuration, "General", "Name", names[slot - 1]));
            }
            // Written for an empty name too, so such a slot has the key with an empty value rather
            // than no file at all.
            ASSERT_TRUE(IniFile::writeText(slotFile, "ConfigurationFile", "Filename", configuration));
        }
        // Counted anew for each start, because skipWindow is compared with the count of this start
        // only.
        windowsMade = 0;
        frmMain::SourceFactories sources = frmSource::Factories();
        // The wrapper keeps a copy of the real factory in its capture, taken before the assignment
        // replaces it. The count is raised before the comparison, so the first call is 1:
        // skipWindow 2 refuses the second runner, and the default 0 matches no call.
        sources.runner = [this, skipWindow, make = sources.runner](iSourceProgram &program) -> std::unique_ptr<iSourceRunner> {
            return ++windowsMade == skipWindow ? nullptr : make(program);
        };
        main = std::make_unique<frmMain>(std::move(sources));
        // Presses OK on a modal box that comes up while the program loads. It has to exist before
        // Load() is called, since the box would hold Load() until it is answered.
        ModalAnswerer station([](QWidget &box) {
            for (QPushButton *button : box.findChildren<QPushButton *>()) {
                if (button->text() == QStringLiteral("OK"))
                    button->click();
            }
        });
        ASSERT_TRUE(main->Load());
        // Whatever was shown during loading is dropped, so the cases can count their own boxes
        // from zero.
        testsupport::prompts().clear();
    }
    // Asks the window to unload as for a system close, closes and destroys it, and only then
    // releases the tool objects, so that the window is gone before they are. A second call finds
    // no window and goes straight to the release.
    void stop()
    {
        if (main) {
            main->QueryUnload(frmMain::crSystem);
            main->close();
        }
        main.reset();
        ReleaseToolObjects();
    }

    QString slotFileOf(int slot) const
    {
        // Two digits with a leading zero, beside the profile file: slot 3 gives
        // Source03/Settings.ini. The configuration files that start() writes have no such padding.
        return FileFunctions::FolderPart(profileFile) + QStringLiteral("/Source%1/Settings.ini").arg(slot, 2, 10, QLatin1Char('0'));
    }
    // Null when the slot has no window, and also when its window is of another type.
    frmSource *window(int slot) const { return dynamic_cast<frmSource *>(main->SourceWindow(slot)); }
    // Read from the file on each call, so it shows what was stored and not what the program holds
    // in memory. 1 is the fallback for a missing key.
    int storedSources() const { return IniFile::readInt(profileFile, "Sources", "NumberSources", 1); }
    QString storedConfiguration(int slot) const
    {
        return IniFile::readText(slotFileOf(slot), "ConfigurationFile", "Filename");
    }
    // Chooses the entry at position and answers the question.
    void remove(frmRemoveSource &dialog, int position, PromptAnswer answer)
    {
        // The position counts list entries from 0; it is not the slot number.
        dialog.comboSources->setCurrentIndex(position);
        // The question is asked inside the click, so its answer has to be waiting by then.
        testsupport::prompts().queueAnswer(answer);
        // Shown first, so that a later isVisible() tells whether the dialog closed itself.
        dialog.show();
        dialog.cmdOK->click();
    }

    // Set by start(); the paths of the slot files are derived from it.
    QString profileFile;
    // Counts the runners asked for since the last start, including a refused one.
    int windowsMade = 0;
    std::unique_ptr<frmMain> main;
};

} // namespace

TEST_F(RemoveSourceTest, ListsEachWindowWithItsSlot)
{
    ASSERT_NO_FATAL_FAILURE(start({"Wire", "", "Sport"}));
    frmRemoveSource dialog(*main);
    EXPECT_EQ(dialog.windowTitle(), "Remove Source");
    EXPECT_EQ(dialog.lblRemoveSourceDesc->text(), "Which Source to you want to remove?");
    ASSERT_EQ(dialog.comboSources->count(), 3);
    EXPECT_EQ(dialog.comboSources->itemText(0), "1: Wire");
    EXPECT_EQ(dialog.comboSources->itemText(1), "2:") << "a slot without a configuration has no name";
    EXPECT_EQ(dialog.comboSources->itemText(2), "3: Sport");
    EXPECT_EQ(dialog.comboSources->currentIndex(), 0);
    EXPECT_TRUE(dialog.cmdOK->isEnabled());

    // No answers No, the default: the dialog stays as it was.
    dialog.comboSources->setCurrentIndex(2);
    dialog.show();
    dialog.cmdOK->click();
    ASSERT_EQ(testsupport::prompts().shown().size(), 1);
    const platform::PromptRecord asked = testsupport::prompts().shown().first();
    // The question quotes the list entry whole, with its slot number.
    EXPECT_EQ(asked.text, "Are you sure you want to remove the Source \"3: Sport\"?");
    EXPECT_EQ(asked.buttons, platform::PromptButtons::YesNo);
    EXPECT_EQ(asked.defaultAnswer, PromptAnswer::No);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.comboSources->currentIndex(), 2);
    EXPECT_EQ(storedSources(), 3);
    EXPECT_NE(window(3), nullptr);
}

TEST_F(RemoveSourceTest, RemovingASlotOfThree)
{
    // One removal and what it leaves behind, in the windows and in the files.
    struct Removal
    {
        const char *what;
        int position;
        int sourcesAfter;
        int windowsAfter;
        QList<bool> disabled;   // per remaining window
        QList<bool> configured; // per slot file, all three
    };
    // Position 1 is slot 2: the count stays 3, so slot 3 keeps its number, and window 2 shows its
    // disabled panel. Position 2 is slot 3, the last: the count drops to 2 and its window goes,
    // while its file keeps the configuration's name.
    const Removal cases[] = {
        {"the middle slot only loses its configuration", 1, 3, 3, {false, true, false}, {true, false, true}},
        {"the last slot goes; its file stays", 2, 2, 2, {false, false}, {true, true, true}},
    };
    for (const Removal &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(start({"Wire", "News", "Sport"}));
        {
            // The inner block destroys the dialog before the next start() takes away the main
            // window it was given.
            frmRemoveSource dialog(*main);
            remove(dialog, c.position, PromptAnswer::Yes);
            EXPECT_FALSE(dialog.isVisible());
        }
        EXPECT_EQ(storedSources(), c.sourcesAfter);
        // The running settings must follow the file, without a restart.
        EXPECT_EQ(main->Program().Settings()->NumberSources(), c.sourcesAfter);
        // For the last slot this asks for window 3, which went; for the middle slot it asks for
        // window 4, which never was.
        EXPECT_EQ(main->SourceWindow(c.windowsAfter + 1), nullptr);
        for (int slot = 1; slot <= c.windowsAfter; ++slot) {
            ASSERT_NE(window(slot), nullptr) << slot;
            EXPECT_EQ(window(slot)->IsDisabledPanelShown(), c.disabled[slot - 1]) << slot;
        }
        // All three files are looked at, including the one whose slot is no longer counted.
        for (int slot = 1; slot <= 3; ++slot) {
            EXPECT_TRUE(QFile::exists(slotFileOf(slot))) << slot;
            EXPECT_EQ(!storedConfiguration(slot).isEmpty(), c.configured[slot - 1]) << slot;
        }
        EXPECT_TRUE(testsupport::prompts().shown().size() == 1) << "only the question";
    }
}

// A single slot is first and last at once, yet it is treated like a middle one: the count stays 1
// and only the configuration goes.
TEST_F(RemoveSourceTest, TheOnlySlotStaysEmptyAndShown)
{
    ASSERT_NO_FATAL_FAILURE(start({"Wire"}));
    frmRemoveSource dialog(*main);
    remove(dialog, 0, PromptAnswer::Yes);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(storedSources(), 1);
    // An emptied key and a missing one both read as empty text, so the key's presence is asked
    // separately.
    EXPECT_TRUE(IniFile::keyExists(slotFileOf(1), "ConfigurationFile", "Filename")) << "the key stays, empty";
    EXPECT_TRUE(storedConfiguration(1).isEmpty());
    ASSERT_NE(window(1), nullptr);
    EXPECT_TRUE(window(1)->IsDisabledPanelShown());
    ASSERT_NE(window(1)->parentWidget(), nullptr);
    // isHidden() asks whether the parent itself was hidden, whatever the state of the windows
    // around it.
    EXPECT_FALSE(window(1)->parentWidget()->isHidden());
}

TEST_F(RemoveSourceTest, TheEntryNamesTheSlotWhateverItsPosition)
{
    // Slot 2 has no window: the second entry is slot 3, the last slot, which goes.
    ASSERT_NO_FATAL_FAILURE(start({"Wire", "News", "Sport"}, 2));
    // A dialog that took the position plus one as the slot would empty slot 2 here instead of
    // dropping slot 3.
    frmRemoveSource dialog(*main);
    ASSERT_EQ(dialog.comboSources->count(), 2);
    EXPECT_EQ(dialog.comboSources->itemText(1), "3: Sport");
    remove(dialog, 1, PromptAnswer::Yes);
    EXPECT_EQ(storedSources(), 2);
    EXPECT_FALSE(storedConfiguration(2).isEmpty()) << "slot 2 is untouched";
    EXPECT_EQ(main->SourceWindow(3), nullptr);
}

TEST_F(RemoveSourceTest, AFileThatCannotBeWrittenIsReported)
{
    struct Failure
    {
        const char *what;
        int position;
        bool profile;   // the profile file, else the slot's own file, cannot be written
        QString entry;
    };
    const Failure cases[] = {{"the middle slot's file", 1, false, "2: News"}, {"the profile of the last slot", 2, true, "3: Sport"}};
    for (const Failure &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(start({"Wire", "News", "Sport"}));
        // The file's place is taken by a folder: every write to it fails.
        const QString blocked = c.profile ? profileFile : slotFileOf(c.position + 1);
        // Done after start(), which has to write these files itself before they can be blocked.
        ASSERT_TRUE(QFile::remove(blocked));
        ASSERT_TRUE(QDir().mkpath(blocked));
        frmRemoveSource dialog(*main);
        remove(dialog, c.position, PromptAnswer::Yes);
        // The question comes first and the report of the failed write second.
        ASSERT_EQ(testsupport::prompts().shown().size(), 2);
        const platform::PromptRecord report = testsupport::prompts().shown().last();
        EXPECT_TRUE(report.text.startsWith("There was a problem removing the Source \"" + c.entry + "\""))
            << report.text.toStdString();
        EXPECT_EQ(report.icon, platform::PromptIcon::Exclamation);
        // For the profile only the report is checked; what follows holds for the slot's own file.
        if (c.profile)
            continue;
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_FALSE(window(2)->IsDisabledPanelShown()) << "nothing reloaded";
        // start() clears old files with QFile::remove, which removes no folder; left in place, it
        // would block the writes of a next start on the same path.
        QDir(blocked).removeRecursively();
    }
}

TEST_F(RemoveSourceTest, TheProgramOpensTheDialogs)
{
    ASSERT_NO_FATAL_FAILURE(start({"Wire", "News"}));
    // start() sets no openers, so the cases that go through a menu or the settings button set them
    // first.
    main->SetDialogOpeners(CaptureDialogOpeners());
    struct Menu
    {
        QAction *action;
        const char *window;
        const char *title;
    };
    const Menu menus[] = {{main->mnuRemoveSource, "frmRemoveSource", "Remove Source"},
                          {main->mnuTwitterRSSSettings, "frmTwitterRSSSettings", "Twitter / RSS Settings"}};
    for (const Menu &menu : menus) {
        // Made before the trigger, which comes back only when the modal dialog has ended; without
        // an action of its own it still records the class and the title.
        ModalAnswerer answer;
        ASSERT_TRUE(menu.action->isEnabled()) << menu.window;
        menu.action->trigger();
        EXPECT_EQ(answer.className, menu.window);
        EXPECT_EQ(answer.title, menu.title);
    }

    // The settings button of a source: a saved dialog reloads the window from its slot file.
    auto *settings = window(2)->findChild<QPushButton *>("cmdSettings");
    ASSERT_NE(settings, nullptr);
    ModalAnswerer cancel;
    settings->click();
    EXPECT_EQ(cancel.className, "frmSourceSettings");
    // A cancelled dialog leaves the running count at 10, the value the save below has to change.
    EXPECT_EQ(window(2)->Runner().Carts().ClearCount(), 10);
    ModalAnswerer save([](QWidget &dialog) {
        auto &slotSettings = static_cast<frmSourceSettings &>(dialog);
        slotSettings.txtClearCartCount->setText("20");
        slotSettings.cmdOK->click();
    });
    settings->click();
    EXPECT_TRUE(save.answered());
    EXPECT_EQ(IniFile::readInt(slotFileOf(2), "Audio", "CaptureCartClearCount"), 20);
    // The value must reach the running source as well as the file.
    EXPECT_EQ(window(2)->Runner().Carts().ClearCount(), 20);
}

// A close from the system (SIGTERM, a logout) while a person has left a settings dialog open with changes:
// the dialog goes unsaved and the program closes, rather than waiting for someone to answer it.
TEST_F(RemoveSourceTest, ASystemCloseEndsAnOpenSettingsDialogUnsaved)
{
    ASSERT_NO_FATAL_FAILURE(start({"Wire", "News"}));
    main->SetDialogOpeners(CaptureDialogOpeners());
    bool shutDown = false;
    // Connected before the close is requested, so the signal cannot be missed.
    QObject::connect(main.get(), &frmMain::ShutdownFinished, [&] { shutDown = true; });
    auto *settings = window(2)->findChild<QPushButton *>("cmdSettings");
    ASSERT_NE(settings, nullptr);
    bool endedByTheClose = false;
    ModalAnswerer leftOpen([&](QWidget &dialog) {
        auto &slotSettings = static_cast<frmSourceSettings &>(dialog);
        slotSettings.txtClearCartCount->setText("20");
        slotSettings.BeenEdited(true);
        // Requested from inside the open dialog, while the click on the settings button has not
        // yet returned.
        main->RequestSystemClose();
        endedByTheClose = testsupport::waitUntil([&] { return !dialog.isVisible(); }, 10000);
        if (!endedByTheClose)
            dialog.hide();   // the case ends, whatever the program did
    });
    settings->click();
    EXPECT_EQ(leftOpen.className, "frmSourceSettings");
    EXPECT_TRUE(endedByTheClose) << "the close waited for the dialog";
    // The dialog's end and the program's end are waited for separately, so a failure tells which
    // of them did not come.
    EXPECT_TRUE(testsupport::waitUntil([&] { return shutDown; }, 10000)) << "the program did not close";
    EXPECT_NE(IniFile::readInt(slotFileOf(2), "Audio", "CaptureCartClearCount", 10), 20) << "the change was saved";
}
