#pragma once

#include <QBrush>
#include <QPointF>
#include <QString>
#include <functional>

class QEvent;
class QObject;
class QTreeWidgetItem;
class StoryListContext;
struct StoryListWidgets;

// The story list's drag and drop and the grid's and tree's input events that lead there: a news item
// dragged out of the grid, a playout media item dropped onto a story row, a news item dropped onto a
// category of the tree; the grid's mouse (a right button opens the item's menu), Enter and
// double-click, and its header's menu.
class StoryListDrag
{
public:
    using DragStarter = std::function<Qt::DropAction(const QString &text, Qt::DropActions allowed)>;

    explicit StoryListDrag(StoryListContext &context);

    void SetDragStarter(DragStarter Starter);
    // The category node a news item dragged over the tree would be dropped onto; nothing while no
    // drag is over a category.
    QTreeWidgetItem *DropHighlight() const { return m_dropHighlight; }
    // The tree is built again: its nodes go.
    void forgetDropHighlight() { m_dropHighlight = nullptr; }
    // True when the event of the grid or the tree was handled here and goes no further.
    bool gridAndTreeEvent(QObject *watched, QEvent *event);

private:
    void grdItems_MouseDown(Qt::MouseButton Button, const QPointF &position);
    void grdItems_MouseUp(Qt::MouseButton Button, const QPointF &position);
    void grdItems_MouseMove(Qt::MouseButtons Buttons, const QPointF &position);
    void grdItems_OLEStartDrag();
    Qt::DropAction grdItems_OLEDragOver(const QString &text, const QPointF &position, Qt::KeyboardModifiers keys);
    Qt::DropAction grdItems_OLEDragDrop(const QString &text, const QPointF &position, Qt::KeyboardModifiers keys);
    Qt::DropAction treeCategories_OLEDragOver(const QString &text, const QPointF &position);
    Qt::DropAction treeCategories_OLEDragDrop(const QString &text);
    Qt::DropAction dropOntoCategory(const QString &text, const QString &key);
    void setDropHighlight(QTreeWidgetItem *node);
    void showDropTarget(const QString &key);

    StoryListContext &m_context;
    StoryListWidgets &m_ui;
    DragStarter m_dragStarter;
    // Where the left button went down over the grid (x 0: none), a drag out of the grid under way, and
    // the tree's drop target with the colours it had before.
    QPointF m_pressPosition;
    bool m_dragging = false;
    QTreeWidgetItem *m_dropHighlight = nullptr;
    QBrush m_dropHighlightBack;
    QBrush m_dropHighlightFore;
};
