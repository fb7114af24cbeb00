#pragma once

#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "controls/storylist/StoryListCommands.h"
#include "controls/storylist/StoryListDrag.h"
#include "controls/storylist/StoryListFiller.h"
#include "controls/storylist/StoryListLayout.h"
#include "controls/storylist/StoryListMenus.h"
#include "controls/storylist/StoryListProperties.h"
#include "controls/storylist/StoryListRows.h"
#include "controls/storylist/StoryListSelection.h"
#include "controls/storylist/StoryListTree.h"
#include "controls/storylist/StoryListWatch.h"
#include "controls/storylist/StoryListWidgets.h"
#include "newsmodel/NewsEnums.h"

class DirectoryUser;
class QTreeWidgetItem;
class StoryListContext;
class cNewsDB;
class cNewsStory;
class cSendTo;
class iNewsItem;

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
//
// The control keeps the binding to a database and its user, the clock, the selection and its public
// members; the work is its parts' (the filler and its reader, the rows, the watch on the database, the
// layout and preview, the tree, the menus, the item commands and drag and drop), each owning its state
// and handed a context of the control rather than the control. Its children are built in one place
// (StoryListWidgets) and its persisted properties are a class of their own (StoryListProperties).
class uStoryList : public QWidget, public StoryListProperties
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
    qint16 SelectedCategory() const { return qint16(m_selection.category); }
    qint32 SelectedCategoryType() const { return m_selection.type; }
    // The reference (for audio the media number) of the current row; 0 without one.
    qint32 SelectedReference() const { return m_selection.reference; }
    void SetSearchText(const QString &SearchText);
    std::shared_ptr<DirectoryUser> CurrentUser() const { return mclsCurrentUser; }
    void ResetDisplay();

    // The number of item rows.
    qint32 NumberItems() const;

    // The clock that dates are shown and filtered against (UTC); the system clock unless set.
    void SetClock(std::function<QDateTime()> UtcClock);

    // Shows a prepared popup menu at a global position; QMenu::exec unless set (a caller may read
    // the prepared actions instead of running the menu).
    using MenuPresenter = StoryListMenus::MenuPresenter;
    void SetMenuPresenter(MenuPresenter Presenter);
    // Runs a drag out of the grid with the drag text and the effects allowed, and gives the effect the
    // target chose; a QDrag carrying the text as plain text unless set.
    using DragStarter = StoryListDrag::DragStarter;
    void SetDragStarter(DragStarter Starter);
    // The category node that a news item dragged over the tree would be dropped onto; nothing while no
    // drag is over a category.
    QTreeWidgetItem *DropHighlight() const;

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
    // The parts look up what they share through it (StoryListContext.h).
    friend class StoryListContext;

    void connectChildren();
    void onPreferencesChanged(qint32 Mask, const QString &Name);

    QPointer<cNewsDB> mclsDatabase;
    std::shared_ptr<DirectoryUser> mclsCurrentUser;
    QMetaObject::Connection m_userConnection;
    std::function<QDateTime()> m_clock;
    StoryListSelection m_selection;


    // The children, pictures and menus (StoryListWidgets.h).
    StoryListWidgets ui;
    // Made before the parts and gone after them: every part holds it.
    std::unique_ptr<StoryListContext> m_context;
    // The parts that own their state, each handed the context. The filler goes first at the end: its
    // reader's statement is interrupted before anything else goes.
    StoryListRows m_rows;
    StoryListWatch m_watch;
    StoryListLayout m_layout;
    StoryListTree m_tree;
    StoryListMenus m_menus;
    StoryListCommands m_commands;
    StoryListDrag m_drag;
    StoryListFiller m_filler;
};
