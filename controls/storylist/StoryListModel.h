#pragma once

#include <QAbstractTableModel>
#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QIcon>
#include <QRgb>
#include <QString>

#include <deque>
#include <functional>
#include <vector>

// One row of the story list as fetched: what the cells are worked out from when a view asks.
struct StoryListRow
{
    QString title;        // as stored; shown in proper case, its first `fitted` characters
    QString author;
    QString approvedBy;
    QString used;
    QString media;
    // UTC; invalid when the item has none (shown in local time). Both are kept so that a change between
    // the two date orders is a sort of the rows already read.
    QDateTime created;
    QDateTime modified;
    qint32 reference = 0;
    mutable qint32 fitted = -1;   // -1 until the cell is first asked for
    QRgb back = 0;
    QRgb fore = 0;
    quint16 icon = 0;     // index into the model's pictures
    bool read = true;
    bool inCaptureRange = false;
    bool highlight = false;   // the story holds highlight words: its title is underlined too
};

// The story list's rows for its grid: ten columns (reference, picture, date, cut, title, author,
// approved, used, media, date serial), texts, fonts and colours computed for the roles a view asks for.
// Rows count from 0 here; the control counts its grid rows from 1. Column 4's UserRole is the whole
// title, UserRole + 1 the date line of double-height rows; column 9's UserRole is the date itself.
class StoryListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int kColumnCount = 10;
    static constexpr int kTitleColumn = 4;
    static constexpr int kMediaColumn = 8;   // the last shown; the date serial after it is hidden

    explicit StoryListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const StoryListRow &row(int row) const { return m_rows[size_t(row)]; }
    // What a shown cell (columns 0 to kMediaColumn) draws: its text, font and colours, as data() gives them for the
    // display, font, background and foreground roles, without a QVariant for each.
    struct Cell
    {
        QString text;
        const QFont *font = nullptr;
        QRgb back = 0;
        QRgb fore = 0;
    };
    Cell cell(int row, int column) const;
    // The title as the list shows it whole: in proper case (worked out for the rows a view asks for,
    // not for every row read).
    static QString shownTitle(const StoryListRow &record);
    void clear();
    // Puts rows in place from row first on: over the rows already there, the rest appended. A refill
    // writes over the rows on screen so that the list never goes blank while it is read again.
    // The rows written over are not announced: the caller tells the views of those they show
    // (rowsChanged), since every announced change repaints a view whole.
    void overwrite(int first, std::vector<StoryListRow> &&rows);
    // Removes every row from count on.
    void truncate(int count);
    // Orders the rows by the date shown, newest first (ties keep their order), leaving out those keep
    // refuses; the views' current row and selection follow their rows.
    void sortByDate(const std::function<bool(const StoryListRow &)> &keep);
    // Puts a row in place of an existing one.
    void replace(int row, StoryListRow &&record);
    // Changes the read state of a row (its title is fitted again, in the font it is now drawn in)
    // without telling the views; rowsChanged tells them once for a whole range.
    bool setRead(int row, bool read);
    void rowsChanged(int first, int last);

    // The grid's font (unread rows are drawn in its bold form), the title width titles are fitted to
    // (pixels), whether rows are double height, the day dates are shown against, the window's own
    // text colour for the media cell. Each change refits or redraws every row. A title is fitted once,
    // when its cell is first asked for, so a fill measures only the rows a view shows.
    void setFont(const QFont &font);
    void setTitleWidth(int pixels);
    int titleWidth() const { return m_titleWidth; }
    void setDoubleHeight(bool doubleHeight);
    // The date the rows show: the created date, or the last-modified one.
    void setShowCreated(bool created);
    const QDateTime &shownDate(const StoryListRow &record) const { return m_showCreated ? record.created : record.modified; }
    void setToday(const QDate &today) { m_today = today; }
    void setWindowText(QRgb colour) { m_windowText = colour; }
    // The widest text the Date column can show (pixels), in the rows' normal and bold fonts and the
    // current locale's day names.
    int widestDateWidth() const;
    // The index a picture is kept under (one entry per distinct picture).
    quint16 pictureIndex(const QIcon &picture);

private:
    int fittedLength(const StoryListRow &record) const;
    QString displayText(const StoryListRow &record, int column) const;
    const QFont &cellFont(const StoryListRow &record, int column) const;
    QRgb cellBack(const StoryListRow &record, int column) const;
    QRgb cellFore(const StoryListRow &record, int column) const;
    void refitAll();
    QString dateText(const QDateTime &date) const;

    // Lets go of spare rows, a slice at each turn of the event loop.
    void letGoLater();
    void letGoOfSpareRows();

    // A deque: rows are written once where they stay, never moved again as the list grows. Its first
    // m_count rows are listed; those after them are spare: rows of a longer list cleared or cut short,
    // written over by the next rows listed, or let go of a slice at a time (freeing the texts of a long
    // list at once would hold the window).
    std::deque<StoryListRow> m_rows;
    int m_count = 0;
    bool m_letGoQueued = false;
    std::vector<QIcon> m_pictures;
    QHash<qint64, quint16> m_pictureIndexes;
    QFont m_font;
    QFont m_boldFont;
    // The two underlined for titles with highlight words.
    QFont m_underlinedFont;
    QFont m_underlinedBoldFont;
    QFontMetrics m_metrics;
    QFontMetrics m_boldMetrics;
    int m_titleWidth = 0;
    bool m_doubleHeight = false;
    bool m_showCreated = true;
    QDate m_today;
    QRgb m_windowText = 0xFF000000;
    mutable int m_widestDate = -1;   // -1 until measured for the font
    mutable QString m_widestDateLocale;
};
