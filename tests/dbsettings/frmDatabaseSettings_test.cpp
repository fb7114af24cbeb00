// The news database settings window: filling from a seeded database, what OK writes back, Cancel and the
// close box, OK's checks in order, the priorities grid, the playout link and the enable rules.
#include "DatabaseSettingsFixture.h"
#include "ScriptedPrompter.h"

#include "common/ColourValue.h"
#include "common/DirectoryFNShared.h"
#include "common/uHoverButton.h"
#include "common/uListSettings.h"
#include "common/uWebBrowser.h"
#include "newsmodel/cSendTo.h"
#include "platform/registry/Registry.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QStyle>
#include <QTest>
#include <QTreeWidgetItem>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

using namespace dbsettingstest;
using platform::CategoryItem;
using platform::Hive;
using platform::Registry;
using platform::PromptAnswer;

namespace {

// The playout settings are written under this key of the machine hive by the link tests at the
// end.
const QString kPlayoutKey = QStringLiteral("SOFTWARE\\Quensor\\Playout");
// The capture range label shows this text when the start or the end is 0.
const QString kNotConfigured =
    QStringLiteral("(This information is not available until News Capture has been configured)");

// Adds nothing to the fixture; the separate name gives these tests a suite that can be
// instantiated by itself.
class DatabaseSettingsWindow : public DatabaseSettingsTest
{
};

// Rows are counted from 1 here, like the priority numbers, while the table widget counts from 0:
// row 3 reads item(2, 0). Column 0 holds the name and column 1 the colour. The item is used
// without a null check, so the row must have one.
QString nameCell(const frmDatabaseSettings &window, int row)
{
    return window.gridPriorities->item(row - 1, 0)->text();
}

// Writes the cell itself and bypasses the entry box, which has its own test below. Rows count from
// 1 as in nameCell.
void setNameCell(frmDatabaseSettings &window, int row, const QString &text)
{
    window.gridPriorities->item(row - 1, 0)->setText(text);
}

// Sends the press straight to the target, so the result does not depend on which widget or window
// has the keyboard focus. No release follows.
void pressKey(QWidget *target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
}

// The colour at the middle of a widget as it draws itself.
QColor shownColour(QWidget *widget)
{
    // Drawing the widget and sampling a pixel checks what the user sees, however the colour was
    // set. The middle keeps clear of any frame at the edges.
    const QImage image = widget->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Builds a location in memory without storing it. The path comes from the description, so "Web"
// gets "/srv/export/Web", which the fill test looks for in the last column.
std::shared_ptr<cSendTo> sendTo(const QString &description, enNewsItemType type, enSendToFileType fileType,
                                const QString &format)
{
    auto location = std::make_shared<cSendTo>();
    location->SetDescription(description);
    location->SetItemType(type);
    location->SetFileType(fileType);
    location->SetFormatString(format);
    location->SetFilepath(QStringLiteral("/srv/export/") + description);
    return location;
}

// Puts distinct values into the settings, stores them, reads them back and then checks each
// control against them. A control wired to the wrong setting shows up because neighbouring
// settings differ, such as 80, 100, 120 and 200 for the four web limits.
TEST_P(DatabaseSettingsWindow, ASeededDatabaseFillsEveryControl)
{
    OPEN_NEWS_WITH_PLAYOUT();
    settings().SetEmailEnabled(true);
    settings().SetEmailServer(QStringLiteral("smtp.example.org"));
    settings().SetEmailServerLogin(true);
    settings().SetEmailUserName(QStringLiteral("newsroom"));
    // The blanks at both ends show that the password reaches its box untrimmed.
    settings().SetEmailPassword(QStringLiteral(" secret "));
    settings().SetWebTitleWarnChars(80);
    settings().SetWebTitleLimitChars(100);
    settings().SetWebSubTitleWarnChars(120);
    settings().SetWebSubTitleLimitChars(200);
    settings().SetAlterAudioRangeStart(5001);
    settings().SetAlterAudioRangeEnd(5999);
    settings().SetArchiveAudioRangeStart(7000);
    settings().SetArchiveAudioRangeEnd(7999);
    settings().SetDisplayImagesPanel(true);
    // 0 means no maximum. The window then shows the tick box off and puts 3 in the number box, so
    // the user has a usable number when ticking it.
    settings().SetMaxImages(0);
    settings().SetFixedImageSize(true);
    settings().SetImageWidth(640);
    settings().SetImageHeight(480);
    // Colours are stored with red in the low byte, so 0x0000FF is red and not blue; the colour box
    // is compared with Qt::red below.
    settings().SetImageBackColour(0x0000FF);
    settings().SetHighlightWords(QStringLiteral("fire|flood"));
    settings().StoryBodyFont()->SetFontName(QStringLiteral("Courier"));
    settings().StoryBodyFont()->SetSize(5);
    settings().StoryBodyFont()->SetBold(true);
    settings().SetStoriesShowUsed(true);
    settings().SetStripEmptyEdgeParagraphs(false);
    settings().SetDeleteStoryAudio(true);
    settings().SetUpdateStoriesWithAudioChanges(false);
    settings().SetReloadSettingsPrompt(false);
    // Saving and reading again makes the window's values come from the database and not merely
    // from what was set in memory.
    ASSERT_TRUE(settings().SaveSettings(false));
    ASSERT_TRUE(settings().ReadSettings());
    // Given with "Web" before "Archive", so the check of the list below proves that the rows are
    // put in description order.
    std::vector<std::shared_ptr<cSendTo>> locations{sendTo(QStringLiteral("Web"), nitStory, sftCustomCMS, {}),
                                                    sendTo(QStringLiteral("Archive"), nitAudio, sftAudioFile,
                                                           QStringLiteral("Type=2;Rate=44100;Channels=2;Bits=16"))};
    ASSERT_TRUE(news.SaveSendToLocations(locations));

    runWindow([&](frmDatabaseSettings &window) {
        EXPECT_TRUE(window.windowTitle().startsWith(QStringLiteral("News Database Settings - ")));
        // The title goes on after the prefix with the name of the database, and it must not end in
        // a bare separator.
        EXPECT_FALSE(window.windowTitle().endsWith(QLatin1Char('/')));
        EXPECT_EQ(window.tbsOptions->currentIndex(), 0);
        EXPECT_EQ(window.tbsOptions->count(), 5);
        EXPECT_TRUE(window.chkEnableEmail->isChecked());
        EXPECT_EQ(window.txtEmailServer->text(), QStringLiteral("smtp.example.org"));
        EXPECT_TRUE(window.chkEmailLogin->isChecked());
        EXPECT_EQ(window.txtEmailUsername->text(), QStringLiteral("newsroom"));
        EXPECT_EQ(window.txtEmailPassword->text(), QStringLiteral(" secret "));
        EXPECT_EQ(window.txtEmailPassword->echoMode(), QLineEdit::Password);
        EXPECT_EQ(window.txtWebTitleWarnLimit->text(), QStringLiteral("80"));
        EXPECT_EQ(window.txtWebTitleHardLimit->text(), QStringLiteral("100"));
        EXPECT_EQ(window.txtWebSubTitleWarnLimit->text(), QStringLiteral("120"));
        EXPECT_EQ(window.txtWebSubTitleHardLimit->text(), QStringLiteral("200"));
        EXPECT_EQ(window.txtUpdateCartRangeStart->text(), QStringLiteral("5001"));
        EXPECT_EQ(window.txtUpdateCartRangeEnd->text(), QStringLiteral("5999"));
        EXPECT_EQ(window.txtArchiveAudioStart->text(), QStringLiteral("7000"));
        EXPECT_EQ(window.txtArchiveAudioEnd->text(), QStringLiteral("7999"));
        EXPECT_TRUE(window.chkDisplayImages->isChecked());
        EXPECT_FALSE(window.chkMaxNumberImages->isChecked()) << "a stored maximum of 0 shows unticked";
        EXPECT_EQ(window.txtImagesMax->text(), QStringLiteral("3"));
        EXPECT_TRUE(window.chkRestrictImageSize->isChecked());
        EXPECT_EQ(window.txtImageWidth->text(), QStringLiteral("640"));
        EXPECT_EQ(window.txtImageHeight->text(), QStringLiteral("480"));
        EXPECT_EQ(shownColour(window.picImageBackcolour), QColor(Qt::red));

        EXPECT_EQ(window.ctlNormalFont->PlainText(), QStringLiteral("Normal stories will appear in this Font"));
        EXPECT_EQ(window.ctlNormalFont->FontName(), QStringLiteral("Courier"));
        EXPECT_EQ(window.ctlNormalFont->FontSize(), 5);
        EXPECT_TRUE(window.ctlNormalFont->FontBold());
        EXPECT_EQ(window.ctlNormalFont->Document()->documentMargin(), 0);
        // The words are stored in one string with a bar between them, and the window shows one
        // word a line: "fire|flood" becomes two lines.
        EXPECT_EQ(window.ctlHighlight->PlainText(), QStringLiteral("fire\nflood"));
        EXPECT_TRUE(window.ctlHighlight->FontBold()) << "the highlight font's default is bold";
        // 255 is 0x0000FF, which is red in the stored byte order.
        EXPECT_EQ(window.ctlHighlight->FontColour(), 255);
        for (const uHoverButton *button : {window.cmdTextNormalFont, window.cmdTextHighlightFont, window.cmdEditHighlightList})
            EXPECT_FALSE(button->autoRaise()) << button->text().toStdString() << " drawn as a button, not a flat caption";

        // The trees from their copies, the top node expanded and selected.
        ASSERT_EQ(window.treeStoryCategories->topLevelItemCount(), 1);
        QTreeWidgetItem *top = window.treeStoryCategories->topLevelItem(0);
        EXPECT_EQ(top->text(0), news.StoryCategories()->Description());
        EXPECT_TRUE(top->isExpanded());
        EXPECT_EQ(window.treeStoryCategories->currentItem(), top);
        EXPECT_EQ(top->childCount(), news.StoryCategories()->ChildCount());
        // The directory counts its children from 1 and the tree widget from 0, so child(0) and
        // Child(1) are the same category. Each node keeps the letter c and its item number as its
        // key.
        EXPECT_EQ(top->child(0)->data(0, Qt::UserRole).toString(),
                  QStringLiteral("c") + QString::number(news.StoryCategories()->Child(1)->ItemNumber()));
        EXPECT_FALSE(top->child(0)->icon(0).isNull());
        EXPECT_EQ(window.treeAudioCategories->topLevelItemCount(), 1);
        EXPECT_EQ(window.treeBulletinCategories->topLevelItem(0)->childCount(), news.BulletinCategories()->ChildCount());
        EXPECT_EQ(window.treeDestinations->topLevelItem(0)->childCount(), news.Destinations()->ChildCount());

        // The default priorities in the rows of their numbers, coloured; the other rows empty.
        EXPECT_EQ(nameCell(window, 1), QStringLiteral("Normal"));
        EXPECT_EQ(nameCell(window, 2), QStringLiteral("Important"));
        EXPECT_EQ(nameCell(window, 3), QStringLiteral("Flash"));
        EXPECT_EQ(nameCell(window, 4), QString());
        // Item row 2 is priority 3, "Flash", whose colour is red. Item row 3 is priority 4, which
        // has no entry, so its colour cell must have no brush at all instead of a default colour.
        EXPECT_EQ(window.gridPriorities->item(2, 1)->background().color(), QColor(Qt::red));
        EXPECT_EQ(window.gridPriorities->item(3, 1)->background().style(), Qt::NoBrush);

        // The send-to locations in description order; a format only for an audio file.
        ASSERT_EQ(window.lvwSendTo->topLevelItemCount(), 2);
        EXPECT_EQ(window.lvwSendTo->topLevelItem(0)->text(0), QStringLiteral("Archive"));
        EXPECT_FALSE(window.lvwSendTo->topLevelItem(0)->text(3).isEmpty());
        EXPECT_EQ(window.lvwSendTo->topLevelItem(1)->text(0), QStringLiteral("Web"));
        EXPECT_EQ(window.lvwSendTo->topLevelItem(1)->text(3), QString());
        EXPECT_EQ(window.lvwSendTo->topLevelItem(1)->text(4), QStringLiteral("/srv/export/Web"));
        EXPECT_EQ(window.lvwSendTo->headerItem()->text(4), QStringLiteral("Path"));

        // The option lists: two groups of the text list share the key "GENERAL".
        ASSERT_EQ(window.listTextSettings->GroupCount(), 3);
        EXPECT_EQ(window.listTextSettings->GroupKey(1), QStringLiteral("GENERAL"));
        EXPECT_EQ(window.listTextSettings->GroupKey(2), QStringLiteral("STORYWARNINGS"));
        EXPECT_EQ(window.listTextSettings->GroupKey(3), QStringLiteral("GENERAL"));
        // The first two values were changed by the seeding above. The two warnings after them were
        // not, so they show the defaults: a missing body warns, a missing web title does not.
        EXPECT_TRUE(window.listTextSettings->Value(QStringLiteral("Stories.ShowUsedInformation")));
        EXPECT_FALSE(window.listTextSettings->Value(QStringLiteral("Stories.StripEmptyEdgeParagraphs")));
        EXPECT_TRUE(window.listTextSettings->Value(QStringLiteral("Stories.WarnNoBody")));
        EXPECT_FALSE(window.listTextSettings->Value(QStringLiteral("Stories.WarnNoWebTitle")));
        EXPECT_EQ(window.listAudioSettings->GroupCount(), 6);
        EXPECT_TRUE(window.listAudioSettings->Value(QStringLiteral("Audio.DeleteStoryAudio")));
        EXPECT_FALSE(window.listAudioSettings->Value(QStringLiteral("Audio.UpdateStoriesWithAudioChanges")));
        EXPECT_FALSE(window.ctlAdvanced->Value(QStringLiteral("ReloadSettingsPrompt")));
    });
}

// Every option text of the Stories and Advanced tabs shows whole (wrapped in its list, never cut short)
// and is its row's tooltip, in the window as it opens.
TEST_P(DatabaseSettingsWindow, OptionTextsShowWholeWithTheirTooltips)
{
    OPEN_NEWS_WITH_PLAYOUT();
    const struct
    {
        int tab;   // the tab the list is on
        const char *key;
        const char *text;
    } options[] = {
        {1, "Stories.ShowUsedInformation", "Show options for keeping track of which hours a story has been used."},
        {1, "Stories.WarnTitleNotWebTitleChanged", "The Title has been changed, but not the Web Title."},
        {1, "Stories.WarnBodyNotWebBodyChanged", "The main body has been changed, but not the Web Body."},
        {1, "Stories.WarnNoBody", "There is no main Story Body."},
        {1, "Stories.WarnNoAudioOutCue", "There is no Out Cue entered."},
        {1, "Stories.WarnNoWebTitle", "There is no Web Story Title."},
        {1, "Stories.WarnNoWebSubTitle", "There is no Web Story Sub Title."},
        {1, "Stories.WarnNoWebBody", "There is no Web Story Body."},
        {1, "Stories.WarnNoWebShortBody", "There is no Web Story Body (Short Summary)."},
        {1, "Stories.StripEmptyEdgeParagraphs",
         "Remove empty paragraphs at the start and end of the main and internet bodies."},
        {4, "ReloadSettingsPrompt", "Prompt the user to reload Database Settings when changed on another computer."},
    };
    runWindow([&](frmDatabaseSettings &window) {
        for (const auto &option : options) {
            SCOPED_TRACE(option.key);
            // A list on a hidden tab has no final size, so its tab comes to the front first, and
            // the test waits until the list is visible.
            window.tbsOptions->setCurrentIndex(option.tab);
            uListSettings *list = option.tab == 1 ? window.listTextSettings : window.ctlAdvanced;
            ASSERT_TRUE(QTest::qWaitFor([list] { return list->isVisible(); }));
            // Item views put their layout off until later. Forcing it here makes visualItemRect
            // below give the final row sizes.
            list->doItemsLayout();
            QTreeWidgetItem *row = nullptr;
            // Goes through every group and compares the key kept with the row, since two groups of
            // the text list share a key. The outer loop stops once a row is found.
            for (int g = 0; g < list->topLevelItemCount() && !row; ++g)
                for (int i = 0; i < list->topLevelItem(g)->childCount(); ++i)
                    if (list->topLevelItem(g)->child(i)->data(0, Qt::UserRole).toString() == option.key)
                        row = list->topLevelItem(g)->child(i);
            // The checks that follow dereference the row, so a key that is not in the list ends
            // the test here.
            ASSERT_TRUE(row);
            EXPECT_EQ(row->text(0), option.text);
            EXPECT_EQ(row->toolTip(0), option.text);
            // The room the row leaves its text beside the tick box, and what the text needs there.
            const QRect shown = list->visualItemRect(row);
            EXPECT_LE(shown.right(), list->viewport()->width()) << "wider than the list";
            const QStyle *style = list->style();
            // Takes the tick box and four focus margins from the row's width, which leaves the
            // width in which the text has to wrap.
            const int textWidth = shown.width() - style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, list)
                                  - 4 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
            // The 10000 pixel height is just room to grow, so the wrapped text is limited by width
            // alone and the result is its true height.
            const QRect needed = QFontMetrics(list->font()).boundingRect(QRect(0, 0, textWidth, 10000),
                                                                         Qt::TextWordWrap, option.text);
            EXPECT_LE(needed.height(), shown.height()) << "cut short at width " << textWidth;
        }
    });
}

// One control change and the stored value it must give after OK.
struct WriteBackCase
{
    const char *name;
    // Runs in the open window, just before OK is clicked.
    std::function<void(frmDatabaseSettings &)> change;
    // Gets the settings after they have been read again from the database, so it checks stored
    // values and not what the window left in memory.
    std::function<void(cNewsDBSettings &)> expect;
};

// Each case opens a window, makes its change, clicks OK, reads the settings again and checks them.
// The cases share one database, so a stored value lasts into the next case. Order therefore
// matters: the cancelled font chooser expects the default highlight font and must run before the
// case that replaces it.
TEST_P(DatabaseSettingsWindow, OkWritesEveryControlBack)
{
    OPEN_NEWS_WITH_PLAYOUT();
    // The font cases capture this by reference, so it has to outlive the loop that runs them.
    FontStyle chosen;
    chosen.SetFontName(QStringLiteral("Serif"));
    chosen.SetSize(6);
    chosen.SetItalic(true);
    chosen.SetUnderLine(true);
    chosen.SetStrikeThru(true);
    chosen.SetTextColour(0x00FF00);
    const WriteBackCase cases[] = {
        {"web limits clamp to 1..254 and the warn limit to its hard limit",
         [](frmDatabaseSettings &w) {
             // The hard limit is clamped first and then caps the warn limit. Here 0 is raised to
             // 1, and the warn limit of 40 comes down to 1. For the sub title, 100 is in range and
             // stays, and the warn limit of 180 comes down to 100.
             w.txtWebTitleHardLimit->setText("0");
             w.txtWebTitleWarnLimit->setText("40");
             w.txtWebSubTitleHardLimit->setText("100");
             w.txtWebSubTitleWarnLimit->setText("180");
         },
         [](cNewsDBSettings &s) {
             EXPECT_EQ(s.WebTitleLimitChars(), 1);
             EXPECT_EQ(s.WebTitleWarnChars(), 1);
             EXPECT_EQ(s.WebSubTitleLimitChars(), 100);
             EXPECT_EQ(s.WebSubTitleWarnChars(), 100);
         }},
        {"a typed limit above 254 turns into 254 at once",
         [](frmDatabaseSettings &w) {
             w.txtWebTitleHardLimit->setText("300");
             // The correction happens while the window is open, before OK. A warn limit equal to
             // the hard limit is allowed, so both are stored as 254.
             EXPECT_EQ(w.txtWebTitleHardLimit->text(), QStringLiteral("254"));
             w.txtWebTitleWarnLimit->setText("254");
         },
         [](cNewsDBSettings &s) {
             EXPECT_EQ(s.WebTitleLimitChars(), 254);
             EXPECT_EQ(s.WebTitleWarnChars(), 254);
         }},
        {"box numbers round a half to the even one",
         [](frmDatabaseSettings &w) {
             // With the validators gone, the boxes can hold text that is not a whole number, and
             // OK's own reading of that text is what gets tested.
             w.txtUpdateCartRangeStart->setValidator(nullptr);
             w.txtUpdateCartRangeEnd->setValidator(nullptr);
             w.txtArchiveAudioStart->setValidator(nullptr);
             w.txtArchiveAudioEnd->setValidator(nullptr);
             // A leading blank is skipped and reading stops at the first character that does not
             // fit. 6000.5 goes to the even 6000, 6001.5 to the even 6002 with the x ignored,
             // "abc" gives 0, and 8000.4 rounds down to 8000.
             w.txtUpdateCartRangeStart->setText(" 6000.5");
             w.txtUpdateCartRangeEnd->setText("6001.5x");
             w.txtArchiveAudioStart->setText("abc");
             w.txtArchiveAudioEnd->setText("8000.4");
         },
         [](cNewsDBSettings &s) {
             EXPECT_EQ(s.AlterAudioRangeStart(), 6000);
             EXPECT_EQ(s.AlterAudioRangeEnd(), 6002);
             EXPECT_EQ(s.ArchiveAudioRangeStart(), 0);
             EXPECT_EQ(s.ArchiveAudioRangeEnd(), 8000);
         }},
        {"the option lists, both groups keyed GENERAL",
         [](frmDatabaseSettings &w) {
             // The first two keys lie in different groups that share the key GENERAL, so both are
             // set to show that neither group hides the other when OK reads the list.
             w.listTextSettings->SetValue("Stories.ShowUsedInformation", true);
             w.listTextSettings->SetValue("Stories.StripEmptyEdgeParagraphs", false);
             w.listTextSettings->SetValue("Stories.WarnNoBody", false);
             w.listTextSettings->SetValue("Stories.WarnNoWebShortBody", true);
             w.listAudioSettings->SetValue("Audio.UpdateStoriesWithAudioChanges", false);
             w.listAudioSettings->SetValue("Bulletins.YondrixBulletinReaderUseHighRateAudio", true);
             w.ctlAdvanced->SetValue("ReloadSettingsPrompt", false);
         },
         [](cNewsDBSettings &s) {
             EXPECT_TRUE(s.StoriesShowUsed());
             // The stored name differs from the key in the list, which is
             // "Stories.ShowUsedInformation". Were the row missing, "(none)" would convert to 0
             // and the check would fail.
             EXPECT_EQ(s.DatabaseSetting("Stories.ShowUsed", "(none)").toInt(), 1);
             EXPECT_FALSE(s.StripEmptyEdgeParagraphs());
             EXPECT_FALSE(s.WarnNoBody());
             EXPECT_TRUE(s.WarnNoWebShortBody());
             // This case does not touch the option, so it must keep its default when the other
             // options of the list are written.
             EXPECT_TRUE(s.WarnTitleNotWebTitleChanged());
             EXPECT_FALSE(s.UpdateStoriesWithAudioChanges());
             EXPECT_TRUE(s.YondrixBulletinReaderUseHighRateAudio());
             EXPECT_FALSE(s.ReloadSettingsPrompt());
             EXPECT_EQ(s.DatabaseSetting("Settings.ReloadSettingsPrompt", "(none)").toInt(), 0);
         }},
        {"an unticked image maximum stores 0",
         [](frmDatabaseSettings &w) {
             // The tick box wins over the number: 7 is still in the box when OK is clicked, but 0
             // is stored.
             w.chkMaxNumberImages->setChecked(false);
             w.txtImagesMax->setText("7");
         },
         [](cNewsDBSettings &s) { EXPECT_EQ(s.MaxImages(), 0); }},
        {"a ticked image maximum stores the box and the size options",
         [](frmDatabaseSettings &w) {
             w.chkDisplayImages->setChecked(true);
             w.chkMaxNumberImages->setChecked(true);
             w.txtImagesMax->setText("7");
             w.chkRestrictImageSize->setChecked(true);
             w.txtImageWidth->setText("320");
             w.txtImageHeight->setText("240");
         },
         [](cNewsDBSettings &s) {
             EXPECT_EQ(s.MaxImages(), 7);
             EXPECT_TRUE(s.DisplayImagesPanel());
             EXPECT_TRUE(s.FixedImageSize());
             EXPECT_EQ(s.ImageWidth(), 320);
             EXPECT_EQ(s.ImageHeight(), 240);
         }},
        {"the image background colour from its chooser",
         [](frmDatabaseSettings &w) {
             // Answers in place of the colour dialog, which would otherwise wait for a user. It is
             // set before the button is clicked.
             testsupport::prompts().setColourPicker([](QWidget *, const QColor &) { return std::optional<QColor>(QColor(0x12, 0x34, 0x56)); });
             // The colour button is enabled only while images are displayed and their size is
             // restricted, and a click on a disabled button does nothing.
             w.chkDisplayImages->setChecked(true);
             w.chkRestrictImageSize->setChecked(true);
             w.cmdImageBackcolour->click();
             EXPECT_EQ(shownColour(w.picImageBackcolour), QColor(0x12, 0x34, 0x56));
         },
         [](cNewsDBSettings &s) { EXPECT_EQ(s.ImageBackColour(), 0x563412); }},
        {"e-mail: server and user trimmed, the password kept as typed",
         [](frmDatabaseSettings &w) {
             w.chkEnableEmail->setChecked(true);
             // The blanks around the server and user name are dropped by OK, while those in the
             // password may be part of it and must stay.
             w.txtEmailServer->setText("  mail.example.org ");
             w.chkEmailLogin->setChecked(true);
             w.txtEmailUsername->setText(" desk ");
             w.txtEmailPassword->setText("  two blanks  ");
         },
         [](cNewsDBSettings &s) {
             EXPECT_TRUE(s.EmailEnabled());
             EXPECT_EQ(s.EmailServer(), QStringLiteral("mail.example.org"));
             EXPECT_TRUE(s.EmailServerLogin());
             EXPECT_EQ(s.EmailUserName(), QStringLiteral("desk"));
             EXPECT_EQ(s.EmailPassword(), QStringLiteral("  two blanks  "));
         }},
        {"a cancelled font chooser keeps the font",
         [](frmDatabaseSettings &w) {
             // An empty optional is the chooser's answer for a cancelled dialog; the default font,
             // bold and red, must then be stored unchanged.
             testsupport::prompts().setFontPicker([](QWidget *, const FontStyle &) { return std::optional<FontStyle>(); });
             w.cmdTextHighlightFont->click();
         },
         [](cNewsDBSettings &s) {
             EXPECT_EQ(s.StoryHighlightFont()->FontName(), QStringLiteral("Tahoma"));
             EXPECT_TRUE(s.StoryHighlightFont()->Bold());
             EXPECT_EQ(s.StoryHighlightFont()->TextColour(), 255);
         }},
        {"the story font from its chooser",
         [&](frmDatabaseSettings &w) {
             testsupport::prompts().setFontPicker([&](QWidget *, const FontStyle &) { return std::optional<FontStyle>(chosen); });
             w.cmdTextNormalFont->click();
         },
         [](cNewsDBSettings &s) {
             // The chosen font has every style but bold, so the check also shows that bold is off
             // when it was not chosen.
             const FontStyle *font = s.StoryBodyFont();
             EXPECT_EQ(font->FontName(), QStringLiteral("Serif"));
             EXPECT_EQ(font->Size(), 6);
             EXPECT_FALSE(font->Bold());
             EXPECT_TRUE(font->Italic());
             EXPECT_TRUE(font->UnderLine());
             EXPECT_TRUE(font->StrikeThru());
             EXPECT_EQ(font->TextColour(), 0x00FF00);
         }},
        {"the highlight font from its chooser",
         [&](frmDatabaseSettings &w) {
             testsupport::prompts().setFontPicker([&](QWidget *, const FontStyle &) { return std::optional<FontStyle>(chosen); });
             w.cmdTextHighlightFont->click();
             // The sample box takes the new font at once, before OK stores it.
             EXPECT_EQ(w.ctlHighlight->FontName(), QStringLiteral("Serif"));
         },
         [](cNewsDBSettings &s) {
             EXPECT_EQ(s.StoryHighlightFont()->FontName(), QStringLiteral("Serif"));
             EXPECT_EQ(s.StoryHighlightFont()->Size(), 6);
             EXPECT_EQ(s.StoryHighlightFont()->TextColour(), 0x00FF00);
         }},
    };
    for (const WriteBackCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Brings the settings in memory back in line with the database before the window fills
        // itself from them.
        ASSERT_TRUE(settings().ReadSettings());
        testsupport::prompts().clear();
        const bool stayedOpen = runWindow([&](frmDatabaseSettings &window) {
            c.change(window);
            window.cmdOK->click();
        });
        // A window that is still open means one of OK's checks refused the values, and the texts
        // shown then name the check.
        EXPECT_FALSE(stayedOpen) << shownTexts().join(" / ").toStdString();
        // value(0) gives an empty string when nothing was shown, so a missing note fails the check
        // instead of reading past the end of the list.
        EXPECT_TRUE(shownTexts().value(0).startsWith(QStringLiteral("NOTE: If you have any other Zephra News")));
        ASSERT_TRUE(settings().ReadSettings());
        c.expect(settings());
        // Without this, a later case could get the colour or font of an earlier one.
        testsupport::prompts().setColourPicker({});
        testsupport::prompts().setFontPicker({});
    }
    // The default is an invalid QVariant, so a valid result proves that a row for the last change
    // was written.
    EXPECT_TRUE(settings().DatabaseSetting(QStringLiteral("Settings.LastChanged"), QVariant()).isValid());
}

// Changes a bit of everything in the window and leaves it in two ways, then compares the stored
// rows with those from before. The playout link is the exception: it is cleared as soon as the
// question is answered with Yes, so Cancel does not bring it back.
TEST_P(DatabaseSettingsWindow, CancelAndTheCloseBoxWriteNothingButAClearedLink)
{
    OPEN_NEWS_WITH_PLAYOUT();
    settings().SetDatabaseSetting(QStringLiteral("Zephra5Database"), QString(), QStringLiteral("Playout"));
    const QStringList priorities = storedPriorities();
    std::vector<std::shared_ptr<cSendTo>> locations{sendTo(QStringLiteral("Web"), nitStory, sftCustomCMS, {})};
    ASSERT_TRUE(news.SaveSendToLocations(locations));

    for (const bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Cancel");
        // The previous round cleared the link, so it is written again; the clear button needs a
        // link to act on.
        settings().SetDatabaseSetting(QStringLiteral("Zephra5Database"), QString(), QStringLiteral("Playout"));
        QStringList before = settingsRows();
        // The row of the link is left out of the comparison because clearing it removes it. The
        // rows read afterwards then have to match exactly.
        before.removeIf([](const QString &row) { return row.startsWith(QStringLiteral("Zephra5Database=")); });
        testsupport::prompts().setColourPicker([](QWidget *, const QColor &) { return std::optional<QColor>(QColor(Qt::green)); });
        testsupport::prompts().clear();
        testsupport::prompts().queueAnswer(PromptAnswer::Yes);
        bool cancelled = false;
        runWindow([&](frmDatabaseSettings &window) {
            window.cmdClearZephra5Connection->click();
            EXPECT_EQ(window.lblZephra5Database->text(), QStringLiteral(" (Cleared, need to restart to choose new Database)"));
            EXPECT_FALSE(window.cmdClearZephra5Connection->isEnabled());
            window.txtEmailServer->setText("changed.example.org");
            // Flipping the box, instead of setting a fixed state, makes sure it differs from the
            // stored value.
            window.chkEnableEmail->setChecked(!window.chkEnableEmail->isChecked());
            window.txtWebTitleHardLimit->setText("12");
            window.listTextSettings->SetValue("Stories.ShowUsedInformation", true);
            window.ctlAdvanced->SetValue("ReloadSettingsPrompt", false);
            // Three kinds of priority edit that Cancel must drop: row 2 is cleared, row 7 gets a
            // name, and row 1 gets the green of the colour picker above.
            setNameCell(window, 2, QString());
            setNameCell(window, 7, QStringLiteral("Sport"));
            window.gridPriorities_Click(1, 1);
            if (closeBox)
                window.close();
            else
                window.cmdCancel->click();
            // Read inside the callback, while the window still exists.
            cancelled = window.Cancelled();
        });
        EXPECT_TRUE(cancelled);
        EXPECT_EQ(settingsRows(), before);
        EXPECT_EQ(storedPriorities(), priorities);
        EXPECT_EQ(news.GetSendToLocations().size(), 1u);
        EXPECT_EQ(settings().DatabaseSetting(QStringLiteral("Zephra5Database"), QStringLiteral("(none)")).toString(),
                  QStringLiteral("(none)"));
        EXPECT_EQ(shownTexts().size(), 1) << "only the question, no restart note";
    }
}

// Opens a window for each pair of stored numbers and reads the label. Only the pair with both
// numbers above 0 gives a range; 9001 with no end and 1 with an end of 0 both show the text for a
// missing configuration.
TEST_P(DatabaseSettingsWindow, TheCaptureRangeLabelNeedsAStartAndAnEnd)
{
    OPEN_NEWS_WITH_PLAYOUT();
    struct Case
    {
        // An empty value stands for "not set" and is written as 0 below, so nothing is left over
        // from the case before.
        QVariant start;
        QVariant end;
        QString label;
    };
    const Case cases[] = {
        {{}, {}, kNotConfigured},
        {9001, 9099, QStringLiteral("From Cart 9001 to 9099")},
        {9001, {}, kNotConfigured},
        {0, 9099, kNotConfigured},
        {1, 0, kNotConfigured},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label.toStdString() + " " + c.start.toString().toStdString() + ".." + c.end.toString().toStdString());
        settings().SetDatabaseSetting(QStringLiteral("Audio.CaptureRangeStart"), 0, c.start.isValid() ? c.start : 0);
        settings().SetDatabaseSetting(QStringLiteral("Audio.CaptureRangeEnd"), 0, c.end.isValid() ? c.end : 0);
        QString shown;
        runWindow([&](frmDatabaseSettings &window) { shown = window.lblCaptureAudioRange->text(); });
        EXPECT_EQ(shown, c.label);
    }
}

// One failing check of OK: what makes it fail (every check before it passes), its message, the tab in
// front afterwards and, where it says so, the box with the focus.
struct CheckCase
{
    const char *name;
    // Changes the news database in memory before the window opens, because the window takes its
    // copies of the category trees when it fills itself.
    std::function<void(cNewsDB &)> before;
    std::function<void(frmDatabaseSettings &)> change;
    QString message;
    int tab;
    // Null means that the focus is not checked for this case.
    const char *focus;
};

// Each case breaks one rule and clicks OK, which must show exactly one message and leave the
// window open. The message shows which check stopped it, and the tab in front shows whether that
// check moved the user to its controls.
TEST_P(DatabaseSettingsWindow, OkChecksInOrderWithTheTabAndFocusTheySet)
{
    OPEN_NEWS_WITH_PLAYOUT();
    // Children count from 1 and the rest move up after a removal, so removing the first one until
    // none is left empties the directory without skipping any.
    const auto removeChildren = [](CategoryItem &root) {
        while (root.ChildCount() > 0)
            root.RemoveChild(root.Child(1)->ItemNumber());
    };
    const auto none = [](cNewsDB &) {};
    const int stay = 1;   // the tab the case starts on, kept by a check that names none
    const CheckCase cases[] = {
        {"no story category", [&](cNewsDB &db) { removeChildren(*db.StoryCategories()); }, [](frmDatabaseSettings &) {},
         QStringLiteral("You must create at least 1 Story Category!"), stay, nullptr},
        {"no bulletin category", [&](cNewsDB &db) { removeChildren(*db.BulletinCategories()); },
         [](frmDatabaseSettings &) {}, QStringLiteral("You must create at least 1 Bulletin Category!"), stay, nullptr},
        {"no priority", none,
         [](frmDatabaseSettings &w) {
             // Row 4 gets only blanks and the others nothing. The message still appears, so a name
             // made of blanks does not count as a priority.
             for (int row = 1; row <= 9; ++row)
                 setNameCell(w, row, row == 4 ? QStringLiteral("   ") : QString());
         },
         QStringLiteral("You must create at least 1 Priority!"), stay, nullptr},
        {"e-mail without a server", none,
         [](frmDatabaseSettings &w) {
             w.chkEnableEmail->setChecked(true);
             w.txtEmailServer->setText("   ");
         },
         QStringLiteral("You must enter the name or IP address of an SMTP e-mail server"), 4, nullptr},
        {"e-mail login without a user name", none,
         [](frmDatabaseSettings &w) {
             w.chkEnableEmail->setChecked(true);
             // The server is filled in so that the check before this one passes and the missing
             // user name is reached.
             w.txtEmailServer->setText("mail");
             w.chkEmailLogin->setChecked(true);
             w.txtEmailUsername->setText(" ");
         },
         QStringLiteral("You must enter the Username required by your e-mail server"), stay, nullptr},
        {"update range start above the highest cart", none,
         [](frmDatabaseSettings &w) {
             // The range is checked only when an option that updates audio is on, so the case
             // turns one on first. The start is then one above the highest cart number allowed.
             w.listAudioSettings->SetValue("Audio.UpdateAudioWithStoryDetails", true);
             w.txtUpdateCartRangeStart->setText(QString::number(PlaySysAudio::kMaxMediaId + 1));
         },
         QStringLiteral("Your Start Cart for your update range must be from 1 to ") + QString::number(PlaySysAudio::kMaxMediaId),
         2, nullptr},
        {"update range end of 0", [](cNewsDB &db) { db.Settings()->SetDeleteStoryAudio(true); },
         [](frmDatabaseSettings &w) { w.txtUpdateCartRangeEnd->setText("0"); },
         QStringLiteral("Your End Cart for your update range must be from 1 to ") + QString::number(PlaySysAudio::kMaxMediaId),
         2, nullptr},
        {"update range end below its start", [](cNewsDB &db) { db.Settings()->SetDeleteStoryAudio(true); },
         [](frmDatabaseSettings &w) {
             // Both numbers are valid by themselves, so the checks of each limit pass and only the
             // comparison fails: 9400 is below 9500.
             w.txtUpdateCartRangeStart->setText("9500");
             w.txtUpdateCartRangeEnd->setText("9400");
         },
         QStringLiteral("Your End Cart in your update range must be higher than your Start Cart"), 2, nullptr},
        {"images allowed with a maximum of none", none,
         [](frmDatabaseSettings &w) {
             w.chkDisplayImages->setChecked(true);
             w.chkMaxNumberImages->setChecked(true);
             // An empty box counts as no maximum, although the tick box says there is one.
             w.txtImagesMax->setText("");
         },
         QStringLiteral("You have not specified the maximum number of images allowed to be attached to Stories."), 4,
         "txtImagesMax"},
        {"a size restriction of width 0, images not allowed", none,
         [](frmDatabaseSettings &w) {
             // The size restriction is ticked while images are displayed, and then images are
             // switched off. The tick stays on, and OK checks the width all the same, so turning
             // images off does not skip this check.
             w.chkDisplayImages->setChecked(true);
             w.chkRestrictImageSize->setChecked(true);
             w.chkDisplayImages->setChecked(false);
             w.txtImageWidth->setText("0");
         },
         QStringLiteral("You must specify a width and height for images"), 4, nullptr},
    };
    for (const CheckCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The before step of an earlier case may have emptied a category tree in memory. The
        // settings and trees are read again, so that, for instance, the bulletin case gets past
        // the story category check.
        ASSERT_TRUE(news.ReadDatabaseSettings());
        news.UpdateCategoryTree();
        news.UpdatePriorityTree();
        c.before(news);
        testsupport::prompts().clear();
        int tab = -1;
        QString focus;
        const bool stayedOpen = runWindow([&](frmDatabaseSettings &window) {
            // Each case starts on the same tab, so a check that does not change the tab can be
            // told from one that does.
            window.tbsOptions->setCurrentIndex(stay);
            c.change(window);
            window.cmdOK->click();
            tab = window.tbsOptions->currentIndex();
            // The focus is noted while the window is open. With no focus widget the string stays
            // empty, which cannot match a box the case names.
            if (window.focusWidget())
                focus = window.focusWidget() == window.txtImagesMax ? QStringLiteral("txtImagesMax") : QStringLiteral("other");
        });
        EXPECT_TRUE(stayedOpen);
        // One message and no more: OK stops at the first check that fails. It is an ASSERT, so the
        // checks of its text and icon are skipped when the count is wrong.
        ASSERT_EQ(testsupport::prompts().shown().size(), 1);
        EXPECT_EQ(shownTexts().value(0), c.message);
        EXPECT_EQ(testsupport::prompts().shown().value(0).icon, platform::PromptIcon::Exclamation);
        EXPECT_EQ(tab, c.tab);
        if (c.focus)
            EXPECT_EQ(focus, QString::fromLatin1(c.focus));
    }
}

// The counterpart of the test before: values that would fail a check while its option is on must
// pass while that option is off. Each OK stores its values and the next case starts from them, so
// e-mail stays on with the server "mail" after the third case.
TEST_P(DatabaseSettingsWindow, ChecksThatDoNotApplyLetOkThrough)
{
    OPEN_NEWS_WITH_PLAYOUT();
    struct Case
    {
        const char *name;
        std::function<void(frmDatabaseSettings &)> change;
    };
    const Case cases[] = {
        {"only row 5 named", [](frmDatabaseSettings &w) {
             // A single named row is enough, and it need not be the first: rows 1 to 4 and 6 to 9
             // are cleared here.
             for (int row = 1; row <= 9; ++row)
                 setNameCell(w, row, row == 5 ? QStringLiteral("Sport") : QString());
         }},
        {"e-mail off with an empty server", [](frmDatabaseSettings &w) {
             w.chkEnableEmail->setChecked(false);
             w.txtEmailServer->setText("");
         }},
        {"login off with an empty user name", [](frmDatabaseSettings &w) {
             // E-mail is on, so the server is still needed, but without a login the empty user
             // name is not looked at.
             w.chkEnableEmail->setChecked(true);
             w.txtEmailServer->setText("mail");
             w.chkEmailLogin->setChecked(false);
             w.txtEmailUsername->setText("");
         }},
        {"no audio update option: the range is not looked at", [](frmDatabaseSettings &w) {
             // A start of 0 and an empty end would both fail the range check if an option that
             // updates audio were on.
             w.txtUpdateCartRangeStart->setText("0");
             w.txtUpdateCartRangeEnd->setText("");
         }},
        {"maximum unticked: any maximum", [](frmDatabaseSettings &w) {
             w.chkDisplayImages->setChecked(true);
             w.chkMaxNumberImages->setChecked(false);
             // A maximum of 0 is refused only while the maximum is ticked.
             w.txtImagesMax->setText("0");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::prompts().clear();
        const bool stayedOpen = runWindow([&](frmDatabaseSettings &window) {
            c.change(window);
            window.cmdOK->click();
        });
        EXPECT_FALSE(stayedOpen) << shownTexts().join(" / ").toStdString();
    }
}

// The highest cart number belongs to the playout audio object. Without that object OK must skip
// the range check, even with an audio option on and a start of 0, which would otherwise be
// refused.
TEST_P(DatabaseSettingsWindow, TheUpdateRangeIsNotCheckedWithoutAPlayoutAudioObject)
{
    OPEN_NEWS_WITH_PLAYOUT();
    settings().SetUpdateAudioWithStoryDetails(true);
    // Taking the playout database away also takes its audio object away, and the next line
    // confirms that before the window opens.
    news.SetZephraDatabase(nullptr);
    ASSERT_EQ(news.PlayoutSysAudio(), nullptr);
    const bool stayedOpen = runWindow([&](frmDatabaseSettings &window) {
        window.txtUpdateCartRangeStart->setText("0");
        window.cmdOK->click();
    });
    EXPECT_FALSE(stayedOpen);
}

// One edit of the priorities grid and the rows stored after OK ("number:name:back:fore").
struct PriorityCase
{
    const char *name;
    // Edits the grid in the open window; OK is clicked straight afterwards.
    std::function<void(frmDatabaseSettings &)> change;
    QStringList stored;
};

// A row of the grid is its priority's number, so clearing row 2 must not move "Flash" from 3 to 2.
// Each case starts from the same four stored rows, makes one edit, clicks OK and compares the
// complete table.
TEST_P(DatabaseSettingsWindow, PriorityRowsStandForTheirNumbers)
{
    OPEN_NEWS_WITH_PLAYOUT();
    // The defaults, and one numbered outside the grid's rows.
    CategoryItem extra;
    // The grid has rows 1 to 9, so the window cannot show number 12. Every expected list below
    // still contains it, because OK must keep priorities it does not show.
    extra.SetItemNumber(12);
    extra.SetDescription(QStringLiteral("Embargoed"));
    extra.SetBackColour(0x00FF00);
    extra.SetForeColour(0xFF);
    ASSERT_TRUE(SaveDirectoryTableADO(&sql(), QStringLiteral("StoryPriorities"), 12, &extra, true, false, false));
    news.UpdatePriorityTree();
    const QStringList seeded = storedPriorities();
    // The three defaults and the added one. The strings taken from this list make up the expected
    // results, so a wrong count ends the test here.
    ASSERT_EQ(seeded.size(), 4) << seeded.join(" ").toStdString();
    const QString normal = seeded.value(0), important = seeded.value(1), flash = seeded.value(2), embargoed = seeded.value(3);
    // A row that is named without picking a colour gets these two values for its background and
    // its text.
    const QString windowColour = QString::number(CategoryItem::SystemWindow);
    const QString windowText = QString::number(CategoryItem::SystemWindowText);
    // The colour is captured by value, because the picker runs after this helper has returned.
    const auto colourPicker = [](QColor colour) {
        testsupport::prompts().setColourPicker([colour](QWidget *, const QColor &) { return std::optional<QColor>(colour); });
    };

    const PriorityCase cases[] = {
        {"clearing a middle row removes that number only",
         [](frmDatabaseSettings &w) { setNameCell(w, 2, QString()); }, {normal, flash, embargoed}},
        {"naming an empty row adds that number in the window text colour",
         [](frmDatabaseSettings &w) { setNameCell(w, 5, QStringLiteral("Sport")); },
         {normal, important, flash, "5:Sport:" + windowColour + ":" + windowText, embargoed}},
        {"a new row takes the colour picked for it",
         [&](frmDatabaseSettings &w) {
             // The picker is set before the click on the colour cell, which asks it at once. Blue
             // is the high byte of a stored colour, so the row is expected with 0xFF0000; the text
             // colour stays at the default.
             colourPicker(QColor(0x00, 0x00, 0xFF));
             setNameCell(w, 6, QStringLiteral("Weather"));
             w.gridPriorities_Click(6, 1);
         },
         {normal, important, flash, "6:Weather:" + QString::number(0xFF0000) + ":" + windowText, embargoed}},
        {"a renamed row keeps its colours",
         [](frmDatabaseSettings &w) { setNameCell(w, 3, QStringLiteral("Breaking")); },
         {normal, important, QString(flash).replace("Flash", "Breaking"), embargoed}},
    };
    // A separate copy, since the tree in memory is read again for each case and would then hold
    // the edits of the case before.
    const std::unique_ptr<CategoryItem> original = CopyDirectory(news.StoryPriorities().get());
    for (const PriorityCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the four original rows back. The ASSERT below confirms that the table really is as
        // it was before the case makes its edit.
        ASSERT_TRUE(SaveDirectoryTableADO(&sql(), QStringLiteral("StoryPriorities"), 0, original.get(), true, true, true));
        news.UpdatePriorityTree();
        ASSERT_EQ(storedPriorities(), seeded);
        EXPECT_FALSE(runWindow([&](frmDatabaseSettings &window) {
            c.change(window);
            window.cmdOK->click();
        }));
        EXPECT_EQ(storedPriorities(), c.stored);
        testsupport::prompts().setColourPicker({});
    }
}

// Two windows in turn work on the same news database. The first picks a colour and cancels, the
// second changes nothing and clicks OK. If the first had changed the shared priorities instead of
// a copy, the second would store the green.
TEST_P(DatabaseSettingsWindow, AColourPickedBeforeCancelIsNotSavedByALaterOk)
{
    OPEN_NEWS_WITH_PLAYOUT();
    const QStringList seeded = storedPriorities();
    testsupport::prompts().setColourPicker([](QWidget *, const QColor &) { return std::optional<QColor>(QColor(Qt::green)); });
    runWindow([](frmDatabaseSettings &window) {
        window.gridPriorities_Click(1, 1);
        EXPECT_EQ(window.gridPriorities->item(0, 1)->background().color(), QColor(Qt::green));
        window.cmdCancel->click();
    });
    testsupport::prompts().setColourPicker({});
    // Looks at the shared tree in memory, where a leaked colour would show before anything is
    // stored. Child(1) is the first priority, the one whose colour was picked.
    EXPECT_EQ(ColourFromValue(news.StoryPriorities()->Child(1)->BackColour()) == QColor(Qt::green), false);
    runWindow([](frmDatabaseSettings &window) { window.cmdOK->click(); });
    EXPECT_EQ(storedPriorities(), seeded);
}

// The entry box lies over a name cell and writes each change into it, so closing the box with any
// of the three keys keeps the text. Escape does not undo it.
TEST_P(DatabaseSettingsWindow, ThePriorityEditorKeepsWhatWasTypedOnEnterAndEscape)
{
    OPEN_NEWS_WITH_PLAYOUT();
    runWindow([](frmDatabaseSettings &window) {
        // Rows 4 to 6 have no default priority, so the entry box starts empty for each of them.
        const std::pair<int, int> keysAndRows[] = {{Qt::Key_Escape, 4}, {Qt::Key_Return, 5}, {Qt::Key_Enter, 6}};
        for (const auto &[key, row] : keysAndRows) {
            SCOPED_TRACE(row);
            window.gridPriorities_Click(row, 0);
            ASSERT_TRUE(window.txtPriorityEntry->isVisible());
            EXPECT_EQ(window.txtPriorityEntry->text(), QString());
            window.txtPriorityEntry->setText(QStringLiteral("Sport"));
            EXPECT_EQ(nameCell(window, row), QStringLiteral("Sport")) << "the cell follows every keystroke";
            // In a dialog, Escape normally cancels and Return or Enter presses the default button.
            // The entry box has to take the key itself, or typing a name could close the window.
            pressKey(window.txtPriorityEntry, key);
            EXPECT_FALSE(window.txtPriorityEntry->isVisible());
            EXPECT_TRUE(window.isVisible()) << "the key never reaches OK or Cancel";
            EXPECT_EQ(nameCell(window, row), QStringLiteral("Sport"));
        }
        // On a row with a name, the entry box starts with that name, not with what was typed in
        // the row before.
        window.gridPriorities_Click(2, 0);
        EXPECT_EQ(window.txtPriorityEntry->text(), QStringLiteral("Important"));
        window.gridPriorities_Click(0, 0);
        EXPECT_FALSE(window.txtPriorityEntry->isVisible()) << "the header only hides the editor";
    });
}

// Goes through combinations of the tick boxes and checks which controls are enabled. A control
// needs its own box and the main one, so a ticked login has no effect while e-mail is off.
TEST_P(DatabaseSettingsWindow, EmailAndImageControlsFollowTheirBoxes)
{
    OPEN_NEWS_WITH_PLAYOUT();
    // Red and green together in the stored byte order, so the colour box shows yellow while it is
    // in use.
    settings().SetImageBackColour(0x00FFFF);
    runWindow([](frmDatabaseSettings &window) {
        struct EmailCase
        {
            // The first two set the boxes and the last two are the expected results: the server
            // follows enable, and the user name and password need enable and login together.
            bool enable, login, server, user;
        };
        for (const EmailCase &c : {EmailCase{true, true, true, true}, EmailCase{true, false, true, false},
                                   EmailCase{false, true, false, false}, EmailCase{false, false, false, false}}) {
            SCOPED_TRACE(testing::Message() << "email " << c.enable << " login " << c.login);
            window.chkEnableEmail->setChecked(c.enable);
            window.chkEmailLogin->setChecked(c.login);
            // setChecked does not emit clicked, and it changes nothing when the box is already in
            // that state. Calling the handler applies the rules in either case.
            window.chkEnableEmail_Click();
            EXPECT_EQ(window.txtEmailServer->isEnabled(), c.server);
            EXPECT_EQ(window.chkEmailLogin->isEnabled(), c.enable);
            EXPECT_EQ(window.txtEmailUsername->isEnabled(), c.user);
            EXPECT_EQ(window.txtEmailPassword->isEnabled(), c.user);
            // The background has to change with the enabled state too, so a password box that
            // cannot be used also looks different.
            EXPECT_EQ(window.txtEmailPassword->palette().color(QPalette::Base),
                      ColourFromValue(c.user ? qint32(0x80000005) : qint32(0x8000000F)));
        }
        struct ImageCase
        {
            // The number box needs display and maximum, and the size boxes need display and
            // restrict. With display off both are disabled, even though the other two boxes stay
            // ticked.
            bool display, maximum, restrict, maxBox, sizeBoxes;
        };
        for (const ImageCase &c : {ImageCase{true, true, true, true, true}, ImageCase{true, false, true, false, true},
                                   ImageCase{true, true, false, true, false}, ImageCase{false, true, true, false, false}}) {
            SCOPED_TRACE(testing::Message() << "images " << c.display << c.maximum << c.restrict);
            window.chkDisplayImages->setChecked(c.display);
            window.chkMaxNumberImages->setChecked(c.maximum);
            window.chkRestrictImageSize->setChecked(c.restrict);
            EXPECT_EQ(window.chkMaxNumberImages->isEnabled(), c.display);
            EXPECT_EQ(window.txtImagesMax->isEnabled(), c.maxBox);
            EXPECT_EQ(window.txtImageWidth->isEnabled(), c.sizeBoxes);
            EXPECT_EQ(window.txtImageHeight->isEnabled(), c.sizeBoxes);
            EXPECT_EQ(window.cmdImageBackcolour->isEnabled(), c.sizeBoxes);
            // The stored colour is shown only while the size options can be used; otherwise the
            // box takes a neutral colour, and the yellow is hidden but not lost.
            EXPECT_EQ(shownColour(window.picImageBackcolour),
                      c.sizeBoxes ? QColor(Qt::yellow) : ColourFromValue(qint32(0x8000000F)));
        }
    });
}

// Runs each test of the suite once per engine, with the engine in the test name, so a failure
// shows which database it belongs to.
INSTANTIATE_TEST_SUITE_P(Engines, DatabaseSettingsWindow, testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<testsupport::Engine>>);

// The playout link on the default SQLite folder: the label by what the playout settings name, a look-up
// that never makes a database, and the clear button's question.
class DatabaseSettingsPlayoutLink : public DatabaseSettingsTest
{
};

// Writes the playout settings to the registry, opens the window and reads the label. A database
// that cannot be found is shown as unknown with its name in quotes, so an empty name gives two
// quotes with nothing between them.
TEST_P(DatabaseSettingsPlayoutLink, TheLabelNamesTheLinkedDatabaseWithoutMakingOne)
{
    OPEN_NEWS_WITH_PLAYOUT();
    struct Case
    {
        const char *name;
        QString databaseName;
        // Tells whether the playout settings also name the server of the news database. Without it
        // the look-up has to use the default folder.
        bool sameServer;
        QString label;
    };
    const Case cases[] = {
        {"no name", QString(), true, QStringLiteral(" (Unknown - '')")},
        {"a database that is not there", QStringLiteral("Elsewhere"), false, QStringLiteral(" (Unknown - 'Elsewhere')")},
        {"this news database", newsDb.name(), true, QStringLiteral(" Test Radio")},
    };
    const QString defaultFolder = qEnvironmentVariable("QUENSOR_HOME") + "/News";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Location10 holds the name of the database that the label is looked up by.
        Registry::writeText(Hive::Machine, kPlayoutKey, QStringLiteral("Location10"), c.databaseName);
        Registry::writeText(Hive::Machine, kPlayoutKey, QStringLiteral("Location6"), location);
        // The value is deleted when it is not wanted, because the case before has written it and
        // it would otherwise still be found.
        if (c.sameServer)
            Registry::writeText(Hive::Machine, kPlayoutKey, QStringLiteral("NewsConnection"), newsDb.serverText());
        else
            Registry::deleteValue(Hive::Machine, kPlayoutKey, QStringLiteral("NewsConnection"));
        QString label;
        runWindow([&](frmDatabaseSettings &window) { label = window.lblZephra5Database->text(); });
        EXPECT_EQ(label, c.label);
    }
    // Opening a SQLite file that does not exist normally creates it, so a careless look-up would
    // leave an empty database in the default folder.
    EXPECT_FALSE(QFileInfo::exists(defaultFolder + "/Elsewhere.sqlite"));
}

// Answers the question once with No and once with Yes. No keeps the link and leaves the button
// enabled; Yes removes the stored link and disables the button.
TEST_P(DatabaseSettingsPlayoutLink, ClearingTheLinkAsksFirstWithNoAsTheSafeAnswer)
{
    OPEN_NEWS_WITH_PLAYOUT();
    for (const PromptAnswer answer : {PromptAnswer::No, PromptAnswer::Yes}) {
        SCOPED_TRACE(answer == PromptAnswer::Yes ? "Yes" : "No");
        // Written before each window opens, so both answers start with a link that can be cleared.
        settings().SetDatabaseSetting(QStringLiteral("Zephra5Database"), QString(), QStringLiteral("Playout"));
        testsupport::prompts().clear();
        testsupport::prompts().queueAnswer(answer);
        QString stored;
        runWindow([&](frmDatabaseSettings &window) {
            window.cmdClearZephra5Connection->click();
            // Read while the window is still open, which shows that the link goes at the answer
            // and does not wait for OK.
            stored = settings().DatabaseSetting(QStringLiteral("Zephra5Database"), QStringLiteral("(none)")).toString();
            EXPECT_EQ(window.cmdClearZephra5Connection->isEnabled(), answer == PromptAnswer::No);
        });
        EXPECT_EQ(stored, answer == PromptAnswer::Yes ? QStringLiteral("(none)") : QStringLiteral("Playout"));
        ASSERT_FALSE(testsupport::prompts().shown().isEmpty());
        EXPECT_TRUE(shownTexts().value(0).startsWith(
            QStringLiteral("Are you sure you want to change the Zephra v5 database that this database is connected to?\n\n")));
        EXPECT_EQ(testsupport::prompts().shown().value(0).buttons, platform::PromptButtons::YesNo);
        // With No as the default, pressing Enter without reading the question keeps the link.
        EXPECT_EQ(testsupport::prompts().shown().value(0).defaultAnswer, PromptAnswer::No);
    }
}

// Runs the link tests for each engine as well, separately from the window suite above.
INSTANTIATE_TEST_SUITE_P(Engines, DatabaseSettingsPlayoutLink, testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<testsupport::Engine>>);

} // namespace
