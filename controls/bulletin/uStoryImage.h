#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

class QKeyEvent;
class QToolButton;

// One image file of a story as a tile: the picture scaled to the tile's width with its proportions kept,
// and three small buttons (move up, move down, remove). The tile never acts on the image: every button,
// a double-click, a mouse press and a key release raise a signal, and the host decides. The host sets the
// width; the picture decides the height. The file is decoded once, when Filename is set, and the decoded
// picture stays with the tile, so a redraw is one smooth stretch and never reads the file again.
class uStoryImage : public QWidget
{
    Q_OBJECT

public:
    explicit uStoryImage(QWidget *parent = nullptr);

    // Draws the picture over the whole width and makes the tile as high as the picture's proportions
    // ask. Nothing without a picture; a blank tile when the path is empty.
    void Redraw();
    // Stores the path (kept even when it fails to load) and decodes the file. A file that cannot be
    // decoded is logged and otherwise passes silently: the previous picture, if any, stays.
    void SetFilename(const QString &Filename);
    QString Filename() const { return m_imagePath; }
    // Turning it on redraws at once; it has no other effect.
    bool AutoRedraw() const { return m_autoRedraw; }
    void SetAutoRedraw(bool AutoRedraw);
    qint32 hWnd() const;
    qint16 UIIndex() const { return m_uiIndex; }
    // Shows the move-up button exactly when the index is above 1.
    void SetUIIndex(qint16 UIIndex);
    bool Locked() const { return m_locked; }
    // Shows all three buttons exactly when not locked.
    void SetLocked(bool Locked);
    bool IsLast() const { return m_isLast; }
    // A change shows the move-down button exactly when the tile is not the last; the same value again
    // does nothing.
    void SetIsLast(bool IsLast);
    // A mark kept for the host; the tile draws nothing for it.
    bool Selected() const { return m_selected; }
    void SetSelected(bool Selected) { m_selected = Selected; }

    QToolButton *imgRemove = nullptr;
    QToolButton *imgDown = nullptr;
    QToolButton *imgUp = nullptr;

    // The key code (Windows virtual-key numbering, 0 for keys without one), shift state (1 shift,
    // 2 control, 4 alt) and button number (1 left, 2 right, 4 middle) that the signals carry.
    static qint16 keyCodeOf(const QKeyEvent *event);
    static qint16 shiftStateOf(Qt::KeyboardModifiers modifiers);
    static qint16 buttonOf(Qt::MouseButton button);

signals:
    // A press outside the three buttons; X and Y in pixels within the tile.
    void MouseDown(qint16 Button, qint16 Shift, float X, float Y);
    void ImageDblClick(const QString &ImagePath);
    void RemoveImageClick(qint16 UIIndex, const QString &ImagePath);
    void UpClicked(qint16 UIIndex, const QString &ImagePath);
    void DownClicked(qint16 UIIndex, const QString &ImagePath);
    void KeyUp(qint16 KeyCode, qint16 Shift);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    enum class Glyph { Cross, ChevronDown, ChevronUp };
    QToolButton *makeButton(Glyph glyph, const QString &toolTip);
    void placeButtons();

    QString m_imagePath;
    QImage m_picture;    // the last picture that loaded
    QPixmap m_drawn;     // the picture stretched to the tile at the last redraw; empty = blank tile
    qint64 m_drawnFrom = 0;   // the cache key of the picture that m_drawn was stretched from
    bool m_autoRedraw = false;
    qint16 m_uiIndex = 0;
    bool m_locked = false;
    bool m_isLast = false;
    bool m_selected = false;
    bool m_redrawing = false;
};
