// The story list's layout in twips, its column widths, the preview pane with its splitter, and the
// row handler that sets the selected reference and fills the preview.

#include "controls/storylist/StoryListLayout.h"

#include "controls/storylist/StoryListContext.h"
#include "controls/storylist/StoryListWidgets.h"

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
    return std::nearbyint(twips);
}

// Design sizes (twips) that the layout keeps.
constexpr double kSearchPanelHeight = 795;
constexpr double kBoxHeight = 315;
constexpr double kFindWidth = 615;
constexpr double kFindHeight = 675;
constexpr double kInComboWidth = 1155;
constexpr double kNewItemsHeight = 375;
constexpr double kImportWidth = 375;
constexpr double kMinimumPreview = 1500;
constexpr qint32 kDefaultStoredPreview = 1950;

} // namespace

StoryListLayout::StoryListLayout(StoryListContext &context)
    : m_context(context)
    , m_ui(context.Ui())
{
}

// Twips and pixels ------------------------------------------------------------------------------------

double StoryListLayout::twipsPerPixelX() const
{
    return Twips::PerPixelX(&m_context.List());
}

double StoryListLayout::twipsPerPixelY() const
{
    return Twips::PerPixelY(&m_context.List());
}

int StoryListLayout::pixelsX(double twips) const
{
    // Rounding and the floor at 0 serve sizes; placeTwips converts positions without the floor.
    return qMax(0, Twips::ToPixelsX(twips, &m_context.List()));
}

int StoryListLayout::pixelsY(double twips) const
{
    return qMax(0, Twips::ToPixelsY(twips, &m_context.List()));
}

void StoryListLayout::placeTwips(QWidget *widget, double left, double top, double width, double height) const
{
    // Left and top may be negative, which puts part of a widget outside its parent in a narrow
    // list, while width and height stop at 0.
    widget->setGeometry(Twips::ToPixelsX(left, &m_context.List()), Twips::ToPixelsY(top, &m_context.List()),
                        pixelsX(width), pixelsY(height));
}

double StoryListLayout::widthTwips(const QWidget *widget) const
{
    // Sizes and positions are read back from the widget's pixels, so they carry its rounding. At
    // 15 twips a pixel, a width set to 100 becomes 7 pixels and reads as 105, and what is placed
    // next to it meets the edge on screen.
    return twipsX(widget->width());
}

double StoryListLayout::heightTwips(const QWidget *widget) const
{
    return twipsY(widget->height());
}

double StoryListLayout::leftTwips(const QWidget *widget) const
{
    return twipsX(widget->x());
}

double StoryListLayout::topTwips(const QWidget *widget) const
{
    return twipsY(widget->y());
}

double StoryListLayout::columnWidthTwips(int column) const
{
    // A hidden column counts as 0 here, so the sum in SetColumnWidths holds only what takes up
    // room.
    return m_ui.grdItems->isColumnHidden(column) ? 0.0 : twipsX(m_ui.grdItems->columnWidth(column));
}

void StoryListLayout::setColumnWidthTwips(int column, double twips)
{
    // The test is on pixels, not twips: at 15 twips a pixel, 7 twips round to 0 and hide the
    // column too.
    const int pixels = pixelsX(twips);
    // A width of 0 hides the column (a zero-width section would still take the user's drag).
    m_ui.grdItems->setColumnHidden(column, pixels == 0);
    // The column has been shown again by now, so the width applies to a visible section; a hidden
    // one is given no width.
    if (pixels > 0)
        m_ui.grdItems->setColumnWidth(column, pixels);
}

// Layout ---------------------------------------------------------------------------------------------



void StoryListLayout::childEvent(QObject *watched, QEvent *event)
{
    if (watched == m_ui.picItems && event->type() == QEvent::Resize) {
        // Until the properties are loaded the list area's resizes are passed over, as they are in
        // UserControl_Resize.
        if (m_context.PropertiesLoaded())
            picItems_Resize();
    } else if (watched == m_ui.imgPreviewSep) {
        splitterMouse(event);
    }
}

// The order of the steps matters: many positions are read back from widgets placed just before.
// The search panel is filled from the right edge inwards, and the text box and date list take what
// is left between the labels and the controls on the right.
void StoryListLayout::UserControl_Resize()
{
    const double W = twipsX(m_context.List().width());
    const double H = twipsY(m_context.List().height());
    placeTwips(m_ui.pnlSearch, 0, 0, W, kSearchPanelHeight);
    placeTwips(m_ui.picFind, 60, 60, widthTwips(m_ui.pnlSearch) - 120, heightTwips(m_ui.pnlSearch) - 120);

    // With W = 6000 and 15 twips a pixel, picFind is 5880 wide and the Find button starts at 5265.
    // That leaves x at 5235, so the clear button starts at 4920 and an In list of the design width
    // at 4080.
    double x = whole(widthTwips(m_ui.picFind) - kFindWidth);
    placeTwips(m_ui.hovFind, x, 0, kFindWidth, kFindHeight);
    x -= 30;
    // The design sizes hold for the design font; a wider font widens the labels' column and the list.
    const double inWidth = qMax(kInComboWidth, twipsX(m_ui.comboIn->sizeHint().width()));
    // Both labels share one column, as wide as the wider text plus a gap of 30 and at least 540,
    // so the text box and the date list start at the same x.
    const double labels = qMax(540.0, whole(twipsX(qMax(m_ui.lblFindDesc->sizeHint().width(),
                                                       m_ui.lblWhenDesc->sizeHint().width())) + 30));
    placeTwips(m_ui.comboIn, x - inWidth, 360, inWidth, kBoxHeight);
    const double inLabelWidth = twipsX(m_ui.lblInDesc->sizeHint().width());
    placeTwips(m_ui.lblInDesc, leftTwips(m_ui.comboIn) - 60 - inLabelWidth, 420, inLabelWidth, 255);
    placeTwips(m_ui.cmdClearSearchFor, x - kBoxHeight, 0, kBoxHeight, kBoxHeight);
    placeTwips(m_ui.lblFindDesc, 0, 30, labels, 255);
    placeTwips(m_ui.txtBasicSearch, labels, 0, leftTwips(m_ui.cmdClearSearchFor) - 15 - labels, kBoxHeight);
    placeTwips(m_ui.prgUpdate, leftTwips(m_ui.txtBasicSearch), topTwips(m_ui.txtBasicSearch) + heightTwips(m_ui.txtBasicSearch),
               widthTwips(m_ui.txtBasicSearch), 75);
    placeTwips(m_ui.lblWhenDesc, 0, 420, labels, 255);
    placeTwips(m_ui.comboDateRange, labels, 360, leftTwips(m_ui.lblInDesc) - 30 - labels, kBoxHeight);

    double t = whole(heightTwips(m_ui.pnlSearch) + 30);
    if (m_context.List().WideMode()) {
        // Side by side, the tree gets a third less a gap of 30: with W = 6000 it is 1970 wide, and
        // the list area runs from 2000 for 4000.
        const double c = whole(W / 3);
        placeTwips(m_ui.treeCategories, 0, t, c - 30, H - t);
        placeTwips(m_ui.picItems, c, t, W - c, H - t);
    } else {
        // The share is of the whole height, not of what the search panel leaves. With H = 9000 and
        // a sixth, the tree is 1500 tall from 825 on, and the list area starts at 2355 and takes
        // the remaining 6645.
        placeTwips(m_ui.treeCategories, 0, t, W, H / (m_context.List().DisplayLargeCategories() ? 4 : 6));
        t = whole(heightTwips(m_ui.treeCategories) + t + 30);
        placeTwips(m_ui.picItems, 0, t, W, H - t);
    }
    // The list area's own resize follows; lay it out here too, for a size that did not change.
    if (m_context.PropertiesLoaded())
        picItems_Resize();
}

// Stacks the list area from the bottom up: the new item bar, the preview pane, the splitter, and
// the grid in what remains. With h = 6000, the bar shown and 1815 asked for, the bar starts at
// 5625, the pane at 3810 and the splitter at 3765, which is also the grid's height.
void StoryListLayout::picItems_Resize()
{
    const double w = twipsX(m_ui.picItems->width());
    const double h = twipsY(m_ui.picItems->height());
    placeTwips(m_ui.fraNewItems, 0, h - kNewItemsHeight, w, kNewItemsHeight);
    ArrangeNewItemButtons();
    double b = whole(m_context.List().DisplayNewItemButton() ? topTwips(m_ui.fraNewItems) : h);
    if (m_context.List().DisplayPreview()) {
        // A list area too small for the least height gets a pane no taller than two thirds of it.
        const double upper = qMax(0.0, whole(h * 2 / 3));
        // The upper limit is applied last, so it wins over the minimum of 1500: with h = 1200 the
        // pane gets 800. The requested height is left as it was, so the pane grows back to it once
        // the list area has room again.
        m_previewHeight = qMin(qMax(m_previewRequested, kMinimumPreview), upper);
        b = whole(b - m_previewHeight);
        placeTwips(m_ui.wbPreview, 0, b, w, m_previewHeight);
        b -= 45;
        placeTwips(m_ui.imgPreviewSep, 0, b, w, 45);
        // The grid keeps 300 twips even when the pane leaves less, and then reaches over the
        // pane's area. With h = 1200 and the bar shown, the pane starts at 25 and the splitter at
        // -20, yet the grid is 300 tall.
        if (b < 300)
            b = 300;
        placeTwips(m_ui.grdItems, 0, 0, w, qMax(b, 120.0));
    } else {
        placeTwips(m_ui.grdItems, 0, 0, w, b);
    }
    // The loading and no-items panels lie over the grid's rows, starting 45 below the header so
    // that the column titles stay visible.
    const double y = whole(topTwips(m_ui.grdItems) + twipsY(m_ui.grdItems->horizontalHeader()->height()) + 45);
    for (QLabel *panel : {m_ui.picLoading, m_ui.picNoItems})
        placeTwips(panel, leftTwips(m_ui.grdItems) + 45, y, widthTwips(m_ui.grdItems) - 90, heightTwips(m_ui.grdItems) - y + 15);
    if (m_context.PropertiesLoaded())
        SetColumnWidths();
}

void StoryListLayout::ArrangeNewItemButtons()
{
    // The import button goes first, because for audio the new item button ends 30 twips before its
    // left edge. For the other types the new item button takes the full width, the import button's
    // place included, so the result depends on the selected item type.
    placeTwips(m_ui.hovImportNew, widthTwips(m_ui.fraNewItems) - kImportWidth, 0, kImportWidth, kNewItemsHeight);
    if (m_context.Selection().type == nitAudio)
        placeTwips(m_ui.hovNewItem, 0, 0, leftTwips(m_ui.hovImportNew) - 30, kNewItemsHeight);
    else
        placeTwips(m_ui.hovNewItem, 0, 0, widthTwips(m_ui.fraNewItems), kNewItemsHeight);
}

// Sets the fixed and optional columns first and gives column 4, the title, what they leave. It
// relies on the grid's present width and on the list's display options, so a change to either
// needs another call.
void StoryListLayout::SetColumnWidths()
{
    setColumnWidthTwips(0, 0);
    // Given as 18 pixels turned into twips, so the column stays 18 pixels wide at any screen
    // resolution.
    setColumnWidthTwips(1, 18 * twipsPerPixelX());
    setColumnWidthTwips(3, 0);
    // The design width holds for the design font; a wider font or longer day names widen the column to
    // its widest date, with the cell's margins, so that no date is cut.
    const int dateMargins = 2 * (m_ui.grdItems->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_ui.grdItems) + 1);
    setColumnWidthTwips(2, m_context.List().DoubleHeightRows() ? 0 : std::max(1000.0, std::ceil(twipsX(m_ui.rows->widestDateWidth() + dateMargins))));
    setColumnWidthTwips(8, 895);
    setColumnWidthTwips(5, m_context.List().ShowAuthors() ? 1200 : 0);
    setColumnWidthTwips(6, m_context.List().ShowApprovedBy() ? 1000 : 0);
    setColumnWidthTwips(7, m_context.List().ShowUsed() ? 1500 : 0);
    setColumnWidthTwips(9, 0);
    double others = 0;
    for (int column : {0, 1, 3, 2, 8, 5, 6, 7})
        others += columnWidthTwips(column);
    // With a grid of 9000 at 15 twips a pixel, authors shown and the date column at its minimum,
    // the others read back as 270 + 1005 + 900 + 1200 = 3375, which leaves 5535 for the title. The
    // floor of 800 can make the columns together wider than the grid.
    setColumnWidthTwips(4, qMax(800.0, widthTwips(m_ui.grdItems) - 90 - others));
    // Titles are cut to the column less 120 twips, in the font each row is drawn in.
    m_ui.rows->setTitleWidth(m_ui.grdItems->columnWidth(4) - pixelsX(120));
}

// Preview pane and splitter ----------------------------------------------------------------------------

QString StoryListLayout::previewHeightName() const
{
    // Each mode has its own preference name, so a height dragged in one leaves the other's alone.
    return QStringLiteral("StoryPreviewPaneHeight") + (m_context.List().BrowserMode() ? QStringLiteral(".Browser")
                                                                     : QStringLiteral(".Full"));
}

void StoryListLayout::ApplyPreviewPaneHeight(qint32 Height)
{
    // A height other than 0 is taken as given; the limits are applied by picItems_Resize, not
    // here. With 0 and no user the height is 1500.
    qint32 h = Height;
    if (Height == 0)
        h = m_context.User() ? m_context.User()->Preferences()
                                  .ReadPreference(previewHeightName(), kDefaultStoredPreview)
                                  .toInt()
                            : qint32(kMinimumPreview);
    // The height is written under the present mode's name even when it was just read from there;
    // without a user it lasts only as long as this object.
    if (m_context.User())
        m_context.User()->Preferences().WritePreference(previewHeightName(), h, kDefaultStoredPreview);
    // Must be set before the layout, which works out the shown height from it.
    m_previewRequested = h;
    picItems_Resize();
}

void StoryListLayout::splitterMouse(QEvent *event)
{
    // Every event of the splitter arrives here, paint and resize events included; those that are
    // not mouse events end at this test.
    const auto *mouse = dynamic_cast<QMouseEvent *>(event);
    if (!mouse)
        return;
    // The position is relative to the splitter, which moves along with the pane. Pressed at 15 and
    // moved up to -60, the pane grows by 75; the splitter then lies 75 higher and the pointer is
    // at 15 again, so the next move adds only its own distance.
    const double y = twipsY(int(mouse->position().y()));
    if (event->type() == QEvent::MouseButtonPress && mouse->buttons() == Qt::LeftButton) {
        m_splitterStart = qint32(whole(y));
        m_splitterDragging = true;
    } else if (event->type() == QEvent::MouseMove && m_splitterDragging && mouse->buttons() == Qt::LeftButton) {
        double n = whole(m_previewHeight + whole(m_splitterStart - y));
        const double upper = qMax(0.0, whole(heightTwips(m_ui.picItems) * 2 / 3));
        // The same limits as in the layout, applied before the height is handed on, so that a drag
        // past the end stores the height reached and not the pointer's.
        n = whole(qMin(qMax(n, kMinimumPreview), upper));
        // A move that changes nothing, such as one beyond a limit, causes no layout and no write
        // of the preference.
        if (n != m_previewHeight)
            ApplyPreviewPaneHeight(qint32(n));
    } else if (event->type() == QEvent::MouseButtonRelease) {
        m_splitterDragging = false;
    }
}

void StoryListLayout::grdItems_EnterCell()
{
    // Rows the list places itself are no choice of the user's; during a fill, a row the user clicks is.
    if (m_context.Rows().PlacingRow() || (m_context.Filler().Updating() && !m_context.Filler().fill()))
        return;
    // Grid rows count from 1 and the rows behind them from 0, so grid row 3 is row(2); 0 or less
    // means that no row is current.
    const int row = m_context.Rows().gridRow();
    // Noted before the test below, so a running fill also learns that no row is current.
    m_context.Filler().noteRowChosen(row);
    if (row <= 0) {
        m_context.Selection().reference = 0;
        return;
    }
    // Set even when no preview is shown, because the popup menus look up their item by this
    // reference.
    m_context.Selection().reference = m_ui.rows->row(row - 1).reference;
    if (!m_context.List().DisplayPreview() || !m_context.Database())
        return;
    QString html;
    if (m_context.Selection().type == nitStory) {
        if (const std::shared_ptr<cNewsStory> story = m_context.Database()->GetStory(m_context.Selection().reference))
            html = story->Body();
    } else if (m_context.Selection().type == nitAudio) {
        html = audioPreview(m_context.Selection().reference);
    } else if (m_context.Selection().type == nitBulletin) {
        // The title is text, not markup: a "<" or "&" in it must show as typed.
        html = StoryListModel::shownTitle(m_ui.rows->row(row - 1)).toHtmlEscaped();
    }
    // An item that is not found leaves the text empty, and setting it clears the preview of the
    // row before.
    m_ui.wbPreview->SetHTML(html);
    if (!html.isEmpty())
        m_ui.wbPreview->SetPosition(0, 0);
}

QString StoryListLayout::audioPreview(qint32 mediaID) const
{
    const std::shared_ptr<cNewsAudio> audio = m_context.Database()->GetAudio(mediaID);
    // An item missing from the database gives an empty preview. The parts below are then added one
    // by one, and the user's name and the category are left out when there is none.
    if (!audio)
        return {};
    const std::shared_ptr<PlayoutMediaItem> item = audio->MediaItem();
    // Every text from the media item is escaped: titles and names are text, not markup.
    QString html = item->Title().toHtmlEscaped() + QLatin1Char(' ');
    const double length = item->Length(1);
    // Written as a negated test so that a length that is not a number also counts as no audio.
    if (!(length > 0))
        html += QStringLiteral("&lt;No Audio&gt;");
    else
        html += QLatin1Char('(') + TimeFunctions::DurationText(length, length < 3600 ? 3 : 2) + QLatin1Char(')');
    html += QStringLiteral("<BR>");
    if (!item->UserName(1).isEmpty())
        html += QStringLiteral("By: ") + item->UserName(1).toHtmlEscaped() + QStringLiteral("<BR>");
    // A category of 0 or less means none is set, and one that is no longer in the tree adds no
    // line either.
    if (audio->Category() > 0 && m_context.Database()->AudioCategories()) {
        if (const platform::CategoryItem *category = m_context.Database()->AudioCategories()->FindItem(audio->Category()))
            html += QStringLiteral("Category: ") + category->Description().toHtmlEscaped() + QStringLiteral("<BR>");
    }
    return html;
}
