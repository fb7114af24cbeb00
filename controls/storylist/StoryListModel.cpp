// The story list's rows: one small record a row, its cells worked out when a view asks for them.

#include "controls/storylist/StoryListModel.h"

#include "common/ColourValue.h"
#include "common/CommonHelpers.h"
#include "common/TextFunctions.h"
#include "common/TimeFunctions.h"

#include <QBrush>
#include <QColor>
#include <QLocale>

#include <algorithm>

namespace {

// Serves the rows to the views and keeps them in one deque whose first m_count records are listed
// and whose tail is spare. A fill calls overwrite, then truncate when the new list is shorter;
// cell and data work out text, font and colours from the record only when asked. Anything that
// alters a title, its font or its width sets the row's fitted length back to -1, and fittedLength
// measures it again on the next request. Shrinking the list only lowers m_count, and the spare
// records are freed later from the event loop.
struct StoryListColumnHeader
{
    const char *text;
    bool aligned;
};
// A header's place in this table is its column number, so the entries must stay in step with the
// cases of displayText.
const StoryListColumnHeader kStoryListColumns[StoryListModel::kColumnCount] = {
    {"Reference", false}, {"", true},       {"Date", true}, {"Cut", true},   {"Title", true},
    {"Author", true},     {"Approved", true}, {"Used", true}, {"Media", true}, {"DateSerial", false}};

// The Date column's three forms: today's time, a weekday within the week, day and month before it.
const QString kTodayFormat = QStringLiteral("HH:mm");
const QString kWeekFormat = QStringLiteral("ddd HH:mm");
const QString kOlderFormat = QStringLiteral("dd/MM HH:mm");

constexpr QRgb kCaptureRangeYellow = 0xFFFFFF00;
constexpr int kStoryListSerialColumn = 9;

} // namespace

// The metrics have no default constructor, so they are built from the fonts, which the class
// declares before them. Both fonts are alike until setFont makes one bold.
StoryListModel::StoryListModel(QObject *parent)
    : QAbstractTableModel(parent)
    , m_metrics(m_font)
    , m_boldMetrics(m_boldFont)
{
}

int StoryListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_count;
}

int StoryListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QString StoryListModel::dateText(const QDateTime &date) const
{
    const QLocale locale;
    // The date must already be in local time, since m_today is compared with its calendar day.
    if (date.date() == m_today)
        return locale.toString(date, kTodayFormat);
    // With today at 10 May, 3 May is 7 days back and still takes the weekday form, while 2 May is
    // 8 back and takes day and month. A later date gives a negative count and takes the weekday
    // form too.
    if (date.date().daysTo(m_today) <= 7)
        return locale.toString(date, kWeekFormat);
    return locale.toString(date, kOlderFormat);
}

int StoryListModel::widestDateWidth() const
{
    const QLocale locale;
    // The measured width holds for one font and one locale: setFont puts it back to -1, and a
    // changed locale name is noticed here.
    if (m_widestDate >= 0 && m_widestDateLocale == locale.name())
        return m_widestDate;
    // Unread rows are drawn bold and read ones are not, so the wider of the two forms counts.
    const auto width = [this](const QString &text) {
        return std::max(m_metrics.horizontalAdvance(text), m_boldMetrics.horizontalAdvance(text));
    };
    // The widest time of day, then every day of a leap year at that time: every weekday, day and month.
    QTime widestTime(0, 0);
    int widest = -1;
    // Digits may differ in width, so each of the 1440 minutes is measured rather than one picked
    // by eye.
    for (int minute = 0; minute < 24 * 60; ++minute) {
        const QTime time(minute / 60, minute % 60);
        if (const int timeWidth = width(locale.toString(time, kTodayFormat)); timeWidth > widest) {
            widest = timeWidth;
            widestTime = time;
        }
    }
    for (QDate day(2024, 1, 1); day.year() == 2024; day = day.addDays(1)) {
        for (const QString &format : {kWeekFormat, kOlderFormat})
            widest = std::max(widest, width(locale.toString(QDateTime(day, widestTime), format)));
    }
    m_widestDate = widest;
    m_widestDateLocale = locale.name();
    return widest;
}

QString StoryListModel::displayText(const StoryListRow &record, int column) const
{
    const QDateTime &date = shownDate(record);
    switch (column) {
    case 0: return QString::number(record.reference);
    case 2: return date.isValid() ? dateText(date.toLocalTime()) : QString();
    case kTitleColumn: {
        // The stored title stays whole; only the copy shown is cut, so a wider column can show
        // more of it later.
        QString title = shownTitle(record).left(fittedLength(record));
        // The line break is added even without a date, so a double-height title has two lines
        // either way.
        if (m_doubleHeight) {
            title += QLatin1Char('\n');
            if (date.isValid())
                title += QLocale().toString(date.toLocalTime(), QStringLiteral("ddd dd MMM HH:mm"));
        }
        return title;
    }
    case 5: return record.author;
    case 6: return record.approvedBy;
    case 7: return record.used;
    case kMediaColumn: return record.media;
    case kStoryListSerialColumn:
        return date.isValid() ? TimeFunctions::FormatDate(date.toLocalTime(), QStringLiteral("General Date"), dlSystem)
                              : QString();
    default: return QString();
    }
}

// Highlight words mark the title by more than its colour, for readers who do not tell colours apart.
const QFont &StoryListModel::cellFont(const StoryListRow &record, int column) const
{
    // The font comes back by reference to a member, because cell() passes on its address. That
    // pointer lasts as long as the model, and setFont changes what it points to.
    if (column == kTitleColumn && record.highlight)
        return record.read ? m_underlinedFont : m_underlinedBoldFont;
    if (column < kMediaColumn)
        return record.read ? m_font : m_boldFont;
    return m_font;
}

QRgb StoryListModel::cellBack(const StoryListRow &record, int column) const
{
    return column == kMediaColumn && record.inCaptureRange ? kCaptureRangeYellow : record.back;
}

QRgb StoryListModel::cellFore(const StoryListRow &record, int column) const
{
    if (column < kMediaColumn)
        return record.fore;
    // The window's text where it reads on the cell; on a dark row (the Twitter blue) it would not.
    return TextColourOn(QColor::fromRgb(cellBack(record, column)), QColor::fromRgb(m_windowText)).rgb();
}

StoryListModel::Cell StoryListModel::cell(int row, int column) const
{
    // There is no range check here: the row must be listed, from 0 to m_count - 1. A number beyond
    // that could still reach a spare record.
    const StoryListRow &record = m_rows[size_t(row)];
    return {displayText(record, column), &cellFont(record, column), cellBack(record, column), cellFore(record, column)};
}

QVariant StoryListModel::data(const QModelIndex &index, int role) const
{
    // The row is checked against the listed count, not the deque's size, so spare records are
    // never served.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= kColumnCount)
        return {};
    const StoryListRow &record = m_rows[size_t(index.row())];
    const QDateTime &date = shownDate(record);
    const int column = index.column();
    // The serial column is hidden: it has no font or colours of its own.
    const bool shown = column <= kMediaColumn;
    switch (role) {
    case Qt::DisplayRole: return displayText(record, column);
    case Qt::UserRole:
        if (column == kTitleColumn)
            return shownTitle(record);
        if (column == kStoryListSerialColumn)
            return date.isValid() ? QVariant(date.toLocalTime()) : QVariant();
        return {};
    case Qt::UserRole + 1:
        if (column == kTitleColumn && m_doubleHeight && date.isValid())
            return QLocale().toString(date.toLocalTime(), QStringLiteral("ddd dd MMM HH:mm"));
        // A title cell without a date line answers with an empty string; the other columns answer
        // with no value.
        return column == kTitleColumn ? QVariant(QString()) : QVariant();
    case Qt::DecorationRole:
        // An icon number with no picture behind it leaves the cell without one.
        if (column == 1 && record.icon < m_pictures.size())
            return m_pictures[record.icon];
        return {};
    case Qt::FontRole: return shown ? QVariant(cellFont(record, column)) : QVariant();
    case Qt::BackgroundRole: return shown ? QVariant(QBrush(QColor::fromRgb(cellBack(record, column)))) : QVariant();
    case Qt::ForegroundRole: return shown ? QVariant(QBrush(QColor::fromRgb(cellFore(record, column)))) : QVariant();
    default: return {};
    }
}

QVariant StoryListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and sections out of range go to the base class, which keeps the table
    // lookups below within bounds.
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(kStoryListColumns[section].text);
    if (role == Qt::TextAlignmentRole && kStoryListColumns[section].aligned)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

void StoryListModel::clear()
{
    // An empty list would announce the removal of rows 0 to -1, which is not a valid range.
    if (m_count == 0)
        return;
    // Rows removed, not the model reset: the views keep their columns as they were laid out.
    beginRemoveRows(QModelIndex(), 0, m_count - 1);
    // The records themselves stay in the deque as spare, ready to be written over by the next
    // fill.
    m_count = 0;
    endRemoveRows();
    // The rows' memory goes back too: a long list followed by a short one keeps no room for the long.
    letGoLater();
}

void StoryListModel::letGoLater()
{
    // One queued call at a time is enough, as it works out the spare rows afresh when it runs.
    if (m_letGoQueued)
        return;
    m_letGoQueued = true;
    // The model is the call's context object, so a call still waiting when the model is destroyed
    // is dropped.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The flag is lowered first, or letGoOfSpareRows could not queue the next slice.
            m_letGoQueued = false;
            letGoOfSpareRows();
        },
        Qt::QueuedConnection);
}

void StoryListModel::letGoOfSpareRows()
{
    constexpr size_t kRowsATurn = 4096;
    // The deque is never shorter than m_count, so this cannot wrap below zero. A fill since the
    // call was queued may have taken some or all of the spare rows back. With 10000 spare, three
    // turns free 4096, 4096 and 1808.
    const size_t spare = m_rows.size() - size_t(m_count);
    // The deque frees its blocks as its end is erased (its shrink_to_fit would move every row listed).
    m_rows.erase(m_rows.end() - qsizetype(std::min(spare, kRowsATurn)), m_rows.end());
    if (spare > kRowsATurn)
        letGoLater();
}

void StoryListModel::overwrite(int first, std::vector<StoryListRow> &&rows)
{
    // Starting at rowCount() appends; starting beyond it would leave a gap of unfilled rows and is
    // refused.
    if (rows.empty() || first < 0 || first > rowCount())
        return;
    // With 100 rows listed, first at 80 and 50 new rows, 20 are written over, rows 100 to 129 are
    // announced as inserted, and the count becomes 130.
    const int over = qMin(int(rows.size()), rowCount() - first);
    // Places are filled in ascending order from within the listed rows, so a place past the
    // deque's end is exactly its end and push_back lands there.
    const auto put = [this](size_t at, StoryListRow &&record) {
        record.fitted = -1;
        if (at < m_rows.size())
            m_rows[at] = std::move(record);
        else
            m_rows.push_back(std::move(record));
    };
    for (int i = 0; i < over; ++i)
        put(size_t(first + i), std::move(rows[size_t(i)]));
    // The list is not shortened when the new rows end before the old ones; truncate does that.
    if (over == int(rows.size()))
        return;
    beginInsertRows(QModelIndex(), rowCount(), first + int(rows.size()) - 1);
    for (size_t i = size_t(over); i < rows.size(); ++i)
        put(size_t(first) + i, std::move(rows[i]));
    // The count must rise between the begin and end calls, since views ask for the new rows once
    // the insertion ends.
    m_count = first + int(rows.size());
    endInsertRows();
}

void StoryListModel::truncate(int count)
{
    if (count <= 0) {
        clear();
        return;
    }
    if (count >= rowCount())
        return;
    beginRemoveRows(QModelIndex(), count, rowCount() - 1);
    m_count = count;
    endRemoveRows();
    letGoLater();
}

void StoryListModel::sortByDate(const std::function<bool(const StoryListRow &)> &keep)
{
    // The new order as old row numbers: kept rows newest first, then the rows that go.
    std::vector<int> order(size_t(m_count), 0);
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    // The refused rows gather at the end, so that one truncate can remove them as a single range.
    const auto kept = std::stable_partition(order.begin(), order.end(),
                                            [&](int row) { return keep(m_rows[size_t(row)]); });
    std::stable_sort(order.begin(), kept, [this](int a, int b) {
        return shownDate(m_rows[size_t(a)]) > shownDate(m_rows[size_t(b)]);
    });
    const int keptCount = int(kept - order.begin());

    // This goes out before any record moves, so that views can save their positions against the
    // old order.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The inverse of order, from old row to new. With order {2, 0, 1}, old row 2 goes to 0, row 0
    // to 1 and row 1 to 2.
    std::vector<int> newRow(order.size());
    for (size_t i = 0; i < order.size(); ++i)
        newRow[size_t(order[i])] = int(i);
    // Each row moved straight to its new place, a cycle of places at a time: the spare rows after the
    // listed ones stay where they are.
    std::vector<bool> placed(order.size(), false);
    for (size_t start = 0; start < order.size(); ++start) {
        if (placed[start] || size_t(order[start]) == start)
            continue;
        // The first record of a cycle is lifted out to free its place. With order {2, 0, 1}, old
        // row 2 moves to place 0, old row 1 to place 2, and the lifted row 0 lands in place 1.
        StoryListRow first = std::move(m_rows[start]);
        size_t at = start;
        for (size_t from = size_t(order[at]); from != start; from = size_t(order[at])) {
            m_rows[at] = std::move(m_rows[from]);
            placed[at] = true;
            at = from;
        }
        m_rows[at] = std::move(first);
        placed[at] = true;
    }
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    for (const QModelIndex &index : before)
        after << this->index(newRow[size_t(index.row())], index.column());
    // Current row and selection are held as persistent indexes, which must point to the new rows
    // before layoutChanged is sent.
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    // Removal comes after the layout change, so views drop the refused rows as an ordinary
    // removal.
    truncate(keptCount);
}

void StoryListModel::replace(int row, StoryListRow &&record)
{
    if (row < 0 || row >= rowCount())
        return;
    record.fitted = -1;
    m_rows[size_t(row)] = std::move(record);
    rowsChanged(row, row);
}

bool StoryListModel::setRead(int row, bool read)
{
    // The row must be a listed one; it is not checked here. The result tells the caller whether
    // anything changed and needs announcing.
    StoryListRow &record = m_rows[size_t(row)];
    if (record.read == read)
        return false;
    record.read = read;
    record.fitted = -1;
    return true;
}

void StoryListModel::rowsChanged(int first, int last)
{
    // An empty list gives last as -1, so callers may pass rowCount() - 1 without a check.
    if (first <= last)
        emit dataChanged(index(first, 0), index(last, kColumnCount - 1));
}

QString StoryListModel::shownTitle(const StoryListRow &record)
{
    return TextFunctions::ProperCase(record.title);
}

// The title is cut for the font it is drawn in, so that the view never has to cut it again.
int StoryListModel::fittedLength(const StoryListRow &record) const
{
    // Only the length is cached, in a mutable field, so that const calls such as data() can fill
    // it in.
    if (record.fitted < 0)
        record.fitted =
            int(FitTextToWidth(record.read ? m_metrics : m_boldMetrics, shownTitle(record), m_titleWidth).size());
    return record.fitted;
}

void StoryListModel::refitAll()
{
    // Spare rows can be skipped, since overwrite resets the fitted length of each record it puts
    // in.
    for (int row = 0; row < m_count; ++row)
        m_rows[size_t(row)].fitted = -1;
    rowsChanged(0, rowCount() - 1);
}

void StoryListModel::setFont(const QFont &font)
{
    m_font = font;
    m_boldFont = font;
    m_boldFont.setBold(true);
    m_underlinedFont = m_font;
    m_underlinedFont.setUnderline(true);
    m_underlinedBoldFont = m_boldFont;
    m_underlinedBoldFont.setUnderline(true);
    m_metrics = QFontMetrics(m_font);
    m_boldMetrics = QFontMetrics(m_boldFont);
    // The date width was measured in the old font; widestDateWidth measures again when next asked.
    m_widestDate = -1;
    refitAll();
}

void StoryListModel::setTitleWidth(int pixels)
{
    if (pixels == m_titleWidth)
        return;
    m_titleWidth = pixels;
    // Titles were cut to the old width: cut them again from the whole title.
    refitAll();
}

void StoryListModel::setDoubleHeight(bool doubleHeight)
{
    if (doubleHeight == m_doubleHeight)
        return;
    // The fitted length depends on font and width alone, so a redraw is enough here.
    m_doubleHeight = doubleHeight;
    rowsChanged(0, rowCount() - 1);
}

void StoryListModel::setShowCreated(bool created)
{
    if (created == m_showCreated)
        return;
    // Only the date shown changes; the rows keep their order until sortByDate is called.
    m_showCreated = created;
    rowsChanged(0, rowCount() - 1);
}

quint16 StoryListModel::pictureIndex(const QIcon &picture)
{
    const auto found = m_pictureIndexes.constFind(picture.cacheKey());
    if (found != m_pictureIndexes.cend())
        return *found;
    // Pictures are never removed, so the indexes held in rows stay valid. The 16-bit index has
    // room for 65536 distinct pictures.
    const quint16 index = quint16(m_pictures.size());
    m_pictures.push_back(picture);
    m_pictureIndexes.insert(picture.cacheKey(), index);
    return index;
}
