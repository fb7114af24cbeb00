// The story list's four popup menus: their items, the grid's mouse handling that opens them, and the
// preparation of each menu from the selected item, the current user and the database settings.

#include "controls/storylist/uStoryList.h"

#include "common/DebugLog.h"
#include "common/TimeFunctions.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsDBSettings.h"
#include "newsmodel/cNewsStory.h"
#include "platform/category/CategoryItem.h"
#include "platform/directory/DirectoryUser.h"
#include "platform/playout/HDItemList.h"
#include "platform/playout/PlaySysAudio.h"
#include "platform/playout/PlayoutMediaItem.h"

#include <QHeaderView>
#include <QMenu>
#include <QTableView>

namespace {

// Opens a popup menu over the list on a right-button release and sets its items to match the
// current state just before it shows. A press first moves the grid to the row under the pointer;
// the release then picks a menu by the selected category's type, runs that menu's preparation and
// shows it if the preparation returns true. The preparations share the selected reference, the
// database and the current user with the rest of the control, and read them afresh at each
// opening. connectMenus ties the items to their commands, and priority items created during a
// preparation are tied as they are made.
constexpr int kMediaArraySize = 20;   // the media arrays' elements

// Whether the hour stands as a whole token of a story's Used text.
bool usedThisHour(const QString &used, int hour)
{
    // The spaces added at both ends let the first and last tokens match like the middle ones. Used
    // text "11 14" becomes " 11 14 ", which contains " 14 " but not " 1 ", so hour 1 is not
    // mistaken for part of 11. The hour is written without a leading zero, so 9 matches "9" and
    // not "09".
    return (QLatin1Char(' ') + used + QLatin1Char(' '))
        .contains(QLatin1Char(' ') + QString::number(hour) + QLatin1Char(' '));
}

// Positions count from 1. An entry without a media item gives an empty string, so the caption
// built from it then ends after its fixed words.
QString mediaNumberText(const HDItemList *items, int position)
{
    const HDItemEntry entry = items->Item(position);
    return entry.MediaItem ? entry.MediaItem->MediaId() : QString();
}

} // namespace

// An empty presenter brings back the menu's own exec in showMenu.
void uStoryList::SetMenuPresenter(MenuPresenter Presenter)
{
    m_menuPresenter = std::move(Presenter);
}

// A ticked item shows the state its preparation found: choosing it must not flip the tick before the
// command reads it, so the toggle that QAction makes on a trigger is undone first.
void uStoryList::connectTicked(QAction *item, std::function<void()> command)
{
    // Passing this as the context ends the connection with the list, so the command cannot run on
    // a destroyed object.
    connect(item, &QAction::triggered, this, [item, command = std::move(command)] {
        item->setChecked(!item->isChecked());
        command();
    });
}

// The next element of the priorities.
QAction *uStoryList::addPriorityItem()
{
    QAction *item = ui.addPriorityItem();
    // Taken after the new item has joined the list, so the size is its own number counted from 1:
    // the second item gets 2. The lambda keeps that number by value, and later additions do not
    // change it.
    const int element = int(ui.mnuPriority.size());
    connectTicked(item, [this, element] { mnuPriority_Click(element); });
    return item;
}

void uStoryList::connectMenus()
{
    const struct
    {
        QAction *item;
        void (uStoryList::*command)();
    } commands[] = {{ui.mnuOpen, &uStoryList::mnuOpen_Click},
                    {ui.mnuPlaySingleCart, &uStoryList::mnuPlaySingleCart_Click},
                    {ui.mnuFindSingleCart, &uStoryList::mnuFindSingleCart_Click},
                    {ui.mnuJumpToSingleCart, &uStoryList::mnuJumpToSingleCart_Click},
                    {ui.mnuFindAuthor, &uStoryList::mnuFindAuthor_Click},
                    {ui.mnuCopy, &uStoryList::mnuCopy_Click},
                    {ui.mnuPrintStory, &uStoryList::mnuPrintStory_Click},
                    {ui.mnuArchiveStory, &uStoryList::mnuArchiveStory_Click},
                    {ui.mnuDelete, &uStoryList::mnuDelete_Click},
                    {ui.mnuMarkAsRead, &uStoryList::mnuMarkAsRead_Click},
                    {ui.mnuMarkasUnread, &uStoryList::mnuMarkasUnread_Click},
                    {ui.mnuMarkAllRead, &uStoryList::mnuMarkAllRead_Click},
                    {ui.mnuOpenAudio, &uStoryList::mnuOpenAudio_Click},
                    {ui.mnuPlayAudio, &uStoryList::mnuPlayAudio_Click},
                    {ui.mnuEditAudio, &uStoryList::mnuEditAudio_Click},
                    {ui.mnuAudioFindStories, &uStoryList::mnuAudioFindStories_Click},
                    {ui.mnuArchiveAudio, &uStoryList::mnuArchiveAudio_Click},
                    {ui.mnuDeleteAudio, &uStoryList::mnuDeleteAudio_Click},
                    {ui.mnuOpenBulletin, &uStoryList::mnuOpenBulletin_Click},
                    {ui.mnuDeleteBulletin, &uStoryList::mnuDeleteBulletin_Click}};
    for (const auto &entry : commands)
        connect(entry.item, &QAction::triggered, this, entry.command);
    // These arrays are wired once, by position, so their items must exist before connectMenus
    // runs; an item added to them later would have no command.
    const struct
    {
        const QList<QAction *> &items;
        void (uStoryList::*command)(int);
    } arrays[] = {{ui.mnuPlayCart, &uStoryList::mnuPlayCart_Click},
                  {ui.mnuFindCart, &uStoryList::mnuFindCart_Click},
                  {ui.mnuJumpToCart, &uStoryList::mnuJumpToCart_Click}};
    for (const auto &array : arrays) {
        // The commands take numbers from 1 while the lists count from 0, hence index - 1 for the
        // item and index for the command.
        for (int index = 1; index <= int(array.items.size()); ++index)
            connect(array.items.at(index - 1), &QAction::triggered, this,
                    [this, command = array.command, index] { (this->*command)(index); });
    }
    connectTicked(ui.mnuMarkUsedThisHour, [this] { mnuMarkUsedThisHour_Click(); });
    connectTicked(ui.mnuLocked, [this] { mnuLocked_Click(); });
    // Only the first priority is connected here; further ones get their connection in
    // addPriorityItem. Connecting them here as well would run the command twice for one choice.
    connectTicked(ui.mnuPriority.at(0), [this] { mnuPriority_Click(1); });
    connectTicked(ui.mnuBulletinLocked, [this] { mnuBulletinLocked_Click(); });
    connectTicked(ui.mnuSortCreated, [this] { mnuSortCreated_Click(); });
    connectTicked(ui.mnuSortLastModified, [this] { mnuSortLastModified_Click(); });
    // The sub-menu's own signal passes on the chosen action, so its items can be replaced at any
    // time without connecting them one by one.
    connect(ui.mnuSendStorySubMenu, &QMenu::triggered, this, &uStoryList::mnuSendStory_Click);
    connect(ui.mnuSendAudioSubMenu, &QMenu::triggered, this, &uStoryList::mnuSendAudio_Click);
}

// Mouse over the grid --------------------------------------------------------------------------------

void uStoryList::GridRowAtY(double y)
{
    // rowAt gives -1 below the last row, and the grid then keeps its current row. The grid row set
    // counts from 1, so the view's row 0 becomes 1.
    const int row = ui.grdItems->rowAt(int(y));
    if (row >= 0)
        setGridRow(row + 1);
}

void uStoryList::grdItems_MouseDown(Qt::MouseButton Button, const QPointF &position)
{
    GridRowAtY(position.y());
    if (Button == Qt::LeftButton) {
        m_pressPosition = position;
    } else if (Button == Qt::RightButton) {
        ui.grdItems->setFocus();
        // The newly placed row is entered on the press, before the release reads
        // m_selectedReference to decide whether there is an item to open a menu for.
        grdItems_EnterCell();
    }
}

void uStoryList::grdItems_MouseUp(Qt::MouseButton Button, const QPointF &position)
{
    if (Button == Qt::LeftButton) {
        m_pressPosition = QPointF();
        return;
    }
    // A reference below 1 means that no item is selected, so there is nothing to prepare a menu
    // from.
    if (Button != Qt::RightButton || m_selectedReference < 1)
        return;
    const QPoint global = ui.grdItems->viewport()->mapToGlobal(position.toPoint());
    // A preparation that returns false falls through to the other tests, which compare the same
    // category type with other values and fail, so no menu opens.
    if (m_selectedCategoryType == nitStory && prepareStoryMenu())
        showMenu(ui.mnuPopupStory, ui.mnuOpen, global);
    else if (m_selectedCategoryType == nitAudio && prepareAudioMenu())
        showMenu(ui.mnuPopupAudio, ui.mnuOpenAudio, global);
    else if (m_selectedCategoryType == nitBulletin && prepareBulletinMenu())
        showMenu(ui.mnuPopupBulletin, ui.mnuOpenBulletin, global);
}

// The grid's header row is a widget of its own: a right-button release on it is the header menu's.
void uStoryList::grdItems_HeaderMouseUp(Qt::MouseButton Button, const QPoint &global)
{
    if (Button == Qt::RightButton && prepareHeaderMenu())
        showMenu(ui.mnuPopupListTitle, nullptr, global);
}

void uStoryList::showMenu(QMenu *menu, QAction *defaultItem, const QPoint &global)
{
    // Set at each showing; a null default item, as the header menu passes, leaves the menu without
    // one.
    menu->setDefaultAction(defaultItem);
    // A presenter takes the place of exec, which would not return until the menu closes.
    if (m_menuPresenter)
        m_menuPresenter(menu, global);
    else
        menu->exec(global);
}

// Preparation ----------------------------------------------------------------------------------------

bool uStoryList::storyRight() const
{
    // With no current user the answer is yes; otherwise the user's rights decide. bulletinRight
    // follows the same rule.
    return !mclsCurrentUser || mclsCurrentUser->Rights().CanEditStories();
}

bool uStoryList::bulletinRight() const
{
    return !mclsCurrentUser || mclsCurrentUser->Rights().CanEditBulletins();
}

bool uStoryList::prepareHeaderMenu()
{
    if (!mclsCurrentUser)
        return false;
    const qint32 order = mclsCurrentUser->Preferences().StoriesListSortOrder();
    // Order 1 ticks the created date and 0 the last modified date. With another value both ticks
    // stay as they were.
    if (order == 0 || order == 1) {
        ui.mnuSortCreated->setChecked(order == 1);
        ui.mnuSortLastModified->setChecked(order == 0);
    }
    return true;
}

bool uStoryList::prepareStoryMenu()
{
    const bool right = storyRight();
    const std::shared_ptr<cNewsStory> story = mclsDatabase ? mclsDatabase->GetStory(m_selectedReference) : nullptr;
    if (!story)
        return false;

    // Priorities: the value is the node's position in the tree, not its item number.
    const platform::CategoryItem *priorities = mclsDatabase->StoryPriorities().get();
    const int count = priorities ? priorities->NumberChildren() : 0;
    for (int index = 1; index <= count; ++index) {
        const platform::CategoryItem *node = priorities->Child(index);
        if (!node)
            continue;
        // The menu grows to the number of priorities and never shrinks, so items made for an
        // earlier opening are used again.
        while (ui.mnuPriority.size() < index)
            addPriorityItem();
        QAction *item = ui.mnuPriority.at(index - 1);
        item->setText(node->Description());
        // A story whose priority lies outside 1 to count leaves these items unticked.
        item->setChecked(story->Priority() == index);
        item->setVisible(!node->Description().isEmpty());
    }
    // Hides what an earlier, longer tree left over: with 5 items and 3 priorities, items 4 and 5
    // go. The first item is passed over and keeps its visibility.
    for (int index = count + 1; index <= int(ui.mnuPriority.size()); ++index)
        if (index != 1)
            ui.mnuPriority.at(index - 1)->setVisible(false);

    // Linked media: single items for one, the three sub-menus of up to 20 for more.
    const HDItemList *media = story->HDItems();
    const int mediaCount = media->Count();
    ui.mnuAudioSep->setVisible(mediaCount > 0);
    if (mediaCount == 1) {
        const QString number = mediaNumberText(media, 1);
        const struct
        {
            QAction *item;
            const char *caption;
        } singles[] = {{ui.mnuJumpToSingleCart, "Jump to Media "},
                       {ui.mnuPlaySingleCart, "Play Media "},
                       {ui.mnuFindSingleCart, "Find Media "}};
        for (const auto &single : singles) {
            single.item->setVisible(true);
            single.item->setText(QString::fromLatin1(single.caption) + number);
            // The bare number is kept as the item's data, apart from the caption made for the
            // user.
            single.item->setData(number);
        }
    } else {
        for (QAction *item : {ui.mnuJumpToSingleCart, ui.mnuPlaySingleCart, ui.mnuFindSingleCart})
            item->setVisible(false);
    }
    for (QMenu *menu : {ui.mnuJumpToCartMenu, ui.mnuPlayCartMenu, ui.mnuFindCartMenu})
        menu->menuAction()->setVisible(mediaCount >= 2);
    // Every element is rewritten, so nothing remains from the story shown before: with 3 media,
    // elements 4 to 20 are emptied and hidden. Media after the 20th get no item. For fewer than
    // two media the old texts can stay, because the sub-menus themselves are hidden above.
    if (mediaCount >= 2) {
        for (int index = 1; index <= kMediaArraySize; ++index) {
            const QString number = index <= mediaCount ? mediaNumberText(media, index) : QString();
            for (const QList<QAction *> *array : {&ui.mnuJumpToCart, &ui.mnuPlayCart, &ui.mnuFindCart}) {
                QAction *item = array->at(index - 1);
                item->setText(index <= mediaCount ? QStringLiteral("Media: ") + number : QString());
                item->setData(number);
                item->setVisible(index <= mediaCount);
            }
        }
    }

    const bool locked = (story->flags() & sfLocked) != 0;
    ui.mnuChangePriority->menuAction()->setEnabled(right && !locked);
    ui.mnuDelete->setEnabled(right && !locked);
    ui.mnuArchiveStory->setEnabled(m_selectedCategory != dscArchive);
    ui.mnuCopy->setEnabled(right);
    // Depends on the right but not on the lock: if a locked story disabled this item, it could not
    // be unlocked from this menu. Changing the priority and deleting, by contrast, need an
    // unlocked story.
    ui.mnuLocked->setEnabled(right);
    ui.mnuMarkUsedThisHour->setEnabled(right);
    ui.mnuLocked->setChecked(locked);

    // Read state belongs to a user, so without one the three items are hidden. With one, exactly
    // one of read and unread is offered, according to the story's present state.
    if (!mclsCurrentUser) {
        for (QAction *item : {ui.mnuMarkAsRead, ui.mnuMarkAllRead, ui.mnuMarkasUnread})
            item->setVisible(false);
    } else {
        const bool read = mclsCurrentUser->IsStoryRead(story->Reference());
        ui.mnuMarkAsRead->setVisible(!read);
        ui.mnuMarkAllRead->setVisible(true);
        ui.mnuMarkasUnread->setVisible(read);
    }

    // The clock gives UTC, while the Used text is compared by local hour, so the time is converted
    // before the hour is taken.
    const int hour = TimeFunctions::UtcToLocal(m_clock()).time().hour();
    ui.mnuMarkUsedThisHour->setChecked(usedThisHour(story->Used(), hour));
    return true;
}

bool uStoryList::prepareAudioMenu()
{
    if (!mclsDatabase)
        return false;
    const cNewsDBSettings *settings = mclsDatabase->Settings();
    PlaySysAudio *playout = mclsDatabase->PlayoutSysAudio();
    // For audio the selected reference serves as the media number, and it is compared as text with
    // the two ends of the archive range. Without settings or a playout system the item counts as
    // not archived, and archiving stays enabled.
    const bool archived = settings && playout
                       && playout->IsMediaIdInRange(QString::number(m_selectedReference),
                                                    QString::number(settings->ArchiveAudioRangeStart()),
                                                    QString::number(settings->ArchiveAudioRangeEnd()));
    ui.mnuArchiveAudio->setEnabled(!archived);
    return true;
}

bool uStoryList::prepareBulletinMenu()
{
    if (!mclsDatabase)
        return false;
    const bool right = bulletinRight();
    const bool locked = mclsDatabase->IsNewsItemLocked(nitBulletin, m_selectedReference);
    ui.mnuBulletinLocked->setChecked(locked && right);
    // Reads back the tick set just above, so the order of these two lines matters. Deleting needs
    // the right and an unlocked bulletin; without the right the tick is off, but the second test
    // still disables the item.
    ui.mnuDeleteBulletin->setEnabled(!ui.mnuBulletinLocked->isChecked() && right);
    return true;
}
