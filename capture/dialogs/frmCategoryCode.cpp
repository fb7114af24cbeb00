/*
 * Edits one keyword rule in a modal dialog. EditCategoryCode copies the rule into the controls,
 * runs the dialog and copies the controls back only after an accepted OK. OK checks the input
 * before it closes the window, while Cancel, Escape and the close box share one path. The outcome
 * travels in m_cancelled, not in the dialog's result code.
 */
#include "capture/dialogs/frmCategoryCode.h"

#include "capture/config/cSourceText.h"
#include "common/FormFunctions.h"
#include "platform/prompt/iPrompter.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

struct CategoryCodeChoice
{
    const char *caption;
    int value;
};
// The values are bit flags: LoadCode tests them one by one against Fields, and StoreCode joins the
// ticked ones with OR.
constexpr CategoryCodeChoice categoryCodeFields[] = {
    {"Title", ccfTitle}, {"Body", ccfBody}, {"Category", ccfCategory}, {"Cut", ccfCut}};
constexpr CategoryCodeChoice categoryCodeMatches[] = {
    {"Match the whole field", ccmEquals}, {"Start of the field", ccmStartsWith}, {"Anywhere in field", ccmContains}};

void refuseCategoryCode(QWidget *owner, const QString &message)
{
    platform::Prompter().show(message, platform::PromptButtons::Ok, platform::PromptIcon::Exclamation,
                              {}, owner);
}

} // namespace

frmCategoryCode::frmCategoryCode(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Category Keyword"));
    tbsDetails = new QTabWidget(this);
    auto *page = new QWidget;
    tbsDetails->addTab(page, QStringLiteral("Details:"));
    lblSearchStringDesc = new QLabel(QStringLiteral("Text to look for:"), page);
    txtSearchString = new QLineEdit(page);
    lblFieldsDest = new QLabel(QStringLiteral("Fields to look for text in:"), page);
    listFields = new QListWidget(page);
    listFields->setFixedHeight(listFields->sizeHintForRow(0) * 4 + 90);
    lblOptionsDesc = new QLabel(QStringLiteral("Text match type:"), page);
    comboMatchType = new QComboBox(page);

    auto *grid = new QGridLayout(page);
    grid->addWidget(lblSearchStringDesc, 0, 0);
    grid->addWidget(txtSearchString, 0, 1);
    grid->addWidget(lblFieldsDest, 1, 0, Qt::AlignTop);
    grid->addWidget(listFields, 1, 1);
    grid->addWidget(lblOptionsDesc, 2, 0);
    grid->addWidget(comboMatchType, 2, 1);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tbsDetails);
    layout->addLayout(buttons);
    resize(420, sizeHint().height());

    connect(cmdOK, &QPushButton::clicked, this, &frmCategoryCode::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmCategoryCode::cmdCancel_Click);
    connect(txtSearchString, &QLineEdit::textChanged, this, &frmCategoryCode::enableOK);
    connect(listFields, &QListWidget::itemChanged, this, &frmCategoryCode::enableOK);
    // The activated signal comes from the operator's choice alone, so filling the list in code
    // does not raise it. The text and list signals above do fire on changes made in code.
    connect(comboMatchType, &QComboBox::activated, this, &frmCategoryCode::enableOK);
    // The filter lets eventFilter see the box gain the focus without a line edit subclass.
    txtSearchString->installEventFilter(this);
}

bool frmCategoryCode::EditCategoryCode(CategoryCode &code, QWidget *owner)
{
    frmCategoryCode form(owner);
    form.LoadCode(code);
    // The call returns when a handler hides the window. The form is still alive then, so its
    // controls and Cancelled can be read.
    form.exec();
    if (form.Cancelled())
        return false;
    form.StoreCode(code);
    return true;
}

void frmCategoryCode::LoadCode(const CategoryCode &code)
{
    m_cancelled = false;
    txtSearchString->setText(code.SearchString);
    listFields->clear();
    for (const CategoryCodeChoice &field : categoryCodeFields) {
        auto *item = new QListWidgetItem(QString::fromLatin1(field.caption), listFields);
        item->setData(Qt::UserRole, field.value);
        // Setting the check state after the flags gives the row a tick box. The flag value kept as
        // item data is what StoreCode reads back.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState((code.Fields & field.value) ? Qt::Checked : Qt::Unchecked);
    }
    comboMatchType->clear();
    for (const CategoryCodeChoice &match : categoryCodeMatches)
        comboMatchType->addItem(QString::fromLatin1(match.caption), match.value);
    // The choice is looked up by its stored value, not its position. If nothing ends up selected,
    // cmdOK_Click refuses to close until a match type is picked.
    comboMatchType->setCurrentIndex(FormFunctions::FindItemData(comboMatchType, code.MatchType));
    // This has to come last: setting the text and the ticks above emits change signals that run
    // enableOK.
    cmdOK->setEnabled(false);
}

void frmCategoryCode::StoreCode(CategoryCode &code) const
{
    code.SearchString = txtSearchString->text();
    // Cleared first because the loop only adds bits. A bit that has no row in the list is
    // therefore dropped when the rule is stored.
    code.Fields = 0;
    for (int row = 0; row < listFields->count(); ++row)
        if (listFields->item(row)->checkState() == Qt::Checked)
            code.Fields |= listFields->item(row)->data(Qt::UserRole).toInt();
    // With no selection this would give 0; EditCategoryCode gets here only after cmdOK_Click has
    // made sure that there is one.
    code.MatchType = comboMatchType->currentData().toInt();
}

void frmCategoryCode::closeEvent(QCloseEvent *event)
{
    // The close box cancels, as the Cancel button does.
    event->ignore();
    // The ignored event leaves the window to be hidden here, which ends exec with m_cancelled set.
    cmdCancel_Click();
}

bool frmCategoryCode::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtSearchString && event->type() == QEvent::FocusIn)
        FormFunctions::SelectAllOnFocus(txtSearchString);
    // The event is passed on, so the box still handles its focus as usual.
    return QDialog::eventFilter(watched, event);
}

void frmCategoryCode::reject()
{
    // Escape reaches a QDialog through reject. Without this override it would close the window
    // with m_cancelled still false, and EditCategoryCode would store the edits.
    cmdCancel_Click();
}

void frmCategoryCode::cmdOK_Click()
{
    // The trimming is for this test alone: a text of blanks is refused, but blanks around a word
    // are stored, so " news " stays as typed.
    if (txtSearchString->text().trimmed().isEmpty()) {
        refuseCategoryCode(this, QStringLiteral("You must enter the string to look for."));
        return;
    }
    bool ticked = false;
    for (int row = 0; row < listFields->count(); ++row)
        ticked = ticked || listFields->item(row)->checkState() == Qt::Checked;
    if (!ticked) {
        refuseCategoryCode(this, QStringLiteral("You must select which fields to search for the string."));
        return;
    }
    if (comboMatchType->currentIndex() < 0) {
        refuseCategoryCode(this, QStringLiteral("You must select what text match type you want to use."));
        return;
    }
    // Hiding the window ends the exec loop. A refused check returns before this point and leaves
    // the dialog open with its entries.
    m_cancelled = false;
    hide();
}

void frmCategoryCode::cmdCancel_Click()
{
    m_cancelled = true;
    hide();
}

void frmCategoryCode::enableOK()
{
    cmdOK->setEnabled(true);
}
