// The bulletin editor's rows: the lock boxes, the rebuild, the row writer, rewriting and reloading the
// items, and the selection.

#include "controls/bulletin/uBulletin.h"

#include "common/TimeFunctions.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsAudio.h"
#include "newsmodel/cNewsBulletin.h"
#include "newsmodel/cNewsStory.h"
#include "platform/playout/HDItemList.h"
#include "platform/playout/PlayoutMediaItem.h"

#include <QApplication>
#include <QTreeWidget>

namespace {

// Column 0 holds the title, the icon and the lock box.
constexpr int kCartsColumn = 1;
constexpr int kCartDurationColumn = 2;

// Builds the key kept in a row's user data from its position: 3 gives "b3".
QString rowKey(int index)
{
    return QStringLiteral("b") + QString::number(index);
}

} // namespace

// Positions count from 1 as in the bulletin, while the tree counts from 0, so row 1 is top-level
// item 0. Anything out of range gives null, which callers use as "no such row".
QTreeWidgetItem *uBulletin::row(int index) const
{
    return index >= 1 && index <= lvwItems->topLevelItemCount() ? lvwItems->topLevelItem(index - 1) : nullptr;
}

// The reverse of row(). A null row gives 0, and so does a row that is not in the list, because Qt
// answers -1 for it. The cast is needed as Qt's lookup takes a non-const pointer; the row is not
// changed.
int uBulletin::indexOf(const QTreeWidgetItem *row) const
{
    return row ? lvwItems->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(row)) + 1 : 0;
}

// Reads the list's own selection, which can differ from m_selectedIndex, the position last passed
// to lvwItems_ItemClick.
int uBulletin::selectedRowIndex() const
{
    const QList<QTreeWidgetItem *> selected = lvwItems->selectedItems();
    return selected.isEmpty() ? 0 : indexOf(selected.first());
}

std::shared_ptr<iNewsItem> uBulletin::SelectedItem() const
{
    const int index = selectedRowIndex();
    return index > 0 ? clsBulletin->NewsItem(qint16(index)) : nullptr;
}

void uBulletin::UpdateBulletinType()
{
    if (!clsBulletin)
        return;
    // Lock boxes belong to templates open in editor mode. DisplayBulletinItem and
    // lvwItems_ItemCheck read this flag, so it is set before the rows are written.
    m_checkBoxes = clsBulletin->BulletinType() == btTemplate && m_editorMode;
    // Keeps lvwItems_ItemCheck from taking the states written below for the user's clicks.
    m_writingRow = true;
    for (int index = 1; index <= lvwItems->topLevelItemCount(); ++index) {
        QTreeWidgetItem *shown = row(index);
        const std::shared_ptr<iNewsItem> item = clsBulletin->NewsItem(qint16(index));
        // A row without check state data shows no box.
        if (m_checkBoxes)
            shown->setCheckState(0, item && item->Locked() ? Qt::Checked : Qt::Unchecked);
        else
            shown->setData(0, Qt::CheckStateRole, QVariant());
    }
    m_writingRow = false;
}

// Rebuilds the whole list from the bulletin. Earlier row pointers are invalid afterwards, and the
// old selection is gone.
void uBulletin::UpdateDisplay()
{
    logStart("UpdateDisplay");
    lvwItems->clear();
    // clear() has deleted the marked row; a pointer left here would make the next setDropHighlight
    // paint a deleted row.
    m_dropHighlight = nullptr;
    m_selectedIndex = 0;
    showTitle(clsBulletin->Title());
    for (qint16 index = 1; index <= clsBulletin->NumberItems(); ++index) {
        const std::shared_ptr<iNewsItem> item = clsBulletin->NewsItem(index);
        if (!item)
            continue;
        auto *added = new QTreeWidgetItem(lvwItems);
        added->setData(0, Qt::UserRole, rowKey(index));
        DisplayBulletinItem(item, added);
    }
    if (QTreeWidgetItem *selected = row(selectedRowIndex())) {
        lvwItems_ItemClick(selected);
    } else {
        logLine(QStringLiteral("RaisingEvent ItemSelected(0)"));
        // Position 0 tells the host that nothing is selected, and the background returns to the
        // application's colour in case the last row had turned it yellow.
        emit ItemSelected(0);
        setListBackground(QApplication::palette(lvwItems).color(QPalette::Base));
    }
    UpdateBulletinLength();
    logFinish("UpdateDisplay");
}

// Writes one item into one row. A null item or row is ignored, so callers can pass on the results
// of NewsItem() and row() unchecked.
void uBulletin::DisplayBulletinItem(const std::shared_ptr<iNewsItem> &item, QTreeWidgetItem *row)
{
    if (!item || !row)
        return;
    m_writingRow = true;
    // Without lock boxes the state is left unset, since setting it would make a box appear.
    if (m_checkBoxes)
        row->setCheckState(0, item->Locked() ? Qt::Checked : Qt::Unchecked);
    row->setText(0, item->Title().isEmpty() ? QStringLiteral("<--Empty-->") : item->Title());
    switch (item->ItemType()) {
    case nitStory: {
        row->setIcon(0, imgList16.Icon(QStringLiteral("page")));
        const auto story = std::dynamic_pointer_cast<cNewsStory>(item);
        const HDItemList *carts = story ? story->HDItems() : nullptr;
        const int count = carts ? carts->Count() : 0;
        // The texts are cleared because the row may have shown another item with carts before.
        if (count == 0) {
            row->setText(kCartsColumn, QString());
            row->setText(kCartDurationColumn, QString());
        } else {
            const std::shared_ptr<PlayoutMediaItem> first = carts->Item(1).MediaItem;
            // A single cart shows its media ID, more show their number: three carts give "3
            // carts". The duration beside it is the total of them all.
            row->setText(kCartsColumn, count == 1 ? (first ? first->MediaId() : QString())
                                                  : QString::number(count) + QStringLiteral(" carts"));
            row->setText(kCartDurationColumn, TimeFunctions::DurationText(carts->TotalLength(), 3));
        }
        break;
    }
    case nitAudio: {
        row->setIcon(0, imgList16.Icon(QStringLiteral("waveform")));
        const auto audio = std::dynamic_pointer_cast<cNewsAudio>(item);
        const std::shared_ptr<PlayoutMediaItem> media = audio ? audio->MediaItem() : nullptr;
        row->setText(kCartsColumn, media ? media->MediaId() : QString());
        row->setText(kCartDurationColumn, media ? TimeFunctions::DurationText(media->Length(1), 3) : QString());
        break;
    }
    case nitBulletin:
        row->setIcon(0, imgList16.Icon(QStringLiteral("clipboardclock")));
        row->setText(kCartsColumn, QString());
        break;
    default:
        break;
    }
    m_writingRow = false;
}

// A valid position rewrites that one row and returns without updating the length. Position 0
// rewrites the existing rows and then updates the length; a position outside the list updates the
// length alone. No rows are added or removed here.
void uBulletin::RefreshDisplay(qint16 Index)
{
    const int rows = lvwItems->topLevelItemCount();
    if (Index >= 1 && Index <= rows) {
        DisplayBulletinItem(clsBulletin->NewsItem(Index), row(Index));
        return;
    }
    if (Index == 0)
        for (int index = 1; index <= rows; ++index)
            DisplayBulletinItem(clsBulletin->NewsItem(qint16(index)), row(index));
    clsBulletin->UpdateLength();
}

// Reads the stories and audio items again from the database and puts the new objects into the
// bulletin, unlike mnuRefreshStory_Click, which changes only the row.
void uBulletin::RefreshBulletin()
{
    logStart("RefreshBulletin");
    if (!mclsDatabase) {
        logExit("RefreshBulletin", QStringLiteral("No VEDatabase"));
        return;
    }
    for (qint16 index = 1; index <= clsBulletin->NumberItems(); ++index) {
        const std::shared_ptr<iNewsItem> item = clsBulletin->NewsItem(index);
        if (!item)
            continue;
        std::shared_ptr<iNewsItem> fresh;
        if (item->ItemType() == nitStory) {
            const auto old = std::dynamic_pointer_cast<cNewsStory>(item);
            // The amends are taken from the old object and set on the new one, since the old
            // object is about to be replaced.
            const QString amends = old ? old->BulletinAmends() : QString();
            if (const std::shared_ptr<cNewsStory> story = mclsDatabase->GetStory(item->Reference())) {
                story->SetBulletinAmends(amends);
                fresh = story;
            }
        } else if (item->ItemType() == nitAudio) {
            fresh = mclsDatabase->GetAudio(item->Reference());
        }
        // An item of another type, or one whose record could not be read, keeps its present object
        // and row.
        if (!fresh)
            continue;
        clsBulletin->SetNewsItem(index, fresh);
        DisplayBulletinItem(fresh, row(index));
    }
    UpdateBulletinLength();
    // Raised again for the same position, because the object behind it may now be a different one.
    if (m_selectedIndex != 0) {
        logLine(QStringLiteral("RaisingEvent ItemSelected(") + QString::number(m_selectedIndex) + QStringLiteral(")"));
        emit ItemSelected(qint16(m_selectedIndex));
    }
    logFinish("RefreshBulletin");
}

// Selection ----------------------------------------------------------------------------------------------

void uBulletin::lvwItems_ItemClick(QTreeWidgetItem *clicked)
{
    if (!clicked)
        return;
    // The clicked row sets the position reported to the host, while the bold font below follows
    // the list's own selection.
    m_selectedIndex = indexOf(clicked);
    const QTreeWidgetItem *selected = row(selectedRowIndex());
    for (int index = 1; index <= lvwItems->topLevelItemCount(); ++index) {
        QTreeWidgetItem *shown = row(index);
        for (int column = 0; column < lvwItems->columnCount(); ++column) {
            QFont font = shown->font(column);
            font.setBold(shown == selected);
            shown->setFont(column, font);
        }
    }
    // Outside editor mode, a yellow background shows that the last row is the one selected; any
    // other row brings the normal colour back.
    if (!m_editorMode)
        setListBackground(m_selectedIndex == lvwItems->topLevelItemCount()
                              ? QColor(255, 255, 0)
                              : QApplication::palette(lvwItems).color(QPalette::Base));
    logLine(QStringLiteral("RaisingEvent ItemSelected(") + QString::number(m_selectedIndex) + QStringLiteral(")"));
    emit ItemSelected(qint16(m_selectedIndex));
}

// Selects a row from code; a position without a row is ignored.
void uBulletin::SelectItem(qint16 Index)
{
    QTreeWidgetItem *chosen = row(Index);
    if (!chosen)
        return;
    lvwItems->setCurrentItem(chosen);
    // The selection has to be in place before lvwItems_ItemClick runs, because that reads it to
    // choose the bold row.
    chosen->setSelected(true);
    lvwItems->scrollToItem(chosen);
    lvwItems_ItemClick(chosen);
}

void uBulletin::setListBackground(const QColor &colour)
{
    // Works on a copy of the list's present palette, so the other colours keep their values.
    QPalette palette = lvwItems->palette();
    palette.setColor(QPalette::Base, colour);
    lvwItems->setPalette(palette);
}
