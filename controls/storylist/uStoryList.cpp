// The story list's shell: its children, start-up, properties and their bag, binding to a database and
// its current user, the preference handler and termination.

#include "controls/storylist/uStoryList.h"

#include <QScopedValueRollback>
#include <QEvent>

#include "controls/storylist/StoryListContext.h"

#include "common/ColourValue.h"
#include "common/CommonHelpers.h"
#include "common/DebugLog.h"
#include "common/News4_Shared.h"
#include "common/TimeFunctions.h"
#include "common/uWebBrowser.h"
#include "controls/storylist/LockPicture.h"
#include "controls/storylist/StoryListFill.h"
#include "controls/storylist/StoryListDelegate.h"
#include "controls/storylist/StoryListGrid.h"
#include "controls/storylist/StoryListModel.h"
#include "controls/storylist/StoryListReader.h"
#include "controls/storylist/TiledPaintStyle.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsAudio.h"
#include "newsmodel/cNewsBulletin.h"
#include "newsmodel/cNewsStory.h"
#include "platform/directory/DirectoryUser.h"

#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <cmath>

// The common library's pictures live in its resources; a static library's are registered by hand,
// outside any namespace.
static void loadCommonResources()
{
    // A local static is initialised on the first call only, so the resources are registered once
    // however many lists are created.
    static const bool loaded = [] {
        Q_INIT_RESOURCE(common);
        return true;
    }();
    Q_UNUSED(loaded);
}

// Each part receives a reference to the context, so m_context has to be declared before the parts
// in the class: members are initialised in the order of declaration, not in the order written
// here.
uStoryList::uStoryList(QWidget *parent)
    : QWidget(parent)
    , m_clock(&TimeFunctions::UtcNow)
    , m_context(std::make_unique<StoryListContext>(*this))
    , m_filler(*m_context)
    , m_rows(*m_context)
    , m_watch(*m_context)
    , m_layout(*m_context)
    , m_tree(*m_context)
    , m_menus(*m_context)
    , m_commands(*m_context)
    , m_drag(*m_context)
{
    // The parts are bound before any child exists, because connectChildren and the start-up calls
    // below already use them.
    bindParts(*m_context);
    loadCommonResources();
    // Changes the family and keeps the point size. It has to come before setupUi, so that the
    // children inherit the font and the grid can hand it to its model.
    setFont(QFont(QStringLiteral("Tahoma"), font().pointSize()));
    ui.setupUi(this);
    connectChildren();

    // Start of an instance.
    ui.txtBasicSearch->clear();
    // No focus event has arrived yet, so the handler is called directly to put the empty box in
    // the state it has without the focus.
    m_filler.txtBasicSearch_LostFocus();
    m_rows.clearRows();
    // Qt ignores hiding a column that the header does not have, so this must wait until the grid
    // has its model and columns.
    ui.grdItems->setColumnHidden(9, true);
    ui.fillStartLists();
}

// The parts are members and are destroyed before the base class deletes the child widgets.
// Whatever could still call into a part is therefore stopped here, while parts and widgets both
// exist.
uStoryList::~uStoryList()
{
    // Termination: no more polls, and a fill in progress reads no further row (its queued step goes
    // with the control).
    ui.timerUpdateList->stop();
    m_filler.close();
    m_watch.unbind();
    // The user object is shared and may live longer than the list.
    disconnect(m_userConnection);
}

// Qt signals are led to the parts through lambdas. Passing this as the context object makes Qt
// drop each connection when the list is destroyed, so no lambda runs with a dangling pointer.
void uStoryList::connectChildren()
{
    connect(ui.hovFind, &QToolButton::clicked, this, [this] { m_filler.hovFind_Click(); });
    connect(ui.cmdClearSearchFor, &QToolButton::clicked, this, [this] { m_filler.cmdClearSearchFor_Click(); });
    connect(ui.txtBasicSearch, &QLineEdit::textChanged, this, [this] { m_filler.txtBasicSearch_Change(); });
    // Return does what a click on Find does, then selects the text so that typing starts a new
    // search. The enabled state is tested after the click, since a disabled box cannot take the
    // focus.
    connect(ui.txtBasicSearch, &QLineEdit::returnPressed, this, [this] {
        m_filler.hovFind_Click();
        ui.txtBasicSearch->selectAll();
        if (ui.txtBasicSearch->isEnabled())
            ui.txtBasicSearch->setFocus();
    });
    ui.txtBasicSearch->installEventFilter(this);
    ui.picItems->installEventFilter(this);
    ui.imgPreviewSep->installEventFilter(this);
    connect(ui.grdItems->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { m_layout.grdItems_EnterCell(); });
    connect(ui.treeCategories, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *node) { m_tree.treeCategories_NodeClick(node); });
    connect(ui.timerUpdateList, &QTimer::timeout, this, [this] { m_watch.timerUpdateList_Timer(); });
    connect(ui.hovNewItem, &QToolButton::clicked, this, [this] { m_commands.hovNewItem_Click(); });
    connect(ui.hovImportNew, &QToolButton::clicked, this, [this] { m_commands.hovImportNew_Click(); });
    m_menus.connectMenus();

    // The grid's mouse, keys and drops, and the tree's drops, are handled on their viewports.
    ui.grdItems->viewport()->installEventFilter(this);
    // Keys go to the grid itself while mouse events and drops go to its viewport, so the filter is
    // needed on both.
    ui.grdItems->installEventFilter(this);
    ui.grdItems->horizontalHeader()->viewport()->installEventFilter(this);
    // Without this the viewport gets no drag or drop events, and the filter would have nothing to
    // handle.
    ui.grdItems->viewport()->setAcceptDrops(true);
    ui.treeCategories->viewport()->installEventFilter(this);
    ui.treeCategories->viewport()->setAcceptDrops(true);
}

// An empty function brings back the real UTC clock, so m_clock can be called without a test. A
// replacement has to return UTC as well.
void uStoryList::SetClock(std::function<QDateTime()> UtcClock)
{
    m_clock = UtcClock ? std::move(UtcClock) : std::function<QDateTime()>(&TimeFunctions::UtcNow);
}

// Binding --------------------------------------------------------------------------------------------

void uStoryList::SetNewsDatabase(cNewsDB *NewsDatabase)
{
    // Indents the log until an entry with qnOutdent follows. Both ways out of this method write
    // one; a new early return must do the same or later entries stay indented.
    WriteDebugLog(QStringLiteral("Start uStoryList:NewsDatabase"), dbmMax, qnIndent);
    // The fill and the watch are stopped while mclsDatabase still names the old database, so
    // neither carries on across the change.
    m_filler.stopFill();
    m_watch.unbind();
    // Rows of another database would open its items in this one, and the reader's connections lead to it.
    if (NewsDatabase != mclsDatabase || !NewsDatabase) {
        // Binding the same database again keeps the rows and the reader's connections. Null clears
        // them even when no database was bound before.
        m_rows.clearRows();
        m_filler.closeConnections();
    }
    mclsDatabase = NewsDatabase;
    if (!mclsDatabase) {
        m_rows.clearRows();
        m_selection.reference = 0;
        WriteDebugLog(QStringLiteral("Exit uStoryList:NewsDatabase - no database"), dbmMax, qnOutdent);
        return;
    }
    m_watch.bind(mclsDatabase);
    ui.imgCatIcons.Clear();
    FillCategoryIcons(mclsDatabase, &ui.imgCatIcons);
    // Holding the shared pointer in mclsCurrentUser keeps the user alive for as long as its
    // preferences are read here.
    if (const std::shared_ptr<DirectoryUser> user = mclsDatabase->CurrentUser()) {
        // Drops the former connection first. Binding twice with the same user would otherwise run
        // the handler twice for each change.
        disconnect(m_userConnection);
        mclsCurrentUser = user;
        m_userConnection = connect(user.get(), &DirectoryUser::PreferencesChanged, this,
                                   &uStoryList::onPreferencesChanged);
        // Called directly to load everything: the full mask passes the first test, and the empty
        // name selects the complete reload, which ends in UpdateDisplay. mclsCurrentUser must be
        // set by now, or the handler returns at once. Without a user only the categories are
        // brought up to date.
        onPreferencesChanged(DirectoryUser::StoryListMask, QString());
        ui.mnuReadSep->setVisible(true);
    } else {
        ui.mnuReadSep->setVisible(false);
        m_tree.UpdateCategories();
    }
    WriteDebugLog(QStringLiteral("Finish uStoryList:NewsDatabase"), dbmMax, qnOutdent);
}

// Handles two kinds of news. With a name, one preference changed, and only the sort order matters
// to the list; other names are ignored. With an empty name, all settings are read again and the
// list is refilled.
void uStoryList::onPreferencesChanged(qint32 Mask, const QString &Name)
{
    if ((Mask & DirectoryUser::StoryListMask) == 0 || !mclsCurrentUser)
        return;
    if (!Name.isEmpty()) {
        if (Name.toLower() == QLatin1String("storieslistsortorder"))
            m_filler.UpdateDisplay();
        return;
    }
    const UserPreferences &preferences = mclsCurrentUser->Preferences();
    ui.comboDateRange->clear();
    for (int index = 1; index <= 3; ++index) {
        QString caption = preferences.DateRangeCaption(index);
        // The list also shows other things than stories, so a caption such as "Recent Stories"
        // becomes "Recent Items". The hours go into the item data, as in fillStartLists.
        caption.replace(QStringLiteral("stories"), QStringLiteral("Items"), Qt::CaseInsensitive);
        ui.comboDateRange->addItem(caption, preferences.DateRangeHours(index));
    }
    // The choice goes back to the first range, so a full reload does not keep the range picked
    // before.
    ui.comboDateRange->setCurrentIndex(0);
    m_rows.SetReadStatusWindow(preferences.ReadStatusWindow());
    // This setting and the two tested below are applied only when they differ from the current
    // state, which spares the work of setting them again.
    if (preferences.SortCategories() != m_sortCategories)
        SetSortCategories(preferences.SortCategories());
    if (preferences.DisplayPreview() != m_displayPreview)
        SetDisplayPreview(preferences.DisplayPreview());
    m_layout.ApplyPreviewPaneHeight(0);
    if (preferences.LargeCategories() != m_displayLargeCategories)
        SetDisplayLargeCategories(preferences.LargeCategories());
    m_tree.UpdateCategories();
    // Passes false for Refill because UpdateDisplay follows once the column widths are set; with
    // true the rows would be asked for twice.
    m_tree.SetCategory(nitStory, 0, false);
    m_layout.SetColumnWidths();
    m_filler.UpdateDisplay();
}

qint32 uStoryList::NumberItems() const
{
    // One grid row is not an item, so 6 rows mean 5 items. The lower bound turns an empty grid
    // into 0 instead of -1.
    return qMax(0, m_rows.gridRows() - 1);
}

// The public members whose work is a part's ----------------------------------------------------------

void uStoryList::UpdateDisplay()
{
    m_filler.UpdateDisplay();
}

void uStoryList::UpdateStoriesReadDisplay()
{
    m_rows.UpdateStoriesReadDisplay();
}

void uStoryList::UpdateCategories()
{
    m_tree.UpdateCategories();
}

void uStoryList::ScrollToTop()
{
    m_rows.ScrollToTop();
}

void uStoryList::ScrollToBottom()
{
    m_rows.ScrollToBottom();
}

bool uStoryList::SetCategory(qint32 CategoryType, qint16 CategoryRef, bool Refill)
{
    return m_tree.SetCategory(CategoryType, CategoryRef, Refill);
}

void uStoryList::SetSearchText(const QString &SearchText)
{
    m_filler.SetSearchText(SearchText);
}

void uStoryList::SetMenuPresenter(MenuPresenter Presenter)
{
    m_menus.SetMenuPresenter(std::move(Presenter));
}

void uStoryList::SetDragStarter(DragStarter Starter)
{
    m_drag.SetDragStarter(std::move(Starter));
}

QTreeWidgetItem *uStoryList::DropHighlight() const
{
    return m_drag.DropHighlight();
}

void uStoryList::ResetDisplay()
{
    {
        // Raises the filler's updating flag while the date range is put back, so that the refill
        // is left to SetCategory below. At the end of the block the flag returns to the value it
        // had before, which need not be false.
        const QScopedValueRollback<bool> updating(m_filler.updatingFlag(), true);
        ui.comboDateRange->setCurrentIndex(0);
    }
    m_tree.SetCategory(nitStory, 0, true);
}

void uStoryList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_layout.UserControl_Resize();
}

// The drag part sees every filtered event first, and true from it ends the matter: neither the
// other parts nor the watched widget get the event.
bool uStoryList::eventFilter(QObject *watched, QEvent *event)
{
    if (m_drag.gridAndTreeEvent(watched, event))
        return true;
    // Focus changes of the search box are only noted; the event goes on to the box, which needs it
    // for its cursor and selection.
    if (watched == ui.txtBasicSearch) {
        if (event->type() == QEvent::FocusIn)
            m_filler.txtBasicSearch_GotFocus();
        else if (event->type() == QEvent::FocusOut)
            m_filler.txtBasicSearch_LostFocus();
    } else {
        // Receives the events of all other watched children, including those of the grid, its
        // header and the tree that the drag part let pass.
        m_layout.childEvent(watched, event);
    }
    return QWidget::eventFilter(watched, event);
}
