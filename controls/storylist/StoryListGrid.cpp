/*
 * Keeps one number, the first row appended since the last layout, and lets doItemsLayout skip the
 * full layout when that row lies below the viewport. The insert handler records it; a removal, a
 * reset, a new root or another model change overrides it until the next layout clears it.
 */
#include "controls/storylist/StoryListGrid.h"

#include <QAbstractItemModel>

#include <utility>

StoryListGrid::StoryListGrid(QWidget *parent)
    : QTableView(parent)
{
}

void StoryListGrid::setModel(QAbstractItemModel *model)
{
    // Without this, the former model's signals would go on forcing whole layouts.
    for (const QMetaObject::Connection &connection : m_modelConnections)
        disconnect(connection);
    m_modelConnections.clear();
    QTableView::setModel(model);
    layOutWhole();
    if (!model)
        return;
    // Every change of the model's shape but rows added at its end lays the grid out whole.
    const auto whole = [this] { layOutWhole(); };
    m_modelConnections = {connect(model, &QAbstractItemModel::layoutChanged, this, whole),
                          connect(model, &QAbstractItemModel::modelReset, this, whole),
                          connect(model, &QAbstractItemModel::rowsMoved, this, whole),
                          connect(model, &QAbstractItemModel::columnsInserted, this, whole),
                          connect(model, &QAbstractItemModel::columnsRemoved, this, whole),
                          connect(model, &QAbstractItemModel::columnsMoved, this, whole)};
}

void StoryListGrid::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QTableView::rowsInserted(parent, start, end);
    // The model already counts the new rows: 10 added to 50 give start 50, end 59 and a rowCount
    // of 60, an append.
    if (parent.isValid() || end != model()->rowCount() - 1)
        layOutWhole();
    else if (m_addedFrom == kNone || (m_addedFrom >= 0 && start < m_addedFrom))
        m_addedFrom = start;
}

void StoryListGrid::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    layOutWhole();
    QTableView::rowsAboutToBeRemoved(parent, start, end);
}

void StoryListGrid::reset()
{
    layOutWhole();
    QTableView::reset();
}

void StoryListGrid::setRootIndex(const QModelIndex &index)
{
    layOutWhole();
    QTableView::setRootIndex(index);
}

void StoryListGrid::doItemsLayout()
{
    // Taken and cleared in one step, so the next layout judges only later changes.
    const int addedFrom = std::exchange(m_addedFrom, kNone);
    // The rows added begin below the bottom of the screen: only the scroll bars change.
    if (addedFrom >= 0 && addedFrom < model()->rowCount() && rowViewportPosition(addedFrom) >= viewport()->height()) {
        updateGeometries();
        return;
    }
    QTableView::doItemsLayout();
}
