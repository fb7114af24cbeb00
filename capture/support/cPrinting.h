#pragma once

#include "capture/support/PrintSurface.h"

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class QTreeWidget;

// Prints a list as a ruled table: a title line, a bold header row (repeated at the top of every page),
// then one row per item with its cells, each bold where the list shows it bold. The columns of positive
// width are scaled to fill the printable width together; rows flow onto as many pages as they need. A host
// tunes the output with the properties below and the four events, which are raised during PrintListView
// (connect them directly: their reference arguments are read back).
class cPrinting : public QObject
{
    Q_OBJECT
public:
    // Prints on surface; without one, on the system's default printer.
    explicit cPrinting(std::unique_ptr<PrintSurface> surface = {}, QObject *parent = nullptr);
    ~cPrinting() override;

    // Only Bold, Size and Underline of the two fonts are used: the header font for the title line, the
    // main font for everything after it.
    QFont HeaderFont;
    QFont MainFont;
    // Twips: the gap after every column, above every item row and below the header text.
    qint32 ColumnSpacing = 60;
    bool DrawVerticalLines = false;
    bool DrawHorizontalLines = false;

    // Prints the whole list (or only its selected items) as one document. False without a list, or when
    // printing failed: GetLastError then tells why, and the document is dropped rather than left open.
    bool PrintListView(QTreeWidget *list, const QString &title, bool onlySelected);
    // Ends the page; while a list is held (during a run, or after one that failed) its header row is then
    // printed at the top of the new page. A host may call it from an event to force a break.
    void NewPage();
    // Why the last PrintListView that failed failed; "" after one that succeeded.
    QString GetLastError() const { return m_lastError; }

signals:
    // Once per column, in order, before any row: the width (twips) may change; 0 or less leaves it out.
    void CheckColWidth(QTreeWidget *list, qint32 column, qint32 &width);
    // Once per item, in order: whether it is printed.
    void CheckPrintRow(QTreeWidget *list, qint32 item, bool &print, qint32 rowsPrinted);
    // Before each printed item (measured against all items), and with 100 after the document ended.
    void PrintProgress(QTreeWidget *list, qint16 percent, qint32 rowsPrinted);
    // For each column of positive width of a printed item: the text to print.
    void CheckPrintCell(QTreeWidget *list, qint32 item, qint32 column, QString &text, qint32 rowsPrinted);

private:
    bool fail(const QString &reason, int keptScaleMode);
    void PrintColumnHeaders(QTreeWidget *list);
    void DrawColumnLines();

    std::unique_ptr<PrintSurface> m_surface;
    // Indexed by column number from 1 (entry 0 unused); as many as the list has columns.
    std::vector<qint32> m_columnPositions;
    std::vector<qint32> m_columnWidths;
    float m_scaleFactor = 0;
    qint32 m_lastPrintedColumn = 0;
    qint32 m_leftLine = 0;
    qint32 m_rightLine = 0;
    qint32 m_textStart = 0;
    qint32 m_blockTop = 0;
    qint32 m_rowBottom = 0;
    QPointer<QTreeWidget> m_list;
    QString m_lastError;
};
