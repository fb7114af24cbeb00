// What one row of the story list shows, the single-row refresh, the read display, and how the list
// follows the database's events and its poll timer.

#include "controls/storylist/StoryListRows.h"

#include "controls/storylist/StoryListContext.h"
#include "controls/storylist/StoryListWidgets.h"
#include "controls/storylist/StoryListFill.h"
#include "controls/storylist/StoryListModel.h"
#include "controls/storylist/StoryListQuery.h"
#include "controls/storylist/StoryListRecord.h"

#include "common/ColourValue.h"
#include "common/CommonHelpers.h"
#include "common/GeneralFunctions.h"
#include "common/TimeFunctions.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsDBSettings.h"
#include "platform/category/CategoryItem.h"
#include "platform/directory/DirectoryUser.h"
#include "platform/font/FontStyle.h"
#include "platform/sql/DbDialect.h"
#include "platform/sql/DbRecordset.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLocale>
#include <QPixmap>
#include <QScopedValueRollback>
#include <QStringTokenizer>
#include <QTableView>
#include <QTimer>

#include <utility>

namespace {

// Turns one display record into the row the grid paints, and keeps the grid's current row, row
// heights and read marks in step with the model. prepareRows sets what rows are judged against,
// rowFromRecord then builds a row from the record and the selection's type, and the result goes
// into the row model. During a fill, the fill object holds pictures and colours shared between
// rows; a single-row refresh has none and looks them up itself. Grid rows count from 1, with 0 for
// the header, while model and view count from 0, so crossing between them adds or subtracts one.
constexpr qint32 kWindowBackground = platform::CategoryItem::SystemWindow;

} // namespace

StoryListRows::StoryListRows(StoryListContext &context)
    : m_context(context)
    , m_ui(context.Ui())
{
}

// prepareRows must have run first, because rowDateUnset compares against the zero date it stores.
// The record's texts are moved out, so the same source cannot make a second row.
StoryListRow StoryListRows::rowFromRecord(StoryListRecord &source)
{
    // Null outside a fill; every use below tests for that and then asks the context or the widgets
    // instead.
    StoryListFill *fill = m_context.Filler().fill();
    StoryListRow record;
    const qint32 type = m_context.Selection().type;
    record.reference = source.reference;

    // Category and priority nodes.
    const platform::CategoryItem *category = nullptr;
    const platform::CategoryItem *priority = nullptr;
    const qint16 categoryNumber = source.category;
    // Number 0 means no category, and bulletins have none looked up. The pointer then stays null,
    // and the picture and colour steps below take their fallbacks.
    if (categoryNumber != 0 && m_context.Database() && (type == nitStory || type == nitAudio)) {
        const auto categories = type == nitStory ? m_context.Database()->StoryCategories() : m_context.Database()->AudioCategories();
        if (categories)
            category = categories->FindItem(categoryNumber);
    }
    // Stays 0 for audio and bulletins, which keeps the priority rules for the row colour to
    // stories.
    qint16 priorityNumber = 0;
    if (type == nitStory) {
        priorityNumber = source.priority;
        if (priorityNumber != 0 && m_context.Database()) {
            if (const auto priorities = m_context.Database()->StoryPriorities())
                priority = priorities->FindItem(priorityNumber);
        }
    }

    // Picture.
    const bool locked = type == nitStory && (source.flags & sfLocked) != 0;
    // The lock picture wins over the category's, and bulletins share one picture, so neither case
    // goes through the category cache.
    if (locked) {
        record.icon = m_ui.rows->pictureIndex(m_ui.picLocked);
    } else if (type == nitBulletin) {
        record.icon = m_ui.rows->pictureIndex(m_ui.picClipboard);
    } else {
        // A fill's rows of one category share its picture: found once a fill.
        const auto known = fill ? fill->categoryPictures.constFind(categoryNumber) : QHash<qint16, quint16>::const_iterator();
        // The key is the category number alone, so the cache holds good while a fill lists one
        // item type: story category 5 and audio category 5 may have different pictures.
        if (fill && known != fill->categoryPictures.cend()) {
            record.icon = *known;
        } else {
            record.icon = m_ui.rows->pictureIndex(categoryIcon(
                category, type == nitStory ? QStringLiteral("scat") : QStringLiteral("acat"), type == nitStory ? m_ui.picPage : m_ui.picWaveform));
            if (fill)
                fill->categoryPictures.insert(categoryNumber, record.icon);
        }
    }

    // Title and date.
    // The texts are moved, not shared: a shared text counts its users across the threads' caches.
    record.title = std::move(source.title);
    // An unset date is not copied: the row keeps its default there, and the zero date does not
    // reach the list as if it were a real day.
    if (!rowDateUnset(source.created))
        record.created = source.created;
    if (!rowDateUnset(source.modified))
        record.modified = source.modified;
    // Needs both dates in place, since shownDate works from the row itself. A fill passes its one
    // clock reading, so its rows are all judged against the same moment.
    record.read = isItemReadAt(record.reference, m_ui.rows->shownDate(record), fill ? fill->now : m_context.Now());

    if (type == nitStory) {
        record.author = std::move(source.author);
        record.approvedBy = std::move(source.approvedBy);
        record.used = std::move(source.used);
    }

    // Media cell and the capture-range mark.
    if (type == nitStory) {
        const QString &references = source.hdReferences;
        int count = 0;
        QString first;
        // Empty parts are skipped and not counted: "101,,102" gives 2 and shows "2 carts", while
        // ",101" gives 1 and shows 101 itself. One reference in the capture range is enough to
        // mark the row; later parts do not clear the mark.
        for (const QStringView part : QStringTokenizer(references, QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString reference = part.toString();
            if (++count == 1)
                first = reference;
            if (m_context.Database() && m_context.Database()->AudioInCaptureAudioRange(reference))
                record.inCaptureRange = true;
        }
        if (count == 1)
            record.media = first.remove(QLatin1Char('"'));
        else if (count > 1)
            record.media = QString::number(count) + QStringLiteral(" carts");
    } else if (type == nitAudio) {
        // The reference is moved first and then tested in its new place, as the source no longer
        // holds it.
        record.media = std::move(source.hdReference);
        if (!record.media.isEmpty() && m_context.Database())
            record.inCaptureRange = m_context.Database()->AudioInCaptureAudioRange(record.media);
    } else if (type == nitBulletin) {
        record.media = QStringLiteral("(n/a)");
    }

    // Colours.
    qint32 back = kWindowBackground;
    // With category colours on, a row with a known category and priority 1 takes the category's
    // back colour; with them off, it takes the priority's. From priority 2 upwards the priority's
    // colour wins either way.
    const bool categoryColours = fill ? fill->categoryColours
                                      : m_context.User() && m_context.User()->Preferences().CategoryColours();
    if (category && categoryColours)
        back = category->BackColour();
    else if (priority)
        back = priority->BackColour();
    if (priority && priorityNumber >= 2)
        back = priority->BackColour();
    // A value of 0 counts as no colour set, so such a category or priority leaves the row on the
    // window background.
    if (back == 0)
        back = kWindowBackground;
    // A fill's rows share a few colours: each one's text colour is worked out once a fill, since
    // weighing the contrast of every row cost more than the rest of the row.
    std::pair<QRgb, QRgb> colours;
    const auto known = fill ? fill->rowColours.constFind(back) : QHash<qint32, std::pair<QRgb, QRgb>>::const_iterator();
    if (fill && known != fill->rowColours.cend()) {
        colours = *known;
    } else {
        // Colour values are resolved against the list's palette here, so the cached pair is ready
        // to paint and needs no further lookup.
        colours = {ColourFromValue(back, m_context.List().palette()).rgb(),
                   ColourFromValue(GeneralFunctions::TextColourFor(back), m_context.List().palette()).rgb()};
        if (fill)
            fill->rowColours.insert(back, colours);
    }
    const QColor backColour = QColor::fromRgb(colours.first);
    QColor foreColour = QColor::fromRgb(colours.second);
    // Replaces the text colour after the shared pair has been read or stored, so a highlighted
    // story does not alter the colours that other rows take from the cache.
    if (type == nitStory && source.hasHighlightWords && m_context.Database()
        && m_context.Database()->Settings() && m_context.Database()->Settings()->StoryHighlightFont()) {
        const QColor highlight = ColourFromValue(m_context.Database()->Settings()->StoryHighlightFont()->TextColour(), m_context.List().palette());
        foreColour = readableHighlight(highlight, backColour);
        record.highlight = true;
    }
    record.back = backColour.rgb();
    record.fore = foreColour.rgb();
    return record;
}

void StoryListRows::FillItemRow(int Row, const platform::DbRecordset &rs)
{
    // Valid rows run from 1 to the model's row count: with 3 rows gridRows() is 4, so 0 and 4 are
    // both refused. A recordset without a record leaves the row as it was.
    if (Row < 1 || Row >= gridRows() || rs.eof())
        return;
    prepareRows(m_context.Filler().SortMode());
    StoryListRecord source = StoryListRecord::read(rs, StoryListColumns::of(rs));
    m_ui.rows->replace(Row - 1, rowFromRecord(source));
    setRowHeights(Row - 1, Row - 1);
}

// What the cells are shown against: today's date, the window's text colour and the title width.
void StoryListRows::prepareRows(qint32 sortMode)
{
    // The clock reading is UTC and must be converted before its date is taken, since around
    // midnight the UTC day and the local day can differ.
    m_ui.rows->setToday(TimeFunctions::UtcToLocal(m_context.Now()).date());
    m_ui.rows->setShowCreated(sortMode == 1);
    // Kept as milliseconds so that the test of each row's date is a plain integer comparison.
    m_zeroDateMsecs = TimeFunctions::ZeroDate().toMSecsSinceEpoch();
    m_ui.rows->setWindowText(ColourFromValue(platform::CategoryItem::SystemWindowText, m_context.List().palette()).rgb());
    m_ui.rows->setTitleWidth(m_ui.grdItems->columnWidth(StoryListModel::kTitleColumn) - m_context.Layout().pixelsX(120));
}

// Double-height rows are twice the grid's single-line height; the others keep that height.
void StoryListRows::setRowHeights(int first, int last)
{
    const int single = m_ui.grdItems->verticalHeader()->defaultSectionSize();
    const int height = m_context.List().DoubleHeightRows() ? 2 * single : single;
    // These are model rows counted from 0, both ends included; a last row below the first does
    // nothing.
    for (int row = first; row <= last; ++row) {
        // Rows that already have the height are left alone, since setting one makes the header
        // resize a section.
        if (m_ui.grdItems->rowHeight(row) != height)
            m_ui.grdItems->setRowHeight(row, height);
    }
}

// Highlight words must stand out on every row colour, also where the highlight is the row's own colour.
QColor StoryListRows::readableHighlight(const QColor &highlight, const QColor &back)
{
    // The highlight fills the upper 32 bits and the back colour the lower: 0xFFFF0000 on
    // 0xFFFFFFFF gives 0xFFFF0000FFFFFFFF. The cast has to come before the shift, as a 32-bit
    // value cannot be shifted by 32.
    const quint64 key = (quint64(highlight.rgb()) << 32) | back.rgb();
    auto found = m_highlightColours.constFind(key);
    if (found == m_highlightColours.cend())
        found = m_highlightColours.insert(key, ReadableColourOn(highlight, back).rgb());
    return QColor::fromRgb(*found);
}

QIcon StoryListRows::categoryIcon(const platform::CategoryItem *node, const QString &prefix, const QIcon &fallback)
{
    if (!node)
        return fallback;
    // A category's own icon reference wins; without one the key is built from prefix and number,
    // such as scat12 for story category 12.
    const QString key = node->IconReference().isEmpty() ? prefix + QString::number(node->ItemNumber())
                                                        : node->IconReference();
    const QString cacheKey = key + QLatin1Char('i');
    if (const auto cached = m_iconCache.constFind(cacheKey); cached != m_iconCache.cend())
        return *cached;
    const ImageListImage *image = m_ui.imgCatIcons.Find(key);
    // The fallback is returned without being cached, so a picture that joins the image list later
    // is still found.
    if (!image || image->Picture.isNull())
        return fallback;
    const QIcon icon(QPixmap::fromImage(image->Picture));
    m_iconCache.insert(cacheKey, icon);
    return icon;
}

// The zero date (local midnight of 30 Dec 1899) or earlier, or none: worked out against the instant
// of the zero date taken once a fill, so that no row's date needs the time zone.
bool StoryListRows::rowDateUnset(const QDateTime &date) const
{
    return !date.isValid() || date.toMSecsSinceEpoch() <= m_zeroDateMsecs;
}

bool StoryListRows::IsItemRead(qint32 Reference, const QDateTime &ItemDate) const
{
    return isItemReadAt(Reference, ItemDate, m_context.Now());
}

bool StoryListRows::isItemReadAt(qint32 Reference, const QDateTime &ItemDate, const QDateTime &now) const
{
    if (rowDateUnset(ItemDate) || Reference == 0)
        return true;
    // With the default window of 1800 seconds, an item dated 1801 seconds ago counts as read
    // without a lookup, while one of exactly 1800 is still looked up. A date ahead of now gives a
    // negative age and is looked up too.
    if (!m_context.User() || ItemDate.secsTo(now) > m_readStatusWindow)
        return true;
    return m_context.User()->IsStoryRead(Reference);
}

void StoryListRows::UpdateStoriesReadDisplay()
{
    if (!m_context.User())
        return;
    const int current = gridRow();
    // Putting the current row back must not pass for a user's choice. The rollback restores the
    // flag's earlier value on leaving, so a caller that had already set it keeps it set.
    const QScopedValueRollback<bool> placing(m_placingRow, true);
    for (int row = 0; row < m_ui.rows->rowCount(); ++row) {
        const StoryListRow &record = m_ui.rows->row(row);
        const QDateTime &date = m_ui.rows->shownDate(record);
        m_ui.rows->setRead(row, date.isValid() ? IsItemRead(record.reference, date) : true);
    }
    m_ui.rows->rowsChanged(0, m_ui.rows->rowCount() - 1);
    setGridRow(current);
}

void StoryListRows::UpdateItemRow(qint32 Reference, int Row)
{
    if (!m_context.Database() || Reference <= 0)
        return;
    const int current = gridRow();
    std::optional<platform::DbRecordset> rs;
    if (m_context.Selection().type == nitStory)
        rs = m_context.Database()->GetStoryDisplayRS(Reference);
    else if (m_context.Selection().type == nitAudio)
        rs = m_context.Database()->GetAudioDisplayRS(Reference);
    else if (m_context.Selection().type == nitBulletin)
        rs = m_context.Database()->GetBulletinDisplayRS(Reference);
    if (rs)
        FillItemRow(Row, *rs);
    // Puts the current row back where it was, also when there was none. The enter-cell handling
    // then runs again, since the replaced row may be the current one.
    setGridRow(current);
    if (current >= 1)
        m_context.Layout().grdItems_EnterCell();
    // Takes over the database's latest marks, so that the next timer tick does not see this same
    // change as news and refresh the whole display. The flags are not needed here.
    bool changed[3];
    m_context.Watch().refreshLastItemRecord(false, changed);
}

void StoryListRows::GridRowAtY(double y)
{
    // Below the last row rowAt gives -1, and the current row then stays as it is.
    const int row = m_ui.grdItems->rowAt(int(y));
    if (row >= 0)
        setGridRow(row + 1);
}

int StoryListRows::findRow(qint32 Reference) const
{
    // A plain scan from the top: its cost grows with the list, and the first match wins.
    for (int row = 0; row < m_ui.rows->rowCount(); ++row) {
        if (m_ui.rows->row(row).reference == Reference)
            return row + 1;
    }
    return 0;
}







void StoryListRows::ScrollToTop()
{
    if (m_ui.rows->rowCount() > 0)
        // By the title: a view does not scroll to a cell of a hidden column (the reference's).
        m_ui.grdItems->scrollTo(m_ui.rows->index(0, StoryListModel::kTitleColumn), QAbstractItemView::PositionAtTop);
}

void StoryListRows::ScrollToBottom()
{
    // The last row usually cannot reach the top of the view; scrolling then stops at the end of
    // its range, which is the bottom of the list.
    if (m_ui.rows->rowCount() > 0)
        m_ui.grdItems->scrollTo(m_ui.rows->index(m_ui.rows->rowCount() - 1, StoryListModel::kTitleColumn),
                           QAbstractItemView::PositionAtTop);
}

// Grid rows as the control counts them -----------------------------------------------------------------

int StoryListRows::gridRows() const
{
    // An empty list still counts its header and gives 1, so setGridRow then treats every row as
    // out of range.
    return m_ui.rows->rowCount() + 1;
}

int StoryListRows::gridRow() const
{
    const QModelIndex current = m_ui.grdItems->currentIndex();
    return current.isValid() ? current.row() + 1 : 0;
}

void StoryListRows::clearRows()
{
    m_ui.rows->clear();
}

void StoryListRows::setGridRow(int row)
{
    // Row 0 is a proper request for no current row, so whatever gridRow returned earlier can be
    // handed back unchanged. Current index and selection are separate states in Qt, hence both are
    // cleared.
    if (row < 1 || row >= gridRows()) {
        m_ui.grdItems->setCurrentIndex(QModelIndex());
        m_ui.grdItems->clearSelection();
        return;
    }
    m_ui.grdItems->setCurrentIndex(m_ui.rows->index(row - 1, 0));
    m_ui.grdItems->selectRow(row - 1);
}
