// The story category, bulletin category and destination trees of the settings window: adding, editing and
// deleting their items on the working copies, with the in-use checks that read the stored data.
#include "dbsettings/frmDatabaseSettings.h"

#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "common/ADO_DatabaseFunctions.h"
#include "common/DebugLog.h"
#include "common/DirectoryFNShared.h"
#include "dbsettings/frmCategoryDetails.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/NewsEnums.h"
#include "newsmodel/cNewsDBSettings.h"
#include "platform/category/CategoryItem.h"
#include "platform/prompt/iPrompter.h"
#include "platform/sql/DbConnection.h"

using platform::CategoryItem;
using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;

// What differs between the three editable trees.
struct frmDatabaseSettings::CategoryTree
{
    // Chooses the rules that differ by more than a widget or a text: addCategory reads it to
    // decide what a new item inherits, deleteCategory to decide which in-use checks run.
    TreeKind kind;
    QTreeWidget *tree;
    QPushButton *add;
    QPushButton *details;
    QPushButton *remove;
    // This flag and bulletinMode are passed on unchanged to frmCategoryDetails. At most one of
    // them is true; both are false for the story tree.
    bool destinationMode;
    bool bulletinMode;
    QString defaultName;
    // Member function that shows the working copy in the tree again. It is called as
    // (this->*members.refill)() once a change has been made.
    void (frmDatabaseSettings::*refill)();
    // Points at the window's owning pointer, not at the item, so ownership stays with the window.
    // The pointer it leads to may be null, which is why callers test working->get() before use.
    std::unique_ptr<CategoryItem> *working;
};

namespace {

void categoriesLog(const QString &text, int indent = qnNone)
{
    WriteDebugLog(text, dbmMax, indent);
}

// Only tells the user. The caller must still return by itself to stop the operation.
void refuseCategory(QWidget *owner, const QString &message)
{
    platform::Prompter().show(message, PromptButtons::Ok, PromptIcon::Exclamation, QString(), owner);
}

// The item number a node's key ("c" and the number) stands for.
qint16 nodeItemNumber(const QTreeWidgetItem *node)
{
    // For the key "c12", mid(1) leaves "12" and the result is 12. A key without a readable number
    // gives 0, which deleteCategory treats as nothing to delete.
    return qint16(node->data(0, Qt::UserRole).toString().mid(1).toInt());
}

// Returns null when nothing is selected, so each caller has to test the result.
QTreeWidgetItem *selectedNode(const QTreeWidget *tree)
{
    const QList<QTreeWidgetItem *> selected = tree->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

// Looks the node up by its number, so a caller needs no node pointer from before a refill. The
// first match in tree order wins, and without a match the selection stays as it is.
void selectNodeByNumber(QTreeWidget *tree, qint16 itemNumber)
{
    const QString key = QStringLiteral("c") + QString::number(itemNumber);
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        // The whole key is compared, so "c1" does not match "c12".
        if ((*it)->data(0, Qt::UserRole).toString() == key) {
            tree->setCurrentItem(*it);
            tree->scrollToItem(*it);
            return;
        }
    }
}

// Counts the nodes of every level, the top one included: a top node with two children gives 3.
int nodeCount(QTreeWidget *tree)
{
    int count = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        ++count;
    return count;
}

} // namespace

// Gathers the widgets, texts and working copy of one tree, so that adding, editing and deleting
// are written once for all three. It copies the current widget pointers, so the tabs must have
// been built before it is called.
frmDatabaseSettings::CategoryTree frmDatabaseSettings::categoryTree(TreeKind kind)
{
    switch (kind) {
    case TreeKind::Story:
        return {kind, treeStoryCategories, cmdAddStoryCategory, cmdStoryCategoryDetails, cmdStoryDeleteCategory, false,
                false, QStringLiteral("New Category"), &frmDatabaseSettings::UpdateStoryCategories,
                &WorkingStoryCategories};
    case TreeKind::Bulletin:
        return {kind, treeBulletinCategories, cmdAddBulletinCategory, cmdBulletinCategoryDetails,
                cmdBulletinDeleteCategory, false, true, QStringLiteral("New Category"),
                &frmDatabaseSettings::UpdateBulletinCategories, &WorkingBulletinCategories};
    case TreeKind::Destination:
        // Leaves the switch for the return below it, so the function also ends in a return for the
        // compiler.
        break;
    }
    return {TreeKind::Destination, treeDestinations, cmdAddDestination, cmdEditDestination, cmdDeleteDestination, true,
            false, QStringLiteral("New Destination"), &frmDatabaseSettings::UpdateDestinations, &WorkingDestinations};
}

// Must run after the trees and buttons have been created, because it dereferences them.
void frmDatabaseSettings::connectCategoryEditing()
{
    for (const TreeKind kind : {TreeKind::Story, TreeKind::Bulletin, TreeKind::Destination}) {
        const CategoryTree members = categoryTree(kind);
        // Mouse presses in a Qt item view arrive at its viewport, not at the tree widget, so the
        // filter has to sit there.
        members.tree->viewport()->installEventFilter(this);
        // The lambda captures only the kind and builds the member set again, since members ends
        // with this pass of the loop. A double click thus does the same as the details button.
        connect(members.tree, &QTreeWidget::itemDoubleClicked, this,
                [this, kind] { editCategory(categoryTree(kind)); });
    }
    connect(cmdAddStoryCategory, &QPushButton::clicked, this, &frmDatabaseSettings::cmdAddStoryCategory_Click);
    connect(cmdAddBulletinCategory, &QPushButton::clicked, this, &frmDatabaseSettings::cmdAddBulletinCategory_Click);
    connect(cmdAddDestination, &QPushButton::clicked, this, &frmDatabaseSettings::cmdAddDestination_Click);
    connect(cmdStoryCategoryDetails, &QPushButton::clicked, this, &frmDatabaseSettings::cmdStoryCategoryDetails_Click);
    connect(cmdBulletinCategoryDetails, &QPushButton::clicked, this,
            &frmDatabaseSettings::cmdBulletinCategoryDetails_Click);
    connect(cmdEditDestination, &QPushButton::clicked, this, &frmDatabaseSettings::cmdEditDestination_Click);
    connect(cmdStoryDeleteCategory, &QPushButton::clicked, this, &frmDatabaseSettings::cmdStoryDeleteCategory_Click);
    connect(cmdBulletinDeleteCategory, &QPushButton::clicked, this, &frmDatabaseSettings::cmdBulletinDeleteCategory_Click);
    connect(cmdDeleteDestination, &QPushButton::clicked, this, &frmDatabaseSettings::cmdDeleteDestination_Click);
}

void frmDatabaseSettings::cmdAddStoryCategory_Click() { addCategory(categoryTree(TreeKind::Story)); }
void frmDatabaseSettings::cmdAddBulletinCategory_Click() { addCategory(categoryTree(TreeKind::Bulletin)); }
void frmDatabaseSettings::cmdAddDestination_Click() { addCategory(categoryTree(TreeKind::Destination)); }
void frmDatabaseSettings::cmdStoryCategoryDetails_Click() { editCategory(categoryTree(TreeKind::Story)); }
void frmDatabaseSettings::cmdBulletinCategoryDetails_Click() { editCategory(categoryTree(TreeKind::Bulletin)); }
void frmDatabaseSettings::cmdEditDestination_Click() { editCategory(categoryTree(TreeKind::Destination)); }
void frmDatabaseSettings::cmdStoryDeleteCategory_Click() { deleteCategory(categoryTree(TreeKind::Story)); }
void frmDatabaseSettings::cmdBulletinDeleteCategory_Click() { deleteCategory(categoryTree(TreeKind::Bulletin)); }
void frmDatabaseSettings::cmdDeleteDestination_Click() { deleteCategory(categoryTree(TreeKind::Destination)); }

// The new item belongs to a local pointer until AddChild takes it, so leaving early at any point
// discards it and the working copy stays unchanged.
void frmDatabaseSettings::addCategory(const CategoryTree &members)
{
    const QTreeWidgetItem *node = selectedNode(members.tree);
    CategoryItem *root = members.working->get();
    if (!node || !root)
        return;
    auto item = std::make_unique<CategoryItem>();
    // These values last only where the parent below is not found or does not pass its own on.
    item->SetBackColour(CategoryItem::SystemWindow);
    item->SetForeColour(CategoryItem::SystemWindowText);
    item->SetKillHours(0);
    item->SetDescription(members.defaultName);
    item->SetParentItemNumber(nodeItemNumber(node));
    if (const CategoryItem *parent = root->FindItem(item->ParentItemNumber())) {
        item->SetUserLong(parent->UserLong());
        item->SetKillHours(parent->KillHours());
        // A bulletin category takes only the user value and the kill hours from its parent. It
        // starts with the system window colours even under a coloured parent.
        if (members.kind != TreeKind::Bulletin) {
            item->SetForeColour(parent->ForeColour());
            item->SetBackColour(parent->BackColour());
            item->SetIconReference(parent->IconReference());
        }
    }
    frmCategoryDetails editor(this);
    if (!editor.DisplayCategory(item.get(), this, members.destinationMode, members.bulletinMode))
        return;

    // Read from the item after the dialog, so that the free number and the insertion both use the
    // parent the item names at that point. The copy is also needed because item is empty once it
    // has been moved.
    const qint16 parentNumber = item->ParentItemNumber();
    // No value means the branch is full. The number must be set before the item joins the tree, as
    // nodes are found by it afterwards.
    const std::optional<qint16> number = GetFreeItemNumber(*root, parentNumber);
    if (!number) {
        refuseCategory(this, QStringLiteral("There are no free numbers left for a new item in that branch, so it cannot be added."));
        return;
    }
    item->SetItemNumber(*number);
    CategoryItem *parent = root->FindItem(parentNumber);
    if (!parent || !parent->AddChild(std::move(item), parentNumber)) {
        categoriesLog(QStringLiteral("Exit frmDatabaseSettings:AddCategory - Parent ") + QString::number(parentNumber)
                      + QStringLiteral(" not found"));
        return;
    }
    (this->*members.refill)();
    selectNodeByNumber(members.tree, *number);
}

// The dialog works on the item inside the working copy itself, so there is no step that copies
// values back, only the refill.
void frmDatabaseSettings::editCategory(const CategoryTree &members)
{
    const QTreeWidgetItem *node = selectedNode(members.tree);
    CategoryItem *root = members.working->get();
    if (!node || !root)
        return;
    const qint16 number = nodeItemNumber(node);
    frmCategoryDetails editor(this);
    if (!editor.DisplayCategory(root->FindItem(number), this, members.destinationMode, members.bulletinMode))
        return;
    (this->*members.refill)();
    selectNodeByNumber(members.tree, number);
}

// The checks on the tree's shape come first, as they need no database. The in-use queries follow,
// and the item is removed only when all of them have passed.
void frmDatabaseSettings::deleteCategory(const CategoryTree &members)
{
    QTreeWidgetItem *node = selectedNode(members.tree);
    if (!node)
        return;
    if (!node->parent()) {
        refuseCategory(this, QStringLiteral("You cannot remove the top Category"));
        return;
    }
    // In the story tree the level below the top is fixed too. With top, A below it and B below A,
    // only B can be deleted.
    if (members.kind == TreeKind::Story && !node->parent()->parent()) {
        refuseCategory(this, QStringLiteral("You cannot remove the top Categories"));
        return;
    }
    if (nodeCount(members.tree) < 2) {
        refuseCategory(this, QStringLiteral("You cannot remove the last Category"));
        return;
    }
    // A branch has to be taken down from its leaves, so the queries below need to ask about one
    // number only.
    if (node->childCount() > 0) {
        refuseCategory(this, QStringLiteral("You cannot remove a Category that has Sub Categories"));
        return;
    }
    const qint16 number = nodeItemNumber(node);
    if (number == 0)
        return;

    // The table name is filled in as text because SQL cannot bind it, while the category number is
    // bound. The alias must stay, since inUseCount reads the count by that name.
    const QString count = QStringLiteral("SELECT Count( Reference) as Refcount FROM %1 WHERE Category=?");
    switch (members.kind) {
    case TreeKind::Story: {
        // No value means the error has been reported already, so the deletion stops without a
        // second message.
        const std::optional<qint32> stories = inUseCount(count.arg(QStringLiteral("Stories")), {number});
        if (!stories)
            return;
        if (*stories != 0) {
            refuseCategory(this, QStringLiteral("There are %1 stories in that Category, so it cannot be deleted.").arg(*stories));
            return;
        }
        const QString feeds =
            QStringLiteral("SELECT COUNT([reference]) AS RefCount FROM [TwitterRSSFeeds] WHERE FeedType=? AND [Category] = ?");
        // The values are bound in the order of the question marks: feed type first, then category.
        const std::optional<qint32> rss = inUseCount(feeds, {qint32(enRSS), number});
        if (!rss)
            return;
        const std::optional<qint32> twitter = inUseCount(feeds, {qint32(enTwitter), number});
        if (!twitter)
            return;
        // Both counts are read before either is judged, so one message can name both. Past this
        // test at most one is not zero: 2 RSS and 0 Twitter feeds lead to the RSS message.
        if (*rss != 0 && *twitter != 0) {
            refuseCategory(this, QStringLiteral("There are %1 RSS feeds, and %2 Twitter feeds in that Category, so it cannot "
                                                "be deleted.")
                                     .arg(*rss)
                                     .arg(*twitter));
            return;
        }
        if (*rss != 0) {
            refuseCategory(this, QStringLiteral("There are %1 RSS feeds in that Category, so it cannot be deleted.").arg(*rss));
            return;
        }
        if (*twitter != 0) {
            refuseCategory(this,
                           QStringLiteral("There are %1 Twitter feeds in that Category, so it cannot be deleted.").arg(*twitter));
            return;
        }
        break;
    }
    case TreeKind::Bulletin: {
        const std::optional<qint32> bulletins = inUseCount(count.arg(QStringLiteral("Bulletins")), {number});
        if (!bulletins)
            return;
        if (*bulletins != 0) {
            refuseCategory(this, QStringLiteral("There are %1 Bulletin items in that Category, so it cannot be deleted.")
                                     .arg(*bulletins));
            return;
        }
        break;
    }
    case TreeKind::Destination: {
        // The destinations of a story are keyed by the story's reference in this table.
        const std::optional<qint32> marked = inUseCount(
            QStringLiteral("SELECT Count( StoryReference) as Refcount FROM StoryDestinations WHERE DestinationItemNumber=?"),
            {number});
        if (!marked)
            return;
        // Unlike stories, feeds and bulletins, marked stories do not forbid the deletion; they
        // only call for a confirmation, with the second button, No, as the default.
        if (*marked != 0) {
            const PromptAnswer answer = platform::Prompter().show(
                QStringLiteral("Warning: There are %1 stories marked for that Destination!\n\nAre you sure you want to "
                               "delete this Destinatino?")
                    .arg(*marked),
                PromptButtons::YesNo, PromptIcon::Question, QString(), this, platform::PromptDefault::Second);
            // Every answer other than Yes keeps the destination.
            if (answer != PromptAnswer::Yes)
                return;
        }
        break;
    }
    }

    CategoryItem *root = members.working->get();
    // The parent is looked up before anything is removed. If it is not found, both the working
    // copy and the display stay as they were.
    CategoryItem *parent = root ? root->FindItem(nodeItemNumber(node->parent())) : nullptr;
    if (!parent)
        return;
    parent->RemoveChild(number);
    // Deleting a QTreeWidgetItem also takes it out of its tree, so the display follows the working
    // copy without a refill.
    delete node;
}

// Failure and zero are kept apart on purpose: a failed check returned as 0 would look like an
// unused category and let the deletion go ahead.
std::optional<qint32> frmDatabaseSettings::inUseCount(const QString &statement, const QVariantList &values)
{
    const QString action = QStringLiteral("checking whether that Category is in use");
    // A missing settings object, news database or connection all end as a null connection and
    // share the one error report below.
    cNewsDB *news = m_settings ? m_settings->NewsDB() : nullptr;
    platform::DbConnection *connection = news && news->ADOConnection() ? news->ADOConnection().get() : nullptr;
    if (!connection || !connection->isOpen()) {
        ReportError(action + QStringLiteral(", as there is no connection to the news database"), 0, false);
        return std::nullopt;
    }
    std::optional<platform::DbRecordset> rows = connection->query(statement, values);
    if (!rows || !rows->isOpen()) {
        ReportDbError(action, *connection, false);
        return std::nullopt;
    }
    // A result without rows counts as not in use.
    const qint32 count = rows->eof() ? 0 : rows->value(QStringLiteral("refcount")).toInt();
    rows->close();
    return count;
}

// Keeps the buttons in step with what addCategory and deleteCategory accept. In the story tree the
// top node allows neither adding nor deleting, the level below it only adding, and deeper nodes
// both.
void frmDatabaseSettings::categoryNodeClick(TreeKind kind, QTreeWidgetItem *node)
{
    const CategoryTree members = categoryTree(kind);
    const bool story = kind == TreeKind::Story;
    members.details->setEnabled(node != nullptr);
    // Without a node the add button keeps its previous state; only the other two are switched off.
    if (!node) {
        members.remove->setEnabled(false);
        return;
    }
    const bool root = !node->parent();
    const bool firstLevel = !root && !node->parent()->parent();
    members.add->setEnabled(!(root && story));
    // The same two levels that deleteCategory refuses, so the button is off before the refusal is
    // needed.
    members.remove->setEnabled(!root && !(firstLevel && story));
}

void frmDatabaseSettings::viewportPressed(QObject *viewport, const QPoint &position)
{
    // A press on empty space gives a null item, which clears the current item and then the
    // selection as well.
    const auto selectAt = [&position](QTreeWidget *view) {
        QTreeWidgetItem *item = view->itemAt(position);
        view->setCurrentItem(item);
        if (!item)
            view->clearSelection();
    };
    for (const TreeKind kind : {TreeKind::Story, TreeKind::Bulletin, TreeKind::Destination}) {
        QTreeWidget *tree = categoryTree(kind).tree;
        if (tree->viewport() == viewport) {
            selectAt(tree);
            // Uses the node that is really selected after the press, so the buttons match what a
            // click on them would act on.
            categoryNodeClick(kind, selectedNode(tree));
            return;
        }
    }
    // Reached only when none of the three trees owns the viewport. Any other object is ignored.
    if (lvwSendTo->viewport() == viewport) {
        selectAt(lvwSendTo);
        updateSendToButtons();
    }
}
