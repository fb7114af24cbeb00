#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QSlider;
class QToolButton;

// A rectangle as the editor keeps it: Left, Top, Right, Bottom; its width is Right - Left, and filling it
// covers columns Left to Right - 1 and rows Top to Bottom - 1.
struct EditorRect
{
    qint32 Left = 0;
    qint32 Top = 0;
    qint32 Right = 0;
    qint32 Bottom = 0;

    qint32 Width() const { return Right - Left; }
    qint32 Height() const { return Bottom - Top; }
    bool operator==(const EditorRect &other) const = default;
};

// The image crop and zoom editor. A host gives it an output size and an image file; the user fits, zooms
// and pans the image inside the output frame (the canvas) drawn on the preview, chooses the colour that
// fills what the image does not cover, and may zoom into a selected area; Save then writes the framed
// result as a bitmap file of exactly the output size.
//
// Every redraw renders the whole preview into an image of the preview's size and has the preview copy
// it; what the eyedropper picks is a pixel of that image. Colours are 0x00BBGGRR values. Failures are
// results: nothing throws.
class uImageEditor : public QWidget
{
    Q_OBJECT

public:
    explicit uImageEditor(QWidget *parent = nullptr);
    ~uImageEditor() override;

    // Zoom so that the image height (width) fills the output height (width), centred on the next redraw.
    void FitToHeight();
    void FitToWidth();
    void SetOutputSize(qint16 WidthOut, qint16 HeightOut);
    // Leaves crop and colour-picking mode, reads ImageFile again and redraws centred.
    void Reset();
    void Redraw(bool AutoCentre = false);
    // False when nothing was loaded: silently for an empty path, an empty or missing file and an ending
    // the editor does not read (.jpg .jpeg .bmp .gif .ico .wmf .emf .cur); with a log line when the file
    // could not be read, the previous picture, ImageFile and Zoom then being kept.
    bool LoadImage(const QString &sPath);
    // Writes the output as a Windows bitmap to OutputFile, whatever its extension; an existing file is
    // replaced only by a complete new one. False, logged, when the file could not be written.
    bool Save();

    qint32 CanvasBackColour() const { return m_canvasBackColour; }
    void SetCanvasBackColour(qint32 CanvasBackColour);
    qint16 OutputWidth() const { return qint16(m_outputWidth); }
    void SetOutputWidth(qint16 OutputWidth);
    qint16 OutputHeight() const { return qint16(m_outputHeight); }
    void SetOutputHeight(qint16 OutputHeight);
    QString ImageFile() const { return m_imageFile; }
    double Zoom() const { return m_zoom; }
    // Clamps to 1..5000; moves the slider without zooming again. Neither moves the image nor redraws.
    void SetZoom(double Zoom);
    // Zooms keeping the image's centre where it is on the canvas; Zoom receives the clamped value. The
    // caller redraws.
    void ZoomAroundImageCentre(double &Zoom);
    QString OutputFile() const { return m_outputFile; }
    void SetOutputFile(const QString &OutputFile) { m_outputFile = OutputFile; }
    bool FixedImageSize() const { return m_fixedImageSize; }
    void SetFixedImageSize(bool FixedImageSize) { m_fixedImageSize = FixedImageSize; }

    // Where the image sits and what the preview shows, for hosts that draw around the editor.
    qint32 PanX() const { return m_panX; }
    qint32 PanY() const { return m_panY; }
    qint32 CanvasLeft() const { return m_canvasLeft; }
    qint32 CanvasTop() const { return m_canvasTop; }
    EditorRect ImageRect() const { return m_imageRect; }
    EditorRect SelectionRect() const { return m_selectionRect; }
    QSize ImageSize() const { return m_image.size(); }
    bool PreviewMode() const { return m_previewMode; }
    bool CropMode() const { return m_cropMode; }
    bool ColourPicking() const { return m_colourPicking; }
    bool Panning() const { return m_panning; }
    bool CentrePending() const { return m_centrePending; }
    // The preview as last rendered.
    const QImage &PreviewImage() const { return m_previewImage; }

    // The millisecond tick count that throttles pan redraws; a monotonic clock unless the caller gives one.
    using TickSource = std::function<quint32()>;
    void SetTickSource(TickSource ticks);

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void UserControl_Resize();
    void cmdFitWidth_Click();
    void cmdFitHeight_Click();
    void cmdCrop_Click();
    void cmdPickColour_Click();
    void cmdSelectColour_Click();
    void cmdReset_Click();
    void chkPreview_Click();
    void sliderZoom_Change(int position);
    void picPreview_MouseDown(double X, double Y);
    void picPreview_MouseMove(float X, float Y);
    void picPreview_MouseUp();
    void SetCropMode(bool Mode);
    void SetColourPickingMode(bool Mode);

    // Renders without asking for a repaint; false when the pan throttle skipped it.
    bool renderPreview(bool AutoCentre);
    void requestPaint();
    void applyFitInside();
    void setZoomLabel();
    void CalculateCanvasPosition();
    void DrawCanvasBackground(QPainter &painter);
    void RenderImage(QPainter &painter, bool AutoCentre);
    void CentreRect(EditorRect &Rect, const EditorRect &Box);
    void DrawCanvas(QPainter &painter);
    void DrawWhiteBackground(QPainter &painter);
    void DrawCropLines(float X, float Y, const EditorRect &Rect);
    void ZoomToFit(const EditorRect &Selection);

    qint32 m_outputWidth = 0;
    qint32 m_outputHeight = 0;
    double m_zoom = 100;
    double m_zoomMin = 1;
    double m_zoomMax = 5000;
    qint32 m_panX = 0;
    qint32 m_panY = 0;
    double m_dragX = 0;
    double m_dragY = 0;
    qint32 m_canvasLeft = 0;
    qint32 m_canvasTop = 0;
    EditorRect m_imageRect;
    qint32 m_canvasBackColour = 0;
    bool m_hasCanvasBrush = false;   // no brush until a colour other than the first 0 is set
    bool m_previewMode = false;
    bool m_centrePending = false;
    bool m_panning = false;
    double m_panStartX = 0;
    double m_panStartY = 0;
    bool m_cropMode = false;
    bool m_cropDragging = false;
    double m_cropStartX = 0;
    double m_cropStartY = 0;
    EditorRect m_selectionRect;
    bool m_colourPicking = false;
    float m_lastMouseX = 0;
    float m_lastMouseY = 0;
    quint32 m_lastRedrawTick = 0;
    bool m_renderingOutput = false;
    bool m_paintRequested = false;   // the next preview paint copies what a redraw just rendered ...
    bool m_repaintOwed = false;      // ... unless the preview was shown or resized since
    QImage m_outputImage;            // exists only during Save
    QString m_imageFile;
    QString m_outputFile;
    bool m_fixedImageSize = false;

    QImage m_image;                  // the loaded picture at its natural size; 1 x 1 white before a load
    QImage m_previewImage;
    TickSource m_ticks;

    QGroupBox *fraBackground = nullptr;
    QLabel *lblBackColour = nullptr;
    QToolButton *cmdSelectColour = nullptr;
    QToolButton *cmdPickColour = nullptr;
    QGroupBox *fraFit = nullptr;
    QToolButton *cmdFitWidth = nullptr;
    QToolButton *cmdFitHeight = nullptr;
    QGroupBox *fraCrop = nullptr;
    QToolButton *cmdCrop = nullptr;
    QGroupBox *fraPreview = nullptr;
    QCheckBox *chkPreview = nullptr;
    QToolButton *cmdReset = nullptr;
    QGroupBox *fraZoom = nullptr;
    QLabel *lblZoom = nullptr;
    QWidget *picPreview = nullptr;
    QSlider *sliderZoom = nullptr;
};
