// The story list's child controls and popup menus, built and named as designed.

#include "controls/storylist/StoryListWidgets.h"

#include "common/ColourValue.h"
#include "common/uWebBrowser.h"
#include "controls/storylist/LockPicture.h"
#include "controls/storylist/StoryListDelegate.h"
#include "controls/storylist/StoryListGrid.h"
#include "controls/storylist/StoryListModel.h"
#include "controls/storylist/TiledPaintStyle.h"

#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// One entry of the search-field list: fillStartLists shows the caption in comboIn and stores the
// mask beside it as the item's data, so code that reads the choice needs no knowledge of the
// wording.
struct SearchField
{
    // Plain Latin-1 text: fillStartLists converts it with fromLatin1, so a character outside that
    // set would come out wrong.
    const char *caption;
    // Bits that add up: 3 is 1 + 2, so Title+Body includes Title, and 15 includes both of them.
    // Author is a bit of its own, 16, outside the 15, while 65535 sets all sixteen low bits and so
    // covers every other entry.
    qint32 mask;
};
// The order here is the order in the combo box. The start choice is found by its mask, 3, and not
// by its position, so entries may be moved, but one of them has to keep that mask.
const SearchField kSearchFields[] = {
    {"Title", 1}, {"Title+Body", 3}, {"Title+Body+Web", 15}, {"Author", 16}, {"Entire story", 65535}};

// Elements in each of the three media arrays. The header promises elements 1 to 20 at indexes 0 to
// 19, so code that walks the arrays depends on this number.
constexpr int kMediaArraySize = 20;

// Builds the resource path from the bare name: "Page" gives ":/common/icons/Page.png". The common
// resources have to be registered before this runs, which uStoryList does ahead of setupUi.
QIcon iconOf(const QString &name)
{
    return QIcon(QStringLiteral(":/common/icons/") + name + QStringLiteral(".png"));
}

// Hands back the pointer it was given with its own type kept, so that a control can be created,
// named and stored in one expression without a cast.
template <typename Widget>
Widget *named(Widget *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The menu owns the new action, so nothing here has to delete it. An ampersand in the caption
// marks the access key.
QAction *addItem(QMenu *menu, const char *name, const QString &caption)
{
    return named(menu->addAction(caption), name);
}

// Qt flips the tick of a checkable action before it emits triggered, so a handler already finds
// the new state, not the one the user clicked on.
QAction *addTicked(QMenu *menu, const char *name, const QString &caption)
{
    QAction *item = addItem(menu, name, caption);
    item->setCheckable(true);
    return item;
}

// The submenu and the action that stands for it in the parent menu are two objects. Both get the
// same name, so a search by name has to ask for the type it wants, QMenu or QAction.
QMenu *addSubMenu(QMenu *menu, const char *name, const QString &caption)
{
    QMenu *sub = named(menu->addMenu(caption), name);
    // Visibility of the entry in the parent menu belongs to this action. Code that hides a submenu
    // goes through menuAction(), because hiding the QMenu would only close its popup window.
    named(sub->menuAction(), name);
    return sub;
}

// The line is returned so that a caller can keep it and hide it along with the items it sets
// apart; callers that never change it drop the pointer, and it stays reachable by name.
QAction *addSeparator(QMenu *menu, const char *name, bool visible = true)
{
    QAction *line = named(menu->addSeparator(), name);
    line->setVisible(visible);
    return line;
}

// Elements 1 to 20, named after the array and the element; all but the first hidden.
QList<QAction *> addMediaArray(QMenu *menu, const char *name)
{
    // Filled in order, so element N sits at index N - 1: "mnuPlayCart1" is items[0] and
    // "mnuPlayCart20" is items[19].
    QList<QAction *> items;
    for (int index = 1; index <= kMediaArraySize; ++index) {
        // The text is left empty; the elements are only places to be filled when the menu is
        // prepared.
        QAction *item = menu->addAction(QString());
        item->setObjectName(QString::fromLatin1(name) + QString::number(index));
        item->setVisible(index == 1);
        items << item;
    }
    return items;
}

} // namespace

// Meant to run once for a list. The story menu has to come before the other menus, because
// setupOtherMenus adds to the Send-To submenu that setupStoryMenu creates. A second run would also
// append to mnuPriority instead of starting it afresh.
void StoryListWidgets::setupUi(QWidget *list)
{
    setupSearch(list);
    treeCategories = named(new QTreeWidget(list), "treeCategories");
    treeCategories->setHeaderHidden(true);
    MakeSelectionReadable(treeCategories);
    treeCategories->setEditTriggers(QAbstractItemView::NoEditTriggers);
    setupItems(list);

    timerUpdateList = named(new QTimer(list), "timerUpdateList");
    // Ten seconds between polls. The timer is only set up here and not started.
    timerUpdateList->setInterval(10000);
    picLocked = lockPicture();
    picPage = iconOf(QStringLiteral("Page"));
    picWaveform = iconOf(QStringLiteral("Waveform"));
    picClipboard = iconOf(QStringLiteral("Clipboard"));

    setupStoryMenu(list);
    setupOtherMenus(list);
}

// No layout manager is used: the controls are children of picFind, itself inside pnlSearch, and
// have no useful position until the list's own layout code places them.
void StoryListWidgets::setupSearch(QWidget *list)
{
    pnlSearch = named(new QFrame(list), "pnlSearch");
    pnlSearch->setFrameShape(QFrame::StyledPanel);
    picFind = named(new QWidget(pnlSearch), "picFind");
    lblFindDesc = named(new QLabel(QStringLiteral("F&ind:"), picFind), "lblFindDesc");
    txtBasicSearch = named(new QLineEdit(picFind), "txtBasicSearch");
    lblFindDesc->setBuddy(txtBasicSearch);
    cmdClearSearchFor = named(new QToolButton(picFind), "cmdClearSearchFor");
    cmdClearSearchFor->setToolTip(QStringLiteral("Clear Search Text"));
    cmdClearSearchFor->setText(QStringLiteral("x"));
    cmdClearSearchFor->setAutoRaise(true);
    hovFind = named(new QToolButton(picFind), "hovFind");
    hovFind->setAutoRaise(true);
    hovFind->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Both pictures are fetched from the current style and kept, so the button's icon can be
    // exchanged without asking the style again. The button starts with the search picture.
    imgSearch32 = list->style()->standardIcon(QStyle::SP_FileDialogContentsView);
    imgStop32 = list->style()->standardIcon(QStyle::SP_BrowserStop);
    hovFind->setIcon(imgSearch32);
    hovFind->setIconSize(QSize(24, 24));
    hovFind->setText(QStringLiteral("Find"));
    prgUpdate = named(new QProgressBar(picFind), "prgUpdate");
    prgUpdate->setTextVisible(false);
    prgUpdate->setRange(0, 100);
    prgUpdate->hide();
    // Has the bar painted in small tiles on the window thread, as TiledPaintStyle explains. The
    // style copies the kind of style the bar has at this moment, so a later change of the
    // application's style does not reach it.
    TiledPaintStyle::applyTo(prgUpdate);
    lblWhenDesc = named(new QLabel(QStringLiteral("&When:"), picFind), "lblWhenDesc");
    comboDateRange = named(new QComboBox(picFind), "comboDateRange");
    lblWhenDesc->setBuddy(comboDateRange);
    lblInDesc = named(new QLabel(QStringLiteral("in:"), picFind), "lblInDesc");
    comboIn = named(new QComboBox(picFind), "comboIn");
    lblInDesc->setBuddy(comboIn);
}

// Builds the grid with its model and delegate, then what lies around and over it. Siblings in
// picItems stack in order of creation, so whatever is made after the grid lies above it where they
// overlap.
void StoryListWidgets::setupItems(QWidget *list)
{
    picItems = named(new QWidget(list), "picItems");
    grdItems = named(new StoryListGrid(picItems), "grdItems");
    // The grid is the model's parent and deletes it; setModel alone would not take ownership. The
    // delegate below is parented to the grid for the same reason, and it works on this very model.
    rows = new StoryListModel(grdItems);
    // Passes on the font the grid has now. It comes down from the list, so the list's font must be
    // set before setupUi, as the constructor of uStoryList does.
    rows->setFont(grdItems->font());
    // This also creates the grid's selection model, to which uStoryList connects later. Setting
    // another model afterwards would bring a new selection model, and that connection would no
    // longer report anything.
    grdItems->setModel(rows);
    grdItems->setItemDelegate(new StoryListDelegate(*rows, grdItems));
    // Whole rows, one at a time: a click in any column selects the item, so there is never more
    // than one selected row to act on.
    grdItems->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdItems->setSelectionMode(QAbstractItemView::SingleSelection);
    grdItems->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdItems->verticalHeader()->hide();
    grdItems->setWordWrap(false);
    grdItems->setShowGrid(false);
    MakeSelectionReadable(grdItems);
    grdItems->horizontalHeader()->setHighlightSections(false);
    // Column widths are the layout's: no least width of the style's own.
    grdItems->horizontalHeader()->setMinimumSectionSize(0);
    // Drawn again at each step of a fill: drawn on the window thread alone.
    TiledPaintStyle::applyTo(grdItems->verticalScrollBar());
    TiledPaintStyle::applyTo(grdItems->horizontalScrollBar());
    fraNewItems = named(new QFrame(picItems), "fraNewItems");
    hovNewItem = named(new QToolButton(fraNewItems), "hovNewItem");
    hovNewItem->setText(QStringLiteral("New Item"));
    hovNewItem->setToolTip(QStringLiteral("Create a new item in the database"));
    hovImportNew = named(new QToolButton(fraNewItems), "hovImportNew");
    hovImportNew->setToolTip(QStringLiteral("Import a File into the database"));
    hovImportNew->setIcon(list->style()->standardIcon(QStyle::SP_DialogOpenButton));
    // Hidden at the start, like the preview and the panels below; the part that finds a use for it
    // has to show it.
    hovImportNew->hide();
    wbPreview = named(new uWebBrowser(picItems), "wbPreview");
    wbPreview->hide();
    imgPreviewSep = named(new QWidget(picItems), "imgPreviewSep");
    imgPreviewSep->setCursor(Qt::SizeVerCursor);
    // A plain QWidget paints nothing of its own, so the splitter needs the automatic fill to show
    // up in the Mid colour. It has no drag behaviour either: uStoryList filters its events and
    // passes them to the layout part.
    imgPreviewSep->setAutoFillBackground(true);
    imgPreviewSep->setBackgroundRole(QPalette::Mid);
    imgPreviewSep->hide();
    picNoItems = named(new QLabel(QStringLiteral("There are no matching items to display."), picItems), "picNoItems");
    picLoading = named(new QLabel(QStringLiteral("Loading Items..."), picItems), "picLoading");
    // Both panels lie over the grid, and without the filled background its rows would show through
    // the text.
    for (QLabel *panel : {picNoItems, picLoading}) {
        panel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        panel->setAutoFillBackground(true);
        panel->hide();
    }
}

// The order of the calls is the order in the menu. Play, Find and Jump each come in two forms with
// the same caption, a single item and a submenu of twenty elements, so the menu can offer a direct
// command or a choice.
void StoryListWidgets::setupStoryMenu(QWidget *list)
{
    mnuPopupStory = named(new QMenu(list), "mnuPopupStory");
    QMenu *menu = mnuPopupStory;
    mnuOpen = addItem(menu, "mnuOpen", QStringLiteral("&Open Story"));
    mnuAudioSep = addSeparator(menu, "mnuAudioSep");
    mnuPlaySingleCart = addItem(menu, "mnuPlaySingleCart", QStringLiteral("P&lay Media"));
    mnuPlaySingleCart->setVisible(false);
    mnuPlayCartMenu = addSubMenu(menu, "mnuPlayCartMenu", QStringLiteral("P&lay Media"));
    // The entry is hidden through the submenu's action, which is what the parent menu shows.
    mnuPlayCartMenu->menuAction()->setVisible(false);
    mnuPlayCart = addMediaArray(mnuPlayCartMenu, "mnuPlayCart");
    mnuFindSingleCart = addItem(menu, "mnuFindSingleCart", QStringLiteral("F&ind Media"));
    mnuFindCartMenu = addSubMenu(menu, "mnuFindCartMenu", QStringLiteral("F&ind Media"));
    mnuFindCart = addMediaArray(mnuFindCartMenu, "mnuFindCart");
    mnuJumpToSingleCart = addItem(menu, "mnuJumpToSingleCart", QStringLiteral("&Jump to Media"));
    mnuJumpToSingleCart->setVisible(false);
    mnuJumpToCartMenu = addSubMenu(menu, "mnuJumpToCartMenu", QStringLiteral("&Jump to Media"));
    mnuJumpToCartMenu->menuAction()->setVisible(false);
    mnuJumpToCart = addMediaArray(mnuJumpToCartMenu, "mnuJumpToCart");
    addSeparator(menu, "mnuFindSep");
    QMenu *findStories = addSubMenu(menu, "mnuFindStories", QStringLiteral("&Find Stories"));
    mnuFindAuthor = addItem(findStories, "mnuFindAuthor", QStringLiteral("By the same &Author"));
    addSeparator(menu, "mnuCopySep");
    mnuCopy = addItem(menu, "mnuCopy", QStringLiteral("&Copy Story"));
    mnuPrintStory = addItem(menu, "mnuPrintStory", QStringLiteral("&Print Story"));
    mnuPrintStory->setVisible(false);
    mnuSendStorySubMenuSep = addSeparator(menu, "mnuSendStorySubMenuSep");
    mnuSendStorySubMenu = addSubMenu(menu, "mnuSendStorySubMenu", QStringLiteral("&Send-To"));
    addSeparator(menu, "mnuMarkUsedSep");
    mnuMarkUsedThisHour = addTicked(menu, "mnuMarkUsedThisHour", QStringLiteral("Mark as 'used' this hour"));
    addSeparator(menu, "mnuDeleteSep");
    mnuArchiveStory = addItem(menu, "mnuArchiveStory", QStringLiteral("&Archive Story"));
    mnuDelete = addItem(menu, "mnuDelete", QStringLiteral("&Delete Story"));
    // Starts hidden with the three read-status items, since they mean something only for a known
    // user. uStoryList shows this line when it binds a database that has a current user, and hides
    // it when there is none.
    mnuReadSep = addSeparator(menu, "mnuReadSep", false);
    mnuMarkAsRead = addItem(menu, "mnuMarkAsRead", QStringLiteral("Mark as &Read"));
    mnuMarkasUnread = addItem(menu, "mnuMarkasUnread", QStringLiteral("Mark as un-&read"));
    mnuMarkAllRead = addItem(menu, "mnuMarkAllRead", QStringLiteral("Mark a&ll as Read"));
    for (QAction *item : {mnuMarkAsRead, mnuMarkasUnread, mnuMarkAllRead})
        item->setVisible(false);
    addSeparator(menu, "mnuPrioritySep");
    // Has to exist before addPriorityItem is called at the end, because that method adds its
    // action to this submenu.
    mnuChangePriority = addSubMenu(menu, "mnuChangePriority", QStringLiteral("Change Story Priority"));
    addSeparator(menu, "mnuLockedSep");
    mnuLocked = addTicked(menu, "mnuLocked", QStringLiteral("Locked"));
    // Element 1 of the priorities exists from the start; the preparation adds the others.
    addPriorityItem()->setText(QStringLiteral("Priority1"));
}

// Builds the audio, bulletin and list-title menus, and gives both Send-To submenus their first
// element. The one for stories must already have been made by setupStoryMenu.
void StoryListWidgets::setupOtherMenus(QWidget *list)
{
    mnuPopupAudio = named(new QMenu(list), "mnuPopupAudio");
    QMenu *audio = mnuPopupAudio;
    mnuOpenAudio = addItem(audio, "mnuOpenAudio", QStringLiteral("&Edit item"));
    mnuPlayAudio = addItem(audio, "mnuPlayAudio", QStringLiteral("P&lay item"));
    addSeparator(audio, "mnuAudioEditSep");
    mnuEditAudio = addItem(audio, "mnuEditAudio", QStringLiteral("&Edit Database Information"));
    addSeparator(audio, "mnuFindAudioSep");
    mnuAudioFindStories = addItem(audio, "mnuAudioFindStories", QStringLiteral("Find &Stories using this Media Item"));
    addSeparator(audio, "mnuCopyAudioSep", false);
    addItem(audio, "mnuCopyAudio", QStringLiteral("&Copy item"))->setVisible(false);
    mnuSendAudioSubSep = addSeparator(audio, "mnuSendAudioSubSep");
    mnuSendAudioSubMenu = addSubMenu(audio, "mnuSendAudioSubMenu", QStringLiteral("&Send-To"));
    addSeparator(audio, "mnuDeleteAudioSep");
    mnuArchiveAudio = addItem(audio, "mnuArchiveAudio", QStringLiteral("&Archive item"));
    mnuDeleteAudio = addItem(audio, "mnuDeleteAudio", QStringLiteral("&Delete item"));

    // Element 0 of each Send-To list exists from the start, hidden until a location fills it.
    for (QMenu *menu : {mnuSendStorySubMenu, mnuSendAudioSubMenu}) {
        QAction *element = menu->addAction(QString());
        // The data carries the element's index within its own list. Both submenus start at 0, so
        // the number alone does not tell which of the two an action belongs to.
        element->setData(0);
        element->setVisible(false);
    }

    mnuPopupBulletin = named(new QMenu(list), "mnuPopupBulletin");
    mnuOpenBulletin = addItem(mnuPopupBulletin, "mnuOpenBulletin", QStringLiteral("&Open Bulletin"));
    addSeparator(mnuPopupBulletin, "mnuBulletinLockSep");
    mnuBulletinLocked = addTicked(mnuPopupBulletin, "mnuBulletinLocked", QStringLiteral("Bulletin &Locked"));
    addSeparator(mnuPopupBulletin, "mnuDeleteBulletinSep");
    mnuDeleteBulletin = addItem(mnuPopupBulletin, "mnuDeleteBulletin", QStringLiteral("&Delete Bulletin"));

    mnuPopupListTitle = named(new QMenu(list), "mnuPopupListTitle");
    // The two sort items are not joined in an action group, so Qt does not clear one tick when the
    // other is set.
    mnuSortCreated = addTicked(mnuPopupListTitle, "mnuSortCreated", QStringLiteral("Sort Stories by Created"));
    mnuSortLastModified =
        addTicked(mnuPopupListTitle, "mnuSortLastModified", QStringLiteral("Sort Stories by Last &Modified"));
}

// Elements are only ever appended, and the number follows from the count: with three present, the
// next is "mnuPriority4" at index 3. The text stays empty for the caller to set.
QAction *StoryListWidgets::addPriorityItem()
{
    const int element = int(mnuPriority.size()) + 1;
    QAction *item = mnuChangePriority->addAction(QString());
    item->setObjectName(QStringLiteral("mnuPriority") + QString::number(element));
    item->setCheckable(true);
    mnuPriority << item;
    return item;
}

// Clears both lists first, so it can run again without doubling entries. The date ranges are
// replaced by the user's own once a user's preferences are applied.
void StoryListWidgets::fillStartLists()
{
    comboDateRange->clear();
    // Each range stores its length in hours as item data. The 0 of "All Items" stands for no
    // limit, not for a range of no length.
    comboDateRange->addItem(QStringLiteral("Last 12 Hours"), 12);
    comboDateRange->addItem(QStringLiteral("Last 48 Hours"), 48);
    comboDateRange->addItem(QStringLiteral("All Items"), 0);
    comboDateRange->setCurrentIndex(0);
    comboIn->clear();
    for (const SearchField &field : kSearchFields)
        comboIn->addItem(QString::fromLatin1(field.caption), field.mask);
    // Finds "Title+Body" at index 1. If no entry had the mask 3, findData would give -1 and the
    // box would show no choice.
    comboIn->setCurrentIndex(comboIn->findData(3));
}
