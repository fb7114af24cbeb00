// The story list's search box, Find button and the refresh that fills the grid.

#include "controls/storylist/StoryListFiller.h"

#include "controls/storylist/StoryListContext.h"
#include "controls/storylist/StoryListWidgets.h"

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

StoryListFiller::StoryListFiller(StoryListContext &context)
    : m_context(context)
    , m_ui(context.Ui())
    , m_reader(std::make_unique<StoryListReader>())
    , m_fillWait(new QTimer(&context.List()))
{
    QObject::connect(m_reader.get(), &StoryListReader::rowsReady, &context.List(), [this] { onRowsReady(); });
    m_fillWait->setSingleShot(true);
    QObject::connect(m_fillWait, &QTimer::timeout, &context.List(), [this] { fillWaited(); });
}

StoryListFiller::~StoryListFiller() = default;

void StoryListFiller::close()
{
    m_stopRequest = true;
    // The reader's statement is interrupted and its connections closed before anything else goes.
    m_reader.reset();
    m_fill.reset();
}

void StoryListFiller::closeConnections()
{
    m_reader->closeConnections();
}

void StoryListFiller::stopFill()
{
    // A fill between its steps ends here, without another row, its rows gone with the database they came from.
    m_listedQuery.reset();
    if (m_fill)
        finishFill(true);
}

// Its rows are read again after it.
void StoryListFiller::noteItemChanged()
{
    if (m_fill)
        m_refillAgain = true;
}

// Search box -------------------------------------------------------------------------------------------

void StoryListFiller::showSearchPlaceholder(bool placeholder)
{
    QFont boxFont = m_ui.txtBasicSearch->font();
    boxFont.setItalic(placeholder);
    m_ui.txtBasicSearch->setFont(boxFont);
    QPalette palette = m_ui.txtBasicSearch->palette();
    palette.setColor(QPalette::Text, placeholder ? QApplication::palette().color(QPalette::Disabled, QPalette::Text)
                                                 : QApplication::palette().color(QPalette::Text));
    m_ui.txtBasicSearch->setPalette(palette);
}

void StoryListFiller::txtBasicSearch_LostFocus()
{
    if (m_ui.txtBasicSearch->text().trimmed().isEmpty()) {
        showSearchPlaceholder(true);
        m_ui.txtBasicSearch->setText(kSearchPlaceholder);
    }
}

void StoryListFiller::txtBasicSearch_GotFocus()
{
    FormFunctions::SelectAllOnFocus(m_ui.txtBasicSearch);
    if (m_ui.txtBasicSearch->text() == kSearchPlaceholder) {
        showSearchPlaceholder(false);
        m_ui.txtBasicSearch->setText(QString());
    }
}

void StoryListFiller::txtBasicSearch_Change()
{
    SetComboEnabled(m_ui.comboIn, StoryListQuery::isSearchText(m_ui.txtBasicSearch->text()));
}

void StoryListFiller::cmdClearSearchFor_Click()
{
    m_ui.txtBasicSearch->setText(QString());
    // The button never takes the focus: a box that keeps it would never clear a placeholder, and the
    // next text typed would be searched behind it. The box goes empty for that text instead.
    if (m_ui.txtBasicSearch->hasFocus())
        showSearchPlaceholder(false);
    else
        txtBasicSearch_LostFocus();
    refill();
}

void StoryListFiller::hovFind_Click()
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
void StoryListFiller::refill()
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

void StoryListFiller::SetSearchText(const QString &SearchText)
{
    m_ui.txtBasicSearch->setText(SearchText);
    txtBasicSearch_LostFocus();
    if (m_ui.txtBasicSearch->text() != kSearchPlaceholder)
        showSearchPlaceholder(false);
    refill();
}

// Category condition --------------------------------------------------------------------------------

// Every category below node, at any depth, in tree order: the sub-categories the condition includes.
void StoryListFiller::collectSubCategories(const QTreeWidgetItem *node, std::vector<qint16> &numbers) const
{
    for (int i = 0; node && i < node->childCount(); ++i) {
        const QTreeWidgetItem *child = node->child(i);
        numbers.push_back(qint16(StoryListQuery::leadingNumber(child->data(0, Qt::UserRole).toString().mid(1))));
        collectSubCategories(child, numbers);
    }
}

qint32 StoryListFiller::pauseEveryItemCount() const
{
    const qint64 stored =
        ProfileFunctions::ReadRegistryNumber(platform::Hive::Machine, kStoriesListKey,
                                             QStringLiteral("PauseEveryItemCount"), 250);
    // Held as a 16-bit number: a larger value is the largest one.
    return qint32(qBound(qint64(std::numeric_limits<qint16>::min()), stored, qint64(std::numeric_limits<qint16>::max())));
}


// The refresh ---------------------------------------------------------------------------------------

void StoryListFiller::UpdateDisplay()
{
    if (!m_context.PropertiesLoaded() || m_updating || !m_context.Database() || !m_context.Database()->ADOConnection()
        || m_ui.comboDateRange->currentIndex() < 0)
        return;
    WriteDebugLog(QStringLiteral("Start uStoryList:UpdateDisplay"), dbmMax, qnIndent);
    cNewsDB *database = m_context.Database();

    // The grid stays in use: its rows stay on screen until the new ones are written over them, and a
    // double-click or Enter acts on the row the user sees. So does the tree: another category chosen
    // meanwhile is read instead.
    m_updating = true;
    m_ui.timerUpdateList->stop();
    m_ui.wbPreview->SetHTML(QString());
    if (database->Settings())
        database->Settings()->SetupHTMLDoc(m_ui.wbPreview->document());
    m_ui.hovFind->setIcon(m_ui.imgStop32);
    m_ui.hovFind->setText(QStringLiteral("Stop"));
    m_context.List().setCursor(Qt::BusyCursor);

    auto fill = std::make_unique<StoryListFill>();
    fill->itemType = m_context.Selection().type;
    fill->place.previousRow = m_context.Rows().gridRow();
    fill->place.reselect = fill->place.previousRow >= 1 ? m_context.Selection().reference : 0;
    const int top = m_ui.grdItems->rowAt(0);
    fill->place.topReference = top >= 0 ? m_ui.rows->row(top).reference : 0;
    fill->place.scrollValue = m_ui.grdItems->verticalScrollBar()->value();
    // The rows down to the bottom of the screen are written over the old ones in one go.
    const int rowHeight = qMax(1, m_ui.grdItems->verticalHeader()->defaultSectionSize());
    fill->screenEnd = qMax(0, top) + m_ui.grdItems->viewport()->height() / rowHeight + 1;
    fill->sinceFlush.start();
    fill->categoryColours = m_context.User() && m_context.User()->Preferences().CategoryColours();
    for (int i = 0; i < 3; ++i)
        fill->changeMarks[i] = database->GetLastItemChange(kListedItemTypes[i]);

    StoryListQuery::Choice choice;
    choice.itemType = m_context.Selection().type;
    choice.searchBoxText = m_ui.txtBasicSearch->text();
    choice.fieldMask = m_ui.comboIn->currentIndex() >= 0 ? m_ui.comboIn->currentData().toInt() : 0;
    choice.dateHours = m_ui.comboDateRange->currentData().toInt();
    choice.sortByTitle = m_context.Selection().sortByTitle;
    choice.nowUtc = m_context.Now();
    fill->now = choice.nowUtc;
    if (m_context.User())
        choice.userSortOrder = m_context.User()->Preferences().StoriesListSortOrder();
    const QTreeWidgetItem *node = m_ui.treeCategories->currentItem();
    if (m_context.Selection().category > 0 && node) {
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
    m_context.Rows().prepareRows(m_sortMode);
    m_stopRequest = false;
    m_fill = std::move(fill);

    // Only the order changed, and the rows listed were read whole: they are sorted where they are.
    if (canSortListed(query)) {
        sortListed(query);
        finishFill(false);
        return;
    }
    // The loading panel would hide rows that stay on screen: it is shown only over an empty list.
    if (query.showLoadingPanel && m_ui.rows->rowCount() == 0) {
        m_ui.picLoading->raise();
        m_ui.picLoading->show();
        m_ui.picLoading->repaint();
    }
    if (query.longLoad) {
        m_ui.prgUpdate->setValue(0);
        m_ui.prgUpdate->show();
    }
    m_fill->pauseEvery = pauseEveryItemCount();
    startRead(database, query);
}

// The fill's rows come from the list's reader; a fill that never yields (a pause count of 1 or less)
// reads them here, at once. So does one whose database is not open, which its reading reports.
void StoryListFiller::startRead(cNewsDB *database, const StoryListQuery &query)
{
    const qint32 type = m_context.Selection().type;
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
        m_fill->local.rs = database->GetAudiosDisplayRS(query.audioCategory, query.where, query.order, query.values());
    else if (type == nitBulletin)
        m_fill->local.rs = database->GetBulletinsDisplayRS(query.where, query.order, query.values());
    else if (type == nitStory)
        m_fill->local.rs = database->GetStoriesDisplayRS(query.where, query.order, query.outerWhere, query.values());
    if (!m_fill->local.rs) {
        finishFill(false);
        return;
    }
    fillStep();
}

// Rows, or the end, from the reader: taken at once, read into the grid by the fill's steps.
void StoryListFiller::onRowsReady()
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
StoryListRecord *StoryListFiller::fillRecord()
{
    StoryListFill &fill = *m_fill;
    if (fill.fromReader())
        return fill.records.empty() ? nullptr : &fill.records.front()[fill.nextRecord];
    platform::DbRecordset &rs = *fill.local.rs;
    // A recordset closed meanwhile ends the fill as a stop does.
    if (!rs.isOpen())
        fill.stopped = true;
    if (rs.eof() || !rs.isOpen())
        return nullptr;
    if (!fill.local.columns)
        fill.local.columns = StoryListColumns::of(rs);
    if (!fill.local.current)
        fill.local.current = StoryListRecord::read(rs, *fill.local.columns);
    return &*fill.local.current;
}

void StoryListFiller::fillAdvance()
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
    fill.local.current.reset();
    fill.local.rs->moveNext();
}

// One step of the fill: the rows up to the next yield, after the 1st, the (N+1)th, the (2N+1)th row
// read. A yield returns to the event loop and goes on from a queued step, so the window stays live; so
// does a step that has taken every row the reader has given so far, which the reader's next rows go on
// with (that is no yield: the rows at which the fill yields stay those of the count).
void StoryListFiller::fillStep()
{
    if (!m_fill)
        return;
    StoryListFill &fill = *m_fill;
    m_fillWait->stop();
    // The database object went meanwhile: its rows are not read any further.
    if (!m_context.Database()) {
        fill.local.rs.reset();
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
                if (m_ui.prgUpdate->isVisible())
                    m_ui.prgUpdate->setValue(m_ui.prgUpdate->value() + 10 > 100 ? 0 : m_ui.prgUpdate->value() + 10);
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
        fill.batch.push_back(m_context.Rows().rowFromRecord(*source));
        const qint32 reference = fill.batch.back().reference;
        if (fill.place.reselect >= 1 && fill.place.rowToSelect == 0 && reference == fill.place.reselect)
            fill.place.rowToSelect = fill.rowCounter;
        if (fill.place.topReference >= 1 && fill.place.topRow == 0 && reference == fill.place.topReference)
            fill.place.topRow = fill.rowCounter;
        // The rows on screen are replaced as soon as they are all read; over an empty grid, which has no
        // rows to keep on screen, the first row goes in at once.
        if (fill.written < fill.screenEnd
            && (fill.written + int(fill.batch.size()) >= fill.screenEnd || m_ui.rows->rowCount() == 0))
            flushFill();
        fillAdvance();
    }
    if (fill.stopped || !fill.fromReader() || fill.readEnded) {
        if (fill.readError && !fill.stopped && m_context.Database())
            m_context.Database()->ReportDisplayListFailure(*fill.statement, *fill.readError);
        finishFill(false);
        return;
    }
    fillWaited();
}

// The fill waits for its reader: a stop asked for is seen once the rows have been slow for a moment
// (rows coming still are taken to the next yield, where the stop has always been seen), and rows read
// meanwhile go into the grid once a flush is due, not only when the next rows come.
void StoryListFiller::fillWaited()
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
void StoryListFiller::flushFill()
{
    StoryListFill &fill = *m_fill;
    if (!fill.batch.empty()) {
        // The list has rows again: the message of an empty one goes with its first row.
        m_ui.picNoItems->hide();
        const int first = fill.written;
        const int over = qMin(int(fill.batch.size()), m_ui.rows->rowCount() - first);
        fill.written += int(fill.batch.size());
        m_ui.rows->overwrite(first, std::move(fill.batch));
        fill.batch.clear();
        // Of the rows written over, only those on screen need drawing again (the grid reads the others
        // when it shows them).
        const int top = qMax(0, m_ui.grdItems->rowAt(0));
        int bottom = m_ui.grdItems->rowAt(m_ui.grdItems->viewport()->height() - 1);
        if (bottom < 0)
            bottom = m_ui.rows->rowCount() - 1;
        m_ui.rows->rowsChanged(qMax(first, top), qMin(first + over - 1, bottom));
        if (m_context.List().DoubleHeightRows())
            m_context.Rows().setRowHeights(first, fill.written - 1);
    }
    fill.sinceFlush.start();
    placeFillRows();
}

void StoryListFiller::placeFillRows()
{
    StoryListFill &fill = *m_fill;
    const QScopedValueRollback<bool> placing(m_context.Rows().placingRowFlag(), true);
    if (fill.place.rowToSelect >= 1 && fill.place.rowToSelect <= fill.written && m_context.Rows().gridRow() != fill.place.rowToSelect)
        m_context.Rows().setGridRow(fill.place.rowToSelect);
    // The row the user sees selected is the one Enter or a command acts on.
    const int row = m_context.Rows().gridRow();
    m_context.Selection().reference = row >= 1 ? m_ui.rows->row(row - 1).reference : 0;
    QScrollBar *scroll = m_ui.grdItems->verticalScrollBar();
    if (scroll->value() != fill.place.scrollValue)
        fill.place.topPlaced = true;   // the user scrolled: the list stays where they took it
    if (!fill.place.topPlaced && fill.place.topRow >= 1 && fill.place.topRow <= fill.written) {
        m_ui.grdItems->scrollTo(m_ui.rows->index(fill.place.topRow - 1, StoryListModel::kTitleColumn), QAbstractItemView::PositionAtTop);
        fill.place.topPlaced = true;
    }
    fill.place.scrollValue = scroll->value();
}

// A row the user chose during a fill is the one to keep selected.
void StoryListFiller::noteRowChosen(int row)
{
    if (!m_fill || row < 1)
        return;
    m_fill->place.reselect = m_ui.rows->row(row - 1).reference;
    m_fill->place.previousRow = row;
    m_fill->place.rowToSelect = row <= m_fill->written ? row : 0;
}

// The end of a refresh, read whole or stopped; rebound: the database was unbound meanwhile and the rows
// go with it.
void StoryListFiller::finishFill(bool rebound)
{
    if (!rebound)
        flushFill();
    // A step queued for this fill never runs: the next fill has steps of its own.
    m_fillSteps.stop();
    m_fillWait->stop();
    const std::unique_ptr<StoryListFill> fill = std::move(m_fill);
    if (fill->fromReader() && !fill->readEnded)
        m_reader->cancel();
    if (fill->local.rs && fill->local.rs->isOpen())
        fill->local.rs->close();
    fill->local.rs.reset();
    if (rebound) {
        m_context.Rows().clearRows();
        fill->written = 0;
    } else {
        m_ui.rows->truncate(fill->written);
    }
    if (!rebound && !fill->stopped) {
        m_listedQuery = std::make_unique<StoryListQuery>(fill->query);
        m_listedType = fill->itemType;
    } else {
        m_listedQuery.reset();
    }

    m_stopRequest = false;
    m_refillAgain = m_refillAgain && !rebound;
    m_ui.grdItems->setEnabled(true);
    if (m_context.List().AutoUpdate() && m_ui.timerUpdateList->interval() > 0)
        m_ui.timerUpdateList->start();
    else
        m_ui.timerUpdateList->stop();
    m_ui.prgUpdate->hide();
    m_ui.picLoading->hide();
    m_ui.grdItems->raise();
    if (fill->written == 0) {
        m_ui.picNoItems->raise();
        m_ui.picNoItems->show();
    } else {
        m_ui.picNoItems->hide();
    }

    int rowToSelect = fill->place.rowToSelect;
    if (rowToSelect == 0)
        rowToSelect = fill->place.previousRow;
    if (rowToSelect < 2)
        rowToSelect = 1;
    if (rowToSelect >= m_context.Rows().gridRows())
        rowToSelect = m_context.Rows().gridRows() - 1;

    bool changed[3] = {false, false, false};
    if (m_context.Database() && !rebound) {
        m_context.Watch().refreshLastItemRecord(true, changed);
        m_context.Watch().takeChangeMarks(fill->changeMarks);
    }

    {
        const QScopedValueRollback<bool> placing(m_context.Rows().placingRowFlag(), true);
        m_context.Rows().setGridRow(rowToSelect);
    }
    m_ui.hovFind->setIcon(m_ui.imgSearch32);
    m_ui.hovFind->setText(QStringLiteral("Find"));
    m_context.List().unsetCursor();
    m_updating = false;
    m_context.Layout().grdItems_EnterCell();
    if (changed[0] || changed[1] || changed[2]) {
        bool stories = changed[0];
        bool audio = changed[1];
        bool bulletins = changed[2];
        emit m_context.List().NewContentAvailable(stories, audio, bulletins);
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
bool StoryListFiller::canSortListed(const StoryListQuery &query) const
{
    if (!m_listedQuery || m_listedType != m_context.Selection().type || query.order == m_listedQuery->order
        || (query.sortMode != 0 && query.sortMode != 1) || m_context.Selection().sortByTitle || m_ui.rows->rowCount() > kMostRowsSortedInList)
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

void StoryListFiller::sortListed(const StoryListQuery &query)
{
    StoryListFill &fill = *m_fill;
    QDateTime start;
    for (const QVariant &value : query.whereValues)
        if (value.typeId() == QMetaType::QDateTime)
            start = value.toDateTime();
    m_ui.rows->sortByDate([&start](const StoryListRow &record) {
        return !start.isValid() || (record.created.isValid() && record.created >= start);
    });
    // The date shown changed: so may the read state, which goes by it.
    for (int row = 0; row < m_ui.rows->rowCount(); ++row) {
        const StoryListRow &record = m_ui.rows->row(row);
        m_ui.rows->setRead(row, m_context.Rows().IsItemRead(record.reference, m_ui.rows->shownDate(record)));
    }
    m_ui.rows->rowsChanged(0, m_ui.rows->rowCount() - 1);
    fill.written = m_ui.rows->rowCount();
    fill.place.rowToSelect = fill.place.reselect >= 1 ? m_context.Rows().findRow(fill.place.reselect) : 0;
    fill.place.topRow = fill.place.topReference >= 1 ? m_context.Rows().findRow(fill.place.topReference) : 0;
}
