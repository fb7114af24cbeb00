/*
 * Lets the user add or change one subscription, to a Twitter user or an RSS feed, and stores it in
 * the news database. The constructor fills the category and priority lists; the caller then sets
 * the kind with SetFeedType and after that calls LoadDetails, because the default category of a
 * new subscription depends on the kind. OK runs a chain of checks, the first failure leaving the
 * dialog open, and ends in SaveFeedSettings. A category can be added on the way, which changes the
 * database's shared category tree and its table at once. The edited flag enables OK, and the
 * cancelled flag tells the caller how the dialog ended.
 */
#include "capture/dialogs/frmTwitterRSSFeed.h"

#include "capture/frame/CaptureUtilities.h"
#include "common/Twips.h"
#include "common/DialogButtons.h"
#include "common/DirectoryFNShared.h"
#include "common/FormFunctions.h"
#include "common/ImageList.h"
#include "common/News4_Shared.h"
#include "common/frmGoodInputBox.h"
#include "common/uComboImageBox.h"
#include "common/uHoverButton.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/NewsDateText.h"
#include "newsmodel/cTwitterRSSFeed.h"
#include "platform/category/CategoryItem.h"
#include "platform/prompt/iPrompter.h"
#include "platform/sql/DbConnection.h"
#include "platform/sql/DbRecordset.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;

namespace {

const QString kHttp = QStringLiteral("http://");

// What the two kinds of subscription say.
struct FeedTexts
{
    // The texts are plain Latin-1 literals so that both tables can be constexpr; they become a
    // QString through fromLatin1 where they are used.
    const char *name;
    const char *prefix;
    const char *lastChecked;
    // Limit on the characters the name box accepts, set by SetFeedType.
    int maximumLength;
    const char *noName;
    const char *noCategory;
    const char *noPriority;
    // Start of the "already subscribed" message, including the opening quote; cmdOK_Click adds the
    // name and the closing quote.
    const char *subscribed;
};
// The values are matched to the fields by position, so a field added to or moved in FeedTexts has
// to change in both tables.
constexpr FeedTexts kTwitter{"Twitter user name:", "@", "This user's Twitter feed was last checked at:", 15,
                             "You must enter a Twitter username to subscribe to.",
                             "You must enter a Category to put this user's tweets into.",
                             "You must enter a Priority for this user's tweets.", "Twitter user '"};
constexpr FeedTexts kRSS{"RSS Feed:", "http(s)://", "This RSS feed was last checked at:", 255,
                         "You must enter a RSS feed URL to subscribe to.",
                         "You must enter a Category to put this RSS feed's items into.",
                         "You must enter a Priority for this RSS feed.", "RSS Feed '"};

// Callers handle Yes and No by name and let every other answer fall into their default branch,
// which stops the save.
PromptAnswer ask(const QString &text, QWidget *owner)
{
    return platform::Prompter().show(text, PromptButtons::YesNoCancel, PromptIcon::Question, {}, owner);
}

void warn(const QString &text, QWidget *owner)
{
    platform::Prompter().show(text, PromptButtons::Ok, PromptIcon::Exclamation, {}, owner);
}

} // namespace

// Widgets are owned by their Qt parents, the icon list by m_icons. Form_Load comes last because it
// fills boxes that must already exist.
frmTwitterRSSFeed::frmTwitterRSSFeed(cNewsDB *database, QWidget *parent)
    : QDialog(parent), m_database(database), m_icons(std::make_unique<ImageList>())
{
    setWindowTitle(QStringLiteral("Twitter / RSS Feed Settings"));
    fraDetails = new QGroupBox(QStringLiteral("Details"), this);
    lblUsername = new QLabel(fraDetails);
    lblUsername->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblPrefix = new QLabel(fraDetails);
    txtUsername = new QLineEdit(fraDetails);
    comboCategory = new uComboImageBox(fraDetails);
    cmdNewCategory = new uHoverButton(QStringLiteral("New"), fraDetails);
    cmdNewCategory->setToolTip(QStringLiteral("New Sub-Category"));
    cmdNewCategory->setAutoRaise(false);   // drawn as a button: a flat caption does not read as one
    comboPriority = new QComboBox(fraDetails);
    lblLastChecked = new QLabel(fraDetails);
    lblLastCheckedValue = new QLabel(fraDetails);
    auto *grid = new QGridLayout(fraDetails);
    grid->addWidget(lblUsername, 0, 0);
    grid->addWidget(lblPrefix, 0, 1);
    grid->addWidget(txtUsername, 0, 2, 1, 2);
    auto *categoryLabel = new QLabel(QStringLiteral("Category:"), fraDetails);
    categoryLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(categoryLabel, 1, 0, 1, 2);
    grid->addWidget(comboCategory, 1, 2);
    grid->addWidget(cmdNewCategory, 1, 3);
    auto *priorityLabel = new QLabel(QStringLiteral("Priority:"), fraDetails);
    priorityLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(priorityLabel, 2, 0, 1, 2);
    grid->addWidget(comboPriority, 2, 2, 1, 2);
    grid->setRowStretch(3, 1);
    auto *lastChecked = new QHBoxLayout;
    lastChecked->addWidget(lblLastChecked);
    lastChecked->addWidget(lblLastCheckedValue, 1);
    grid->addLayout(lastChecked, 4, 0, 1, 4);
    grid->setColumnStretch(2, 1);

    QHBoxLayout *buttons = okCancelRow(this, cmdOK, cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(fraDetails);
    layout->addLayout(buttons);
    setMinimumWidth(Twips::ToPixelsX(5700));

    // Routes the box's focus events through eventFilter, which is how txtUsername_LostFocus gets
    // called.
    txtUsername->installEventFilter(this);
    // textChanged also fires when the program sets the text, so code that fills the box has to
    // reset the edited flag afterwards.
    connect(txtUsername, &QLineEdit::textChanged, this, [this] { BeenEdited(true); });
    // activated fires only for a choice by the user, unlike currentIndexChanged below, which also
    // reacts to selections made in code.
    connect(comboPriority, &QComboBox::activated, this, [this] { BeenEdited(true); });
    connect(comboCategory, &QComboBox::currentIndexChanged, this, [this] { BeenEdited(true); });
    connect(cmdNewCategory, &QToolButton::clicked, this, [this] { cmdNewCategory_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, &frmTwitterRSSFeed::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmTwitterRSSFeed::cmdCancel_Click);
    Form_Load();
}

// Defined here, where ImageList is a complete type, as the deleter of the unique_ptr needs it.
frmTwitterRSSFeed::~frmTwitterRSSFeed() = default;

// Fills the lists and ends with the edited flag cleared, since filling the category box sets it
// through the signals connected before.
void frmTwitterRSSFeed::Form_Load()
{
    fillCategories();
    comboCategory->SelectValue(1);
    comboPriority->clear();
    if (m_database && m_database->StoryPriorities()) {
        const platform::CategoryItem &priorities = *m_database->StoryPriorities();
        // Child positions count from 1 up to and including ChildCount(), not from 0.
        for (int position = 1; position <= priorities.ChildCount(); ++position) {
            const platform::CategoryItem *priority = priorities.Child(position);
            // The item number travels as the entry's data: LoadDetails finds a priority by it and
            // cmdOK_Click stores it, so the order of the list does not matter.
            comboPriority->addItem(priority->Description(), int(priority->ItemNumber()));
        }
    }
    txtUsername->setFocus();
    BeenEdited(false);
}

// Rebuilds icons and entries from the database's current tree. Clearing the box loses the
// selection, so callers select a category again afterwards.
void frmTwitterRSSFeed::fillCategories()
{
    m_icons->Clear();
    FillCategoryIcons(m_database, m_icons.get());
    comboCategory->Clear();
    comboCategory->SetImageList(m_icons.get());
    if (m_database)
        AddCategoryToComboImageBox(comboCategory, QStringLiteral("scat"), m_database->StoryCategories().get(), 0);
}

// 1 is Twitter and 2 is RSS. Another value is still kept in m_feedType, but labels and length
// limit stay as they were.
void frmTwitterRSSFeed::SetFeedType(qint32 FeedType)
{
    m_feedType = FeedType;
    const FeedTexts *texts = FeedType == 1 ? &kTwitter : FeedType == 2 ? &kRSS : nullptr;
    if (!texts)
        return;
    lblUsername->setText(QString::fromLatin1(texts->name));
    lblPrefix->setText(QString::fromLatin1(texts->prefix));
    lblLastChecked->setText(QString::fromLatin1(texts->lastChecked));
    txtUsername->setMaxLength(texts->maximumLength);
}

// A Reference of 0 means a new subscription and any other value an existing one. On False the
// dialog is marked as cancelled and the boxes are not filled, so the caller should not go on to
// show it.
bool frmTwitterRSSFeed::LoadDetails(qint32 Reference)
{
    lblLastCheckedValue->clear();
    m_reference = Reference;
    if (Reference != 0) {
        // No database and no such record both end in a null feed and take the same path below.
        const std::shared_ptr<cTwitterRSSFeed> feed = m_database ? m_database->GetFeedSettings(Reference) : nullptr;
        if (!feed) {
            warn(QStringLiteral("This subscription is no longer in the News Database: it may have been removed "
                                "from another computer."),
                 this);
            m_cancelled = true;
            return false;
        }
        txtUsername->setText(feed->source());
        comboCategory->SelectValue(qint16(feed->Category()));
        comboPriority->setCurrentIndex(FormFunctions::FindItemData(comboPriority, feed->Priority()));
        // NeverRetrieved() is a marker value, not a real time, so the label and its value are
        // hidden instead of showing it as a date.
        const bool neverRetrieved = feed->LastRetrieval() == cNewsDB::NeverRetrieved();
        lblLastChecked->setVisible(!neverRetrieved);
        lblLastCheckedValue->setVisible(!neverRetrieved);
        if (!neverRetrieved)
            lblLastCheckedValue->setText(GeneralDateText(feed->LastRetrieval()));
    } else {
        lblLastChecked->hide();
        lblLastCheckedValue->hide();
        // cmdOK_Click refuses to save without a category, so a new subscription starts with the
        // preset one for its kind.
        comboCategory->SelectValue(qint16(isTwitter() ? dscTwitter : dscRSS));
        // The least urgent priority, as for a new source: a new feed's items are no flash until the user
        // says so.
        if (const platform::CategoryItem *priority =
                m_database ? LeastUrgentPriority(m_database->StoryPriorities().get()) : nullptr)
            comboPriority->setCurrentIndex(FormFunctions::FindItemData(comboPriority, priority->ItemNumber()));
    }
    // Filling the boxes above has set the edited flag through their signals; clearing it last
    // keeps OK disabled until the user changes something.
    BeenEdited(false);
    return true;
}

void frmTwitterRSSFeed::BeenEdited(bool Edited)
{
    m_edited = Edited;
    cmdOK->setEnabled(Edited);
}

void frmTwitterRSSFeed::txtUsername_LostFocus()
{
    if (isTwitter())
        return;
    const QString trimmed = txtUsername->text().trimmed();
    if (trimmed.startsWith(kHttp, Qt::CaseInsensitive))
        txtUsername->setText(trimmed.mid(kHttp.length()));
}

// Reads the parent from the table, not from the tree in memory. 0 is a top-level category; -1
// stands for no open connection, no such row or a null parent.
qint32 frmTwitterRSSFeed::GetParentCategory(qint32 ItemNumber) const
{
    const std::shared_ptr<platform::DbConnection> connection = m_database ? m_database->ADOConnection() : nullptr;
    if (!connection || !connection->isOpen())
        return -1;
    auto rs = connection->query(QStringLiteral("SELECT [ParentItemNumber] FROM [StoryCategories] WHERE [ItemNumber] = ?"),
                                {ItemNumber});
    if (!rs || rs->eof() || rs->value(0).isNull())
        return -1;
    const qint32 parent = rs->value(0).toInt();
    rs->close();
    return parent;
}

// True lets cmdOK_Click go on, False stops it with the dialog still open. It needs a selected
// category, which the caller checks first.
bool frmTwitterRSSFeed::adviseCategory()
{
    const QString name = txtUsername->text().trimmed();
    if (isTwitter()) {
        // The test below looks for this text anywhere in the selected name, ignoring case: for the
        // user "ann", a category "@Ann tweets" passes without a question.
        const QString wanted = QLatin1Char('@') + name;
        if (comboCategory->SelectedText().contains(wanted, Qt::CaseInsensitive))
            return true;
        const platform::CategoryItem *found =
            m_database ? FindNodeByName(m_database->StoryCategories().get(), wanted) : nullptr;
        if (!found)
            return offerNewCategory(QStringLiteral("It is best practice to store each persons tweets into their own category.\n\n"
                                                   "Would you like to create a new Category for this Twitter feed?"));
        switch (ask(QStringLiteral("A Twitter category called '") + found->Description()
                        + QStringLiteral("' already exists, do you want to use this category instead?"),
                    this)) {
        case PromptAnswer::Yes:
            comboCategory->SelectValue(found->ItemNumber());
            // Going on depends on the selection having worked; positions count from 1, so 0 or
            // less means that nothing is selected.
            return comboCategory->SelectedPosition() > 0;
        case PromptAnswer::No:
            return true;
        default:
            return false;
        }
    }
    // Only a top-level category, parent 0, brings up the question. An unknown parent, -1, passes,
    // so a failed lookup does not block saving.
    if (GetParentCategory(comboCategory->SelectedValue()) != 0)
        return true;
    return offerNewCategory(QStringLiteral("It is best practice to store each RSS feed in a separate sub-category.\n\n"
                                           "Would you like to create a new Category for this RSS feed?"));
}

// Yes makes the category (the user presses OK again), No goes on with the selected one, Cancel stops.
bool frmTwitterRSSFeed::offerNewCategory(const QString &question)
{
    switch (ask(question, this)) {
    case PromptAnswer::Yes:
        // The result is ignored because the save stops either way. On the next OK a new RSS
        // category passes: made under category 5, its parent is 5 and not 0.
        cmdNewCategory_Click();
        return false;
    case PromptAnswer::No:
        return true;
    default:
        return false;
    }
}

// The order matters: the name is tidied before it is tested and compared, and a category must be
// selected before adviseCategory looks at it. Each failed check returns with the dialog open and
// the input kept.
void frmTwitterRSSFeed::cmdOK_Click()
{
    const FeedTexts &texts = isTwitter() ? kTwitter : kRSS;
    // Enter presses OK without the box losing the focus: its rule is applied here first, so that an
    // address typed as "HTTP://..." is stored, and compared, without its scheme.
    txtUsername_LostFocus();
    if (txtUsername->text().trimmed().isEmpty()) {
        warn(QString::fromLatin1(texts.noName), this);
        txtUsername->setFocus();
        return;
    }
    if (comboCategory->SelectedPosition() < 1) {
        warn(QString::fromLatin1(texts.noCategory), this);
        comboCategory->setFocus();
        return;
    }
    if (!adviseCategory())
        return;
    if (comboPriority->currentIndex() < 0) {
        warn(QString::fromLatin1(texts.noPriority), this);
        comboPriority->setFocus();
        return;
    }
    if (!m_database)
        return;
    QString compared = txtUsername->text();
    const bool subscribed = isTwitter() ? m_database->TwitterUsernameSubscribedTo(m_reference, compared)
                                        : m_database->RSSFeedSubscribedTo(m_reference, compared);
    if (subscribed) {
        platform::Prompter().show(QString::fromLatin1(texts.subscribed) + txtUsername->text()
                                           + QStringLiteral("' is already subscribed to."),
                                  PromptButtons::Ok, PromptIcon::Information, {}, this);
        return;
    }
    cTwitterRSSFeed feed;
    feed.SetFeedType(enCaptureFeedType(m_feedType));
    feed.SetReference(m_reference);
    // Blanks around a name would keep its tweets or items from ever matching the subscription.
    QString source = txtUsername->text().trimmed();
    // For Twitter every "@" is removed, so "@ann" is stored as "ann"; the sign is shown by the
    // prefix label instead.
    feed.SetSource(isTwitter() ? source.remove(QLatin1Char('@')) : cNewsDB::RSSFeedSource(source));
    feed.SetCategory(comboCategory->SelectedValue());
    feed.SetPriority(comboPriority->currentData().toInt());
    // The stored last retrieval stays; the last status id is emptied, so the feed is read afresh.
    feed.SetLastRetrieval(cNewsDB::NeverRetrieved());
    feed.SetLastStatusID(QString());
    // When saving fails the dialog stays open, so the user can try again or cancel.
    if (!m_database->SaveFeedSettings(&feed))
        return;
    m_cancelled = false;
    accept();
}

// Leaves without asking about unsaved changes. A category made meanwhile stays, as it was already
// saved.
void frmTwitterRSSFeed::cmdCancel_Click()
{
    m_cancelled = true;
    QDialog::reject();
}

// Adds a category below the selected one, in the tree and in the table, and selects it. True only
// when both worked.
bool frmTwitterRSSFeed::cmdNewCategory_Click()
{
    if (!m_database || !m_database->StoryCategories())
        return false;
    QString name;
    // The suggestion has the form that adviseCategory looks for, so a Twitter category created
    // under this name passes on the next OK.
    const QString suggested = isTwitter() ? QLatin1Char('@') + txtUsername->text().trimmed() : QString();
    if (GoodInputBox(QStringLiteral("What is the name for the Category?"), QStringLiteral("Add Story Category"), suggested, 0,
                     name, this)
        || name.trimmed().isEmpty())
        return false;
    platform::CategoryItem &root = *m_database->StoryCategories();
    // Empty when no number is free; the check has to come before the value is used.
    const std::optional<qint16> number = GetFreeItemNumber(root, 0);
    if (!number) {
        warn(QStringLiteral("There is no free Category number left for a new Category."), this);
        return false;
    }
    const qint16 parentNumber = comboCategory->SelectedValue();
    auto category = std::make_unique<platform::CategoryItem>();
    category->SetItemNumber(*number);
    category->SetParentItemNumber(parentNumber);
    category->SetDescription(name);
    category->SetIconReference(isTwitter() ? QStringLiteral("Twitter") : QStringLiteral("RSS"));
    category->SetKillHours(240);
    category->SetBackColour(platform::CategoryItem::SystemWindow);
    category->SetForeColour(platform::CategoryItem::SystemWindowText);
    // Ownership moves to the tree here, so the code below refers to the new category by its number
    // and not through the emptied pointer.
    if (!root.AddChild(std::move(category), parentNumber))
        return false;
    // The save is handed the whole tree, so the new child must already be in it; that is why a
    // failure has to take the child out again.
    if (!SaveDirectoryTableADO(m_database->ADOConnection().get(), QStringLiteral("StoryCategories"), 0, &root, true, false,
                               false)) {
        // The table is as it was (the save reported why): so is the tree.
        if (platform::CategoryItem *parent = root.FindItem(parentNumber))
            parent->RemoveChild(*number);
        return false;
    }
    // The box still shows the old entries until fillCategories rebuilds it, and only then can the
    // new number be selected.
    m_database->UpdateCategoryTree();
    fillCategories();
    comboCategory->SelectValue(*number);
    BeenEdited(true);
    return true;
}

// Only watches: the event goes on to the base class, so the box still does its own focus handling.
bool frmTwitterRSSFeed::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtUsername) {
        if (event->type() == QEvent::FocusIn)
            FormFunctions::SelectAllOnFocus(txtUsername);
        else if (event->type() == QEvent::FocusOut)
            txtUsername_LostFocus();
    }
    return QDialog::eventFilter(watched, event);
}

// Replaces the base class's handling, which would go through reject(); done() ends the modal
// display with the Rejected result directly.
void frmTwitterRSSFeed::closeEvent(QCloseEvent *event)
{
    // The close box saves nothing and leaves Cancelled as it was.
    event->accept();
    QDialog::done(QDialog::Rejected);
}
