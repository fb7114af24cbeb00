// The story list's drag and drop: a news item dragged out of the grid, a playout media item dropped
// onto a story row, and a news item dropped onto a category of the tree; and the grid's and tree's
// input events that lead there (the grid's mouse, keys and header, the drags over both).

#include "controls/storylist/StoryListDrag.h"

#include "controls/storylist/StoryListContext.h"

#include "controls/storylist/NewsDragText.h"
#include "controls/storylist/StoryListQuery.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsAudio.h"
#include "newsmodel/cNewsBulletin.h"
#include "newsmodel/cNewsStory.h"
#include "platform/playout/HDItemList.h"
#include "platform/playout/PlaySysAudio.h"
#include "platform/playout/PlayoutMediaItem.h"

#include <QApplication>
#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineF>
#include <QMimeData>
#include <QMouseEvent>
#include <QTableView>
#include <QTreeWidget>

namespace {

// How far the pointer moves from the press before a drag starts, in pixels.
constexpr double kDragStartDistance = 5;

QString dragText(const QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    return data && data->hasText() ? data->text() : QString();
}

// Tells the source the effect; none refuses the drag here.
void answerDrag(QDropEvent *event, Qt::DropAction effect)
{
    event->setDropAction(effect);
    if (effect == Qt::IgnoreAction)
        event->ignore();
    else
        event->accept();
}

// A drag of text is let in, so that the moves over the rows or nodes follow; each move gives its own
// answer.
void enterWithText(QDragEnterEvent *event)
{
    const QMimeData *data = event->mimeData();
    answerDrag(event, data && data->hasText() ? event->proposedAction() : Qt::IgnoreAction);
}

// Move when the media item comes out of a story's media list and Ctrl is not held; else copy.
Qt::DropAction mediaDropEffect(const QString &text, Qt::KeyboardModifiers keys)
{
    return NewsDragText::Number(text, QStringLiteral("StoryHDItemPosition")) > 0 && !(keys & Qt::ControlModifier)
             ? Qt::MoveAction
             : Qt::CopyAction;
}

QString nodeKey(const QTreeWidgetItem *node)
{
    return node ? node->data(0, Qt::UserRole).toString() : QString();
}

} // namespace

StoryListDrag::StoryListDrag(StoryListContext &context)
    : m_context(context)
    , m_ui(context.Ui())
{
}

void StoryListDrag::SetDragStarter(DragStarter Starter)
{
    m_dragStarter = std::move(Starter);
}

bool StoryListDrag::gridAndTreeEvent(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == m_ui.grdItems->viewport()) {
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease || type == QEvent::MouseMove
            || type == QEvent::MouseButtonDblClick) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (type == QEvent::MouseButtonPress)
                grdItems_MouseDown(mouse->button(), mouse->position());
            else if (type == QEvent::MouseButtonRelease)
                grdItems_MouseUp(mouse->button(), mouse->position());
            else if (type == QEvent::MouseMove)
                grdItems_MouseMove(mouse->buttons(), mouse->position());
            else if (mouse->button() == Qt::LeftButton)
                m_context.Commands().mnuOpen_Click();
            return false;
        }
        if (type == QEvent::DragEnter) {
            enterWithText(static_cast<QDragEnterEvent *>(event));
            return true;
        }
        if (type == QEvent::DragMove) {
            auto *drag = static_cast<QDragMoveEvent *>(event);
            answerDrag(drag, grdItems_OLEDragOver(dragText(drag), drag->position(), drag->modifiers()));
            return true;
        }
        if (type == QEvent::DragLeave)
            return true;
        if (type == QEvent::Drop) {
            auto *drop = static_cast<QDropEvent *>(event);
            answerDrag(drop, grdItems_OLEDragDrop(dragText(drop), drop->position(), drop->modifiers()));
            return true;
        }
        return false;
    }
    if (watched == m_ui.grdItems && type == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Enter opens the item and never reaches the grid.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_context.Commands().mnuOpen_Click();
            return true;
        }
        return false;
    }
    if (watched == m_ui.grdItems->horizontalHeader()->viewport() && type == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        m_context.Menus().grdItems_HeaderMouseUp(mouse->button(), mouse->globalPosition().toPoint());
        return false;
    }
    if (watched == m_ui.treeCategories->viewport()) {
        if (type == QEvent::DragEnter) {
            enterWithText(static_cast<QDragEnterEvent *>(event));
            return true;
        }
        if (type == QEvent::DragMove) {
            auto *drag = static_cast<QDragMoveEvent *>(event);
            answerDrag(drag, treeCategories_OLEDragOver(dragText(drag), drag->position()));
            return true;
        }
        if (type == QEvent::DragLeave) {
            setDropHighlight(nullptr);
            return true;
        }
        if (type == QEvent::Drop) {
            auto *drop = static_cast<QDropEvent *>(event);
            answerDrag(drop, treeCategories_OLEDragDrop(dragText(drop)));
            return true;
        }
    }
    return false;
}

// The grid's mouse --------------------------------------------------------------------------------------

void StoryListDrag::grdItems_MouseDown(Qt::MouseButton Button, const QPointF &position)
{
    m_context.Rows().GridRowAtY(position.y());
    if (Button == Qt::LeftButton) {
        m_pressPosition = position;
    } else if (Button == Qt::RightButton) {
        m_ui.grdItems->setFocus();
        m_context.Layout().grdItems_EnterCell();
    }
}

void StoryListDrag::grdItems_MouseUp(Qt::MouseButton Button, const QPointF &position)
{
    if (Button == Qt::LeftButton) {
        m_pressPosition = QPointF();
        return;
    }
    if (Button != Qt::RightButton || m_context.Selection().reference < 1)
        return;
    m_context.Menus().showItemMenu(m_ui.grdItems->viewport()->mapToGlobal(position.toPoint()));
}

// Drag out of the grid -----------------------------------------------------------------------------------

void StoryListDrag::grdItems_MouseMove(Qt::MouseButtons Buttons, const QPointF &position)
{
    if (!(Buttons & Qt::LeftButton) || !(m_pressPosition.x() > 0))
        return;
    if (QLineF(position, m_pressPosition).length() <= kDragStartDistance)
        return;
    // The grid stops extending its selection: its row is the pressed one again, and it sees the button
    // go up, which forgets the press.
    const QPointF press = m_pressPosition;
    m_context.Rows().GridRowAtY(press.y());
    QMouseEvent release(QEvent::MouseButtonRelease, press, m_ui.grdItems->viewport()->mapToGlobal(press), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_ui.grdItems->viewport(), &release);
    m_pressPosition = QPointF();
    if (!m_dragging && m_context.Selection().reference > 0) {
        m_dragging = true;
        grdItems_OLEStartDrag();
        m_dragging = false;   // the drag is complete when it returns
    }
}

void StoryListDrag::grdItems_OLEStartDrag()
{
    Qt::DropActions allowed = Qt::CopyAction;
    const bool locked = m_context.Database()
                     && m_context.Database()->IsNewsItemLocked(enNewsItemType(m_context.Selection().type), m_context.Selection().reference);
    if (!locked)
        allowed |= Qt::MoveAction;
    const QString text = NewsDragText::NewsItemText(m_context.Selection().reference, m_context.Selection().type, locked);
    if (m_dragStarter) {
        m_dragStarter(text, allowed);
        return;
    }
    auto *drag = new QDrag(m_ui.grdItems);
    auto *data = new QMimeData;
    data->setText(text);
    drag->setMimeData(data);
    drag->exec(allowed, Qt::CopyAction);
}

// A media item over and onto the grid --------------------------------------------------------------------

Qt::DropAction StoryListDrag::grdItems_OLEDragOver(const QString &text, const QPointF &position,
                                                Qt::KeyboardModifiers keys)
{
    if (!NewsDragText::IsMediaItem(text))
        return Qt::IgnoreAction;
    m_context.Rows().GridRowAtY(position.y());
    // Only story rows take a media item.
    if (m_context.Selection().type != nitStory || NewsDragText::Number(text, QStringLiteral("Reference")) <= 0)
        return Qt::IgnoreAction;
    return mediaDropEffect(text, keys);
}

Qt::DropAction StoryListDrag::grdItems_OLEDragDrop(const QString &text, const QPointF &position,
                                                Qt::KeyboardModifiers keys)
{
    if (!NewsDragText::IsMediaItem(text))
        return Qt::IgnoreAction;
    m_context.Rows().GridRowAtY(position.y());
    // The rows name stories only while stories are listed: another row's number would link the media
    // item to whichever story happens to have it.
    if (m_context.Selection().type != nitStory || m_context.Selection().reference < 1 || !m_context.Database())
        return Qt::IgnoreAction;
    bool allowed = true;
    emit m_context.List().CanAlterStory(m_context.Selection().reference, allowed);
    if (!allowed)
        return Qt::IgnoreAction;
    const qint32 mediaID = NewsDragText::Number(text, QStringLiteral("Reference"));
    if (mediaID <= 0)
        return Qt::IgnoreAction;
    const std::shared_ptr<cNewsStory> story = m_context.Database()->GetStory(m_context.Selection().reference);
    PlaySysAudio *playout = m_context.Database()->PlayoutSysAudio();
    if (!story || !playout)
        return Qt::IgnoreAction;
    // Moved or copied only when the story really holds the media item now: a source that is told
    // "moved" drops its own link.
    const std::shared_ptr<PlayoutMediaItem> media =
        playout->GetMediaItem(QString::number(mediaID), PlaySysAudio::lkRead, false);
    if (!media || story->HDItems()->Add(media, 1, 0, QString(), 0, true) == 0
        || !m_context.Database()->SaveStory(story.get(), false))
        return Qt::IgnoreAction;
    const Qt::DropAction effect = mediaDropEffect(text, keys);
    m_context.Filler().UpdateDisplay();
    return effect;
}

// A news item over and onto the tree ---------------------------------------------------------------------

void StoryListDrag::setDropHighlight(QTreeWidgetItem *node)
{
    if (node == m_dropHighlight)
        return;
    if (m_dropHighlight) {
        m_dropHighlight->setBackground(0, m_dropHighlightBack);
        m_dropHighlight->setForeground(0, m_dropHighlightFore);
    }
    m_dropHighlight = node;
    if (node) {
        m_dropHighlightBack = node->background(0);
        m_dropHighlightFore = node->foreground(0);
        node->setBackground(0, m_ui.treeCategories->palette().highlight());
        node->setForeground(0, m_ui.treeCategories->palette().highlightedText());
    }
}

Qt::DropAction StoryListDrag::treeCategories_OLEDragOver(const QString &text, const QPointF &position)
{
    QTreeWidgetItem *node = m_ui.treeCategories->itemAt(position.toPoint());
    if (text.isEmpty() || !node || !NewsDragText::IsNewsItem(text))
        return Qt::IgnoreAction;
    // The three roots take no drop; the highlight stays on the category last passed.
    if (StoryListQuery::leadingNumber(nodeKey(node).mid(1)) <= 0)
        return Qt::IgnoreAction;
    setDropHighlight(node);
    return NewsDragText::Locked(text) ? Qt::CopyAction : Qt::MoveAction;
}

Qt::DropAction StoryListDrag::treeCategories_OLEDragDrop(const QString &text)
{
    Qt::DropAction effect = Qt::IgnoreAction;
    if (!text.isEmpty() && NewsDragText::IsNewsItem(text) && m_dropHighlight) {
        // By key: showing the target refills the list, and the database's events may rebuild the tree.
        const QString key = nodeKey(m_dropHighlight);
        setDropHighlight(nullptr);
        effect = dropOntoCategory(text, key);
    }
    setDropHighlight(nullptr);
    return effect;
}

void StoryListDrag::showDropTarget(const QString &key)
{
    if (QTreeWidgetItem *node = m_context.Tree().findNode(key)) {
        m_ui.treeCategories->setCurrentItem(node);
        m_context.Tree().treeCategories_NodeClick(node);
    }
}

Qt::DropAction StoryListDrag::dropOntoCategory(const QString &text, const QString &key)
{
    if (!m_context.Database())
        return Qt::IgnoreAction;
    const qint32 target = StoryListQuery::leadingNumber(key.mid(1));
    const QChar kind = key.isEmpty() ? QChar() : key.at(0).toLower();
    const qint32 type = NewsDragText::Number(text, QStringLiteral("ItemType"));
    const qint32 reference = NewsDragText::Number(text, QStringLiteral("Reference"));
    const bool onStories = kind == QLatin1Char('s');
    const bool onAudio = kind == QLatin1Char('a');
    const bool onBulletins = kind == QLatin1Char('b');

    // A new, unsaved bulletin of the target category holding the item, for the host to open.
    const auto openNewBulletin = [&](const std::shared_ptr<iNewsItem> &item) {
        const std::shared_ptr<cNewsBulletin> bulletin = m_context.Database()->GetNewBulletin();
        bulletin->SetCategory(qint16(target));
        bulletin->AppendItem(item);
        emit m_context.List().OpenItem(bulletin);
        showDropTarget(key);
        return Qt::CopyAction;
    };

    if (type == nitStory && onStories) {
        if (!m_context.Database()->MoveItemToCategory(nitStory, reference, target, false))
            return Qt::IgnoreAction;
        // Into the archive the story leaves the list: the current category is shown again.
        if (target == dscArchive)
            m_context.Filler().UpdateDisplay();
        else
            showDropTarget(key);
        return Qt::MoveAction;
    }
    if (type == nitStory && onBulletins) {
        const std::shared_ptr<cNewsStory> story = m_context.Database()->GetStory(reference);
        return story ? openNewBulletin(story) : Qt::IgnoreAction;
    }
    if (type == nitAudio && (onStories || onAudio || onBulletins)) {
        const std::shared_ptr<cNewsAudio> audio = m_context.Database()->GetAudio(reference);
        if (!audio)
            return Qt::IgnoreAction;
        if (onAudio) {
            if (!m_context.Database()->MoveItemToCategory(nitAudio, reference, target, false))
                return Qt::IgnoreAction;
            showDropTarget(key);
            return Qt::MoveAction;
        }
        if (onBulletins)
            return openNewBulletin(audio);
        // Onto a story category: a new, unsaved story made from the media item, for the host.
        PlaySysAudio *playout = m_context.Database()->PlayoutSysAudio();
        const std::shared_ptr<PlayoutMediaItem> media =
            playout ? playout->GetMediaItem(QString::number(audio->Reference()), PlaySysAudio::lkRead, false) : nullptr;
        if (media) {
            const std::shared_ptr<cNewsStory> story = m_context.Database()->GetNewStory();
            story->SetTitle(media->Title());
            story->SetOutCue(media->OutCue());
            story->SetCategory(qint16(target));
            // The media item's text is plain text: it goes into the body's markup escaped.
            story->SetBody(QStringLiteral("<p>") + media->Text().toHtmlEscaped() + QStringLiteral("</p>"));
            if (story->HDItems()->Add(media, 1, 0, QString(), 0, true) > 0)
                emit m_context.List().NewItem(story);
        }
        return Qt::CopyAction;
    }
    if (type == nitBulletin && onBulletins) {
        if (!NewsDragText::Locked(text)) {
            if (!m_context.Database()->MoveItemToCategory(nitBulletin, reference, target, false))
                return Qt::IgnoreAction;
            showDropTarget(key);
            return Qt::MoveAction;
        }
        // A locked bulletin stays where it is: a copy of it goes into the target category.
        const std::shared_ptr<cNewsBulletin> bulletin = m_context.Database()->GetBulletin(reference);
        if (!bulletin)
            return Qt::IgnoreAction;
        bulletin->SetCategory(qint16(target));
        bulletin->SetReference(0);
        if (!m_context.Database()->SaveBulletin(bulletin.get()))
            return Qt::IgnoreAction;
        showDropTarget(key);
        return Qt::CopyAction;
    }
    return Qt::IgnoreAction;
}
