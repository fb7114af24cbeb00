#pragma once

#include "controls/storylist/uStoryList.h"

// What the parts of the story list (the filler, its rows, the watch on the database, the layout, the
// tree, the menus, the commands and drag and drop) are handed of it: the control itself (its events,
// its properties and its public members), its children, the bound database and user, the clock, the
// selection and each other, looked up afresh at every call. The control offers only what a host calls.
class StoryListContext
{
public:
    explicit StoryListContext(uStoryList &list)
        : m_list(list)
    {
    }

    // The control: its events are raised on it, and it is the parent of the prompts it shows.
    uStoryList &List() const { return m_list; }
    StoryListWidgets &Ui() const { return m_list.ui; }
    // The bound news database and its current user; none while unbound.
    cNewsDB *Database() const { return m_list.mclsDatabase; }
    const std::shared_ptr<DirectoryUser> &User() const { return m_list.mclsCurrentUser; }
    // The clock (UTC) that dates are shown and filtered against.
    QDateTime Now() const { return m_list.m_clock(); }
    bool PropertiesLoaded() const { return m_list.PropertiesLoaded(); }
    StoryListSelection &Selection() const { return m_list.m_selection; }

    StoryListFiller &Filler() const { return m_list.m_filler; }
    StoryListRows &Rows() const { return m_list.m_rows; }
    StoryListWatch &Watch() const { return m_list.m_watch; }
    StoryListLayout &Layout() const { return m_list.m_layout; }
    StoryListTree &Tree() const { return m_list.m_tree; }
    StoryListMenus &Menus() const { return m_list.m_menus; }
    StoryListCommands &Commands() const { return m_list.m_commands; }
    StoryListDrag &Drag() const { return m_list.m_drag; }

private:
    uStoryList &m_list;
};
