// The story list's search box, Find button and the refresh that fills the grid.

#include "controls/storylist/uStoryList.h"

#include "common/CommonHelpers.h"
#include "common/DebugLog.h"
#include "common/FormFunctions.h"
#include "common/ProfileFunctions.h"
#include "controls/storylist/StoryListFill.h"
#include "controls/storylist/StoryListModel.h"
#include "controls/storylist/StoryListQuery.h"
#include "controls/storylist/StoryListReader.h"
#include "common/uWebBrowser.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsDBSettings.h"
#include "platform/directory/DirectoryUser.h"
#include "platform/sql/DbRecordset.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

const QString kSearchPlaceholder = QStringLiteral("<All Items>");
const QString kStoriesListKey = QStringLiteral("Software\\Quensor\\Zephra News v4\\Edit\\StoriesList");
// Once the rows on screen are replaced, the rows read go into the grid at most this often: every change
// to the grid repaints it, and a repaint a step would cost more than the reading.
constexpr qint64 kFlushMilliseconds = 100;
// ... or once this many wait: putting rows into the grid takes time in proportion to their number, and
// a reader faster than the window would otherwise leave one step many thousands of them. Each flush
// that adds rows lays the grid out and repaints it whole, which costs more than a few thousand rows:
// a flush of 2,048 rows cost the fill about three times the read's processor time.
constexpr size_t kFlushRows = 8192;
// A longer list is read again in the other order rather than sorted where it is: a sort holds the
// window for the whole of it, which a fill never does.
constexpr int kMostRowsSortedInList = 20000;

} // namespace

// Search box -------------------------------------------------------------------------------------------

void uStoryList::showSearchPlaceholder(bool placeholder)
{
    QFont boxFont = ui.txtBasicSearch->font();
    boxFont.setItalic(placeholder);
    ui.txtBasicSearch->setFont(boxFont);
    QPalette palette = ui.txtBasicSearch->palette();
    palette.setColor(QPalette::Text, placeholder ? QApplication::palette().color(QPalette::Disabled, QPalette::Text)
                                                 : QApplication::palette().color(QPalette::Text));
    ui.txtBasicSearch->setPalette(palette);
}

void uStoryList::txtBasicSearch_LostFocus()
{
    if (ui.txtBasicSearch->text().trimmed().isEmpty()) {
        showSearchPlaceholder(true);
        ui.txtBasicSearch->setText(kSearchPlaceholder);
    }
}

void uStoryList::txtBasicSearch_GotFocus()
{
    FormFunctions::SelectAllOnFocus(ui.txtBasicSearch);
    if (ui.txtBasicSearch->text() == kSearchPlaceholder) {
        showSearchPlaceholder(false);
        ui.txtBasicSearch->setText(QString());
    }
}

void uStoryList::txtBasicSearch_Change()
{
    SetComboEnabled(ui.comboIn, StoryListQuery::isSearchText(ui.txtBasicSearch->text()));
}

void uStoryList::cmdClearSearchFor_Click()
{
    ui.txtBasicSearch->setText(QString());
    // The button never takes the focus: a box that keeps it would never clear a placeholder, and the
    // next text typed would be searched behind it. The box goes empty for that text instead.
    if (ui.txtBasicSearch->hasFocus())
        showSearchPlaceholder(false);
    else
        txtBasicSearch_LostFocus();
    refill();
}

void uStoryList::hovFind_Click()
{
    if (!m_updating) {
        UpdateDisplay();
        return;
    }
    m_stopRequest = true;
    // A fill that waits for its rows sees the stop once they have been slow for a moment.
    if (m_fill && m_fill->fromReader() && !m_fillSteps.isPending())
        fillWaited();
}

// A new choice of the user's (a search, a clear, a category) replaces a refresh under way: its read is
// cancelled, the rows it wrote stay until the new ones are written over them, and the list is read anew.
void uStoryList::refill()
{
    if (m_updating && m_fill) {
        m_reader->cancel();
        m_fillSteps.stop();
        m_fillWait->stop();
        m_fill.reset();
        // The rows are partly the abandoned fill's: they are no list to sort in place.
        m_listedQuery.reset();
        m_updating = false;
        m_stopRequest = false;
        WriteDebugLog(QStringLiteral("Finish uStoryList:UpdateDisplay - replaced by a new choice"), dbmMax, qnOutdent);
    }
    UpdateDisplay();
}

void uStoryList::SetSearchText(const QString &SearchText)
{
    ui.txtBasicSearch->setText(SearchText);
    txtBasicSearch_LostFocus();
    if (ui.txtBasicSearch->text() != kSearchPlaceholder)
        showSearchPlaceholder(false);
    refill();
}

// Category condition --------------------------------------------------------------------------------

// Every category below node, at any depth, in tree order: the sub-categories the condition includes.
void uStoryList::collectSubCategories(const QTreeWidgetItem *node, std::vector<qint16> &numbers) const
{
    for (int i = 0; node && i < node->childCount(); ++i) {
        const QTreeWidgetItem *child = node->child(i);
        numbers.push_back(qint16(StoryListQuery::leadingNumber(child->data(0, Qt::UserRole).toString().mid(1))));
        collectSubCategories(child, numbers);
    }
}

qint32 uStoryList::pauseEveryItemCount() const
{
    const qint64 stored =
        ProfileFunctions::ReadRegistryNumber(platform::Hive::Machine, kStoriesListKey,
                                             QStringLiteral("PauseEveryItemCount"), 250);
    // Held as a 16-bit number: a larger value is the largest one.
    return qint32(qBound(qint64(std::numeric_limits<qint16>::min()), stored, qint64(std::numeric_limits<qint16>::max())));
}

// The newest-item records of the three item types; changed[i] tells whether a highest reference moved.
void uStoryList::refreshLastItemRecord(bool noteChanges, bool changed[3])
{
    for (int i = 0; i < 3; ++i) {
        changed[i] = false;
        if (!mclsDatabase)
            continue;
        m_lastItemFiled[i] = mclsDatabase->GetLastItemFiled(kListedItemTypes[i]);
        m_lastItemChange[i] = mclsDatabase->GetLastItemChange(kListedItemTypes[i]);
        const qint32 reference = mclsDatabase->GetLastItemReference(kListedItemTypes[i]);
        if (noteChanges && reference != m_lastItemReference[i])
            changed[i] = true;
        m_lastItemReference[i] = reference;
    }
}

// The refresh ---------------------------------------------------------------------------------------

void uStoryList::UpdateDisplay()
{
    if (!m_propertiesLoaded || m_updating || !mclsDatabase || !mclsDatabase->ADOConnection()
        || ui.comboDateRange->currentIndex() < 0)
        return;
    WriteDebugLog(QStringLiteral("Start uStoryList:UpdateDisplay"), dbmMax, qnIndent);
    cNewsDB *database = mclsDatabase;

    // The grid stays in use: its rows stay on screen until the new ones are written over them, and a
    // double-click or Enter acts on the row the user sees. So does the tree: another category chosen
    // meanwhile is read instead.
    m_updating = true;
    ui.timerUpdateList->stop();
    ui.wbPreview->SetHTML(QString());
    if (database->Settings())
        database->Settings()->SetupHTMLDoc(ui.wbPreview->document());
    ui.hovFind->setIcon(ui.imgStop32);
    ui.hovFind->setText(QStringLiteral("Stop"));
    setCursor(Qt::BusyCursor);

    auto fill = std::make_unique<StoryListFill>();
    fill->itemType = m_selectedCategoryType;
    fill->previousRow = gridRow();
    fill->reselect = fill->previousRow >= 1 ? m_selectedReference : 0;
    const int top = ui.grdItems->rowAt(0);
    fill->topReference = top >= 0 ? ui.rows->row(top).reference : 0;
    fill->scrollValue = ui.grdItems->verticalScrollBar()->value();
    // The rows down to the bottom of the screen are written over the old ones in one go.
    const int rowHeight = qMax(1, ui.grdItems->verticalHeader()->defaultSectionSize());
    fill->screenEnd = qMax(0, top) + ui.grdItems->viewport()->height() / rowHeight + 1;
    fill->sinceFlush.start();
    fill->categoryColours = mclsCurrentUser && mclsCurrentUser->Preferences().CategoryColours();
    for (int i = 0; i < 3; ++i)
        fill->changeMarks[i] = database->GetLastItemChange(kListedItemTypes[i]);

    StoryListQuery::Choice choice;
    choice.itemType = m_selectedCategoryType;
    choice.searchBoxText = ui.txtBasicSearch->text();
    choice.fieldMask = ui.comboIn->currentIndex() >= 0 ? ui.comboIn->currentData().toInt() : 0;
    choice.dateHours = ui.comboDateRange->currentData().toInt();
    choice.sortByTitle = mbSortByTitle;
    choice.nowUtc = m_clock();
    fill->now = choice.nowUtc;
    if (mclsCurrentUser)
        choice.userSortOrder = mclsCurrentUser->Preferences().StoriesListSortOrder();
    const QTreeWidgetItem *node = ui.treeCategories->currentItem();
    if (m_selectedCategory > 0 && node) {
        choice.category = qint16(StoryListQuery::leadingNumber(node->data(0, Qt::UserRole).toString().mid(1)));
        collectSubCategories(node, choice.subCategories);
    }
    choice.narrowSearch = [database](const QStringList &columns, const QString &text) {
        return database->SearchIndex().narrowing(columns, text);
    };
    fill->query = StoryListQuery::build(choice);
    const StoryListQuery &query = fill->query;
    m_sortMode = query.sortMode;
    txtBasicSearch_Change();
    prepareRows();
    m_stopRequest = false;
    m_fill = std::move(fill);

    // Only the order changed, and the rows listed were read whole: they are sorted where they are.
    if (canSortListed(query)) {
        sortListed(query);
        finishFill(false);
        return;
    }
    // The loading panel would hide rows that stay on screen: it is shown only over an empty list.
    if (query.showLoadingPanel && ui.rows->rowCount() == 0) {
        ui.picLoading->raise();
        ui.picLoading->show();
        ui.picLoading->repaint();
    }
    if (query.longLoad) {
        ui.prgUpdate->setValue(0);
        ui.prgUpdate->show();
    }
    m_fill->pauseEvery = pauseEveryItemCount();
    startRead(database, query);
}

// The fill's rows come from the list's reader; a fill that never yields (a pause count of 1 or less)
// reads them here, at once. So does one whose database is not open, which its reading reports.
void uStoryList::startRead(cNewsDB *database, const StoryListQuery &query)
{
    const qint32 type = m_selectedCategoryType;
    if (m_fill->pauseEvery > 1) {
        if (type == nitAudio)
            m_fill->statement = database->AudiosDisplayStatement(query.audioCategory, query.where, query.order, query.values());
        else if (type == nitBulletin)
            m_fill->statement = database->BulletinsDisplayStatement(query.where, query.order, query.values());
        else if (type == nitStory)
            m_fill->statement = database->StoriesDisplayStatement(query.where, query.order, query.outerWhere, query.values());
        if (m_fill->statement) {
            m_fill->sinceRecords.start();
            m_reader->start(m_fill->statement->connectText, m_fill->statement->sql, m_fill->statement->values);
            return;
        }
    }
    if (type == nitAudio)
        m_fill->rs = database->GetAudiosDisplayRS(query.audioCategory, query.where, query.order, query.values());
    else if (type == nitBulletin)
        m_fill->rs = database->GetBulletinsDisplayRS(query.where, query.order, query.values());
    else if (type == nitStory)
        m_fill->rs = database->GetStoriesDisplayRS(query.where, query.order, query.outerWhere, query.values());
    if (!m_fill->rs) {
        finishFill(false);
        return;
    }
    fillStep();
}

// Rows, or the end, from the reader: taken at once, read into the grid by the fill's steps.
void uStoryList::onRowsReady()
{
    if (!m_fill || !m_fill->fromReader())
        return;
    StoryListFill &fill = *m_fill;
    StoryListReader::Taken taken = m_reader->take(std::exchange(fill.spent, {}));
    // The rows are slow from when the statement runs: opening its connection does not count.
    if (taken.started)
        fill.sinceRecords.start();
    if (!taken.batches.empty()) {
        for (std::vector<StoryListRecord> &batch : taken.batches)
            fill.records.push_back(std::move(batch));
        fill.sinceRecords.start();
    }
    if (taken.ended) {
        fill.readEnded = true;
        fill.readError = std::move(taken.error);
        fill.stopped = fill.stopped || taken.incomplete;
    }
    // A yield's step takes them when it comes.
    if (!m_fillSteps.isPending())
        fillStep();
}

// The fill's next row, not yet taken; nothing when there is none for now.
StoryListRecord *uStoryList::fillRecord()
{
    StoryListFill &fill = *m_fill;
    if (fill.fromReader())
        return fill.records.empty() ? nullptr : &fill.records.front()[fill.nextRecord];
    platform::DbRecordset &rs = *fill.rs;
    // A recordset closed meanwhile ends the fill as a stop does.
    if (!rs.isOpen())
        fill.stopped = true;
    if (rs.eof() || !rs.isOpen())
        return nullptr;
    if (!fill.columns)
        fill.columns = StoryListColumns::of(rs);
    if (!fill.current)
        fill.current = StoryListRecord::read(rs, *fill.columns);
    return &*fill.current;
}

void uStoryList::fillAdvance()
{
    StoryListFill &fill = *m_fill;
    if (fill.fromReader()) {
        if (++fill.nextRecord == fill.records.front().size()) {
            fill.spent.push_back(std::move(fill.records.front()));
            fill.records.pop_front();
            fill.nextRecord = 0;
        }
        return;
    }
    fill.current.reset();
    fill.rs->moveNext();
}

// One step of the fill: the rows up to the next yield, after the 1st, the (N+1)th, the (2N+1)th row
// read. A yield returns to the event loop and goes on from a queued step, so the window stays live; so
// does a step that has taken every row the reader has given so far, which the reader's next rows go on
// with (that is no yield: the rows at which the fill yields stay those of the count).
void uStoryList::fillStep()
{
    if (!m_fill)
        return;
    StoryListFill &fill = *m_fill;
    m_fillWait->stop();
    // The database object went meanwhile: its rows are not read any further.
    if (!mclsDatabase) {
        fill.rs.reset();
        fill.stopped = true;
        finishFill(false);
        return;
    }
    const bool resumed = std::exchange(fill.yielded, false);
    bool first = true;
    QElapsedTimer step;
    step.start();
    while (StoryListRecord *source = fillRecord()) {
        // A pause count of 0 or less never yields (nor does 1: every remainder is 0). The first step goes
        // on until the rows on screen are read (or for as long as a later step may take), so that they
        // are replaced before anything else is drawn.
        if (!(first && resumed) && fill.pauseEvery > 0 && fill.rowCounter % fill.pauseEvery == 1
            && (fill.written >= fill.screenEnd || step.elapsed() >= kFlushMilliseconds)) {
            // The bar moves with the rows, not at every yield: each move repaints the search panel around
            // it, which at a yield every 250 rows cost more than the rows themselves.
            if (fill.written >= fill.screenEnd
                && (fill.sinceFlush.elapsed() >= kFlushMilliseconds || fill.batch.size() >= kFlushRows)) {
                flushFill();
                if (ui.prgUpdate->isVisible())
                    ui.prgUpdate->setValue(ui.prgUpdate->value() + 10 > 100 ? 0 : ui.prgUpdate->value() + 10);
            }
            fill.yielded = true;
            m_fillSteps.post([this] { fillStep(); });
            return;
        }
        // A stop is seen at the first row after a yield, as it always was (or while the rows are slow).
        if (first && resumed && m_stopRequest) {
            fill.stopped = true;
            break;
        }
        first = false;
        ++fill.rowCounter;
        fill.batch.push_back(rowFromRecord(*source));
        const qint32 reference = fill.batch.back().reference;
        if (fill.reselect >= 1 && fill.rowToSelect == 0 && reference == fill.reselect)
            fill.rowToSelect = fill.rowCounter;
        if (fill.topReference >= 1 && fill.topRow == 0 && reference == fill.topReference)
            fill.topRow = fill.rowCounter;
        // The rows on screen are replaced as soon as they are all read; over an empty grid, which has no
        // rows to keep on screen, the first row goes in at once.
        if (fill.written < fill.screenEnd
            && (fill.written + int(fill.batch.size()) >= fill.screenEnd || ui.rows->rowCount() == 0))
            flushFill();
        fillAdvance();
    }
    if (fill.stopped || !fill.fromReader() || fill.readEnded) {
        if (fill.readError && !fill.stopped && mclsDatabase)
            mclsDatabase->ReportDisplayListFailure(*fill.statement, *fill.readError);
        finishFill(false);
        return;
    }
    fillWaited();
}

// The fill waits for its reader: a stop asked for is seen once the rows have been slow for a moment
// (rows coming still are taken to the next yield, where the stop has always been seen), and rows read
// meanwhile go into the grid once a flush is due, not only when the next rows come.
void uStoryList::fillWaited()
{
    if (!m_fill || m_fillSteps.isPending())
        return;
    StoryListFill &fill = *m_fill;
    constexpr qint64 kSlowRowsMilliseconds = 500;
    if (m_stopRequest && fill.sinceRecords.elapsed() >= kSlowRowsMilliseconds) {
        fill.stopped = true;
        finishFill(false);
        return;
    }
    if (!fill.batch.empty() && fill.sinceFlush.elapsed() >= kFlushMilliseconds)
        flushFill();
    qint64 due = -1;
    if (m_stopRequest)
        due = kSlowRowsMilliseconds - fill.sinceRecords.elapsed();
    if (!fill.batch.empty()) {
        const qint64 flush = kFlushMilliseconds - fill.sinceFlush.elapsed();
        due = due < 0 ? flush : qMin(due, flush);
    }
    if (due >= 0)
        m_fillWait->start(int(qMax<qint64>(1, due)));
}

// The rows read so far go into the grid over the old ones, and the selection and the top row follow.
void uStoryList::flushFill()
{
    StoryListFill &fill = *m_fill;
    if (!fill.batch.empty()) {
        // The list has rows again: the message of an empty one goes with its first row.
        ui.picNoItems->hide();
        const int first = fill.written;
        const int over = qMin(int(fill.batch.size()), ui.rows->rowCount() - first);
        fill.written += int(fill.batch.size());
        ui.rows->overwrite(first, std::move(fill.batch));
        fill.batch.clear();
        // Of the rows written over, only those on screen need drawing again (the grid reads the others
        // when it shows them).
        const int top = qMax(0, ui.grdItems->rowAt(0));
        int bottom = ui.grdItems->rowAt(ui.grdItems->viewport()->height() - 1);
        if (bottom < 0)
            bottom = ui.rows->rowCount() - 1;
        ui.rows->rowsChanged(qMax(first, top), qMin(first + over - 1, bottom));
        if (m_doubleHeightRows)
            setRowHeights(first, fill.written - 1);
    }
    fill.sinceFlush.start();
    placeFillRows();
}

void uStoryList::placeFillRows()
{
    StoryListFill &fill = *m_fill;
    const QScopedValueRollback<bool> placing(m_placingRow, true);
    if (fill.rowToSelect >= 1 && fill.rowToSelect <= fill.written && gridRow() != fill.rowToSelect)
        setGridRow(fill.rowToSelect);
    // The row the user sees selected is the one Enter or a command acts on.
    const int row = gridRow();
    m_selectedReference = row >= 1 ? ui.rows->row(row - 1).reference : 0;
    QScrollBar *scroll = ui.grdItems->verticalScrollBar();
    if (scroll->value() != fill.scrollValue)
        fill.topPlaced = true;   // the user scrolled: the list stays where they took it
    if (!fill.topPlaced && fill.topRow >= 1 && fill.topRow <= fill.written) {
        ui.grdItems->scrollTo(ui.rows->index(fill.topRow - 1, StoryListModel::kTitleColumn), QAbstractItemView::PositionAtTop);
        fill.topPlaced = true;
    }
    fill.scrollValue = scroll->value();
}

// A row the user chose during a fill is the one to keep selected.
void uStoryList::noteRowChosen(int row)
{
    if (!m_fill || row < 1)
        return;
    m_fill->reselect = ui.rows->row(row - 1).reference;
    m_fill->previousRow = row;
    m_fill->rowToSelect = row <= m_fill->written ? row : 0;
}

// The end of a refresh, read whole or stopped; rebound: the database was unbound meanwhile and the rows
// go with it.
void uStoryList::finishFill(bool rebound)
{
    if (!rebound)
        flushFill();
    // A step queued for this fill never runs: the next fill has steps of its own.
    m_fillSteps.stop();
    m_fillWait->stop();
    const std::unique_ptr<StoryListFill> fill = std::move(m_fill);
    if (fill->fromReader() && !fill->readEnded)
        m_reader->cancel();
    if (fill->rs && fill->rs->isOpen())
        fill->rs->close();
    fill->rs.reset();
    if (rebound) {
        clearRows();
        fill->written = 0;
    } else {
        ui.rows->truncate(fill->written);
    }
    if (!rebound && !fill->stopped) {
        m_listedQuery = std::make_unique<StoryListQuery>(fill->query);
        m_listedType = fill->itemType;
    } else {
        m_listedQuery.reset();
    }

    m_stopRequest = false;
    m_refillAgain = m_refillAgain && !rebound;
    ui.grdItems->setEnabled(true);
    if (m_autoUpdate && ui.timerUpdateList->interval() > 0)
        ui.timerUpdateList->start();
    else
        ui.timerUpdateList->stop();
    ui.prgUpdate->hide();
    ui.picLoading->hide();
    ui.grdItems->raise();
    if (fill->written == 0) {
        ui.picNoItems->raise();
        ui.picNoItems->show();
    } else {
        ui.picNoItems->hide();
    }

    int rowToSelect = fill->rowToSelect;
    if (rowToSelect == 0)
        rowToSelect = fill->previousRow;
    if (rowToSelect < 2)
        rowToSelect = 1;
    if (rowToSelect >= gridRows())
        rowToSelect = gridRows() - 1;

    bool changed[3] = {false, false, false};
    if (mclsDatabase && !rebound) {
        refreshLastItemRecord(true, changed);
        std::copy(std::begin(fill->changeMarks), std::end(fill->changeMarks), std::begin(m_lastItemChange));
    }

    {
        const QScopedValueRollback<bool> placing(m_placingRow, true);
        setGridRow(rowToSelect);
    }
    ui.hovFind->setIcon(ui.imgSearch32);
    ui.hovFind->setText(QStringLiteral("Find"));
    unsetCursor();
    m_updating = false;
    grdItems_EnterCell();
    if (changed[0] || changed[1] || changed[2]) {
        bool stories = changed[0];
        bool audio = changed[1];
        bool bulletins = changed[2];
        emit NewContentAvailable(stories, audio, bulletins);
    }
    // An item saved or deleted while the rows were read may be missing or out of date: read them again.
    if (m_refillAgain) {
        m_refillAgain = false;
        m_fillSteps.post([this] { UpdateDisplay(); });
    }
    WriteDebugLog(QStringLiteral("Finish uStoryList:UpdateDisplay"), dbmMax, qnOutdent);
}

// Sorting the rows listed ---------------------------------------------------------------------------

// The new query lists the same rows in another date order: the same item type and conditions, the date
// limit (when there is one) at or after the one the rows were read with.
bool uStoryList::canSortListed(const StoryListQuery &query) const
{
    if (!m_listedQuery || m_listedType != m_selectedCategoryType || query.order == m_listedQuery->order
        || (query.sortMode != 0 && query.sortMode != 1) || mbSortByTitle || ui.rows->rowCount() > kMostRowsSortedInList)
        return false;
    const QString created = QStringLiteral(" [Created] DESC");
    const QString modified = QStringLiteral(" [LastModified] DESC");
    const auto dateOrder = [&](const QString &order) { return order == created || order == modified; };
    const StoryListQuery &listed = *m_listedQuery;
    if (!dateOrder(query.order) || !dateOrder(listed.order) || query.where != listed.where
        || query.outerWhere != listed.outerWhere || query.audioCategory != listed.audioCategory
        || query.outerValues != listed.outerValues || query.whereValues.size() != listed.whereValues.size())
        return false;
    for (qsizetype i = 0; i < query.whereValues.size(); ++i) {
        const QVariant &now = query.whereValues.at(i);
        const QVariant &then = listed.whereValues.at(i);
        const bool dates = now.typeId() == QMetaType::QDateTime && then.typeId() == QMetaType::QDateTime;
        if (dates ? now.toDateTime() < then.toDateTime() : now != then)
            return false;
    }
    return true;
}

void uStoryList::sortListed(const StoryListQuery &query)
{
    StoryListFill &fill = *m_fill;
    QDateTime start;
    for (const QVariant &value : query.whereValues)
        if (value.typeId() == QMetaType::QDateTime)
            start = value.toDateTime();
    ui.rows->sortByDate([&start](const StoryListRow &record) {
        return !start.isValid() || (record.created.isValid() && record.created >= start);
    });
    // The date shown changed: so may the read state, which goes by it.
    for (int row = 0; row < ui.rows->rowCount(); ++row) {
        const StoryListRow &record = ui.rows->row(row);
        ui.rows->setRead(row, IsItemRead(record.reference, ui.rows->shownDate(record)));
    }
    ui.rows->rowsChanged(0, ui.rows->rowCount() - 1);
    fill.written = ui.rows->rowCount();
    fill.rowToSelect = fill.reselect >= 1 ? findRow(fill.reselect) : 0;
    fill.topRow = fill.topReference >= 1 ? findRow(fill.topReference) : 0;
}
