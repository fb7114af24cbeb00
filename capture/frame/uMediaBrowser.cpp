/*
 * Fills a flat list from the audio object's media search and turns clicks into signals for the
 * host. Refresh is the one place that reads items; Start and the Enter key in the search box both
 * lead there. The cart column's text serves as the item's identity: selection, editing and sending
 * to the pad all read it back from the row. The display mode and the two allow flags are only
 * stored by their setters, and applyDisplayMode turns them into visible controls. The audio object
 * must be set before Start, or the list stays empty, and preferences need a current user.
 */
#include "capture/frame/uMediaBrowser.h"

#include "platform/directory/DirectoryUser.h"
#include "common/ColourValue.h"
#include "platform/playout/HDItemList.h"
#include "platform/playout/PlaySysAudio.h"
#include "platform/playout/PlayoutMediaItem.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The order matches the header labels. The sort column is also saved as one of these numbers, so
// reordering them changes what a stored preference means.
enum BrowserColumn { bcCart = 0, bcTitle, bcLength, bcType };

// Rounds before splitting, so 59.6 seconds becomes 60 and reads 1:00, never 0:60. 125.4 gives
// 2:05, and an hour or more simply runs on in minutes, as in 62:05. A negative length reads 0:00.
QString lengthText(float seconds)
{
    const int whole = qMax(0, qRound(seconds));
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

uMediaBrowser::uMediaBrowser(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ctlBrowser"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);

    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(new QLabel(QStringLiteral("Search:"), this));
    txtSearch = new QLineEdit(this);
    txtSearch->setObjectName(QStringLiteral("txtSearch"));
    txtSearch->setPlaceholderText(QStringLiteral("Title contains"));
    searchRow->addWidget(txtSearch, 1);
    cboDisplayMode = new QComboBox(this);
    cboDisplayMode->setObjectName(QStringLiteral("cboDisplayMode"));
    cboDisplayMode->addItems({QStringLiteral("Full"), QStringLiteral("Standard"), QStringLiteral("Compact")});
    searchRow->addWidget(cboDisplayMode);
    layout->addLayout(searchRow);

    lvwMedia = new QTreeWidget(this);
    lvwMedia->setObjectName(QStringLiteral("lvwMedia"));
    MakeSelectionReadable(lvwMedia);
    lvwMedia->setHeaderLabels({QStringLiteral("Cart"), QStringLiteral("Title"), QStringLiteral("Length"),
                               QStringLiteral("Type")});
    lvwMedia->setRootIsDecorated(false);
    lvwMedia->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvwMedia->setSortingEnabled(true);
    lvwMedia->sortByColumn(bcCart, Qt::AscendingOrder);
    // The title takes what the cart number, length and type leave, each of them as wide as its texts.
    lvwMedia->header()->setStretchLastSection(false);
    for (int column : {bcCart, bcLength, bcType})
        lvwMedia->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    lvwMedia->header()->setSectionResizeMode(bcTitle, QHeaderView::Stretch);
    layout->addWidget(lvwMedia, 1);

    auto *commands = new QHBoxLayout;
    cmdChoose = new QPushButton(QStringLiteral("&Choose"), this);
    cmdEdit = new QPushButton(QStringLiteral("&Edit..."), this);
    cmdImport = new QPushButton(QStringLiteral("&Import File..."), this);
    cmdPad = new QPushButton(QStringLiteral("Send to &Pad"), this);
    cmdChoose->setObjectName(QStringLiteral("cmdChoose"));
    cmdEdit->setObjectName(QStringLiteral("cmdEdit"));
    cmdImport->setObjectName(QStringLiteral("cmdImport"));
    cmdPad->setObjectName(QStringLiteral("cmdPad"));
    for (QPushButton *button : {cmdChoose, cmdEdit, cmdImport, cmdPad})
        commands->addWidget(button);
    commands->addStretch(1);
    layout->addLayout(commands);

    // The search runs on Enter only; typing alone leaves the list as it is.
    connect(txtSearch, &QLineEdit::returnPressed, this, &uMediaBrowser::Refresh);
    // activated comes from the user's choice and not from setCurrentIndex, so applyDisplayMode can
    // set the box without coming back here. That is why DisplayModeChanged is raised here and not
    // in SetDisplayMode. Index 0 to 2 stands for mode 1 to 3.
    connect(cboDisplayMode, &QComboBox::activated, this, [this](int index) {
        if (index + 1 == m_displayMode)
            return;
        SetDisplayMode(index + 1);
        emit DisplayModeChanged(m_displayMode);
    });
    connect(lvwMedia, &QTreeWidget::itemSelectionChanged, this, &uMediaBrowser::SelectionChanged);
    connect(lvwMedia, &QTreeWidget::itemDoubleClicked, this, &uMediaBrowser::ChooseItem);
    connect(cmdChoose, &QPushButton::clicked, this, &uMediaBrowser::ChooseItem);
    connect(cmdEdit, &QPushButton::clicked, this, [this] {
        // With nothing selected the reference is "", which converts to 0, so no request is raised.
        const qint32 id = CurrentReference().toInt();
        if (id > 0)
            emit EditItem(id);
    });
    connect(cmdImport, &QPushButton::clicked, this, &uMediaBrowser::ImportIntoItem);
    connect(cmdPad, &QPushButton::clicked, this, &uMediaBrowser::sendSelectedToPad);
    // Brings the controls in line with the default mode 2 before the first show.
    applyDisplayMode();
}

uMediaBrowser::~uMediaBrowser() = default;

// In an extended selection the current item can be deselected, by a Ctrl click for instance, so
// being current is not enough. With several rows selected only the current one is reported.
QString uMediaBrowser::CurrentReference() const
{
    const QTreeWidgetItem *item = lvwMedia->currentItem();
    return item && item->isSelected() ? item->text(bcCart) : QString();
}

// When no row matches, the selection is left untouched. The match is on the exact cart text, with
// only the blanks around the wanted reference removed.
void uMediaBrowser::SetCurrentReference(const QString &reference)
{
    const QString wanted = reference.trimmed();
    for (int i = 0; i < lvwMedia->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = lvwMedia->topLevelItem(i);
        if (item->text(bcCart) == wanted) {
            lvwMedia->clearSelection();
            lvwMedia->setCurrentItem(item);
            item->setSelected(true);
            lvwMedia->scrollToItem(item);
            return;
        }
    }
}

void uMediaBrowser::SetDisplayMode(qint32 mode)
{
    if (mode < 1 || mode > 3)
        return;
    m_displayMode = mode;
    applyDisplayMode();
}

void uMediaBrowser::SetAllowEditing(bool allow)
{
    m_allowEditing = allow;
    applyDisplayMode();
}

void uMediaBrowser::SetAllowImporting(bool allow)
{
    m_allowImporting = allow;
    applyDisplayMode();
}

// The search row stays visible in every mode, so the user can still leave compact mode through the
// box. The allow flags add to the mode: editing that is allowed remains hidden in mode 3.
void uMediaBrowser::applyDisplayMode()
{
    cboDisplayMode->setCurrentIndex(m_displayMode - 1);
    const bool commands = m_displayMode != 3;
    cmdChoose->setVisible(commands);
    cmdPad->setVisible(commands);
    cmdEdit->setVisible(commands && m_allowEditing);
    cmdImport->setVisible(commands && m_allowImporting);
    lvwMedia->setColumnHidden(bcType, m_displayMode != 1);
}

// Only sets the search text and the sorting. The text takes effect at the next Refresh, so this
// belongs before Start.
void uMediaBrowser::LoadSettings(const QString &application, const QString &section)
{
    if (!m_user)
        return;
    const QString prefix = application + QLatin1Char('.') + section + QLatin1Char('.');
    txtSearch->setText(m_user->Preferences().Preference(prefix + QStringLiteral("Search")));
    const int column = m_user->Preferences().Preference(prefix + QStringLiteral("SortColumn"), QStringLiteral("0")).toInt();
    // A stored value that is not a number becomes 0, the cart column, and one out of range is
    // pulled to the nearest end, such as 7 to 3. The direction is not stored, so sorting starts
    // ascending.
    lvwMedia->sortByColumn(qBound(0, column, int(bcType)), Qt::AscendingOrder);
}

void uMediaBrowser::SaveSettings(const QString &application, const QString &section)
{
    if (!m_user)
        return;
    // Must build the same names as LoadSettings, or the saved values are not found again.
    const QString prefix = application + QLatin1Char('.') + section + QLatin1Char('.');
    m_user->Preferences().WritePreference(prefix + QStringLiteral("Search"), txtSearch->text(), QString());
    m_user->Preferences().WritePreference(prefix + QStringLiteral("SortColumn"), lvwMedia->sortColumn(), 0);
}

void uMediaBrowser::Start()
{
    Refresh();
}

void uMediaBrowser::Finish()
{
    lvwMedia->clear();
}

void uMediaBrowser::Refresh()
{
    if (m_busy)
        return;
    // Read before the clear, which deletes the row it comes from.
    const QString keep = CurrentReference();
    lvwMedia->clear();
    // Without an audio object the list ends up empty and ListRefreshed is not raised.
    if (!m_audio)
        return;
    m_busy = true;
    // Filled in one go, without letting events run: the list holds at most MaxListedItems rows, which
    // take milliseconds, and nothing (the menu command that replaces the window) can free the browser
    // under its fill.
    lvwMedia->setSortingEnabled(false);
    const QList<PlaySysAudio::MediaSummary> items = m_audio->FindMediaItems(txtSearch->text(), MaxListedItems);
    for (qsizetype i = 0; i < items.size(); ++i) {
        const PlaySysAudio::MediaSummary &media = items[i];
        auto *row = new QTreeWidgetItem(lvwMedia);
        // Stored as data instead of text, so that a numeric id sorts by value, with 9 before 10.
        row->setData(bcCart, Qt::DisplayRole, media.MediaId);
        row->setText(bcTitle, media.Title);
        row->setText(bcLength, lengthText(qMax(0.0f, media.AudioLength)));
        row->setText(bcType, QString::number(media.ItemType));
    }
    lvwMedia->setSortingEnabled(true);
    // Cleared before the signal, so a receiver of ListRefreshed may call Refresh itself.
    m_busy = false;
    // Selects the earlier item again if the new search still finds it; otherwise nothing is
    // selected.
    SetCurrentReference(keep);
    emit ListRefreshed();
}

void uMediaBrowser::sendSelectedToPad()
{
    if (!m_audio)
        return;
    HDItemList items;
    QList<QTreeWidgetItem *> rows = lvwMedia->selectedItems();
    // selectedItems promises no order, so the rows are sorted by their place in the list. Picking
    // the fifth row and then the second sends the second first.
    std::sort(rows.begin(), rows.end(), [this](QTreeWidgetItem *a, QTreeWidgetItem *b) {
        return lvwMedia->indexOfTopLevelItem(a) < lvwMedia->indexOfTopLevelItem(b);
    });
    for (QTreeWidgetItem *row : rows) {
        // An item that can no longer be fetched is skipped, and if none is left no signal goes
        // out.
        if (std::shared_ptr<PlayoutMediaItem> media = m_audio->GetMediaItem(row->text(bcCart)))
            items.Add(media, 1, 0, {}, 0, false);
    }
    if (items.Count() > 0)
        emit SendItemsToPad(&items);
}
