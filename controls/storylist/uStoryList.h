#pragma once

#include <QBrush>
#include <QDateTime>
#include <QHash>
#include <QIcon>
#include <QPointF>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <memory>

#include "common/ImageList.h"
#include "controls/storylist/StoryListWidgets.h"
#include "common/cStepScheduler.h"
#include "newsmodel/NewsEnums.h"

class DirectoryUser;
class QAction;
class QComboBox;
class QDropEvent;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QTableView;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class cNewsDB;
class cNewsStory;
class cSendTo;
class iNewsItem;
class StoryListModel;
class StoryListReader;
struct StoryListFill;
struct StoryListQuery;
struct StoryListRecord;
struct StoryListRow;
class uWebBrowser;

namespace platform {
class CategoryItem;
class DbRecordset;
}

// The story list: a browse and search list of the stories (41), audio items (42) and bulletins (43) of
// one news database, with its category tree, search box, date and field filters and preview pane. A
// host places it, binds a cNewsDB through SetNewsDatabase and handles its signals; the list follows the
// database's saved and deleted events at once and items filed by other programs on its poll timer.
//
// Sizes are laid out in twips (1/1440 inch) and turned into pixels with the screen's logical DPI, to the
// nearest pixel with halves to even; a size that comes out negative is 0. The grid's item rows count
// from 1, row 0 being its header, in every member below. A fill's statement is read on a thread and a
// connection of the list's own (StoryListReader), so that a statement that scans long never holds the
// window; the list takes the rows it gives PauseEveryItemCount rows a step, each step queued on the event
// loop, writing them over the rows on screen, so the list stays in use while it is read again (with a
// PauseEveryItemCount of 1 or less the fill never yields: the list is read at once, on the window's own
// connection). A fill can be stopped from the Find button, by binding another database or by deleting the
// control; a new search, a clear or another category cancels it and reads the new list instead.
// Everything else runs on the user-interface thread.
class uStoryList : public QWidget
{
    Q_OBJECT
public:
    explicit uStoryList(QWidget *parent = nullptr);
    ~uStoryList() override;

    // The bound news database (not owned); binding another, or none, stops a fill in progress.
    cNewsDB *NewsDatabase() const { return mclsDatabase; }
    void SetNewsDatabase(cNewsDB *NewsDatabase);
    // Rebuilds the list from the search, date range, category and item type chosen.
    void UpdateDisplay();
    // Re-applies the read display (bold while unread) to every row.
    void UpdateStoriesReadDisplay();
    // Rebuilds the category tree and the Send-To menus.
    void UpdateCategories();
    void ScrollToTop();
    void ScrollToBottom();
    // Makes the category current (41 stories, 42 audio, 43 bulletins; 0 the root of its tree) and, with
    // Refill, lists it. False, changing nothing, for another type or a category the tree lacks.
    bool SetCategory(qint32 CategoryType, qint16 CategoryRef, bool Refill);
    qint16 SelectedCategory() const { return qint16(m_selectedCategory); }
    qint32 SelectedCategoryType() const { return m_selectedCategoryType; }
    // The reference (for audio the media number) of the current row; 0 without one.
    qint32 SelectedReference() const { return m_selectedReference; }
    void SetSearchText(const QString &SearchText);
    std::shared_ptr<DirectoryUser> CurrentUser() const { return mclsCurrentUser; }
    void ResetDisplay();

    bool DoubleHeightRows() const { return m_doubleHeightRows; }
    void SetDoubleHeightRows(bool DoubleHeightRows);
    bool ShowAuthors() const { return m_showAuthors; }
    void SetShowAuthors(bool ShowAuthors);
    bool ShowApprovedBy() const { return m_showApprovedBy; }
    void SetShowApprovedBy(bool ShowApprovedBy);
    bool ShowUsed() const { return m_showUsed; }
    void SetShowUsed(bool ShowUsed);
    bool SortCategories() const { return m_sortCategories; }
    void SetSortCategories(bool SortCategories);
    bool UpdateOnItemChange() const { return m_updateOnItemChange; }
    void SetUpdateOnItemChange(bool UpdateOnItemChange) { m_updateOnItemChange = UpdateOnItemChange; }
    bool AutoUpdate() const { return m_autoUpdate; }
    void SetAutoUpdate(bool AutoUpdate);
    // Seconds between polls, 0 to 60 (values outside are brought to the nearer end); 0 stops polling.
    float AutoUpdateInterval() const;
    void SetAutoUpdateInterval(float AutoUpdateInterval);
    bool DisplayPreview() const { return m_displayPreview; }
    void SetDisplayPreview(bool DisplayPreview);
    bool DisplayLargeCategories() const { return m_displayLargeCategories; }
    void SetDisplayLargeCategories(bool DisplayLargeCategories);
    // The number of item rows.
    qint32 NumberItems() const;
    bool WideMode() const { return m_wideMode; }
    void SetWideMode(bool WideMode);
    bool DisplayNewItemButton() const { return m_displayNewItemButton; }
    void SetDisplayNewItemButton(bool DisplayNewItemButton);
    bool DisplayStories() const { return m_displayStories; }
    void SetDisplayStories(bool DisplayStories);
    bool DisplayAudio() const { return m_displayAudio; }
    void SetDisplayAudio(bool DisplayAudio);
    bool DisplayBulletins() const { return m_displayBulletins; }
    void SetDisplayBulletins(bool DisplayBulletins);
    bool BrowserMode() const { return m_browserMode; }
    void SetBrowserMode(bool BrowserMode);

    // The container's property bag: one entry per persisted property under its own name. InitProperties
    // sets up a newly placed control; ReadProperties a saved one (a missing entry takes the default);
    // WriteProperties leaves out every value equal to its default.
    void InitProperties();
    void ReadProperties(const QVariantMap &Bag);
    QVariantMap WriteProperties() const;

    // The clock that dates are shown and filtered against (UTC); the system clock unless set.
    void SetClock(std::function<QDateTime()> UtcClock);

    // Shows a prepared popup menu at a global position; QMenu::exec unless set (a caller may read
    // the prepared actions instead of running the menu).
    using MenuPresenter = std::function<void(QMenu *menu, const QPoint &globalPosition)>;
    void SetMenuPresenter(MenuPresenter Presenter);
    // Runs a drag out of the grid with the drag text and the effects allowed, and gives the effect the
    // target chose; a QDrag carrying the text as plain text unless set.
    using DragStarter = std::function<Qt::DropAction(const QString &text, Qt::DropActions allowed)>;
    void SetDragStarter(DragStarter Starter);
    // The category node that a news item dragged over the tree would be dropped onto; nothing while no
    // drag is over a category.
    QTreeWidgetItem *DropHighlight() const { return m_dropHighlight; }

signals:
    // The host's events, in the order of the control's event interface. An item is one the control
    // fetched or made for the event (nothing is saved for it); the host may keep it.
    void AddExistingItem(const std::shared_ptr<iNewsItem> &NewsItem);
    void ImportNewItem(const std::shared_ptr<iNewsItem> &NewsItem);
    void NewItem(const std::shared_ptr<iNewsItem> &NewsItem);
    void OpenItem(const std::shared_ptr<iNewsItem> &NewsItem);
    void CopyItem(const std::shared_ptr<iNewsItem> &NewsItem);
    void DeleteItem(const std::shared_ptr<iNewsItem> &NewsItem);
    // The location is nothing when the database no longer has the chosen one.
    void SendItem(const std::shared_ptr<iNewsItem> &NewsItem, const std::shared_ptr<cSendTo> &sendTo);
    void EditItem(const std::shared_ptr<iNewsItem> &NewsItem);
    void JumpToHDRef(const QString &HDRef);
    void PlayHDRef(const QString &HDRef);
    // Raised with Allowed True before the control changes a story; the host sets it False to refuse.
    void CanAlterStory(qint32 StoryReference, bool &Allowed);
    // Raised after a refresh in which the highest reference of an item type changed.
    void NewContentAvailable(bool &NewStories, bool &NewAudio, bool &NewBulletins);
    // No story for "mark all as read".
    void StoryReadStatusChanged(const std::shared_ptr<cNewsStory> &story, bool BeenRead);
    // The container should save the property.
    void PropertyChanged(const QString &Name);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Shell (uStoryList.cpp).
    void connectChildren();
    void notify(const QString &name);
    void onPreferencesChanged(qint32 Mask, const QString &Name);
    void stopFill();

    // Search and fill (uStoryList_Query.cpp).
    void hovFind_Click();
    void cmdClearSearchFor_Click();
    void txtBasicSearch_Change();
    void txtBasicSearch_GotFocus();
    void txtBasicSearch_LostFocus();
    void showSearchPlaceholder(bool placeholder);
    void collectSubCategories(const QTreeWidgetItem *node, std::vector<qint16> &numbers) const;
    qint32 pauseEveryItemCount() const;
    void refreshLastItemRecord(bool noteChanges, bool changed[3]);
    void refill();
    void startRead(cNewsDB *database, const StoryListQuery &query);
    void onRowsReady();
    void fillStep();
    StoryListRecord *fillRecord();
    void fillAdvance();
    void fillWaited();
    void flushFill();
    void placeFillRows();
    void finishFill(bool rebound);
    bool canSortListed(const StoryListQuery &query) const;
    void sortListed(const StoryListQuery &query);
    void noteRowChosen(int row);

    // Rows (uStoryList_Rows.cpp).
    StoryListRow rowFromRecord(StoryListRecord &source);   // takes its texts
    void FillItemRow(int Row, const platform::DbRecordset &rs);
    void prepareRows();
    void setRowHeights(int first, int last);
    void UpdateItemRow(qint32 Reference, int Row);
    bool IsItemRead(qint32 Reference, const QDateTime &ItemDate) const;
    bool rowDateUnset(const QDateTime &date) const;
    // IsItemRead against the clock reading now.
    bool isItemReadAt(qint32 Reference, const QDateTime &ItemDate, const QDateTime &now) const;
    QColor readableHighlight(const QColor &highlight, const QColor &back);
    QIcon categoryIcon(const platform::CategoryItem *node, const QString &prefix, const QIcon &fallback);
    int findRow(qint32 Reference) const;
    void onStorySaved(qint32 Reference);
    void onAudioSaved(qint32 Reference);
    void onBulletinSaved(qint32 Reference);
    void onItemSaved(enNewsItemType type, qint32 Reference);
    void onItemDeleted(enNewsItemType NewsItemType, qint32 Reference);
    void timerUpdateList_Timer();

    // Layout and preview (uStoryList_Layout.cpp).
    void UserControl_Resize();
    void picItems_Resize();
    void ArrangeNewItemButtons();
    void SetColumnWidths();
    void ApplyPreviewPaneHeight(qint32 Height);
    void grdItems_EnterCell();
    QString audioPreview(qint32 mediaID) const;
    void splitterMouse(QEvent *event);
    QString previewHeightName() const;
    double twipsPerPixelX() const;
    double twipsPerPixelY() const;
    int pixelsX(double twips) const;
    int pixelsY(double twips) const;
    double twipsX(int pixels) const { return pixels * twipsPerPixelX(); }
    double twipsY(int pixels) const { return pixels * twipsPerPixelY(); }
    void placeTwips(QWidget *widget, double left, double top, double width, double height) const;
    double widthTwips(const QWidget *widget) const;
    double heightTwips(const QWidget *widget) const;
    double leftTwips(const QWidget *widget) const;
    double topTwips(const QWidget *widget) const;
    double columnWidthTwips(int column) const;
    void setColumnWidthTwips(int column, double twips);

    // Category tree (uStoryList_Tree.cpp).
    QTreeWidgetItem *AddChildCategoryNodes(QTreeWidgetItem *ParentNode, const QString &IconPrefix,
                                           const QString &KeyPrefix, const platform::CategoryItem *Item);
    void UpdateSendToStoryMenu();
    void UpdateSendToAudioMenu();
    void updateSendToMenu(qint32 itemType, QMenu *menu, QAction *separator);
    void treeCategories_NodeClick(QTreeWidgetItem *Node);
    QTreeWidgetItem *findNode(const QString &key) const;
    const platform::CategoryItem *categoryRoot(qint32 itemType) const;

    // Popup menus (uStoryList_Menus.cpp).
    void connectMenus();
    void connectTicked(QAction *item, std::function<void()> command);
    QAction *addPriorityItem();
    void grdItems_MouseDown(Qt::MouseButton Button, const QPointF &position);
    void grdItems_MouseUp(Qt::MouseButton Button, const QPointF &position);
    void grdItems_MouseMove(Qt::MouseButtons Buttons, const QPointF &position);
    bool prepareHeaderMenu();
    bool prepareStoryMenu();
    bool prepareAudioMenu();
    bool prepareBulletinMenu();
    void grdItems_HeaderMouseUp(Qt::MouseButton Button, const QPoint &global);
    void showMenu(QMenu *menu, QAction *defaultItem, const QPoint &global);
    bool storyRight() const;
    bool bulletinRight() const;
    void GridRowAtY(double y);

    // Item commands (uStoryList_Commands.cpp).
    std::shared_ptr<iNewsItem> fetchSelectedItem() const;
    std::shared_ptr<iNewsItem> fetchItem(qint32 itemType) const;
    void mnuOpen_Click();
    void mnuOpenAudio_Click();
    void mnuOpenBulletin_Click();
    void mnuEditAudio_Click();
    void mnuCopy_Click();
    void mnuDelete_Click();
    void mnuDeleteAudio_Click();
    void mnuDeleteBulletin_Click();
    void mnuPlayAudio_Click();
    void mnuPlaySingleCart_Click();
    void mnuPlayCart_Click(int Index);
    void mnuJumpToSingleCart_Click();
    void mnuJumpToCart_Click(int Index);
    void mnuFindSingleCart_Click();
    void mnuFindCart_Click(int Index);
    void mnuAudioFindStories_Click();
    void mnuFindAuthor_Click();
    void mnuSendStory_Click(QAction *item);
    void mnuSendAudio_Click(QAction *item);
    void mnuArchiveStory_Click();
    void mnuArchiveAudio_Click();
    void mnuLocked_Click();
    void mnuPriority_Click(int Index);
    void mnuBulletinLocked_Click();
    // After an unlock that changed nothing: tells the user who holds the selected item's lock, when it is
    // another desk.
    void tellLockHolder(enNewsItemType itemType, const QString &noun);
    void tellLockTakenOver(const QString &noun, bool locked);
    void mnuMarkUsedThisHour_Click();
    void mnuMarkAsRead_Click();
    void mnuMarkasUnread_Click();
    void mnuMarkAllRead_Click();
    void mnuSortCreated_Click();
    void mnuSortLastModified_Click();
    void mnuPrintStory_Click() {}
    void hovNewItem_Click();
    void hovImportNew_Click();
    void playTag(const QAction *item);
    void jumpToTag(const QAction *item);
    void findTag(const QAction *item);
    void sendItem(const std::shared_ptr<iNewsItem> &item, const QAction *location);
    void markRead(bool BeenRead);
    std::shared_ptr<iNewsItem> newItemOfType() const;

    // Drag and drop (uStoryList_Drag.cpp).
    bool gridAndTreeEvent(QObject *watched, QEvent *event);
    void grdItems_OLEStartDrag();
    Qt::DropAction grdItems_OLEDragOver(const QString &text, const QPointF &position, Qt::KeyboardModifiers keys);
    Qt::DropAction grdItems_OLEDragDrop(const QString &text, const QPointF &position, Qt::KeyboardModifiers keys);
    Qt::DropAction treeCategories_OLEDragOver(const QString &text, const QPointF &position);
    Qt::DropAction treeCategories_OLEDragDrop(const QString &text);
    Qt::DropAction dropOntoCategory(const QString &text, const QString &key);
    void setDropHighlight(QTreeWidgetItem *node);
    void showDropTarget(const QString &key);

    // Grid rows as the control counts them: 0 the header, 1 the first item.
    int gridRows() const;
    int gridRow() const;
    void clearRows();
    void setGridRow(int row);

    QPointer<cNewsDB> mclsDatabase;
    std::shared_ptr<DirectoryUser> mclsCurrentUser;
    QMetaObject::Connection m_userConnection;
    QList<QMetaObject::Connection> m_databaseConnections;
    std::function<QDateTime()> m_clock;

    bool m_propertiesLoaded = false;
    bool m_updating = false;
    bool m_stopRequest = false;
    std::unique_ptr<StoryListFill> m_fill;        // the refill under way, between its steps
    cStepScheduler m_fillSteps;                   // its next step; stopped when the fill ends
    std::unique_ptr<StoryListReader> m_reader;    // reads the fills' statements; goes first at the end
    QTimer *m_fillWait = nullptr;                 // while a fill waits for rows: a stop, or the rows read so far into the grid
    std::unique_ptr<StoryListQuery> m_listedQuery;  // what the rows listed were read with, when read whole
    qint32 m_listedType = 0;
    bool m_placingRow = false;
    bool m_refillAgain = false;  // an item changed while a fill read rows it may hold in an older state   // the list moves the grid's current row itself: no user's choice
    qint32 m_readStatusWindow = 1800;
    qint64 m_zeroDateMsecs = 0;   // the zero date's instant, taken again at every fill
    qint32 m_selectedCategoryType = 0;
    qint32 m_selectedCategory = 0;
    bool mbSortByTitle = false;
    qint32 m_sortMode = 0;
    qint32 m_selectedReference = 0;
    QDateTime m_lastItemFiled[3];
    qint32 m_lastItemReference[3] = {0, 0, 0};
    // The database's mark of each type's last change at the last refresh: a change shows as another mark.
    QString m_lastItemChange[3];
    // The preview pane's height in twips as asked for (the design height until one is applied), and as
    // shown: within 1500 and two thirds of the list area, worked out at every layout.
    double m_previewRequested = 1815;
    double m_previewHeight = 1815;
    bool m_splitterDragging = false;
    qint32 m_splitterStart = 0;
    QHash<QString, QIcon> m_iconCache;
    QHash<quint64, QRgb> m_highlightColours;   // highlight and back colour -> the highlight drawn

    bool m_doubleHeightRows = false;
    bool m_showAuthors = false;
    bool m_showApprovedBy = false;
    bool m_showUsed = false;
    bool m_sortCategories = true;
    bool m_updateOnItemChange = true;
    bool m_autoUpdate = true;
    bool m_displayPreview = false;
    bool m_displayLargeCategories = false;
    bool m_wideMode = true;
    bool m_displayNewItemButton = true;
    bool m_displayStories = true;
    bool m_displayAudio = true;
    bool m_displayBulletins = true;
    bool m_browserMode = false;

    // The children, pictures and menus (StoryListWidgets.h).
    StoryListWidgets ui;
    MenuPresenter m_menuPresenter;
    DragStarter m_dragStarter;

    // Drag state: where the left button went down over the grid (x 0: none), a drag out of the grid
    // under way, and the tree's drop target.
    QPointF m_pressPosition;
    bool m_dragging = false;
    QTreeWidgetItem *m_dropHighlight = nullptr;
    QBrush m_dropHighlightBack;
    QBrush m_dropHighlightFore;
};
