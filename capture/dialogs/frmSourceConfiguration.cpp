/*
 * Builds and runs the tabbed window that edits a source's configuration: general options,
 * categories, priorities, text capture and audio capture. The constructor creates the pages, has
 * Form_Load fill the lists and grids, and only then connects the change handlers and clears
 * m_edited. On first showing, the window is sized to its pages within the screen. OK, Cancel,
 * Escape and the close box all end by hiding the window, with m_cancelled telling the opener
 * whether the changes were saved.
 */
#include "capture/dialogs/frmSourceConfiguration.h"

#include "capture/config/cSourceConfig.h"
#include "capture/frame/CaptureUtilities.h"
#include "common/Twips.h"
#include "common/FormFunctions.h"
#include "common/ImageList.h"
#include "common/News4_Shared.h"
#include "common/uComboImageBox.h"
#include "common/uHoverButton.h"
#include "common/uListSettings.h"
#include "newsdb/cNewsDB.h"
#include "platform/category/CategoryItem.h"
#include "platform/prompt/iPrompter.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// A caption and the number stored as its combo item's data. The text source, audio source and text
// format lists all use it.
struct SourceTypeEntry
{
    const char *caption;
    int value;
};
// The order is that of the display, not of the values: the second entry holds 4 and the third
// holds 1. Code must therefore go by an item's data, never by its position.
constexpr SourceTypeEntry textSourceTypes[] = {
    {"No Text Capture", 0},
    {"Serial Data through COM (or RS232) port", 4},
    {"Stories 'linked' to in an Index File", 1},
    {"Stories stored in a folder or directory", 2},
    {"E-Mails collected from a POP3 mail server", 3},
};
// A source of text alone has no audio files to take ("None", type 0); a sound card named in its slot
// still records.
constexpr SourceTypeEntry audioSourceTypes[] = {
    {"Audio Files stored in a folder or directory", 2},
    {"Audio Files from links in captured Story Text", 5},
    {"None", 0},
};
const QString kMarkerHint = QStringLiteral("Control characters are written as their hex code in braces: {01} (start of "
                                           "heading), {02} (start of text), {03} (end of text), {0D}{0A} (a line break).");
// The serial type is also the network wire's: the port, not the type, tells them apart.
const QString kNetworkFeedHint = QStringLiteral("A wire feed over the network is this type too: give host:port (such as "
                                                "192.0.2.10:2001) as the Incoming Port in Source Settings; the settings "
                                                "and handshaking above are then not used.");
constexpr SourceTypeEntry textFormats[] = {{"Plain text or HTML formatted", 0}, {"News ML v1.2 or News ML G2", 1}};

// Headings for grid row 0, left to right. Form_Load loops over exactly seven of them, so a new
// column needs its loop and column count changed too.
const char *const textCaptureColumns[] = {"Item", "Cell", "Line", "Start", "Prefix", "Length", "Suffix"};
// Captions for grid rows 1 to 16, one place lower here than in the grid: entry 0, "Header", is row
// 1, and entry 13, "Body", is row 14.
const char *const textCaptureRows[] = {"Header",    "Title",      "Author",     "Destination", "Cat Code", "Pri Code",
                                       "Cut",       "Cart",       "Audio File", "Copy Time",   "Audio Time",
                                       "Total Time", "Out Cue",   "Body",       "Date",        "Time"};

// Grid sizes, in twips as the window measures them.
constexpr int priorityGridWidth = 6000;
constexpr int textCaptureGridWidth = 9600;
constexpr int textCaptureRowHeight = 285;

QLineEdit *newBox(QWidget *parent, bool password = false)
{
    auto *box = new QLineEdit(parent);
    if (password)
        box->setEchoMode(QLineEdit::Password);
    return box;
}

QPushButton *newButton(const QString &caption, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
    // whichever had the focus. Turned off, Enter is left to OK, which the constructor makes the
    // default.
    button->setAutoDefault(false);
    return button;
}

QPushButton *newFolderButton(QWidget *parent)
{
    auto *button = newButton(QString(), parent);
    button->setIcon(parent->style()->standardIcon(QStyle::SP_DirOpenIcon));
    return button;
}

// A caption cell of a grid: row 0 or column 0, shown as a header and never edited.
void setCaptionCell(QTableWidget *grid, int row, int column, const QString &text)
{
    auto *cell = new QTableWidgetItem(text);
    // Enabled alone means neither selectable nor editable, so a caption cannot become the current
    // selection.
    cell->setFlags(Qt::ItemIsEnabled);
    cell->setBackground(grid->palette().button());
    QFont font = cell->font();
    // Row 0 is bold and therefore wider. captionColumnTwips measures with the font set here, so it
    // must run after the captions are in place.
    font.setBold(row == 0);
    cell->setFont(font);
    // The grid takes ownership of the cell and deletes one that stood there before, so a caption
    // may be set again.
    grid->setItem(row, column, cell);
}

// The width (twips, whole) that column's caption cells need in their own fonts, with the cell's margins.
int captionColumnTwips(const QTableWidget &grid, int column)
{
    // Both sides get the style's margin plus one pixel, and a visible grid line adds one more.
    // With a style margin of 2 that is 2 * (2 + 1) + 1 = 7 pixels.
    const int margins = 2 * (grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1) + grid.showGrid();
    int widest = 0;
    for (int row = 0; row < grid.rowCount(); ++row) {
        // A place without a cell is passed over, so an empty column asks for its margins alone.
        if (const QTableWidgetItem *cell = grid.item(row, column))
            widest = std::max(widest, QFontMetrics(cell->font()).horizontalAdvance(cell->text()));
    }
    // Rounding up matters: a fraction of a twip cut off could cost the widest caption its last
    // pixel.
    return int(std::ceil(Twips::FromPixelsX(widest + margins, &grid)));
}

QTableWidget *newGrid(QWidget *parent)
{
    auto *grid = new QTableWidget(parent);
    // The built-in headers are hidden because ordinary cells in the first row and column carry the
    // captions. Row numbers therefore count the heading row as 0, and data begins at row 1.
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    // Cells are not edited in place. The pages that use these grids each put a hidden line edit in
    // the viewport for entry instead.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    return grid;
}

QHBoxLayout *withSeconds(QLineEdit *box, const QString &after)
{
    // The row has no parent yet; the caller's layout takes it over, and the label gets its parent
    // widget at that point. The caption may be any unit: callers pass "seconds", "%" and
    // "characters.".
    auto *row = new QHBoxLayout;
    box->setMaximumWidth(Twips::ToPixelsX(1200));
    row->addWidget(box);
    row->addWidget(new QLabel(after));
    row->addStretch();
    return row;
}

} // namespace

frmSourceConfiguration::frmSourceConfiguration(cNewsDB *database, QWidget *parent)
    : QDialog(parent), m_database(database), m_icons(std::make_unique<ImageList>())
{
    setWindowTitle(QStringLiteral("Source Configuration Settings:"));
    tbsOptions = new QTabWidget(this);
    // Each page scrolls, so that the window fits a small screen with OK and Cancel in view.
    const auto addPage = [this](QWidget *page, const QString &caption) {
        auto *scroll = new QScrollArea(tbsOptions);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        // The scroll area takes ownership of the page. fitToScreen casts each tab back to a
        // QScrollArea, so every tab has to be added through this function.
        scroll->setWidget(page);
        tbsOptions->addTab(scroll, caption);
    };
    addPage(buildGeneralPage(), QStringLiteral("General"));
    addPage(buildCategoriesPage(), QStringLiteral("Categories"));
    addPage(buildPrioritiesPage(), QStringLiteral("Priorities "));
    addPage(buildTextPage(), QStringLiteral("Text "));
    addPage(buildAudioPage(), QStringLiteral("Audio"));

    cmdOK = newButton(QStringLiteral("OK"), this);
    cmdOK->setDefault(true);
    cmdCancel = newButton(QStringLiteral("Cancel"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tbsOptions);
    layout->addLayout(buttons);

    connect(cmdOK, &QPushButton::clicked, this, &frmSourceConfiguration::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmSourceConfiguration::cmdCancel_Click);
    // Order matters from here on. The lists are filled before the handlers are connected, so the
    // filling does not count as an edit; the panels are then matched to the selected types, and
    // m_edited is cleared last to drop whatever that step may have set.
    Form_Load();
    connectFieldHandlers();
    showSelectedTypes();
    m_edited = false;
}

// Defined here, where ImageList is a complete type, since the unique_ptr that holds the icons has
// to be able to delete it.
frmSourceConfiguration::~frmSourceConfiguration() = default;

// The size the pages ask for, held to the screen's free area: the pages scroll where the screen is small.
void frmSourceConfiguration::fitToScreen()
{
    // The two sizes are maxima over the tabs: the first of what the page contents ask for, the
    // second of what the scroll areas ask for. Their roles differ, as the window's own size hint
    // contains the second, not the first.
    QSize pages;
    QSize scrolls;
    for (int index = 0; index < tbsOptions->count(); ++index) {
        const auto *scroll = static_cast<QScrollArea *>(tbsOptions->widget(index));
        pages = pages.expandedTo(scroll->widget()->sizeHint());
        scrolls = scrolls.expandedTo(scroll->sizeHint());
    }
    // The text page is measured with each type page in turn, so that another type fits as well.
    QWidget *const typePages[] = {picFiles, picSerial, picEmail};
    // The explicit hidden state is saved, not visibility: a child of a window that is not yet on
    // screen counts as invisible even when nobody hid it.
    bool hidden[3];
    for (int i = 0; i < 3; ++i)
        hidden[i] = typePages[i]->isHidden();
    for (QWidget *measured : typePages) {
        for (QWidget *page : typePages)
            page->setHidden(page != measured);
        // The inner widget is measured directly. Its page adds no margins, so this hint is the
        // size the page needs with that one panel showing.
        pages = pages.expandedTo(picTextCapture->sizeHint());
    }
    // The panels go back to their saved state before the window's own hint is taken, so the
    // measuring leaves no trace in what the operator sees.
    for (int i = 0; i < 3; ++i)
        typePages[i]->setHidden(hidden[i]);
    // The tab bar, the buttons and the margins around the pages.
    const QSize frame = sizeHint() - scrolls;
    // Room for one scroll bar is added in both directions. Otherwise a bar needed on one side
    // would cover part of the page and force a second bar on the other.
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // As an example, pages of 700 x 600, scroll areas of 300 x 200 and a window hint of 340 x 290
    // leave a frame of 40 x 90; with a scroll bar of 16 the window asks for 756 x 706.
    QSize wanted = pages + frame + QSize(scrollBar, scrollBar);
    if (const QScreen *shown = screen()) {
        // The title bar and the window frame take part of the free area too.
        const QRect free = shown->availableGeometry();
        // This is 0 as long as the window system has not yet put a frame around the window, so at
        // least 40 pixels are kept free below. A free height of 768 then limits the window to 728.
        const int decoration = frameGeometry().height() - geometry().height();
        wanted = wanted.boundedTo(QSize(free.width(), free.height() - std::max(decoration, 40)));
    }
    resize(wanted);
}

void frmSourceConfiguration::showEvent(QShowEvent *event)
{
    // Spontaneous events come from the window system, as when a minimised window is restored.
    // Fitting once, at the program's first show, keeps a size that the operator chose later.
    if (!event->spontaneous() && !m_fitted) {
        m_fitted = true;
        fitToScreen();
    }
    QDialog::showEvent(event);
}

QWidget *frmSourceConfiguration::buildGeneralPage()
{
    // Like the other tab page builders, this one returns a page without a parent. The scroll area
    // or tab widget that receives it becomes its owner.
    auto *page = new QWidget;
    txtSourceName = newBox(page);
    lblFullNewsConfig = new QLabel(page);
    // The path can be marked and copied but not changed here; the wrapping keeps a long one from
    // stretching the page.
    lblFullNewsConfig->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblFullNewsConfig->setWordWrap(true);
    fraOptions = new QGroupBox(QStringLiteral("Options"), page);
    listOptions = new uListSettings(fraOptions);
    (new QVBoxLayout(fraOptions))->addWidget(listOptions);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Source Name:"), txtSourceName);
    form->addRow(QStringLiteral("Configuration File:"), lblFullNewsConfig);
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(form);
    // The stretch gives the options list the height left over by the two rows above it.
    layout->addWidget(fraOptions, 1);
    return page;
}

QWidget *frmSourceConfiguration::buildCategoriesPage()
{
    auto *page = new QWidget;
    comboDefaultCategory = new uComboImageBox(page);
    tvwCats = new QTreeWidget(page);
    tvwCats->setHeaderHidden(true);
    lvwCategoryCodes = new QTreeWidget(page);
    lvwCategoryCodes->setRootIsDecorated(false);
    // The list starts with no columns. Form_Load gives it its two columns and headings only when
    // the database supplies story categories.
    lvwCategoryCodes->setColumnCount(0);
    lvwCategoryCodes->setSelectionMode(QAbstractItemView::SingleSelection);
    cmdAddCatKeyword = new uHoverButton(QStringLiteral("Add"), page);
    cmdEditCatKeyword = new uHoverButton(QStringLiteral("Edit"), page);
    cmdRemoveCatKeyword = new uHoverButton(QStringLiteral("Delete"), page);
    // Drawn as buttons: a flat caption does not read as one.
    for (uHoverButton *button : {cmdAddCatKeyword, cmdEditCatKeyword, cmdRemoveCatKeyword})
        button->setAutoRaise(false);
    auto *ruleButtons = new QHBoxLayout;
    ruleButtons->addStretch();
    ruleButtons->addWidget(cmdAddCatKeyword);
    ruleButtons->addWidget(cmdEditCatKeyword);
    ruleButtons->addWidget(cmdRemoveCatKeyword);
    auto *rules = new QVBoxLayout;
    rules->addWidget(lvwCategoryCodes);
    rules->addLayout(ruleButtons);
    auto *lists = new QHBoxLayout;
    // Equal stretch makes the category tree and the rule list share the width evenly.
    lists->addWidget(tvwCats, 1);
    lists->addLayout(rules, 1);
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(lists, 1);
    layout->addWidget(new QLabel(QStringLiteral("If the Category still cannot be found, move it into:"), page));
    layout->addWidget(comboDefaultCategory);

    // The signal also carries a column number; the lambda takes the node alone, because the column
    // plays no part.
    connect(tvwCats, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *node) { tvwCats_NodeClick(node); });
    connect(lvwCategoryCodes, &QTreeWidget::itemSelectionChanged, this,
            &frmSourceConfiguration::lvwCategoryCodes_ItemClick);
    // A double click edits only when a rule is selected, so one that leaves the selection empty
    // does not reach the edit handler.
    connect(lvwCategoryCodes, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (!lvwCategoryCodes->selectedItems().isEmpty())
            cmdEditCatKeyword_Click();
    });
    connect(cmdAddCatKeyword, &QToolButton::clicked, this, &frmSourceConfiguration::cmdAddCatKeyword_Click);
    connect(cmdEditCatKeyword, &QToolButton::clicked, this, &frmSourceConfiguration::cmdEditCatKeyword_Click);
    connect(cmdRemoveCatKeyword, &QToolButton::clicked, this, &frmSourceConfiguration::cmdRemoveCatKeyword_Click);
    return page;
}

QWidget *frmSourceConfiguration::buildPrioritiesPage()
{
    auto *page = new QWidget;
    picPriorities = new QWidget(page);
    gridPriorities = newGrid(picPriorities);
    gridPriorities->setColumnCount(2);
    gridPriorities->setFixedWidth(Twips::ToPixelsX(priorityGridWidth));
    // Being a child of the viewport, not of the grid, the box shares the coordinates in which the
    // grid reports its cells, and is clipped to the visible area. It stays hidden until a cell is
    // to be edited.
    txtPriorityEntry = newBox(gridPriorities->viewport());
    txtPriorityEntry->hide();
    (new QVBoxLayout(picPriorities))->addWidget(gridPriorities);
    // These entries carry no item data, so the position, 0 to 5, is all that identifies a choice.
    // Inserting or reordering entries changes what each position means.
    comboTextCheckStoryTitleForPriority = new QComboBox(page);
    for (const char *entry : {"Just set it to the Priority specified below",
                              "Check the beginning of the Title for the codes above",
                              "Check the start of the Title, then the Cut Number",
                              "Check the whole Title for the codes above", "Check the whole Title, then the Cut Number",
                              "Check the Cut Number for the codes above"})
        comboTextCheckStoryTitleForPriority->addItem(QString::fromLatin1(entry));
    // Created empty here; Form_Load does not fill it either, unlike the category lists.
    comboDefaultPriority = new QComboBox(page);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("If the Story's Priority cannot be found:"), comboTextCheckStoryTitleForPriority);
    form->addRow(QStringLiteral("If the Priority still cannot be found, set it as:"), comboDefaultPriority);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(picPriorities, 1);
    layout->addLayout(form);
    return page;
}

QWidget *frmSourceConfiguration::buildTextPage()
{
    auto *page = new QWidget;
    // The capture tabs sit in a widget of their own, which fitToScreen measures once for each
    // source type.
    picTextCapture = new QWidget(page);
    tbsTextCapture = new QTabWidget(picTextCapture);
    tbsTextCapture->addTab(buildTextSourcePage(), QStringLiteral("Source"));
    tbsTextCapture->addTab(buildTextProcessingPage(), QStringLiteral("Processing"));
    tbsTextCapture->addTab(buildTextOverridesPage(), QStringLiteral("Overrides"));
    (new QVBoxLayout(picTextCapture))->addWidget(tbsTextCapture);
    auto *layout = new QVBoxLayout(page);
    // With no margins the page is exactly as large as the widget inside it, which the measuring in
    // fitToScreen counts on.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(picTextCapture);
    return page;
}

QWidget *frmSourceConfiguration::buildTextSourcePage()
{
    auto *page = new QWidget;
    pnlSourceTypeDesc = new QFrame(page);
    pnlSourceTypeDesc->setFrameShape(QFrame::StyledPanel);
    comboTextSourceType = new QComboBox(pnlSourceTypeDesc);
    auto *typeRow = new QHBoxLayout(pnlSourceTypeDesc);
    typeRow->addWidget(new QLabel(QStringLiteral(" Source Type:"), pnlSourceTypeDesc));
    typeRow->addWidget(comboTextSourceType, 1);

    // These calls create picFiles, picSerial and picEmail and must come before the layout below,
    // which places all three.
    buildTextFilesPanel(page);
    buildTextSerialPanel(page);
    buildTextEmailPanel(page);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(pnlSourceTypeDesc);
    // The three panels share one column. A hidden widget takes no room in a box layout, so the
    // panel on show gets the space, and the stretch at the end takes up the rest when none is
    // shown.
    layout->addWidget(picFiles, 1);
    layout->addWidget(picSerial, 1);
    layout->addWidget(picEmail, 1);
    layout->addStretch();
    return page;
}

// The files panel: an index file or a story folder, with the folder lists and the check interval.
void frmSourceConfiguration::buildTextFilesPanel(QWidget *page)
{
    picFiles = new QWidget(page);
    // The index and folder groups are made without a title, unlike the two groups lower on the
    // panel.
    fraScanIndexFile = new QGroupBox(picFiles);
    txtStoryIndexFileName = newBox(fraScanIndexFile);
    cmdStorySelectIndexFile = newButton(QStringLiteral("Select"), fraScanIndexFile);
    txtStoryIndexFileNameSearchPrefix = newBox(fraScanIndexFile);
    txtStoryIndexFileNameSearchSuffix = newBox(fraScanIndexFile);
    txtmodStoryIndexStoryFileNamePrefix = newBox(fraScanIndexFile);
    txtmodStoryIndexStoryFileNameSuffix = newBox(fraScanIndexFile);
    // Without item data, position 0 stands for newest first and position 1 for newest last.
    comboScanIndexStoryOrder = new QComboBox(fraScanIndexFile);
    comboScanIndexStoryOrder->addItem(QStringLiteral("The latest Stories appear at the top of the list."));
    comboScanIndexStoryOrder->addItem(QStringLiteral("The latest Stories appear at the bottom of the list."));
    chkIndexFileLinkedAudio = new QCheckBox(
        QStringLiteral("Import Audio Files with filename extensions (comma separated):"), fraScanIndexFile);
    txtIndexFileLinkedAudioExtension = newBox(fraScanIndexFile);
    auto *indexName = new QHBoxLayout;
    indexName->addWidget(txtStoryIndexFileName, 1);
    indexName->addWidget(cmdStorySelectIndexFile);
    auto *indexForm = new QFormLayout(fraScanIndexFile);
    indexForm->addRow(new QLabel(QStringLiteral("Story Index Filename (if a website, must start http://):")));
    indexForm->addRow(indexName);
    indexForm->addRow(QStringLiteral("Characters that filenames must start with:"), txtStoryIndexFileNameSearchPrefix);
    indexForm->addRow(QStringLiteral("Characters that filenames must end with:"), txtStoryIndexFileNameSearchSuffix);
    indexForm->addRow(QStringLiteral("Characters to prefix each story's filename:"), txtmodStoryIndexStoryFileNamePrefix);
    indexForm->addRow(QStringLiteral("Characters to append to each filename: "), txtmodStoryIndexStoryFileNameSuffix);
    indexForm->addRow(QStringLiteral("Order of Stories in the index:"), comboScanIndexStoryOrder);
    // The check box takes the place of the row's label, so the extension list stands beside the
    // switch it belongs to.
    indexForm->addRow(chkIndexFileLinkedAudio, txtIndexFileLinkedAudioExtension);

    fraScanPath = new QGroupBox(picFiles);
    lblStoryPath = new QLabel(QStringLiteral("Path to scan (if an FTP site, must start ftp://):"), fraScanPath);
    txtStoryPath = newBox(fraScanPath);
    // The button carries an icon and no caption; newFolderButton takes the standard open-folder
    // picture from the style.
    cmdStoryPathSelect = newFolderButton(fraScanPath);
    lblFTPUserNameDesc = new QLabel(QStringLiteral("FTP Username:"), fraScanPath);
    txtFTPUsername = newBox(fraScanPath);
    lblFTPPasswordDesc = new QLabel(QStringLiteral("FTP Password:"), fraScanPath);
    // The second argument makes the box show dots instead of the password; the text itself is held
    // as typed.
    txtFTPPassword = newBox(fraScanPath, true);
    chkFTPPassiveMode = new QCheckBox(QStringLiteral("Passive"), fraScanPath);
    txtStoryPathScanFileNamePrefix = newBox(fraScanPath);
    txtStoryPathScanFileNameSuffix = newBox(fraScanPath);
    chkScanPathDeleteAfterImport =
        new QCheckBox(QStringLiteral("Delete the files after they have been successfully imported"), fraScanPath);
    chkScanPathLinkedAudio = new QCheckBox(
        QStringLiteral("Import Audio Files with filename extensions (comma separated):"), fraScanPath);
    txtScanPathLinkedAudioExtension = newBox(fraScanPath);
    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(txtStoryPath, 1);
    pathRow->addWidget(cmdStoryPathSelect);
    // The user name and password boxes have the same stretch and so split what the labels and the
    // check box leave.
    auto *ftpRow = new QHBoxLayout;
    ftpRow->addWidget(lblFTPUserNameDesc);
    ftpRow->addWidget(txtFTPUsername, 1);
    ftpRow->addWidget(lblFTPPasswordDesc);
    ftpRow->addWidget(txtFTPPassword, 1);
    ftpRow->addWidget(chkFTPPassiveMode);
    auto *pathForm = new QFormLayout(fraScanPath);
    pathForm->addRow(lblStoryPath);
    pathForm->addRow(pathRow);
    pathForm->addRow(ftpRow);
    pathForm->addRow(QStringLiteral("Characters that filenames must start with:"), txtStoryPathScanFileNamePrefix);
    pathForm->addRow(QStringLiteral("Characters that filenames must end with:"), txtStoryPathScanFileNameSuffix);
    pathForm->addRow(chkScanPathDeleteAfterImport);
    pathForm->addRow(chkScanPathLinkedAudio, txtScanPathLinkedAudioExtension);

    fraFileExclusions = new QGroupBox(QStringLiteral("Exclude/Include folders with certain names:"), picFiles);
    cmdExcludeFolders = newButton(QStringLiteral("Exclude Folders"), fraFileExclusions);
    cmdIncludeFolders = newButton(QStringLiteral("Include Folders"), fraFileExclusions);
    auto *folderButtons = new QHBoxLayout(fraFileExclusions);
    folderButtons->addWidget(cmdExcludeFolders);
    folderButtons->addWidget(cmdIncludeFolders);
    fraFilesOptions = new QGroupBox(QStringLiteral("Options:"), picFiles);
    txtScanInterval = newBox(fraFilesOptions);
    auto *filesOptions = new QFormLayout(fraFilesOptions);
    filesOptions->addRow(QStringLiteral("Check for new stories every:"), withSeconds(txtScanInterval, "seconds"));
    // The folder lists and the check interval sit below both groups, so they apply whether an
    // index file or a folder is scanned.
    auto *filesLower = new QHBoxLayout;
    filesLower->addWidget(fraFileExclusions);
    filesLower->addWidget(fraFilesOptions);
    auto *files = new QVBoxLayout(picFiles);
    files->setContentsMargins(0, 0, 0, 0);
    files->addWidget(fraScanIndexFile);
    files->addWidget(fraScanPath);
    files->addLayout(filesLower);
    files->addStretch();
}

// The serial panel: the port's settings and the markers around a story.
void frmSourceConfiguration::buildTextSerialPanel(QWidget *page)
{
    picSerial = new QWidget(page);
    fraSerial = new QGroupBox(picSerial);
    txtComPortSettings = newBox(fraSerial);
    // The four modes are identified by position: 0 for none up to 3 for RTS together with
    // XON-XOFF.
    ComboHandshake = new QComboBox(fraSerial);
    for (const char *entry : {"None", "XON-XOFF", "RTS Only", "RTS and XON-XOFF"})
        ComboHandshake->addItem(QString::fromLatin1(entry));
    txtSerialStoryPrefix = newBox(fraSerial);
    txtSerialStorySuffix = newBox(fraSerial);
    // A wire's markers are mostly control characters, which a box cannot take as typed.
    for (QLineEdit *box : {txtSerialStoryPrefix, txtSerialStorySuffix})
        box->setToolTip(kMarkerHint);
    // The same hint as the tool tips, repeated as a wrapped label so that it can be read without
    // pointing at a box.
    lblMarkerNote = new QLabel(kMarkerHint, fraSerial);
    lblMarkerNote->setWordWrap(true);
    lblNetworkFeedNote = new QLabel(kNetworkFeedHint, fraSerial);
    lblNetworkFeedNote->setWordWrap(true);
    auto *serialForm = new QFormLayout(fraSerial);
    serialForm->addRow(QStringLiteral("Settings:"), txtComPortSettings);
    serialForm->addRow(QStringLiteral("Handshaking:"), ComboHandshake);
    serialForm->addRow(QStringLiteral("Characters that Prefix a story:"), txtSerialStoryPrefix);
    serialForm->addRow(QStringLiteral("Characters at the end of a story:"), txtSerialStorySuffix);
    serialForm->addRow(lblMarkerNote);
    serialForm->addRow(lblNetworkFeedNote);
    auto *serial = new QVBoxLayout(picSerial);
    serial->setContentsMargins(0, 0, 0, 0);
    serial->addWidget(fraSerial);
    serial->addStretch();
}

// The e-mail panel: the mailbox, its login, the attached audio and the check interval.
void frmSourceConfiguration::buildTextEmailPanel(QWidget *page)
{
    picEmail = new QWidget(page);
    fraEmailOptions = new QGroupBox(picEmail);
    // One box takes both host and port, so whatever reads it has to split off a port that follows
    // the colon.
    txtEmailServer = newBox(fraEmailOptions);
    // The mailbox's port may follow the host; without one the standard POP3 port is taken.
    txtEmailServer->setPlaceholderText(QStringLiteral("host, or host:port (port 110 unless given)"));
    txtEmailUsername = newBox(fraEmailOptions);
    txtEmailPassword = newBox(fraEmailOptions, true);
    chkEmailAttachedAudio = new QCheckBox(
        QStringLiteral("Import Audio Files with filename extensions (comma separated):"), fraEmailOptions);
    // This is a separate extension list from those of the index file and folder groups; each way
    // of fetching stories keeps its own.
    txtEmailAttachedAudio = newBox(fraEmailOptions);
    auto *mailForm = new QFormLayout(fraEmailOptions);
    mailForm->addRow(QStringLiteral("Email Server Name/IP address:"), txtEmailServer);
    mailForm->addRow(QStringLiteral("User Name:"), txtEmailUsername);
    mailForm->addRow(QStringLiteral("Password:"), txtEmailPassword);
    mailForm->addRow(chkEmailAttachedAudio, txtEmailAttachedAudio);
    fraEmailOtherOptions = new QGroupBox(QStringLiteral("Options:"), picEmail);
    txtEmailCheckInterval = newBox(fraEmailOtherOptions);
    auto *mailOptions = new QFormLayout(fraEmailOtherOptions);
    // The mailbox has an interval box of its own, apart from the one on the files panel, so
    // changing one does not alter the other.
    mailOptions->addRow(QStringLiteral("Check for new e-mails every:"), withSeconds(txtEmailCheckInterval, "seconds"));
    auto *mail = new QVBoxLayout(picEmail);
    mail->setContentsMargins(0, 0, 0, 0);
    mail->addWidget(fraEmailOptions);
    mail->addWidget(fraEmailOtherOptions);
    mail->addStretch();
}

QWidget *frmSourceConfiguration::buildTextProcessingPage()
{
    auto *page = new QWidget;
    comboTextFormat = new QComboBox(page);
    picTextFormatPlain = new QWidget(page);
    gridTextCapture = newGrid(picTextFormatPlain);
    gridTextCapture->setFixedWidth(Twips::ToPixelsX(textCaptureGridWidth));
    // The same arrangement as the priorities grid: a hidden box in the viewport's coordinates,
    // ready to be laid over a cell.
    txtTextCapture = newBox(gridTextCapture->viewport());
    txtTextCapture->hide();
    (new QVBoxLayout(picTextFormatPlain))->addWidget(gridTextCapture);
    // This panel and the plain text panel are alternatives for the same space. It starts hidden
    // because the first format in the list, value 0, is plain text.
    picTextFormatNewsML = new QWidget(page);
    auto *newsML = new QVBoxLayout(picTextFormatNewsML);
    newsML->addWidget(new QLabel(
        QStringLiteral("Zephra News is NewsML compliant, so there is no further configuration needed."),
        picTextFormatNewsML));
    picTextFormatNewsML->hide();
    frameTextOptions = new QGroupBox(QStringLiteral("Options:"), page);
    txtDiscardChars = newBox(frameTextOptions);
    auto *options = new QFormLayout(frameTextOptions);
    options->addRow(QStringLiteral("Discard a story if the length of the un-processed version is less than:"),
                    withSeconds(txtDiscardChars, "characters."));
    auto *format = new QFormLayout;
    format->addRow(QStringLiteral("Captured Text Format:"), comboTextFormat);
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(format);
    layout->addWidget(picTextFormatPlain, 1);
    layout->addWidget(picTextFormatNewsML);
    // The options stay below whichever format panel is on show, since they do not depend on the
    // format.
    layout->addWidget(frameTextOptions);
    return page;
}

QWidget *frmSourceConfiguration::buildTextOverridesPage()
{
    auto *page = new QWidget;
    Frame1 = new QGroupBox(QStringLiteral("Options:"), page);
    txtTextStoryTitlePrefix = newBox(Frame1);
    txtAuthorPrefix = newBox(Frame1);
    txtDefaultCut = newBox(Frame1);
    chkForceNormalFont = new QCheckBox(QStringLiteral("Force the story body to be the standard Font"), Frame1);
    auto *form = new QFormLayout(Frame1);
    form->addRow(QStringLiteral("Prefix the Story's title with:"), txtTextStoryTitlePrefix);
    form->addRow(QStringLiteral("Prefix the Story's Author with:"), txtAuthorPrefix);
    form->addRow(QStringLiteral("If there is no Cut Number, set it to:"), txtDefaultCut);
    form->addRow(chkForceNormalFont);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(Frame1);
    // The stretch keeps the group at the top of the page instead of spreading its rows over the
    // full height.
    layout->addStretch();
    return page;
}

QWidget *frmSourceConfiguration::buildAudioPage()
{
    auto *page = new QWidget;
    pnlAudioSourceType = new QFrame(page);
    pnlAudioSourceType->setFrameShape(QFrame::StyledPanel);
    // Created empty; Form_Load adds the types with their values as item data.
    comboAudioSourceType = new QComboBox(pnlAudioSourceType);
    auto *typeRow = new QHBoxLayout(pnlAudioSourceType);
    typeRow->addWidget(new QLabel(QStringLiteral(" Source Type:"), pnlAudioSourceType));
    typeRow->addWidget(comboAudioSourceType, 1);

    // Each pair of labels shares one place; the audio type shows one of them.
    fraAudioDirectory = new QGroupBox(page);
    lblAudioScanPathDesc = new QLabel(QStringLiteral("Path to scan (if an FTP site, must start ftp://):"), fraAudioDirectory);
    lblAudioLinkedServerDesc =
        new QLabel(QStringLiteral("Server Address (if an FTP site, must start with ftp://):"), fraAudioDirectory);
    // One box serves both audio types: a path to scan for the folder type, a server address for
    // the linked type. The label on show tells the operator which is meant, and the prefix and
    // suffix boxes below are shared in the same way.
    txtAudioScanPath = newBox(fraAudioDirectory);
    cmdSelectAudioPath = newFolderButton(fraAudioDirectory);
    lblAudioFTPUsernameDesc = new QLabel(QStringLiteral("FTP Username:"), fraAudioDirectory);
    txtAudioFTPUsername = newBox(fraAudioDirectory);
    lblAudioFTPPasswordDesc = new QLabel(QStringLiteral("FTP Password:"), fraAudioDirectory);
    txtAudioFTPPassword = newBox(fraAudioDirectory, true);
    chkAudioFTPPassiveMode = new QCheckBox(QStringLiteral("Passive"), fraAudioDirectory);
    lblAudioFilenamePrefixDesc = new QLabel(QStringLiteral("Characters that filenames must start with:"), fraAudioDirectory);
    lblAudioLinkedPrefixDesc = new QLabel(QStringLiteral("Characters to add to the start of filename:"), fraAudioDirectory);
    txtAudioFilenamePrefix = newBox(fraAudioDirectory);
    lblAudioFilenameSuffixDesc = new QLabel(QStringLiteral("Characters that filenames must end with:"), fraAudioDirectory);
    lblAudioLinkedSuffixDesc = new QLabel(QStringLiteral("Characters to append to the filename:"), fraAudioDirectory);
    txtAudioFilenameSuffix = newBox(fraAudioDirectory);
    txtAudioScanInterval = newBox(fraAudioDirectory);
    auto *grid = new QGridLayout(fraAudioDirectory);
    // Both labels go into the same grid cell and would be drawn over each other if both were
    // visible, so one of each pair has to be hidden. The same holds for the pairs in rows 3 and 4.
    grid->addWidget(lblAudioScanPathDesc, 0, 0, 1, 3);
    grid->addWidget(lblAudioLinkedServerDesc, 0, 0, 1, 3);
    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(txtAudioScanPath, 1);
    pathRow->addWidget(cmdSelectAudioPath);
    grid->addLayout(pathRow, 1, 0, 1, 3);
    auto *ftpRow = new QHBoxLayout;
    ftpRow->addWidget(lblAudioFTPUsernameDesc);
    ftpRow->addWidget(txtAudioFTPUsername, 1);
    ftpRow->addWidget(lblAudioFTPPasswordDesc);
    ftpRow->addWidget(txtAudioFTPPassword, 1);
    ftpRow->addWidget(chkAudioFTPPassiveMode);
    grid->addLayout(ftpRow, 2, 0, 1, 3);
    grid->addWidget(lblAudioFilenamePrefixDesc, 3, 0);
    grid->addWidget(lblAudioLinkedPrefixDesc, 3, 0);
    grid->addWidget(txtAudioFilenamePrefix, 3, 1, 1, 2);
    // For the folder type the prefix and suffix are tests on a file name; for the linked type they
    // are text added to it.
    grid->addWidget(lblAudioFilenameSuffixDesc, 4, 0);
    grid->addWidget(lblAudioLinkedSuffixDesc, 4, 0);
    grid->addWidget(txtAudioFilenameSuffix, 4, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Check for new audio every:"), fraAudioDirectory), 5, 0);
    grid->addLayout(withSeconds(txtAudioScanInterval, "seconds"), 5, 1, 1, 2);

    fraAudioFileExclusions = new QGroupBox(QStringLiteral("Exclude/Include folders with certain names:"), page);
    cmdAudioIncludeFolders = newButton(QStringLiteral("Include Folders"), fraAudioFileExclusions);
    cmdAudioExcludeFolders = newButton(QStringLiteral("Exclude Folders"), fraAudioFileExclusions);
    auto *folderButtons = new QHBoxLayout(fraAudioFileExclusions);
    folderButtons->addWidget(cmdAudioIncludeFolders);
    folderButtons->addWidget(cmdAudioExcludeFolders);

    fraAudioFormat = new QGroupBox(QStringLiteral("Recording Audio Format:"), page);
    // Made without text; the chosen recording format is shown here as a label, next to the button
    // that changes it.
    lblAudioFormat = new QLabel(fraAudioFormat);
    cmdSelectAudioFormat = newButton(QStringLiteral("Choose"), fraAudioFormat);
    auto *formatRow = new QHBoxLayout(fraAudioFormat);
    formatRow->addWidget(lblAudioFormat, 1);
    formatRow->addWidget(cmdSelectAudioFormat);

    fraAudioOptions = new QGroupBox(QStringLiteral("Options:"), page);
    comboDefaultAudioCat = new uComboImageBox(fraAudioOptions);
    chkNormaliseImportedAudio = new QCheckBox(QStringLiteral("\"Normalise\" imported audio to:"), fraAudioOptions);
    txtNormaliseImportedAudio = newBox(fraAudioOptions);
    txtAudioCartTitlePrefix = newBox(fraAudioOptions);
    auto *options = new QFormLayout(fraAudioOptions);
    options->addRow(QStringLiteral("Default Category:"), comboDefaultAudioCat);
    // The switch stands as the row's label and the level follows as a percentage, using the same
    // helper as the intervals.
    options->addRow(chkNormaliseImportedAudio, withSeconds(txtNormaliseImportedAudio, "%"));
    options->addRow(QStringLiteral("Prefix the Cart's title with:"), txtAudioCartTitlePrefix);

    auto *lower = new QHBoxLayout;
    lower->addWidget(fraAudioFileExclusions);
    lower->addWidget(fraAudioFormat, 1);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(pnlAudioSourceType);
    layout->addWidget(fraAudioDirectory);
    layout->addLayout(lower);
    layout->addWidget(fraAudioOptions);
    layout->addStretch();
    return page;
}

void frmSourceConfiguration::Form_Load()
{
    // Each list is emptied before it is filled, so running this method again would not double the
    // entries.
    comboTextSourceType->clear();
    for (const SourceTypeEntry &entry : textSourceTypes)
        comboTextSourceType->addItem(QString::fromLatin1(entry.caption), entry.value);
    // The serial entry is found by its value, 4, and so keeps its tool tip wherever it stands in
    // the list. The hint appears on that entry in the open list.
    comboTextSourceType->setItemData(comboTextSourceType->findData(4), kNetworkFeedHint, Qt::ToolTipRole);
    comboAudioSourceType->clear();
    for (const SourceTypeEntry &entry : audioSourceTypes)
        comboAudioSourceType->addItem(QString::fromLatin1(entry.caption), entry.value);

    // The grid begins with its heading row alone; rows for priorities come on top of this one,
    // from row 1.
    gridPriorities->setRowCount(1);
    setCaptionCell(gridPriorities, 0, 0, QStringLiteral("Name"));
    setCaptionCell(gridPriorities, 0, 1, QStringLiteral("Code"));
    gridPriorities->setColumnWidth(0, Twips::ToPixelsX(2000));
    // The second column gets 6000 - 2000 - 255 = 3745 twips, so the two columns together stay 255
    // twips short of the grid's width.
    gridPriorities->setColumnWidth(1, Twips::ToPixelsX(priorityGridWidth - 2000 - 255));

    // Repainting is held back while the cells and sizes are set, and must be turned on again below
    // or the grid would stay blank.
    gridTextCapture->setUpdatesEnabled(false);
    // One heading row, sixteen field rows and five "Remove" rows make 22.
    gridTextCapture->setRowCount(22);
    gridTextCapture->setColumnCount(7);
    for (int column = 0; column < 7; ++column)
        setCaptionCell(gridTextCapture, 0, column, QString::fromLatin1(textCaptureColumns[column]));
    // The cell must already exist, so this follows the heading loop. Column 2 is "Line"; moving
    // the headings would mean moving this tool tip.
    gridTextCapture->item(0, 2)->setToolTip(
        QStringLiteral("The line the value begins on, counting every line; \"1 with text\" counts only the lines "
                       "that hold text and takes that one line, as a new source's Title does"));
    // The captions count from 0 and the rows from 1: row 1 takes "Header" and row 16 takes "Time".
    for (int row = 1; row <= 16; ++row)
        setCaptionCell(gridTextCapture, row, 0, QString::fromLatin1(textCaptureRows[row - 1]));
    // Subtracting 16 numbers these rows from 1: row 17 reads "Remove 1" and row 21 reads "Remove
    // 5".
    for (int row = 17; row <= 21; ++row)
        setCaptionCell(gridTextCapture, row, 0, QStringLiteral("Remove ") + QString::number(row - 16));
    // The design width of the Item column holds for the design font; a wider font widens it to its widest
    // caption, so that "Destination" and the five "Remove" rows are not cut, and the other columns share
    // what is left of the grid.
    const int itemWidth = std::max(1000, captionColumnTwips(*gridTextCapture, 0));
    gridTextCapture->setColumnWidth(0, Twips::ToPixelsX(itemWidth));
    // With the Item column at 1000, 9600 - 270 - 90 - 1000 = 8240 twips are shared by six columns,
    // 1373 each. At 1300 they get 1323 each.
    const int columnWidth =
        qRound(double(textCaptureGridWidth - 270 - 90 - itemWidth) / (gridTextCapture->columnCount() - 1));
    for (int column = 1; column < gridTextCapture->columnCount(); ++column)
        gridTextCapture->setColumnWidth(column, Twips::ToPixelsX(columnWidth));
    // This covers the heading row as well, so all 22 rows have the same height.
    for (int row = 0; row < gridTextCapture->rowCount(); ++row)
        gridTextCapture->setRowHeight(row, Twips::ToPixelsY(textCaptureRowHeight));
    gridTextCapture->setUpdatesEnabled(true);

    comboTextFormat->clear();
    for (const SourceTypeEntry &entry : textFormats)
        comboTextFormat->addItem(QString::fromLatin1(entry.caption), entry.value);

    // The icons go into the shared image list before either category list is given it.
    FillCategoryIcons(m_database, m_icons.get());
    comboDefaultCategory->Clear();
    comboDefaultCategory->SetImageList(m_icons.get());
    // Without a database the list stays empty but usable, so the window can still be opened.
    if (m_database)
        AddCategoryToComboImageBox(comboDefaultCategory, QStringLiteral("scat"), m_database->StoryCategories().get(), 0);
    // The default is picked by category value, not by position, and after the filling, as there is
    // nothing to select before it.
    comboDefaultCategory->SelectValue(1);
    comboDefaultAudioCat->Clear();
    // The audio list draws on the same icons as the story list but is filled from the audio
    // categories, with keys of its own beginning "acat".
    comboDefaultAudioCat->SetImageList(m_icons.get());
    if (m_database)
        AddCategoryToComboImageBox(comboDefaultAudioCat, QStringLiteral("acat"), m_database->AudioCategories().get(), 0);
    comboDefaultAudioCat->SelectValue(1);

    listOptions->Clear();
    // The upper-case texts and item names are keys, kept apart from the captions that the operator
    // reads. A caption can be reworded freely; a changed key would no longer match code that looks
    // it up.
    QTreeWidgetItem *group = listOptions->AddGroup(
        QStringLiteral("AUDIOANDSTORIES"), QStringLiteral("Settings that affect how Stories and Audio are linked together"));
    listOptions->AddItem(group, QStringLiteral("AutoAssignAudioToStories"),
                         QStringLiteral("Automatically try to assign audio cuts to stories"), false);
    // The variable is reused for the second group, so the item added next belongs to the audio
    // group, not to the one above.
    group = listOptions->AddGroup(QStringLiteral("AUDIO"), QStringLiteral("Audio import settings"));
    listOptions->AddItem(group, QStringLiteral("CreateRemotePreview"),
                         QStringLiteral("Auto-create preview files for captured audio (recommeded for Zephra Yondrix News)"),
                         false);

    // Both tab widgets start on their first page, whatever page was current while they were being
    // built.
    tbsOptions->setCurrentIndex(0);
    tbsTextCapture->setCurrentIndex(0);

    // With no database, or none of its story categories, the tree stays empty and the rule list
    // keeps its zero columns.
    if (m_database && m_database->StoryCategories()) {
        // The "c" is put before the category number to form each node's key, which is why the loop
        // below looks for "c200".
        m_database->StoryCategories()->FillTreeView(tvwCats, QStringLiteral("c"), true);
        // The iterator visits nodes at every depth, whether or not their parents are open. If the
        // key is not found, the tree is simply left as it was filled.
        for (QTreeWidgetItemIterator it(tvwCats); *it; ++it) {
            if ((*it)->data(0, Qt::UserRole).toString() == QLatin1String("c200")) {
                (*it)->setExpanded(true);
                // Scrolling comes after the expansion, so the position is worked out with the
                // children already taking up room.
                tvwCats->scrollToItem(*it);
                break;
            }
        }
        lvwCategoryCodes->setColumnCount(2);
        lvwCategoryCodes->setHeaderLabels({QStringLiteral("Keywords"), QStringLiteral("Location")});
        lvwCategoryCodes->setColumnWidth(0, Twips::ToPixelsX(2000));
    }
    // Nothing is selected yet in the tree or the rule list, so there is no category to add a rule
    // to and no rule to edit or delete.
    cmdAddCatKeyword->setEnabled(false);
    cmdEditCatKeyword->setEnabled(false);
    cmdRemoveCatKeyword->setEnabled(false);
}

void frmSourceConfiguration::cmdOK_Click()
{
    // A failed save keeps the window open with the entries intact, so nothing typed is lost.
    // m_cancelled turns false only once the save has gone through.
    if (!SaveDetails())
        return;
    m_cancelled = false;
    hide();
}

void frmSourceConfiguration::cmdCancel_Click()
{
    // Once the program is closing no one is asked: the changes go unsaved.
    if (!m_edited || platform::Prompter().questionsEnded()) {
        // This also covers the untouched window: with no edits there is nothing to ask, and the
        // opener is told that nothing was saved.
        m_cancelled = true;
        hide();
        return;
    }
    switch (platform::Prompter().show(
        QStringLiteral("These settings have been changed.  Do you want to save the changes?"),
        platform::PromptButtons::YesNoCancel, platform::PromptIcon::Question, {}, this)) {
    case platform::PromptAnswer::Yes:
        // When the save fails the window stays, exactly as after a failed OK, and the operator can
        // correct the entry or choose No next time.
        if (SaveDetails()) {
            m_cancelled = false;
            hide();
        }
        break;
    // The edits are dropped simply by not saving them: the controls keep their contents, but the
    // opener sees Cancelled.
    case platform::PromptAnswer::No:
        m_cancelled = true;
        hide();
        break;
    // Cancel, or a question closed without an answer, returns to the window with the edits and
    // m_cancelled untouched.
    default:
        break;
    }
}

void frmSourceConfiguration::reject()
{
    // Escape, when no grid editor holds it, is the Cancel button.
    cmdCancel_Click();
}

void frmSourceConfiguration::closeEvent(QCloseEvent *event)
{
    // The opener's own unload deletes the window without a close event, so every close that reaches here
    // is the close box or the system's. It reports Cancelled as Cancel does: True unless a save was made,
    // so that the opener never takes an unsaved close for a save.
    if (m_edited) {
        switch (platform::Prompter().show(
            QStringLiteral("These settings have been modifed.  Do you want to save the changes?"),
            platform::PromptButtons::YesNoCancel, platform::PromptIcon::Question, {}, this)) {
        case platform::PromptAnswer::Yes:
            // The event is refused and the method left before the hide below, so a failed save
            // keeps the window on screen.
            if (!SaveDetails()) {
                event->ignore();
                return;
            }
            m_cancelled = false;
            break;
        case platform::PromptAnswer::No:
            m_cancelled = true;
            break;
        default:
            // Cancelling the question cancels the close as well; the window stays up and
            // m_cancelled keeps its value.
            event->ignore();
            return;
        }
    } else {
        m_cancelled = true;
    }
    // The window is hidden here and not closed by Qt, so it still exists when the opener reads the
    // outcome. The base handler is left out on purpose of order: it would call reject, which runs
    // cmdCancel_Click and would ask about the same edits a second time.
    event->ignore();
    hide();
}
