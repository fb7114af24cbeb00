#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QAction;
class QDragMoveEvent;
class QDropEvent;
class QLabel;
class QMenu;
class QPushButton;
class QScrollBar;
class QToolButton;
class uStoryImage;

// The images of one story as a vertical, scrolling strip of image tiles, one tile per image in the order
// the host added them, with a caption that counts them, an Add button, a button that reloads the files
// and "Edit..." on a tile's context menu. The strip keeps one tile selected and frames it. It changes
// nothing about a story: adding, editing, removing and reordering are signals that the host carries
// out, and the tiles change only through Clear and AddImage. Positions and sizes are laid out in twips.
class uStoryImages : public QWidget
{
    Q_OBJECT

public:
    explicit uStoryImages(QWidget *parent = nullptr);
    ~uStoryImages() override;

    // Removes every image tile. Nothing is repainted and the canvas and scroll bar keep their values
    // until the next AddImage or resize. Safe from inside a tile's own signal.
    void Clear();
    // Loads every tile's file again, in index order; a file replaced on disk shows its new content.
    void Refresh();
    // Marks the last tile and, while AutoRedraw is on, redraws the tiles and the selection frame.
    void Redraw();
    // Appends a tile for the file below the last one. Lets pending events run once first, so the strip's
    // signals may arrive between two calls of a host's loop. False (logged and shown in a message box)
    // when the tile could not be added; a file that cannot be decoded is not such a failure.
    bool AddImage(const QString &Filepath);
    bool Locked() const { return m_locked; }
    // Enables Add exactly when not locked and locks every tile's buttons. A tile added later starts
    // unlocked.
    void SetLocked(bool Locked);
    qint16 ImageCount() const { return m_imageCount; }
    // While off, Redraw paints nothing; turning it on redraws.
    bool AutoRedraw() const { return m_autoRedraw; }
    void SetAutoRedraw(bool AutoRedraw);

    // Tile index (0 is the hidden template, 1 to ImageCount the images); nullptr out of range.
    uStoryImage *ctlImages(int index) const;

    // How the context menu is shown: at point, in the strip's own coordinates. By default it opens
    // there and waits for the choice; a caller may put its own in place. An empty function restores it.
    using MenuPresenter = std::function<void(QMenu *menu, const QPoint &point)>;
    void SetMenuPresenter(MenuPresenter presenter);

    QLabel *lblCaption = nullptr;
    QWidget *picContainer = nullptr;
    QWidget *picImages = nullptr;
    QScrollBar *fsbMain = nullptr;
    QPushButton *cmdAdd = nullptr;
    QToolButton *cmdRefresh = nullptr;
    QMenu *mnuPopup = nullptr;
    QAction *mnuEdit = nullptr;

signals:
    void ImageDblClick(const QString &ImagePath);
    void AddImageClicked();
    void EditImage(qint16 UIIndex, const QString &ImagePath);
    void RemoveImageClicked(qint16 UIIndex, const QString &ImagePath);
    void ImageDownClicked(qint16 UIIndex, const QString &ImagePath);
    void ImageUpClicked(qint16 UIIndex, const QString &ImagePath);
    // The panels' own drag events: a host that accepts the event or sets its drop action changes the drag
    // itself. X and Y are twips in the receiving panel. State is 0 on entering, 2 while moving over it.
    // Only the viewport and the canvas take part: a drag over a tile raises nothing.
    void OLEDragDrop(QDropEvent *Data, float X, float Y);
    void OLEDragOver(QDragMoveEvent *Data, float X, float Y, qint16 State);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void layOut();
    void UpdateScrollBar();
    void handleKey(qint16 keyCode);
    void tileMouseDown(uStoryImage *tile, qint16 button, float x, float y);
    void clearSelection();
    void mnuEdit_Click();
    bool dragEvent(QWidget *panel, QEvent *event);
    void paintFrames();
    void setCaption();
    int twipsX(int pixels) const;
    int twipsY(int pixels) const;
    int pixelsX(double twips) const;
    int pixelsY(double twips) const;

    QList<uStoryImage *> m_tiles;   // element 0 is the template; owned by picImages
    qint16 m_imageCount = 0;
    bool m_autoRedraw = false;
    bool m_locked = false;
    MenuPresenter m_menuPresenter;
};
