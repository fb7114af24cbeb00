// The image combo box, offscreen: positions from 1 with 0 for none, values and pictures, selection by
// value, and the selection event for the user's pick only.
#include <gtest/gtest.h>

#include "common/ImageList.h"
#include "common/uComboImageBox.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// A solid fill is enough, since the test only asks whether an entry has an icon and never which
// one.
QImage comboPicture(Qt::GlobalColor colour)
{
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(colour);
    return picture;
}

} // namespace

TEST(uComboImageBox, PositionsValuesAndPictures)
{
    // Declared before the combo, which is given its address, so the image list is destroyed after
    // the control that refers to it.
    ImageList images;
    ASSERT_TRUE(images.Add("scat0", comboPicture(Qt::red)));
    ASSERT_TRUE(images.Add("scat200", comboPicture(Qt::blue)));
    uComboImageBox combo;
    combo.SetImageList(&images);
    // An empty box reads as position 0, value 0 and an empty text.
    EXPECT_EQ(combo.SelectedPosition(), 0);
    EXPECT_EQ(combo.SelectedValue(), 0);
    EXPECT_EQ(combo.SelectedText(), "");

    EXPECT_EQ(combo.AddItem("Categories", 0, "scat0"), 1);
    EXPECT_EQ(combo.AddItem("--Wirefeeds", 200, "scat200"), 2);
    // No picture was added under "scat210", so this entry must be accepted and simply stay without
    // an icon.
    EXPECT_EQ(combo.AddItem("----Sport", 210, "scat210"), 3);
    EXPECT_EQ(combo.SelectedPosition(), 1) << "the first entry becomes the selection";

    struct Case
    {
        int position;
        qint16 value;
        const char *text;
        bool picture;
    };
    // Positions 0 and 4 lie outside 1 to 3 and read as 0 and "". Since "Categories" also carries
    // 0, only the position tells that entry from no entry.
    const Case cases[] = {{1, 0, "Categories", true}, {2, 200, "--Wirefeeds", true}, {3, 210, "----Sport", false},
                          {0, 0, "", false},          {4, 0, "", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(combo.ItemValue(c.position), c.value);
        EXPECT_EQ(combo.ItemText(c.position), c.text);
        // Qt counts entries from 0, so position 1 is itemIcon(0); positions 0 and 4 are skipped.
        if (c.position >= 1 && c.position <= combo.ItemCount())
            EXPECT_EQ(!combo.itemIcon(c.position - 1).isNull(), c.picture);
    }

    EXPECT_TRUE(combo.SelectValue(210));
    EXPECT_EQ(combo.SelectedPosition(), 3);
    EXPECT_EQ(combo.SelectedText(), "----Sport");
    EXPECT_FALSE(combo.SelectValue(1)) << "no entry carries 1";
    EXPECT_EQ(combo.SelectedPosition(), 3) << "the selection stays";

    combo.Clear();
    EXPECT_EQ(combo.ItemCount(), 0);
    EXPECT_EQ(combo.SelectedPosition(), 0);
}

TEST(uComboImageBox, SelectedIsRaisedForTheUsersPickOnly)
{
    uComboImageBox combo;
    combo.AddItem("Normal", 1);
    combo.AddItem("Important", 2);
    combo.AddItem("Flash", 3);
    combo.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&combo));
    // Connected after filling, so the automatic first selection is not in the count.
    QSignalSpy picks(&combo, &uComboImageBox::Selected);

    combo.SelectValue(2);
    EXPECT_EQ(picks.count(), 0);
    combo.setFocus();
    // SelectValue(2) left "Important" current, so one step down reaches "Flash" and the event
    // carries 3.
    QTest::keyClick(&combo, Qt::Key_Down);
    ASSERT_EQ(picks.count(), 1);
    EXPECT_EQ(picks.at(0).at(0).toInt(), 3);
    EXPECT_EQ(combo.SelectedValue(), 3);
}
