// What the story list does when an item of its popup menus is chosen, its new-item or import button is
// pressed, or a row is double-clicked or entered: it fetches the selected item and raises the host's
// event, or makes one of the few database changes that are its own (archive, locks, priority, used this
// hour), or changes the user's read state and sort order, or its own category and search.

#include "controls/storylist/StoryListCommands.h"

#include "controls/storylist/StoryListContext.h"
#include "controls/storylist/StoryListWidgets.h"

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
    // Blank text is handled apart: split would give one empty token, which reads as 0 and at
    // midnight would look as if hour 0 were already there.
    if (TextFunctions::TrimSpaces(used).isEmpty())
        return h;
    const QStringList tokens = used.split(QLatin1Char(' '));
    QString result;
    for (qsizetype index = 0; index < tokens.size(); ++index) {
        const QString &token = tokens.at(index);
        const qint32 value = StoryListQuery::leadingNumber(token);
        // The hour goes in before the first larger hour or the "W", and the remaining tokens
        // follow unchanged: "8 10 W" with hour 9 becomes "8 9 10 W". This relies on the hours
        // standing in ascending order, since the search for an existing hour ends here too. "W"
        // has to be tested before the equality below, because it reads as 0 and would otherwise
        // pass for hour 0.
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
    // Reached when every token is a smaller hour, so the new one goes last: "7 8" with hour 9
    // becomes "7 8 9". The trim takes off the space that the loop puts before the first token.
    return TextFunctions::TrimSpaces(result + QLatin1Char(' ') + h);
}

// The story's Used text without the hour's token.
QString usedWithoutHour(const QString &used, int hour)
{
    // The added spaces let the first and last tokens match the same pattern as those in the
    // middle, and matching with both spaces keeps hour 1 from being cut out of 10. "1 10 W"
    // without hour 1 becomes "10 W". One space is put back so that the neighbours stay apart.
    QString padded = QLatin1Char(' ') + used + QLatin1Char(' ');
    padded.replace(QLatin1Char(' ') + QString::number(hour) + QLatin1Char(' '), QStringLiteral(" "));
    return TextFunctions::TrimSpaces(padded);
}

} // namespace

StoryListCommands::StoryListCommands(StoryListContext &context)
    : m_context(context)
    , m_ui(context.Ui())
{
}

// Fetching ---------------------------------------------------------------------------------------------

std::shared_ptr<iNewsItem> StoryListCommands::fetchItem(qint32 itemType) const
{
    // The selection's reference is looked up as the kind the caller asks for, which need not be
    // the selection's own type. Without a database, or for a type other than these three, the
    // result is null, and callers take that as nothing to do.
    if (!m_context.Database())
        return nullptr;
    switch (itemType) {
    case nitStory: return m_context.Database()->GetStory(m_context.Selection().reference);
    case nitAudio: return m_context.Database()->GetAudio(m_context.Selection().reference);
    case nitBulletin: return m_context.Database()->GetBulletin(m_context.Selection().reference);
    default: return nullptr;
    }
}

std::shared_ptr<iNewsItem> StoryListCommands::fetchSelectedItem() const
{
    // Going by the selection's own type lets Open, Copy and Delete share one handler for stories,
    // audio and bulletins; the handlers for a single kind call fetchItem with a fixed type
    // instead.
    return fetchItem(m_context.Selection().type);
}

// Items raised to the host -------------------------------------------------------------------------------

void StoryListCommands::mnuOpen_Click()
{
    if (const std::shared_ptr<iNewsItem> item = fetchSelectedItem())
        emit m_context.List().OpenItem(item);
    // Runs after the signal, so that read marks changed by a directly connected host are shown at
    // once. It also runs when no item could be fetched.
    m_context.Rows().UpdateStoriesReadDisplay();
}

void StoryListCommands::mnuOpenAudio_Click()
{
    if (const std::shared_ptr<iNewsItem> item = fetchItem(nitAudio))
        emit m_context.List().OpenItem(item);
}

void StoryListCommands::mnuOpenBulletin_Click()
{
    if (const std::shared_ptr<iNewsItem> item = fetchItem(nitBulletin))
        emit m_context.List().OpenItem(item);
}

void StoryListCommands::mnuEditAudio_Click()
{
    if (const std::shared_ptr<iNewsItem> item = fetchItem(nitAudio))
        emit m_context.List().EditItem(item);
}

void StoryListCommands::mnuCopy_Click()
{
    if (const std::shared_ptr<iNewsItem> item = fetchSelectedItem())
        emit m_context.List().CopyItem(item);
}

void StoryListCommands::mnuDelete_Click()
{
    if (const std::shared_ptr<iNewsItem> item = fetchSelectedItem())
        emit m_context.List().DeleteItem(item);
}

void StoryListCommands::mnuDeleteAudio_Click()
{
    if (const std::shared_ptr<iNewsItem> item = fetchItem(nitAudio))
        emit m_context.List().DeleteItem(item);
}

void StoryListCommands::mnuDeleteBulletin_Click()
{
    if (const std::shared_ptr<iNewsItem> item = fetchItem(nitBulletin))
        emit m_context.List().DeleteItem(item);
}

void StoryListCommands::mnuPlayAudio_Click()
{
    emit m_context.List().PlayHDRef(QString::number(m_context.Selection().reference));
}

// The media items carry their media number in their data.
void StoryListCommands::playTag(const QAction *item)
{
    const QString tag = item->data().toString();
    // A menu item without a media number raises nothing.
    if (!tag.isEmpty())
        emit m_context.List().PlayHDRef(tag);
}

void StoryListCommands::jumpToTag(const QAction *item)
{
    const QString tag = item->data().toString();
    if (!tag.isEmpty())
        emit m_context.List().JumpToHDRef(TextFunctions::TrimSpaces(tag));
}

void StoryListCommands::findTag(const QAction *item)
{
    // The list is switched to audio before the search is set, so that the search applies to audio
    // items. An item carrying 4711 searches for "Media:4711".
    m_context.Tree().SetCategory(nitAudio, 0, false);
    m_context.Filler().SetSearchText(QStringLiteral("Media:") + item->data().toString());
}

void StoryListCommands::mnuPlaySingleCart_Click()
{
    playTag(m_ui.mnuPlaySingleCart);
}

void StoryListCommands::mnuPlayCart_Click(int Index)
{
    // Index counts from 1 and the list from 0, so Index 3 plays the item at position 2. An Index
    // below 1 is out of range; the jump and find handlers count the same way.
    playTag(m_ui.mnuPlayCart.at(Index - 1));
}

void StoryListCommands::mnuJumpToSingleCart_Click()
{
    jumpToTag(m_ui.mnuJumpToSingleCart);
}

void StoryListCommands::mnuJumpToCart_Click(int Index)
{
    jumpToTag(m_ui.mnuJumpToCart.at(Index - 1));
}

void StoryListCommands::mnuFindSingleCart_Click()
{
    findTag(m_ui.mnuFindSingleCart);
}

void StoryListCommands::mnuFindCart_Click(int Index)
{
    findTag(m_ui.mnuFindCart.at(Index - 1));
}

void StoryListCommands::mnuAudioFindStories_Click()
{
    // The reference is copied before the category changes, so the search still names the chosen
    // audio item even if the switch moves the selection.
    const qint32 mediaID = m_context.Selection().reference;
    m_context.Tree().SetCategory(nitStory, 0, false);
    m_context.Filler().SetSearchText(QStringLiteral("Media:") + QString::number(mediaID));
}

void StoryListCommands::mnuFindAuthor_Click()
{
    const std::shared_ptr<cNewsStory> story = m_context.Database() ? m_context.Database()->GetStory(m_context.Selection().reference) : nullptr;
    if (!story)
        return;
    const QString author = TextFunctions::TrimSpaces(story->Author());
    // A missing story ends the command silently, but a story with a blank author is reported,
    // because a bare "Author:" would not name anyone to search for.
    if (author.isEmpty()) {
        platform::Prompter().show(QStringLiteral("This story does not have an 'Author'"),
                                                 PromptButtons::Ok, PromptIcon::Exclamation, QString(), &m_context.List());
        return;
    }
    // Unlike the media searches, this one leaves the category as it is.
    m_context.Filler().SetSearchText(QStringLiteral("Author:") + author);
}

// The Send-To items carry the location's Reference in their data.
void StoryListCommands::sendItem(const std::shared_ptr<iNewsItem> &item, const QAction *location)
{
    // The send handlers pass on whatever fetchItem returned, so a null item is stopped here for
    // both of them.
    if (!item || !m_context.Database())
        return;
    emit m_context.List().SendItem(item, m_context.Database()->GetSendToLocation(location->data().toInt()));
}

void StoryListCommands::mnuSendStory_Click(QAction *item)
{
    sendItem(fetchItem(nitStory), item);
}

void StoryListCommands::mnuSendAudio_Click(QAction *item)
{
    sendItem(fetchItem(nitAudio), item);
}

// Changes of the control's own ---------------------------------------------------------------------------

void StoryListCommands::mnuArchiveStory_Click()
{
    // The list is filled again only when the move reports success; otherwise the rows stay as they
    // are.
    if (m_context.Database()
        && m_context.Database()->MoveItemToCategory(enNewsItemType(m_context.Selection().type), m_context.Selection().reference, dscArchive,
                                            false))
        m_context.Filler().UpdateDisplay();
}

void StoryListCommands::mnuArchiveAudio_Click()
{
    if (m_context.Database() && m_context.Database()->ArchiveAudio(m_context.Selection().reference, false))
        m_context.Filler().UpdateDisplay();
}

void StoryListCommands::mnuLocked_Click()
{
    // The host answers by changing this variable from its slot. It starts as true, so with no host
    // connected the change is allowed. The slot has to be connected directly, as a queued one
    // could not answer before the test below.
    bool allowed = true;
    emit m_context.List().CanAlterStory(m_context.Selection().reference, allowed);
    if (!allowed || !m_context.Database())
        return;
    // The story is fetched only to make sure that it still exists; the lock call goes by
    // reference.
    const std::shared_ptr<cNewsStory> story = m_context.Database()->GetStory(m_context.Selection().reference);
    if (!story)
        return;
    // What the desk asked for is what its menu showed (a lock taken meanwhile by another desk is not
    // taken off by this click); the lock is taken on the server only where nobody holds it, so that of
    // two desks exactly one gets it.
    const bool lock = !m_ui.mnuLocked->isChecked();
    // There are three outcomes: done, a lock that was refused, and an unlock that was refused. The
    // row is redrawn after each of them, since a refusal can mean that another desk has changed
    // the lock since the row was drawn.
    const bool done = m_context.Database()->SetStoryLock(m_context.Selection().reference, lock);
    if (done) {
        m_ui.mnuLocked->setChecked(lock);   // the tick follows the story until the menu is shown again
        tellLockTakenOver(QStringLiteral("story"), lock);
    } else if (lock) {
        // The story is read again because the copy above dates from before the attempt. The
        // message appears only if the fresh copy is locked; a failure for another reason is not
        // blamed on another desk.
        const std::shared_ptr<cNewsStory> now = m_context.Database()->GetStory(m_context.Selection().reference);
        if (now && (now->flags() & sfLocked) != 0)
            platform::Prompter().show(QStringLiteral("This story has just been locked by someone else."),
                                                     PromptButtons::Ok, PromptIcon::Exclamation, QString(), &m_context.List());
    } else {
        tellLockHolder(nitStory, QStringLiteral("story"));
    }
    // Its own row is drawn again at once; the rest of the list stays as it is.
    if (const int row = m_context.Rows().findRow(m_context.Selection().reference))
        m_context.Rows().UpdateItemRow(m_context.Selection().reference, row);
    else
        m_context.Filler().UpdateDisplay();
}

void StoryListCommands::mnuPriority_Click(int Index)
{
    // The host is asked as in mnuLocked_Click, with the same default of true. Index is passed on
    // as the priority itself.
    bool allowed = true;
    emit m_context.List().CanAlterStory(m_context.Selection().reference, allowed);
    if (allowed && m_context.Database())
        m_context.Database()->ChangeStoryPriority(m_context.Selection().reference, qint16(Index));
}

void StoryListCommands::mnuBulletinLocked_Click()
{
    if (!m_context.Database())
        return;
    // The menu's tick is the state the user saw, so the click asks for its opposite, and the
    // question is worded to match.
    const bool lock = !m_ui.mnuBulletinLocked->isChecked();
    const QString question = lock ? QStringLiteral("Are you sure you want lock this Bulletin?")
                                  : QStringLiteral("Are you sure you want un-lock this Bulletin?");
    // The second button, No, is the default, so pressing Enter by habit leaves the lock unchanged.
    const PromptAnswer answer = platform::Prompter().show(
        question, PromptButtons::YesNo, PromptIcon::Question, QString(), &m_context.List(), platform::PromptDefault::Second);
    if (answer == PromptAnswer::No)
        return;
    // Of two desks locking at once only one gets the lock; the other is told who was first.
    if (m_context.Database()->SetBulletinLock(m_context.Selection().reference, lock)) {
        tellLockTakenOver(QStringLiteral("Bulletin"), lock);
        return;
    }
    // A refused unlock names the holder. A refused lock is checked against the database first, so
    // the message appears only when the Bulletin really is locked now.
    if (!lock)
        tellLockHolder(nitBulletin, QStringLiteral("Bulletin"));
    else if (m_context.Database()->IsNewsItemLocked(nitBulletin, m_context.Selection().reference))
        platform::Prompter().show(QStringLiteral("This Bulletin has just been locked by someone else."),
                                                 PromptButtons::Ok, PromptIcon::Exclamation, QString(), &m_context.List());
}

void StoryListCommands::tellLockHolder(enNewsItemType itemType, const QString &noun)
{
    // A lock is its holder's to take off; whoever else tried is told whose it is.
    const QString holder = m_context.Database()->LockHolder(itemType, m_context.Selection().reference);
    // Stays silent when nobody holds the lock or when the holder is this user, since the refusal
    // then had some other cause and the message would be wrong. Callers must already have checked
    // that there is a database.
    if (holder.isEmpty() || holder == m_context.Database()->LockHolderName())
        return;
    platform::Prompter().show("This " + noun + " is locked by " + holder + ": only " + holder
                                                 + " can unlock it.",
                                             PromptButtons::Ok, PromptIcon::Exclamation, QString(), &m_context.List());
}

void StoryListCommands::tellLockTakenOver(const QString &noun, bool locked)
{
    // A lock whose holder's program had ended was taken over or off: the desk is told whose it was.
    const QString previous = m_context.Database()->LockTakenFrom();
    // Empty after an ordinary lock or unlock, which needs no message. LockTakenFrom takes no
    // reference, so this must be called straight after the successful lock call it belongs to,
    // before another one can come between.
    if (previous.isEmpty())
        return;
    platform::Prompter().show("This " + noun + " was locked by " + previous + ", whose program has ended: "
                                  + (locked ? "it is now locked by you." : "its lock is taken off."),
                              PromptButtons::Ok, PromptIcon::Information, QString(), &m_context.List());
}

void StoryListCommands::mnuMarkUsedThisHour_Click()
{
    // Changing the Used text is an edit of the story, so it needs a user with the right to edit
    // stories as well as a database.
    if (!m_context.User() || !m_context.User()->Rights().CanEditStories() || !m_context.Database())
        return;
    const std::shared_ptr<cNewsStory> story = m_context.Database()->GetStory(m_context.Selection().reference);
    if (!story)
        return;
    // The hour is the local one, from 0 to 23: 23:30 UTC at one hour ahead of UTC counts as hour
    // 0.
    const int hour = TimeFunctions::UtcToLocal(m_context.Now()).time().hour();
    if (m_ui.mnuMarkUsedThisHour->isChecked()) {
        story->SetUsed(usedWithoutHour(story->Used(), hour));
    } else {
        const std::optional<QString> used = usedWithHour(story->Used(), hour);
        // The hour is already in the text although the menu showed no tick, so there is nothing to
        // save.
        if (!used)
            return;
        story->SetUsed(*used);
    }
    // A refusal is told to the editing user by the save itself; the row keeps its old mark.
    (void)m_context.Database()->SaveStory(story.get(), false);
}

// The user's read state and sort order -------------------------------------------------------------------

void StoryListCommands::markRead(bool BeenRead)
{
    if (!m_context.User() || !m_context.Database())
        return;
    // The story is fetched because the signal below hands it to the host; if it no longer exists,
    // no read mark is changed.
    const std::shared_ptr<cNewsStory> story = m_context.Database()->GetStory(m_context.Selection().reference);
    if (!story)
        return;
    if (BeenRead)
        m_context.User()->MarkStoryRead(story->Reference());
    else
        m_context.User()->MarkStoryUnread(story->Reference());
    // The order matters: the user's mark is changed first, then the rows are redrawn from it, and
    // the host is told last, when the list already shows the new state.
    m_context.Rows().UpdateStoriesReadDisplay();
    emit m_context.List().StoryReadStatusChanged(story, BeenRead);
}

void StoryListCommands::mnuMarkAsRead_Click()
{
    markRead(true);
}

void StoryListCommands::mnuMarkasUnread_Click()
{
    markRead(false);
}

void StoryListCommands::mnuMarkAllRead_Click()
{
    if (!m_context.User())
        return;
    {
        const ScopedCursor hourglass(Qt::WaitCursor);
        const int current = m_context.Rows().gridRow();
        // The flag is raised while the marks are set and the current row is put back, and the
        // rollback restores its former value however the block is left.
        const QScopedValueRollback<bool> placing(m_context.Rows().placingRowFlag(), true);
        // A row shown in bold is unread.
        for (int row = 0; row < m_ui.rows->rowCount(); ++row) {
            // Rows already read are skipped, so the user's marks are touched only for unread ones.
            // Only the stories now in the list are covered.
            if (!m_ui.rows->row(row).read)
                m_context.User()->MarkStoryRead(m_ui.rows->row(row).reference);
        }
        // Grid rows count from 1 here, unlike the loop above, so 0 means that there is no current
        // row to put back.
        if (current > 0) {
            m_context.Rows().setGridRow(current);
            m_context.Rows().UpdateStoriesReadDisplay();
        }
    }
    // A null story tells the host that the change concerns the whole list and not one item. It is
    // raised outside the block, so the wait cursor and the placing flag are already restored when
    // the host reacts.
    emit m_context.List().StoryReadStatusChanged(nullptr, true);
}

void StoryListCommands::mnuSortCreated_Click()
{
    // Only the user's preference is written, 1 here and 0 in the handler below; neither handler
    // sorts the rows itself.
    if (m_context.User())
        m_context.User()->Preferences().SetStoriesListSortOrder(1);
}

void StoryListCommands::mnuSortLastModified_Click()
{
    if (m_context.User())
        m_context.User()->Preferences().SetStoriesListSortOrder(0);
}

// Buttons ----------------------------------------------------------------------------------------------

std::shared_ptr<iNewsItem> StoryListCommands::newItemOfType() const
{
    // The kind of the new item follows the list's current type. Without a database, or for a type
    // other than these three, the result is null.
    if (!m_context.Database())
        return nullptr;
    std::shared_ptr<iNewsItem> item;
    switch (m_context.Selection().type) {
    case nitStory: item = m_context.Database()->GetNewStory(); break;
    case nitAudio: item = m_context.Database()->GetNewAudio(); break;
    case nitBulletin: item = m_context.Database()->GetNewBulletin(); break;
    default: return nullptr;
    }
    // Only a category above 0 is passed on: with category 12 selected the item starts in 12, while
    // with 0 it keeps the category it was created with.
    if (item && m_context.Selection().category > 0)
        item->SetCategory(qint16(m_context.Selection().category));
    return item;
}

void StoryListCommands::hovNewItem_Click()
{
    // The signal is raised even when no item could be made, so a receiver must expect a null item;
    // the same holds for ImportNewItem below.
    emit m_context.List().NewItem(newItemOfType());
}

void StoryListCommands::hovImportNew_Click()
{
    emit m_context.List().ImportNewItem(newItemOfType());
}
