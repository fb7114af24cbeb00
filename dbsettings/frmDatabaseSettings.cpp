/*
 * Shows and edits the settings of a news database in one modal window with five tabs.
 * DisplaySettings fills the controls from the settings object, runs the window and, after an
 * accepted OK, has saveEverything write it all back. Categories, destinations and priorities are
 * edited in working copies, and the highlight words and colours in members, so they reach the
 * database or the settings only on saving. cmdOK_Click holds the checks and keeps the window open
 * until they pass. The link to the playout database is the exception: it is cleared in the
 * settings as soon as the user confirms.
 */
#include "dbsettings/frmDatabaseSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

#include "audio/AudioFormatClass.h"
#include "common/ColourValue.h"
#include "common/CommonHelpers.h"
#include "common/DebugLog.h"
#include "common/DialogButtons.h"
#include "common/DirectoryFNShared.h"
#include "common/FormFunctions.h"
#include "common/GeneralFunctions.h"
#include "common/News4_Shared.h"
#include "common/ScopedCursor.h"
#include "common/StyleChoosers.h"
#include "common/Twips.h"
#include "common/frmHandler.h"
#include "common/frmListStrings.h"
#include "common/uHoverButton.h"
#include "common/uListSettings.h"
#include "common/uWebBrowser.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsDBSettings.h"
#include "newsmodel/cSendTo.h"
#include "platform/category/CategoryItem.h"
#include "platform/databases/DatabaseChooser.h"
#include "platform/databases/NewsDatabaseInfo.h"
#include "platform/playout/PlaySysAudio.h"
#include "platform/playout/PlaySysGeneral.h"
#include "platform/prompt/iPrompter.h"
#include "platform/sql/DbConnection.h"

using platform::CategoryItem;
using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;

namespace {

// Tab numbers follow the order of the addTab calls in the constructor; moving a tab means changing
// these too, or a failed check brings the wrong page forward.
constexpr int kTabCategories = 0;
constexpr int kTabAudio = 2;
constexpr int kTabAdvanced = 4;
// Grid row 1 to 9 is also the item number of the priority it shows, so this sets the highest
// priority number that can be edited.
constexpr int kPriorityRows = 9;
// These two are system colour values, marked by the high bit, and not plain colours. They have to
// go through ColourFromValue before they are painted.
constexpr qint32 kSystemButtonFace = qint32(0x8000000F);
constexpr qint32 kSystemWindowColour = qint32(0x80000005);
// Upper bound for the four web limit boxes, applied while typing in webLimitChanged and again on
// saving.
constexpr int kWebLimitMaximum = 254;

const QString kCaptureNotConfigured =
    QStringLiteral("(This information is not available until News Capture has been configured)");

void dbSettingsLog(const QString &text, int indent = qnNone)
{
    WriteDebugLog(text, dbmMax, indent);
}

// Makes an entry box with a key filter; the width is given in twips, 1440 to the inch. The text is
// still free enough to be empty, so readers use BoxNumber to turn it into a number.
QLineEdit *dbSettingsNumberBox(QWidget *parent, int widthTwips)
{
    auto *box = new QLineEdit(parent);
    FormFunctions::SetKeyFilter(box, 1);
    box->setFixedWidth(Twips::ToPixelsX(widthTwips));
    return box;
}

// A partly ticked box counts as ticked.
bool dbSettingsTicked(const QCheckBox *box)
{
    return box->checkState() != Qt::Unchecked;
}

// Turns off the automatic default that a dialog gives its push buttons, so Enter stays with OK and
// does not press one of these.
QPushButton *dbSettingsButton(const QString &caption, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setAutoDefault(false);
    return button;
}

} // namespace

// Builds all the pages once and leaves them without values; DisplaySettings loads those on each
// call. The pages come before the two connect steps, so the widgets of all tabs exist by then.
frmDatabaseSettings::frmDatabaseSettings(QWidget *parent)
    : QDialog(parent)
{
    dbSettingsLog(QStringLiteral("Start frmDatabaseSettings:Form_Load"));
    setWindowTitle(QStringLiteral("News Database Settings"));
    setModal(true);

    dbSettingsLog(QStringLiteral("Loading Handler"));
    {
        // The handler lives only inside this block, so its icons are copied into imgSmall, the
        // list from which the category trees take their pictures.
        frmHandler handler;
        for (int position = 1; position <= handler.imgListIcons.Count(); ++position) {
            const ImageListImage *image = handler.imgListIcons.Image(position);
            imgSmall.Add(image->Key, image->Picture);
        }
    }
    // Never shown: it is handed to CreateCategoryIcons as the surface for drawing category icons.
    picColourRenderer = new QLabel(this);
    picColourRenderer->hide();

    tbsOptions = new QTabWidget(this);
    tbsOptions->addTab(buildCategoriesTab(), QStringLiteral("Categories"));
    tbsOptions->addTab(buildStoriesTab(), QStringLiteral("Stories (Text)"));
    tbsOptions->addTab(buildAudioTab(), QStringLiteral("Audio"));
    tbsOptions->addTab(buildBulletinsTab(), QStringLiteral("Bulletins/Dests"));
    tbsOptions->addTab(buildAdvancedTab(), QStringLiteral("Advanced"));
    connectCategoryEditing();
    connectSendToEditing();

    QHBoxLayout *buttons = okCancelRow(this, cmdOK, cmdCancel);
    connect(cmdOK, &QPushButton::clicked, this, &frmDatabaseSettings::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmDatabaseSettings::cmdCancel_Click);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tbsOptions);
    layout->addLayout(buttons);
    resize(Twips::ToPixelsX(11400), Twips::ToPixelsY(8400));
    dbSettingsLog(QStringLiteral("Finish frmDatabaseSettings:Form_Load"));
}

frmDatabaseSettings::~frmDatabaseSettings() = default;

// --- layout ---------------------------------------------------------------------------------------

QWidget *frmDatabaseSettings::buildCategoriesTab()
{
    // The audio tree gets no edit buttons, as its categories are only shown here. The priorities
    // grid gets its own editor, a line edit laid over the clicked name cell.
    auto *page = new QWidget;
    fraStoryCategories = new QGroupBox(QStringLiteral("Story Categories"), page);
    treeStoryCategories = new QTreeWidget(fraStoryCategories);
    treeStoryCategories->setHeaderHidden(true);
    cmdAddStoryCategory = dbSettingsButton(QStringLiteral("Add Category"), fraStoryCategories);
    cmdStoryCategoryDetails = dbSettingsButton(QStringLiteral("Category Details"), fraStoryCategories);
    cmdStoryDeleteCategory = dbSettingsButton(QStringLiteral("Delete Category"), fraStoryCategories);
    auto *story = new QVBoxLayout(fraStoryCategories);
    story->addWidget(treeStoryCategories);
    story->addWidget(cmdAddStoryCategory);
    story->addWidget(cmdStoryCategoryDetails);
    story->addWidget(cmdStoryDeleteCategory);

    fraAudioCategories = new QGroupBox(QStringLiteral("Audio Categories"), page);
    treeAudioCategories = new QTreeWidget(fraAudioCategories);
    treeAudioCategories->setHeaderHidden(true);
    lblAudioCatsEditDesc = new QLabel(QStringLiteral("You can edit these Categories in Zephra Playout"), fraAudioCategories);
    lblAudioCatsEditDesc->setWordWrap(true);
    auto *audio = new QVBoxLayout(fraAudioCategories);
    audio->addWidget(treeAudioCategories);
    audio->addWidget(lblAudioCatsEditDesc);

    fraPriorities = new QGroupBox(QStringLiteral("Priorities:"), page);
    gridPriorities = new QTableWidget(kPriorityRows, 2, fraPriorities);
    gridPriorities->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Colour")});
    gridPriorities->verticalHeader()->hide();
    // The grid's built-in editing is off because gridPriorities_Click decides what a click does: a
    // name opens the line edit, a colour opens the chooser.
    gridPriorities->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridPriorities->setSelectionMode(QAbstractItemView::SingleSelection);
    gridPriorities->setFixedWidth(Twips::ToPixelsX(3300));
    // A new table has no item objects, and item() would return null. Every cell gets one here,
    // since the code that fills, checks and saves the priorities uses the items without a test.
    for (int row = 0; row < kPriorityRows; ++row) {
        gridPriorities->setItem(row, 0, new QTableWidgetItem);
        gridPriorities->setItem(row, 1, new QTableWidgetItem);
    }
    // As a child of the viewport, the editor shares the coordinates that visualItemRect returns,
    // so it can be placed straight over a cell.
    txtPriorityEntry = new QLineEdit(gridPriorities->viewport());
    txtPriorityEntry->hide();
    txtPriorityEntry->installEventFilter(this);
    // Qt counts rows from 0 while the click handler counts from 1 and keeps 0 for the header, so
    // the first priority arrives as row 1.
    connect(gridPriorities, &QTableWidget::cellClicked, this,
            [this](int row, int column) { gridPriorities_Click(row + 1, column); });
    connect(gridPriorities->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { gridPriorities_Click(0, column); });
    // Each keystroke goes straight into the current cell. The grid therefore holds the text at all
    // times, and closing the editor has nothing left to store.
    connect(txtPriorityEntry, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_loadingPriorityEntry)
            return;
        if (QTableWidgetItem *cell = gridPriorities->currentItem())
            cell->setText(text);
    });
    auto *priorities = new QVBoxLayout(fraPriorities);
    priorities->addWidget(gridPriorities);

    auto *layout = new QHBoxLayout(page);
    layout->addWidget(fraStoryCategories, 3);
    layout->addWidget(fraAudioCategories, 3);
    layout->addWidget(fraPriorities, 0);
    return page;
}

// Makes an option list that fills the given frame; the frame owns it as its Qt parent.
uListSettings *frmDatabaseSettings::optionList(QGroupBox *frame)
{
    auto *list = new uListSettings(frame);
    auto *place = new QVBoxLayout(frame);
    place->addWidget(list);
    return list;
}

QWidget *frmDatabaseSettings::buildStoriesTab()
{
    auto *page = new QWidget;
    fraWebFieldLimits = new QGroupBox(QStringLiteral("Web field limits:"), page);
    txtWebTitleWarnLimit = dbSettingsNumberBox(fraWebFieldLimits, 600);
    txtWebTitleHardLimit = dbSettingsNumberBox(fraWebFieldLimits, 600);
    txtWebSubTitleWarnLimit = dbSettingsNumberBox(fraWebFieldLimits, 600);
    txtWebSubTitleHardLimit = dbSettingsNumberBox(fraWebFieldLimits, 600);
    auto *limits = new QGridLayout(fraWebFieldLimits);
    limits->addWidget(new QLabel(QStringLiteral("Web Title: Warn if the number of characters is more than:")), 0, 0);
    limits->addWidget(txtWebTitleWarnLimit, 0, 1);
    limits->addWidget(new QLabel(QStringLiteral("and limit to:")), 0, 2);
    limits->addWidget(txtWebTitleHardLimit, 0, 3);
    limits->addWidget(new QLabel(QStringLiteral("Web Sub Title: Warn if the number of characters is more than:")), 1, 0);
    limits->addWidget(txtWebSubTitleWarnLimit, 1, 1);
    limits->addWidget(new QLabel(QStringLiteral("and limit to:")), 1, 2);
    limits->addWidget(txtWebSubTitleHardLimit, 1, 3);
    limits->setColumnStretch(4, 1);
    // All four boxes share one handler, so the lambda captures the box that changed.
    for (QLineEdit *box : {txtWebTitleWarnLimit, txtWebTitleHardLimit, txtWebSubTitleWarnLimit, txtWebSubTitleHardLimit})
        connect(box, &QLineEdit::textChanged, this, [this, box] { webLimitChanged(box); });

    fraTextOtherSettings = new QGroupBox(QStringLiteral("Other Settings:"), page);
    listTextSettings = optionList(fraTextOtherSettings);

    fraTextFonts = new QGroupBox(QStringLiteral("Story's Font style and type:"), page);
    auto *normalDesc = new QLabel(
        QStringLiteral("Both Zephra News and News Capture will initially set the font of stories as below:"), fraTextFonts);
    normalDesc->setWordWrap(true);
    // The two sample panes do more than show a font: on saving, readFontBack takes the chosen font
    // from them.
    ctlNormalFont = new uWebBrowser(fraTextFonts);
    ctlNormalFont->setFixedHeight(Twips::ToPixelsY(1000));
    cmdTextNormalFont = new uHoverButton(QStringLiteral("Font"), fraTextFonts);
    auto *highlightDesc = new QLabel(
        QStringLiteral("The following words in stories will be highlighted using the font shown:"), fraTextFonts);
    highlightDesc->setWordWrap(true);
    ctlHighlight = new uWebBrowser(fraTextFonts);
    cmdTextHighlightFont = new uHoverButton(QStringLiteral("Font"), fraTextFonts);
    cmdEditHighlightList = new uHoverButton(QStringLiteral("Edit list"), fraTextFonts);
    // Drawn as buttons: a flat caption does not read as one.
    for (uHoverButton *button : {cmdTextNormalFont, cmdTextHighlightFont, cmdEditHighlightList})
        button->setAutoRaise(false);
    connect(cmdTextNormalFont, &uHoverButton::clicked, this, &frmDatabaseSettings::cmdTextNormalFont_Click);
    connect(cmdTextHighlightFont, &uHoverButton::clicked, this, &frmDatabaseSettings::cmdTextHighlightFont_Click);
    connect(cmdEditHighlightList, &uHoverButton::clicked, this, &frmDatabaseSettings::cmdEditHighlightList_Click);
    auto *fonts = new QGridLayout(fraTextFonts);
    fonts->addWidget(normalDesc, 0, 0, 1, 2);
    fonts->addWidget(ctlNormalFont, 1, 0);
    fonts->addWidget(cmdTextNormalFont, 1, 1, Qt::AlignTop);
    fonts->addWidget(highlightDesc, 2, 0, 1, 2);
    // The list's two buttons one under the other beside it, not spread along its height.
    auto *highlightButtons = new QVBoxLayout;
    highlightButtons->addWidget(cmdTextHighlightFont);
    highlightButtons->addWidget(cmdEditHighlightList);
    highlightButtons->addStretch();
    fonts->addWidget(ctlHighlight, 3, 0);
    fonts->addLayout(highlightButtons, 3, 1);
    fonts->setColumnStretch(0, 1);

    auto *lower = new QHBoxLayout;
    lower->addWidget(fraTextOtherSettings, 1);
    lower->addWidget(fraTextFonts, 1);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(fraWebFieldLimits);
    layout->addLayout(lower, 1);
    return page;
}

QWidget *frmDatabaseSettings::buildAudioTab()
{
    auto *page = new QWidget;
    fraAudioOptions = new QGroupBox(QStringLiteral("Options:"), page);
    // The rows of this list come later, from fillTextAndAudioOptions; here only the empty list is
    // put in place.
    listAudioSettings = optionList(fraAudioOptions);
    // Changing an audio option has no effect until OK.

    fraUpdateCartRange = new QGroupBox(QStringLiteral("Zephra News Cart Ranges:"), page);
    txtUpdateCartRangeStart = dbSettingsNumberBox(fraUpdateCartRange, 1000);
    txtUpdateCartRangeEnd = dbSettingsNumberBox(fraUpdateCartRange, 1000);
    txtArchiveAudioStart = dbSettingsNumberBox(fraUpdateCartRange, 1000);
    txtArchiveAudioEnd = dbSettingsNumberBox(fraUpdateCartRange, 1000);
    auto *captureDesc = new QLabel(
        QStringLiteral("Zephra News Capture is automatically maintaining the carts in the range below and you should not "
                       "store any audio in this range as it will be automatically deleted when Capture needs more "
                       "storage space:"),
        fraUpdateCartRange);
    captureDesc->setWordWrap(true);
    // Starts with the text for a missing configuration; fillCaptureRange replaces it when both
    // ends of the range are stored.
    lblCaptureAudioRange = new QLabel(kCaptureNotConfigured, fraUpdateCartRange);
    auto *ranges = new QGridLayout(fraUpdateCartRange);
    ranges->addWidget(new QLabel(QStringLiteral("Zephra News will only update Carts in the range from:")), 0, 0);
    ranges->addWidget(txtUpdateCartRangeStart, 0, 1);
    ranges->addWidget(new QLabel(QStringLiteral("to:")), 0, 2);
    ranges->addWidget(txtUpdateCartRangeEnd, 0, 3);
    ranges->addWidget(new QLabel(QStringLiteral("Archived Audio will be moved into carts in the range:")), 1, 0);
    ranges->addWidget(txtArchiveAudioStart, 1, 1);
    ranges->addWidget(new QLabel(QStringLiteral("to:")), 1, 2);
    ranges->addWidget(txtArchiveAudioEnd, 1, 3);
    ranges->setColumnStretch(4, 1);
    ranges->addWidget(captureDesc, 2, 0, 1, 5);
    ranges->addWidget(lblCaptureAudioRange, 3, 0, 1, 5);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(fraAudioOptions, 1);
    layout->addWidget(fraUpdateCartRange);
    return page;
}

QWidget *frmDatabaseSettings::buildBulletinsTab()
{
    auto *page = new QWidget;
    // Builds a tree with its three buttons and hands them back through references to the pointers.
    // One lambda thus fills the members of both the destinations and the bulletin frame.
    const auto treeFrame = [page](const QString &caption, QTreeWidget *&tree, QPushButton *&add, QPushButton *&details,
                                  QPushButton *&remove) {
        auto *frame = new QGroupBox(caption, page);
        tree = new QTreeWidget(frame);
        tree->setHeaderHidden(true);
        add = dbSettingsButton(QStringLiteral("Add Category"), frame);
        details = dbSettingsButton(QStringLiteral("Category Details"), frame);
        remove = dbSettingsButton(QStringLiteral("Delete Category"), frame);
        auto *buttons = new QHBoxLayout;
        buttons->addWidget(add);
        buttons->addWidget(details);
        buttons->addWidget(remove);
        auto *layout = new QVBoxLayout(frame);
        layout->addWidget(tree);
        layout->addLayout(buttons);
        return frame;
    };
    fraDestinations = treeFrame(QStringLiteral("Destinations:"), treeDestinations, cmdAddDestination,
                                cmdEditDestination, cmdDeleteDestination);
    fraBulletinCategories = treeFrame(QStringLiteral("Bulletin Categories"), treeBulletinCategories,
                                      cmdAddBulletinCategory, cmdBulletinCategoryDetails, cmdBulletinDeleteCategory);

    fraSendTo = new QGroupBox(QStringLiteral("Send To Locations:"), page);
    lvwSendTo = new QTreeWidget(fraSendTo);
    lvwSendTo->setRootIsDecorated(false);
    lvwSendTo->setSelectionMode(QAbstractItemView::SingleSelection);
    // The filter lets the window see the list's resize events, on which fitColumns gives the path
    // column the space left over.
    lvwSendTo->installEventFilter(this);
    cmdAddSendTo = dbSettingsButton(QStringLiteral("Add Send-To Location"), fraSendTo);
    cmdEditSendTo = dbSettingsButton(QStringLiteral("Send-To Location Details"), fraSendTo);
    cmdDeleteSendTo = dbSettingsButton(QStringLiteral("Delete Send-To Location"), fraSendTo);
    auto *sendButtons = new QHBoxLayout;
    sendButtons->addWidget(cmdAddSendTo);
    sendButtons->addWidget(cmdEditSendTo);
    sendButtons->addWidget(cmdDeleteSendTo);
    sendButtons->addStretch();
    auto *sendTo = new QVBoxLayout(fraSendTo);
    sendTo->addWidget(lvwSendTo);
    sendTo->addLayout(sendButtons);

    auto *trees = new QHBoxLayout;
    trees->addWidget(fraDestinations);
    trees->addWidget(fraBulletinCategories);
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(trees, 3);
    layout->addWidget(fraSendTo, 2);
    return page;
}

QWidget *frmDatabaseSettings::buildAdvancedTab()
{
    auto *page = new QWidget;
    fraZephra5Database = new QGroupBox(QStringLiteral("Connection to Zephra v5 Database:"), page);
    lblZephra5Database = new QLabel(fraZephra5Database);
    lblZephra5Database->setObjectName(QStringLiteral("lblZephra5Database"));
    cmdClearZephra5Connection = dbSettingsButton(QStringLiteral("Choose a different Zephra 5 Database"), fraZephra5Database);
    connect(cmdClearZephra5Connection, &QPushButton::clicked, this, &frmDatabaseSettings::cmdClearZephra5Connection_Click);
    auto *link = new QGridLayout(fraZephra5Database);
    link->addWidget(new QLabel(QStringLiteral("Connected to Zephra v5 Database:")), 0, 0);
    link->addWidget(lblZephra5Database, 0, 1);
    link->addWidget(cmdClearZephra5Connection, 1, 0, 1, 2, Qt::AlignLeft);
    link->setColumnStretch(1, 1);

    // This box stands outside the frame it controls. Inside, it would be greyed along with the
    // frame and could not be ticked again.
    chkEnableEmail = new QCheckBox(QStringLiteral("Allow e-mails to be sent automatically by Zephra News"), page);
    fraEmail = new QGroupBox(page);
    lblemailserverDesc = new QLabel(QStringLiteral("E-Mail Server address:"), fraEmail);
    txtEmailServer = new QLineEdit(fraEmail);
    chkEmailLogin = new QCheckBox(QStringLiteral("E-Mail server  requires Username and Password:"), fraEmail);
    lblEmailUserNameDesc = new QLabel(QStringLiteral("Username:"), fraEmail);
    txtEmailUsername = new QLineEdit(fraEmail);
    lblEmailPasswordDesc = new QLabel(QStringLiteral("Password:"), fraEmail);
    txtEmailPassword = new QLineEdit(fraEmail);
    txtEmailPassword->setEchoMode(QLineEdit::Password);
    // toggled is raised by setChecked as well as by the user, but only when the state really
    // changes. Loading an unchanged state raises nothing, so DisplaySettings and fillImages also
    // call the handlers directly.
    connect(chkEnableEmail, &QCheckBox::toggled, this, &frmDatabaseSettings::chkEnableEmail_Click);
    connect(chkEmailLogin, &QCheckBox::toggled, this, &frmDatabaseSettings::chkEmailLogin_Click);
    for (QLineEdit *box : {txtEmailUsername, txtEmailPassword})
        connect(box, &QLineEdit::textChanged, this, [this] { cmdOK->setEnabled(true); });
    auto *email = new QGridLayout(fraEmail);
    email->addWidget(lblemailserverDesc, 0, 0);
    email->addWidget(txtEmailServer, 0, 1, 1, 3);
    email->addWidget(chkEmailLogin, 1, 0, 1, 4);
    email->addWidget(lblEmailUserNameDesc, 2, 0);
    email->addWidget(txtEmailUsername, 2, 1, 1, 3);
    email->addWidget(lblEmailPasswordDesc, 3, 0);
    email->addWidget(txtEmailPassword, 3, 1, 1, 3);

    fraImageAttachments = new QGroupBox(page);
    // Here the switch sits inside its own frame, so chkDisplayImages_Click greys the other
    // controls one by one and leaves the frame enabled.
    chkDisplayImages = new QCheckBox(QStringLiteral("Allow Images to be attached to Stories:"), fraImageAttachments);
    chkMaxNumberImages = new QCheckBox(QStringLiteral("Maximum number images:"), fraImageAttachments);
    txtImagesMax = dbSettingsNumberBox(fraImageAttachments, 600);
    chkRestrictImageSize = new QCheckBox(QStringLiteral("Restrict image size to:"), fraImageAttachments);
    txtImageWidth = dbSettingsNumberBox(fraImageAttachments, 750);
    lblImageWidthDesc = new QLabel(QStringLiteral("wide by"), fraImageAttachments);
    txtImageHeight = dbSettingsNumberBox(fraImageAttachments, 750);
    lblImageHeightDesc = new QLabel(QStringLiteral("pixels high."), fraImageAttachments);
    lblImageBackcolour = new QLabel(QStringLiteral("Background Colour:"), fraImageAttachments);
    picImageBackcolour = new QLabel(fraImageAttachments);
    picImageBackcolour->setAutoFillBackground(true);
    picImageBackcolour->setFrameShape(QFrame::Box);
    picImageBackcolour->setFixedSize(Twips::ToPixelsX(600), Twips::ToPixelsY(300));
    cmdImageBackcolour = dbSettingsButton(QStringLiteral("..."), fraImageAttachments);
    cmdImageBackcolour->setFixedWidth(Twips::ToPixelsX(450));
    connect(chkDisplayImages, &QCheckBox::toggled, this, &frmDatabaseSettings::chkDisplayImages_Click);
    connect(chkMaxNumberImages, &QCheckBox::toggled, this, &frmDatabaseSettings::chkMaxNumberImages_Click);
    connect(chkRestrictImageSize, &QCheckBox::toggled, this, &frmDatabaseSettings::chkRestrictImageSize_Click);
    connect(cmdImageBackcolour, &QPushButton::clicked, this, &frmDatabaseSettings::cmdImageBackcolour_Click);
    auto *images = new QGridLayout(fraImageAttachments);
    images->addWidget(chkDisplayImages, 0, 0, 1, 5);
    images->addWidget(chkMaxNumberImages, 1, 0);
    images->addWidget(txtImagesMax, 1, 1);
    images->addWidget(chkRestrictImageSize, 2, 0);
    images->addWidget(txtImageWidth, 2, 1);
    images->addWidget(lblImageWidthDesc, 2, 2);
    images->addWidget(txtImageHeight, 2, 3);
    images->addWidget(lblImageHeightDesc, 2, 4);
    auto *colourRow = new QHBoxLayout;
    colourRow->addWidget(lblImageBackcolour);
    colourRow->addWidget(picImageBackcolour);
    colourRow->addWidget(cmdImageBackcolour);
    colourRow->addStretch();
    images->addLayout(colourRow, 3, 0, 1, 5);
    images->setColumnStretch(5, 1);

    fraAdvancedOptions = new QGroupBox(QStringLiteral("Advanced Options:"), page);
    ctlAdvanced = optionList(fraAdvancedOptions);

    for (QLineEdit *box : {txtEmailServer, txtEmailUsername, txtEmailPassword})
        box->installEventFilter(this);

    auto *left = new QVBoxLayout;
    left->addWidget(fraZephra5Database);
    left->addWidget(chkEnableEmail);
    left->addWidget(fraEmail);
    left->addStretch();
    auto *right = new QVBoxLayout;
    right->addWidget(fraImageAttachments);
    right->addWidget(fraAdvancedOptions, 1);
    auto *layout = new QHBoxLayout(page);
    layout->addLayout(left, 1);
    layout->addLayout(right, 1);
    return page;
}

// --- opening --------------------------------------------------------------------------------------

bool frmDatabaseSettings::DisplaySettings(cNewsDBSettings *Settings, const QString &basePath)
{
    // Fills every tab, runs the window and saves if it was not cancelled. The settings object is
    // borrowed: m_settings points to it only for the length of this call, and it must outlive the
    // call.
    dbSettingsLog(QStringLiteral("Start frmDatabaseSettings:DisplaySettings"), qnIndent);
    if (!Settings) {
        dbSettingsLog(QStringLiteral("Exit frmDatabaseSettings:DisplaySettings - No Settings Object"), qnOutdent);
        return false;
    }
    m_settings = Settings;
    m_basePath = basePath;
    m_cancelled = false;
    // The window object may be shown more than once, so it is brought back to the first tab.
    tbsOptions->setCurrentIndex(kTabCategories);
    cNewsDB *news = m_settings->NewsDB();

    fillPlayoutLink();

    chkEnableEmail->setChecked(m_settings->EmailEnabled());
    txtEmailServer->setText(m_settings->EmailServer());
    chkEmailLogin->setChecked(m_settings->EmailServerLogin());
    txtEmailUsername->setText(m_settings->EmailUserName());
    txtEmailPassword->setText(m_settings->EmailPassword());
    // Called even if the tick did not change, so that the e-mail boxes are enabled or greyed to
    // suit the values just loaded.
    chkEnableEmail_Click();

    dbSettingsLog(QStringLiteral("Copying Story Categories"));
    // The trees are edited as copies, so Cancel needs no undo. Without a news database the copy is
    // made from null, the tree stays empty, and cmdOK_Click then refuses to close for want of a
    // category.
    WorkingStoryCategories = CopyDirectory(news ? news->StoryCategories().get() : nullptr);
    UpdateStoryCategories();
    dbSettingsLog(QStringLiteral("Copying Audio Categories"));
    WorkingAudioCategories = CopyDirectory(news ? news->AudioCategories().get() : nullptr);
    UpdateAudioCategories();
    dbSettingsLog(QStringLiteral("Copying Bulletin Categories"));
    WorkingBulletinCategories = CopyDirectory(news ? news->BulletinCategories().get() : nullptr);
    UpdateBulletinCategories();
    dbSettingsLog(QStringLiteral("Copying Destinations"));
    WorkingDestinations = CopyDirectory(news ? news->Destinations().get() : nullptr);
    UpdateDestinations();

    fillPriorities();
    fillSendToColumns();
    if (news)
        SendToList = news->GetSendToLocations(nitUnknown);
    UpdateSendToLocations();

    dbSettingsLog(QStringLiteral("Setting Caption"));
    QString folder = news && news->DatabaseInfo() ? news->DatabaseInfo()->DatabaseLocation() : QString();
    // Trailing separators are cut from the folder for the caption, so /data/news/ shows as
    // /data/news. The size test keeps a lone / from being emptied.
    while (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))))
        folder.chop(1);
    setWindowTitle(QStringLiteral("News Database Settings - ") + folder);

    fillNormalFont();
    HighlightWordList = m_settings->HighlightWords();
    // The style is copied by value, so choosing another highlight font leaves the settings' own
    // object as it was until saving.
    HighlightFontStyle = *m_settings->StoryHighlightFont();
    DisplayHighlightWords();

    txtWebTitleWarnLimit->setText(QString::number(m_settings->WebTitleWarnChars()));
    txtWebTitleHardLimit->setText(QString::number(m_settings->WebTitleLimitChars()));
    txtWebSubTitleWarnLimit->setText(QString::number(m_settings->WebSubTitleWarnChars()));
    txtWebSubTitleHardLimit->setText(QString::number(m_settings->WebSubTitleLimitChars()));

    fillTextAndAudioOptions();

    txtUpdateCartRangeStart->setText(QString::number(m_settings->AlterAudioRangeStart()));
    txtUpdateCartRangeEnd->setText(QString::number(m_settings->AlterAudioRangeEnd()));
    txtArchiveAudioStart->setText(QString::number(m_settings->ArchiveAudioRangeStart()));
    txtArchiveAudioEnd->setText(QString::number(m_settings->ArchiveAudioRangeEnd()));

    // These three run after the plain boxes, but still before the window appears, so the user sees
    // it only when complete.
    fillCaptureRange();
    fillImages();
    fillAdvancedOptions();

    dbSettingsLog(QStringLiteral("Displaying Window"));
    cmdOK->setEnabled(true);
    exec();
    // cmdOK_Click clears the flag only after its checks pass, so what is saved here has been
    // checked.
    if (!m_cancelled)
        saveEverything();
    m_settings = nullptr;
    SendToList.clear();
    dbSettingsLog(QStringLiteral("Finish frmDatabaseSettings:DisplaySettings"), qnOutdent);
    return false;
}

// Shows which playout database this news database is linked to. Without a playout system the name
// is empty, no look-up is made, and the label says Unknown with empty quotes.
void frmDatabaseSettings::fillPlayoutLink()
{
    cNewsDB *news = m_settings->NewsDB();
    PlaySysGeneral *playout = news ? news->ZephraDatabase() : nullptr;
    const QString location = playout ? playout->GetLocation(6) : QString();
    const QString connectText = playout ? playout->GetLocation(8) : QString();
    const QString name = playout ? playout->GetLocation(10) : QString();
    // A look-up only: showing the label must never make a database.
    DatabaseChooser chooser;
    const std::shared_ptr<NewsDatabaseInfo> info =
        name.isEmpty() ? nullptr : chooser.Databases().GetDatabaseInfo(location, connectText, name, true);
    if (info)
        lblZephra5Database->setText(QStringLiteral(" ") + info->StationName());
    else
        lblZephra5Database->setText(QStringLiteral(" (Unknown - '") + name + QStringLiteral("')"));
    // cmdClearZephra5Connection_Click greys this button, so it is enabled again on each opening.
    cmdClearZephra5Connection->setEnabled(true);
}

// Loads the priorities into the nine grid rows. A fresh empty root stands in when there is nothing
// to copy, because savePriorities uses WorkingPriorities without a null test.
void frmDatabaseSettings::fillPriorities()
{
    cNewsDB *news = m_settings->NewsDB();
    WorkingPriorities = CopyDirectory(news ? news->StoryPriorities().get() : nullptr);
    if (!WorkingPriorities)
        WorkingPriorities = std::make_unique<CategoryItem>();
    gridPriorities->setUpdatesEnabled(false);
    // The array is indexed by the row number from 1, so slot 0 is not used. It is emptied first so
    // that no colour from an earlier opening remains.
    m_priorityColours.fill(std::nullopt);
    for (int row = 1; row <= kPriorityRows; ++row) {
        QString name;
        std::optional<qint32> colour;
        // A priority is found by its item number, not by its position among the children. If the
        // children are numbered 2 and 5, rows 2 and 5 are filled and the others stay blank.
        for (int position = 1; position <= WorkingPriorities->ChildCount(); ++position) {
            const CategoryItem *priority = WorkingPriorities->Child(position);
            if (priority->ItemNumber() != row)
                continue;
            name = priority->Description().trimmed();
            // A nameless priority gets no colour, so its row looks the same as an unused one.
            if (!name.isEmpty())
                colour = priority->BackColour();
            break;
        }
        gridPriorities->item(row - 1, 0)->setText(name);
        setPriorityColour(row, colour);
    }
    gridPriorities->setCurrentCell(0, 0);
    gridPriorities->setUpdatesEnabled(true);
}

// Keeps the stored colour and the painted cell in step, so colours should be changed through here
// only. No colour gives an empty brush, which clears the cell's background.
void frmDatabaseSettings::setPriorityColour(int row, std::optional<qint32> colour)
{
    m_priorityColours[size_t(row)] = colour;
    QTableWidgetItem *cell = gridPriorities->item(row - 1, 1);
    cell->setBackground(colour ? QBrush(ColourFromValue(*colour)) : QBrush());
}

// Clears the list, names its five columns and gives them starting widths in twips; fitColumns then
// works out the last one.
void frmDatabaseSettings::fillSendToColumns()
{
    lvwSendTo->clear();
    lvwSendTo->setHeaderLabels({QStringLiteral("Description"), QStringLiteral("Items"), QStringLiteral("FileType"),
                                QStringLiteral("Format"), QStringLiteral("Path")});
    const int widths[] = {1800, 800, 1200, 1500, 1000};
    for (int column = 0; column < 5; ++column)
        lvwSendTo->setColumnWidth(column, Twips::ToPixelsX(widths[column]));
    fitColumns();
}

// Shares out the width of the send-to list and of the priorities grid. It runs when the list is
// set up, when it is refilled and on each resize of it.
void frmDatabaseSettings::fitColumns()
{
    if (!lvwSendTo || !gridPriorities)
        return;
    // The path column gets what the other columns leave, less a margin. With a list 9000 twips
    // wide and the starting widths of 1800, 800, 1200 and 1500, that is 9000 - 315 - 5300 = 3385
    // twips.
    const int path = lvwSendTo->width() - Twips::ToPixelsX(315) - GetOtherColumnsWidth(lvwSendTo, 5);
    // When the list is too narrow the result is zero or below, and the column keeps the width it
    // has.
    if (path > 0)
        lvwSendTo->setColumnWidth(4, path);
    // The grid is 3300 twips wide, so the name column gets about 3300 - 900 - 240 = 2160.
    gridPriorities->setColumnWidth(1, Twips::ToPixelsX(900));
    gridPriorities->setColumnWidth(0, gridPriorities->width() - Twips::ToPixelsX(900) - Twips::ToPixelsX(240));
}

// Puts a sample sentence in the normal font pane and dresses it in the story font from the
// settings.
void frmDatabaseSettings::fillNormalFont()
{
    ctlNormalFont->SetPlainText(QStringLiteral("Normal stories will appear in this Font"));
    const FontStyle *font = m_settings->StoryBodyFont();
    // With no font name stored, the pane keeps its own font, and that is the one readFontBack will
    // save.
    if (!font->FontName().isEmpty()) {
        ctlNormalFont->RefreshFont();
        ctlNormalFont->SetFontName(font->FontName());
        ctlNormalFont->SetFontBold(font->Bold());
        ctlNormalFont->SetFontItalic(font->Italic());
        ctlNormalFont->SetFontSize(font->Size());
        ctlNormalFont->SetFontUnderLine(font->UnderLine());
        ctlNormalFont->SetFontStrikeThru(font->StrikeThru());
        ctlNormalFont->SetFontColour(font->TextColour());
        ctlNormalFont->SetHTMLText(ctlNormalFont->HTMLText());
    }
    ctlNormalFont->Document()->setDocumentMargin(0);
}

// Shows the cart range that News Capture keeps for itself, which this window only reads. A start
// of 5000 and an end of 5999 give From Cart 5000 to 5999; if either is missing or below 1, the
// text for a missing configuration stays.
void frmDatabaseSettings::fillCaptureRange()
{
    lblCaptureAudioRange->setText(kCaptureNotConfigured);
    const qint32 start = m_settings->DatabaseSetting(QStringLiteral("Audio.CaptureRangeStart"), 0).toInt();
    if (start < 1)
        return;
    const qint32 end = m_settings->DatabaseSetting(QStringLiteral("Audio.CaptureRangeEnd"), 0).toInt();
    if (end > 0)
        lblCaptureAudioRange->setText(QStringLiteral("From Cart %1 to %2").arg(start).arg(end));
}

void frmDatabaseSettings::fillImages()
{
    chkDisplayImages->setChecked(m_settings->DisplayImagesPanel());
    // A maximum below 1 means no limit, shown as an unticked box. The 3 beside it is only a
    // suggestion, and saveEverything stores 0 as long as the box is not ticked.
    if (m_settings->MaxImages() < 1) {
        chkMaxNumberImages->setChecked(false);
        txtImagesMax->setText(QStringLiteral("3"));
    } else {
        chkMaxNumberImages->setChecked(true);
        txtImagesMax->setText(QString::number(m_settings->MaxImages()));
    }
    chkDisplayImages_Click();
    chkRestrictImageSize->setChecked(m_settings->FixedImageSize());
    txtImageWidth->setText(QString::number(m_settings->ImageWidth()));
    txtImageHeight->setText(QString::number(m_settings->ImageHeight()));
    // The colour has to be set before chkRestrictImageSize_Click, which paints the swatch from it.
    ChosenImageBackColour = m_settings->ImageBackColour();
    chkRestrictImageSize_Click();
}

// --- displays -------------------------------------------------------------------------------------

void frmDatabaseSettings::UpdateStoryCategories()
{
    // updateTree leaves the root as the current node; the click handling is then run for it by
    // hand, as if the user had clicked there. The current item is null if there was no tree to
    // show.
    updateTree(treeStoryCategories, WorkingStoryCategories.get(), QStringLiteral("scat"), 1,
               QStringLiteral("UpdateStoryCategories"), QStringLiteral("Preparing SCAT Boxes"));
    categoryNodeClick(TreeKind::Story, treeStoryCategories->currentItem());
}

// No click handling follows here, unlike the other three trees, since audio categories cannot be
// edited in this window.
void frmDatabaseSettings::UpdateAudioCategories()
{
    updateTree(treeAudioCategories, WorkingAudioCategories.get(), QStringLiteral("acat"), 2,
               QStringLiteral("UpdateAudioCategories"), QStringLiteral("Preparing acat boxes"));
}

void frmDatabaseSettings::UpdateBulletinCategories()
{
    updateTree(treeBulletinCategories, WorkingBulletinCategories.get(), QStringLiteral("bcat"), 1,
               QStringLiteral("UpdateBulletinCategories"), QStringLiteral("Preparing bcat boxes"));
    categoryNodeClick(TreeKind::Bulletin, treeBulletinCategories->currentItem());
}

void frmDatabaseSettings::UpdateDestinations()
{
    updateTree(treeDestinations, WorkingDestinations.get(), QStringLiteral("dcat"), 1,
               QStringLiteral("UpdateDestinations"), QStringLiteral("Preparing dcat boxes"));
    categoryNodeClick(TreeKind::Destination, treeDestinations->currentItem());
}

// Rebuilds one tree from its working copy. Clearing deletes all nodes, so no QTreeWidgetItem
// pointer from before may be used afterwards, and the former selection is replaced by the root.
void frmDatabaseSettings::updateTree(QTreeWidget *tree, const CategoryItem *root, const QString &prefix, int shape,
                                     const QString &name, const QString &preparing)
{
    dbSettingsLog(QStringLiteral("Start frmDatabaseSettings:") + name, qnIndent);
    dbSettingsLog(preparing);
    // The icons are drawn before any node is made, because AddCategoryNode looks each one up in
    // imgSmall by its key.
    CreateCategoryIcons(root, prefix, shape, picColourRenderer, &imgSmall, 0);
    tree->clear();
    if (root) {
        QTreeWidgetItem *top = AddCategoryNode(tree, nullptr, prefix, root);
        top->setExpanded(true);
        tree->setCurrentItem(top);
    }
    dbSettingsLog(QStringLiteral("Finish frmDatabaseSettings:") + name, qnOutdent);
}

// Adds a node for the item and then, by calling itself, one for each child, so the whole branch
// appears in the order of the category tree. The new node is returned, which gives updateTree the
// root.
QTreeWidgetItem *frmDatabaseSettings::AddCategoryNode(QTreeWidget *tree, QTreeWidgetItem *parentNode,
                                                      const QString &prefix, const CategoryItem *item)
{
    const QString imageKey = GetCategoryIconKey(item, prefix, &imgSmall);
    QTreeWidgetItem *node = parentNode ? new QTreeWidgetItem(parentNode) : new QTreeWidgetItem(tree);
    // The node carries the item number as a key and not a pointer to the category: item 12 is
    // stored as c12.
    node->setData(0, Qt::UserRole, QStringLiteral("c") + QString::number(item->ItemNumber()));
    node->setText(0, item->Description());
    node->setIcon(0, imgSmall.Icon(imageKey));
    // The root, and any item in the standard text colour, keep the colour of the widget's own
    // palette.
    if (parentNode && item->ForeColour() != CategoryItem::SystemWindowText)
        node->setForeground(0, ColourFromValue(item->ForeColour()));
    node->setExpanded(true);
    for (int position = 1; position <= item->ChildCount(); ++position)
        AddCategoryNode(tree, node, prefix, item->Child(position));
    return node;
}

// Rebuilds the list from SendToList, one row per location and in the same order.
void frmDatabaseSettings::UpdateSendToLocations()
{
    lvwSendTo->clear();
    for (const std::shared_ptr<cSendTo> &location : SendToList) {
        auto *row = new QTreeWidgetItem(lvwSendTo);
        row->setText(0, location->Description());
        row->setText(1, location->ItemTypeDescription());
        row->setText(2, location->FileTypeDescription());
        // Only audio sent as an audio file has a format to describe; the format column of other
        // rows stays empty.
        if (location->ItemType() == nitAudio && location->FileType() == sftAudioFile) {
            AudioFormatClass format;
            format.SetFormatText(location->FormatString());
            row->setText(3, format.FormatDescription());
        }
        row->setText(4, location->Filepath());
    }
    // The format descriptions are long; the path takes what is left.
    if (!SendToList.empty()) {
        lvwSendTo->resizeColumnToContents(3);
        fitColumns();
    }
}

// Shows the highlight words in the highlight font, one word to a line. SetPlainText replaces the
// whole text, so the font is applied after it, from HighlightFontStyle.
void frmDatabaseSettings::DisplayHighlightWords()
{
    dbSettingsLog(QStringLiteral("Start frmDatabaseSettings:DisplayHighlightWords"), qnIndent);
    // The words are held as one string parted by bars: fire|flood appears as two lines. An empty
    // list is shown as a single blank.
    QString text = HighlightWordList.isEmpty() ? QStringLiteral(" ") : HighlightWordList;
    text.replace(QLatin1Char('|'), QStringLiteral("\r\n"));
    ctlHighlight->SetPlainText(text);
    if (!HighlightFontStyle.FontName().isEmpty()) {
        ctlHighlight->RefreshFont();
        ctlHighlight->SetFontName(HighlightFontStyle.FontName());
        ctlHighlight->SetFontBold(HighlightFontStyle.Bold());
        ctlHighlight->SetFontItalic(HighlightFontStyle.Italic());
        ctlHighlight->SetFontSize(HighlightFontStyle.Size());
        ctlHighlight->SetFontUnderLine(HighlightFontStyle.UnderLine());
        ctlHighlight->SetFontStrikeThru(HighlightFontStyle.StrikeThru());
        ctlHighlight->SetFontColour(HighlightFontStyle.TextColour());
    }
    ctlHighlight->Document()->setDocumentMargin(0);
    ctlHighlight->RefreshFont();
    // The style is read back from the pane, so the member holds the font that is really on view,
    // even when none was stored.
    HighlightFontStyle = ctlHighlight->DisplayFont();
    dbSettingsLog(QStringLiteral("Finish frmDatabaseSettings:DisplayHighlightWords"), qnOutdent);
}

// Cuts a limit to 254 as it is typed: 300 becomes 254 at once. The setText call raises textChanged
// again, but 254 is not above the maximum, so the second call ends it. Too small a value is left
// for saving to correct, since a box may be empty while the user is typing.
void frmDatabaseSettings::webLimitChanged(QLineEdit *box)
{
    if (BoxNumber(box->text()) > kWebLimitMaximum)
        box->setText(QString::number(kWebLimitMaximum));
}

// Reads the number at the start of a text and ignores the rest: 12abc gives 12, and an empty box
// or plain words give 0. Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. The
// category editor uses it as well for its hours.
qint32 frmDatabaseSettings::BoxNumber(const QString &text)
{
    // Accepts leading blanks, a sign and a decimal point, but no exponent or thousands separator:
    // 1e3 and 1,200 both give 1.
    static const QRegularExpression leading(QStringLiteral("^\\s*([+-]?(\\d+\\.?\\d*|\\.\\d+))"));
    const QRegularExpressionMatch match = leading.match(text);
    if (!match.hasMatch())
        return 0;
    // nearbyint rounds a half to the even neighbour in the default rounding mode.
    const double value = std::nearbyint(match.captured(1).toDouble());
    // The value is limited while still a double, because converting one that does not fit in 32
    // bits is undefined. A text of 99999999999 gives 2147483647.
    const double limit = double(std::numeric_limits<qint32>::max());
    return qint32(std::clamp(value, -limit, limit));
}

// --- the playout link -----------------------------------------------------------------------------

void frmDatabaseSettings::cmdClearZephra5Connection_Click()
{
    // No is the preset answer, so pressing Enter by reflex keeps the link.
    const PromptAnswer answer = platform::Prompter().show(
        QStringLiteral("Are you sure you want to change the Zephra v5 database that this database is connected to?\n\n"
                       "You will need to restart this application to choose the new Zephra v5 Database to connect to"),
        PromptButtons::YesNo, PromptIcon::Question, QString(), this, platform::PromptDefault::Second);
    if (answer != PromptAnswer::Yes)
        return;
    // The link is emptied in the settings object right here and does not wait for saveEverything.
    // The greyed button then prevents a second clearing during the same opening.
    m_settings->SetDatabaseSetting(QStringLiteral("Zephra5Database"), QString(), QString());
    lblZephra5Database->setText(QStringLiteral(" (Cleared, need to restart to choose new Database)"));
    cmdClearZephra5Connection->setEnabled(false);
    cmdOK->setEnabled(true);
}

// --- OK, Cancel and the close box -----------------------------------------------------------------

bool frmDatabaseSettings::failCheck(const QString &message, int tab, QWidget *focus)
{
    // The tab comes forward before the message, so the user sees the page it speaks of; a negative
    // number leaves the current tab. The focus moves last, once the message box has closed.
    if (tab >= 0)
        tbsOptions->setCurrentIndex(tab);
    platform::Prompter().show(message, PromptButtons::Ok, PromptIcon::Exclamation, QString(), this);
    if (focus)
        focus->setFocus();
    return false;
}

// Runs the checks in a fixed order and stops at the first failure, so the user gets one message at
// a time and the window stays open. Nothing is saved here: closing with m_cancelled false is what
// makes DisplaySettings save.
void frmDatabaseSettings::cmdOK_Click()
{
    if (!WorkingStoryCategories || WorkingStoryCategories->ChildCount() == 0) {
        failCheck(QStringLiteral("You must create at least 1 Story Category!"), -1);
        return;
    }
    if (!WorkingBulletinCategories || WorkingBulletinCategories->ChildCount() == 0) {
        failCheck(QStringLiteral("You must create at least 1 Bulletin Category!"), -1);
        return;
    }
    // One named row is enough, and a name made of blanks does not count. The grid is the source
    // here, as WorkingPriorities is not brought up to date until saving.
    bool anyPriority = false;
    for (int row = 0; row < kPriorityRows; ++row)
        anyPriority = anyPriority || !gridPriorities->item(row, 0)->text().trimmed().isEmpty();
    if (!anyPriority) {
        failCheck(QStringLiteral("You must create at least 1 Priority!"), -1);
        return;
    }
    if (chkEnableEmail->isChecked()) {
        if (txtEmailServer->text().trimmed().isEmpty()) {
            failCheck(QStringLiteral("You must enter the name or IP address of an SMTP e-mail server"), kTabAdvanced);
            return;
        }
        // A user name is asked for only if the server needs a login; an empty password is let
        // through.
        if (chkEmailLogin->isChecked() && txtEmailUsername->text().trimmed().isEmpty()) {
            failCheck(QStringLiteral("You must enter the Username required by your e-mail server"), -1);
            return;
        }
    }
    cNewsDB *news = m_settings ? m_settings->NewsDB() : nullptr;
    PlaySysAudio *audio = news ? news->PlayoutSysAudio() : nullptr;
    // The update range matters only with a playout audio system and at least one of these two
    // options switched on; otherwise its boxes are not checked.
    if (audio && (audioOption(QStringLiteral("Audio.UpdateAudioWithStoryDetails"))
                  || audioOption(QStringLiteral("Audio.DeleteStoryAudio")))) {
        const QString highest = audio->MaxMediaIDText();
        if (!audio->IsValidMediaID(txtUpdateCartRangeStart->text())) {
            failCheck(QStringLiteral("Your Start Cart for your update range must be from 1 to ") + highest, kTabAudio);
            return;
        }
        if (!audio->IsValidMediaID(txtUpdateCartRangeEnd->text())) {
            failCheck(QStringLiteral("Your End Cart for your update range must be from 1 to ") + highest, kTabAudio);
            return;
        }
        // The end cart must lie between the start cart and the highest cart. With a start of 1000,
        // an end of 900 is refused.
        if (!audio->IsMediaIdInRange(txtUpdateCartRangeEnd->text(), txtUpdateCartRangeStart->text(), highest)) {
            failCheck(QStringLiteral("Your End Cart in your update range must be higher than your Start Cart"), kTabAudio);
            return;
        }
    }
    // The number is needed only while images are allowed and a maximum is wanted; an empty box
    // reads as 0 and is refused.
    if (dbSettingsTicked(chkDisplayImages) && dbSettingsTicked(chkMaxNumberImages) && BoxNumber(txtImagesMax->text()) <= 0) {
        failCheck(QStringLiteral("You have not specified the maximum number of images allowed to be attached to Stories."),
                  kTabAdvanced, txtImagesMax);
        return;
    }
    if (dbSettingsTicked(chkRestrictImageSize)
        && (BoxNumber(txtImageHeight->text()) <= 0 || BoxNumber(txtImageWidth->text()) <= 0)) {
        failCheck(QStringLiteral("You must specify a width and height for images"), kTabAdvanced);
        return;
    }
    m_cancelled = false;
    done(QDialog::Accepted);
}

// Ends the modal loop with the flag set, and DisplaySettings then skips the saving.
void frmDatabaseSettings::cmdCancel_Click()
{
    m_cancelled = true;
    done(QDialog::Rejected);
}

// QDialog comes here for Escape and the close box. Both must set m_cancelled, or DisplaySettings
// would save as after an OK.
void frmDatabaseSettings::reject()
{
    cmdCancel_Click();
}

// --- saving ---------------------------------------------------------------------------------------

void frmDatabaseSettings::saveEverything()
{
    // Writes the working copies to the database tables, moves the remaining controls into the
    // settings object, and lets that object save itself at the end. m_settings must still be set,
    // so DisplaySettings calls this before it drops the pointer.
    ScopedCursor hourglass(Qt::WaitCursor);
    cNewsDB *news = m_settings->NewsDB();

    m_settings->SetEmailEnabled(chkEnableEmail->isChecked());
    m_settings->SetEmailServer(txtEmailServer->text().trimmed());
    m_settings->SetEmailServerLogin(dbSettingsTicked(chkEmailLogin));
    m_settings->SetEmailUserName(txtEmailUsername->text().trimmed());
    // A password is kept as typed: blanks at its ends are part of it.
    m_settings->SetEmailPassword(txtEmailPassword->text());

    // Without an open connection the tables are skipped, but the settings below are still taken
    // over and saved.
    platform::DbConnection *connection = news && news->ADOConnection() ? news->ADOConnection().get() : nullptr;
    if (connection) {
        SaveDirectoryTableADO(connection, QStringLiteral("StoryCategories"), 0, WorkingStoryCategories.get(), true, false, true);
        SaveDirectoryTableADO(connection, QStringLiteral("BulletinCategories"), 0, WorkingBulletinCategories.get(), true,
                              false, true);
        SaveDirectoryTableADO(connection, QStringLiteral("Destinations"), 0, WorkingDestinations.get(), true, false, true);
        // The news database is told to update its trees only after the three tables hold the new
        // categories.
        news->UpdateCategoryTree();
        savePriorities();
        news->SaveSendToLocations(SendToList);
    }

    m_settings->SetHighlightWords(HighlightWordList);
    // The fonts come from the sample panes, which show the user's last choice.
    readFontBack(ctlNormalFont, m_settings->StoryBodyFont());
    readFontBack(ctlHighlight, m_settings->StoryHighlightFont());

    readTextOptions();

    // Forces a limit into the range from 1 to the given maximum, so an empty box, which reads as
    // 0, is saved as 1. The result is at most 254 and fits in 16 bits.
    const auto limit = [](const QLineEdit *box, qint32 maximum) {
        return qint16(GeneralFunctions::Clamp(BoxNumber(box->text()), 1, maximum));
    };
    // The hard limit is set before the warning, which is then held at or below it: a limit of 50
    // and a warning of 60 are saved as 50 and 50. The other order would compare the warning with
    // the old limit.
    m_settings->SetWebTitleLimitChars(limit(txtWebTitleHardLimit, kWebLimitMaximum));
    m_settings->SetWebTitleWarnChars(limit(txtWebTitleWarnLimit, m_settings->WebTitleLimitChars()));
    m_settings->SetWebSubTitleLimitChars(limit(txtWebSubTitleHardLimit, kWebLimitMaximum));
    m_settings->SetWebSubTitleWarnChars(limit(txtWebSubTitleWarnLimit, m_settings->WebSubTitleLimitChars()));

    readAudioOptions();

    m_settings->SetAlterAudioRangeStart(BoxNumber(txtUpdateCartRangeStart->text()));
    m_settings->SetAlterAudioRangeEnd(BoxNumber(txtUpdateCartRangeEnd->text()));
    m_settings->SetArchiveAudioRangeStart(BoxNumber(txtArchiveAudioStart->text()));
    m_settings->SetArchiveAudioRangeEnd(BoxNumber(txtArchiveAudioEnd->text()));

    // An unticked box is stored as 0, which fillImages reads as no limit. The number is held to
    // 32767 because the setting has 16 bits and a larger one would not survive the cast.
    m_settings->SetMaxImages(dbSettingsTicked(chkMaxNumberImages)
                                 ? qint16(GeneralFunctions::Clamp(BoxNumber(txtImagesMax->text()), 0, 32767))
                                 : qint16(0));
    m_settings->SetDisplayImagesPanel(dbSettingsTicked(chkDisplayImages));
    m_settings->SetFixedImageSize(dbSettingsTicked(chkRestrictImageSize));
    m_settings->SetImageWidth(BoxNumber(txtImageWidth->text()));
    m_settings->SetImageHeight(BoxNumber(txtImageHeight->text()));
    m_settings->SetImageBackColour(ChosenImageBackColour);

    readAdvancedOptions();
    // Comes after all the setters, so that one save covers every change made above.
    m_settings->SaveSettings(true);

    platform::Prompter().show(
        QStringLiteral("NOTE: If you have any other Zephra News or Zephra News Capture workstations, you should restart "
                       "them now so they can read the new settings from the database."),
        PromptButtons::Ok, PromptIcon::Information, QString(), this);
}

// Carries the grid into WorkingPriorities and saves that tree. It uses the database connection
// without a test, so it may be called only when there is one, as saveEverything makes sure.
void frmDatabaseSettings::savePriorities()
{
    cNewsDB *news = m_settings->NewsDB();
    for (int row = 1; row <= kPriorityRows; ++row) {
        const QString name = gridPriorities->item(row - 1, 0)->text();
        CategoryItem *priority = nullptr;
        // Looks for the child whose item number equals the row and stops at the first; the pointer
        // stays null if the row had no priority before.
        for (int position = 1; position <= WorkingPriorities->ChildCount() && !priority; ++position) {
            if (WorkingPriorities->Child(position)->ItemNumber() == row)
                priority = WorkingPriorities->Child(position);
        }
        if (name.trimmed().isEmpty()) {
            if (priority)
                WorkingPriorities->RemoveChild(qint16(row));
            continue;
        }
        // A name typed into an unused row makes a new priority, which takes the row as its number:
        // row 4 becomes item 4. The tree takes ownership, and the pointer returned by AddChild is
        // used from here on.
        if (!priority) {
            auto added = std::make_unique<CategoryItem>();
            added->SetItemNumber(qint16(row));
            added->SetForeColour(CategoryItem::SystemWindowText);
            priority = WorkingPriorities->AddChild(std::move(added));
        }
        priority->SetDescription(name);
        // A row that was named but never given a colour is saved with the system window colour.
        priority->SetBackColour(m_priorityColours[size_t(row)].value_or(kSystemWindowColour));
        priority->SetEndHours(0);
        priority->SetKillHours(0);
    }
    SaveDirectoryTableADO(news->ADOConnection().get(), QStringLiteral("StoryPriorities"), 0, WorkingPriorities.get(),
                          true, true, false);
    news->UpdatePriorityTree();
}

// Copies the font of a sample pane into the settings' font object, field by field. RefreshFont
// comes first, as it does elsewhere before a pane's font is used.
void frmDatabaseSettings::readFontBack(uWebBrowser *sample, FontStyle *font)
{
    sample->RefreshFont();
    font->SetTextColour(sample->FontColour());
    font->SetBold(sample->FontBold());
    font->SetItalic(sample->FontItalic());
    font->SetUnderLine(sample->FontUnderLine());
    font->SetStrikeThru(sample->FontStrikeThru());
    font->SetSize(sample->FontSize());
    font->SetFontName(sample->FontName());
}

// --- the priorities grid --------------------------------------------------------------------------

void frmDatabaseSettings::gridPriorities_Click(int row, int column)
{
    // Row counts from 1 and 0 stands for the header, so a click on the header only closes an open
    // editor. Column 0 edits the name in place, and the other column opens the colour chooser.
    hidePriorityEditor();
    if (row < 1 || row > kPriorityRows)
        return;
    QTableWidgetItem *cell = gridPriorities->item(row - 1, column);
    // The cell must be the current one before the editor opens, because the textChanged handler
    // writes into the current item.
    gridPriorities->setCurrentItem(cell);
    if (column == 0) {
        // The flag tells the textChanged handler that this text is being loaded and was not typed.
        m_loadingPriorityEntry = true;
        txtPriorityEntry->setText(cell->text());
        m_loadingPriorityEntry = false;
        txtPriorityEntry->setGeometry(gridPriorities->visualItemRect(cell));
        txtPriorityEntry->show();
        txtPriorityEntry->setFocus();
        return;
    }
    // A row without a colour opens the chooser on the system window colour; leaving the chooser
    // without a choice keeps the row as it is.
    const QColor initial = ColourFromValue(m_priorityColours[size_t(row)].value_or(kSystemWindowColour));
    if (const std::optional<QColor> chosen = ChooseColour(this, initial))
        setPriorityColour(row, ValueFromColour(*chosen));
}

// Only hides the box. The cell already holds the text, so the editor can be closed at any moment,
// and closing it twice does no harm.
void frmDatabaseSettings::hidePriorityEditor()
{
    txtPriorityEntry->hide();
}

// One filter serves the send-to list, the priority editor and the e-mail boxes, told apart by the
// watched object. Apart from the editor's closing keys, events are passed on, so the widgets keep
// their normal behaviour.
bool frmDatabaseSettings::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress)
        viewportPressed(watched, static_cast<QMouseEvent *>(event)->position().toPoint());
    if (watched == lvwSendTo && event->type() == QEvent::Resize) {
        fitColumns();
    } else if (watched == txtPriorityEntry) {
        switch (event->type()) {
        case QEvent::FocusIn:
            FormFunctions::SelectAllOnFocus(txtPriorityEntry);
            // Enter and Escape belong to the editor while it has the focus.
            cmdOK->setDefault(false);
            break;
        case QEvent::FocusOut:
            // Leaving the editor in any way, by Tab or by a click elsewhere, closes it and gives
            // Enter back to OK.
            hidePriorityEditor();
            cmdOK->setDefault(true);
            break;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // These keys close the editor only. Returning true stops them here; otherwise the
            // dialog would get them too, and Escape would cancel the whole window. Escape does not
            // bring back the old name, as the cell has followed the typing.
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
                hidePriorityEditor();
                gridPriorities->setFocus();
                return true;
            }
            break;
        }
        default:
            break;
        }
    } else if (event->type() == QEvent::FocusIn) {
        FormFunctions::SelectAllOnFocus(qobject_cast<QWidget *>(watched));
    }
    return QDialog::eventFilter(watched, event);
}

// --- e-mail and image options ---------------------------------------------------------------------

void frmDatabaseSettings::chkEnableEmail_Click()
{
    // Enables or greys the e-mail controls. The login box is set first, because
    // chkEmailLogin_Click looks at whether it is enabled.
    const bool on = dbSettingsTicked(chkEnableEmail);
    for (QWidget *widget : std::initializer_list<QWidget *>{fraEmail, lblemailserverDesc, chkEmailLogin})
        widget->setEnabled(on);
    FormFunctions::EnableControl(txtEmailServer, on);
    chkEmailLogin_Click();
}

void frmDatabaseSettings::chkEmailLogin_Click()
{
    // The user name and password need both the tick and an enabled login box, so switching e-mail
    // off greys them without losing the tick.
    const bool on = chkEmailLogin->isEnabled() && chkEmailLogin->isChecked();
    lblEmailUserNameDesc->setEnabled(on);
    lblEmailPasswordDesc->setEnabled(on);
    FormFunctions::EnableControl(txtEmailUsername, on);
    FormFunctions::EnableControl(txtEmailPassword, on);
}

void frmDatabaseSettings::chkDisplayImages_Click()
{
    // Switches the image options as a group. The ticks and numbers below stay as they are, so they
    // return when images are allowed again.
    const bool on = dbSettingsTicked(chkDisplayImages);
    chkMaxNumberImages->setEnabled(on);
    chkMaxNumberImages_Click();
    chkRestrictImageSize->setEnabled(on);
    chkRestrictImageSize_Click();
    // The focus moves only on a window in view; while fillImages loads the values the window is
    // still hidden.
    if (on && isVisible())
        chkMaxNumberImages->setFocus();
}

void frmDatabaseSettings::chkMaxNumberImages_Click()
{
    FormFunctions::EnableControl(txtImagesMax, dbSettingsTicked(chkMaxNumberImages) && dbSettingsTicked(chkDisplayImages));
}

void frmDatabaseSettings::chkRestrictImageSize_Click()
{
    // The size controls need both ticks: the restriction itself and images being allowed at all.
    const bool on = dbSettingsTicked(chkRestrictImageSize) && dbSettingsTicked(chkDisplayImages);
    FormFunctions::EnableControl(txtImageWidth, on);
    FormFunctions::EnableControl(txtImageHeight, on);
    for (QWidget *widget : std::initializer_list<QWidget *>{lblImageWidthDesc, lblImageHeightDesc, lblImageBackcolour,
                                                            cmdImageBackcolour})
        widget->setEnabled(on);
    QPalette colours = picImageBackcolour->palette();
    // When the option is off the swatch takes the button colour to look greyed.
    // ChosenImageBackColour is not touched, so the user's colour comes back with the tick and is
    // saved either way.
    colours.setColor(QPalette::Window, ColourFromValue(on ? ChosenImageBackColour : kSystemButtonFace));
    picImageBackcolour->setPalette(colours);
}

void frmDatabaseSettings::cmdImageBackcolour_Click()
{
    const std::optional<QColor> chosen = ChooseColour(this, ColourFromValue(ChosenImageBackColour));
    if (!chosen)
        return;
    ChosenImageBackColour = ValueFromColour(*chosen);
    // Called for its painting of the swatch, so the new colour shows at once.
    chkRestrictImageSize_Click();
}

// --- fonts and highlight words --------------------------------------------------------------------

void frmDatabaseSettings::cmdTextNormalFont_Click()
{
    // The choice stays in the pane alone until saveEverything reads it back, so no member has to
    // be updated here.
    ctlNormalFont->RefreshFont();
    ctlNormalFont->ChooseFont();
    ctlNormalFont->SetHTMLText(ctlNormalFont->HTMLText());
}

void frmDatabaseSettings::cmdTextHighlightFont_Click()
{
    ctlHighlight->RefreshFont();
    ctlHighlight->ChooseFont();
    // The new font must be in the member before DisplayHighlightWords runs, since that applies the
    // member to the pane and would otherwise bring the old font back.
    HighlightFontStyle = ctlHighlight->DisplayFont();
    DisplayHighlightWords();
}

void frmDatabaseSettings::cmdEditHighlightList_Click()
{
    frmListStrings list(this);
    list.setWindowTitle(QStringLiteral("Story Highlight Words"));
    // The bar is the same separator that DisplayHighlightWords splits at, and both must agree.
    list.LoadList(HighlightWordList, QStringLiteral("|"));
    list.exec();
    // A cancelled editor leaves the word list as it was; an accepted one replaces it whole, and
    // the pane is redrawn.
    if (!list.Cancelled()) {
        HighlightWordList = list.ResultList();
        DisplayHighlightWords();
    }
    list.SetResultList(QString());
}
