// The string list editor, driven headless through its controls and slots; open() keeps it modal without
// blocking the test.
#include <gtest/gtest.h>

#include "common/frmListStrings.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {

// Gives the rows from top to bottom as they are displayed, including the double quotes the form
// puts around each item, so expected values must carry the quotes too.
QStringList entries(const frmListStrings &form)
{
    QStringList texts;
    for (int row = 0; row < form.listStrings->count(); ++row)
        texts << form.listStrings->item(row)->text();
    return texts;
}

// Sends each character as its own key press, so the text passes through the box's key handling,
// which setText() would bypass. The key code is 0: the character travels only in the event's text.
void type(QLineEdit *box, const QString &text)
{
    for (const QChar character : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
        QApplication::sendEvent(box, &press);
    }
}

// LoadList splits the text at the separator and OK joins the rows with it again, so the text makes
// a round trip, empty items included: "fire|flood||storm" gives four rows, the third shown as a
// bare pair of quotes. An empty list gives no rows rather than one empty row. Without a separator
// nothing is loaded, and "a|b" comes back as an empty result.
TEST(frmListStrings, LoadThenOkGivesTheListBack)
{
    struct Case
    {
        const char *name;
        QString list;
        QString separator;
        QStringList shown;
        QString result;
    };
    const Case cases[] = {
        {"four items, the third empty", QStringLiteral("fire|flood||storm"), QStringLiteral("|"),
         {QStringLiteral("\"fire\""), QStringLiteral("\"flood\""), QStringLiteral("\"\""), QStringLiteral("\"storm\"")},
         QStringLiteral("fire|flood||storm")},
        {"a separator of several characters", QStringLiteral("a, b"), QStringLiteral(", "),
         {QStringLiteral("\"a\""), QStringLiteral("\"b\"")}, QStringLiteral("a, b")},
        {"an empty list", QString(), QStringLiteral("|"), {}, QString()},
        {"no separator", QStringLiteral("a|b"), QString(), {}, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        frmListStrings form;
        form.setWindowTitle(QStringLiteral("Story Highlight Words"));
        form.LoadList(c.list, c.separator);
        form.open();
        EXPECT_EQ(entries(form), c.shown);
        form.cmdOK->click();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_FALSE(form.Cancelled());
        EXPECT_EQ(form.ResultList(), c.result);
    }
}

// The duplicate check ignores case but compares spaces: "FIRE" is refused beside "Fire", while "
// fire" with its leading space counts as a new entry and is stored untrimmed.
TEST(frmListStrings, AddingIgnoresCaseOnlyDuplicatesAndKeepsTheTextAsTyped)
{
    frmListStrings form;
    form.LoadList(QStringLiteral("Fire|flood"), QStringLiteral("|"));
    form.open();
    EXPECT_FALSE(form.cmdAdd->isEnabled());
    // The default button is the one Enter presses in a dialog. It is OK while the entry is empty
    // and moves to Add once there is text to add.
    EXPECT_TRUE(form.cmdOK->isDefault());

    form.txtString->setText(QStringLiteral("FIRE"));
    EXPECT_TRUE(form.cmdAdd->isEnabled());
    EXPECT_TRUE(form.cmdAdd->isDefault());
    form.cmdAdd->click();
    EXPECT_EQ(form.listStrings->count(), 2) << "differs only in case";
    EXPECT_EQ(form.txtString->text(), QStringLiteral("FIRE")) << "a refused text stays in the entry";

    form.txtString->setText(QStringLiteral(" fire"));
    form.cmdAdd->click();
    EXPECT_EQ(entries(form).last(), QStringLiteral("\" fire\""));
    EXPECT_TRUE(form.txtString->text().isEmpty());

    form.txtString->setText(QStringLiteral("   "));
    EXPECT_FALSE(form.cmdAdd->isEnabled()) << "only spaces";

    // Typed characters go in at the cursor, so the three spaces left from the step above have to
    // be removed first or they would precede "say hi".
    form.txtString->clear();
    type(form.txtString, QStringLiteral("say \"hi\""));
    EXPECT_EQ(form.txtString->text(), QStringLiteral("say hi")) << "double quotes are dropped as they are typed";

    // OK returns the rows only: "say hi", still waiting in the entry and never added, is not part
    // of the result.
    form.cmdOK->click();
    EXPECT_EQ(form.ResultList(), QStringLiteral("Fire|flood| fire"));
}

TEST(frmListStrings, SelectingAndRemoving)
{
    frmListStrings form;
    form.LoadList(QStringLiteral("a|b|c"), QStringLiteral("|"));
    form.open();
    EXPECT_FALSE(form.cmdRemove->isEnabled());

    form.listStrings->setCurrentRow(1);
    EXPECT_TRUE(form.cmdRemove->isEnabled());
    EXPECT_EQ(form.txtString->text(), QStringLiteral("b")) << "the selected item, without its quotes";
    form.cmdRemove->click();
    EXPECT_EQ(entries(form), (QStringList{QStringLiteral("\"a\""), QStringLiteral("\"c\"")}));
    // With "b" gone from row 1, "c" moves up into that row and is selected, so Remove can be
    // pressed again without a new selection.
    EXPECT_EQ(form.listStrings->currentRow(), 1) << "the entry now at the same position";

    form.cmdRemove->click();   // the last one: the new last entry is selected
    EXPECT_EQ(form.listStrings->currentRow(), 0);
    form.cmdRemove->click();
    EXPECT_EQ(form.listStrings->count(), 0);
    EXPECT_FALSE(form.cmdRemove->isEnabled());

    form.cmdOK->click();
    // An emptied list that is accepted gives the same empty result as a cancelled one; only
    // Cancelled() tells the two apart.
    EXPECT_EQ(form.ResultList(), QString());
}

TEST(frmListStrings, CancelEscapeAndTheCloseBoxAllCancel)
{
    for (const char *how : {"Cancel", "Escape", "close box"}) {
        SCOPED_TRACE(how);
        frmListStrings form;
        form.LoadList(QStringLiteral("a|b"), QStringLiteral("|"));
        form.open();
        // Held as a std::string so that == compares the characters; on the const char pointers it
        // would compare addresses.
        const std::string way = how;
        if (way == "Cancel") {
            form.cmdCancel->click();
        } else if (way == "Escape") {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&form, &escape);
        } else {
            form.close();
        }
        EXPECT_FALSE(form.isVisible());
        EXPECT_TRUE(form.Cancelled());
        // Cancelling gives back nothing, not the loaded "a|b", so a caller has to look at
        // Cancelled() before replacing its own list with the result.
        EXPECT_EQ(form.ResultList(), QString());
    }
}

} // namespace
