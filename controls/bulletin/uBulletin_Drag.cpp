// The bulletin editor's drag and drop: rows dragged out of the list, carts, stories, audio items and
// bulletins dropped into it, and rows moved within it; and the list's input events that lead there.

#include "controls/bulletin/uBulletin.h"

#include "controls/storylist/NewsDragText.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsAudio.h"
#include "newsmodel/cNewsBulletin.h"
#include "newsmodel/cNewsStory.h"
#include "platform/prompt/iPrompter.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QLineF>
#include <QMimeData>
#include <QMouseEvent>
#include <QTreeWidget>

// Keeps the bulletin's edited events off while a drop changes its items one by one, so that the one
// Edited set after the change raises the one BulletinEdited; the events come back on every way out.
class uBulletin::EditedEventsPause
{
public:
    // Only remembers the present setting. The events stay on until suspend(), so a drop that ends
    // before it changes anything leaves the bulletin's setting untouched.
    explicit EditedEventsPause(std::shared_ptr<cNewsBulletin> bulletin)
        : m_bulletin(std::move(bulletin))
        , m_raise(m_bulletin->RaiseEditedEvents())
    {
    }
    ~EditedEventsPause() { resume(); }
    EditedEventsPause(const EditedEventsPause &) = delete;
    EditedEventsPause &operator=(const EditedEventsPause &) = delete;

    void suspend()
    {
        m_suspended = true;
        m_bulletin->SetRaiseEditedEvents(false);
    }
    // Does nothing unless suspended, so the destructor can follow an explicit call without harm.
    // It restores the remembered setting rather than plain true: if the events were already off
    // before the drop, they stay off.
    void resume()
    {
        if (!m_suspended)
            return;
        m_suspended = false;
        m_bulletin->SetRaiseEditedEvents(m_raise);
    }

private:
    // Declared before m_raise on purpose: members are initialised in the order of declaration, and
    // m_raise is read through this pointer after the parameter has been moved from. Holding a
    // share also keeps the old bulletin alive when dropBulletin binds another one.
    std::shared_ptr<cNewsBulletin> m_bulletin;
    bool m_raise;
    bool m_suspended = false;
};

namespace {

const char *const kDropProcedure = "lvwItems_OLEDragDrop";

// Keeps a drag without text apart from a drag whose text is empty, which the string alone could
// not show.
struct DraggedText
{
    bool hasText;
    QString text;
};

DraggedText draggedText(const QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (!data || !data->hasText())
        return {false, QString()};
    return {true, data->text()};
}

// Tells the source the effect; none refuses the drag here.
void answerDrop(QDropEvent *event, Qt::DropAction effect)
{
    // The action is set first and then confirmed with accept(); acceptProposedAction() would put
    // the source's proposed action back in its place.
    event->setDropAction(effect);
    if (effect == Qt::IgnoreAction)
        event->ignore();
    else
        event->accept();
}

} // namespace

// Handles the list's input events and turns them into the drag, menu and double-click handlers.
// True means that the event is used up here; false lets the list go on with its own handling,
// which the mouse presses need for the selection to work.
bool uBulletin::listEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Only a left press on a row can become a drag; a press on the empty area or with another
        // button clears the flag.
        m_pressed = mouse->button() == Qt::LeftButton && lvwItems->itemAt(mouse->position().toPoint());
        m_pressPosition = mouse->position();
        return false;
    }
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // The drag waits until the pointer has moved the platform's start distance from the press,
        // so a slightly unsteady click stays a click. A move of 3 across and 4 down counts as 5,
        // the straight line.
        if (!m_pressed || !(mouse->buttons() & Qt::LeftButton)
            || QLineF(mouse->position(), m_pressPosition).length() < QApplication::startDragDistance())
            return false;
        // Cleared before the drag starts, because the drag runs its own event loop and the release
        // may not arrive here; a leftover flag would let the next move start a second drag.
        m_pressed = false;
        lvwItems_OLEStartDrag();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        m_pressed = false;
        // Called for whichever button was released; lvwItems_MouseUp itself lets only the right
        // one open the menu.
        lvwItems_MouseUp(mouse->button(), mouse->globalPosition().toPoint());
        return false;
    }
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            lvwItems_DblClick();
        return false;
    case QEvent::DragEnter: {
        auto *enter = static_cast<QDragEnterEvent *>(event);
        // Let every drag in, so that its moves over the rows give their own answers.
        enter->acceptProposedAction();
        return true;
    }
    case QEvent::DragMove: {
        auto *move = static_cast<QDragMoveEvent *>(event);
        const DraggedText dragged = draggedText(move);
        answerDrop(move, lvwItems_OLEDragOver(dragged.text, dragged.hasText, move->position()));
        return true;
    }
    case QEvent::DragLeave:
        // The drag has left the list, so no row may stay marked as the target.
        setDropHighlight(nullptr);
        return true;
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const DraggedText dragged = draggedText(drop);
        answerDrop(drop, lvwItems_OLEDragDrop(dragged.text, dragged.hasText));
        return true;
    }
    default:
        return false;
    }
}

// A row dragged out ---------------------------------------------------------------------------------------

void uBulletin::lvwItems_OLEStartDrag()
{
    // Starts a drag of the last clicked row. The drag carries only text: the item's reference and
    // type, its position, and this editor's number, by which the drop tells a move within the list
    // from an item of another editor.
    logStart("lvwItems_OLEStartDrag");
    const std::shared_ptr<iNewsItem> item = clsBulletin->NewsItem(qint16(m_selectedIndex));
    if (!item) {
        logExit("lvwItems_OLEStartDrag", QStringLiteral("No Bulletin News Item selected"));
        return;
    }
    // A locked item must stay where it is, so the drag ends before any event is raised.
    if (item->Locked()) {
        logExit("lvwItems_OLEStartDrag", QStringLiteral("Bulletin News Item is Locked"));
        return;
    }
    logLine(QStringLiteral("RaisingEvent BulletinEditingStarted"));
    // Raised only once the drag is certain to start, so that it is paired with the
    // BulletinEditingFinished raised at the end of this method.
    emit BulletinEditingStarted();
    const QString text = NewsDragText::BulletinItemText(item->Reference(), item->ItemType(), m_selectedIndex,
                                                        m_randomBulletinBaseReference);
    logLine(QStringLiteral("Setting DragText=") + text);
    logFinish("lvwItems_OLEStartDrag");

    const Qt::DropActions allowed = Qt::CopyAction | Qt::MoveAction;
    // A drag starter, if set, receives the text and the allowed actions in place of a real QDrag.
    if (m_dragStarter) {
        m_dragStarter(text, allowed);
    } else {
        // Created with new because Qt deletes the drag object itself afterwards; setMimeData
        // passes the ownership of the data to the drag.
        auto *drag = new QDrag(lvwItems);
        auto *data = new QMimeData;
        data->setText(text);
        drag->setMimeData(data);
        // Blocks until the drag has ended, so a drop back into this same list is handled inside
        // this call, before lvwItems_OLECompleteDrag runs. The result is not used.
        drag->exec(allowed, Qt::CopyAction);
    }
    lvwItems_OLECompleteDrag();
}

void uBulletin::lvwItems_OLECompleteDrag()
{
    logStart("lvwItems_OLECompleteDrag");
    logLine(QStringLiteral("RaisingEvent BulletinEditingFinished"));
    emit BulletinEditingFinished();
    logFinish("lvwItems_OLECompleteDrag");
}

// Over the list ------------------------------------------------------------------------------------------

void uBulletin::setDropHighlight(QTreeWidgetItem *row)
{
    // Drag moves arrive in quick succession, and most keep to the same row; this avoids repainting
    // it each time.
    if (row == m_dropHighlight)
        return;
    const auto paint = [this](QTreeWidgetItem *shown, bool highlighted) {
        for (int column = 0; column < lvwItems->columnCount(); ++column) {
            // An empty brush removes the row's own colour, so that the list's palette shows
            // through again.
            shown->setBackground(column, highlighted ? palette().highlight() : QBrush());
            shown->setForeground(column, highlighted ? palette().highlightedText() : QBrush());
        }
    };
    // Setting colours counts as a change of the row, so the flag keeps lvwItems_ItemCheck from
    // acting on it.
    m_writingRow = true;
    if (m_dropHighlight)
        paint(m_dropHighlight, false);
    m_dropHighlight = row;
    if (row)
        paint(row, true);
    m_writingRow = false;
}

// Works out the effect for the pointer's position and marks the row under it. The mark is more
// than a display: lvwItems_OLEDragDrop takes the marked row as its target.
Qt::DropAction uBulletin::lvwItems_OLEDragOver(const QString &text, bool hasText, const QPointF &position)
{
    if (!mclsDatabase)
        return Qt::IgnoreAction;
    QTreeWidgetItem *target = lvwItems->itemAt(position.toPoint());
    if (!hasText)
        return Qt::IgnoreAction;
    qint32 draggedType = nitAudio;
    Qt::DropAction effect = Qt::CopyAction;
    if (NewsDragText::IsMediaItem(text)) {
        draggedType = nitAudio;
    } else if (NewsDragText::IsNewsItem(text)) {
        const qint32 position = NewsDragText::Number(text, QStringLiteral("BulletinStoryPosition"));
        const qint32 editor = NewsDragText::Number(text, QStringLiteral("RandomBulletinBaseReference"));
        // A position of 1 or more together with this editor's number means one of its own rows.
        // That is a move, and it skips the placeholder test below. With position 3 but another
        // editor's number, the item is treated as a copy.
        if (position >= 1 && editor == m_randomBulletinBaseReference) {
            setDropHighlight(target);
            return Qt::MoveAction;
        }
        draggedType = NewsDragText::Number(text, QStringLiteral("ItemType"));
        // A bulletin replaces the whole list rather than landing on a row, so no row is marked.
        if (draggedType == nitBulletin) {
            setDropHighlight(nullptr);
            return Qt::CopyAction;
        }
        if (draggedType != nitStory && draggedType != nitAudio)
            return Qt::IgnoreAction;
    } else {
        return Qt::IgnoreAction;
    }
    setDropHighlight(target);
    // A template's row takes only an item of its own kind, and only while it is unlocked: a story
    // over an audio placeholder gets no effect. Outside the rows there is no placeholder to test,
    // and the copy stands.
    if (target && clsBulletin->BulletinType() == btTemplate) {
        const std::shared_ptr<iNewsItem> placeholder = clsBulletin->NewsItem(qint16(indexOf(target)));
        if (!placeholder || placeholder->Locked() || placeholder->ItemType() != draggedType)
            effect = Qt::IgnoreAction;
    }
    return effect;
}

// The drop -----------------------------------------------------------------------------------------------

void uBulletin::dropExit(const QString &reason)
{
    // Tells lvwItems_OLEDragDrop that the exit is already logged, so that it does not log a finish
    // as well.
    m_dropExited = true;
    logExit(kDropProcedure, reason);
}

// Passes the dropped text to the handler for its kind and returns the effect for the source. The
// handlers get the pause unsuspended and suspend it themselves once they have something to change.
Qt::DropAction uBulletin::lvwItems_OLEDragDrop(const QString &text, bool hasText)
{
    logStart(kDropProcedure);
    m_dropExited = false;
    if (!mclsDatabase || !hasText) {
        setDropHighlight(nullptr);
        dropExit(QStringLiteral("No Database or no Drag Text"));
        return Qt::IgnoreAction;
    }
    logLine(QStringLiteral("Drag Text=") + text);
    // The target is the row marked by the last drag move; null means below the rows. The pointer
    // must not be used after UpdateDisplay, which deletes the rows.
    QTreeWidgetItem *target = m_dropHighlight;
    Qt::DropAction effect = Qt::IgnoreAction;
    {
        // The inner block ends the pause before the highlight is cleared and the finish is logged,
        // whichever way the handler returned.
        EditedEventsPause pause(clsBulletin);
        if (NewsDragText::IsMediaItem(text))
            effect = dropCart(text, target, pause);
        else if (NewsDragText::IsNewsItem(text))
            effect = dropNewsItem(text, target, pause);
    }
    setDropHighlight(nullptr);
    if (!m_dropExited)
        logFinish(kDropProcedure);
    return effect;
}

Qt::DropAction uBulletin::dropCart(const QString &text, QTreeWidgetItem *target, EditedEventsPause &pause)
{
    const qint32 mediaID = NewsDragText::Number(text, QStringLiteral("Reference"));
    logLine(QStringLiteral("Dropped Media ID=") + QString::number(mediaID));
    // Read before the events are suspended or anything is changed, so a cart without a record
    // leaves the bulletin as it was.
    const std::shared_ptr<cNewsAudio> audio = mclsDatabase->GetAudio(mediaID);
    if (!audio)
        return Qt::IgnoreAction;
    pause.suspend();
    // Without a target this is 0, which is why the null target is handled first below.
    const qint16 index = qint16(indexOf(target));
    if (!target) {
        clsBulletin->AppendItem(audio);
    } else if (clsBulletin->BulletinType() == btTemplate) {
        const std::shared_ptr<iNewsItem> placeholder = clsBulletin->NewsItem(index);
        // The same test as in lvwItems_OLEDragOver, repeated because this method changes the
        // bulletin and must not depend on the answer given during the drag.
        if (!placeholder || placeholder->Locked() || placeholder->ItemType() != nitAudio) {
            dropExit(QStringLiteral("Bulletin is Template, Locked, or item is not an audio placeholder for this cart"));
            return Qt::IgnoreAction;
        }
        clsBulletin->ReplaceItem(index, audio);
    } else {
        clsBulletin->InsertItem(audio, index);
    }
    // The events must be back before SetEdited, or the change would go unannounced.
    pause.resume();
    clsBulletin->SetEdited(true);
    UpdateDisplay();
    return Qt::CopyAction;
}

// Handles the text of a news item: a row of this editor is moved, a bulletin is opened, and a
// story or audio item is read from the database and placed. Unknown types and records that cannot
// be read change nothing, yet still answer with a copy.
Qt::DropAction uBulletin::dropNewsItem(const QString &text, QTreeWidgetItem *target, EditedEventsPause &pause)
{
    const qint32 position = NewsDragText::Number(text, QStringLiteral("BulletinStoryPosition"));
    const qint32 editor = NewsDragText::Number(text, QStringLiteral("RandomBulletinBaseReference"));
    if (position >= 1 && editor == m_randomBulletinBaseReference)
        return moveRow(position, target, pause);

    const qint32 type = NewsDragText::Number(text, QStringLiteral("ItemType"));
    const qint32 reference = NewsDragText::Number(text, QStringLiteral("Reference"));
    if (type == nitBulletin)
        return dropBulletin(text, pause);
    if (type != nitStory && type != nitAudio)
        return Qt::CopyAction;

    std::shared_ptr<iNewsItem> item;
    if (type == nitAudio)
        item = mclsDatabase->GetAudio(reference);
    else
        item = mclsDatabase->GetStory(reference);
    if (!item)
        return Qt::CopyAction;
    pause.suspend();
    const qint16 index = qint16(indexOf(target));
    bool rebuild = false;
    if (!target) {
        clsBulletin->AppendItem(item);
        rebuild = true;
    } else {
        // In a bulletin that is not a template, the reference of the item under the pointer
        // decides: with reference 12 the dropped item is inserted at that position, with reference
        // 0 it replaces the item.
        const std::shared_ptr<iNewsItem> placeholder = clsBulletin->NewsItem(index);
        const bool dynamic = clsBulletin->BulletinType() != btTemplate;
        if (!dynamic && (!placeholder || placeholder->Locked() || placeholder->ItemType() != type)) {
            dropExit(type == nitStory ? QStringLiteral("Bulletin is Template, Locked, or not a story item")
                                      : QStringLiteral("Bulletin is Template, Locked, or not a audio item"));
            return Qt::IgnoreAction;
        }
        if (dynamic && placeholder && placeholder->Reference() != 0) {
            clsBulletin->InsertItem(item, index);
            rebuild = true;
        } else {
            // An empty item not saved yet, or a template's placeholder: the dropped item takes its place.
            clsBulletin->ReplaceItem(index, item);
            RefreshDisplay(index);
        }
    }
    pause.resume();
    clsBulletin->SetEdited(true);
    // Only an append or an insert changes the number of rows and needs the full rebuild; a
    // replaced item has had its one row rewritten already.
    if (rebuild)
        UpdateDisplay();
    return Qt::CopyAction;
}

Qt::DropAction uBulletin::dropBulletin(const QString &text, EditedEventsPause &pause)
{
    const std::shared_ptr<cNewsBulletin> loaded =
        mclsDatabase->GetBulletin(NewsDragText::Number(text, QStringLiteral("Reference")));
    if (!loaded)
        return Qt::CopyAction;
    pause.suspend();
    // Done before the prompt, so that no row stays marked while the question is open.
    setDropHighlight(nullptr);
    // Dropping the bulletin that is already open must not reload it over the edits.
    if (loaded->Reference() == clsBulletin->Reference())
        return Qt::IgnoreAction;
    if (clsBulletin->Edited()) {
        const platform::PromptAnswer answer = platform::Prompter().show(
            QStringLiteral("The current bulletin has been edited, do you want save the changes before opening the "
                           "new bulletin?"),
            platform::PromptButtons::YesNoCancel, platform::PromptIcon::Question, {}, this);
        if (answer == platform::PromptAnswer::Cancel)
            return Qt::IgnoreAction;
        if (answer == platform::PromptAnswer::Yes) {
            // The host has to save while it handles this signal, because Edited is read straight
            // after; a save put off until later would count as not saved.
            emit SaveBulletin(false);
            // The host's save failed or did not happen: opening the new bulletin would lose the edits.
            if (clsBulletin->Edited()) {
                dropExit(QStringLiteral("Current Bulletin was not saved"));
                return Qt::IgnoreAction;
            }
        }
    }
    // Ended while the old bulletin is still bound; the pause refers to that one and not to the
    // bulletin loaded.
    pause.resume();
    bindBulletin(loaded);
    return Qt::CopyAction;
}

// Moves an item by shifting those between the two positions by one and writing the moved item into
// the gap. The rows themselves stay and only their contents are rewritten.
Qt::DropAction uBulletin::moveRow(qint32 from, QTreeWidgetItem *target, EditedEventsPause &pause)
{
    const std::shared_ptr<iNewsItem> moving = clsBulletin->NewsItem(qint16(from));
    const qint32 rows = lvwItems->topLevelItemCount();
    // A position this editor no longer has (its rows changed while the drag was away) moves nothing.
    if (!moving || from > rows)
        return Qt::IgnoreAction;
    qint32 destination = 0;
    if (!target) {
        if (from == rows) {
            dropExit(QStringLiteral("Item is already at end of list"));
            return Qt::IgnoreAction;
        }
        // One past the last row, so that the upward shift below runs through to the end; the value
        // is brought back into range before the item is written.
        destination = rows + 1;
    } else {
        destination = indexOf(target);
    }
    if (destination == from) {
        setDropHighlight(nullptr);
        dropExit(QStringLiteral("Dropped onto self"));
        return Qt::IgnoreAction;
    }
    pause.suspend();
    // Moving up: from 5 to 2, positions 5, 4 and 3 take the items of 4, 3 and 2, and position 2 is
    // free. Running from the high end keeps an item from being overwritten before it is copied.
    if (from >= destination) {
        for (qint32 index = from; index >= destination + 1; --index) {
            clsBulletin->SetNewsItem(qint16(index), clsBulletin->NewsItem(qint16(index - 1)));
            DisplayBulletinItem(clsBulletin->NewsItem(qint16(index)), row(index));
        }
    } else {
        // Moving down: from 2 to 5, positions 2, 3 and 4 take the items of 3, 4 and 5, and
        // position 5 is free. Here the loop must run from the low end for the same reason.
        for (qint32 index = from; index <= destination - 1; ++index) {
            clsBulletin->SetNewsItem(qint16(index), clsBulletin->NewsItem(qint16(index + 1)));
            DisplayBulletinItem(clsBulletin->NewsItem(qint16(index)), row(index));
        }
    }
    // A drop below five rows gives 6, which becomes 5 when the bulletin holds five items.
    destination = qMin<qint32>(destination, clsBulletin->NumberItems());
    clsBulletin->SetNewsItem(qint16(destination), moving);
    DisplayBulletinItem(moving, row(destination));
    pause.resume();
    clsBulletin->SetEdited(true);
    QTreeWidgetItem *landed = row(destination);
    lvwItems->setCurrentItem(landed);
    landed->setSelected(true);
    // Called directly to update the selected position and the bold row and to raise ItemSelected
    // for the new place.
    lvwItems_ItemClick(landed);
    return Qt::IgnoreAction;
}
