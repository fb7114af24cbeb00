/*
 * Shows the subscriptions of both feed types in two lists and lets the user add, edit and remove
 * them and set the cart range for RSS audio. One set of functions serves both lists: a FeedList
 * value carries the feed type, the tree widget and the log name through loading, adding, editing
 * and deleting. Rows come straight from the TwitterRSSFeeds table, and each keeps its Reference as
 * item data, which is what the editor and the delete call receive. Button states follow the
 * selection through UpdateButtons. One event filter, set on the window and its controls, handles
 * F5, column widths and double-clicks.
 */
#include "capture/dialogs/frmTwitterRSSSettings.h"

#include "capture/dialogs/frmTwitterRSSFeed.h"
#include "common/Twips.h"
#include "capture/frame/WindowSizeLimits.h"
#include "common/DebugLog.h"
#include "common/FormFunctions.h"
#include "common/GeneralFunctions.h"
#include "common/ImageList.h"
#include "common/News4_Shared.h"
#include "common/TextFunctions.h"
#include "common/uHoverButton.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/NewsDateText.h"
#include "newsmodel/NewsEnums.h"
#include "newsmodel/cNewsDBSettings.h"
#include "platform/category/CategoryItem.h"
#include "platform/playout/PlaySysAudio.h"
#include "platform/prompt/iPrompter.h"
#include "platform/sql/DbConnection.h"
#include "platform/sql/DbRecordset.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

using platform::PromptButtons;
using platform::PromptIcon;

namespace {

constexpr int kTagRole = Qt::UserRole;        // the row's Reference
constexpr int kKeyRole = Qt::UserRole + 1;    // "t" + Reference
// The limit holds for each list by itself and acts only through the Add button: with 99 rows Add
// is enabled, with 100 it is disabled. Loading does not cut the list, so a table with more rows is
// still shown in full.
constexpr int kMaximumEntries = 100;
// The constructor and the save handler must use the same two names, or a saved range would not
// come back the next time the window opens.
const QString kStart = QStringLiteral("RSSCartRangeStart");
const QString kEnd = QStringLiteral("RSSCartRangeEnd");

// The column order is a contract with loadFeeds, which writes source, category, priority and last
// check to columns 0 to 3 by index, and with sizeColumns, which sets exactly four widths. Single
// selection is what lets selectedEntry take the first selected row as the only one.
QTreeWidget *newFeedList(const QString &firstColumn, QWidget *parent)
{
    auto *list = new QTreeWidget(parent);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setAllColumnsShowFocus(true);
    list->setHeaderLabels({firstColumn, QStringLiteral("Category"), QStringLiteral("Priority"), QStringLiteral("Last checked")});
    // With stretching on, the last column would take up the remaining space and ignore the width
    // that sizeColumns gives it.
    list->header()->setStretchLastSection(false);
    return list;
}

uHoverButton *newListButton(const QString &caption, const QString &hint, QWidget *parent)
{
    auto *button = new uHoverButton(caption, parent);
    button->setToolTip(hint);
    button->setAutoRaise(false);   // drawn as a button: a flat caption does not read as one
    return button;
}

QVBoxLayout *buttonColumn(std::initializer_list<uHoverButton *> buttons)
{
    auto *column = new QVBoxLayout;
    for (uHoverButton *button : buttons)
        column->addWidget(button);
    // The stretch takes the spare height, so the buttons stay together at the top when the window
    // grows.
    column->addStretch();
    return column;
}

// Null when nothing is selected. The list owns the returned row, and loadFeeds deletes all rows,
// so a pointer from here must not be used after a reload.
QTreeWidgetItem *selectedEntry(const QTreeWidget *list)
{
    const QList<QTreeWidgetItem *> selected = list->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

// Returns nothing, so that the save handler can show the warning and leave in a single return
// statement.
void warnRange(const QString &text, QWidget *owner)
{
    platform::Prompter().show(text, PromptButtons::Ok, PromptIcon::Exclamation, {}, owner);
}

// A category by its number; the number 0 names the tree's root, which is no category of a feed.
const platform::CategoryItem *categoryNumbered(const platform::CategoryItem *tree, qint32 number)
{
    // A missing tree gives null just as an unknown number does, so callers need only one test on
    // the result.
    return tree && number != 0 ? tree->FindItem(qint16(number)) : nullptr;
}

} // namespace

// The order matters: the widgets must exist before the connections and event filters are set, and
// the icons must be filled before the lists, whose rows look up their pictures in m_icons. A null
// database leaves the lists and both range boxes empty.
frmTwitterRSSSettings::frmTwitterRSSSettings(cNewsDB *database, PlaySysAudio *audio, QWidget *parent)
    : QDialog(parent), m_database(database), m_audio(audio), m_icons(std::make_unique<ImageList>())
{
    setWindowTitle(QStringLiteral("Twitter / RSS Settings"));
    fraTwitter = new QGroupBox(QStringLiteral(" Current Twitter Users subscribed to:"), this);
    lvwTwitter = newFeedList(QStringLiteral("Username"), fraTwitter);
    cmdAddTwitter = newListButton(QStringLiteral("Add"), QStringLiteral("Add a new Twitter username to subscribe to"), fraTwitter);
    cmdEditTwitter = newListButton(QStringLiteral("Edit"), QStringLiteral("Edit"), fraTwitter);
    cmdDeleteTwitter = newListButton(QStringLiteral("Delete"), QStringLiteral("Delete"), fraTwitter);
    auto *twitter = new QHBoxLayout(fraTwitter);
    twitter->addWidget(lvwTwitter, 1);
    twitter->addLayout(buttonColumn({cmdAddTwitter, cmdEditTwitter, cmdDeleteTwitter}));

    fraRSS = new QGroupBox(QStringLiteral(" Current RSS Feeds subscribed to:"), this);
    lvwRSSFeeds = newFeedList(QStringLiteral("Feed URL"), fraRSS);
    cmdAddRSS = newListButton(QStringLiteral("Add"), QStringLiteral("Add a new RSS Feed to subscribe to"), fraRSS);
    cmdEditRSS = newListButton(QStringLiteral("Edit"), QStringLiteral("Edit"), fraRSS);
    cmdDeleteRSS = newListButton(QStringLiteral("Delete"), QStringLiteral("Delete"), fraRSS);
    txtRSSCartRangeStart = new QLineEdit(fraRSS);
    txtRSSCartRangeEnd = new QLineEdit(fraRSS);
    cmdSaveRssCartRange = newListButton(QStringLiteral("Save"), QStringLiteral("Save this Cart Range"), fraRSS);
    // Eight characters allow numbers up to 99999999. The limit also cuts text set by the program,
    // so it applies to the stored values loaded further down as well as to typing.
    for (QLineEdit *box : {txtRSSCartRangeStart, txtRSSCartRangeEnd}) {
        box->setMaxLength(8);
        box->setFixedWidth(Twips::ToPixelsX(975));
        FormFunctions::SetKeyFilter(box, 1);
    }
    auto *feeds = new QHBoxLayout;
    feeds->addWidget(lvwRSSFeeds, 1);
    feeds->addLayout(buttonColumn({cmdAddRSS, cmdEditRSS, cmdDeleteRSS}));
    auto *cartRange = new QHBoxLayout;
    cartRange->addWidget(new QLabel(QStringLiteral("Store any RSS Audio into Carts in the range from:"), fraRSS));
    cartRange->addWidget(txtRSSCartRangeStart);
    cartRange->addWidget(new QLabel(QStringLiteral("to:"), fraRSS));
    cartRange->addWidget(txtRSSCartRangeEnd);
    cartRange->addWidget(cmdSaveRssCartRange);
    cartRange->addStretch();
    auto *rss = new QVBoxLayout(fraRSS);
    rss->addLayout(feeds, 1);
    rss->addLayout(cartRange);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(fraTwitter, 1);
    layout->addWidget(fraRSS, 1);
    WindowSizeLimits{9000, 5235, 90000, 90000, true}.apply(*this);
    resize(Twips::ToPixelsX(8760), Twips::ToPixelsY(6765));

    // Each handler builds its FeedList when the button is clicked, so nothing has to be kept in
    // step between the two groups of buttons.
    connect(cmdAddTwitter, &QToolButton::clicked, this, [this] { addFeed(twitterList()); });
    connect(cmdEditTwitter, &QToolButton::clicked, this, [this] { editFeed(twitterList()); });
    connect(cmdDeleteTwitter, &QToolButton::clicked, this, [this] { deleteFeed(twitterList()); });
    connect(cmdAddRSS, &QToolButton::clicked, this, [this] { addFeed(rssList()); });
    connect(cmdEditRSS, &QToolButton::clicked, this, [this] { editFeed(rssList()); });
    connect(cmdDeleteRSS, &QToolButton::clicked, this, [this] { deleteFeed(rssList()); });
    connect(cmdSaveRssCartRange, &QToolButton::clicked, this, &frmTwitterRSSSettings::cmdSaveRssCartRange_Click);
    // A click on an entry selects it: Edit and Delete follow the selection.
    for (QTreeWidget *list : {lvwTwitter, lvwRSSFeeds}) {
        connect(list, &QTreeWidget::itemSelectionChanged, this, &frmTwitterRSSSettings::UpdateButtons);
        list->viewport()->installEventFilter(this);
    }
    // The window sees key presses (F5) before its controls.
    installEventFilter(this);
    // findChildren goes through all levels but finds only widgets that exist now; a control
    // created later would need the filter installed separately, or F5 would not work while it has
    // the focus. The list viewports get the filter a second time here, but Qt keeps one entry for
    // each filter object, so an event is still seen once.
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);

    WriteDebugLog(QStringLiteral("Start frmTwitterSettings:Form_Load"), dbmMax, qnIndent);
    WriteDebugLog(QStringLiteral("Filling Category Icons"), dbmMax);
    FillCategoryIcons(m_database, m_icons.get());
    LoadTwitterFeeds();
    LoadRSSFeeds();
    if (m_database && m_database->Settings()) {
        const cNewsDBSettings &settings = *m_database->Settings();
        // The fallback range starts one above the capture range and ends 100 higher: a capture end
        // of 5000 gives 5001 to 5101.
        const qint32 captureEnd = settings.CaptureAudioRangeEnd();
        txtRSSCartRangeStart->setText(settings.DatabaseSetting(kStart, captureEnd + 1).toString());
        txtRSSCartRangeEnd->setText(settings.DatabaseSetting(kEnd, captureEnd + 101).toString());
    }
    WriteDebugLog(QStringLiteral("Finish frmTwitterSettings:Form_Load"), dbmMax, qnOutdent);
}

frmTwitterRSSSettings::~frmTwitterRSSSettings() = default;

// Only pointers and a number are handed out, so copies are cheap. The log name is a string literal
// and the list belongs to the dialog, so neither is freed by whoever holds the value.
frmTwitterRSSSettings::FeedList frmTwitterRSSSettings::twitterList() const
{
    return {enTwitter, lvwTwitter, "Twitter"};
}

frmTwitterRSSSettings::FeedList frmTwitterRSSSettings::rssList() const
{
    return {enRSS, lvwRSSFeeds, "RSS"};
}

void frmTwitterRSSSettings::LoadTwitterFeeds()
{
    loadFeeds(twitterList());
}

void frmTwitterRSSSettings::LoadRSSFeeds()
{
    loadFeeds(rssList());
}

// Rebuilds one list from the table and tries to keep the selection. All row objects are replaced,
// so the selected row is remembered by its key and not by its pointer. When there is no database
// or no open connection the list is left empty.
void frmTwitterRSSSettings::loadFeeds(const FeedList &feeds)
{
    const bool twitter = feeds.feedType == enTwitter;
    const QString procedure = twitter ? QStringLiteral("frmTwitterSettings:LoadTwitterFeeds")
                                      : QStringLiteral("frmTwitterRSSSettings:LoadRSSFeeds");
    // The log indent opened here is closed by the qnOutdent line at each way out; a new early
    // return needs such a line too.
    WriteDebugLog("Start " + procedure, dbmMax, qnIndent);
    QTreeWidget *list = feeds.list;
    // The key has to be read before the list is cleared, because clearing deletes the row that
    // selected points to.
    const QTreeWidgetItem *selected = selectedEntry(list);
    const QString selectedKey = selected ? selected->data(0, kKeyRole).toString() : QString();
    list->clear();
    if (!m_database) {
        WriteDebugLog("Exit " + procedure + " - No Database", dbmMax, qnOutdent);
        return;
    }
    const std::shared_ptr<platform::DbConnection> connection = m_database->ADOConnection();
    if (!connection || !connection->isOpen()) {
        WriteDebugLog("Exit " + procedure + " - No DB Connection", dbmMax, qnOutdent);
        return;
    }
    WriteDebugLog(QStringLiteral("Getting ") + QString::fromLatin1(feeds.logName) + QStringLiteral(" Feeds RS"), dbmMax);
    // The feed type is passed as a bound value, and the sort by source decides the order of the
    // rows on screen, since the tree widget itself does not sort.
    auto rs = connection->query(QStringLiteral("SELECT * FROM [TwitterRSSFeeds] WHERE [feedtype] = ? ORDER BY [source]"),
                                {feeds.feedType});
    const platform::CategoryItem *categories = m_database->StoryCategories().get();
    const platform::CategoryItem *priorities = m_database->StoryPriorities().get();
    for (; rs && !rs->eof(); rs->moveNext()) {
        // A row whose category is 0 or no longer in the tree is shown under the default category
        // of its feed type. This affects the display only; the stored row keeps its number.
        const platform::CategoryItem *category = categoryNumbered(categories, rs->value(QStringLiteral("Category")).toInt());
        if (!category)
            category = categoryNumbered(categories, twitter ? dscTwitter : dscRSS);
        // A subcategory shows its parent's icon and both names: "Local" below "News" reads
        // News\Local with the picture of News. Only one level up is looked at. When the parent
        // cannot be found, the category keeps its own name and icon.
        const platform::CategoryItem *pictured = category;
        QString categoryText = category ? category->Description() : QString();
        if (category && category->ParentItemNumber() != 0) {
            if (const platform::CategoryItem *parent = categoryNumbered(categories, category->ParentItemNumber())) {
                pictured = parent;
                categoryText = parent->Description() + QLatin1Char('\\') + category->Description();
            }
        }
        // Priority 0 or an unknown number leaves the column blank; unlike the category, it has no
        // default.
        const platform::CategoryItem *priority = categoryNumbered(priorities, rs->value(QStringLiteral("Priority")).toInt());
        const QVariant retrieved = rs->value(QStringLiteral("LastRetrieval"));
        const QDateTime stored = retrieved.isNull() ? QDateTime() : retrieved.toDateTime();
        const qint32 reference = rs->value(QStringLiteral("Reference")).toInt();

        auto *entry = new QTreeWidgetItem(list);
        entry->setText(0, rs->value(QStringLiteral("source")).toString());
        entry->setIcon(0, m_icons->Icon(GetCategoryIconKey(pictured, QStringLiteral("scat"), m_icons.get())));
        entry->setText(1, categoryText);
        // Date and time are taken apart and put together again as local time, so no time zone
        // conversion can move them: a stored 14:05 shows as 14:05 whatever zone the driver
        // attached to it.
        entry->setText(2, priority ? priority->Description() : QString());
        // The stored clock reading, shown as it was written.
        entry->setText(3, GeneralFunctions::IsDateUnset(stored)
                              ? QStringLiteral("unknown")
                              : GeneralDateText(QDateTime(stored.date(), stored.time(), Qt::LocalTime)));
        entry->setData(0, kTagRole, reference);
        entry->setData(0, kKeyRole, QStringLiteral("t") + QString::number(reference));
    }
    // A null record set means that the query failed. The list is then empty, and the log entry is
    // the only sign of the reason.
    if (rs)
        rs->close();
    else
        WriteDebugLog("Couldn't read the " + QString::fromLatin1(feeds.logName) + " subscriptions: "
                          + connection->lastError().description,
                      dbmNormal);
    // Looks for the row that was selected before. If it has gone from the table, or nothing was
    // selected, no row is selected here.
    for (int i = 0; !selectedKey.isEmpty() && i < list->topLevelItemCount(); ++i) {
        if (list->topLevelItem(i)->data(0, kKeyRole).toString() == selectedKey) {
            list->setCurrentItem(list->topLevelItem(i));
            break;
        }
    }
    // Needed besides the selection signal: the number of rows may have changed without any change
    // of selection, and the Add button depends on that number.
    UpdateButtons();
    WriteDebugLog("Finish " + procedure, dbmMax, qnOutdent);
}

// Refreshes both groups at once, because the selection signal does not say which list sent it.
void frmTwitterRSSSettings::UpdateButtons()
{
    updateButtons(lvwTwitter, cmdAddTwitter, cmdEditTwitter, cmdDeleteTwitter);
    updateButtons(lvwRSSFeeds, cmdAddRSS, cmdEditRSS, cmdDeleteRSS);
}

void frmTwitterRSSSettings::updateButtons(QTreeWidget *list, uHoverButton *add, uHoverButton *edit, uHoverButton *remove)
{
    add->setEnabled(list->topLevelItemCount() < kMaximumEntries);
    const bool selected = list->topLevelItemCount() > 0 && selectedEntry(list);
    edit->setEnabled(selected);
    remove->setEnabled(selected);
}

// Reference 0 opens the editor for a new subscription; the table gives the new row its place in
// the list at the reload.
void frmTwitterRSSSettings::addFeed(const FeedList &feeds)
{
    frmTwitterRSSFeed editor(m_database, this);
    editor.SetFeedType(feeds.feedType);
    editor.LoadDetails(0);
    editor.exec();
    // Cancelled is also False when the editor was closed by its close box, so the list is read
    // again in that case too; that costs a query and changes nothing.
    if (!editor.Cancelled())
        loadFeeds(feeds);
}

void frmTwitterRSSSettings::editFeed(const FeedList &feeds)
{
    // The entry is used only to get the Reference, before the editor runs. The reload after it
    // deletes the entry, so nothing below may touch it again.
    const QTreeWidgetItem *entry = selectedEntry(feeds.list);
    if (!entry)
        return;
    frmTwitterRSSFeed editor(m_database, this);
    editor.SetFeedType(feeds.feedType);
    // A subscription removed meanwhile has been reported by the editor, which then shows nothing.
    if (!editor.LoadDetails(entry->data(0, kTagRole).toInt()))
        return;
    editor.exec();
    if (!editor.Cancelled())
        loadFeeds(feeds);
}

void frmTwitterRSSSettings::deleteFeed(const FeedList &feeds)
{
    // On success only the one row is taken out of the list, without a new query; on failure the
    // whole list is read again, which makes entry invalid.
    QTreeWidget *list = feeds.list;
    QTreeWidgetItem *entry = selectedEntry(list);
    if (!entry) {
        UpdateButtons();
        return;
    }
    // The second button, No, is the default, so pressing Enter does not unsubscribe.
    if (platform::Prompter().show(QStringLiteral("Do you wish to unsubscribe from ") + entry->text(0)
                                           + QStringLiteral(" ?"),
                                  PromptButtons::YesNo, PromptIcon::Question, {}, this, platform::PromptDefault::Second)
        != platform::PromptAnswer::Yes)
        return;
    if (!m_database || !m_database->DeleteTwitterRSSFeedSettings(entry->data(0, kTagRole).toInt())) {
        // The database object has reported why; the list shows what the table still holds.
        loadFeeds(feeds);
        list->setFocus();
        return;
    }
    // The position must be taken while the row is still in the list; deleting the item also
    // removes it from the tree. The selection then goes to the row that moved up, or to the new
    // last one: with three rows, deleting index 2 leaves two, and min(2, 1) selects index 1.
    const int index = list->indexOfTopLevelItem(entry);
    delete entry;
    if (list->topLevelItemCount() > 0)
        list->setCurrentItem(list->topLevelItem(qMin(index, list->topLevelItemCount() - 1)));
    list->setFocus();
}

// With a playout object its own check decides alone. Without one, " 0012 " passes as 12, while an
// empty text, "0" and "12a" are refused.
bool frmTwitterRSSSettings::isCartNumber(const QString &text) const
{
    if (m_audio)
        return m_audio->IsValidMediaID(text);
    // Without the playout system any whole number from 1 will do.
    const QString digits = text.trimmed();
    bool number = !digits.isEmpty();
    // QChar::isDigit also accepts the digits of other scripts, so the limit of 128 keeps only 0 to
    // 9.
    for (const QChar character : digits)
        number = number && character.isDigit() && character.unicode() < 128;
    return number && digits.toLongLong() >= 1;
}

// Checks the start, then the end, then their order, and stops at the first problem with its own
// message; nothing is written before all three checks have passed.
void frmTwitterRSSSettings::cmdSaveRssCartRange_Click()
{
    const QString start = txtRSSCartRangeStart->text();
    const QString end = txtRSSCartRangeEnd->text();
    if (!isCartNumber(start))
        return warnRange(QStringLiteral("You must enter a valid number for the start of the RSS Cart Range!"), this);
    if (!isCartNumber(end))
        return warnRange(QStringLiteral("You must enter a valid number for the end of the RSS Cart Range!"), this);
    // With at most eight characters in a box, a double holds the whole numbers exactly, which the
    // test for equality after saving relies on.
    const double first = TextFunctions::LeadingNumber(start);
    const double last = TextFunctions::LeadingNumber(end);
    // Equal numbers are refused as well: 5001 to 5001 is no range, 5001 to 5002 is the smallest
    // one.
    if (!(last > first))
        return warnRange(QStringLiteral("The cart number for the end of the RSS Cart Range must be higher than the start!"), this);
    if (!m_database || !m_database->Settings())
        return;
    // Both are whole cart numbers by now: stored as numbers, "0012" as 12.
    cNewsDBSettings &settings = *m_database->Settings();
    settings.SetDatabaseSetting(kStart, QString(), qint64(first));
    settings.SetDatabaseSetting(kEnd, QString(), qint64(last));
    // The settings writer reports nothing: what the table holds now is read back.
    if (settings.DatabaseSetting(kStart, QString()).toDouble() != first
        || settings.DatabaseSetting(kEnd, QString()).toDouble() != last) {
        ShowErrorMessage(QStringLiteral("saving the RSS Cart Range"), QStringLiteral("The News Database did not store it"),
                         false);
        return;
    }
    platform::Prompter().show(QStringLiteral("Your Cart Range has been saved"), PromptButtons::Ok,
                              PromptIcon::Information, {}, this);
}

// The four columns of both lists share the Twitter list's width equally.
void frmTwitterRSSSettings::sizeColumns()
{
    // The deduction comes off the list's width before it is divided: if 320 twips are 21 pixels, a
    // list 821 pixels wide gives four columns of 200. The lower limit of 1 prevents zero or
    // negative widths while the list is very narrow.
    const int columnWidth = qMax(1, int((lvwTwitter->width() - Twips::ToPixelsX(320)) * 0.25));
    for (QTreeWidget *list : {lvwTwitter, lvwRSSFeeds})
        for (int column = 0; column < 4; ++column)
            list->setColumnWidth(column, columnWidth);
}

void frmTwitterRSSSettings::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Qt also sends a show event when a minimised window is restored, so the focus returns to the
    // Twitter list then too.
    lvwTwitter->setFocus();
}

// Returning true swallows an event; everything else goes on to its receiver. Resizes and mouse
// presses are only observed, so the lists still lay themselves out and select rows as usual.
bool frmTwitterRSSSettings::eventFilter(QObject *watched, QEvent *event)
{
    // Only the Twitter list's size counts, because both lists take their column widths from it.
    if (watched == lvwTwitter && event->type() == QEvent::Resize)
        sizeColumns();
    // Swallowing the key keeps one press from being handled again as it travels from the control
    // up to its parents, which carry the same filter.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F5) {
        LoadTwitterFeeds();
        LoadRSSFeeds();
        return true;
    }
    // An item view receives its mouse events in its viewport, not in the tree widget itself, and
    // itemAt expects viewport coordinates, which is what the press position holds.
    for (QTreeWidget *list : {lvwTwitter, lvwRSSFeeds}) {
        if (watched != list->viewport())
            continue;
        if (event->type() == QEvent::MouseButtonPress) {
            const auto *press = static_cast<QMouseEvent *>(event);
            // A press with another button stores (-1, -1), so a double-click that follows it fails
            // the test for x >= 0 and opens nothing.
            m_pressed = press->button() == Qt::LeftButton ? press->position() : QPointF(-1, -1);
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            // The double-click acts where the last left press was: on an entry only.
            if (m_pressed.x() >= 0 && list->itemAt(m_pressed.toPoint()))
                QTimer::singleShot(0, this, [this, list] { editFeed(list == lvwTwitter ? twitterList() : rssList()); });
            // Swallowed whether or not an entry was hit, so the tree's own double-click handling
            // does not run. The editor is only queued by the zero timer: its modal loop starts
            // after this mouse event is finished, and editFeed then works on the row that the
            // press selected.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
