// The bulletin editor's shell: its children and images, creation, the property bag, binding a bulletin,
// the length label and the edited state, the title box's text and the layout.

#include "controls/bulletin/uBulletin.h"

#include "common/DebugLog.h"
#include "common/TimeFunctions.h"
#include "common/Twips.h"
#include "controls/bulletin/BulletinTitleCombo.h"
#include "controls/bulletin/uStoryImage.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsBulletin.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QRandomGenerator>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>

#include <cmath>

namespace {

// The row icons come from the common library's pictures; the toolbar's and the spare ones are the
// style's own.
struct BulletinImageSource
{
    const char *key;
    const char *resource;   // nullptr: the style's standard pixmap
    QStyle::StandardPixmap standard;
};
const BulletinImageSource kBulletinImages[] = {
    {"audio", nullptr, QStyle::SP_MediaVolume},
    {"internet", nullptr, QStyle::SP_DriveNetIcon},
    {"phone", nullptr, QStyle::SP_MessageBoxInformation},
    {"page", "Page", QStyle::SP_FileIcon},
    {"pages", nullptr, QStyle::SP_FileDialogListView},
    {"pound", nullptr, QStyle::SP_FileDialogDetailedView},
    {"poundadd", nullptr, QStyle::SP_FileDialogNewFolder},
    {"waveform", "Waveform", QStyle::SP_MediaVolume},
    {"waveformadd", nullptr, QStyle::SP_MediaPlay},
    {"pageadd", nullptr, QStyle::SP_FileDialogNewFolder},
    {"clipboardclock", "ClipboardClock", QStyle::SP_FileDialogInfoView},
    {"blankpages", nullptr, QStyle::SP_FileIcon},
    {"open", nullptr, QStyle::SP_DialogOpenButton},
    {"save", nullptr, QStyle::SP_DialogSaveButton},
    {"saveas", nullptr, QStyle::SP_DriveFDIcon},
    {"bulletin", nullptr, QStyle::SP_FileDialogContentsView},
};

struct BulletinColumn
{
    const char *key;
    const char *caption;
    double width;   // twips; 0 for the title, which the layout sizes
};
// The position in this table is the column number in the list. The title has to stay first: the
// layout gives columns 1 and up their widths from here and column 0 what is left.
const BulletinColumn kBulletinColumns[] = {{"TITLE", "Item Title", 0}, {"AUDIO", "Audio", 850}, {"AUDIODURATION", "Aud. Dur", 850}};

} // namespace

// The common library's pictures live in its resources; a static library's are registered by hand,
// outside any namespace.
static void loadBulletinResources()
{
    // The static's initialiser runs once per process, however many editors are created.
    static const bool loaded = [] {
        Q_INIT_RESOURCE(common);
        return true;
    }();
    Q_UNUSED(loaded);
}

uBulletin::uBulletin(QWidget *parent, std::function<QDateTime()> localClock)
    : QWidget(parent)
    , m_localClock(localClock ? std::move(localClock) : std::function<QDateTime()>(&QDateTime::currentDateTime))
{
    // Registered first, because createImages looks pictures up under ":/common/icons/". The
    // children must exist before the title, the columns and the length are set below.
    loadBulletinResources();
    setFont(QFont(QStringLiteral("Tahoma"), font().pointSize()));
    createImages();
    createChildren();
    createCommands();

    // Creation: this editor's number, a new empty bulletin, the default title, the columns, the length.
    m_randomBulletinBaseReference = qint32(QRandomGenerator::global()->generateDouble() * 1000000) + 1;
    clsBulletin = std::make_shared<cNewsBulletin>();
    // The connection is kept so that bindBulletin and the destructor can cut exactly this one.
    m_bulletinConnection = connect(clsBulletin.get(), &cNewsBulletin::BulletinEdited, this,
                                   &uBulletin::clsBulletin_BulletinEdited);
    {
        // The box's text goes to the new bulletin's title; a bulletin nobody touched is not edited.
        const bool raise = clsBulletin->RaiseEditedEvents();
        clsBulletin->SetRaiseEditedEvents(false);
        // bLoadingBulletin is still false here, so the title passes through comboTitle_Change into
        // the bulletin and would mark it edited. That is why the events are paused around it and
        // the edited state is cleared afterwards.
        showTitle(cNewsBulletin::DefaultTitle(-1, m_localClock()));
        clsBulletin->SetEdited(false);
        // Puts back the earlier setting instead of assuming that it was on.
        clsBulletin->SetRaiseEditedEvents(raise);
    }
    lvwItems->clear();
    lvwItems->setColumnCount(int(std::size(kBulletinColumns)));
    QStringList captions;
    for (const BulletinColumn &column : kBulletinColumns)
        captions << QString::fromLatin1(column.caption);
    lvwItems->setHeaderLabels(captions);
    // The column's key travels in the header item's Qt::UserRole, apart from the visible caption.
    for (int column = 0; column < lvwItems->columnCount(); ++column)
        lvwItems->headerItem()->setData(column, Qt::UserRole, QString::fromLatin1(kBulletinColumns[column].key));
    UpdateBulletinLength();
    // Brings the save buttons into the unedited state. The signal it raises reaches no host, as
    // none can have connected before the constructor returns.
    clsBulletin_BulletinEdited(false);
}

uBulletin::~uBulletin()
{
    // The bulletin is shared and may outlive the editor. QObject would drop the connection itself,
    // but only in the base destructor, after this class's members are gone.
    disconnect(m_bulletinConnection);
}

void uBulletin::createImages()
{
    for (const BulletinImageSource &source : kBulletinImages) {
        QImage picture;
        if (source.resource)
            picture = QImage(QStringLiteral(":/common/icons/") + QLatin1String(source.resource) + QStringLiteral(".png"));
        // Reached both by entries without a resource and by those whose resource did not load, so
        // a failed lookup still leaves a picture under the key.
        if (picture.isNull())
            picture = style()->standardIcon(source.standard).pixmap(16, 16).toImage();
        imgList16.Add(QString::fromLatin1(source.key), picture);
    }
}

void uBulletin::createChildren()
{
    // Returns the widget with its own type, so creation and naming fit one statement. The names
    // are used: the style sheet in SetShowButtons selects "toolTitle" by its name.
    auto named = [](auto *widget, const char *name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };
    toolButtons = named(new QToolBar(this), "toolButtons");
    toolButtons->setIconSize(QSize(16, 16));
    toolButtons->setMovable(false);
    // Matches m_showButtons, which starts false.
    toolButtons->hide();

    toolTitle = named(new QToolBar(this), "toolTitle");
    toolTitle->setIconSize(QSize(16, 16));
    toolTitle->setMovable(false);
    titleSeparator = toolTitle->addSeparator();
    titleSeparator->setVisible(false);
    // An invisible marker that the toolbar places after the separator. UserControl_Resize reads
    // its x to learn where the title area begins.
    titleCaptionSpace = named(new QWidget(toolTitle), "titlecaptionSpace");
    titleCaptionSpace->setFixedSize(1, 1);
    titleCaption = toolTitle->addWidget(titleCaptionSpace);
    titleCaption->setObjectName(QStringLiteral("titlecaption"));

    // A child of the toolbar but not one of its actions, so the toolbar's layout leaves it alone
    // and UserControl_Resize positions it.
    picTitle = named(new QWidget(toolTitle), "picTitle");
    lblTitleDesc = named(new QLabel(QStringLiteral("Title:"), picTitle), "lblTitleDesc");
    comboTitle = named(new BulletinTitleCombo(picTitle), "comboTitle");
    lblTitleDesc->setBuddy(comboTitle);
    picTitle->installEventFilter(this);
    // textEdited fires for the user's typing only, not for setEditText; showTitle therefore calls
    // comboTitle_Change itself.
    connect(comboTitle->lineEdit(), &QLineEdit::textEdited, this, &uBulletin::comboTitle_Change);

    lvwItems = named(new QTreeWidget(this), "lvwItems");
    lvwItems->setRootIsDecorated(false);
    lvwItems->setItemsExpandable(false);
    lvwItems->setUniformRowHeights(true);
    lvwItems->setSelectionMode(QAbstractItemView::SingleSelection);
    lvwItems->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvwItems->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvwItems->setIconSize(QSize(16, 16));
    lvwItems->setAcceptDrops(true);
    lvwItems->viewport()->setAcceptDrops(true);
    // The widths are worked out in UserControl_Resize, and a stretching last section would
    // override the one set for the last column.
    lvwItems->header()->setStretchLastSection(false);
    lvwItems->header()->setSectionResizeMode(QHeaderView::Interactive);
    lvwItems->header()->setMinimumSectionSize(0);
    // Mouse and drag events arrive at the viewport, key events at the list itself, so eventFilter
    // has to watch both.
    lvwItems->viewport()->installEventFilter(this);
    lvwItems->installEventFilter(this);
    connect(lvwItems, &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem *row) { lvwItems_ItemClick(row); });
    // itemChanged also fires for changes made by code; m_writingRow exists to tell those from the
    // user's.
    connect(lvwItems, &QTreeWidget::itemChanged, this, &uBulletin::lvwItems_ItemCheck);

    picBulletinLength = named(new QWidget(this), "picBulletinLength");
    lblBulletinLengthDesc =
        named(new QLabel(QStringLiteral("Estimated Total Length:"), picBulletinLength), "lblBulletinLengthDesc");
    lblBulletinLength = named(new QLabel(QStringLiteral("00:00:00"), picBulletinLength), "lblBulletinLength");
    lblBulletinLengthDesc->adjustSize();
    picBulletinLength->installEventFilter(this);
}

// Members ------------------------------------------------------------------------------------------------

std::shared_ptr<cNewsBulletin> uBulletin::Bulletin()
{
    return clsBulletin;
}

void uBulletin::SetBulletin(const std::shared_ptr<cNewsBulletin> &Bulletin)
{
    bindBulletin(Bulletin);
}

// Swaps the bulletin and redraws everything from it. While bLoadingBulletin is set, showing the
// title does not write it back to the bulletin, and the edited state updates the buttons and the
// length without a signal to the host.
void uBulletin::bindBulletin(const std::shared_ptr<cNewsBulletin> &bulletin)
{
    bLoadingBulletin = true;
    // The old bulletin must be cut off before it is replaced, or its later edits would still drive
    // this editor.
    disconnect(m_bulletinConnection);
    clsBulletin = bulletin ? bulletin : std::make_shared<cNewsBulletin>();
    m_bulletinConnection = connect(clsBulletin.get(), &cNewsBulletin::BulletinEdited, this,
                                   &uBulletin::clsBulletin_BulletinEdited);
    showTitle(clsBulletin->Title());
    UpdateBulletinType();
    UpdateDisplay();
    // Called directly, since the new bulletin does not announce its present state. It has to stay
    // ahead of clearing the flag, or binding would be reported as an edit.
    clsBulletin_BulletinEdited(clsBulletin->Edited());
    bLoadingBulletin = false;
}

void uBulletin::ScrollToTop()
{
    if (lvwItems->topLevelItemCount() > 0)
        lvwItems->scrollToItem(lvwItems->topLevelItem(0));
}

void uBulletin::ScrollToBottom()
{
    // topLevelItem counts from 0, unlike the editor's row numbers: the last of 5 rows is item 4.
    if (lvwItems->topLevelItemCount() > 0)
        lvwItems->scrollToItem(lvwItems->topLevelItem(lvwItems->topLevelItemCount() - 1));
}

void uBulletin::SetShowHeader(bool ShowHeader)
{
    // Set before the layout runs, which reads it to decide whether the list starts below the title
    // strip.
    m_showHeader = ShowHeader;
    toolTitle->setVisible(ShowHeader);
    notify(QStringLiteral("ShowHeader"));
    UserControl_Resize();
}

void uBulletin::SetShowButtons(bool ShowButtons)
{
    // The visibility, the border and the separator all change before UserControl_Resize, which
    // measures the strip and the place of the title marker. m_showButtons must be current by then
    // too, as it picks the branch there.
    toolButtons->setVisible(ShowButtons);
    // A framed strip under the buttons; flat on its own.
    toolTitle->setStyleSheet(ShowButtons ? QStringLiteral("QToolBar#toolTitle { border: 1px solid palette(mid); }")
                                         : QString());
    titleSeparator->setVisible(ShowButtons);
    m_showButtons = ShowButtons;
    notify(QStringLiteral("ShowButtons"));
    UserControl_Resize();
}

void uBulletin::SetEditorMode(bool EditorMode)
{
    m_editorMode = EditorMode;
    notify(QStringLiteral("EditorMode"));
}

void uBulletin::InitProperties()
{
    // EditorMode is not set here and keeps its initial false.
    SetShowHeader(true);
    SetShowButtons(false);
}

void uBulletin::ReadProperties(const QVariantMap &Bag)
{
    // Goes through the setters so that the layout follows. This also raises PropertyChanged for
    // each of the three, even when the value is the same.
    SetEditorMode(Bag.value(QStringLiteral("EditorMode"), false).toBool());
    SetShowHeader(Bag.value(QStringLiteral("ShowHeader"), true).toBool());
    SetShowButtons(Bag.value(QStringLiteral("ShowButtons"), false).toBool());
}

QVariantMap uBulletin::WriteProperties() const
{
    // The keys must match those ReadProperties looks for; a key it cannot find silently becomes
    // the default.
    return {{QStringLiteral("EditorMode"), m_editorMode},
            {QStringLiteral("ShowHeader"), m_showHeader},
            {QStringLiteral("ShowButtons"), m_showButtons}};
}

void uBulletin::notify(const QString &name)
{
    emit PropertyChanged(name);
}

// Length and edited state --------------------------------------------------------------------------------

void uBulletin::UpdateBulletinLength()
{
    // The label takes its new width before picBulletinLength_Resize, which aligns it to the right
    // by that width.
    lblBulletinLength->setText(TimeFunctions::DurationText(clsBulletin ? clsBulletin->Length() : -1, 2));
    lblBulletinLength->adjustSize();
    picBulletinLength_Resize();
}

// Runs as a slot and is also called by the constructor and bindBulletin, to show a state that no
// signal announced.
void uBulletin::clsBulletin_BulletinEdited(bool Edited)
{
    // The buttons are found by object name, and a name without an action is passed over.
    for (const char *key : {"save", "saveas"})
        if (QAction *button = toolButtons->findChild<QAction *>(QString::fromLatin1(key)))
            button->setEnabled(Edited);
    UpdateBulletinLength();
    // The buttons and the length are already up to date here; only the log line and the host's
    // signal are held back while loading.
    if (bLoadingBulletin)
        return;
    // Logged before the signal, so anything the host's handlers log comes after it.
    logLine(QStringLiteral("BulletinEdited ") + (Edited ? QStringLiteral("True") : QStringLiteral("False")));
    emit BulletinEdited(Edited);
}

// The title box ------------------------------------------------------------------------------------------

// The control's own change of the box's text counts as a change of the text, as the user's does.
void uBulletin::showTitle(const QString &title)
{
    comboTitle->setEditText(title);
    comboTitle_Change(title);
}

void uBulletin::comboTitle_Change(const QString &text)
{
    // While a bulletin is being bound, the text came from that bulletin, and writing it back could
    // mark it edited.
    if (bLoadingBulletin || !clsBulletin)
        return;
    clsBulletin->SetTitle(text);
}

// Layout -------------------------------------------------------------------------------------------------

int uBulletin::pixelsX(double twips) const
{
    // A twip is 1/1440 inch, so at 96 DPI a pixel is 15 twips and 60 twips make 4 pixels; at 144
    // DPI they make 6.
    return Twips::ToPixelsX(twips, this);
}

int uBulletin::pixelsY(double twips) const
{
    return Twips::ToPixelsY(twips, this);
}

double uBulletin::twipsX(int pixels) const
{
    return Twips::FromPixelsX(pixels, this);
}

double uBulletin::twipsY(int pixels) const
{
    return Twips::FromPixelsY(pixels, this);
}

void uBulletin::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    UserControl_Resize();
}

// Places every strip, the list and its columns by hand. The setters call it as well as
// resizeEvent, because showing or hiding a strip changes the layout without changing the control's
// size.
void uBulletin::UserControl_Resize()
{
    const int width = this->width();
    const int height = this->height();

    // The strips stack from the top: the buttons, then the title strip under them.
    const int buttonsHeight = toolButtons->sizeHint().height();
    toolButtons->setGeometry(0, 0, width, buttonsHeight);
    const int titleHeight = qMax(toolTitle->sizeHint().height(), comboTitle->sizeHint().height() + pixelsY(60));
    toolTitle->setGeometry(0, m_showButtons ? buttonsHeight : 0, width, titleHeight);
    // The toolbar would otherwise arrange its contents only later, and the marker's x read below
    // would be the old one.
    if (QLayout *strip = toolTitle->layout())
        strip->activate();

    // top collects, in twips, the height above the list. At 96 DPI, buttons of 24 pixels give 360
    // + 60 = 420; a shown title strip of 28 pixels adds 420, so the list starts at 840 twips, or
    // pixel 56.
    double top = 0;
    double left = 30;
    const double scaleWidth = twipsX(width);
    if (m_showButtons) {
        top = twipsY(buttonsHeight) + 60;
        const QWidget *caption = toolTitle->widgetForAction(titleCaption);
        // With the buttons shown, the title starts at the marker, after the separator, and its
        // width is cut by the same amount so that it ends 30 twips short of the right edge.
        left = std::floor(twipsX(caption ? caption->x() : 0));
        picTitle->setGeometry(pixelsX(left), pixelsY(15), pixelsX(scaleWidth - 30 - left),
                              comboTitle->sizeHint().height());
    } else {
        picTitle->setGeometry(pixelsX(30), pixelsY(15), pixelsX(scaleWidth - 30), comboTitle->sizeHint().height());
    }
    // Called directly because a resize event comes only when the size really changes, and not at
    // once for a hidden widget.
    picTitle_Resize();
    if (m_showHeader)
        top += twipsY(titleHeight);

    const int barHeight = lblBulletinLengthDesc->sizeHint().height() + pixelsY(60);
    picBulletinLength->setGeometry(0, height - barHeight, width, barHeight);
    picBulletinLength_Resize();
    // The list fills the space down to 30 twips above the length bar. In a control too low for
    // both strips the difference is negative, and the height becomes 0.
    lvwItems->setGeometry(0, pixelsY(top), width, qMax(0, pixelsY(twipsY(picBulletinLength->y()) - 30 - top)));

    double others = 0;
    for (int column = 1; column < int(std::size(kBulletinColumns)); ++column) {
        lvwItems->setColumnWidth(column, pixelsX(kBulletinColumns[column].width));
        // Reads the width back from the list, so the sum holds the whole pixels really used, not
        // the table's twips.
        others += twipsX(lvwItems->columnWidth(column));
    }
    // The title takes the rest, but at least 300 twips. With a list of 9,000 twips and about 1,700
    // for the other columns it gets 9,000 - 90 - 285 - 1,700 = 6,925.
    lvwItems->setColumnWidth(0, pixelsX(qMax(300.0, twipsX(lvwItems->width()) - 90 - 285 - others)));
}

void uBulletin::picBulletinLength_Resize()
{
    lblBulletinLengthDesc->move(pixelsX(120), pixelsY(30));
    // Keeps the right edge of the length 120 twips from the bar's, so a longer text grows to the
    // left.
    lblBulletinLength->move(pixelsX(twipsX(picBulletinLength->width() - lblBulletinLength->width()) - 120),
                            pixelsY(30));
}

void uBulletin::picTitle_Resize()
{
    lblTitleDesc->adjustSize();
    const int boxHeight = comboTitle->sizeHint().height();
    // Centres the label on the height of the box. The box starts 60 twips after the label: at 96
    // DPI a label 30 pixels wide puts it at 34.
    lblTitleDesc->move(0, (boxHeight - lblTitleDesc->height()) / 2);
    const int boxLeft = lblTitleDesc->width() + pixelsX(60);
    comboTitle->setGeometry(boxLeft, 0, qMax(0, picTitle->width() - boxLeft), boxHeight);
}

bool uBulletin::eventFilter(QObject *watched, QEvent *event)
{
    // listEvent's answer is passed on as it is: true keeps the event from the viewport, false lets
    // it through.
    if (watched == lvwItems->viewport())
        return listEvent(event);
    // A row reached with the keys is selected as a clicked one is, once the list has moved to it.
    if (watched == lvwItems && event->type() == QEvent::KeyRelease) {
        // Comparing with m_selectedIndex keeps the release of a key that moved nothing, such as
        // Shift, from selecting the same row again.
        QTreeWidgetItem *current = lvwItems->currentItem();
        if (current && current->isSelected() && indexOf(current) != m_selectedIndex)
            lvwItems_ItemClick(current);
        // The list still handles the key itself.
        return false;
    }
    if (event->type() == QEvent::Resize) {
        if (watched == picTitle)
            picTitle_Resize();
        else if (watched == picBulletinLength)
            picBulletinLength_Resize();
    }
    return QWidget::eventFilter(watched, event);
}

// Log lines ----------------------------------------------------------------------------------------------

void uBulletin::logStart(const char *procedure)
{
    // Every start needs one logFinish or logExit on the path that leaves the procedure, or all
    // later log lines stay indented one step too far.
    WriteDebugLog(QStringLiteral("Start uBulletin:") + QLatin1String(procedure), dbmMax, qnIndent);
}

void uBulletin::logFinish(const char *procedure)
{
    WriteDebugLog(QStringLiteral("Finish uBulletin:") + QLatin1String(procedure), dbmMax, qnOutdent);
}

void uBulletin::logExit(const char *procedure, const QString &reason)
{
    WriteDebugLog(QStringLiteral("Exit uBulletin:") + QLatin1String(procedure) + QStringLiteral(" - ") + reason,
                  dbmMax, qnOutdent);
}

void uBulletin::logLine(const QString &text)
{
    WriteDebugLog(text, dbmMax, qnNone);
}
