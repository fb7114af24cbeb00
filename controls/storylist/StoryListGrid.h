#pragma once

#include <QTableView>

#include <vector>

// The story list's grid. Rows added after those on screen leave what it shows unchanged, yet Qt's table
// lays itself out and paints every visible cell again for each batch of rows added; a fill adds its rows a
// batch at a time below the screen, so it would paint the screen again at every batch. Here such a batch
// only sets the scroll bars: the cells are painted when something on screen changes.
class StoryListGrid : public QTableView
{
    Q_OBJECT
public:
    explicit StoryListGrid(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    void doItemsLayout() override;
    void reset() override;
    void setRootIndex(const QModelIndex &index) override;

protected:
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;

private:
    // A layout of any other cause than rows added since the last one paints as Qt's does.
    void layOutWhole() { m_addedFrom = kWhole; }

    static constexpr int kWhole = -1;
    static constexpr int kNone = -2;
    // The first row added since the last layout, kNone when none was, kWhole when the layout has another
    // cause too.
    int m_addedFrom = kNone;
    std::vector<QMetaObject::Connection> m_modelConnections;
};
