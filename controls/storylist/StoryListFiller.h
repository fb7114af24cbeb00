#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "common/cStepScheduler.h"

class QTimer;
class QTreeWidgetItem;
class StoryListContext;
class StoryListReader;
class cNewsDB;
struct StoryListFill;
struct StoryListQuery;
struct StoryListRecord;
struct StoryListWidgets;

// The story list's search box, Find button and the refresh that fills the grid. A fill's statement is
// read on a thread and a connection of the list's own (StoryListReader); the rows it gives are taken
// PauseEveryItemCount rows a step, each step queued on the event loop, and written over the rows on
// screen, so the list stays in use while it is read again (with a count of 1 or less the fill never
// yields: the list is read at once, on the window's own connection). A new choice of the user's
// cancels a fill and reads the new list instead.
class StoryListFiller
{
public:
    explicit StoryListFiller(StoryListContext &context);
    ~StoryListFiller();

    void UpdateDisplay();
    void SetSearchText(const QString &SearchText);
    // A new choice of the user's (a search, a clear, a category) replaces a refresh under way.
    void refill();
    // A fill between its steps ends without another row, its rows gone with the database they came from.
    void stopFill();
    // The control goes: no fill reads a further row, and the reader's statement is interrupted.
    void close();
    // Another database is bound: the reader's connections lead to the old one.
    void closeConnections();
    // An item changed: a fill under way may have read it before it changed, or not yet.
    void noteItemChanged();
    // A row the user chose during a fill is the one to keep selected.
    void noteRowChosen(int row);
    bool Updating() const { return m_updating; }
    // The order of the last fill (1: by the created date), which a single row refreshed is shown in.
    qint32 SortMode() const { return m_sortMode; }
    bool &updatingFlag() { return m_updating; }
    // The fill under way, between its steps; nothing between fills.
    StoryListFill *fill() const { return m_fill.get(); }

    void hovFind_Click();
    void cmdClearSearchFor_Click();
    void txtBasicSearch_Change();
    void txtBasicSearch_GotFocus();
    void txtBasicSearch_LostFocus();

private:
    void showSearchPlaceholder(bool placeholder);
    void collectSubCategories(const QTreeWidgetItem *node, std::vector<qint16> &numbers) const;
    qint32 pauseEveryItemCount() const;
    void startRead(cNewsDB *database, const StoryListQuery &query);
    void onRowsReady();
    void fillStep();
    StoryListRecord *fillRecord();
    void fillAdvance();
    void fillWaited();
    void flushFill();
    void placeFillRows();
    void finishFill(bool rebound);
    bool canSortListed(const StoryListQuery &query) const;
    void sortListed(const StoryListQuery &query);

    StoryListContext &m_context;
    StoryListWidgets &m_ui;
    bool m_updating = false;
    bool m_stopRequest = false;
    std::unique_ptr<StoryListFill> m_fill;        // the refill under way, between its steps
    cStepScheduler m_fillSteps;                   // its next step; stopped when the fill ends
    std::unique_ptr<StoryListReader> m_reader;    // reads the fills' statements; goes first at the end
    QTimer *m_fillWait = nullptr;                 // while a fill waits for rows: a stop, or the rows read so far into the grid
    std::unique_ptr<StoryListQuery> m_listedQuery;  // what the rows listed were read with, when read whole
    qint32 m_listedType = 0;
    qint32 m_sortMode = 0;
    bool m_refillAgain = false;   // an item changed while a fill read rows it may hold in an older state
};
