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

constexpr int kMediaArraySize = 20;

// Whether the hour stands as a whole token of a story's Used text.
bool usedThisHour(const QString &used, int hour)
{
    return (QLatin1Char(' ') + used + QLatin1Char(' '))
        .contains(QLatin1Char(' ') + QString::number(hour) + QLatin1Char(' '));
}

QString mediaNumberText(const HDItemList *items, int position)
{
    const HDItemEntry entry = items->Item(position);
    return entry.MediaItem ? entry.MediaItem->MediaId() : QString();
}

} // namespace

void uStoryList::SetMenuPresenter(MenuPresenter Presenter)
{
    m_menuPresenter = std::move(Presenter);
}

QAction *uStoryList::addMenuItem(QMenu *menu, const char *name, const QString &caption,
                                 void (uStoryList::*handler)())
{
    QAction *item = menu->addAction(caption);
    item->setObjectName(QString::fromLatin1(name));
    if (handler)
        connect(item, &QAction::triggered, this, handler);
    return item;
}

QMenu *uStoryList::addSubMenu(QMenu *menu, const char *name, const QString &caption)
{
    QMenu *sub = menu->addMenu(caption);
    sub->setObjectName(QString::fromLatin1(name));
    sub->menuAction()->setObjectName(QString::fromLatin1(name));
    return sub;
}

// Elements 1 to 20, named after the array and the element; all but the first hidden.
QList<QAction *> uStoryList::addMediaArray(QMenu *menu, const char *name, void (uStoryList::*handler)(int))
{
    QList<QAction *> items;
    for (int index = 1; index <= kMediaArraySize; ++index) {
        QAction *item = menu->addAction(QString());
        item->setObjectName(QString::fromLatin1(name) + QString::number(index));
        item->setVisible(index == 1);
        connect(item, &QAction::triggered, this, [this, handler, index] { (this->*handler)(index); });
        items << item;
    }
    return items;
}

// A ticked item shows the state its preparation found: choosing it must not flip the tick before the
// command reads it, so the toggle that QAction makes on a trigger is undone first.
QAction *uStoryList::addTickedItem(QMenu *menu, const QString &name, const QString &caption,
                                   std::function<void()> command)
{
    QAction *item = menu->addAction(caption);
    item->setObjectName(name);
    item->setCheckable(true);
    connect(item, &QAction::triggered, this, [item, command = std::move(command)] {
        item->setChecked(!item->isChecked());
        command();
    });
    return item;
}

// The next element of the priorities, named after its number.
QAction *uStoryList::addPriorityItem()
{
    const int element = int(mnuPriority.size()) + 1;
    QAction *item = addTickedItem(mnuChangePriority, QStringLiteral("mnuPriority") + QString::number(element), QString(),
                                  [this, element] { mnuPriority_Click(element); });
    mnuPriority << item;
    return item;
}

void uStoryList::createMenus()
{
    const auto separator = [](QMenu *menu, const char *name, bool visible = true) {
        QAction *line = menu->addSeparator();
        line->setObjectName(QString::fromLatin1(name));
        line->setVisible(visible);
        return line;
    };
    mnuPopupStory = new QMenu(this);
    mnuPopupStory->setObjectName(QStringLiteral("mnuPopupStory"));
    mnuOpen = addMenuItem(mnuPopupStory, "mnuOpen", QStringLiteral("&Open Story"), &uStoryList::mnuOpen_Click);
    mnuAudioSep = separator(mnuPopupStory, "mnuAudioSep");
    mnuPlaySingleCart = addMenuItem(mnuPopupStory, "mnuPlaySingleCart", QStringLiteral("P&lay Media"),
                                    &uStoryList::mnuPlaySingleCart_Click);
    mnuPlaySingleCart->setVisible(false);
    mnuPlayCartMenu = addSubMenu(mnuPopupStory, "mnuPlayCartMenu", QStringLiteral("P&lay Media"));
    mnuPlayCartMenu->menuAction()->setVisible(false);
    mnuPlayCart = addMediaArray(mnuPlayCartMenu, "mnuPlayCart", &uStoryList::mnuPlayCart_Click);
    mnuFindSingleCart = addMenuItem(mnuPopupStory, "mnuFindSingleCart", QStringLiteral("F&ind Media"),
                                    &uStoryList::mnuFindSingleCart_Click);
    mnuFindCartMenu = addSubMenu(mnuPopupStory, "mnuFindCartMenu", QStringLiteral("F&ind Media"));
    mnuFindCart = addMediaArray(mnuFindCartMenu, "mnuFindCart", &uStoryList::mnuFindCart_Click);
    mnuJumpToSingleCart = addMenuItem(mnuPopupStory, "mnuJumpToSingleCart", QStringLiteral("&Jump to Media"),
                                      &uStoryList::mnuJumpToSingleCart_Click);
    mnuJumpToSingleCart->setVisible(false);
    mnuJumpToCartMenu = addSubMenu(mnuPopupStory, "mnuJumpToCartMenu", QStringLiteral("&Jump to Media"));
    mnuJumpToCartMenu->menuAction()->setVisible(false);
    mnuJumpToCart = addMediaArray(mnuJumpToCartMenu, "mnuJumpToCart", &uStoryList::mnuJumpToCart_Click);
    separator(mnuPopupStory, "mnuFindSep");
    QMenu *findStories = addSubMenu(mnuPopupStory, "mnuFindStories", QStringLiteral("&Find Stories"));
    addMenuItem(findStories, "mnuFindAuthor", QStringLiteral("By the same &Author"), &uStoryList::mnuFindAuthor_Click);
    separator(mnuPopupStory, "mnuCopySep");
    mnuCopy = addMenuItem(mnuPopupStory, "mnuCopy", QStringLiteral("&Copy Story"), &uStoryList::mnuCopy_Click);
    addMenuItem(mnuPopupStory, "mnuPrintStory", QStringLiteral("&Print Story"), &uStoryList::mnuPrintStory_Click)
        ->setVisible(false);
    mnuSendStorySubMenuSep = separator(mnuPopupStory, "mnuSendStorySubMenuSep");
    mnuSendStorySubMenu = addSubMenu(mnuPopupStory, "mnuSendStorySubMenu", QStringLiteral("&Send-To"));
    separator(mnuPopupStory, "mnuMarkUsedSep");
    mnuMarkUsedThisHour = addTickedItem(mnuPopupStory, QStringLiteral("mnuMarkUsedThisHour"),
                                        QStringLiteral("Mark as 'used' this hour"),
                                        [this] { mnuMarkUsedThisHour_Click(); });
    separator(mnuPopupStory, "mnuDeleteSep");
    mnuArchiveStory = addMenuItem(mnuPopupStory, "mnuArchiveStory", QStringLiteral("&Archive Story"),
                                  &uStoryList::mnuArchiveStory_Click);
    mnuDelete = addMenuItem(mnuPopupStory, "mnuDelete", QStringLiteral("&Delete Story"), &uStoryList::mnuDelete_Click);
    mnuReadSep = separator(mnuPopupStory, "mnuReadSep", false);
    mnuMarkAsRead = addMenuItem(mnuPopupStory, "mnuMarkAsRead", QStringLiteral("Mark as &Read"),
                                &uStoryList::mnuMarkAsRead_Click);
    mnuMarkasUnread = addMenuItem(mnuPopupStory, "mnuMarkasUnread", QStringLiteral("Mark as un-&read"),
                                  &uStoryList::mnuMarkasUnread_Click);
    mnuMarkAllRead = addMenuItem(mnuPopupStory, "mnuMarkAllRead", QStringLiteral("Mark a&ll as Read"),
                                 &uStoryList::mnuMarkAllRead_Click);
    for (QAction *item : {mnuMarkAsRead, mnuMarkasUnread, mnuMarkAllRead})
        item->setVisible(false);
    separator(mnuPopupStory, "mnuPrioritySep");
    mnuChangePriority = addSubMenu(mnuPopupStory, "mnuChangePriority", QStringLiteral("Change Story Priority"));
    separator(mnuPopupStory, "mnuLockedSep");
    mnuLocked = addTickedItem(mnuPopupStory, QStringLiteral("mnuLocked"), QStringLiteral("Locked"),
                              [this] { mnuLocked_Click(); });
    // Element 1 of the priorities exists from the start; the preparation adds the others.
    addPriorityItem()->setText(QStringLiteral("Priority1"));

    mnuPopupAudio = new QMenu(this);
    mnuPopupAudio->setObjectName(QStringLiteral("mnuPopupAudio"));
    mnuOpenAudio = addMenuItem(mnuPopupAudio, "mnuOpenAudio", QStringLiteral("&Edit item"),
                               &uStoryList::mnuOpenAudio_Click);
    addMenuItem(mnuPopupAudio, "mnuPlayAudio", QStringLiteral("P&lay item"), &uStoryList::mnuPlayAudio_Click);
    separator(mnuPopupAudio, "mnuAudioEditSep");
    addMenuItem(mnuPopupAudio, "mnuEditAudio", QStringLiteral("&Edit Database Information"),
                &uStoryList::mnuEditAudio_Click);
    separator(mnuPopupAudio, "mnuFindAudioSep");
    addMenuItem(mnuPopupAudio, "mnuAudioFindStories", QStringLiteral("Find &Stories using this Media Item"),
                &uStoryList::mnuAudioFindStories_Click);
    separator(mnuPopupAudio, "mnuCopyAudioSep", false);
    addMenuItem(mnuPopupAudio, "mnuCopyAudio", QStringLiteral("&Copy item"), nullptr)->setVisible(false);
    mnuSendAudioSubSep = separator(mnuPopupAudio, "mnuSendAudioSubSep");
    mnuSendAudioSubMenu = addSubMenu(mnuPopupAudio, "mnuSendAudioSubMenu", QStringLiteral("&Send-To"));
    separator(mnuPopupAudio, "mnuDeleteAudioSep");
    mnuArchiveAudio = addMenuItem(mnuPopupAudio, "mnuArchiveAudio", QStringLiteral("&Archive item"),
                                  &uStoryList::mnuArchiveAudio_Click);
    addMenuItem(mnuPopupAudio, "mnuDeleteAudio", QStringLiteral("&Delete item"), &uStoryList::mnuDeleteAudio_Click);

    // Element 0 of each Send-To list exists from the start, hidden until a location fills it.
    for (QMenu *menu : {mnuSendStorySubMenu, mnuSendAudioSubMenu}) {
        QAction *element = menu->addAction(QString());
        element->setData(0);
        element->setVisible(false);
    }
    connect(mnuSendStorySubMenu, &QMenu::triggered, this, &uStoryList::mnuSendStory_Click);
    connect(mnuSendAudioSubMenu, &QMenu::triggered, this, &uStoryList::mnuSendAudio_Click);

    mnuPopupBulletin = new QMenu(this);
    mnuPopupBulletin->setObjectName(QStringLiteral("mnuPopupBulletin"));
    mnuOpenBulletin = addMenuItem(mnuPopupBulletin, "mnuOpenBulletin", QStringLiteral("&Open Bulletin"),
                                  &uStoryList::mnuOpenBulletin_Click);
    separator(mnuPopupBulletin, "mnuBulletinLockSep");
    mnuBulletinLocked = addTickedItem(mnuPopupBulletin, QStringLiteral("mnuBulletinLocked"),
                                      QStringLiteral("Bulletin &Locked"), [this] { mnuBulletinLocked_Click(); });
    separator(mnuPopupBulletin, "mnuDeleteBulletinSep");
    mnuDeleteBulletin = addMenuItem(mnuPopupBulletin, "mnuDeleteBulletin", QStringLiteral("&Delete Bulletin"),
                                    &uStoryList::mnuDeleteBulletin_Click);

    mnuPopupListTitle = new QMenu(this);
    mnuPopupListTitle->setObjectName(QStringLiteral("mnuPopupListTitle"));
    mnuSortCreated = addTickedItem(mnuPopupListTitle, QStringLiteral("mnuSortCreated"),
                                   QStringLiteral("Sort Stories by Created"), [this] { mnuSortCreated_Click(); });
    mnuSortLastModified = addTickedItem(mnuPopupListTitle, QStringLiteral("mnuSortLastModified"),
                                        QStringLiteral("Sort Stories by Last &Modified"),
                                        [this] { mnuSortLastModified_Click(); });
}

// Mouse over the grid --------------------------------------------------------------------------------

void uStoryList::GridRowAtY(double y)
{
    const int row = grdItems->rowAt(int(y));
    if (row >= 0)
        setGridRow(row + 1);
}

void uStoryList::grdItems_MouseDown(Qt::MouseButton Button, const QPointF &position)
{
    GridRowAtY(position.y());
    if (Button == Qt::LeftButton) {
        m_pressPosition = position;
    } else if (Button == Qt::RightButton) {
        grdItems->setFocus();
        grdItems_EnterCell();
    }
}

void uStoryList::grdItems_MouseUp(Qt::MouseButton Button, const QPointF &position)
{
    if (Button == Qt::LeftButton) {
        m_pressPosition = QPointF();
        return;
    }
    if (Button != Qt::RightButton || m_selectedReference < 1)
        return;
    const QPoint global = grdItems->viewport()->mapToGlobal(position.toPoint());
    if (m_selectedCategoryType == nitStory && prepareStoryMenu())
        showMenu(mnuPopupStory, mnuOpen, global);
    else if (m_selectedCategoryType == nitAudio && prepareAudioMenu())
        showMenu(mnuPopupAudio, mnuOpenAudio, global);
    else if (m_selectedCategoryType == nitBulletin && prepareBulletinMenu())
        showMenu(mnuPopupBulletin, mnuOpenBulletin, global);
}

// The grid's header row is a widget of its own: a right-button release on it is the header menu's.
void uStoryList::grdItems_HeaderMouseUp(Qt::MouseButton Button, const QPoint &global)
{
    if (Button == Qt::RightButton && prepareHeaderMenu())
        showMenu(mnuPopupListTitle, nullptr, global);
}

void uStoryList::showMenu(QMenu *menu, QAction *defaultItem, const QPoint &global)
{
    menu->setDefaultAction(defaultItem);
    if (m_menuPresenter)
        m_menuPresenter(menu, global);
    else
        menu->exec(global);
}

// Preparation ----------------------------------------------------------------------------------------

bool uStoryList::storyRight() const
{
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
    if (order == 0 || order == 1) {
        mnuSortCreated->setChecked(order == 1);
        mnuSortLastModified->setChecked(order == 0);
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
        while (mnuPriority.size() < index)
            addPriorityItem();
        QAction *item = mnuPriority.at(index - 1);
        item->setText(node->Description());
        item->setChecked(story->Priority() == index);
        item->setVisible(!node->Description().isEmpty());
    }
    for (int index = count + 1; index <= int(mnuPriority.size()); ++index)
        if (index != 1)
            mnuPriority.at(index - 1)->setVisible(false);

    // Linked media: single items for one, the three sub-menus of up to 20 for more.
    const HDItemList *media = story->HDItems();
    const int mediaCount = media->Count();
    mnuAudioSep->setVisible(mediaCount > 0);
    if (mediaCount == 1) {
        const QString number = mediaNumberText(media, 1);
        const struct
        {
            QAction *item;
            const char *caption;
        } singles[] = {{mnuJumpToSingleCart, "Jump to Media "},
                       {mnuPlaySingleCart, "Play Media "},
                       {mnuFindSingleCart, "Find Media "}};
        for (const auto &single : singles) {
            single.item->setVisible(true);
            single.item->setText(QString::fromLatin1(single.caption) + number);
            single.item->setData(number);
        }
    } else {
        for (QAction *item : {mnuJumpToSingleCart, mnuPlaySingleCart, mnuFindSingleCart})
            item->setVisible(false);
    }
    for (QMenu *menu : {mnuJumpToCartMenu, mnuPlayCartMenu, mnuFindCartMenu})
        menu->menuAction()->setVisible(mediaCount >= 2);
    if (mediaCount >= 2) {
        for (int index = 1; index <= kMediaArraySize; ++index) {
            const QString number = index <= mediaCount ? mediaNumberText(media, index) : QString();
            for (const QList<QAction *> *array : {&mnuJumpToCart, &mnuPlayCart, &mnuFindCart}) {
                QAction *item = array->at(index - 1);
                item->setText(index <= mediaCount ? QStringLiteral("Media: ") + number : QString());
                item->setData(number);
                item->setVisible(index <= mediaCount);
            }
        }
    }

    const bool locked = (story->flags() & sfLocked) != 0;
    mnuChangePriority->menuAction()->setEnabled(right && !locked);
    mnuDelete->setEnabled(right && !locked);
    mnuArchiveStory->setEnabled(m_selectedCategory != dscArchive);
    mnuCopy->setEnabled(right);
    mnuLocked->setEnabled(right);
    mnuMarkUsedThisHour->setEnabled(right);
    mnuLocked->setChecked(locked);

    if (!mclsCurrentUser) {
        for (QAction *item : {mnuMarkAsRead, mnuMarkAllRead, mnuMarkasUnread})
            item->setVisible(false);
    } else {
        const bool read = mclsCurrentUser->IsStoryRead(story->Reference());
        mnuMarkAsRead->setVisible(!read);
        mnuMarkAllRead->setVisible(true);
        mnuMarkasUnread->setVisible(read);
    }

    const int hour = TimeFunctions::UtcToLocal(m_clock()).time().hour();
    mnuMarkUsedThisHour->setChecked(usedThisHour(story->Used(), hour));
    return true;
}

bool uStoryList::prepareAudioMenu()
{
    if (!mclsDatabase)
        return false;
    const cNewsDBSettings *settings = mclsDatabase->Settings();
    PlaySysAudio *playout = mclsDatabase->PlayoutSysAudio();
    const bool archived = settings && playout
                       && playout->IsMediaIdInRange(QString::number(m_selectedReference),
                                                    QString::number(settings->ArchiveAudioRangeStart()),
                                                    QString::number(settings->ArchiveAudioRangeEnd()));
    mnuArchiveAudio->setEnabled(!archived);
    return true;
}

bool uStoryList::prepareBulletinMenu()
{
    if (!mclsDatabase)
        return false;
    const bool right = bulletinRight();
    const bool locked = mclsDatabase->IsNewsItemLocked(nitBulletin, m_selectedReference);
    mnuBulletinLocked->setChecked(locked && right);
    mnuDeleteBulletin->setEnabled(!mnuBulletinLocked->isChecked() && right);
    return true;
}
