// The form functions: enabling with the background colours, the item-data lookup, and the key filter on a
// box for typed keys and pasted text alike.
#include <gtest/gtest.h>

#include "common/FormFunctions.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QTest>

// A disabled box takes the system's button colour as its background, and enabling it brings the
// normal base colour back. A null control is accepted and ignored.
TEST(FormFunctions, EnableControlSetsTheBackground)
{
    QLineEdit box;
    const QPalette system = QApplication::palette();
    FormFunctions::EnableControl(&box, false);
    EXPECT_FALSE(box.isEnabled());
    EXPECT_EQ(box.palette().color(QPalette::Disabled, QPalette::Base), system.color(QPalette::Active, QPalette::Button));
    FormFunctions::EnableControl(&box, true);
    EXPECT_TRUE(box.isEnabled());
    EXPECT_EQ(box.palette().color(QPalette::Active, QPalette::Base), system.color(QPalette::Active, QPalette::Base));
    FormFunctions::EnableControl(nullptr, true);
}

TEST(FormFunctions, FindItemDataGivesTheFirstEntryOrNone)
{
    QComboBox combo;
    combo.addItem("No Text Capture", 0);
    combo.addItem("Serial", 4);
    combo.addItem("Index", 1);
    // The value 1 is in the combo box twice, at 2 and 3, so that the lookup has to show it gives
    // the first.
    combo.addItem("Index again", 1);
    QListWidget list;
    for (int value : {2, 4, 1, 8}) {
        auto *item = new QListWidgetItem(QString::number(value), &list);
        // QComboBox::addItem keeps its value under Qt::UserRole, so the list's items get theirs
        // under the same role.
        item->setData(Qt::UserRole, value);
    }
    struct Case
    {
        int value;
        int comboIndex;
        int listRow;
    };
    // The value 8 is only in the list, giving -1 for the combo box and row 3 for the list. Since 0
    // is both a valid value and a valid index, only -1 means not found.
    const Case cases[] = {{0, 0, -1}, {4, 1, 1}, {1, 2, 2}, {8, -1, 3}, {7, -1, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(FormFunctions::FindItemData(&combo, c.value), c.comboIndex);
        EXPECT_EQ(FormFunctions::FindItemData(&list, c.value), c.listRow);
    }
    // The cast gives the null pointer a type, so the combo box lookup is the one called.
    EXPECT_EQ(FormFunctions::FindItemData(static_cast<QComboBox *>(nullptr), 1), -1);
}

TEST(FormFunctions, KeyFilterHoldsForTypingAndPasting)
{
    struct Case
    {
        const char *name;
        int mode;
        // Characters let through on top of those the mode allows; the next field holds characters
        // kept out although the mode would allow them.
        QString extra;
        QString refused;
        QString typed;
        QString shownAfterTyping;
        QString pasted;
        QString shownAfterPasting;   // pasted into the typed text
    };
    // Typing is filtered key by key, so "1a2.5" leaves "125". A paste is taken whole or not at
    // all: "30 s" holds a space and a letter, so not even its digits arrive, while "ogg,m4a" is
    // allowed throughout and is added.
    const Case cases[] = {
        {"seconds box", 1, "", "", "1a2.5", "125", "30 s", "125"},
        {"extension list", 2, ",", "", "wav, mp3.", "wav,mp3", "ogg,m4a", "wav,mp3ogg,m4a"},
        {"mail server box", 0, "", " @", "mail host@x", "mailhostx", "a b", "mailhostx"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QLineEdit box;
        FormFunctions::SetKeyFilter(&box, c.mode, c.extra, c.refused);
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        QTest::keyClicks(&box, c.typed);
        EXPECT_EQ(box.text(), c.shownAfterTyping);
        QApplication::clipboard()->setText(c.pasted);
        // Puts the cursor at the end without selecting, so the paste adds to the typed text and
        // does not replace it.
        box.end(false);
        box.paste();
        EXPECT_EQ(box.text(), c.shownAfterPasting);
        box.setText("stored 1.5@");
        EXPECT_EQ(box.text(), "stored 1.5@") << "the program's own text is not filtered";
    }
    QLineEdit box;
    FormFunctions::SetKeyFilter(&box, 1);
    // Mode 0 with no extra or refused characters has nothing to filter, so the validator set by
    // the call before is taken off again.
    FormFunctions::SetKeyFilter(&box, 0);
    EXPECT_EQ(box.validator(), nullptr);
}
