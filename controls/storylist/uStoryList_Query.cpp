// The story list's search box, Find button and the refresh that fills the grid.

#include "controls/storylist/uStoryList.h"

#include "common/CommonHelpers.h"
#include "common/DebugLog.h"
#include "common/FormFunctions.h"
#include "common/ProfileFunctions.h"
#include "controls/storylist/StoryListModel.h"
#include "controls/storylist/StoryListQuery.h"
#include "common/uWebBrowser.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsDBSettings.h"
#include "platform/directory/DirectoryUser.h"
#include "platform/sql/DbRecordset.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <limits>

namespace {

const QString kSearchPlaceholder = QStringLiteral("<All Items>");
const QString kStoriesListKey = QStringLiteral("Software\\Quensor\\Zephra News v4\\Edit\\StoriesList");
// Rows read from the recordset between two insertions into the grid.
constexpr size_t kFillBatch = 512;

} // namespace

// Search box -------------------------------------------------------------------------------------------

void uStoryList::showSearchPlaceholder(bool placeholder)
{
    QFont boxFont = txtBasicSearch->font();
    boxFont.setItalic(placeholder);
    txtBasicSearch->setFont(boxFont);
    QPalette palette = txtBasicSearch->palette();
    palette.setColor(QPalette::Text, placeholder ? QApplication::palette().color(QPalette::Disabled, QPalette::Text)
                                                 : QApplication::palette().color(QPalette::Text));
    txtBasicSearch->setPalette(palette);
}

void uStoryList::txtBasicSearch_LostFocus()
{
    if (txtBasicSearch->text().trimmed().isEmpty()) {
        showSearchPlaceholder(true);
        txtBasicSearch->setText(kSearchPlaceholder);
    }
}

void uStoryList::txtBasicSearch_GotFocus()
{
    FormFunctions::SelectAllOnFocus(txtBasicSearch);
    if (txtBasicSearch->text() == kSearchPlaceholder) {
        showSearchPlaceholder(false);
        txtBasicSearch->setText(QString());
    }
}

void uStoryList::txtBasicSearch_Change()
{
    SetComboEnabled(comboIn, StoryListQuery::isSearchText(txtBasicSearch->text()));
}

void uStoryList::cmdClearSearchFor_Click()
{
    txtBasicSearch->setText(QString());
    // The button never takes the focus: a box that keeps it would never clear a placeholder, and the
    // next text typed would be searched behind it. The box goes empty for that text instead.
    if (txtBasicSearch->hasFocus())
        showSearchPlaceholder(false);
    else
        txtBasicSearch_LostFocus();
    hovFind_Click();
}

void uStoryList::hovFind_Click()
{
    if (m_updating)
        m_stopRequest = true;
    else
        UpdateDisplay();
}

void uStoryList::SetSearchText(const QString &SearchText)
{
    txtBasicSearch->setText(SearchText);
    txtBasicSearch_LostFocus();
    if (txtBasicSearch->text() != kSearchPlaceholder)
        showSearchPlaceholder(false);
    UpdateDisplay();
}

// Category condition --------------------------------------------------------------------------------

// Every category below node, at any depth, in tree order: the sub-categories the condition includes.
void uStoryList::collectSubCategories(const QTreeWidgetItem *node, std::vector<qint16> &numbers) const
{
    for (int i = 0; node && i < node->childCount(); ++i) {
        const QTreeWidgetItem *child = node->child(i);
        numbers.push_back(qint16(StoryListQuery::leadingNumber(child->data(0, Qt::UserRole).toString().mid(1))));
        collectSubCategories(child, numbers);
    }
}

qint32 uStoryList::pauseEveryItemCount() const
{
    const qint64 stored =
        ProfileFunctions::ReadRegistryNumber(platform::Hive::Machine, kStoriesListKey,
                                             QStringLiteral("PauseEveryItemCount"), 250);
    // Held as a 16-bit number: a larger value is the largest one.
    return qint32(qBound(qint64(std::numeric_limits<qint16>::min()), stored, qint64(std::numeric_limits<qint16>::max())));
}

// The newest-item records of the three item types; changed[i] tells whether a highest reference moved.
void uStoryList::refreshLastItemRecord(bool noteChanges, bool changed[3])
{
    for (int i = 0; i < 3; ++i) {
        changed[i] = false;
        if (!mclsDatabase)
            continue;
        m_lastItemFiled[i] = mclsDatabase->GetLastItemFiled(kListedItemTypes[i]);
        const qint32 reference = mclsDatabase->GetLastItemReference(kListedItemTypes[i]);
        if (noteChanges && reference != m_lastItemReference[i])
            changed[i] = true;
        m_lastItemReference[i] = reference;
    }
}

// The refresh ---------------------------------------------------------------------------------------

void uStoryList::UpdateDisplay()
{
    if (!m_propertiesLoaded || m_updating || !mclsDatabase || !mclsDatabase->ADOConnection()
        || comboDateRange->currentIndex() < 0)
        return;
    WriteDebugLog(QStringLiteral("Start uStoryList:UpdateDisplay"), dbmMax, qnIndent);
    const QPointer<uStoryList> alive(this);
    const quint64 generation = m_bindGeneration;
    cNewsDB *database = mclsDatabase;

    m_updating = true;
    grdItems->setEnabled(false);
    treeCategories->setEnabled(false);
    timerUpdateList->stop();
    wbPreview->SetHTML(QString());
    if (database->Settings())
        database->Settings()->SetupHTMLDoc(wbPreview->document());
    hovFind->setIcon(imgStop32);
    hovFind->setText(QStringLiteral("Stop"));
    setCursor(Qt::WaitCursor);
    const int previousRow = gridRow();
    const qint32 reselect = previousRow >= 1 ? m_selectedReference : 0;

    StoryListQuery::Choice choice;
    choice.itemType = m_selectedCategoryType;
    choice.searchBoxText = txtBasicSearch->text();
    choice.fieldMask = comboIn->currentIndex() >= 0 ? comboIn->currentData().toInt() : 0;
    choice.dateHours = comboDateRange->currentData().toInt();
    choice.sortByTitle = mbSortByTitle;
    choice.nowUtc = m_clock();
    if (mclsCurrentUser)
        choice.userSortOrder = mclsCurrentUser->Preferences().StoriesListSortOrder();
    const QTreeWidgetItem *node = treeCategories->currentItem();
    if (m_selectedCategory > 0 && node) {
        choice.category = qint16(StoryListQuery::leadingNumber(node->data(0, Qt::UserRole).toString().mid(1)));
        collectSubCategories(node, choice.subCategories);
    }
    const StoryListQuery query = StoryListQuery::build(choice);
    m_sortMode = query.sortMode;
    txtBasicSearch_Change();
    if (query.showLoadingPanel) {
        picLoading->raise();
        picLoading->show();
        picLoading->repaint();
    }

    grdItems->setUpdatesEnabled(false);
    clearRows();
    prepareRows();
    if (query.longLoad) {
        prgUpdate->setValue(0);
        prgUpdate->show();
    }
    timerUpdateList->stop();
    m_selectedReference = 0;
    int rowCounter = 0;
    m_stopRequest = false;
    const qint32 pauseEvery = pauseEveryItemCount();

    std::optional<platform::DbRecordset> rs;
    if (m_selectedCategoryType == nitAudio)
        rs = database->GetAudiosDisplayRS(query.audioCategory, query.where, query.order, query.values());
    else if (m_selectedCategoryType == nitBulletin)
        rs = database->GetBulletinsDisplayRS(query.where, query.order, query.values());
    else if (m_selectedCategoryType == nitStory)
        rs = database->GetStoriesDisplayRS(query.where, query.order, query.outerWhere, query.values());

    int rowToSelect = 0;
    bool rebound = false;
    // Rows go to the grid in batches, and always before a yield, so that what the event loop sees
    // (a save's single-row refresh, a paint) is every row read so far.
    std::vector<StoryListRow> batch;
    const auto appendBatch = [&] {
        if (batch.empty())
            return;
        const int first = m_rows->rowCount();
        m_rows->append(std::move(batch));
        batch.clear();
        if (m_doubleHeightRows)
            setRowHeights(first, m_rows->rowCount() - 1);
    };
    if (rs) {
        while (!rs->eof()) {
            // A pause count of 0 or less never yields (nor does 1: every remainder is 0).
            if (pauseEvery > 0 && rowCounter % pauseEvery == 1) {
                appendBatch();
                if (prgUpdate->isVisible())
                    prgUpdate->setValue(prgUpdate->value() + 10 > 100 ? 0 : prgUpdate->value() + 10);
                QCoreApplication::processEvents();
                // Deleted while yielding: nothing of this object may be touched any more.
                if (!alive) {
                    rs->close();
                    return;
                }
                if (generation != m_bindGeneration) {
                    rebound = true;
                    break;
                }
            }
            if (m_stopRequest || !rs->isOpen())
                break;
            ++rowCounter;
            batch.push_back(rowFromRecord(*rs));
            if (reselect >= 1 && batch.back().reference == reselect)
                rowToSelect = rowCounter;
            if (batch.size() >= kFillBatch)
                appendBatch();
            rs->moveNext();
        }
        rs->close();
    }
    if (rebound) {
        // Another database (or none) was bound meanwhile: the rows of this one go.
        batch.clear();
        clearRows();
        rowCounter = 0;
    } else {
        appendBatch();
    }

    m_stopRequest = false;
    grdItems->setEnabled(true);
    treeCategories->setEnabled(true);
    if (m_autoUpdate && timerUpdateList->interval() > 0)
        timerUpdateList->start();
    else
        timerUpdateList->stop();
    prgUpdate->hide();
    grdItems->setUpdatesEnabled(true);
    picLoading->hide();
    grdItems->raise();
    if (rowCounter == 0) {
        picNoItems->raise();
        picNoItems->show();
    } else {
        picNoItems->hide();
    }

    if (rowToSelect == 0)
        rowToSelect = previousRow;
    if (rowToSelect < 2)
        rowToSelect = 1;
    if (rowToSelect >= gridRows())
        rowToSelect = gridRows() - 1;

    bool changed[3] = {false, false, false};
    if (mclsDatabase && !rebound)
        refreshLastItemRecord(true, changed);

    setGridRow(rowToSelect);
    hovFind->setIcon(imgSearch32);
    hovFind->setText(QStringLiteral("Find"));
    unsetCursor();
    m_updating = false;
    grdItems_EnterCell();
    if (changed[0] || changed[1] || changed[2]) {
        bool stories = changed[0];
        bool audio = changed[1];
        bool bulletins = changed[2];
        emit NewContentAvailable(stories, audio, bulletins);
    }
    WriteDebugLog(QStringLiteral("Finish uStoryList:UpdateDisplay"), dbmMax, qnOutdent);
}
