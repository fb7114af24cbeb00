#pragma once

#include <QString>
#include <memory>

#include "newsmodel/NewsEnums.h"

class QAction;
class StoryListContext;
class iNewsItem;
struct StoryListWidgets;

// What the story list does when an item of its popup menus is chosen, its new-item or import button is
// pressed, or a row is double-clicked or entered: it fetches the selected item and raises the host's
// event, or makes one of the few database changes that are its own (archive, locks, priority, used this
// hour), or changes the user's read state and sort order, or its own category and search.
class StoryListCommands
{
public:
    explicit StoryListCommands(StoryListContext &context);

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
    void mnuMarkUsedThisHour_Click();
    void mnuMarkAsRead_Click();
    void mnuMarkasUnread_Click();
    void mnuMarkAllRead_Click();
    void mnuSortCreated_Click();
    void mnuSortLastModified_Click();
    void mnuPrintStory_Click() {}
    void hovNewItem_Click();
    void hovImportNew_Click();

private:
    std::shared_ptr<iNewsItem> fetchSelectedItem() const;
    std::shared_ptr<iNewsItem> fetchItem(qint32 itemType) const;
    void playTag(const QAction *item);
    void jumpToTag(const QAction *item);
    void findTag(const QAction *item);
    void sendItem(const std::shared_ptr<iNewsItem> &item, const QAction *location);
    // After an unlock that changed nothing: tells the user who holds the selected item's lock, when it is
    // another desk.
    void tellLockHolder(enNewsItemType itemType, const QString &noun);
    void tellLockTakenOver(const QString &noun, bool locked);
    void markRead(bool BeenRead);
    std::shared_ptr<iNewsItem> newItemOfType() const;

    StoryListContext &m_context;
    StoryListWidgets &m_ui;
};
