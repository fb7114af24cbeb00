// The story list's four popup menus: their items, the grid's mouse handling that opens them, and the
// preparation of each menu from the selected item, the current user and the database settings.

#include "controls/storylist/StoryListMenus.h"

#include "controls/storylist/StoryListCommands.h"
#include "controls/storylist/StoryListContext.h"
#include "controls/storylist/StoryListWidgets.h"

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

constexpr int kMediaArraySize = 20;   // the media arrays' elements

// Whether the hour stands as a whole token of a story's Used text.
bool usedThisHour(const QString &used, int hour)
{
    // The spaces added at both ends let the first and last hours match like those between. With "9
    // 13", hour 13 is found but hour 3 is not, since " 3 " does not occur in " 9 13 "; an empty
    // text matches no hour.
    return (QLatin1Char(' ') + used + QLatin1Char(' '))
        .contains(QLatin1Char(' ') + QString::number(hour) + QLatin1Char(' '));
}

QString mediaNumberText(const HDItemList *items, int position)
{
    // Positions count from 1. An entry without a media item gives an empty number, so its menu
    // item keeps only the caption.
    const HDItemEntry entry = items->Item(position);
    return entry.MediaItem ? entry.MediaItem->MediaId() : QString();
}

} // namespace

void StoryListMenus::SetMenuPresenter(MenuPresenter Presenter)
{
    // While a presenter is set, showMenu hands it the prepared menu instead of running the menu
    // itself; an empty one brings back the normal popup.
    m_menuPresenter = std::move(Presenter);
}

// A ticked item shows the state its preparation found: choosing it must not flip the tick before the
// command reads it, so the toggle that QAction makes on a trigger is undone first.
void StoryListMenus::connectTicked(QAction *item, std::function<void()> command)
{
    // QAction flips the tick before it emits triggered. For an unlocked story the tick goes from
    // off to on, is set back to off here, and the command then finds the state that the
    // preparation showed. setChecked does not emit triggered, so this does not run itself again.
    QObject::connect(item, &QAction::triggered, &m_context.List(), [item, command = std::move(command)] {
        item->setChecked(!item->isChecked());
        command();
    });
}

// The next element of the priorities.
QAction *StoryListMenus::addPriorityItem()
{
    QAction *item = m_ui.addPriorityItem();
    // Read after the item has joined the list, so it is the item's position counted from 1: the
    // second item passes 2, the value that prepareStoryMenu compares with the story's priority.
    const int element = int(m_ui.mnuPriority.size());
    connectTicked(item, [this, element] { m_context.Commands().mnuPriority_Click(element); });
    return item;
}

// Meant to run once, after the menu items exist: these connections are not checked for duplicates,
// so a second call would run each command twice per click. The list is the receiver, so the
// connections end with it.
void StoryListMenus::connectMenus()
{
    const struct
    {
        QAction *item;
        void (StoryListCommands::*command)();
    } commands[] = {{m_ui.mnuOpen, &StoryListCommands::mnuOpen_Click},
                    {m_ui.mnuPlaySingleCart, &StoryListCommands::mnuPlaySingleCart_Click},
                    {m_ui.mnuFindSingleCart, &StoryListCommands::mnuFindSingleCart_Click},
                    {m_ui.mnuJumpToSingleCart, &StoryListCommands::mnuJumpToSingleCart_Click},
                    {m_ui.mnuFindAuthor, &StoryListCommands::mnuFindAuthor_Click},
                    {m_ui.mnuCopy, &StoryListCommands::mnuCopy_Click},
                    {m_ui.mnuPrintStory, &StoryListCommands::mnuPrintStory_Click},
                    {m_ui.mnuArchiveStory, &StoryListCommands::mnuArchiveStory_Click},
                    {m_ui.mnuDelete, &StoryListCommands::mnuDelete_Click},
                    {m_ui.mnuMarkAsRead, &StoryListCommands::mnuMarkAsRead_Click},
                    {m_ui.mnuMarkasUnread, &StoryListCommands::mnuMarkasUnread_Click},
                    {m_ui.mnuMarkAllRead, &StoryListCommands::mnuMarkAllRead_Click},
                    {m_ui.mnuOpenAudio, &StoryListCommands::mnuOpenAudio_Click},
                    {m_ui.mnuPlayAudio, &StoryListCommands::mnuPlayAudio_Click},
                    {m_ui.mnuEditAudio, &StoryListCommands::mnuEditAudio_Click},
                    {m_ui.mnuAudioFindStories, &StoryListCommands::mnuAudioFindStories_Click},
                    {m_ui.mnuArchiveAudio, &StoryListCommands::mnuArchiveAudio_Click},
                    {m_ui.mnuDeleteAudio, &StoryListCommands::mnuDeleteAudio_Click},
                    {m_ui.mnuOpenBulletin, &StoryListCommands::mnuOpenBulletin_Click},
                    {m_ui.mnuDeleteBulletin, &StoryListCommands::mnuDeleteBulletin_Click}};
    // The command object is asked for when an item is triggered, not when it is connected.
    for (const auto &entry : commands)
        QObject::connect(entry.item, &QAction::triggered, &m_context.List(),
                         [this, command = entry.command] { (m_context.Commands().*command)(); });
    const struct
    {
        const QList<QAction *> &items;
        void (StoryListCommands::*command)(int);
    } arrays[] = {{m_ui.mnuPlayCart, &StoryListCommands::mnuPlayCart_Click},
                  {m_ui.mnuFindCart, &StoryListCommands::mnuFindCart_Click},
                  {m_ui.mnuJumpToCart, &StoryListCommands::mnuJumpToCart_Click}};
    for (const auto &array : arrays) {
        // The commands get the element's number counted from 1, while the list counts from 0: the
        // first item passes 1.
        for (int index = 1; index <= int(array.items.size()); ++index)
            QObject::connect(array.items.at(index - 1), &QAction::triggered, &m_context.List(),
                             [this, command = array.command, index] { (m_context.Commands().*command)(index); });
    }
    connectTicked(m_ui.mnuMarkUsedThisHour, [this] { m_context.Commands().mnuMarkUsedThisHour_Click(); });
    connectTicked(m_ui.mnuLocked, [this] { m_context.Commands().mnuLocked_Click(); });
    // The first priority is there from the start and is connected here; later ones are connected
    // by addPriorityItem as they are made.
    connectTicked(m_ui.mnuPriority.at(0), [this] { m_context.Commands().mnuPriority_Click(1); });
    connectTicked(m_ui.mnuBulletinLocked, [this] { m_context.Commands().mnuBulletinLocked_Click(); });
    connectTicked(m_ui.mnuSortCreated, [this] { m_context.Commands().mnuSortCreated_Click(); });
    connectTicked(m_ui.mnuSortLastModified, [this] { m_context.Commands().mnuSortLastModified_Click(); });
    // Connected to the sub-menu and not to its items, so items put into it later need no
    // connection of their own; the chosen item is passed on.
    QObject::connect(m_ui.mnuSendStorySubMenu, &QMenu::triggered, &m_context.List(),
                     [this](QAction *item) { m_context.Commands().mnuSendStory_Click(item); });
    QObject::connect(m_ui.mnuSendAudioSubMenu, &QMenu::triggered, &m_context.List(),
                     [this](QAction *item) { m_context.Commands().mnuSendAudio_Click(item); });
}

StoryListMenus::StoryListMenus(StoryListContext &context)
    : m_context(context)
    , m_ui(context.Ui())
{
}

// The menu of the selected row's item type ----------------------------------------------------------

void StoryListMenus::showItemMenu(const QPoint &global)
{
    // The preparation runs as part of the test, so a menu is shown only once its items match the
    // selected item. If it fails, the remaining type tests fail as well and nothing opens.
    if (m_context.Selection().type == nitStory && prepareStoryMenu())
        showMenu(m_ui.mnuPopupStory, m_ui.mnuOpen, global);
    else if (m_context.Selection().type == nitAudio && prepareAudioMenu())
        showMenu(m_ui.mnuPopupAudio, m_ui.mnuOpenAudio, global);
    else if (m_context.Selection().type == nitBulletin && prepareBulletinMenu())
        showMenu(m_ui.mnuPopupBulletin, m_ui.mnuOpenBulletin, global);
}

// The grid's header row is a widget of its own: a right-button release on it is the header menu's.
void StoryListMenus::grdItems_HeaderMouseUp(Qt::MouseButton Button, const QPoint &global)
{
    if (Button == Qt::RightButton && prepareHeaderMenu())
        showMenu(m_ui.mnuPopupListTitle, nullptr, global);
}

void StoryListMenus::showMenu(QMenu *menu, QAction *defaultItem, const QPoint &global)
{
    // Set at each showing; the header menu passes null, which leaves it without a default item.
    menu->setDefaultAction(defaultItem);
    if (m_menuPresenter)
        m_menuPresenter(menu, global);
    else
        menu->exec(global);
}

// Preparation ----------------------------------------------------------------------------------------

bool StoryListMenus::storyRight() const
{
    // Without a user there are no rights to check, and editing is allowed.
    return !m_context.User() || m_context.User()->Rights().CanEditStories();
}

bool StoryListMenus::bulletinRight() const
{
    return !m_context.User() || m_context.User()->Rights().CanEditBulletins();
}

bool StoryListMenus::prepareHeaderMenu()
{
    // The sort order is a preference of the user's, so without a user there is no header menu.
    if (!m_context.User())
        return false;
    const qint32 order = m_context.User()->Preferences().StoriesListSortOrder();
    // The two ticks exclude each other: order 1 ticks the created date, order 0 the last change.
    // Another value leaves both as they were.
    if (order == 0 || order == 1) {
        m_ui.mnuSortCreated->setChecked(order == 1);
        m_ui.mnuSortLastModified->setChecked(order == 0);
    }
    return true;
}

// Brings every item that depends on the story up to date. The menu is reused from one story to the
// next, so each state has to be set both ways, or the story before would show through. It gives up
// before touching the menu when there is no database or the story is not found.
bool StoryListMenus::prepareStoryMenu()
{
    const bool right = storyRight();
    const std::shared_ptr<cNewsStory> story = m_context.Database() ? m_context.Database()->GetStory(m_context.Selection().reference) : nullptr;
    if (!story)
        return false;

    // Priorities: the value is the node's position in the tree, not its item number.
    const platform::CategoryItem *priorities = m_context.Database()->StoryPriorities().get();
    const int count = priorities ? priorities->NumberChildren() : 0;
    for (int index = 1; index <= count; ++index) {
        const platform::CategoryItem *node = priorities->Child(index);
        if (!node)
            continue;
        // A loop and not a single step, since positions without a node are skipped: with one item
        // present and no node at 2, position 3 has to add two items.
        while (m_ui.mnuPriority.size() < index)
            addPriorityItem();
        QAction *item = m_ui.mnuPriority.at(index - 1);
        item->setText(node->Description());
        item->setChecked(story->Priority() == index);
        // A priority without a name is hidden but keeps its place, so the numbers of those after
        // it do not shift.
        item->setVisible(!node->Description().isEmpty());
    }
    // Items are never taken out, only hidden: when the tree goes from five priorities to three,
    // items 4 and 5 disappear here. The first is passed over, so it is not hidden even when the
    // tree has no priorities.
    for (int index = count + 1; index <= int(m_ui.mnuPriority.size()); ++index)
        if (index != 1)
            m_ui.mnuPriority.at(index - 1)->setVisible(false);

    // Linked media: single items for one, the three sub-menus of up to 20 for more.
    const HDItemList *media = story->HDItems();
    const int mediaCount = media->Count();
    m_ui.mnuAudioSep->setVisible(mediaCount > 0);
    if (mediaCount == 1) {
        const QString number = mediaNumberText(media, 1);
        const struct
        {
            QAction *item;
            const char *caption;
        } singles[] = {{m_ui.mnuJumpToSingleCart, "Jump to Media "},
                       {m_ui.mnuPlaySingleCart, "Play Media "},
                       {m_ui.mnuFindSingleCart, "Find Media "}};
        for (const auto &single : singles) {
            single.item->setVisible(true);
            single.item->setText(QString::fromLatin1(single.caption) + number);
            // The bare number is kept in the item's data, apart from the caption meant for
            // reading.
            single.item->setData(number);
        }
    } else {
        for (QAction *item : {m_ui.mnuJumpToSingleCart, m_ui.mnuPlaySingleCart, m_ui.mnuFindSingleCart})
            item->setVisible(false);
    }
    // A sub-menu's entry in its parent is its menuAction, so that is what has to be hidden.
    for (QMenu *menu : {m_ui.mnuJumpToCartMenu, m_ui.mnuPlayCartMenu, m_ui.mnuFindCartMenu})
        menu->menuAction()->setVisible(mediaCount >= 2);
    if (mediaCount >= 2) {
        // All 20 elements are set each time, which clears those left from a story with more media:
        // with 5, elements 6 to 20 are emptied and hidden. With 25, only the first 20 can be
        // chosen. The three lists must hold at least 20 items each.
        for (int index = 1; index <= kMediaArraySize; ++index) {
            const QString number = index <= mediaCount ? mediaNumberText(media, index) : QString();
            for (const QList<QAction *> *array : {&m_ui.mnuJumpToCart, &m_ui.mnuPlayCart, &m_ui.mnuFindCart}) {
                QAction *item = array->at(index - 1);
                item->setText(index <= mediaCount ? QStringLiteral("Media: ") + number : QString());
                item->setData(number);
                item->setVisible(index <= mediaCount);
            }
        }
    }

    const bool locked = (story->flags() & sfLocked) != 0;
    // A lock blocks changing the priority and deleting. The lock item itself depends on the right
    // alone; otherwise a locked story could not be unlocked from here.
    m_ui.mnuChangePriority->menuAction()->setEnabled(right && !locked);
    m_ui.mnuDelete->setEnabled(right && !locked);
    m_ui.mnuArchiveStory->setEnabled(m_context.Selection().category != dscArchive);
    m_ui.mnuCopy->setEnabled(right);
    m_ui.mnuLocked->setEnabled(right);
    m_ui.mnuMarkUsedThisHour->setEnabled(right);
    m_ui.mnuLocked->setChecked(locked);

    // Whether a story has been read is kept per user, so without one the three items are hidden.
    // With one, either "read" or "unread" is offered, whichever would change the state.
    if (!m_context.User()) {
        for (QAction *item : {m_ui.mnuMarkAsRead, m_ui.mnuMarkAllRead, m_ui.mnuMarkasUnread})
            item->setVisible(false);
    } else {
        const bool read = m_context.User()->IsStoryRead(story->Reference());
        m_ui.mnuMarkAsRead->setVisible(!read);
        m_ui.mnuMarkAllRead->setVisible(true);
        m_ui.mnuMarkasUnread->setVisible(read);
    }

    // The clock's time is turned from UTC into local time first, as the hour can differ: 23:00 UTC
    // is hour 0 where local time is one hour ahead, and the Used text is then searched for 0.
    const int hour = TimeFunctions::UtcToLocal(m_context.Now()).time().hour();
    m_ui.mnuMarkUsedThisHour->setChecked(usedThisHour(story->Used(), hour));
    return true;
}

bool StoryListMenus::prepareAudioMenu()
{
    if (!m_context.Database())
        return false;
    // Without settings or playout the range cannot be tested; the audio then counts as not
    // archived and the archive item stays enabled.
    const cNewsDBSettings *settings = m_context.Database()->Settings();
    PlaySysAudio *playout = m_context.Database()->PlayoutSysAudio();
    // The range test takes its numbers as text, so the reference and both ends are converted.
    const bool archived = settings && playout
                       && playout->IsMediaIdInRange(QString::number(m_context.Selection().reference),
                                                    QString::number(settings->ArchiveAudioRangeStart()),
                                                    QString::number(settings->ArchiveAudioRangeEnd()));
    m_ui.mnuArchiveAudio->setEnabled(!archived);
    return true;
}

bool StoryListMenus::prepareBulletinMenu()
{
    if (!m_context.Database())
        return false;
    const bool right = bulletinRight();
    const bool locked = m_context.Database()->IsNewsItemLocked(nitBulletin, m_context.Selection().reference);
    // The tick shows the lock only to a user who may edit bulletins; without the right it stays
    // off even for a locked one.
    m_ui.mnuBulletinLocked->setChecked(locked && right);
    // Reads the tick just set, so the order of these two lines matters. The right is tested again
    // because a missing right also clears the tick, which alone would enable deleting.
    m_ui.mnuDeleteBulletin->setEnabled(!m_ui.mnuBulletinLocked->isChecked() && right);
    return true;
}
