#pragma once

#include <QIcon>
#include <QList>

#include "common/ImageList.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QTableView;
class QTimer;
class QToolButton;
class QTreeWidget;
class QWidget;
class StoryListModel;
class uWebBrowser;

// The story list's child controls, its pictures and its popup menus with their items, built in one
// place as a form's generated class builds its own. They are the list's children (Qt owns them); the
// parts of the list connect to them and keep their own state apart. Names are those of the control's
// design, so that a host or a test finds each one by its object name.
struct StoryListWidgets
{
    // Builds every child of list, named and set up as designed, and the four popup menus; connects nothing.
    void setupUi(QWidget *list);
    // The date range and search-field lists as they are before a user is bound.
    void fillStartLists();

    // The search area.
    QFrame *pnlSearch = nullptr;
    QWidget *picFind = nullptr;
    QLabel *lblFindDesc = nullptr;
    QLineEdit *txtBasicSearch = nullptr;
    QToolButton *cmdClearSearchFor = nullptr;
    QToolButton *hovFind = nullptr;
    QIcon imgSearch32;
    QIcon imgStop32;
    QProgressBar *prgUpdate = nullptr;
    QLabel *lblWhenDesc = nullptr;
    QComboBox *comboDateRange = nullptr;
    QLabel *lblInDesc = nullptr;
    QComboBox *comboIn = nullptr;

    // The category tree and its pictures.
    QTreeWidget *treeCategories = nullptr;
    ImageList imgCatIcons;

    // The list area: the grid and its rows, the new-item buttons, the preview pane and its splitter, the
    // panels over an empty or loading list.
    QWidget *picItems = nullptr;
    QTableView *grdItems = nullptr;
    StoryListModel *rows = nullptr;   // the grid's rows, owned as its child
    QFrame *fraNewItems = nullptr;
    QToolButton *hovNewItem = nullptr;
    QToolButton *hovImportNew = nullptr;
    uWebBrowser *wbPreview = nullptr;
    QWidget *imgPreviewSep = nullptr;
    QLabel *picNoItems = nullptr;
    QLabel *picLoading = nullptr;
    QTimer *timerUpdateList = nullptr;
    QIcon picLocked;
    QIcon picPage;
    QIcon picWaveform;
    QIcon picClipboard;

    // The story menu. The three media arrays hold elements 1 to 20 at indexes 0 to 19, the priorities
    // element N at index N - 1 (the menus add elements past the first as the priorities need them).
    QMenu *mnuPopupStory = nullptr;
    QAction *mnuOpen = nullptr;
    QAction *mnuAudioSep = nullptr;
    QAction *mnuPlaySingleCart = nullptr;
    QMenu *mnuPlayCartMenu = nullptr;
    QList<QAction *> mnuPlayCart;
    QAction *mnuFindSingleCart = nullptr;
    QMenu *mnuFindCartMenu = nullptr;
    QList<QAction *> mnuFindCart;
    QAction *mnuJumpToSingleCart = nullptr;
    QMenu *mnuJumpToCartMenu = nullptr;
    QList<QAction *> mnuJumpToCart;
    QAction *mnuFindAuthor = nullptr;
    QAction *mnuCopy = nullptr;
    QAction *mnuPrintStory = nullptr;
    QAction *mnuSendStorySubMenuSep = nullptr;
    QMenu *mnuSendStorySubMenu = nullptr;
    QAction *mnuMarkUsedThisHour = nullptr;
    QAction *mnuArchiveStory = nullptr;
    QAction *mnuDelete = nullptr;
    QAction *mnuReadSep = nullptr;
    QAction *mnuMarkAsRead = nullptr;
    QAction *mnuMarkasUnread = nullptr;
    QAction *mnuMarkAllRead = nullptr;
    QMenu *mnuChangePriority = nullptr;
    QList<QAction *> mnuPriority;
    QAction *mnuLocked = nullptr;

    // The audio menu.
    QMenu *mnuPopupAudio = nullptr;
    QAction *mnuOpenAudio = nullptr;
    QAction *mnuPlayAudio = nullptr;
    QAction *mnuEditAudio = nullptr;
    QAction *mnuAudioFindStories = nullptr;
    QAction *mnuSendAudioSubSep = nullptr;
    QMenu *mnuSendAudioSubMenu = nullptr;
    QAction *mnuArchiveAudio = nullptr;
    QAction *mnuDeleteAudio = nullptr;

    // The bulletin menu and the grid header's menu.
    QMenu *mnuPopupBulletin = nullptr;
    QAction *mnuOpenBulletin = nullptr;
    QAction *mnuBulletinLocked = nullptr;
    QAction *mnuDeleteBulletin = nullptr;
    QMenu *mnuPopupListTitle = nullptr;
    QAction *mnuSortCreated = nullptr;
    QAction *mnuSortLastModified = nullptr;

    // The next element of the priorities, named after its number and ticked as its preparation finds it.
    QAction *addPriorityItem();

private:
    void setupSearch(QWidget *list);
    void setupItems(QWidget *list);
    void setupStoryMenu(QWidget *list);
    void setupOtherMenus(QWidget *list);
};
