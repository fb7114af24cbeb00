// The source configuration window on a real news database (SQLite) and real configuration files, offscreen:
// the form's lists, a file loaded and saved back, the checks in order, Cancel and the close box, the pages,
// the grid editors with keys sent as an operator types them, and the keyword rules through the rule editor.
#include <gtest/gtest.h>
#include "ScriptedPrompter.h"

#include "capture/config/DefaultFTPPassword.h"
#include "capture/config/cSourceConfig.h"
#include "capture/dialogs/frmCategoryCode.h"
#include "capture/dialogs/frmSourceConfiguration.h"
#include "capture/sources/wire/uComm3.h"
#include "common/CommonHelpers.h"
#include "common/uComboImageBox.h"
#include "common/uHoverButton.h"
#include "common/uListSettings.h"
#include "platform/category/CategoryItem.h"
#include "platform/ini/IniFile.h"
#include "tests/capture/frame/FrameTestSupport.h"
#include "tests/newsdb/NewsDbPlayoutFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using platform::PromptAnswer;

namespace {

// Takes the source configuration window, and the keyword rule editor it opens, from a file to the
// controls and back. Most cases call openDialog(), have LoadDetails() read a file that
// writeFolderSource() often wrote, change controls, click OK and read the result through IniFile
// or a fresh cSourceConfig. Boxes go to one shared scripted prompter: its record is cleared before
// a case counts boxes, and an answer is queued before the click that needs it. A nested modal
// editor is driven by a timer set before the click that opens it. The window's cases run once per
// database engine listed near the end; the serial text and rule editor cases need no database.
testsupport::ScriptedPrompter &prompts()
{
    return testsupport::prompts();
}

// Acts on the rule editor once it runs modally.
void whenRuleEditorOpens(std::function<void(frmCategoryCode *)> act)
{
    // The zero timer fires in the event loop that the modal editor starts, so this has to be
    // called before the click or signal that opens it; afterwards would be too late, as that call
    // returns only when the editor has closed.
    QTimer::singleShot(0, [act] {
        auto *editor = qobject_cast<frmCategoryCode *>(QApplication::activeModalWidget());
        // Another modal window on top gives null here. The assertion then leaves the lambda only,
        // and the act is not run.
        ASSERT_NE(editor, nullptr);
        act(editor);
    });
}

// Finds a category node at any depth by the key stored in its first column: a "c" and the category
// number, such as "c200". Null when no node carries it.
QTreeWidgetItem *treeNode(QTreeWidget *tree, const QString &key)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toString() == key)
            return *it;
    return nullptr;
}

// A complete story folder source written through the configuration objects.
void writeFolderSource(const QString &file)
{
    // The values differ from one another and from plain defaults where they can, so that a field
    // loaded into the wrong control shows up in the comparison.
    cSourceConfig config;
    config.Name = QStringLiteral("Wire folder");
    config.AutoAssignAudioToStories = true;
    config.DefaultStoryCategory = 200;
    config.DefaultStoryPriority = 2;
    config.DefaultAudioCategory = 1;
    cSourceText &text = config.TextConfiguration();
    // Type 2 is the story folder; the pages and checks of the window follow this number.
    text.SourceType = 2;
    text.StoryPath = QStringLiteral("/srv/wire");
    text.FTPUsername = QStringLiteral("desk");
    text.ScanPathIncludeFolders = QStringLiteral("Stories|Data");
    // One stored list serves both the folder page and the e-mail page, as does the check interval
    // below.
    text.StoryLinkedAudioExtensions = QStringLiteral("wav,mp3");
    text.StoryLinkedAudioNormalisePerc = 80;
    text.StoryCheckInterval = 30;
    text.TextFormat = 0;
    // A folder source has no serial port, but OK checks this text for every type, so it has to be
    // valid for the form to save.
    text.ComPortSettings = QStringLiteral("9600,n,8,1");
    text.ComPortHandShake = 2;
    text.Title.SetRawPrefix(QStringLiteral("TITLE:"));
    text.Title.LineNumber = 2;
    text.Body.Start = 5;
    // Removal rules count from 1: rule 3 is shown in grid row 19, since rule 1 stands in row 17.
    text.RemoveSection(3)->SetRawPrefix(QStringLiteral("{0D}ENDS"));
    // Priority 3 is the one named "Flash" in the grid.
    text.SetPriorityCode(3, QStringLiteral("FLASH"));
    text.MinimumStorySize = 40;
    text.DefaultCut = QStringLiteral("WIRE");
    text.modStoryTitle.SetRawPrefix(QStringLiteral("W: "));
    text.PriorityFieldSearchOrder = 3;
    // Rules are numbered in the order they are added: FOOTBALL 1, RUGBY 2, MARKETS 3. The first
    // two belong to category 200 and the third to 900, so a list for one category shows only part
    // of the numbers.
    text.AddCategoryCode({QStringLiteral("FOOTBALL"), ccfTitle | ccfCut, ccmContains, 200});
    text.AddCategoryCode({QStringLiteral("RUGBY"), ccfBody, ccmEquals, 200});
    text.AddCategoryCode({QStringLiteral("MARKETS"), ccfCategory, ccmStartsWith, 900});
    cSourceAudio &audio = config.AudioConfiguration();
    audio.SourceType = 2;
    audio.AudioPath = QStringLiteral("ftp://127.0.0.1/audio");
    audio.AudioCheckInterval = 20;
    audio.ModCartTitle.SetRawPrefix(QStringLiteral("Wire "));
    // A failed assertion leaves this function only, which is why the callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(config.SaveToIni(file));
}

// Holds one form and the path of its file; the news database and the folder come from the base
// fixture. Cases that need a second look at a file replace the form by a new one.
class frmSourceConfigurationTest : public newsdbtest::NewsWithPlayoutTest
{
protected:
    void openDialog()
    {
        OPEN_NEWS_WITH_PLAYOUT();
        // Only a path: nothing is written here. A case that loads it without writing it first gets
        // a new source with defaults.
        file = location + QStringLiteral("/Wire.ini");
        form = std::make_unique<frmSourceConfiguration>(&news);
    }
    void TearDown() override
    {
        // The form was given a pointer to the news database, so it goes first.
        form.reset();
        // The prompter outlives the case, and the pickers set by a case refer to its local
        // variables; they have to be taken out before another case runs.
        testsupport::prompts().setFolderPicker({});
        testsupport::prompts().setFilePicker({});
        prompts().clear();
    }
    // Empty when no box was shown, so it can be printed in a failure message without a check.
    QString lastPrompt() const { return prompts().shown().isEmpty() ? QString() : prompts().shown().last().text; }

    QString file;
    std::unique_ptr<frmSourceConfiguration> form;
};

} // namespace

TEST_P(frmSourceConfigurationTest, FormLoadListsAndCaptions)
{
    ASSERT_NO_FATAL_FAILURE(openDialog());
    EXPECT_EQ(form->windowTitle(), "Source Configuration Settings:");
    const QStringList tabs = {"General", "Categories", "Priorities ", "Text ", "Audio"};
    for (int i = 0; i < tabs.size(); ++i)
        EXPECT_EQ(form->tbsOptions->tabText(i), tabs[i]);
    EXPECT_EQ(form->tbsTextCapture->tabText(2), "Overrides");

    // The order of the list is not the order of the stored types: entry 1 carries type 4, entry 2
    // type 1. Code that selects by type therefore goes through findData(), not through the index.
    const QList<int> textTypes = {0, 4, 1, 2, 3};
    ASSERT_EQ(form->comboTextSourceType->count(), 5);
    EXPECT_EQ(form->comboTextSourceType->itemText(0), "No Text Capture");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(form->comboTextSourceType->itemData(i).toInt(), textTypes[i]);
    // The same holds for audio: the entry at index 1 carries type 5, and "None", the last entry,
    // carries 0.
    ASSERT_EQ(form->comboAudioSourceType->count(), 3);
    EXPECT_EQ(form->comboAudioSourceType->itemData(1).toInt(), 5);
    EXPECT_EQ(form->comboAudioSourceType->itemText(2), "None");
    EXPECT_EQ(form->comboAudioSourceType->itemData(2).toInt(), 0);
    EXPECT_EQ(form->comboTextFormat->itemText(1), "News ML v1.2 or News ML G2");

    // Row 0 holds the column captions, rows 1 to 16 the fields and rows 17 to 21 the five removal
    // rules.
    EXPECT_EQ(form->gridTextCapture->rowCount(), 22);
    EXPECT_EQ(form->gridTextCapture->item(0, 6)->text(), "Suffix");
    EXPECT_EQ(form->gridTextCapture->item(4, 0)->text(), "Destination");
    EXPECT_EQ(form->gridTextCapture->item(17, 0)->text(), "Remove 1");
    EXPECT_EQ(form->gridTextCapture->item(21, 0)->text(), "Remove 5");
    // Every row caption is shown whole in the Item column, in the design font and in a larger desktop font,
    // and the seven columns still fit the grid.
    const QFont desktop = QApplication::font();
    for (const int points : {desktop.pointSize(), 14}) {
        SCOPED_TRACE(points);
        QFont font = desktop;
        font.setPointSize(points);
        // Set for the application before the second form is built, so that the form lays out its
        // columns with this font.
        QApplication::setFont(font);
        frmSourceConfiguration shown(&news);
        const QTableWidget *grid = shown.gridTextCapture;
        int columns = 0;
        for (int column = 0; column < grid->columnCount(); ++column)
            columns += grid->columnWidth(column);
        EXPECT_LE(columns, grid->width());
        for (int row = 0; row < grid->rowCount(); ++row) {
            const QTableWidgetItem *cell = grid->item(row, 0);
            // Strictly less, so a caption as wide as its column already fails.
            EXPECT_LT(QFontMetrics(cell->font()).horizontalAdvance(cell->text()), grid->columnWidth(0))
                << cell->text().toStdString();
        }
    }
    // The font belongs to the whole application; without this the later cases would run with 14
    // points.
    QApplication::setFont(desktop);
    for (const uHoverButton *button : {form->cmdAddCatKeyword, form->cmdEditCatKeyword, form->cmdRemoveCatKeyword})
        EXPECT_FALSE(button->autoRaise()) << button->text().toStdString() << " drawn as a button, not a flat caption";
    EXPECT_EQ(form->gridPriorities->item(0, 1)->text(), "Code");

    EXPECT_EQ(form->listOptions->GroupKey(1), "AUDIOANDSTORIES");
    EXPECT_FALSE(form->listOptions->Value("CreateRemotePreview"));
    // Entry 1 is the top story category; entry 0 stands for none chosen, which the checks on OK
    // refuse.
    EXPECT_EQ(form->comboDefaultCategory->ItemText(1), news.StoryCategories()->Description());
    EXPECT_NE(treeNode(form->tvwCats, "c0"), nullptr);
    ASSERT_NE(treeNode(form->tvwCats, "c200"), nullptr);
    EXPECT_TRUE(treeNode(form->tvwCats, "c200")->isExpanded());
    EXPECT_EQ(form->lvwCategoryCodes->headerItem()->text(1), "Location");
    for (QLineEdit *box : {form->txtFTPPassword, form->txtEmailPassword, form->txtAudioFTPPassword})
        EXPECT_EQ(box->echoMode(), QLineEdit::Password);

    // An empty file name is refused, and the form still has no configuration after it.
    EXPECT_FALSE(form->LoadDetails(""));
    EXPECT_EQ(form->SourceConfig(), nullptr);
}

TEST_P(frmSourceConfigurationTest, AFileLoadsIntoEveryControlAndSavesBackUnchanged)
{
    ASSERT_NO_FATAL_FAILURE(openDialog());
    ASSERT_NO_FATAL_FAILURE(writeFolderSource(file));
    QFile before(file);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    // The bytes as written, before the form has seen the file; compared with the file after OK.
    const QByteArray written = before.readAll();
    before.close();

    ASSERT_TRUE(form->LoadDetails(file));
    // Filling the controls fires their change signals, yet a freshly loaded form must not count as
    // edited, or Cancel would ask about changes nobody made.
    EXPECT_FALSE(form->Edited());
    EXPECT_TRUE(form->cmdOK->isEnabled());
    struct Shown
    {
        const char *name;
        QString value;
        QString expected;
    };
    // Each value is read from its control while the table is built, right after the load. In the
    // text grid row 2 is the title and row 14 the body; column 2 holds the line, 3 the start, 4
    // the prefix. The extension list and the interval are stored once but shown on two pages, so
    // both boxes are listed.
    const Shown shown[] = {
        {"name", form->txtSourceName->text(), "Wire folder"},
        {"file", form->lblFullNewsConfig->text(), file},
        {"text type", form->comboTextSourceType->currentData().toString(), "2"},
        {"default category", QString::number(form->comboDefaultCategory->SelectedValue()), "200"},
        {"default priority", form->comboDefaultPriority->currentText(), "Important"},
        {"priority name", form->gridPriorities->item(3, 0)->text(), "Flash"},
        {"priority code", form->gridPriorities->item(3, 1)->text(), "FLASH"},
        {"search order", QString::number(form->comboTextCheckStoryTitleForPriority->currentIndex()), "3"},
        {"story path", form->txtStoryPath->text(), "/srv/wire"},
        {"folder extensions", form->txtScanPathLinkedAudioExtension->text(), "wav,mp3"},
        {"e-mail extensions", form->txtEmailAttachedAudio->text(), "wav,mp3"},
        {"normalise", form->txtNormaliseImportedAudio->text(), "80"},
        {"scan interval", form->txtScanInterval->text(), "30"},
        {"e-mail interval", form->txtEmailCheckInterval->text(), "30"},
        {"title prefix cell", form->gridTextCapture->item(2, 4)->text(), "TITLE:"},
        {"title line cell", form->gridTextCapture->item(2, 2)->text(), "2"},
        {"title start cell, 0 shown empty", form->gridTextCapture->item(2, 3)->text(), ""},
        {"body start cell", form->gridTextCapture->item(14, 3)->text(), "5"},
        {"removal rule 3", form->gridTextCapture->item(19, 4)->text(), "{0D}ENDS"},
        {"serial settings", form->txtComPortSettings->text(), "9600,n,8,1"},
        {"handshake", QString::number(form->ComboHandshake->currentIndex()), "2"},
        {"minimum size", form->txtDiscardChars->text(), "40"},
        {"default cut", form->txtDefaultCut->text(), "WIRE"},
        {"title prefix, as typed", form->txtTextStoryTitlePrefix->text(), "W: "},
        {"audio path", form->txtAudioScanPath->text(), "ftp://127.0.0.1/audio"},
        {"audio interval", form->txtAudioScanInterval->text(), "20"},
        {"cart title prefix", form->txtAudioCartTitlePrefix->text(), "Wire "},
        {"audio format", form->lblAudioFormat->text(), " " + form->WorkingAudioFormat().FormatDescription()},
    };
    for (const Shown &row : shown) {
        // Names the row in the failure message, since the comparison itself is the same for all.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.value, row.expected);
    }
    EXPECT_TRUE(form->listOptions->Value("AutoAssignAudioToStories"));
    EXPECT_TRUE(form->chkScanPathLinkedAudio->isChecked());
    EXPECT_TRUE(form->chkNormaliseImportedAudio->isChecked());
    EXPECT_TRUE(form->txtAudioFTPUsername->isEnabled()) << "an ftp:// audio path enables its FTP group";
    // The story path is a local folder, so its login stays disabled although the file holds a user
    // name.
    EXPECT_FALSE(form->txtFTPUsername->isEnabled());
    // The folder list has no box of its own on the form; it is kept in this member until OK stores
    // it.
    EXPECT_EQ(form->StoryIncludeFolders, "Stories|Data");

    form->cmdOK->click();
    EXPECT_FALSE(form->Cancelled());
    EXPECT_FALSE(form->isVisible());
    QFile after(file);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), written) << "nothing edited, nothing changed";
}

TEST_P(frmSourceConfigurationTest, EditedControlsReachTheFile)
{
    ASSERT_NO_FATAL_FAILURE(openDialog());
    ASSERT_NO_FATAL_FAILURE(writeFolderSource(file));
    ASSERT_TRUE(form->LoadDetails(file));
    // An edit, and the section, key and exact text it must leave in the file.
    struct Edit
    {
        const char *name;
        std::function<void()> change;
        const char *section;
        const char *key;
        QString stored;
    };
    // Numbers are rounded to a whole with halves going to the even side: 12.5 is stored as 12 and
    // 13.5 as 14. Names and priority codes lose the blanks at their ends. Unticking linked audio
    // stores an empty extension list. The e-mail server is typed while the source is a folder, so
    // its key stays empty.
    const Edit edits[] = {
        {"name, trimmed", [&] { form->txtSourceName->setText("  Evening wire "); }, "General", "Name", "Evening wire"},
        {"default category", [&] { form->comboDefaultCategory->SelectValue(900); }, "General", "DefaultCategory", "900"},
        {"scan interval, halves to even", [&] { form->txtScanInterval->setText("12.5"); }, "TextData",
         "StoryCheckInterval", "12"},
        {"linked audio unticked", [&] { form->chkScanPathLinkedAudio->setChecked(false); }, "TextData",
         "StoryLinkedAudioExtensions", ""},
        {"a priority code", [&] { form->gridPriorities->item(1, 1)->setText(" NORM "); }, "TextData", "PriorityCode1",
         "NORM"},
        {"a grid number", [&] { form->gridTextCapture->item(7, 5)->setText("13.5"); }, "TextData", "Cut.Length", "14"},
        {"handshake", [&] { form->ComboHandshake->setCurrentIndex(1); }, "TextData", "HandShaking", "1"},
        {"e-mail server of another type is not saved", [&] { form->txtEmailServer->setText("mail"); }, "TextData",
         "EMailServer", ""},
    };
    // All edits are made before the one OK, so a single save has to carry them together without
    // one undoing another.
    for (const Edit &edit : edits)
        edit.change();
    form->cmdOK->click();
    ASSERT_FALSE(form->Cancelled());
    for (const Edit &edit : edits) {
        SCOPED_TRACE(edit.name);
        EXPECT_EQ(platform::IniFile::readText(file, edit.section, edit.key), edit.stored);
    }
    cSourceConfig reloaded;
    ASSERT_TRUE(reloaded.LoadFromINI(file));
    // The rules were not touched by the edits, and all three must survive the save.
    EXPECT_EQ(reloaded.TextConfiguration().NumberCategoryCodes(), 3);
    EXPECT_EQ(reloaded.TextConfiguration().Cut.Length, 14);
}

TEST_P(frmSourceConfigurationTest, ChecksRunInOrderAndStopAtTheFirstWithItsPageInFront)
{
    ASSERT_NO_FATAL_FAILURE(openDialog());
    ASSERT_TRUE(form->LoadDetails(file));   // a new file: defaults, "No Text Capture", folder audio
    // A value taken away, the way to put it right, and the warning and page that must come up in
    // between.
    struct Check
    {
        std::function<void()> breakIt;
        std::function<void()> mendIt;
        const char *message;
        int page;       // of tbsOptions: General, Categories, Priorities, Text, Audio
        int textPage;   // of tbsTextCapture on the Text page (Source, Processing, Overrides); -1 elsewhere
    };
    // A short name for the form, as the lambdas below use it in each row.
    auto &f = *form;
    // The rows build on each other and their order matters. Each one breaks a value, sees its
    // warning and mends it, so the next row starts from a form that passes everything so far. Two
    // mends leave the next fault in place: naming the index file still lacks the search prefix, so
    // that row has nothing to break. Rows that change the text type bring in the checks of that
    // type and leave those of the former one behind.
    const Check checks[] = {
        {[&] { f.txtSourceName->setText(" "); }, [&] { f.txtSourceName->setText("Wire"); },
         "You must give this Configuration a Name", 0, -1},
        {[&] { f.comboTextSourceType->setCurrentIndex(-1); }, [&] { f.comboTextSourceType->setCurrentIndex(0); },
         "You must select the type of Text Data that this source uses", 3, 0},
        {[&] { f.comboAudioSourceType->setCurrentIndex(-1); }, [&] { f.comboAudioSourceType->setCurrentIndex(0); },
         "You must select the type of Audio Capture that this source uses", 4, -1},
        {[&] { f.comboDefaultCategory->setCurrentIndex(0); }, [&] { f.comboDefaultCategory->SelectValue(200); },
         "You must set the default category stories will be stored in if there is no category information", 1, -1},
        {[&] { f.comboDefaultPriority->setCurrentIndex(-1); }, [&] { f.comboDefaultPriority->setCurrentIndex(0); },
         "You must set the default priority stories will be have if there is no priority information", 2, -1},
        {[&] { f.comboDefaultAudioCat->setCurrentIndex(-1); }, [&] { f.comboDefaultAudioCat->setCurrentIndex(0); },
         "You must set the default audio category", 4, -1},
        {[&] { f.comboTextSourceType->setCurrentIndex(2); }, [&] { f.txtStoryIndexFileName->setText("http://x/i"); },
         "You must the filename or URL of the page that is the index to the Stories", 3, 0},
        {[] {}, [&] { f.txtStoryIndexFileNameSearchPrefix->setText("href=\""); },
         "You must specify what characters to look for in the index file that are followed by the actual links to "
         "stories", 3, 0},
        {[&] { f.chkIndexFileLinkedAudio->setChecked(true); f.txtIndexFileLinkedAudioExtension->setText(" "); },
         [&] { f.chkIndexFileLinkedAudio->setChecked(false); },
         "You must specify a value for \"Import Audio Files with file extensions\" or untick the option.", 3, 0},
        {[&] { f.comboTextSourceType->setCurrentIndex(3); }, [&] { f.txtStoryPath->setText("/srv/wire"); },
         "You must specify the directory that contains the story files", 3, 0},
        {[&] { f.comboTextSourceType->setCurrentIndex(4); },
         [&] { f.txtEmailServer->setText("mail"); f.txtEmailUsername->setText("desk"); },
         "You must specify the Email Server and the Username to login with", 3, 0},
        {[&] { f.txtEmailCheckInterval->setText("0"); }, [&] { f.txtEmailCheckInterval->setText("0.5"); },
         "You must specify how often to check for new e-mails", 3, 0},
        {[&] { f.comboTextSourceType->setCurrentIndex(1); },
         [&] { f.txtSerialStoryPrefix->setText("{02}"); f.txtSerialStorySuffix->setText("{03}"); },
         "You must specify the characters that indicate the start and end of stories in the serial stream", 3, 0},
        {[&] { f.txtAudioScanPath->setText(""); }, [&] { f.txtAudioScanPath->setText("/srv/audio"); },
         "You must specify the directory that contains the audio files", 4, -1},
        {[&] { f.comboTextFormat->setCurrentIndex(-1); }, [&] { f.comboTextFormat->setCurrentIndex(0); },
         "You must select the format of the Captured Text", 3, 1},
    };
    f.txtSourceName->setText("Wire");
    for (const Check &check : checks) {
        SCOPED_TRACE(check.message);
        check.breakIt();
        prompts().clear();
        // Opened without blocking, so the case goes on; a refused OK must leave it visible.
        f.open();
        // Another page in front: the warning brings the one that holds the missing value.
        f.tbsOptions->setCurrentIndex(check.page == 2 ? 0 : 2);
        // Starts on the third text page, which no row expects; 0 or 1 can only come from the
        // warning.
        f.tbsTextCapture->setCurrentIndex(2);
        f.cmdOK->click();
        // Exactly one box: the checks stop at the first missing value instead of listing them all.
        ASSERT_EQ(prompts().shown().size(), 1);
        EXPECT_EQ(lastPrompt(), check.message);
        EXPECT_EQ(f.tbsOptions->currentIndex(), check.page);
        if (check.textPage >= 0)
            EXPECT_EQ(f.tbsTextCapture->currentIndex(), check.textPage);
        EXPECT_EQ(prompts().shown().last().icon, platform::PromptIcon::Exclamation);
        EXPECT_TRUE(f.isVisible());
        // A refused OK writes nothing, not even the values that were fine.
        EXPECT_FALSE(QFile::exists(file));
        check.mendIt();
    }
    // All pass, but the serial settings text is checked for every type.
    f.txtComPortSettings->setText("9600,X,8,1");
    prompts().clear();
    f.cmdOK->click();
    EXPECT_TRUE(lastPrompt().startsWith("Invalid Serial Settings specified. The correct format is:\nBBBB,P,D,S"));
    // Unlike the warnings before it, this box carries the information icon.
    EXPECT_EQ(prompts().shown().last().icon, platform::PromptIcon::Information);
    EXPECT_FALSE(QFile::exists(file));
    // One and a half stop bits is a valid setting, and with it the last check passes.
    f.txtComPortSettings->setText("19200,E,7,1.5");
    f.cmdOK->click();
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(QFile::exists(file));
    // 0.5 is above zero, which is all the check asks; rounding halves to even then makes it 0.
    EXPECT_EQ(platform::IniFile::readText(file, "TextData", "StoryCheckInterval"), "0") << "0.5 passes, stored as 0";
}

TEST(uComm3Settings, SerialSettingsTexts)
{
    struct Case
    {
        const char *text;
        bool valid;
    };
    // Four parts are needed, neither fewer nor more: speed, parity letter, data bits, stop bits.
    // The speed must be a whole number above 0, so 0, -9600 and 96.5 fail. The parity letter may
    // be in either case. Of the data bits tried, 5, 7 and 8 pass while 3 and 9 fail; stop bits may
    // be 1, 1.5 or 2, but not 3.
    const Case cases[] = {{"9600,N,8,1", true},   {"115200,e,7,2", true}, {"300,M,4,1.5", true},
                          {"1200,s,5,1", true},   {"0,N,8,1", false},     {"-9600,N,8,1", false},
                          {"96.5,N,8,1", false},  {"9600,X,8,1", false},  {"9600,N,3,1", false},
                          {"9600,N,9,1", false},  {"9600,N,8,3", false},  {"9600,N,8", false},
                          {"9600,N,8,1,1", false}, {"", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(uComm3::IsValidSettings(c.text), c.valid);
    }
}

TEST_P(frmSourceConfigurationTest, CancelAndTheCloseBoxReportWhetherASaveHappened)
{
    ASSERT_NO_FATAL_FAILURE(openDialog());
    // How the window is left, what is answered, and the state it must end in. An absent answer
    // goes with an absent question. Cancelled() and the visibility are separate: a window that
    // stayed open was not cancelled either.
    struct Case
    {
        const char *name;
        bool edited;
        bool closeBox;
        std::optional<PromptAnswer> answer;
        bool failingSave;
        bool cancelled;
        bool visible;
        bool saved;
        const char *question;
    };
    // The button and the close box ask in different words. Both texts are compared letter for
    // letter, so a change to the window's wording has to be made here too.
    const char *changed = "These settings have been changed.  Do you want to save the changes?";
    const char *modified = "These settings have been modifed.  Do you want to save the changes?";
    // No closes without saving and counts as cancelled. Yes saves, so the window closes and
    // Cancelled() is false. Cancel keeps the window open with nothing saved. Yes with a failing
    // save ends like Cancel: open, unsaved and not cancelled. An unedited form closes without a
    // question and still reports itself as cancelled, because no save took place.
    const Case cases[] = {
        {"Cancel, unedited", false, false, {}, false, true, false, false, nullptr},
        {"Cancel, No", true, false, PromptAnswer::No, false, true, false, false, changed},
        {"Cancel, Yes", true, false, PromptAnswer::Yes, false, false, false, true, changed},
        {"Cancel, Cancel", true, false, PromptAnswer::Cancel, false, false, true, false, changed},
        {"Cancel, Yes, failing save", true, false, PromptAnswer::Yes, true, false, true, false, changed},
        {"close box, unedited", false, true, {}, false, true, false, false, nullptr},
        {"close box, No", true, true, PromptAnswer::No, false, true, false, false, modified},
        {"close box, Yes", true, true, PromptAnswer::Yes, false, false, false, true, modified},
        {"close box, Cancel", true, true, PromptAnswer::Cancel, false, false, true, false, modified},
        {"close box, Yes, failing save", true, true, PromptAnswer::Yes, true, false, true, false, modified},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The failing target lies below the configuration file as if that were a folder, so it can
        // be neither found nor created.
        const QString target = c.failingSave ? file + "/Inside.ini" : file;
        QFile::remove(file);
        // Written anew for each row, since a row that saves changes it.
        ASSERT_NO_FATAL_FAILURE(writeFolderSource(file));
        const QByteArray before = [&] { QFile in(file); in.open(QIODevice::ReadOnly); return in.readAll(); }();
        frmSourceConfiguration dialog(&news);
        ASSERT_TRUE(dialog.LoadDetails(target == file ? file : target));
        // Loading such a target gives a new source with defaults. The required values are filled
        // in, so that the save passes every check and fails only at the write.
        if (target != file) {
            // A file that cannot be written: its folder would be an existing file.
            dialog.txtSourceName->setText("Wire");
            dialog.txtStoryPath->setText("/srv/wire");
            dialog.comboTextSourceType->setCurrentIndex(3);
            dialog.comboDefaultCategory->SelectValue(200);
            dialog.txtAudioScanPath->setText("/srv/audio");
            dialog.txtComPortSettings->setText("9600,N,8,1");
        }
        if (c.edited)
            dialog.txtDefaultCut->setText("EDITED");
        else
            dialog.BeenEdited(false);
        // The form has to be open, or its visibility afterwards would say nothing about whether it
        // closed.
        dialog.open();
        prompts().clear();
        // Queued after the clear and before the click or close that asks.
        if (c.answer)
            prompts().queueAnswer(*c.answer);
        if (c.closeBox)
            dialog.close();
        else
            dialog.cmdCancel->click();
        if (c.question) {
            // At least one: a failing save adds its own box after the question.
            ASSERT_GE(prompts().shown().size(), 1);
            EXPECT_EQ(prompts().shown().first().text, c.question);
            EXPECT_EQ(prompts().shown().first().buttons, platform::PromptButtons::YesNoCancel);
        } else {
            EXPECT_TRUE(prompts().shown().isEmpty());
        }
        EXPECT_EQ(dialog.Cancelled(), c.cancelled);
        EXPECT_EQ(dialog.isVisible(), c.visible);
        if (c.failingSave) {
            EXPECT_TRUE(lastPrompt().contains(target)) << "the failed write names its file: " << lastPrompt().toStdString();
            EXPECT_TRUE(dialog.Edited()) << "the edits stay marked";
        }
        QFile in(file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        // Compares the whole file. In the failing rows the save was aimed elsewhere, so the
        // ordinary file must be as it was.
        EXPECT_EQ(in.readAll() != before, c.saved);
    }
}

// A new source's file, as the slot dialog makes it, holds the headline rule; a mailbox's subject is its
// title, so the rule gives way while the source is one, and comes back when it is one no more.
TEST_P(frmSourceConfigurationTest, ANewSourcesHeadlineRuleGivesWayToAMailsSubject)
{
    ASSERT_NO_FATAL_FAILURE(openDialog());
    // As the slot dialog makes it: the reader's defaults, with what a new source starts with.
    ASSERT_TRUE(platform::IniFile::writeText(file, "General", "Version", "4.0"));
    cSourceConfig fresh;
    // The preset comes before the read. The file holds only its version, and what was preset still
    // stands after loading: category 200, priority Normal and the title rule.
    fresh.PresetNewSource(news.StoryCategories().get(), news.StoryPriorities().get());
    fresh.LoadFromINI(file);
    ASSERT_TRUE(fresh.SaveToIni(file));
    ASSERT_TRUE(form->LoadDetails(file));
    // Row 2 is the title and column 2 its line.
    const auto titleLine = [&] { return form->gridTextCapture->item(2, 2)->text(); };
    // Selects by stored type, as the index of an entry in the list is a different number.
    const auto selectType = [&](int type) {
        form->comboTextSourceType->setCurrentIndex(form->comboTextSourceType->findData(type));
    };
    EXPECT_EQ(titleLine(), "1 with text");
    EXPECT_EQ(form->comboDefaultPriority->currentText(), "Normal");
    EXPECT_EQ(form->comboDefaultCategory->SelectedValue(), 200);
    struct Step
    {
        int type;
        const char *titleLine;
    };
    // Type 3 is the mailbox. The rule disappears from the cell, returns for types 4 and 2, and
    // disappears again. The last step leaves the form on the mailbox, which is what gets saved
    // below.
    const Step steps[] = {{3, ""}, {4, "1 with text"}, {2, "1 with text"}, {3, ""}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.type);
        selectType(step.type);
        EXPECT_EQ(titleLine(), step.titleLine);
    }
    form->txtSourceName->setText("Desk mailbox");
    form->txtEmailServer->setText("127.0.0.1:1110");
    form->txtEmailUsername->setText("desk");
    // No audio, so that the audio folder is not asked for when OK runs its checks.
    form->comboAudioSourceType->setCurrentIndex(form->comboAudioSourceType->findData(0));
    prompts().clear();
    form->open();
    form->cmdOK->click();
    ASSERT_FALSE(form->isVisible()) << lastPrompt().toStdString();
    cSourceConfig mailbox;
    ASSERT_TRUE(mailbox.LoadFromINI(file));
    // The rule is absent from the saved file too, not just from the cell.
    EXPECT_FALSE(mailbox.TextConfiguration().Title.HasSettings()) << testsupport::readFile(file).toStdString();
    // Priority 1 is the one shown as "Normal" above.
    EXPECT_EQ(mailbox.DefaultStoryPriority, 1);

    // A rule the engineer typed stays whatever the type.
    form = std::make_unique<frmSourceConfiguration>(&news);
    ASSERT_TRUE(form->LoadDetails(file));
    // The file now holds a mailbox without a title rule. A typed rule must stay both when the type
    // leaves the mailbox and when it returns to it.
    form->gridTextCapture->item(2, 2)->setText("2");
    selectType(2);
    selectType(3);
    EXPECT_EQ(titleLine(), "2");
}

// The anonymous login's placeholder password is no password the engineer typed: it is not shown as one.
TEST_P(frmSourceConfigurationTest, TheAnonymousPlaceholderPasswordIsNoMaskedPassword)
{
    ASSERT_NO_FATAL_FAILURE(openDialog());
    // A file with nothing but its version, so that the login fields come from the defaults.
    ASSERT_TRUE(platform::IniFile::writeText(file, "General", "Version", "4.0"));
    ASSERT_TRUE(form->LoadDetails(file));
    EXPECT_EQ(form->txtFTPUsername->text(), "anonymous");
    EXPECT_TRUE(form->txtFTPPassword->text().isEmpty());
    EXPECT_TRUE(form->txtAudioFTPPassword->text().isEmpty());
    // The empty box still carries a hint text in place of dots that would look like a typed
    // password.
    EXPECT_FALSE(form->txtFTPPassword->placeholderText().isEmpty());
    struct Case
    {
        const char *user;
        const char *typed;
        QString stored;
    };
    // An empty password box has two meanings. With the anonymous user the default password is
    // stored; with any other user the password stays empty, so the placeholder is not passed on to
    // a real account. A typed password is stored as it is.
    const Case cases[] = {{"anonymous", "", DefaultFTPPassword()}, {"desk", "", ""}, {"desk", "desk-secret", "desk-secret"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.typed);
        // Each row loads what the row before it saved. The second row thus starts from a file with
        // the anonymous password in it and must store an empty one for the new user.
        form = std::make_unique<frmSourceConfiguration>(&news);
        ASSERT_TRUE(form->LoadDetails(file));
        form->txtSourceName->setText("Remote folder");
        form->comboTextSourceType->setCurrentIndex(form->comboTextSourceType->findData(2));
        form->txtStoryPath->setText("ftp://127.0.0.1:2121/news");
        form->txtFTPUsername->setText(c.user);
        form->txtFTPPassword->setText(c.typed);
        form->comboAudioSourceType->setCurrentIndex(form->comboAudioSourceType->findData(0));
        prompts().clear();
        form->open();
        form->cmdOK->click();
        ASSERT_FALSE(form->isVisible()) << lastPrompt().toStdString();
        cSourceConfig saved;
        ASSERT_TRUE(saved.LoadFromINI(file));
        EXPECT_EQ(saved.TextConfiguration().FTPPassword, c.stored);
    }
}

TEST_P(frmSourceConfigurationTest, PagesFollowTheSourceTypes)
{
    ASSERT_NO_FATAL_FAILURE(openDialog());
    ASSERT_TRUE(form->LoadDetails(file));
    // Shown, because isVisible() is false for each control of a form that is not on screen.
    form->show();
    // The text page has to be in front as well: controls on a page behind are not visible either.
    form->tbsOptions->setCurrentIndex(3);
    // The index is the position in the list, not the stored type. The two frame flags count only
    // where files is true, since the frames sit on the page for files.
    struct Case
    {
        int index;
        bool files, indexFrame, pathFrame, serial, email;
    };
    // Entries 2 and 3, the index file and the folder, share one page and differ only in the frame
    // shown on it. Entry 4 opens the e-mail page, entry 1 the serial page, and entry 0 none of the
    // three.
    const Case cases[] = {{2, true, true, false, false, false},  {3, true, false, true, false, false},
                          {4, false, false, true, false, true},  {1, false, false, true, true, false},
                          {0, false, false, true, false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(form->comboTextSourceType->itemText(c.index).toStdString());
        form->comboTextSourceType->setCurrentIndex(c.index);
        EXPECT_EQ(form->picFiles->isVisible(), c.files);
        EXPECT_EQ(form->picSerial->isVisible(), c.serial);
        EXPECT_EQ(form->picEmail->isVisible(), c.email);
        if (c.files) {
            EXPECT_EQ(form->fraScanIndexFile->isVisible(), c.indexFrame);
            EXPECT_EQ(form->fraScanPath->isVisible(), c.pathFrame);
        }
    }
    // The serial page says how control characters are written in its markers, and that a network wire is
    // this type too, with its host:port in Source Settings; so does the type's own entry.
    form->comboTextSourceType->setCurrentIndex(1);
    for (const QLabel *note : {form->lblMarkerNote, form->lblNetworkFeedNote})
        EXPECT_TRUE(note->isVisible()) << note->text().toStdString();
    EXPECT_TRUE(form->lblMarkerNote->text().contains("{01}"));
    EXPECT_TRUE(form->lblMarkerNote->text().contains("{03}"));
    for (const QLineEdit *marker : {form->txtSerialStoryPrefix, form->txtSerialStorySuffix})
        EXPECT_EQ(marker->toolTip(), form->lblMarkerNote->text());
    EXPECT_TRUE(form->lblNetworkFeedNote->text().contains("host:port"));
    EXPECT_EQ(form->comboTextSourceType->itemText(1), "Serial Data through COM (or RS232) port");
    EXPECT_EQ(form->comboTextSourceType->itemData(1, Qt::ToolTipRole).toString(), form->lblNetworkFeedNote->text());
    form->tbsOptions->setCurrentIndex(4);
    // Goes to the linked type and then back to the folder, so each label is seen both appearing
    // and disappearing.
    for (int index : {1, 0}) {
        form->comboAudioSourceType->setCurrentIndex(index);
        const bool linked = index == 1;
        EXPECT_EQ(form->lblAudioLinkedServerDesc->isVisible(), linked);
        EXPECT_EQ(form->lblAudioLinkedPrefixDesc->isVisible(), linked);
        EXPECT_EQ(form->lblAudioScanPathDesc->isVisible(), !linked);
        EXPECT_EQ(form->lblAudioFilenameSuffixDesc->isVisible(), !linked);
    }

    // FTP detection on the story path.
    const std::pair<const char *, bool> paths[] = {
        {"FTP://wire.example/news", true}, {" ftp://wire.example", false}, {"/srv/wire", false}, {"ftp://x", true}};
    for (const auto &[path, ftp] : paths) {
        SCOPED_TRACE(path);
        form->txtStoryPath->setText(path);
        EXPECT_EQ(form->txtFTPUsername->isEnabled(), ftp);
        EXPECT_EQ(form->txtFTPPassword->isEnabled(), ftp);
        EXPECT_EQ(form->chkFTPPassiveMode->isEnabled(), ftp);
        EXPECT_EQ(form->lblFTPPasswordDesc->isEnabled(), ftp);
    }

    // A linked audio box enables its list and keeps its text.
    form->txtScanPathLinkedAudioExtension->setText("wav");
    form->chkScanPathLinkedAudio->setChecked(false);
    EXPECT_FALSE(form->txtScanPathLinkedAudioExtension->isEnabled());
    form->chkScanPathLinkedAudio->setChecked(true);
    EXPECT_TRUE(form->txtScanPathLinkedAudioExtension->isEnabled());
    // Unticking only disables the list; the text is still there when the box is ticked again.
    EXPECT_EQ(form->txtScanPathLinkedAudioExtension->text(), "wav");

    // NewsML hides the field rows but the five removal rows.
    form->comboTextFormat->setCurrentIndex(1);
    // Rows 1 to 16 are the fields and are hidden; rows 17 to 21 are the removal rules, which apply
    // to this format too.
    for (int row = 1; row <= 21; ++row)
        EXPECT_EQ(form->gridTextCapture->isRowHidden(row), row <= 16) << row;
    form->comboTextFormat->setCurrentIndex(0);
    EXPECT_FALSE(form->gridTextCapture->isRowHidden(4));
    // A row that comes back must have its full height again, measured against the caption row,
    // which is never hidden here.
    EXPECT_EQ(form->gridTextCapture->rowHeight(4), form->gridTextCapture->rowHeight(0));
}

TEST_P(frmSourceConfigurationTest, FieldsFilterKeysAndClampTheNormaliseBox)
{
    ASSERT_NO_FATAL_FAILURE(openDialog());
    ASSERT_TRUE(form->LoadDetails(file));
    form->show();
    // The clamping depends on focus moving between boxes, which needs a window that is really on
    // screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->tbsOptions->setCurrentIndex(4);
    // Ticked first, so that the percentage box is enabled and can take the focus.
    form->chkNormaliseImportedAudio->setChecked(true);
    // The box holds 1 to 100: empty and 0 become 1, and 250 becomes 100. Fractions round with
    // halves to the even side, so 12.5 gives 12 and 13.5 gives 14.
    const std::pair<const char *, const char *> clamps[] = {
        {"", "1"}, {"0", "1"}, {"250", "100"}, {"12.5", "12"}, {"13.5", "14"}, {"63", "63"}};
    for (const auto &[typed, shown] : clamps) {
        SCOPED_TRACE(typed);
        form->txtNormaliseImportedAudio->setText(typed);
        form->txtNormaliseImportedAudio->setFocus();
        // The value is corrected when the box is left, not while it is being typed, so the focus
        // goes in and out again.
        form->txtAudioCartTitlePrefix->setFocus();
        EXPECT_EQ(form->txtNormaliseImportedAudio->text(), shown);
    }

    form->tbsOptions->setCurrentIndex(3);
    form->comboTextSourceType->setCurrentIndex(4);
    form->chkEmailAttachedAudio->setChecked(true);
    struct Typed
    {
        QLineEdit *box;
        const char *keys;
        const char *shown;
    };
    // Unwanted keys are dropped one by one and the rest is kept: the server name loses the blank
    // and the @, the extension list its blank, the interval its letter.
    const Typed typed[] = {{form->txtEmailServer, "mail host@x", "mailhostx"},
                           {form->txtEmailAttachedAudio, "wav, mp3", "wav,mp3"},
                           {form->txtEmailCheckInterval, "6a0", "60"}};
    for (const Typed &t : typed) {
        SCOPED_TRACE(t.keys);
        t.box->clear();
        t.box->setFocus();
        QTest::keyClicks(t.box, t.keys);
        EXPECT_EQ(t.box->text(), t.shown);
        // The pasted text holds something that each of the three boxes refuses. It is then refused
        // as a whole: the selected text is not replaced and the box stays as it was.
        t.box->selectAll();
        t.box->insert("a b@1,");   // a paste goes through the same filter
        EXPECT_EQ(t.box->text(), t.shown);
    }
}

TEST_P(frmSourceConfigurationTest, GridEditorsKeepEnterAndEscapeFromTheButtons)
{
    ASSERT_NO_FATAL_FAILURE(openDialog());
    ASSERT_NO_FATAL_FAILURE(writeFolderSource(file));
    ASSERT_TRUE(form->LoadDetails(file));
    form->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->tbsOptions->setCurrentIndex(2);
    QTableWidget *grid = form->gridPriorities;
    // Sets the current cell and emits the grid's own signal, which opens the editor without
    // depending on where the cell is drawn.
    const auto clickCell = [](QTableWidget *table, int row, int column) {
        table->setCurrentCell(row, column);
        emit table->cellClicked(row, column);
    };

    clickCell(grid, 1, 0);
    EXPECT_FALSE(form->txtPriorityEntry->isVisible()) << "the name column is not edited";
    clickCell(grid, 2, 1);
    ASSERT_TRUE(form->txtPriorityEntry->isVisible());
    EXPECT_FALSE(form->Edited()) << "opening an editor is no edit";
    QTest::keyClicks(form->txtPriorityEntry, "URG");
    // The cell follows each key as it is typed; there is no later step that takes the text over.
    EXPECT_EQ(grid->item(2, 1)->text(), "URG");
    EXPECT_TRUE(form->Edited());
    // The editor has to swallow the key. Passed on, Escape would press the form's Cancel, and the
    // changed cell would bring up the question about saving.
    QTest::keyClick(form->txtPriorityEntry, Qt::Key_Escape);
    EXPECT_FALSE(form->txtPriorityEntry->isVisible());
    EXPECT_EQ(grid->item(2, 1)->text(), "URG") << "Escape keeps what was typed";
    EXPECT_TRUE(form->isVisible()) << "Escape did not reach Cancel";
    clickCell(grid, 3, 1);
    // Likewise for Enter, which would otherwise press OK and save and close the form in the middle
    // of an entry.
    QTest::keyClick(form->txtPriorityEntry, Qt::Key_Return);
    EXPECT_FALSE(form->txtPriorityEntry->isVisible());
    EXPECT_TRUE(form->isVisible()) << "Enter did not reach OK";
    // No box at all shows that neither button's code ran during the editing above.
    EXPECT_TRUE(prompts().shown().isEmpty());

    form->tbsOptions->setCurrentIndex(3);
    form->tbsTextCapture->setCurrentIndex(1);
    grid = form->gridTextCapture;
    // Row 2, column 3 is the start of the title: of the keys 1, x, 2 and blank only the two digits
    // arrive.
    clickCell(grid, 2, 3);
    QTest::keyClicks(form->txtTextCapture, "1x2 ");
    EXPECT_EQ(grid->item(2, 3)->text(), "12") << "number columns take digits";
    QTest::keyClick(form->txtTextCapture, Qt::Key_Return);
    clickCell(grid, 2, 4);
    form->txtTextCapture->clear();
    QTest::keyClicks(form->txtTextCapture, " {0D}A1 ");
    EXPECT_EQ(grid->item(2, 4)->text(), " {0D}A1 ") << "the prefix column takes anything";
    QTest::keyClick(form->txtTextCapture, Qt::Key_Escape);
    EXPECT_TRUE(form->isVisible());
    // Enter right after Escape, when the editor has already closed, must not close the form
    // either.
    QTest::keyClick(form->txtTextCapture, Qt::Key_Return);
    EXPECT_FALSE(form->txtTextCapture->isVisible());

    // Leaves through Cancel with Yes, which saves everything typed into both grids.
    prompts().queueAnswer(PromptAnswer::Yes);
    form->cmdCancel->click();
    ASSERT_FALSE(form->Cancelled());
    cSourceConfig reloaded;
    reloaded.LoadFromINI(file);
    EXPECT_EQ(reloaded.TextConfiguration().PriorityCode(2), "URG");
    EXPECT_EQ(reloaded.TextConfiguration().Title.Start, 12);
    // The cell showed the blanks, but grid markers lose them on saving; the marker boxes outside
    // the grid keep theirs.
    EXPECT_EQ(reloaded.TextConfiguration().Title.RawPrefix(), "{0D}A1") << "stored without its blanks";
}

TEST_P(frmSourceConfigurationTest, KeywordRulesAreAddedEditedAndDeleted)
{
    ASSERT_NO_FATAL_FAILURE(openDialog());
    ASSERT_NO_FATAL_FAILURE(writeFolderSource(file));
    ASSERT_TRUE(form->LoadDetails(file));
    form->open();
    // Selects the node and emits the click itself, as the list of rules is filled by the click and
    // not by the selection alone.
    const auto clickNode = [&](const QString &key) {
        QTreeWidgetItem *node = treeNode(form->tvwCats, key);
        ASSERT_NE(node, nullptr);
        form->tvwCats->setCurrentItem(node);
        emit form->tvwCats->itemClicked(node, 0);
    };
    // One line per rule shown: its key, the text and the fields. The key is a "c" and the number
    // of the rule within the whole configuration, so numbers may be missing in the list of one
    // category.
    const auto listed = [&] {
        QStringList rows;
        for (int i = 0; i < form->lvwCategoryCodes->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = form->lvwCategoryCodes->topLevelItem(i);
            rows << item->data(0, Qt::UserRole).toString() + " " + item->text(0) + " " + item->text(1);
        }
        return rows;
    };

    clickNode("c0");
    EXPECT_TRUE(listed().isEmpty());
    // No rule can be added to the top node, only to a category.
    EXPECT_FALSE(form->cmdAddCatKeyword->isEnabled());
    clickNode("c200");
    // Rule 3 belongs to category 900 and is therefore not in this list.
    EXPECT_EQ(listed(), (QStringList{"c1 FOOTBALL Title,Cut", "c2 RUGBY Body"}));
    EXPECT_TRUE(form->cmdAddCatKeyword->isEnabled());
    // Editing needs a selected rule, and choosing a category selects none.
    EXPECT_FALSE(form->cmdEditCatKeyword->isEnabled());

    // Add: a rule searched in every field.
    whenRuleEditorOpens([](frmCategoryCode *editor) {
        // A new rule cannot be confirmed before something has been entered.
        EXPECT_FALSE(editor->cmdOK->isEnabled());
        QTest::keyClicks(editor->txtSearchString, "CRICKET");
        for (int row = 0; row < editor->listFields->count(); ++row)
            editor->listFields->item(row)->setCheckState(Qt::Checked);
        // Entry 2 is "contains", as the reloaded rule shows at the end.
        editor->comboMatchType->setCurrentIndex(2);
        editor->cmdOK->click();
    });
    form->cmdAddCatKeyword->click();
    // The new rule is appended to the whole configuration, after MARKETS with number 3, and so
    // becomes 4.
    EXPECT_EQ(listed(), (QStringList{"c1 FOOTBALL Title,Cut", "c2 RUGBY Body", "c4 CRICKET Title,Body,Category,Cut"}));
    // The added rule is left selected, ready for another edit.
    ASSERT_EQ(form->lvwCategoryCodes->selectedItems().size(), 1);
    EXPECT_EQ(form->lvwCategoryCodes->selectedItems().first()->text(0), "CRICKET");
    EXPECT_TRUE(form->Edited());

    // Edit by a double click; a cancelled edit changes nothing.
    QTreeWidgetItem *rugby = form->lvwCategoryCodes->topLevelItem(1);
    form->lvwCategoryCodes->setCurrentItem(rugby);
    // Set up before the double click, which does not return until the editor has closed.
    whenRuleEditorOpens([](frmCategoryCode *editor) {
        editor->txtSearchString->setText("LEAGUE");
        editor->cmdCancel->click();
    });
    emit form->lvwCategoryCodes->itemDoubleClicked(rugby, 0);
    EXPECT_EQ(listed().at(1), "c2 RUGBY Body");
    whenRuleEditorOpens([](frmCategoryCode *editor) {
        editor->txtSearchString->setText("RUGBY LEAGUE");
        editor->cmdOK->click();
    });
    // The item is looked up again, so the case does not rely on the list having kept its item
    // objects since the first edit.
    emit form->lvwCategoryCodes->itemDoubleClicked(form->lvwCategoryCodes->topLevelItem(1), 0);
    EXPECT_EQ(listed().at(1), "c2 RUGBY LEAGUE Body");
    EXPECT_EQ(form->lvwCategoryCodes->selectedItems().first()->text(0), "RUGBY LEAGUE");

    // Delete the first: the rules behind it are numbered again.
    form->lvwCategoryCodes->setCurrentItem(form->lvwCategoryCodes->topLevelItem(0));
    // Rule 1 goes and the others move up by one across all categories: RUGBY LEAGUE from 2 to 1,
    // MARKETS from 3 to 2 and CRICKET from 4 to 3.
    form->cmdRemoveCatKeyword->click();
    EXPECT_EQ(listed(), (QStringList{"c1 RUGBY LEAGUE Body", "c3 CRICKET Title,Body,Category,Cut"}));
    // Nothing is selected after a deletion, so a second click cannot take the next rule by
    // accident.
    EXPECT_FALSE(form->cmdRemoveCatKeyword->isEnabled());
    clickNode("c900");
    EXPECT_EQ(listed(), (QStringList{"c2 MARKETS Category"}));

    form->cmdOK->click();
    ASSERT_FALSE(form->Cancelled());
    cSourceConfig reloaded;
    reloaded.LoadFromINI(file);
    const cSourceText &text = reloaded.TextConfiguration();
    // Three rules at the start, one added and one deleted.
    ASSERT_EQ(text.NumberCategoryCodes(), 3);
    EXPECT_EQ(text.CategoryCode(1).SearchString, "RUGBY LEAGUE");
    EXPECT_EQ(text.CategoryCode(3).Fields, ccfTitle | ccfBody | ccfCategory | ccfCut);
    EXPECT_EQ(text.CategoryCode(3).MatchType, ccmContains);
    // The saved rule classifies: a title holding the word files the story in 200.
    EXPECT_EQ(text.FindMatchingCategoryCatchWords("Test CRICKET scores", ccfTitle), 200);
}

TEST_P(frmSourceConfigurationTest, PickersChangeOnlyWhatTheyChose)
{
    ASSERT_NO_FATAL_FAILURE(openDialog());
    ASSERT_NO_FATAL_FAILURE(writeFolderSource(file));
    ASSERT_TRUE(form->LoadDetails(file));
    QString folderStart;
    // An empty result is how the picker says it was cancelled. The start folder is noted, as the
    // browser must open where the box points.
    testsupport::prompts().setFolderPicker([&](QWidget *, const QString &, const QString &start) {
        folderStart = start;
        return QString();
    });
    form->cmdStoryPathSelect->click();
    EXPECT_EQ(folderStart, "/srv/wire");
    EXPECT_FALSE(form->Edited()) << "a cancelled folder browser changes nothing";
    const QString chosen = testsupport::makeScratchFolder("chosen");
    testsupport::prompts().setFolderPicker([&](QWidget *, const QString &, const QString &) { return chosen; });
    form->cmdStoryPathSelect->click();
    EXPECT_EQ(form->txtStoryPath->text(), chosen);
    EXPECT_TRUE(form->Edited());

    form->BeenEdited(false);
    form->txtStoryIndexFileName->setText("http://wire/index.html");
    // Filling the box counts as an edit of its own; the mark is cleared so that the check below
    // sees only what the chooser does.
    form->BeenEdited(false);
    QString filter;
    // Cancels as the folder picker did and keeps the filter it was given.
    testsupport::prompts().setFilePicker([&](QWidget *, FileChooserMode, const QString &, const QString &, const QString &given) {
        filter = given;
        return QString();
    });
    form->cmdStorySelectIndexFile->click();
    EXPECT_EQ(filter, "All Files (*)");
    EXPECT_EQ(form->txtStoryIndexFileName->text(), "http://wire/index.html");
    EXPECT_TRUE(form->Edited()) << "a cancelled chooser on a filled box still marks the dialog edited";

    // The folder list: the note first, then the list editor.
    form->BeenEdited(false);
    // The timer is set before the click. The note goes to the scripted prompter, so the modal
    // window the timer meets is the list editor.
    QTimer::singleShot(0, [] {
        auto *editor = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->windowTitle(), "Include Folders in Scan");
        for (QPushButton *button : editor->findChildren<QPushButton *>())
            if (button->text() == "OK")
                button->click();
    });
    prompts().clear();
    form->cmdIncludeFolders->click();
    ASSERT_EQ(prompts().shown().size(), 1);
    EXPECT_TRUE(lastPrompt().contains("scanned.\n\nDon't forget"));
    // OK on an untouched list gives back the same text with the same separator, yet it marks the
    // form as edited.
    EXPECT_EQ(form->StoryIncludeFolders, "Stories|Data");
    EXPECT_TRUE(form->Edited());
}

TEST_P(frmSourceConfigurationTest, EachStoredTypeOpensOnItsOwnPageAndFitsTheScreen)
{
    ASSERT_NO_FATAL_FAILURE(openDialog());
    // The stored types and paths, and what each page must then show. The types are the numbers in
    // the file, not list positions.
    struct Stored
    {
        const char *what;
        int textType, audioType;
        QString storyPath, audioPath;
        bool files, serial, email, storyFtp, audioFrame, linkedLabels, audioFtp;
    };
    // The FTP flags follow the paths alone: mail with linked audio has its audio login enabled and
    // its story login disabled. Audio type 0 hides the whole audio frame; type 5 keeps it and
    // swaps the labels.
    const Stored cases[] = {
        {"no text capture, the first entry", 0, 0, "", "", false, false, false, false, false, false, false},
        {"wire, text only", 4, 0, "", "", false, true, false, false, false, false, false},
        {"story folder with an audio folder", 2, 2, "/srv/wire", "/srv/audio", true, false, false, false, true, false, false},
        {"FTP story folder", 2, 0, "ftp://127.0.0.1/news", "", true, false, false, true, false, false, false},
        {"mail with linked audio", 3, 5, "", "ftp://127.0.0.1/cuts", false, false, true, false, true, true, true},
        {"index file", 1, 2, "", "", true, false, false, false, true, false, false},
    };
    for (const Stored &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(file);
        // Only the types and the paths are set, so each form opens on an otherwise default
        // configuration.
        cSourceConfig config;
        config.Name = c.what;
        config.TextConfiguration().SourceType = c.textType;
        config.TextConfiguration().StoryPath = c.storyPath;
        config.AudioConfiguration().SourceType = c.audioType;
        config.AudioConfiguration().AudioPath = c.audioPath;
        ASSERT_TRUE(config.SaveToIni(file));
        form = std::make_unique<frmSourceConfiguration>(&news);
        ASSERT_TRUE(form->LoadDetails(file));
        form->show();
        form->tbsOptions->setCurrentIndex(3);
        // Both pages are captured, and afterwards the text page is brought to the front again for
        // the checks.
        frametest::screenshot(QString("configuration-type%1-audio%2").arg(c.textType).arg(c.audioType));
        form->tbsOptions->setCurrentIndex(4);
        frametest::screenshot(QString("configuration-type%1-audio%2-audiopage").arg(c.textType).arg(c.audioType));
        form->tbsOptions->setCurrentIndex(3);
        // As it opens, before anything is changed.
        EXPECT_FALSE(form->Edited());
        // The form has to fit a screen 768 pixels high, and OK has to lie inside it.
        EXPECT_LE(form->frameGeometry().height(), 768);
        EXPECT_TRUE(form->rect().contains(form->cmdOK->geometry()));
        EXPECT_EQ(form->comboTextSourceType->currentData().toInt(), c.textType);
        EXPECT_EQ(form->comboAudioSourceType->currentData().toInt(), c.audioType);
        // Asks isHidden() instead of isVisible(): the audio controls lie on a page behind, where
        // isVisible() is false whatever the form decided about them.
        EXPECT_EQ(!form->picFiles->isHidden(), c.files);
        EXPECT_EQ(!form->picSerial->isHidden(), c.serial);
        EXPECT_EQ(!form->picEmail->isHidden(), c.email);
        if (c.files) {
            EXPECT_EQ(!form->fraScanIndexFile->isHidden(), c.textType == 1);
            EXPECT_EQ(!form->fraScanPath->isHidden(), c.textType == 2);
        }
        EXPECT_EQ(form->txtFTPUsername->isEnabled(), c.storyFtp);
        EXPECT_EQ(form->chkFTPPassiveMode->isEnabled(), c.storyFtp);
        EXPECT_EQ(!form->fraAudioDirectory->isHidden(), c.audioFrame);
        // With the whole frame hidden, the state of the labels in it does not matter.
        if (c.audioFrame) {
            // One label of each pair, never both printed in the same place.
            EXPECT_EQ(!form->lblAudioLinkedServerDesc->isHidden(), c.linkedLabels);
            EXPECT_EQ(!form->lblAudioScanPathDesc->isHidden(), !c.linkedLabels);
            EXPECT_EQ(!form->lblAudioLinkedPrefixDesc->isHidden(), c.linkedLabels);
            EXPECT_EQ(!form->lblAudioFilenamePrefixDesc->isHidden(), !c.linkedLabels);
            EXPECT_EQ(!form->lblAudioLinkedSuffixDesc->isHidden(), c.linkedLabels);
            EXPECT_EQ(!form->lblAudioFilenameSuffixDesc->isHidden(), !c.linkedLabels);
        }
        EXPECT_EQ(form->txtAudioFTPUsername->isEnabled(), c.audioFtp);
        form->hide();
    }

    // A text-only source needs no audio folder: "None" saves as type 0 with nothing asked.
    form = std::make_unique<frmSourceConfiguration>(&news);
    // Loads the file of the last row, an index file source with folder audio, so both types really
    // change below.
    ASSERT_TRUE(form->LoadDetails(file));
    prompts().clear();
    form->comboTextSourceType->setCurrentIndex(form->comboTextSourceType->findData(4));
    form->txtSerialStoryPrefix->setText("ZCZC");
    form->txtSerialStorySuffix->setText("NNNN");
    form->comboAudioSourceType->setCurrentIndex(form->comboAudioSourceType->findData(0));
    form->comboDefaultCategory->SelectValue(200);
    // Checked for every type on OK, and needed here in any case for a serial source.
    form->txtComPortSettings->setText("9600,n,8,1");
    EXPECT_TRUE(form->fraAudioDirectory->isHidden());
    // An empty audio path is refused for folder audio; with "None" the check must not run.
    form->txtAudioScanPath->clear();
    form->cmdOK->click();
    EXPECT_TRUE(prompts().shown().isEmpty()) << lastPrompt().toStdString();
    EXPECT_FALSE(form->Cancelled());
    EXPECT_EQ(platform::IniFile::readText(file, "AudioCapture", "Type"), "0");
}

TEST_P(frmSourceConfigurationTest, AMarkerTypedWithBlanksAtItsEndsReopensAsTyped)
{
    ASSERT_NO_FATAL_FAILURE(openDialog());
    ASSERT_NO_FATAL_FAILURE(writeFolderSource(file));
    ASSERT_TRUE(form->LoadDetails(file));
    form->txtTextStoryTitlePrefix->setText("PA: ");
    form->txtAuthorPrefix->setText(" By\t");
    // The code {20} stands for a blank. Typed at the start it comes back below as the blank
    // itself, so the box shows " x " and not the code.
    form->txtStoryPathScanFileNamePrefix->setText("{20}x ");
    form->cmdOK->click();
    ASSERT_FALSE(form->Cancelled());
    // The blank at the end is written as its code, which keeps it visible to the reader of the
    // file: "PA: " becomes "PA:{20}".
    EXPECT_EQ(platform::IniFile::readText(file, "StoryModifiers", "StoryTitle.Prefix"), "PA:{20}") << "kept in the file";
    form = std::make_unique<frmSourceConfiguration>(&news);
    ASSERT_TRUE(form->LoadDetails(file));
    EXPECT_EQ(form->txtTextStoryTitlePrefix->text(), "PA: ");
    EXPECT_EQ(form->txtAuthorPrefix->text(), " By\t");
    EXPECT_EQ(form->txtStoryPathScanFileNamePrefix->text(), " x ");
    // Prefix() gives the marker with its codes resolved, the form in which it is put before a
    // title.
    EXPECT_EQ(form->SourceConfig()->TextConfiguration().modStoryTitle.Prefix(), "PA: ");
}

// The TEST_P cases above run only through this line, once for each engine in the list and named
// after it.
INSTANTIATE_TEST_SUITE_P(SQLite, frmSourceConfigurationTest, ::testing::Values(testsupport::Engine::SQLite),
                         testsupport::engineParamName<testing::TestParamInfo<testsupport::Engine>>);

TEST(frmCategoryCode, ChecksAndTheRecord)
{
    // What is entered in the editor and the refusal it meets; no refusal means that the rule is
    // accepted.
    struct Case
    {
        const char *name;
        QString text;
        bool tickTitle;
        int matchIndex;
        const char *refusal;
    };
    // The text is checked first, then the fields, then the match type, and each row passes the
    // checks before its own. A text of blanks alone is refused, but blanks around a word belong to
    // the rule and are kept.
    const Case cases[] = {
        {"spaces only", "   ", true, 0, "You must enter the string to look for."},
        {"no field", "GOAL", false, 0, "You must select which fields to search for the string."},
        {"no match type", "GOAL", true, -1, "You must select what text match type you want to use."},
        {"accepted with its blanks", " GOAL ", true, 1, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::prompts().clear();
        // Starts from a record the editor cannot show in full: a field bit besides the four known
        // ones and a match type with no entry in the list.
        CategoryCode code{QString(), 0x10 | ccfCut, 7, 210};
        frmCategoryCode editor;
        editor.LoadCode(code);
        // Loading a record is no edit, so OK waits for the first change.
        EXPECT_FALSE(editor.cmdOK->isEnabled());
        EXPECT_EQ(editor.comboMatchType->currentIndex(), -1) << "no entry carries 7";
        editor.open();
        editor.txtSearchString->setText(c.text);
        editor.listFields->item(0)->setCheckState(c.tickTitle ? Qt::Checked : Qt::Unchecked);
        // Item 3 is the Cut field, which the record has ticked from the start; the row without a
        // field has to untick it as well as the title.
        editor.listFields->item(3)->setCheckState(c.tickTitle ? Qt::Checked : Qt::Unchecked);
        editor.comboMatchType->setCurrentIndex(c.matchIndex);
        // A change is enough to enable OK, even in the rows with a missing value; what is missing
        // is found only on the click.
        EXPECT_TRUE(editor.cmdOK->isEnabled());
        editor.cmdOK->click();
        if (c.refusal) {
            ASSERT_EQ(testsupport::prompts().shown().size(), 1);
            EXPECT_EQ(testsupport::prompts().shown().first().text, c.refusal);
            EXPECT_TRUE(editor.isVisible());
            continue;
        }
        EXPECT_FALSE(editor.isVisible());
        EXPECT_FALSE(editor.Cancelled());
        // The record is changed only by this call, after the editor has closed. It takes over the
        // text, the fields and the match type; the category is not the editor's and stays 210.
        editor.StoreCode(code);
        EXPECT_EQ(code.SearchString, " GOAL ");
        EXPECT_EQ(code.Fields, ccfTitle | ccfCut) << "bits beyond the four fields are dropped";
        // Entry 1 of the list is "starts with"; the unknown 7 has been replaced.
        EXPECT_EQ(code.MatchType, ccmStartsWith);
        EXPECT_EQ(code.Category, 210);
    }
    // The close box cancels.
    frmCategoryCode editor;
    editor.open();
    editor.close();
    // Closing the window without OK or Cancel must count as a cancel, or the caller would store a
    // rule nobody confirmed.
    EXPECT_TRUE(editor.Cancelled());
    EXPECT_FALSE(editor.isVisible());
}
