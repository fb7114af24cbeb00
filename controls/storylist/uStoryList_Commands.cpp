// What the story list does when an item of its popup menus is chosen, its new-item or import button is
// pressed, or a row is double-clicked or entered: it fetches the selected item and raises the host's
// event, or makes one of the few database changes that are its own (archive, locks, priority, used this
// hour), or changes the user's read state and sort order, or its own category and search.

#include "controls/storylist/uStoryList.h"

#include "common/ScopedCursor.h"
#include "common/TextFunctions.h"
#include "common/TimeFunctions.h"
#include "controls/storylist/StoryListModel.h"
#include "controls/storylist/StoryListQuery.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsAudio.h"
#include "newsmodel/cNewsBulletin.h"
#include "newsmodel/cNewsStory.h"
#include "newsmodel/cSendTo.h"
#include "platform/directory/DirectoryUser.h"
#include "platform/prompt/iPrompter.h"

#include <QAction>
#include <QScopedValueRollback>
#include <QTableView>

#include <optional>

namespace {

using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;

// The story's Used text with the hour added in order ("W" stays last); nothing when it is there already.
std::optional<QString> usedWithHour(const QString &used, int hour)
{
    const QString h = QString::number(hour);
    if (TextFunctions::TrimSpaces(used).isEmpty())
        return h;
    const QStringList tokens = used.split(QLatin1Char(' '));
    QString result;
    for (qsizetype index = 0; index < tokens.size(); ++index) {
        const QString &token = tokens.at(index);
        const qint32 value = StoryListQuery::leadingNumber(token);
        if (token.trimmed() == QLatin1String("W") || value > hour) {
            result += QLatin1Char(' ') + h;
            for (qsizetype rest = index; rest < tokens.size(); ++rest)
                result += QLatin1Char(' ') + tokens.at(rest);
            return TextFunctions::TrimSpaces(result);
        }
        if (value == hour)
            return std::nullopt;
        result += QLatin1Char(' ') + token;
    }
    return TextFunctions::TrimSpaces(result + QLatin1Char(' ') + h);
}

// The story's Used text without the hour's token.
QString usedWithoutHour(const QString &used, int hour)
{
    QString padded = QLatin1Char(' ') + used + QLatin1Char(' ');
    padded.replace(QLatin1Char(' ') + QString::number(hour) + QLatin1Char(' '), QStringLiteral(" "));
    return TextFunctions::TrimSpaces(padded);
}

} // namespace

// Fetching ---------------------------------------------------------------------------------------------

std::shared_ptr<iNewsItem> uStoryList::fetchItem(qint32 itemType) const
{
    if (!mclsDatabase)
        return nullptr;
    switch (itemType) {
    case nitStory: return mclsDatabase->GetStory(m_selectedReference);
    case nitAudio: return mclsDatabase->GetAudio(m_selectedReference);
    case nitBulletin: return mclsDatabase->GetBulletin(m_selectedReference);
    default: return nullptr;
    }
}

std::shared_ptr<iNewsItem> uStoryList::fetchSelectedItem() const
{
    return fetchItem(m_selectedCategoryType);
}

// Items raised to the host -------------------------------------------------------------------------------

void uStoryList::mnuOpen_Click()
{
    if (const std::shared_ptr<iNewsItem> item = fetchSelectedItem())
        emit OpenItem(item);
    UpdateStoriesReadDisplay();
}

void uStoryList::mnuOpenAudio_Click()
{
    if (const std::shared_ptr<iNewsItem> item = fetchItem(nitAudio))
        emit OpenItem(item);
}

void uStoryList::mnuOpenBulletin_Click()
{
    if (const std::shared_ptr<iNewsItem> item = fetchItem(nitBulletin))
        emit OpenItem(item);
}

void uStoryList::mnuEditAudio_Click()
{
    if (const std::shared_ptr<iNewsItem> item = fetchItem(nitAudio))
        emit EditItem(item);
}

void uStoryList::mnuCopy_Click()
{
    if (const std::shared_ptr<iNewsItem> item = fetchSelectedItem())
        emit CopyItem(item);
}

void uStoryList::mnuDelete_Click()
{
    if (const std::shared_ptr<iNewsItem> item = fetchSelectedItem())
        emit DeleteItem(item);
}

void uStoryList::mnuDeleteAudio_Click()
{
    if (const std::shared_ptr<iNewsItem> item = fetchItem(nitAudio))
        emit DeleteItem(item);
}

void uStoryList::mnuDeleteBulletin_Click()
{
    if (const std::shared_ptr<iNewsItem> item = fetchItem(nitBulletin))
        emit DeleteItem(item);
}

void uStoryList::mnuPlayAudio_Click()
{
    emit PlayHDRef(QString::number(m_selectedReference));
}

// The media items carry their media number in their data.
void uStoryList::playTag(const QAction *item)
{
    const QString tag = item->data().toString();
    if (!tag.isEmpty())
        emit PlayHDRef(tag);
}

void uStoryList::jumpToTag(const QAction *item)
{
    const QString tag = item->data().toString();
    if (!tag.isEmpty())
        emit JumpToHDRef(TextFunctions::TrimSpaces(tag));
}

void uStoryList::findTag(const QAction *item)
{
    SetCategory(nitAudio, 0, false);
    SetSearchText(QStringLiteral("Media:") + item->data().toString());
}

void uStoryList::mnuPlaySingleCart_Click()
{
    playTag(ui.mnuPlaySingleCart);
}

void uStoryList::mnuPlayCart_Click(int Index)
{
    playTag(ui.mnuPlayCart.at(Index - 1));
}

void uStoryList::mnuJumpToSingleCart_Click()
{
    jumpToTag(ui.mnuJumpToSingleCart);
}

void uStoryList::mnuJumpToCart_Click(int Index)
{
    jumpToTag(ui.mnuJumpToCart.at(Index - 1));
}

void uStoryList::mnuFindSingleCart_Click()
{
    findTag(ui.mnuFindSingleCart);
}

void uStoryList::mnuFindCart_Click(int Index)
{
    findTag(ui.mnuFindCart.at(Index - 1));
}

void uStoryList::mnuAudioFindStories_Click()
{
    const qint32 mediaID = m_selectedReference;
    SetCategory(nitStory, 0, false);
    SetSearchText(QStringLiteral("Media:") + QString::number(mediaID));
}

void uStoryList::mnuFindAuthor_Click()
{
    const std::shared_ptr<cNewsStory> story = mclsDatabase ? mclsDatabase->GetStory(m_selectedReference) : nullptr;
    if (!story)
        return;
    const QString author = TextFunctions::TrimSpaces(story->Author());
    if (author.isEmpty()) {
        platform::Prompter().show(QStringLiteral("This story does not have an 'Author'"),
                                                 PromptButtons::Ok, PromptIcon::Exclamation, QString(), this);
        return;
    }
    SetSearchText(QStringLiteral("Author:") + author);
}

// The Send-To items carry the location's Reference in their data.
void uStoryList::sendItem(const std::shared_ptr<iNewsItem> &item, const QAction *location)
{
    if (!item || !mclsDatabase)
        return;
    emit SendItem(item, mclsDatabase->GetSendToLocation(location->data().toInt()));
}

void uStoryList::mnuSendStory_Click(QAction *item)
{
    sendItem(fetchItem(nitStory), item);
}

void uStoryList::mnuSendAudio_Click(QAction *item)
{
    sendItem(fetchItem(nitAudio), item);
}

// Changes of the control's own ---------------------------------------------------------------------------

void uStoryList::mnuArchiveStory_Click()
{
    if (mclsDatabase
        && mclsDatabase->MoveItemToCategory(enNewsItemType(m_selectedCategoryType), m_selectedReference, dscArchive,
                                            false))
        UpdateDisplay();
}

void uStoryList::mnuArchiveAudio_Click()
{
    if (mclsDatabase && mclsDatabase->ArchiveAudio(m_selectedReference, false))
        UpdateDisplay();
}

void uStoryList::mnuLocked_Click()
{
    bool allowed = true;
    emit CanAlterStory(m_selectedReference, allowed);
    if (!allowed || !mclsDatabase)
        return;
    const std::shared_ptr<cNewsStory> story = mclsDatabase->GetStory(m_selectedReference);
    if (!story)
        return;
    // What the desk asked for is what its menu showed (a lock taken meanwhile by another desk is not
    // taken off by this click); the lock is taken on the server only where nobody holds it, so that of
    // two desks exactly one gets it.
    const bool lock = !ui.mnuLocked->isChecked();
    const bool done = mclsDatabase->SetStoryLock(m_selectedReference, lock);
    if (done) {
        ui.mnuLocked->setChecked(lock);   // the tick follows the story until the menu is shown again
        tellLockTakenOver(QStringLiteral("story"), lock);
    } else if (lock) {
        const std::shared_ptr<cNewsStory> now = mclsDatabase->GetStory(m_selectedReference);
        if (now && (now->flags() & sfLocked) != 0)
            platform::Prompter().show(QStringLiteral("This story has just been locked by someone else."),
                                                     PromptButtons::Ok, PromptIcon::Exclamation, QString(), this);
    } else {
        tellLockHolder(nitStory, QStringLiteral("story"));
    }
    // Its own row is drawn again at once; the rest of the list stays as it is.
    if (const int row = findRow(m_selectedReference))
        UpdateItemRow(m_selectedReference, row);
    else
        UpdateDisplay();
}

void uStoryList::mnuPriority_Click(int Index)
{
    bool allowed = true;
    emit CanAlterStory(m_selectedReference, allowed);
    if (allowed && mclsDatabase)
        mclsDatabase->ChangeStoryPriority(m_selectedReference, qint16(Index));
}

void uStoryList::mnuBulletinLocked_Click()
{
    if (!mclsDatabase)
        return;
    const bool lock = !ui.mnuBulletinLocked->isChecked();
    const QString question = lock ? QStringLiteral("Are you sure you want lock this Bulletin?")
                                  : QStringLiteral("Are you sure you want un-lock this Bulletin?");
    const PromptAnswer answer = platform::Prompter().show(
        question, PromptButtons::YesNo, PromptIcon::Question, QString(), this, platform::PromptDefault::Second);
    if (answer == PromptAnswer::No)
        return;
    // Of two desks locking at once only one gets the lock; the other is told who was first.
    if (mclsDatabase->SetBulletinLock(m_selectedReference, lock)) {
        tellLockTakenOver(QStringLiteral("Bulletin"), lock);
        return;
    }
    if (!lock)
        tellLockHolder(nitBulletin, QStringLiteral("Bulletin"));
    else if (mclsDatabase->IsNewsItemLocked(nitBulletin, m_selectedReference))
        platform::Prompter().show(QStringLiteral("This Bulletin has just been locked by someone else."),
                                                 PromptButtons::Ok, PromptIcon::Exclamation, QString(), this);
}

void uStoryList::tellLockHolder(enNewsItemType itemType, const QString &noun)
{
    // A lock is its holder's to take off; whoever else tried is told whose it is.
    const QString holder = mclsDatabase->LockHolder(itemType, m_selectedReference);
    if (holder.isEmpty() || holder == mclsDatabase->LockHolderName())
        return;
    platform::Prompter().show("This " + noun + " is locked by " + holder + ": only " + holder
                                                 + " can unlock it.",
                                             PromptButtons::Ok, PromptIcon::Exclamation, QString(), this);
}

void uStoryList::tellLockTakenOver(const QString &noun, bool locked)
{
    // A lock whose holder's program had ended was taken over or off: the desk is told whose it was.
    const QString previous = mclsDatabase->LockTakenFrom();
    if (previous.isEmpty())
        return;
    platform::Prompter().show("This " + noun + " was locked by " + previous + ", whose program has ended: "
                                  + (locked ? "it is now locked by you." : "its lock is taken off."),
                              PromptButtons::Ok, PromptIcon::Information, QString(), this);
}

void uStoryList::mnuMarkUsedThisHour_Click()
{
    if (!mclsCurrentUser || !mclsCurrentUser->Rights().CanEditStories() || !mclsDatabase)
        return;
    const std::shared_ptr<cNewsStory> story = mclsDatabase->GetStory(m_selectedReference);
    if (!story)
        return;
    const int hour = TimeFunctions::UtcToLocal(m_clock()).time().hour();
    if (ui.mnuMarkUsedThisHour->isChecked()) {
        story->SetUsed(usedWithoutHour(story->Used(), hour));
    } else {
        const std::optional<QString> used = usedWithHour(story->Used(), hour);
        if (!used)
            return;
        story->SetUsed(*used);
    }
    // A refusal is told to the editing user by the save itself; the row keeps its old mark.
    (void)mclsDatabase->SaveStory(story.get(), false);
}

// The user's read state and sort order -------------------------------------------------------------------

void uStoryList::markRead(bool BeenRead)
{
    if (!mclsCurrentUser || !mclsDatabase)
        return;
    const std::shared_ptr<cNewsStory> story = mclsDatabase->GetStory(m_selectedReference);
    if (!story)
        return;
    if (BeenRead)
        mclsCurrentUser->MarkStoryRead(story->Reference());
    else
        mclsCurrentUser->MarkStoryUnread(story->Reference());
    UpdateStoriesReadDisplay();
    emit StoryReadStatusChanged(story, BeenRead);
}

void uStoryList::mnuMarkAsRead_Click()
{
    markRead(true);
}

void uStoryList::mnuMarkasUnread_Click()
{
    markRead(false);
}

void uStoryList::mnuMarkAllRead_Click()
{
    if (!mclsCurrentUser)
        return;
    {
        const ScopedCursor hourglass(Qt::WaitCursor);
        const int current = gridRow();
        const QScopedValueRollback<bool> placing(m_placingRow, true);
        // A row shown in bold is unread.
        for (int row = 0; row < ui.rows->rowCount(); ++row) {
            if (!ui.rows->row(row).read)
                mclsCurrentUser->MarkStoryRead(ui.rows->row(row).reference);
        }
        if (current > 0) {
            setGridRow(current);
            UpdateStoriesReadDisplay();
        }
    }
    emit StoryReadStatusChanged(nullptr, true);
}

void uStoryList::mnuSortCreated_Click()
{
    if (mclsCurrentUser)
        mclsCurrentUser->Preferences().SetStoriesListSortOrder(1);
}

void uStoryList::mnuSortLastModified_Click()
{
    if (mclsCurrentUser)
        mclsCurrentUser->Preferences().SetStoriesListSortOrder(0);
}

// Buttons ----------------------------------------------------------------------------------------------

std::shared_ptr<iNewsItem> uStoryList::newItemOfType() const
{
    if (!mclsDatabase)
        return nullptr;
    std::shared_ptr<iNewsItem> item;
    switch (m_selectedCategoryType) {
    case nitStory: item = mclsDatabase->GetNewStory(); break;
    case nitAudio: item = mclsDatabase->GetNewAudio(); break;
    case nitBulletin: item = mclsDatabase->GetNewBulletin(); break;
    default: return nullptr;
    }
    if (item && m_selectedCategory > 0)
        item->SetCategory(qint16(m_selectedCategory));
    return item;
}

void uStoryList::hovNewItem_Click()
{
    emit NewItem(newItemOfType());
}

void uStoryList::hovImportNew_Click()
{
    emit ImportNewItem(newItemOfType());
}
