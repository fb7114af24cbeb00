// The story list's layout in twips, its column widths, the preview pane with its splitter, and the
// row handler that sets the selected reference and fills the preview.

#include "controls/storylist/uStoryList.h"

#include "common/TimeFunctions.h"
#include "common/Twips.h"
#include "controls/storylist/StoryListModel.h"
#include "controls/storylist/StoryListQuery.h"
#include "common/uWebBrowser.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsAudio.h"
#include "newsmodel/cNewsStory.h"
#include "platform/category/CategoryItem.h"
#include "platform/directory/DirectoryUser.h"
#include "platform/playout/PlayoutMediaItem.h"

#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>

namespace {

// Whole twips: to the nearest, halves to the even one (the default rounding mode).
double whole(double twips)
{
    // With the default mode 2.5 becomes 2 and 3.5 becomes 4.
    return std::nearbyint(twips);
}

// Design sizes (twips) that the layout keeps.
constexpr double kSearchPanelHeight = 795;
// Height of the search row's boxes, and also the width of the square clear button beside the
// search text.
constexpr double kBoxHeight = 315;
constexpr double kFindWidth = 615;
constexpr double kFindHeight = 675;
constexpr double kInComboWidth = 1155;
constexpr double kNewItemsHeight = 375;
constexpr double kImportWidth = 375;
// The least preview height in twips. It gives way to the two-thirds limit in a small list area,
// and it is the starting height when there is no current user.
constexpr double kMinimumPreview = 1500;
// Passed as the default both when the stored height is read and when it is written, so the two
// calls have to agree on it.
constexpr qint32 kDefaultStoredPreview = 1950;

} // namespace

// Twips and pixels ------------------------------------------------------------------------------------

double uStoryList::twipsPerPixelX() const
{
    return Twips::PerPixelX(this);
}

double uStoryList::twipsPerPixelY() const
{
    return Twips::PerPixelY(this);
}

int uStoryList::pixelsX(double twips) const
{
    // Used for sizes, so a width that a narrow window drives below zero ends at 0 pixels.
    return qMax(0, Twips::ToPixelsX(twips, this));
}

int uStoryList::pixelsY(double twips) const
{
    return qMax(0, Twips::ToPixelsY(twips, this));
}

// Only the width and height are held at 0 or more. The left and top are converted as they are and
// may be negative, which puts a widget partly outside its parent.
void uStoryList::placeTwips(QWidget *widget, double left, double top, double width, double height) const
{
    widget->setGeometry(Twips::ToPixelsX(left, this), Twips::ToPixelsY(top, this),
                        pixelsX(width), pixelsY(height));
}

// This and the three readers below measure the widget as it now stands in whole pixels, so a value
// read back can differ slightly from the twips it was placed with. Layout code reads them after
// placing a widget, so that its neighbours meet the real edge.
double uStoryList::widthTwips(const QWidget *widget) const
{
    return twipsX(widget->width());
}

double uStoryList::heightTwips(const QWidget *widget) const
{
    return twipsY(widget->height());
}

double uStoryList::leftTwips(const QWidget *widget) const
{
    return twipsX(widget->x());
}

double uStoryList::topTwips(const QWidget *widget) const
{
    return twipsY(widget->y());
}

// A hidden column counts as 0 here, so that SetColumnWidths can add up the widths without knowing
// which columns are shown.
double uStoryList::columnWidthTwips(int column) const
{
    return ui.grdItems->isColumnHidden(column) ? 0.0 : twipsX(ui.grdItems->columnWidth(column));
}

void uStoryList::setColumnWidthTwips(int column, double twips)
{
    const int pixels = pixelsX(twips);
    // A width of 0 hides the column (a zero-width section would still take the user's drag).
    ui.grdItems->setColumnHidden(column, pixels == 0);
    if (pixels > 0)
        ui.grdItems->setColumnWidth(column, pixels);
}

// Layout ---------------------------------------------------------------------------------------------

void uStoryList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    UserControl_Resize();
}

bool uStoryList::eventFilter(QObject *watched, QEvent *event)
{
    // The grid and tree handling goes first, and an event it takes reaches neither the cases below
    // nor the base class.
    if (gridAndTreeEvent(watched, event))
        return true;
    if (watched == ui.picItems && event->type() == QEvent::Resize) {
        // Until the properties are loaded a resize of the list area is passed over;
        // UserControl_Resize holds its own call back on the same flag.
        if (m_propertiesLoaded)
            picItems_Resize();
    } else if (watched == ui.txtBasicSearch) {
        if (event->type() == QEvent::FocusIn)
            txtBasicSearch_GotFocus();
        else if (event->type() == QEvent::FocusOut)
            txtBasicSearch_LostFocus();
    } else if (watched == ui.imgPreviewSep) {
        // The splitter only observes the event, which still goes on to the base class.
        splitterMouse(event);
    }
    return QWidget::eventFilter(watched, event);
}

// Lays out from the outside in and, in the search panel, from the right edge to the left: each
// widget is placed from the measured position of one placed before it. Moving a placement ahead of
// the widget it measures would make it use the previous size.
void uStoryList::UserControl_Resize()
{
    const double W = twipsX(width());
    const double H = twipsY(height());
    placeTwips(ui.pnlSearch, 0, 0, W, kSearchPanelHeight);
    placeTwips(ui.picFind, 60, 60, widthTwips(ui.pnlSearch) - 120, heightTwips(ui.pnlSearch) - 120);

    // From here x is the right edge of the space still free to the left of the Find button.
    double x = whole(widthTwips(ui.picFind) - kFindWidth);
    placeTwips(ui.hovFind, x, 0, kFindWidth, kFindHeight);
    x -= 30;
    // The design sizes hold for the design font; a wider font widens the labels' column and the list.
    const double inWidth = qMax(kInComboWidth, twipsX(ui.comboIn->sizeHint().width()));
    // Both labels share one column, as wide as the wider of them plus 30 twips and at least 540,
    // so that the search box and the date list start at the same left edge.
    const double labels = qMax(540.0, whole(twipsX(qMax(ui.lblFindDesc->sizeHint().width(),
                                                       ui.lblWhenDesc->sizeHint().width())) + 30));
    placeTwips(ui.comboIn, x - inWidth, 360, inWidth, kBoxHeight);
    const double inLabelWidth = twipsX(ui.lblInDesc->sizeHint().width());
    placeTwips(ui.lblInDesc, leftTwips(ui.comboIn) - 60 - inLabelWidth, 420, inLabelWidth, 255);
    placeTwips(ui.cmdClearSearchFor, x - kBoxHeight, 0, kBoxHeight, kBoxHeight);
    placeTwips(ui.lblFindDesc, 0, 30, labels, 255);
    placeTwips(ui.txtBasicSearch, labels, 0, leftTwips(ui.cmdClearSearchFor) - 15 - labels, kBoxHeight);
    placeTwips(ui.prgUpdate, leftTwips(ui.txtBasicSearch), topTwips(ui.txtBasicSearch) + heightTwips(ui.txtBasicSearch),
               widthTwips(ui.txtBasicSearch), 75);
    placeTwips(ui.lblWhenDesc, 0, 420, labels, 255);
    placeTwips(ui.comboDateRange, labels, 360, leftTwips(ui.lblInDesc) - 30 - labels, kBoxHeight);

    // The tree and the list start 30 twips below the search panel; t is the top of the next area
    // down.
    double t = whole(heightTwips(ui.pnlSearch) + 30);
    // Wide mode sets the tree beside the list in a third of the width, with a gap of 30 twips.
    // Otherwise the tree lies above the list and takes a quarter of the whole control's height for
    // large categories, or a sixth.
    if (m_wideMode) {
        const double c = whole(W / 3);
        placeTwips(ui.treeCategories, 0, t, c - 30, H - t);
        placeTwips(ui.picItems, c, t, W - c, H - t);
    } else {
        placeTwips(ui.treeCategories, 0, t, W, H / (m_displayLargeCategories ? 4 : 6));
        t = whole(heightTwips(ui.treeCategories) + t + 30);
        placeTwips(ui.picItems, 0, t, W, H - t);
    }
    // The list area's own resize follows; lay it out here too, for a size that did not change.
    if (m_propertiesLoaded)
        picItems_Resize();
}

// Works from the bottom up: the new-item strip, the preview, the splitter, and then the grid in
// what remains. The column widths come last because they depend on the grid's new width.
void uStoryList::picItems_Resize()
{
    const double w = twipsX(ui.picItems->width());
    const double h = twipsY(ui.picItems->height());
    placeTwips(ui.fraNewItems, 0, h - kNewItemsHeight, w, kNewItemsHeight);
    ArrangeNewItemButtons();
    // b is the lower edge of the space still free. Without the new-item button the strip's height
    // goes to the list.
    double b = whole(m_displayNewItemButton ? topTwips(ui.fraNewItems) : h);
    if (m_displayPreview) {
        // A list area too small for the least height gets a pane no taller than two thirds of it.
        const double upper = qMax(0.0, whole(h * 2 / 3));
        // The upper limit is applied last and wins over the minimum. With 1950 requested, an area
        // 6000 high gives 1950, while one 1800 high gives 1200. The request itself is left
        // unchanged, so the pane grows back when the area does.
        m_previewHeight = qMin(qMax(m_previewRequested, kMinimumPreview), upper);
        b = whole(b - m_previewHeight);
        placeTwips(ui.wbPreview, 0, b, w, m_previewHeight);
        b -= 45;
        placeTwips(ui.imgPreviewSep, 0, b, w, 45);
        // Keeps some of the grid in a very low area. At a height of 900 without the new-item
        // strip, the pane takes 600 and the splitter 45, leaving 255, which is raised to 300.
        if (b < 300)
            b = 300;
        placeTwips(ui.grdItems, 0, 0, w, qMax(b, 120.0));
    } else {
        placeTwips(ui.grdItems, 0, 0, w, b);
    }
    // The loading and no-items panels start below the header, so the column titles stay visible
    // while either is shown.
    const double y = whole(topTwips(ui.grdItems) + twipsY(ui.grdItems->horizontalHeader()->height()) + 45);
    for (QLabel *panel : {ui.picLoading, ui.picNoItems})
        placeTwips(panel, leftTwips(ui.grdItems) + 45, y, widthTwips(ui.grdItems) - 90, heightTwips(ui.grdItems) - y + 15);
    if (m_propertiesLoaded)
        SetColumnWidths();
}

// Reads the strip's width, so the strip must be placed first. Only for audio does the new-item
// button leave room for the import button; for other types it spans the whole strip.
void uStoryList::ArrangeNewItemButtons()
{
    placeTwips(ui.hovImportNew, widthTwips(ui.fraNewItems) - kImportWidth, 0, kImportWidth, kNewItemsHeight);
    if (m_selectedCategoryType == nitAudio)
        placeTwips(ui.hovNewItem, 0, 0, leftTwips(ui.hovImportNew) - 30, kNewItemsHeight);
    else
        placeTwips(ui.hovNewItem, 0, 0, widthTwips(ui.fraNewItems), kNewItemsHeight);
}

// Sets the other columns first and gives the title column, 4, what is left. It has to run again
// after a change of the grid's width or of a column option.
void uStoryList::SetColumnWidths()
{
    setColumnWidthTwips(0, 0);
    // Multiplying by the twips per pixel makes this 18 pixels at any screen resolution.
    setColumnWidthTwips(1, 18 * twipsPerPixelX());
    setColumnWidthTwips(3, 0);
    // The design width holds for the design font; a wider font or longer day names widen the column to
    // its widest date, with the cell's margins, so that no date is cut.
    const int dateMargins = 2 * (ui.grdItems->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, ui.grdItems) + 1);
    setColumnWidthTwips(2, m_doubleHeightRows ? 0 : std::max(1000.0, std::ceil(twipsX(ui.rows->widestDateWidth() + dateMargins))));
    setColumnWidthTwips(8, 895);
    setColumnWidthTwips(5, m_showAuthors ? 1200 : 0);
    setColumnWidthTwips(6, m_showApprovedBy ? 1000 : 0);
    setColumnWidthTwips(7, m_showUsed ? 1500 : 0);
    setColumnWidthTwips(9, 0);
    double others = 0;
    // Adds the widths as applied, after pixel rounding, so the rounding is not carried into the
    // title column. Column 9 can be left out because it is hidden.
    for (int column : {0, 1, 3, 2, 8, 5, 6, 7})
        others += columnWidthTwips(column);
    // The title column never asks for less than 800 twips. At 15 twips per pixel, a grid of 9000
    // with only columns 1, 2 and 8 shown at 270, 1005 and 900 leaves 9000 - 90 - 2175 = 6735.
    setColumnWidthTwips(4, qMax(800.0, widthTwips(ui.grdItems) - 90 - others));
    // Titles are cut to the column less 120 twips, in the font each row is drawn in.
    ui.rows->setTitleWidth(ui.grdItems->columnWidth(4) - pixelsX(120));
}

// Preview pane and splitter ----------------------------------------------------------------------------

QString uStoryList::previewHeightName() const
{
    // Each mode has a preference name of its own, so a height set in browser mode does not change
    // the one for full mode.
    return QStringLiteral("StoryPreviewPaneHeight") + (m_browserMode ? QStringLiteral(".Browser")
                                                                     : QStringLiteral(".Full"));
}

// A Height of 0 means the user's stored height, or the minimum without a user. The result becomes
// the requested height, which picItems_Resize then limits to the space there is.
void uStoryList::ApplyPreviewPaneHeight(qint32 Height)
{
    qint32 h = Height;
    if (Height == 0)
        h = mclsCurrentUser ? mclsCurrentUser->Preferences()
                                  .ReadPreference(previewHeightName(), kDefaultStoredPreview)
                                  .toInt()
                            : qint32(kMinimumPreview);
    // The height is written before it is limited to the list area, so a small window does not by
    // itself reduce a stored height passed through here.
    if (mclsCurrentUser)
        mclsCurrentUser->Preferences().WritePreference(previewHeightName(), h, kDefaultStoredPreview);
    m_previewRequested = h;
    picItems_Resize();
}

void uStoryList::splitterMouse(QEvent *event)
{
    const auto *mouse = dynamic_cast<QMouseEvent *>(event);
    if (!mouse)
        return;
    // The position is relative to the splitter, which moves with the pane. If the press was at 15
    // and the pointer moves up to -150, the pane grows by 165; the splitter then follows and the
    // pointer is again near 15, so the same start value serves for the whole drag.
    const double y = twipsY(int(mouse->position().y()));
    if (event->type() == QEvent::MouseButtonPress && mouse->buttons() == Qt::LeftButton) {
        m_splitterStart = qint32(whole(y));
        m_splitterDragging = true;
    } else if (event->type() == QEvent::MouseMove && m_splitterDragging && mouse->buttons() == Qt::LeftButton) {
        double n = whole(m_previewHeight + whole(m_splitterStart - y));
        // The same limits as in picItems_Resize, so that the height compared and stored is one the
        // layout will grant.
        const double upper = qMax(0.0, whole(heightTwips(ui.picItems) * 2 / 3));
        n = whole(qMin(qMax(n, kMinimumPreview), upper));
        // A move that leaves the height unchanged, as at either limit, neither writes the
        // preference nor lays the area out again.
        if (n != m_previewHeight)
            ApplyPreviewPaneHeight(qint32(n));
    } else if (event->type() == QEvent::MouseButtonRelease) {
        m_splitterDragging = false;
    }
}

void uStoryList::grdItems_EnterCell()
{
    // Rows the list places itself are no choice of the user's; during a fill, a row the user clicks is.
    if (m_placingRow || (m_updating && !m_fill))
        return;
    const int row = gridRow();
    // Called before the check below, so it is also told when no item row is current.
    noteRowChosen(row);
    if (row <= 0) {
        m_selectedReference = 0;
        return;
    }
    // Grid rows count from 1 and the model's from 0. The reference is set before the preview is
    // considered, because the menu commands use it even when the preview is off.
    m_selectedReference = ui.rows->row(row - 1).reference;
    if (!m_displayPreview || !mclsDatabase)
        return;
    // Stays empty when the item can no longer be fetched, which clears the preview instead of
    // leaving the previous item in it.
    QString html;
    if (m_selectedCategoryType == nitStory) {
        if (const std::shared_ptr<cNewsStory> story = mclsDatabase->GetStory(m_selectedReference))
            html = story->Body();
    } else if (m_selectedCategoryType == nitAudio) {
        html = audioPreview(m_selectedReference);
    } else if (m_selectedCategoryType == nitBulletin) {
        // The title is text, not markup: a "<" or "&" in it must show as typed.
        html = StoryListModel::shownTitle(ui.rows->row(row - 1)).toHtmlEscaped();
    }
    ui.wbPreview->SetHTML(html);
    if (!html.isEmpty())
        ui.wbPreview->SetPosition(0, 0);
}

// Builds the preview from the title, length, user name and category, and gives an empty text when
// the audio item is gone. Parts that have no value are left out, except the length, which has a
// text of its own for no audio.
QString uStoryList::audioPreview(qint32 mediaID) const
{
    const std::shared_ptr<cNewsAudio> audio = mclsDatabase->GetAudio(mediaID);
    if (!audio)
        return {};
    const std::shared_ptr<PlayoutMediaItem> item = audio->MediaItem();
    // Every text from the media item is escaped: titles and names are text, not markup.
    QString html = item->Title().toHtmlEscaped() + QLatin1Char(' ');
    // The test is written as "not greater than 0" so that a length that is not a number also
    // counts as no audio.
    const double length = item->Length(1);
    if (!(length > 0))
        html += QStringLiteral("&lt;No Audio&gt;");
    else
        html += QLatin1Char('(') + TimeFunctions::DurationText(length, length < 3600 ? 3 : 2) + QLatin1Char(')');
    html += QStringLiteral("<BR>");
    if (!item->UserName(1).isEmpty())
        html += QStringLiteral("By: ") + item->UserName(1).toHtmlEscaped() + QStringLiteral("<BR>");
    // The category line needs a reference above 0, a category tree and a match in it; a category
    // since removed just leaves the line out.
    if (audio->Category() > 0 && mclsDatabase->AudioCategories()) {
        if (const platform::CategoryItem *category = mclsDatabase->AudioCategories()->FindItem(audio->Category()))
            html += QStringLiteral("Category: ") + category->Description().toHtmlEscaped() + QStringLiteral("<BR>");
    }
    return html;
}
