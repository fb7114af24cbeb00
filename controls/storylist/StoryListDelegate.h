#pragma once

#include <QFont>
#include <QString>
#include <QStyledItemDelegate>

#include <memory>
#include <unordered_map>

class QTextLayout;
class StoryListModel;

// Draws the story list's cells as the style draws them, for less: the style lays a cell's text out
// several times at every paint (to place it, to measure it for eliding, to draw it), which made a
// screenful of rows cost 10 to 27 ms to paint, repainted at every step of a fill. Here a text is laid
// out once for its font and width, and drawn from that layout at each paint after; its background and
// text go where the style puts them. The cells the style draws more for (the selected row, the current
// cell, a picture, wrapped text) are left to the style.
class StoryListDelegate : public QStyledItemDelegate
{
public:
    StoryListDelegate(const StoryListModel &rows, QObject *parent);
    ~StoryListDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    struct Key
    {
        QString text;
        QFont font;
        int width = 0;
        bool operator==(const Key &other) const;
    };
    struct KeyHash
    {
        size_t operator()(const Key &key) const;
    };
    struct Laid
    {
        std::unique_ptr<QTextLayout> layout;
        int height = 0;   // of the text as the style aligns it in the cell
    };
    const Laid &laidOut(const QString &text, const QFont &font, int width) const;

    const StoryListModel &m_rows;
    // The texts drawn lately, laid out; dropped whole when it grows past a few screenfuls.
    mutable std::unordered_map<Key, Laid, KeyHash> m_laid;
};
