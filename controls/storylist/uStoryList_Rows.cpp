// What one row of the story list shows, the single-row refresh, the read display, and how the list
// follows the database's events and its poll timer.

#include "controls/storylist/uStoryList.h"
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

constexpr qint32 kWindowBackground = platform::CategoryItem::SystemWindow;

bool dateUnset(const QDateTime &date)
{
    return !date.isValid() || date <= TimeFunctions::ZeroDate();
}

int typeIndex(qint32 itemType)
{
    return itemType == nitStory ? 0 : itemType == nitAudio ? 1 : itemType == nitBulletin ? 2 : -1;
}

} // namespace

StoryListRow uStoryList::rowFromRecord(StoryListRecord &source)
{
    StoryListFill *fill = m_fill.get();
    StoryListRow record;
    const qint32 type = m_selectedCategoryType;
    record.reference = source.reference;

    // Category and priority nodes.
    const platform::CategoryItem *category = nullptr;
    const platform::CategoryItem *priority = nullptr;
    const qint16 categoryNumber = source.category;
    if (categoryNumber != 0 && mclsDatabase && (type == nitStory || type == nitAudio)) {
        const auto categories = type == nitStory ? mclsDatabase->StoryCategories() : mclsDatabase->AudioCategories();
        if (categories)
            category = categories->FindItem(categoryNumber);
    }
    qint16 priorityNumber = 0;
    if (type == nitStory) {
        priorityNumber = source.priority;
        if (priorityNumber != 0 && mclsDatabase) {
            if (const auto priorities = mclsDatabase->StoryPriorities())
                priority = priorities->FindItem(priorityNumber);
        }
    }

    // Picture.
    const bool locked = type == nitStory && (source.flags & sfLocked) != 0;
    if (locked) {
        record.icon = ui.rows->pictureIndex(ui.picLocked);
    } else if (type == nitBulletin) {
        record.icon = ui.rows->pictureIndex(ui.picClipboard);
    } else {
        // A fill's rows of one category share its picture: found once a fill.
        const auto known = fill ? fill->categoryPictures.constFind(categoryNumber) : QHash<qint16, quint16>::const_iterator();
        if (fill && known != fill->categoryPictures.cend()) {
            record.icon = *known;
        } else {
            record.icon = ui.rows->pictureIndex(categoryIcon(
                category, type == nitStory ? QStringLiteral("scat") : QStringLiteral("acat"), type == nitStory ? ui.picPage : ui.picWaveform));
            if (fill)
                fill->categoryPictures.insert(categoryNumber, record.icon);
        }
    }

    // Title and date.
    // The texts are moved, not shared: a shared text counts its users across the threads' caches.
    record.title = std::move(source.title);
    if (!rowDateUnset(source.created))
        record.created = source.created;
    if (!rowDateUnset(source.modified))
        record.modified = source.modified;
    record.read = isItemReadAt(record.reference, ui.rows->shownDate(record), fill ? fill->now : m_clock());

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
        for (const QStringView part : QStringTokenizer(references, QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString reference = part.toString();
            if (++count == 1)
                first = reference;
            if (mclsDatabase && mclsDatabase->AudioInCaptureAudioRange(reference))
                record.inCaptureRange = true;
        }
        if (count == 1)
            record.media = first.remove(QLatin1Char('"'));
        else if (count > 1)
            record.media = QString::number(count) + QStringLiteral(" carts");
    } else if (type == nitAudio) {
        record.media = std::move(source.hdReference);
        if (!record.media.isEmpty() && mclsDatabase)
            record.inCaptureRange = mclsDatabase->AudioInCaptureAudioRange(record.media);
    } else if (type == nitBulletin) {
        record.media = QStringLiteral("(n/a)");
    }

    // Colours.
    qint32 back = kWindowBackground;
    const bool categoryColours = fill ? fill->categoryColours
                                      : mclsCurrentUser && mclsCurrentUser->Preferences().CategoryColours();
    if (category && categoryColours)
        back = category->BackColour();
    else if (priority)
        back = priority->BackColour();
    if (priority && priorityNumber >= 2)
        back = priority->BackColour();
    if (back == 0)
        back = kWindowBackground;
    // A fill's rows share a few colours: each one's text colour is worked out once a fill, since
    // weighing the contrast of every row cost more than the rest of the row.
    std::pair<QRgb, QRgb> colours;
    const auto known = fill ? fill->rowColours.constFind(back) : QHash<qint32, std::pair<QRgb, QRgb>>::const_iterator();
    if (fill && known != fill->rowColours.cend()) {
        colours = *known;
    } else {
        colours = {ColourFromValue(back, palette()).rgb(),
                   ColourFromValue(GeneralFunctions::TextColourFor(back), palette()).rgb()};
        if (fill)
            fill->rowColours.insert(back, colours);
    }
    const QColor backColour = QColor::fromRgb(colours.first);
    QColor foreColour = QColor::fromRgb(colours.second);
    if (type == nitStory && source.hasHighlightWords && mclsDatabase
        && mclsDatabase->Settings() && mclsDatabase->Settings()->StoryHighlightFont()) {
        const QColor highlight = ColourFromValue(mclsDatabase->Settings()->StoryHighlightFont()->TextColour(), palette());
        foreColour = readableHighlight(highlight, backColour);
        record.highlight = true;
    }
    record.back = backColour.rgb();
    record.fore = foreColour.rgb();
    return record;
}

void uStoryList::FillItemRow(int Row, const platform::DbRecordset &rs)
{
    if (Row < 1 || Row >= gridRows() || rs.eof())
        return;
    prepareRows();
    StoryListRecord source = StoryListRecord::read(rs, StoryListColumns::of(rs));
    ui.rows->replace(Row - 1, rowFromRecord(source));
    setRowHeights(Row - 1, Row - 1);
}

// What the cells are shown against: today's date, the window's text colour and the title width.
void uStoryList::prepareRows()
{
    ui.rows->setToday(TimeFunctions::UtcToLocal(m_clock()).date());
    ui.rows->setShowCreated(m_sortMode == 1);
    m_zeroDateMsecs = TimeFunctions::ZeroDate().toMSecsSinceEpoch();
    ui.rows->setWindowText(ColourFromValue(platform::CategoryItem::SystemWindowText, palette()).rgb());
    ui.rows->setTitleWidth(ui.grdItems->columnWidth(StoryListModel::kTitleColumn) - pixelsX(120));
}

// Double-height rows are twice the grid's single-line height; the others keep that height.
void uStoryList::setRowHeights(int first, int last)
{
    const int single = ui.grdItems->verticalHeader()->defaultSectionSize();
    const int height = m_doubleHeightRows ? 2 * single : single;
    for (int row = first; row <= last; ++row) {
        if (ui.grdItems->rowHeight(row) != height)
            ui.grdItems->setRowHeight(row, height);
    }
}

// Highlight words must stand out on every row colour, also where the highlight is the row's own colour.
QColor uStoryList::readableHighlight(const QColor &highlight, const QColor &back)
{
    const quint64 key = (quint64(highlight.rgb()) << 32) | back.rgb();
    auto found = m_highlightColours.constFind(key);
    if (found == m_highlightColours.cend())
        found = m_highlightColours.insert(key, ReadableColourOn(highlight, back).rgb());
    return QColor::fromRgb(*found);
}

QIcon uStoryList::categoryIcon(const platform::CategoryItem *node, const QString &prefix, const QIcon &fallback)
{
    if (!node)
        return fallback;
    const QString key = node->IconReference().isEmpty() ? prefix + QString::number(node->ItemNumber())
                                                        : node->IconReference();
    const QString cacheKey = key + QLatin1Char('i');
    if (const auto cached = m_iconCache.constFind(cacheKey); cached != m_iconCache.cend())
        return *cached;
    const ImageListImage *image = ui.imgCatIcons.Find(key);
    if (!image || image->Picture.isNull())
        return fallback;
    const QIcon icon(QPixmap::fromImage(image->Picture));
    m_iconCache.insert(cacheKey, icon);
    return icon;
}

// The zero date (local midnight of 30 Dec 1899) or earlier, or none: worked out against the instant
// of the zero date taken once a fill, so that no row's date needs the time zone.
bool uStoryList::rowDateUnset(const QDateTime &date) const
{
    return !date.isValid() || date.toMSecsSinceEpoch() <= m_zeroDateMsecs;
}

bool uStoryList::IsItemRead(qint32 Reference, const QDateTime &ItemDate) const
{
    return isItemReadAt(Reference, ItemDate, m_clock());
}

bool uStoryList::isItemReadAt(qint32 Reference, const QDateTime &ItemDate, const QDateTime &now) const
{
    if (rowDateUnset(ItemDate) || Reference == 0)
        return true;
    if (!mclsCurrentUser || ItemDate.secsTo(now) > m_readStatusWindow)
        return true;
    return mclsCurrentUser->IsStoryRead(Reference);
}

void uStoryList::UpdateStoriesReadDisplay()
{
    if (!mclsCurrentUser)
        return;
    const int current = gridRow();
    const QScopedValueRollback<bool> placing(m_placingRow, true);
    for (int row = 0; row < ui.rows->rowCount(); ++row) {
        const StoryListRow &record = ui.rows->row(row);
        const QDateTime &date = ui.rows->shownDate(record);
        ui.rows->setRead(row, date.isValid() ? IsItemRead(record.reference, date) : true);
    }
    ui.rows->rowsChanged(0, ui.rows->rowCount() - 1);
    setGridRow(current);
}

void uStoryList::UpdateItemRow(qint32 Reference, int Row)
{
    if (!mclsDatabase || Reference <= 0)
        return;
    const int current = gridRow();
    std::optional<platform::DbRecordset> rs;
    if (m_selectedCategoryType == nitStory)
        rs = mclsDatabase->GetStoryDisplayRS(Reference);
    else if (m_selectedCategoryType == nitAudio)
        rs = mclsDatabase->GetAudioDisplayRS(Reference);
    else if (m_selectedCategoryType == nitBulletin)
        rs = mclsDatabase->GetBulletinDisplayRS(Reference);
    if (rs)
        FillItemRow(Row, *rs);
    setGridRow(current);
    if (current >= 1)
        grdItems_EnterCell();
    bool changed[3];
    refreshLastItemRecord(false, changed);
}

int uStoryList::findRow(qint32 Reference) const
{
    for (int row = 0; row < ui.rows->rowCount(); ++row) {
        if (ui.rows->row(row).reference == Reference)
            return row + 1;
    }
    return 0;
}

void uStoryList::onItemSaved(enNewsItemType type, qint32 Reference)
{
    if (!m_updateOnItemChange || type != m_selectedCategoryType)
        return;
    // A fill may have read the item before it changed, or not yet: its rows are read again after it.
    if (m_fill)
        m_refillAgain = true;
    if (const int row = findRow(Reference))
        UpdateItemRow(Reference, row);
    else
        UpdateDisplay();
}

void uStoryList::onStorySaved(qint32 Reference)
{
    onItemSaved(nitStory, Reference);
}

void uStoryList::onAudioSaved(qint32 Reference)
{
    onItemSaved(nitAudio, Reference);
}

void uStoryList::onBulletinSaved(qint32 Reference)
{
    onItemSaved(nitBulletin, Reference);
}

void uStoryList::onItemDeleted(enNewsItemType NewsItemType, qint32 Reference)
{
    if (!m_updateOnItemChange || NewsItemType != m_selectedCategoryType)
        return;
    if (m_fill)
        m_refillAgain = true;
    if (findRow(Reference))
        UpdateDisplay();
}

void uStoryList::timerUpdateList_Timer()
{
    if (!mclsDatabase || !mclsDatabase->DatabaseInfo())
        return;
    QDateTime filed[3];
    for (int i = 0; i < 3; ++i) {
        filed[i] = mclsDatabase->GetLastItemFiled(kListedItemTypes[i]);
        if (dateUnset(filed[i]))
            mclsDatabase->SetLastItemFiled(kListedItemTypes[i], TimeFunctions::UtcToLocal(m_clock()));
    }
    qint32 before[3];
    std::copy(std::begin(m_lastItemReference), std::end(m_lastItemReference), std::begin(before));
    const int shown = typeIndex(m_selectedCategoryType);
    // The filed time is kept to the second, so an item filed in the same second as the last one seen
    // leaves it unchanged: the type's highest reference tells that case apart. And the time only rises:
    // one written by a clock ahead of the others would hide every change until that time came, which the
    // type's change mark, new at every change, shows all the same.
    if (shown >= 0 && !dateUnset(filed[shown]) && filed[shown] == m_lastItemFiled[shown]
        && mclsDatabase->GetLastItemReference(kListedItemTypes[shown]) == m_lastItemReference[shown]
        && mclsDatabase->GetLastItemChange(kListedItemTypes[shown]) == m_lastItemChange[shown])
        return;
    const QPointer<uStoryList> alive(this);
    UpdateDisplay();
    if (!alive)
        return;
    bool changed[3];
    for (int i = 0; i < 3; ++i)
        changed[i] = m_lastItemReference[i] != before[i];
    if (changed[0] || changed[1] || changed[2])
        emit NewContentAvailable(changed[0], changed[1], changed[2]);
}

void uStoryList::ScrollToTop()
{
    if (ui.rows->rowCount() > 0)
        // By the title: a view does not scroll to a cell of a hidden column (the reference's).
        ui.grdItems->scrollTo(ui.rows->index(0, StoryListModel::kTitleColumn), QAbstractItemView::PositionAtTop);
}

void uStoryList::ScrollToBottom()
{
    if (ui.rows->rowCount() > 0)
        ui.grdItems->scrollTo(ui.rows->index(ui.rows->rowCount() - 1, StoryListModel::kTitleColumn),
                           QAbstractItemView::PositionAtTop);
}

void uStoryList::ResetDisplay()
{
    {
        const QScopedValueRollback<bool> updating(m_updating, true);
        ui.comboDateRange->setCurrentIndex(0);
    }
    SetCategory(nitStory, 0, true);
}
