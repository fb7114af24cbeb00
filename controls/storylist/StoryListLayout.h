#pragma once

#include <QString>
#include <QtGlobal>

class QEvent;
class QObject;
class QWidget;
class StoryListContext;
struct StoryListWidgets;

// The story list's layout in twips, its column widths, the preview pane with its splitter, and the row
// handler that sets the selected reference and fills the preview. Twips are turned into pixels with
// the screen's logical DPI, to the nearest pixel with halves to even; a size that comes out negative is 0.
class StoryListLayout
{
public:
    explicit StoryListLayout(StoryListContext &context);

    void UserControl_Resize();
    void picItems_Resize();
    void ArrangeNewItemButtons();
    void SetColumnWidths();
    // 0 takes the user's stored height for the mode (the design height without a user).
    void ApplyPreviewPaneHeight(qint32 Height);
    void grdItems_EnterCell();
    // The list area's resize and the splitter's mouse.
    void childEvent(QObject *watched, QEvent *event);
    int pixelsX(double twips) const;

private:
    QString audioPreview(qint32 mediaID) const;
    void splitterMouse(QEvent *event);
    QString previewHeightName() const;
    double twipsPerPixelX() const;
    double twipsPerPixelY() const;
    int pixelsY(double twips) const;
    double twipsX(int pixels) const { return pixels * twipsPerPixelX(); }
    double twipsY(int pixels) const { return pixels * twipsPerPixelY(); }
    void placeTwips(QWidget *widget, double left, double top, double width, double height) const;
    double widthTwips(const QWidget *widget) const;
    double heightTwips(const QWidget *widget) const;
    double leftTwips(const QWidget *widget) const;
    double topTwips(const QWidget *widget) const;
    double columnWidthTwips(int column) const;
    void setColumnWidthTwips(int column, double twips);

    StoryListContext &m_context;
    StoryListWidgets &m_ui;
    // The preview pane's height in twips as asked for (the design height until one is applied), and as
    // shown: within 1500 and two thirds of the list area, worked out at every layout.
    double m_previewRequested = 1815;
    double m_previewHeight = 1815;
    bool m_splitterDragging = false;
    qint32 m_splitterStart = 0;
};
