#pragma once

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QIcon>
#include <QRgb>
#include <QString>

class StoryListContext;
struct StoryListRecord;
struct StoryListRow;
struct StoryListWidgets;
namespace platform {
class CategoryItem;
class DbRecordset;
}

// The story list's rows: what one row shows (its picture, title, dates, media, colours and read state),
// the single-row refresh, the read display, and the grid's rows as the control counts them (0 the
// header, 1 the first item).
class StoryListRows
{
public:
    explicit StoryListRows(StoryListContext &context);

    StoryListRow rowFromRecord(StoryListRecord &source);   // takes its texts
    // What the cells are shown against: today's date, the window's text colour and the title width.
    void prepareRows(qint32 sortMode);
    // Double-height rows are twice the grid's single-line height; the others keep that height.
    void setRowHeights(int first, int last);
    void UpdateItemRow(qint32 Reference, int Row);
    void UpdateStoriesReadDisplay();
    bool IsItemRead(qint32 Reference, const QDateTime &ItemDate) const;
    void SetReadStatusWindow(qint32 seconds) { m_readStatusWindow = seconds; }
    // The grid row of the reference, 0 when it is not listed.
    int findRow(qint32 Reference) const;
    void ScrollToTop();
    void ScrollToBottom();

    int gridRows() const;
    int gridRow() const;
    void clearRows();
    void setGridRow(int row);
    // The row under a position of the grid's viewport becomes the current one.
    void GridRowAtY(double y);
    // True while the list moves the grid's current row itself: no user's choice.
    bool PlacingRow() const { return m_placingRow; }
    bool &placingRowFlag() { return m_placingRow; }

private:
    void FillItemRow(int Row, const platform::DbRecordset &rs);
    bool rowDateUnset(const QDateTime &date) const;
    // IsItemRead against the clock reading now.
    bool isItemReadAt(qint32 Reference, const QDateTime &ItemDate, const QDateTime &now) const;
    QColor readableHighlight(const QColor &highlight, const QColor &back);
    QIcon categoryIcon(const platform::CategoryItem *node, const QString &prefix, const QIcon &fallback);

    StoryListContext &m_context;
    StoryListWidgets &m_ui;
    bool m_placingRow = false;
    qint32 m_readStatusWindow = 1800;
    qint64 m_zeroDateMsecs = 0;   // the zero date's instant, taken again at every fill
    QHash<QString, QIcon> m_iconCache;
    QHash<quint64, QRgb> m_highlightColours;   // highlight and back colour -> the highlight drawn
};
