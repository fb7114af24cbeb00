// What one row of the story list shows, the single-row refresh, the read display, and how the list
// follows the database's events and its poll timer.

#include "controls/storylist/uStoryList.h"
#include "controls/storylist/StoryListQuery.h"

#include "common/ColourValue.h"
#include "common/CommonHelpers.h"
#include "common/GeneralFunctions.h"
#include "common/TextFunctions.h"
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
#include <QTableWidget>
#include <QTimer>

namespace {

constexpr qint32 kWindowBackground = platform::CategoryItem::SystemWindow;
constexpr qint32 kWindowText = platform::CategoryItem::SystemWindowText;
constexpr qint32 kYellow = 65535;

QString textField(const platform::DbRecordset &rs, const char *name)
{
    return rs.value(QString::fromLatin1(name)).toString();
}

// A stored UTC date as local time; invalid for Null.
QDateTime localDate(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return {};
    QDateTime date = value.typeId() == QMetaType::QDateTime ? value.toDateTime()
                                                            : platform::DbDialect::dateFromText(value.toString());
    if (!date.isValid())
        return {};
    // The stored clock readings are UTC, however the driver marked them.
    date = QDateTime(date.date(), date.time(), Qt::UTC);
    return TimeFunctions::UtcToLocal(date);
}

bool dateUnset(const QDateTime &date)
{
    return !date.isValid() || date <= TimeFunctions::ZeroDate();
}

int typeIndex(qint32 itemType)
{
    return itemType == nitStory ? 0 : itemType == nitAudio ? 1 : itemType == nitBulletin ? 2 : -1;
}

} // namespace

void uStoryList::FillItemRow(int Row, const platform::DbRecordset &rs)
{
    if (Row < 1 || Row >= gridRows() || rs.eof())
        return;
    if (m_doubleHeightRows)
        grdItems->setRowHeight(Row - 1, 2 * grdItems->verticalHeader()->defaultSectionSize());
    else
        grdItems->setRowHeight(Row - 1, grdItems->verticalHeader()->defaultSectionSize());

    const qint32 type = m_selectedCategoryType;
    const qint32 reference = rs.value(QStringLiteral("Reference")).toInt();
    cell(Row, 0, true)->setText(QString::number(reference));

    // Category and priority nodes.
    const platform::CategoryItem *category = nullptr;
    const platform::CategoryItem *priority = nullptr;
    const qint16 categoryNumber = qint16(rs.value(QStringLiteral("Category")).toInt());
    if (categoryNumber != 0 && mclsDatabase) {
        if (type == nitStory && mclsDatabase->StoryCategories())
            category = mclsDatabase->StoryCategories()->FindItem(categoryNumber);
        else if (type == nitAudio && mclsDatabase->AudioCategories())
            category = mclsDatabase->AudioCategories()->FindItem(categoryNumber);
    }
    qint16 priorityNumber = 0;
    if (type == nitStory) {
        priorityNumber = qint16(rs.value(QStringLiteral("Priority")).toInt());
        if (priorityNumber != 0 && mclsDatabase && mclsDatabase->StoryPriorities())
            priority = mclsDatabase->StoryPriorities()->FindItem(priorityNumber);
    }

    // Icon.
    QIcon icon;
    const bool locked = type == nitStory && (rs.value(QStringLiteral("Flags")).toInt() & sfLocked) != 0;
    if (locked)
        icon = picLocked;
    else if (type == nitBulletin)
        icon = picClipboard;
    else
        icon = categoryIcon(category, type == nitStory ? QStringLiteral("scat") : QStringLiteral("acat"),
                            type == nitStory ? picPage : picWaveform);
    QTableWidgetItem *iconCell = cell(Row, 1, true);
    iconCell->setIcon(icon);

    // Title and date.
    const QString title = TextFunctions::ProperCase(textField(rs, "Title"));
    QString secondLine;
    const QDateTime itemDate = localDate(rs.value(m_sortMode == 1 ? QStringLiteral("Created")
                                                                  : QStringLiteral("LastModified")));
    QTableWidgetItem *dateCell = cell(Row, 2, true);
    QTableWidgetItem *serialCell = cell(Row, 9, true);
    bool read = true;
    if (dateUnset(itemDate)) {
        dateCell->setText(QString());
        serialCell->setText(QString());
        serialCell->setData(Qt::UserRole, QVariant());
    } else {
        const QLocale locale;
        const QDate today = TimeFunctions::UtcToLocal(m_clock()).date();
        if (itemDate.date() == today)
            dateCell->setText(locale.toString(itemDate, QStringLiteral("HH:mm")));
        else if (itemDate.date().daysTo(today) <= 7)
            dateCell->setText(locale.toString(itemDate, QStringLiteral("ddd HH:mm")));
        else
            dateCell->setText(locale.toString(itemDate, QStringLiteral("dd/MM HH:mm")));
        if (m_doubleHeightRows)
            secondLine = locale.toString(itemDate, QStringLiteral("ddd dd MMM HH:mm"));
        read = IsItemRead(reference, itemDate);
        serialCell->setText(TimeFunctions::FormatDate(itemDate, QStringLiteral("General Date"), dlSystem));
        // The read display works from the date itself, never from its text.
        serialCell->setData(Qt::UserRole, itemDate);
    }
    QTableWidgetItem *titleCell = cell(Row, 4, true);
    titleCell->setData(Qt::UserRole, title);
    titleCell->setData(Qt::UserRole + 1, secondLine);
    fitTitle(Row);

    if (type == nitStory) {
        cell(Row, 5, true)->setText(textField(rs, "Author"));
        cell(Row, 6, true)->setText(textField(rs, "ApprovedBy"));
        cell(Row, 7, true)->setText(textField(rs, "Used"));
    }

    // Media cell and the capture-range mark.
    bool inCaptureRange = false;
    QString media;
    if (type == nitStory) {
        const QString references = textField(rs, "HDReferences");
        QStringList parts;
        for (const QString &part : references.split(QLatin1Char(','))) {
            if (part.isEmpty())
                continue;
            parts << part;
            if (mclsDatabase && mclsDatabase->AudioInCaptureAudioRange(part))
                inCaptureRange = true;
        }
        if (parts.size() == 1)
            media = QString(parts.first()).remove(QLatin1Char('"'));
        else if (parts.size() > 1)
            media = QString::number(parts.size()) + QStringLiteral(" carts");
    } else if (type == nitAudio) {
        media = textField(rs, "HDReference");
        if (!media.isEmpty() && mclsDatabase)
            inCaptureRange = mclsDatabase->AudioInCaptureAudioRange(media);
    } else if (type == nitBulletin) {
        media = QStringLiteral("(n/a)");
    }
    cell(Row, 8, true)->setText(media);

    // Colours.
    qint32 back = kWindowBackground;
    const bool categoryColours = mclsCurrentUser && mclsCurrentUser->Preferences().CategoryColours();
    if (category && categoryColours)
        back = category->BackColour();
    else if (priority)
        back = priority->BackColour();
    if (priority && priorityNumber >= 2)
        back = priority->BackColour();
    if (back == 0)
        back = kWindowBackground;
    qint32 fore = GeneralFunctions::TextColourFor(back);
    if (type == nitStory && rs.value(QStringLiteral("HasHighlightWords")).toInt() != 0 && mclsDatabase
        && mclsDatabase->Settings() && mclsDatabase->Settings()->StoryHighlightFont())
        fore = mclsDatabase->Settings()->StoryHighlightFont()->TextColour();

    const QColor backColour = ColourFromValue(back, palette());
    const QColor foreColour = ColourFromValue(fore, palette());
    for (int column = 0; column <= 7; ++column) {
        QTableWidgetItem *item = cell(Row, column, true);
        item->setBackground(backColour);
        item->setForeground(foreColour);
        QFont font = grdItems->font();
        font.setBold(!read);
        item->setFont(font);
    }
    QTableWidgetItem *mediaCell = cell(Row, 8, true);
    mediaCell->setBackground(ColourFromValue(inCaptureRange ? kYellow : back, palette()));
    mediaCell->setForeground(ColourFromValue(kWindowText, palette()));
}

// The title cut to the title column (less 120 twips) at the last word that fits, and in double-height
// rows the date line under it. The whole title stays in the cell's data, so a wider column shows more.
void uStoryList::fitTitle(int row)
{
    QTableWidgetItem *titleCell = cell(row, 4);
    if (!titleCell)
        return;
    QString text = FitTextToWidth(grdItems->font(), titleCell->data(Qt::UserRole).toString(),
                                  grdItems->columnWidth(4) - pixelsX(120));
    if (m_doubleHeightRows)
        text += QLatin1Char('\n') + titleCell->data(Qt::UserRole + 1).toString();
    titleCell->setText(text);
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
    const ImageListImage *image = imgCatIcons.Find(key);
    if (!image || image->Picture.isNull())
        return fallback;
    const QIcon icon(QPixmap::fromImage(image->Picture));
    m_iconCache.insert(cacheKey, icon);
    return icon;
}

bool uStoryList::IsItemRead(qint32 Reference, const QDateTime &ItemDate) const
{
    if (dateUnset(ItemDate) || Reference == 0)
        return true;
    if (!mclsCurrentUser || ItemDate.secsTo(m_clock()) > m_readStatusWindow)
        return true;
    return mclsCurrentUser->IsStoryRead(Reference);
}

void uStoryList::UpdateStoriesReadDisplay()
{
    if (!mclsCurrentUser)
        return;
    const int current = gridRow();
    m_updating = true;
    grdItems->setUpdatesEnabled(false);
    for (int row = 1; row < gridRows(); ++row) {
        const QTableWidgetItem *serial = cell(row, 9);
        const QDateTime date = serial ? serial->data(Qt::UserRole).toDateTime() : QDateTime();
        const bool read = date.isValid() ? IsItemRead(cellText(row, 0).toInt(), date) : true;
        for (int column = 0; column <= 7; ++column) {
            QTableWidgetItem *item = cell(row, column, true);
            if (item->font().bold() == read) {
                QFont font = item->font();
                font.setBold(!read);
                item->setFont(font);
            }
        }
    }
    setGridRow(current);
    grdItems->setUpdatesEnabled(true);
    m_updating = false;
}

void uStoryList::UpdateItemRow(qint32 Reference, int Row)
{
    if (!mclsDatabase || Reference <= 0)
        return;
    const int current = gridRow();
    grdItems->setUpdatesEnabled(false);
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
    grdItems->setUpdatesEnabled(true);
    if (current >= 1)
        grdItems_EnterCell();
    bool changed[3];
    refreshLastItemRecord(false, changed);
}

int uStoryList::findRow(qint32 Reference) const
{
    for (int row = 1; row < gridRows(); ++row) {
        if (cellText(row, 0).toInt() == Reference)
            return row;
    }
    return 0;
}

void uStoryList::onItemSaved(enNewsItemType type, qint32 Reference)
{
    if (!m_updateOnItemChange || type != m_selectedCategoryType)
        return;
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
    // leaves it unchanged: the type's highest reference tells that case apart.
    if (shown >= 0 && !dateUnset(filed[shown]) && filed[shown] == m_lastItemFiled[shown]
        && mclsDatabase->GetLastItemReference(kListedItemTypes[shown]) == m_lastItemReference[shown])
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
    if (gridRows() > 1)
        grdItems->scrollToItem(cell(1, 0, true), QAbstractItemView::PositionAtTop);
}

void uStoryList::ScrollToBottom()
{
    if (gridRows() > 1)
        grdItems->scrollToItem(cell(gridRows() - 1, 0, true), QAbstractItemView::PositionAtTop);
}

void uStoryList::ResetDisplay()
{
    m_updating = true;
    comboDateRange->setCurrentIndex(0);
    m_updating = false;
    SetCategory(nitStory, 0, true);
}
