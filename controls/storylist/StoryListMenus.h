#pragma once

#include <QPoint>
#include <functional>

class QAction;
class QMenu;
class StoryListContext;
struct StoryListWidgets;

// The story list's four popup menus: their items bound to the commands, and the preparation of each
// menu from the selected item, the current user and the database settings before it is shown.
class StoryListMenus
{
public:
    using MenuPresenter = std::function<void(QMenu *menu, const QPoint &globalPosition)>;

    explicit StoryListMenus(StoryListContext &context);

    // Binds the menus' items to the item commands; once, after the children are built.
    void connectMenus();
    void SetMenuPresenter(MenuPresenter Presenter);
    // The menu of the selected row's item type, prepared, at a global position (nothing without a row).
    void showItemMenu(const QPoint &global);
    // The grid's header row is a widget of its own: a right-button release on it is the header menu's.
    void grdItems_HeaderMouseUp(Qt::MouseButton Button, const QPoint &global);

private:
    void connectTicked(QAction *item, std::function<void()> command);
    QAction *addPriorityItem();
    bool prepareHeaderMenu();
    bool prepareStoryMenu();
    bool prepareAudioMenu();
    bool prepareBulletinMenu();
    void showMenu(QMenu *menu, QAction *defaultItem, const QPoint &global);
    bool storyRight() const;
    bool bulletinRight() const;

    StoryListContext &m_context;
    StoryListWidgets &m_ui;
    MenuPresenter m_menuPresenter;
};
