// A station's first sources made through the program's own windows, from an empty profile: File > Add
// Source, the source window's settings button, the slot dialog's picker naming a new configuration file,
// the configuration window's type page, OK; each window's state right after it opens; the file read back
// by the reader and the source started. A wire source on a pseudo-terminal files what the far end sends, a
// story folder and a mailbox what waits in them.
// QUENSOR_SCREENSHOTS=FOLDER (under xvfb-run with QT_QPA_PLATFORM=xcb) keeps a picture of each window.
#include <gtest/gtest.h>
#include "ScriptedPrompter.h"

#include "../../newsdb/NewsDbTestSupport.h"
#include "../StationEngineTest.h"
#include "../sources/Pop3TestServer.h"
#include "SlotDialogSteps.h"
#include "tests/capture/frame/FrameTestSupport.h"

#include "capture/dialogs/CaptureDialogs.h"
#include "capture/dialogs/frmSourceConfiguration.h"
#include "capture/dialogs/frmSourceSettings.h"
#include "capture/frame/frmSettings.h"
#include "common/CommonHelpers.h"
#include "common/uComboImageBox.h"
#include "newsdb/cNewsDB.h"
#include "tests/support/LoopbackServer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>

using namespace capturetest;
using frametest::ModalAnswerer;
using frametest::screenshot;
using newsdbtest::InputBoxAnswerer;

namespace {

const QByteArray kWireStory = "ZCZC\r\nFIRST STORY OF THE NEW WIRE SOURCE ON THE ENGINEER'S FIRST DAY\r\n"
                              "THE RIVER HAS RISEN ABOVE ITS BANKS AND THE ROADS ARE CLOSED\r\nNNNN\r\n";

struct SourceKind
{
    const char *name;
    int slot;
    int textType;
    // Fills the type page of the configuration window.
    std::function<void(frmSourceConfiguration &)> fill;
    // What the reader must find in the saved file.
    std::function<void(cSourceConfig &)> check;
    QString lampText;
};

class FirstSourceTest : public StationEngineTest
{
protected:
    FirstSourceTest()
        : StationEngineTest(ServerDatabase::MadeByTheProgram)
    {
    }

    void TearDown() override
    {
        testsupport::prompts().setFilePicker({});
        frmSourceSettings::SetSerialPortLister({});
        testsupport::prompts().clear();
    }

    InputBoxAnswerer answerer{"Radio First Day"};
    CaptureProgram program;
};

// The configuration window as a new file opens it: nothing chosen yet, the reader's defaults, no type page.
void checkFreshConfiguration(frmSourceConfiguration &window)
{
    SCOPED_TRACE("configuration window as it opens");
    EXPECT_TRUE(window.isVisible());
    EXPECT_LE(window.frameGeometry().height(), 768);
    EXPECT_TRUE(window.cmdOK->isVisible());
    EXPECT_TRUE(window.rect().contains(window.cmdCancel->geometry())) << "OK and Cancel inside the window";
    EXPECT_EQ(window.comboTextSourceType->currentData().toInt(), 0);
    for (QWidget *page : {window.picFiles, window.picSerial, window.picEmail})
        EXPECT_TRUE(page->isHidden()) << page->objectName().toStdString();
    EXPECT_EQ(window.comboAudioSourceType->currentText(), "None");
    EXPECT_TRUE(window.fraAudioDirectory->isHidden());
    for (QWidget *box : {static_cast<QWidget *>(window.txtFTPUsername), static_cast<QWidget *>(window.txtFTPPassword),
                         static_cast<QWidget *>(window.chkFTPPassiveMode), static_cast<QWidget *>(window.txtAudioFTPUsername)})
        EXPECT_FALSE(box->isEnabled());
    EXPECT_EQ(window.txtComPortSettings->text(), "9600,n,8,1");
    EXPECT_EQ(window.txtScanInterval->text(), "60");
    EXPECT_EQ(window.txtAudioScanInterval->text(), "60");
    // A story nothing classifies is filed as the least urgent priority, in a category the OK takes.
    EXPECT_EQ(window.comboDefaultPriority->currentText(), "Normal");
    EXPECT_EQ(window.comboDefaultPriority->currentData().toInt(), 1);
    EXPECT_EQ(window.comboDefaultCategory->SelectedValue(), 200);
    EXPECT_TRUE(window.comboDefaultCategory->SelectedText().endsWith("WireFeeds"));
    // The headline is the title: the first line with text.
    EXPECT_EQ(window.gridTextCapture->item(2, 2)->text(), "1 with text");
    // No password was given: the anonymous login's placeholder is not shown as one.
    EXPECT_TRUE(window.txtFTPPassword->text().isEmpty());
    EXPECT_FALSE(window.txtFTPPassword->placeholderText().isEmpty());
    EXPECT_FALSE(window.txtEmailServer->placeholderText().isEmpty()) << "the mailbox's host may carry a port";
    EXPECT_FALSE(window.Edited());
}

} // namespace

TEST_P(FirstSourceTest, EachKindOfFirstSourceMadeInTheProgramsWindowsFilesAStory)
{
    if (database.isEmpty())
        return;
    // The near end is the station's port, the far end the wire service's.
    TerminalPair line("ttyUSB0");
    ASSERT_TRUE(line.make());
    // The machine's serial ports, as the port box lists them: the station's end of the line among them.
    frmSourceSettings::SetSerialPortLister([&line] {
        return QList<frmSourceSettings::SerialPortEntry>{{line.nearEnd, "socat pseudo-terminal"}};
    });

    const QString stories = testsupport::makeScratchFolder("Incoming");
    // A story file waits in the folder before its source is made.
    ASSERT_TRUE(testsupport::writeFile(stories + "/harbour.txt", "Harbour reopens after the storm\r\nThe harbour reopened "
                                                                 "this morning, once the fallen trees were cleared.\r\n"));
    // The FTP source needs the web downloader running: a program that starts and ends stands in for it.
    platform::Registry::writeText(platform::Hive::Machine, "Software\\Quensor\\Utils\\Pagewick v4", "AppLocation", "/bin/true");
    const QString ftpFolder = "ftp://127.0.0.1:2121/news";
    const SourceKind kinds[] = {
        {"wire", 1, 4,
         [](frmSourceConfiguration &window) {
             EXPECT_FALSE(window.picSerial->isHidden());
             EXPECT_TRUE(window.picFiles->isHidden());
             window.txtSerialStoryPrefix->setText("ZCZC");
             window.txtSerialStorySuffix->setText("NNNN");
         },
         [](cSourceConfig &config) {
             EXPECT_EQ(config.TextConfiguration().SourceType, 4);
             EXPECT_EQ(config.TextConfiguration().story.RawPrefix(), "ZCZC");
             EXPECT_EQ(config.TextConfiguration().ComPortSettings, "9600,n,8,1");
         },
         "Running OK"},
        {"folder", 2, 2,
         [stories](frmSourceConfiguration &window) {
             EXPECT_FALSE(window.picFiles->isHidden());
             EXPECT_FALSE(window.fraScanPath->isHidden());
             EXPECT_TRUE(window.fraScanIndexFile->isHidden());
             EXPECT_TRUE(window.picSerial->isHidden());
             window.txtStoryPath->setText(stories);
             EXPECT_FALSE(window.txtFTPUsername->isEnabled());
         },
         [stories](cSourceConfig &config) {
             EXPECT_EQ(config.TextConfiguration().SourceType, 2);
             EXPECT_EQ(config.TextConfiguration().StoryPath, stories);
             EXPECT_EQ(config.TextConfiguration().StoryCheckInterval, 60);
         },
         "Running OK"},
        {"ftp", 3, 2,
         [&ftpFolder](frmSourceConfiguration &window) {
             window.txtStoryPath->setText(ftpFolder);
             EXPECT_TRUE(window.txtFTPUsername->isEnabled());
             EXPECT_TRUE(window.chkFTPPassiveMode->isEnabled());
             window.txtFTPUsername->setText("desk");
             window.txtFTPPassword->setText("desk-secret");
         },
         [&ftpFolder](cSourceConfig &config) {
             EXPECT_EQ(config.TextConfiguration().SourceType, 2);
             EXPECT_EQ(config.TextConfiguration().StoryPath, ftpFolder);
             EXPECT_EQ(config.TextConfiguration().FTPUsername, "desk");
             EXPECT_EQ(config.TextConfiguration().FTPPassword, "desk-secret");
         },
         "Running OK"},
    };

    // The mailbox holds one mail before its source is made.
    const QString spool = testsupport::makeScratchFolder("spool");
    pop3test::addMail(spool, "m1", pop3test::plainMail("Ferry cancelled by the storm",
                                                       "The morning ferry does not sail today: the crossing is closed "
                                                       "until the wind drops this afternoon."));
    const auto mailServer = pop3test::startPop3Server(spool, "desk", "desk-mail-secret");
    ASSERT_GT(mailServer->port(), 0) << mailServer->errors().toStdString();
    const QString mailHost = "127.0.0.1:" + QString::number(mailServer->port());
    const SourceKind mailbox{"mail", 4, 3,
                             [mailHost](frmSourceConfiguration &window) {
                                 EXPECT_FALSE(window.picEmail->isHidden());
                                 EXPECT_TRUE(window.gridTextCapture->item(2, 2)->text().isEmpty())
                                     << "a mail's subject is its title";
                                 window.txtEmailServer->setText(mailHost);
                                 window.txtEmailUsername->setText("desk");
                                 window.txtEmailPassword->setText("desk-mail-secret");
                             },
                             [mailHost](cSourceConfig &config) {
                                 EXPECT_EQ(config.TextConfiguration().SourceType, 3);
                                 EXPECT_EQ(config.TextConfiguration().EMailServer, mailHost);
                                 EXPECT_EQ(config.TextConfiguration().EMailPassword, "desk-mail-secret");
                                 EXPECT_FALSE(config.TextConfiguration().Title.HasSettings());
                             },
                             "Running OK"};


    // The station's own check tick and file settle, shortened as the machine may set them: what the
    // windows set up is what is tested here, not how soon the program looks again.
    shortenPolling();
    // The fresh station runs one slot; File > Add Source gives it three more, each in view as it comes.
    ASSERT_TRUE(program.start());
    program.main().SetDialogOpeners(CaptureDialogOpeners());
    // A new news database starts with a story of its own: the sources' stories come after it.
    const int before = newestStoryReference(*program.main().Program().NewsDatabase());
    const auto filed = [&] {
        auto rows = program.main().Program().NewsDatabase()->ADOConnection()->query(
            "SELECT COUNT(*) FROM [Stories] WHERE [Reference] > ?", {before});
        return rows && !rows->eof() ? rows->value(0).toInt() : -1;
    };
    screenshot("main-1");
    for (int slot = 2; slot <= 4; ++slot) {
        program.main().mnuAddSource->trigger();
        ASSERT_TRUE(program.source(slot));
        const QRect frame = program.source(slot)->parentWidget()->geometry();
        const auto *workspace = program.main().findChild<QMdiArea *>("workspace");
        EXPECT_TRUE(frame.top() >= 0 && frame.bottom() < workspace->viewport()->height()) << slot;
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_TRUE(area.top() <= program.main().frameGeometry().top()
                    && program.main().frameGeometry().bottom() <= area.bottom());
        screenshot(QString("main-%1").arg(slot));
    }
    std::vector<SourceKind> all(std::begin(kinds), std::end(kinds));
    all.push_back(mailbox);

    for (const SourceKind &kind : all) {
        SCOPED_TRACE(kind.name);
        frmSource *source = program.source(kind.slot);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->StatusText(), "This source is not configured");
        const QString named = testsupport::homeDir() + "/Configurations/" + kind.name;
        testsupport::prompts().setFilePicker([named](QWidget *, FileChooserMode mode, const QString &, const QString &, const QString &) {
            EXPECT_EQ(mode, FileChooserMode::Name);
            return named;
        });
        SlotDialogSteps steps;
        steps.opened = [&](frmSourceSettings &slot) {
            SCOPED_TRACE("slot dialog as it opens");
            EXPECT_EQ(slot.lblVeskoName->text(), " Unknown");
            EXPECT_FALSE(slot.cmdDetails->isEnabled());
            EXPECT_LE(slot.frameGeometry().height(), 768);
            EXPECT_GE(slot.comboPortAddress->findData(line.nearEnd), 5) << "the machine's port is listed";
            EXPECT_TRUE(slot.lblPortNote->text().contains("/dev/ttyUSB0"));
            screenshot(QString("slot-%1").arg(kind.name));
        };
        steps.picked = [&](frmSourceSettings &slot) {
            EXPECT_EQ(slot.txtNewsConfigFile->text(), named + ".INI");
            EXPECT_TRUE(QFile::exists(named + ".INI"));
            EXPECT_TRUE(slot.cmdDetails->isEnabled()) << "the new file opens at once";
            EXPECT_EQ(slot.lblVeskoName->text(), " Unspecified") << "a new file has no name yet";
        };
        steps.fill = [&](frmSourceConfiguration &configuration) {
            checkFreshConfiguration(configuration);
            const std::pair<int, const char *> pages[] = {{1, "categories"}, {2, "priorities"}};
            for (const auto &[page, pageName] : pages) {
                configuration.tbsOptions->setCurrentIndex(page);
                screenshot(QString("configuration-%1-%2").arg(kind.name, pageName));
            }
            configuration.tbsOptions->setCurrentIndex(3);
            configuration.tbsTextCapture->setCurrentIndex(1);
            screenshot(QString("configuration-%1-processing").arg(kind.name));
            configuration.tbsTextCapture->setCurrentIndex(0);
            configuration.txtSourceName->setText(QString("First %1").arg(kind.name));
            configuration.comboTextSourceType->setCurrentIndex(configuration.comboTextSourceType->findData(kind.textType));
            kind.fill(configuration);
            screenshot(QString("configuration-%1").arg(kind.name));
        };
        steps.detailed = [&](frmSourceSettings &slot) {
            EXPECT_EQ(slot.lblVeskoName->text(), QString(" First %1").arg(kind.name));
            const bool serial = kind.textType == 4;
            EXPECT_EQ(slot.comboPortAddress->isEnabled(), serial);
            if (serial) {
                slot.comboPortAddress->setCurrentIndex(slot.comboPortAddress->findData(line.nearEnd));
                EXPECT_EQ(slot.lblPortMeaning->text(), "serial port " + line.nearEnd);
            }
        };
        ASSERT_TRUE(configureThroughSlotDialog(*source, steps));

        cSourceConfig readBack;
        ASSERT_TRUE(readBack.LoadFromINI(named + ".INI"));
        EXPECT_EQ(readBack.Name, QString("First %1").arg(kind.name));
        EXPECT_EQ(readBack.DefaultStoryCategory, 200);
        EXPECT_EQ(readBack.DefaultStoryPriority, 1);
        if (kind.textType != 3) {
            EXPECT_EQ(readBack.TextConfiguration().Title.LineNumber, 1);
            EXPECT_TRUE(readBack.TextConfiguration().Title.LinesWithText);
        }
        EXPECT_EQ(readBack.AudioConfiguration().SourceType, 0) << "no audio folder needed";
        kind.check(readBack);

        // The source window reloaded itself from what was saved and runs.
        EXPECT_EQ(source->Runner().ConfigurationFile(), named + ".INI");
        EXPECT_TRUE(waitFor([&] { return source->StatusText() == kind.lampText; }, 20000)) << source->StatusText().toStdString();
        EXPECT_EQ(source->StatusLamp(), cSourceRunner::ledGreen);
    }

    // The wire source files what the wire service sends; the story folder and the mailbox, what waited
    // in them.
    ASSERT_TRUE(line.write(kWireStory));
    EXPECT_TRUE(waitFor([&] { return filed() == 3; }, 30000)) << filed();
    screenshot("main-filed");
    auto rows = program.main().Program().NewsDatabase()->ADOConnection()->query(
        "SELECT [Title], [Priority], [Category] FROM [Stories] WHERE [Reference] > ? ORDER BY [Reference]", {before});
    ASSERT_TRUE(rows);
    QStringList titles;
    for (; !rows->eof(); rows->moveNext()) {
        titles << rows->value(0).toString();
        EXPECT_EQ(rows->value(1).toInt(), 1) << "no story is filed as a flash";
        EXPECT_EQ(rows->value(2).toInt(), 200);
    }
    titles.sort();
    EXPECT_EQ(titles, QStringList({"FIRST STORY OF THE NEW WIRE SOURCE ON THE ENGINEER'S FIRST DAY",
                                   "Ferry cancelled by the storm", "Harbour reopens after the storm"}));

    // The capture program's own settings on a fresh profile: no address, so nothing ticked.
    ModalAnswerer settingsDialog([](QWidget &window) {
        auto &dialog = static_cast<frmSettings &>(window);
        EXPECT_FALSE(dialog.chkSendEmailNotifications->isChecked());
        screenshot("capture-settings");
        dialog.cmdCancel->click();
    }, "frmSettings");
    program.main().mnuVeskoSettings->trigger();
    EXPECT_TRUE(settingsDialog.answered());
    EXPECT_TRUE(program.stop());
}

INSTANTIATE_ON_ENGINES(FirstSourceTest);
