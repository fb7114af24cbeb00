#pragma once

// A story list on a news database with a playout system, on both engines: the default two-level story
// categories plus a title-sorted one, stories, media items and bulletins written by the test.

#include "../../newsdb/NewsDbPlayoutFixture.h"

#include "common/DirectoryFNShared.h"
#include "controls/storylist/uStoryList.h"
#include "newsmodel/cNewsBulletin.h"
#include "platform/category/CategoryItem.h"
#include "platform/directory/DirectoryUser.h"
#include "platform/registry/Registry.h"

#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdlib>
#include <ctime>

namespace storylisttest {

class StoryListTest : public newsdbtest::NewsWithPlayoutTest
{
protected:
    static constexpr qint16 kTitleSorted = 150;

    // Opens both databases, adds the title-sorted category and places a list (properties initialised).
    void openList()
    {
        // Only the test's own stories: the welcome story goes.
        ASSERT_TRUE(sql().execute(QStringLiteral("DELETE FROM Stories")).has_value());
        platform::CategoryItem features;
        features.SetItemNumber(kTitleSorted);
        features.SetDescription(QStringLiteral("Features"));
        features.SetBackColour(0x00FFFF);
        features.SetForeColour(platform::CategoryItem::SystemWindowText);
        features.SetUserLong(csmTitle);
        ASSERT_TRUE(SaveDirectoryTableADO(&sql(), QStringLiteral("StoryCategories"), kTitleSorted, &features, true,
                                          false, false));
        news.UpdateCategoryTree();
        // A fill in one step unless a test asks for steps: what a refresh lists is there when it returns.
        setPauseEvery(0);
        list = std::make_unique<uStoryList>();
        list->resize(900, 600);
        list->InitProperties();
        list->show();
        list->SetAutoUpdate(false);
    }

    void bind() { list->SetNewsDatabase(&news); }

    // Shows the category and fills the list.
    void show(qint32 type, qint16 category = 0)
    {
        ASSERT_TRUE(list->SetCategory(type, category, true)) << type << " " << category;
    }

    template <class T> T *child(const char *name) const
    {
        return list->findChild<T *>(QString::fromLatin1(name));
    }
    QTableView *grid() const { return child<QTableView>("grdItems"); }
    QComboBox *dateRange() const { return child<QComboBox>("comboDateRange"); }
    QComboBox *searchIn() const { return child<QComboBox>("comboIn"); }
    QTreeWidget *tree() const { return child<QTreeWidget>("treeCategories"); }

    void chooseDateRange(qint32 hours) { dateRange()->setCurrentIndex(dateRange()->findData(hours)); }
    void chooseSearchIn(qint32 mask) { searchIn()->setCurrentIndex(searchIn()->findData(mask)); }

    // One cell of the grid as a view shows it (its model's roles).
    struct Cell
    {
        QModelIndex index;
        QVariant data(int role) const { return index.data(role); }
        QString text() const { return index.data(Qt::DisplayRole).toString(); }
        QBrush background() const { return index.data(Qt::BackgroundRole).value<QBrush>(); }
        QBrush foreground() const { return index.data(Qt::ForegroundRole).value<QBrush>(); }
        QFont font() const { return index.data(Qt::FontRole).value<QFont>(); }
        QIcon icon() const { return index.data(Qt::DecorationRole).value<QIcon>(); }
        const Cell *operator->() const { return this; }
    };

    // The references (column 0) of the rows, top down.
    QList<qint32> rows() const
    {
        QList<qint32> references;
        const QAbstractItemModel *model = grid()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            references << model->index(row, 0).data().toString().toInt();
        return references;
    }
    QString text(int itemRow, int column) const { return item(itemRow, column).text(); }
    Cell item(int itemRow, int column) const { return Cell{grid()->model()->index(itemRow - 1, column)}; }
    // The grid's current cell (rows from 0, as the view counts them; -1 for none).
    void setCurrentCell(int row, int column) { grid()->setCurrentIndex(grid()->model()->index(row, column)); }
    int currentRow() const { return grid()->currentIndex().row(); }

    qint32 addBulletin(const QString &title, qint16 category, double hoursAgo)
    {
        std::shared_ptr<cNewsBulletin> bulletin = news.GetNewBulletin();
        bulletin->SetTitle(title);
        bulletin->SetCategory(category);
        EXPECT_TRUE(news.SaveBulletin(bulletin.get()));
        EXPECT_TRUE(sql().execute(QStringLiteral("UPDATE Bulletins SET Created=?, LastModified=? WHERE Reference=?"),
                                  {hoursBefore(hoursAgo), hoursBefore(hoursAgo), bulletin->Reference()})
                        .has_value());
        return bulletin->Reference();
    }

    // A current user for the database, logged in as name, with preferences in memory only.
    std::shared_ptr<DirectoryUser> addUser(const QString &login = QStringLiteral("reporter"))
    {
        auto user = std::make_shared<DirectoryUser>();
        user->SetLoginName(login);
        news.SetCurrentUser(user);
        return user;
    }

    static void setPauseEvery(qint64 count)
    {
        platform::Registry::writeNumber(platform::Hive::Machine,
                                        QStringLiteral("Software\\Quensor\\Zephra News v4\\Edit\\StoriesList"),
                                        QStringLiteral("PauseEveryItemCount"), count);
    }

    // Input as the user gives it: mouse events to a viewport, and a drag that enters, moves over and is
    // dropped at a point, carrying text. The drop's accepted action; IgnoreAction when refused.
    static void mouse(QWidget *viewport, QEvent::Type type, Qt::MouseButton button, const QPoint &at,
                      Qt::MouseButtons held = Qt::NoButton)
    {
        QMouseEvent event(type, QPointF(at), QPointF(viewport->mapToGlobal(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    }
    static Qt::DropAction dragOver(QWidget *viewport, const QPoint &at, const QString &text,
                                   Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        QMimeData data;
        data.setText(text);
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, keys);
        QApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, keys);
        QApplication::sendEvent(viewport, &move);
        return move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
    }
    static Qt::DropAction drop(QWidget *viewport, const QPoint &at, const QString &text,
                               Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        dragOver(viewport, at, text, keys);
        QMimeData data;
        data.setText(text);
        QDropEvent event(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, keys);
        QApplication::sendEvent(viewport, &event);
        return event.isAccepted() ? event.dropAction() : Qt::IgnoreAction;
    }

    // Where an item row (from 1) and a tree node are, in their viewports.
    QPoint rowPoint(int itemRow) const
    {
        return QPoint(40, grid()->rowViewportPosition(itemRow - 1) + grid()->rowHeight(itemRow - 1) / 2);
    }
    QTreeWidgetItem *node(const QString &key) const
    {
        for (QTreeWidgetItemIterator it(tree()); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toString() == key)
                return *it;
        return nullptr;
    }
    QPoint nodePoint(const QString &key) const
    {
        QTreeWidgetItem *item = node(key);
        EXPECT_NE(item, nullptr) << key.toStdString();
        if (!item)
            return {};
        tree()->scrollToItem(item);
        return tree()->visualItemRect(item).center();
    }
    // The row showing a reference (from 1); 0 when none does.
    int rowOf(qint32 reference) const
    {
        const QList<qint32> references = rows();
        return int(references.indexOf(reference)) + 1;
    }
    void selectRow(int itemRow) { setCurrentCell(itemRow - 1, 4); }

    std::unique_ptr<uStoryList> list;
};

// A story list whose local time is UTC, so that hours and dates read the same on every machine.
class StoryListUtcTest : public StoryListTest
{
protected:
    void SetUp() override
    {
        StoryListTest::SetUp();
        qputenv("TZ", "UTC");
        tzset();
    }
};

} // namespace storylisttest
