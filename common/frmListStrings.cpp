/*
 * Lets the user edit a list of words that the caller passes in, and gets back, as one string
 * joined by a separator. LoadList splits the string into rows shown in double quotes, Add and
 * Remove change the rows, and OK strips the quotes and joins them again. The separator is cleared
 * whenever the dialog finishes, so LoadList has to run before each showing. Selecting a row copies
 * it into the entry, and the entry's text in turn decides which button Enter presses.
 */
#include "common/frmListStrings.h"

#include "common/FormFunctions.h"
#include "common/GeneralFunctions.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QValidator>

namespace {

// Double quotes mark the ends of an item in the list, so the entry drops every one typed or pasted.
class NoQuotesValidator : public QValidator
{
public:
    using QValidator::QValidator;
    // The cursor moves back by the number of quotes dropped in front of it, which are counted
    // before they are removed. For a"b" with the cursor at 4, two are dropped, leaving ab with the
    // cursor at 2. What remains is acceptable whatever it is.
    State validate(QString &input, int &position) const override
    {
        const int before = input.left(position).count(QLatin1Char('"'));
        input.remove(QLatin1Char('"'));
        position -= before;
        return Acceptable;
    }
};

// False for an empty text too. Only the space character counts as blank here; a tab is content.
bool holdsMoreThanSpaces(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c != QLatin1Char(' '); });
}

QString quoted(const QString &item)
{
    return QLatin1Char('"') + item + QLatin1Char('"');
}

// Takes off exactly the one pair that quoted() put on, so an item with quotes of its own comes
// back unchanged. The length check keeps a lone quote from counting as both ends.
QString unquoted(const QString &entry)
{
    if (entry.size() >= 2 && entry.startsWith(QLatin1Char('"')) && entry.endsWith(QLatin1Char('"')))
        return entry.mid(1, entry.size() - 2);
    return entry;
}

} // namespace

frmListStrings::frmListStrings(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Enter Text"));

    lblStringListDesc = new QLabel(QStringLiteral("&Search List:"), this);
    listStrings = new QListWidget(this);
    listStrings->setSelectionMode(QAbstractItemView::SingleSelection);
    lblStringListDesc->setBuddy(listStrings);
    lblAddWordsDesc = new QLabel(QStringLiteral("Enter the &words or phrases to add to the list"), this);
    txtString = new QLineEdit(this);
    txtString->setValidator(new NoQuotesValidator(txtString));
    txtString->installEventFilter(this);
    lblAddWordsDesc->setBuddy(txtString);
    cmdAdd = new QPushButton(QStringLiteral("&Add"), this);
    cmdRemove = new QPushButton(QStringLiteral("&Remove"), this);
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Enter presses the one default button (Add while there is something to add, else OK).
    for (QPushButton *button : {cmdAdd, cmdRemove, cmdOK, cmdCancel})
        button->setAutoDefault(false);

    auto *layout = new QGridLayout(this);
    layout->addWidget(lblStringListDesc, 0, 0, 1, 2);
    layout->addWidget(listStrings, 1, 0, 3, 1);
    layout->addWidget(cmdOK, 1, 1);
    layout->addWidget(cmdCancel, 2, 1, Qt::AlignTop);
    layout->addWidget(lblAddWordsDesc, 4, 0, 1, 2);
    auto *entryRow = new QHBoxLayout;
    entryRow->addWidget(txtString, 1);
    entryRow->addWidget(cmdAdd);
    entryRow->addWidget(cmdRemove);
    layout->addLayout(entryRow, 5, 0, 1, 2);

    connect(cmdAdd, &QPushButton::clicked, this, &frmListStrings::cmdAdd_Click);
    connect(cmdRemove, &QPushButton::clicked, this, &frmListStrings::cmdRemove_Click);
    connect(cmdOK, &QPushButton::clicked, this, &frmListStrings::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmListStrings::cmdCancel_Click);
    connect(txtString, &QLineEdit::textChanged, this, &frmListStrings::txtString_Change);
    connect(listStrings, &QListWidget::itemSelectionChanged, this, &frmListStrings::listStrings_Click);

    // No signal has fired yet, so both handlers are run by hand to set the starting state: Add and
    // Remove disabled, OK the default.
    txtString_Change();
    listStrings_Click();
}

void frmListStrings::LoadList(const QString &sList, const QString &sSeparator)
{
    listStrings->clear();
    m_resultList.clear();
    m_cancelled = false;
    m_separator = sSeparator;
    // With an empty separator the list stays empty. Empty pieces are kept as rows: "a;;b" split at
    // ";" gives three, the middle one shown as a bare pair of quotes. Repeated items are kept as
    // well, since only Add looks for duplicates.
    if (!sList.isEmpty() && !sSeparator.isEmpty()) {
        for (const QString &entry : sList.split(sSeparator))
            listStrings->addItem(quoted(entry));
    }
    listStrings_Click();
}

void frmListStrings::cmdAdd_Click()
{
    const QString text = txtString->text();
    if (!holdsMoreThanSpaces(text))
        return;
    const QString candidate = quoted(text);
    for (int row = 0; row < listStrings->count(); ++row) {
        if (listStrings->item(row)->text().compare(candidate, Qt::CaseInsensitive) == 0)
            return;   // already listed: the text stays in the entry
    }
    listStrings->addItem(candidate);
    listStrings->scrollToItem(listStrings->item(listStrings->count() - 1), QAbstractItemView::PositionAtTop);
    // This may copy a selected row into the entry, so the entry is cleared after it; the other way
    // round, the old selection's text would be left there. Clearing also disables Add and makes OK
    // the default.
    listStrings_Click();
    txtString->clear();
}

void frmListStrings::cmdRemove_Click()
{
    const QList<QListWidgetItem *> selected = listStrings->selectedItems();
    if (selected.isEmpty())
        return;
    const int row = listStrings->row(selected.first());
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete listStrings->takeItem(row);
    // Selects the row that moved up into the gap, or the new last one: removing row 4 of rows 0 to
    // 4 selects row 3.
    if (listStrings->count() > 0)
        listStrings->setCurrentRow(GeneralFunctions::Clamp(row, 0, listStrings->count() - 1));
    listStrings_Click();
}

void frmListStrings::cmdOK_Click()
{
    QStringList items;
    for (int row = 0; row < listStrings->count(); ++row)
        items << unquoted(listStrings->item(row)->text());
    // Has to come before accept(), which runs done() and clears the separator.
    m_resultList = items.join(m_separator);
    accept();
}

void frmListStrings::cmdCancel_Click()
{
    reject();
}

// Cancel, Escape and the close box all end here, so each of them marks the dialog cancelled and
// leaves an empty result.
void frmListStrings::reject()
{
    m_cancelled = true;
    m_resultList.clear();
    QDialog::reject();
}

void frmListStrings::done(int result)
{
    QDialog::done(result);
    m_separator.clear();
}

bool frmListStrings::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtString && event->type() == QEvent::FocusIn) {
        // After the click that gave the focus has placed the cursor, or the selection would be lost.
        QTimer::singleShot(0, txtString, [this] { FormFunctions::SelectAllOnFocus(txtString); });
    }
    return QDialog::eventFilter(watched, event);
}

void frmListStrings::txtString_Change()
{
    const bool canAdd = holdsMoreThanSpaces(txtString->text());
    cmdAdd->setEnabled(canAdd);
    // Exactly one of Add and OK is the default at any time, so Enter adds a pending word first and
    // closes the dialog only once the entry is blank.
    cmdAdd->setDefault(canAdd);
    cmdOK->setDefault(!canAdd);
}

void frmListStrings::listStrings_Click()
{
    const QList<QListWidgetItem *> selected = listStrings->selectedItems();
    cmdRemove->setEnabled(!selected.isEmpty());
    // With nothing selected the entry is left alone, so losing the selection does not wipe what
    // the user has typed.
    if (!selected.isEmpty())
        txtString->setText(unquoted(selected.first()->text()));
}
