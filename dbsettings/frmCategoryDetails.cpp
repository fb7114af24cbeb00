/*
 * Edits one category node in a modal dialog, working on the controls and a held colour until the
 * user accepts. DisplayCategory loads the node, runs the dialog and, unless it was cancelled, has
 * writeBack copy the values into the node. OK and Cancel only set the cancelled flag and hide the
 * window, which ends the modal loop. The same dialog serves destinations, which swap the hour and
 * sorting options for a single default flag.
 */
#include "dbsettings/frmCategoryDetails.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/ColourValue.h"
#include "common/DebugLog.h"
#include "common/DialogButtons.h"
#include "common/FormFunctions.h"
#include "common/StyleChoosers.h"
#include "common/frmHandler.h"
#include "common/uComboImageBox.h"
#include "dbsettings/frmDatabaseSettings.h"
#include "platform/category/CategoryItem.h"
#include "platform/prompt/iPrompter.h"

using platform::CategoryItem;

namespace {

// Hours shown in an empty archive or delete box, as a suggestion.
const QString kSuggestedHours = QStringLiteral("240");

void categoryDetailsLog(const QString &text, int indent = qnNone)
{
    WriteDebugLog(text, dbmMax, indent);
}

bool categoryDetailsTicked(const QCheckBox *box)
{
    return box->checkState() != Qt::Unchecked;
}

QLineEdit *categoryHoursBox(QWidget *parent)
{
    auto *box = new QLineEdit(parent);
    FormFunctions::SetKeyFilter(box, 1);
    box->setFixedWidth(60);
    return box;
}

} // namespace

// Builds the controls once; DisplayCategory can then be called again and again, as it reloads
// every value it shows. The icon list is filled here too, before any node is known.
frmCategoryDetails::frmCategoryDetails(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Category Details"));
    setModal(true);

    tbsDetails = new QTabWidget(this);
    auto *page = new QWidget;
    tbsDetails->addTab(page, QStringLiteral("Details:"));

    lblNameDesc = new QLabel(QStringLiteral("Name:"), page);
    txtName = new QLineEdit(page);
    shpColour = new QLabel(page);
    shpColour->setAutoFillBackground(true);
    shpColour->setFrameShape(QFrame::Box);
    shpColour->setFixedSize(24, 20);
    cmdColour = new QPushButton(QStringLiteral("Colour"), page);
    // In a dialog a push button takes Enter by default; without this, Enter could open the colour
    // chooser in place of pressing OK.
    cmdColour->setAutoDefault(false);
    lblIconDesc = new QLabel(QStringLiteral("Icon:"), page);
    comboIcons = new uComboImageBox(page);
    lblOptionsDesc = new QLabel(QStringLiteral("Options:"), page);

    picNormalOptions = new QWidget(page);
    chkArchive = new QCheckBox(QStringLiteral("Auto-Archive after:"), picNormalOptions);
    txtArchiveHours = categoryHoursBox(picNormalOptions);
    lblArchiveHoursDesc = new QLabel(QStringLiteral("hours"), picNormalOptions);
    chkKill = new QCheckBox(QStringLiteral("Auto-Delete after:"), picNormalOptions);
    txtKillHours = categoryHoursBox(picNormalOptions);
    lblKillHoursDesc = new QLabel(QStringLiteral("hours"), picNormalOptions);
    chkSortByTitle = new QCheckBox(QStringLiteral("Always sort by Title, and show all items."), picNormalOptions);
    auto *normal = new QGridLayout(picNormalOptions);
    normal->setContentsMargins(0, 0, 0, 0);
    normal->addWidget(chkArchive, 0, 0);
    normal->addWidget(txtArchiveHours, 0, 1);
    normal->addWidget(lblArchiveHoursDesc, 0, 2);
    normal->addWidget(chkKill, 1, 0);
    normal->addWidget(txtKillHours, 1, 1);
    normal->addWidget(lblKillHoursDesc, 1, 2);
    normal->addWidget(chkSortByTitle, 2, 0, 1, 4);
    normal->setColumnStretch(3, 1);

    picDestinationOptions = new QWidget(page);
    chkDestinationDefault = new QCheckBox(QStringLiteral("Send to this Destination by default"), picDestinationOptions);
    auto *destination = new QVBoxLayout(picDestinationOptions);
    destination->setContentsMargins(0, 0, 0, 0);
    destination->addWidget(chkDestinationDefault);
    destination->addStretch();

    auto *grid = new QGridLayout(page);
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(txtName, 1);
    nameRow->addWidget(shpColour);
    nameRow->addWidget(cmdColour);
    grid->addWidget(lblNameDesc, 0, 0);
    grid->addLayout(nameRow, 0, 1);
    grid->addWidget(lblIconDesc, 1, 0);
    grid->addWidget(comboIcons, 1, 1);
    // One of the two option panels shows at a time, in the same place.
    auto *options = new QVBoxLayout;
    options->addWidget(picNormalOptions);
    options->addWidget(picDestinationOptions);
    grid->addWidget(lblOptionsDesc, 2, 0, Qt::AlignTop);
    grid->addLayout(options, 2, 1);
    grid->setRowStretch(3, 1);

    QHBoxLayout *buttons = okCancelRow(this, cmdOK, cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tbsDetails);
    layout->addLayout(buttons);

    connect(cmdOK, &QPushButton::clicked, this, &frmCategoryDetails::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmCategoryDetails::cmdCancel_Click);
    connect(cmdColour, &QPushButton::clicked, this, &frmCategoryDetails::cmdColour_Click);
    // The clicked signal comes from the user only, not from setChecked, so code that ticks these
    // boxes must call the handlers itself, as DisplayCategory does.
    connect(chkArchive, &QCheckBox::clicked, this, &frmCategoryDetails::chkArchive_Click);
    connect(chkKill, &QCheckBox::clicked, this, &frmCategoryDetails::chkKill_Click);
    for (QLineEdit *box : {txtName, txtKillHours, txtArchiveHours})
        box->installEventFilter(this);

    fillIcons();
    resize(440, sizeHint().height());
}

// Copies the handler's pictures into the dialog's own list, because the handler is a local object
// and its list is gone when this returns. The entry for no icon comes first, so icon 1 of the list
// is entry 2 of the combo box.
void frmCategoryDetails::fillIcons()
{
    comboIcons->Clear();
    comboIcons->AddItem(QStringLiteral("(None)"), 0);
    frmHandler handler;
    for (int position = 1; position <= handler.imgListIcons.Count(); ++position) {
        const ImageListImage *image = handler.imgListIcons.Image(position);
        imgListIcons.Add(image->Key, image->Picture);
        comboIcons->SetImageList(&imgListIcons);
        comboIcons->AddItem(image->Key, qint16(position), image->Key);
    }
}

// Loads the node, runs the dialog and writes back. Every way out must log with the outdent that
// matches the indent at the start, or the log's nesting drifts.
bool frmCategoryDetails::DisplayCategory(CategoryItem *Category, QWidget *ParentForm, bool DestinationMode,
                                         bool bulletinMode)
{
    categoryDetailsLog(QStringLiteral("Start frmCategoryDetails:DisplayCategory"), qnIndent);
    if (!Category) {
        categoryDetailsLog(QStringLiteral("Exit frmCategoryDetails:DisplayCategory - No Category"), qnOutdent);
        return false;
    }
    // The window flags are passed along because setParent with a parent alone clears them, and the
    // dialog would become a plain child inside ParentForm.
    if (ParentForm && parentWidget() != ParentForm)
        setParent(ParentForm, windowFlags());

    txtName->setText(Category->Description());
    m_colour = Category->BackColour();
    showColour();
    selectIcon(Category->IconReference());

    picDestinationOptions->setVisible(DestinationMode);
    picNormalOptions->setVisible(!DestinationMode);
    if (DestinationMode) {
        chkDestinationDefault->setChecked(Category->UserLong() != 0);
    } else {
        // Fewer than 1 hour means that the option is off. A stored 0 shows 240 beside an empty
        // tick box and is saved as 0 again unless the user ticks it; a stored 72 shows 72 with the
        // box ticked.
        if (Category->EndHours() < 1) {
            txtArchiveHours->setText(kSuggestedHours);
            chkArchive->setChecked(false);
        } else {
            txtArchiveHours->setText(QString::number(Category->EndHours()));
            chkArchive->setChecked(true);
        }
        // setChecked does not raise clicked, so the handler is called by hand to enable or grey
        // the hours box.
        chkArchive_Click();
        // This must follow chkArchive_Click, which would otherwise enable the hours box again.
        // With the box unticked, writeBack stores 0 archive hours for a bulletin category.
        if (bulletinMode) {
            chkArchive->setChecked(false);
            chkArchive->setEnabled(false);
            FormFunctions::EnableControl(txtArchiveHours, false);
            txtArchiveHours->clear();
        } else {
            chkArchive->setEnabled(true);
        }
        if (Category->KillHours() < 1) {
            chkKill->setChecked(false);
            txtKillHours->setText(kSuggestedHours);
        } else {
            txtKillHours->setText(QString::number(Category->KillHours()));
            chkKill->setChecked(true);
        }
        chkKill_Click();
        // UserLong has two uses: here 1 means sorting by title, while for a destination any value
        // but 0 marks it as a default.
        chkSortByTitle->setChecked(Category->UserLong() == 1);
    }

    m_cancelled = false;
    // Returns once cmdOK_Click or cmdCancel_Click hides the window; the outcome is read from
    // m_cancelled, not from the result of exec.
    exec();
    if (m_cancelled) {
        categoryDetailsLog(QStringLiteral("Exit frmCategoryDetails:DisplayCategory - Cancelled"), qnOutdent);
        return false;
    }
    writeBack(*Category, DestinationMode);
    categoryDetailsLog(QStringLiteral("Finish frmCategoryDetails:DisplayCategory"), qnOutdent);
    return true;
}

// Finds the entry by its image key, ignoring case, and takes the first match. Positions count from
// 1 but the combo box index counts from 0, so position 4 is selected as index 3.
void frmCategoryDetails::selectIcon(const QString &iconReference)
{
    // A stored reference that names none of these icons (a picture of the database's own, say) leaves no
    // entry selected, and is kept unless the user picks one.
    comboIcons->setCurrentIndex(-1);
    for (int position = 1; position <= comboIcons->ItemCount(); ++position) {
        if (comboIcons->ItemImageKey(position).compare(iconReference, Qt::CaseInsensitive) == 0) {
            comboIcons->setCurrentIndex(position - 1);
            return;
        }
    }
}

// Copies the controls into the node. An option that is not ticked is stored as 0 hours whatever
// its box shows, which is why the suggested 240 never reaches the node by itself. A destination
// returns early and keeps the archive and delete hours it had.
void frmCategoryDetails::writeBack(CategoryItem &category, bool destinationMode) const
{
    category.SetDescription(txtName->text());
    category.SetBackColour(m_colour);
    // Position 0 means that no entry is selected, and the node's icon reference is left alone.
    if (comboIcons->SelectedPosition() > 0)
        category.SetIconReference(comboIcons->ItemImageKey(comboIcons->SelectedPosition()));
    if (destinationMode) {
        category.SetUserLong(categoryDetailsTicked(chkDestinationDefault) ? 1 : 0);
        return;
    }
    category.SetEndHours(categoryDetailsTicked(chkArchive) ? frmDatabaseSettings::BoxNumber(txtArchiveHours->text()) : 0);
    category.SetKillHours(categoryDetailsTicked(chkKill) ? frmDatabaseSettings::BoxNumber(txtKillHours->text()) : 0);
    category.SetUserLong(categoryDetailsTicked(chkSortByTitle) ? 1 : 0);
}

void frmCategoryDetails::showColour()
{
    QPalette colours = shpColour->palette();
    colours.setColor(QPalette::Window, ColourFromValue(m_colour));
    shpColour->setPalette(colours);
}

// The new colour stays in m_colour and on the swatch; the node gets it only in writeBack. Leaving
// the chooser without a choice changes nothing.
void frmCategoryDetails::cmdColour_Click()
{
    const std::optional<QColor> chosen = ChooseColour(this, ColourFromValue(m_colour));
    if (!chosen)
        return;
    m_colour = ValueFromColour(*chosen);
    showColour();
    cmdOK->setEnabled(true);
}

void frmCategoryDetails::chkArchive_Click()
{
    cmdOK->setEnabled(true);
    FormFunctions::EnableControl(txtArchiveHours, categoryDetailsTicked(chkArchive));
}

void frmCategoryDetails::chkKill_Click()
{
    cmdOK->setEnabled(true);
    FormFunctions::EnableControl(txtKillHours, categoryDetailsTicked(chkKill));
}

// Checks the entries and closes the dialog only when they pass; a refusal leaves it open with the
// focus in the box to correct.
void frmCategoryDetails::cmdOK_Click()
{
    const auto refuse = [this](const QString &message, QLineEdit *focus) {
        focus->setFocus();
        platform::Prompter().show(message, platform::PromptButtons::Ok, platform::PromptIcon::Exclamation,
                                                 QString(), this);
    };
    if (txtName->text().trimmed().isEmpty()) {
        refuse(QStringLiteral("You must enter a name for this Category."), txtName);
        return;
    }
    // The hours are judged as they would be saved: 0.4 rounds to 0 and is refused, and so is an
    // empty box.
    if (categoryDetailsTicked(chkKill) && frmDatabaseSettings::BoxNumber(txtKillHours->text()) == 0) {
        refuse(QStringLiteral("You must enter the number of hours after which stories in this category should be deleted."),
               txtKillHours);
        return;
    }
    m_cancelled = false;
    hide();
}

void frmCategoryDetails::cmdCancel_Click()
{
    m_cancelled = true;
    hide();
}

// QDialog calls this for Escape. Passing it to cmdCancel_Click sets m_cancelled; without that,
// DisplayCategory would take the closing for an OK and write the values back.
void frmCategoryDetails::reject()
{
    cmdCancel_Click();
}

void frmCategoryDetails::closeEvent(QCloseEvent *event)
{
    // The close box cancels, as the Cancel button does.
    event->ignore();
    cmdCancel_Click();
}

// Selects a box's whole text when it gains the focus, then lets the event go on, so that the box
// still handles it.
bool frmCategoryDetails::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn)
        FormFunctions::SelectAllOnFocus(qobject_cast<QWidget *>(watched));
    return QDialog::eventFilter(watched, event);
}
