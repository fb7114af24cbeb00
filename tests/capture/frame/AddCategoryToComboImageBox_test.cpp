// Filling an image combo with a category tree: depth first in child order, two hyphens per level, the
// item number as value and the picture under the icon key (the node's own icon when the list holds it).
#include <gtest/gtest.h>

#include "capture/frame/CaptureUtilities.h"
#include "common/ImageList.h"
#include "common/uComboImageBox.h"
#include "platform/category/CategoryItem.h"

namespace {

std::unique_ptr<platform::CategoryItem> comboCategory(qint16 number, const QString &name, const QString &icon = {})
{
    auto node = std::make_unique<platform::CategoryItem>();
    node->SetItemNumber(number);
    node->SetDescription(name);
    node->SetIconReference(icon);
    return node;
}

} // namespace

TEST(AddCategoryToComboImageBox, ListsTheTreeDepthFirstWithIndentsValuesAndPictures)
{
    auto root = comboCategory(0, "Categories");
    platform::CategoryItem *wire = root->AddChild(comboCategory(200, "Wirefeeds"));
    wire->AddChild(comboCategory(210, "Sport", "Twitter"));
    wire->AddChild(comboCategory(220, "Money"));
    root->AddChild(comboCategory(900, "Archive"));

    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::darkGreen);
    ImageList images;
    for (const char *key : {"scat0", "scat200", "Twitter", "scat900"})
        images.Add(QLatin1String(key), picture);
    uComboImageBox combo;
    combo.SetImageList(&images);
    AddCategoryToComboImageBox(&combo, "scat", root.get(), 0);

    struct Row
    {
        const char *text;
        qint16 value;
        const char *imageKey;
    };
    const Row rows[] = {{"Categories", 0, "scat0"},
                        {"--Wirefeeds", 200, "scat200"},
                        {"----Sport", 210, "Twitter"},
                        {"----Money", 220, "scat220"},
                        {"--Archive", 900, "scat900"}};
    ASSERT_EQ(combo.ItemCount(), int(std::size(rows)));
    for (int position = 1; position <= combo.ItemCount(); ++position) {
        const Row &row = rows[position - 1];
        SCOPED_TRACE(row.text);
        EXPECT_EQ(combo.ItemText(position), row.text);
        EXPECT_EQ(combo.ItemValue(position), row.value);
        EXPECT_EQ(combo.ItemImageKey(position), row.imageKey);
        EXPECT_EQ(combo.itemIcon(position - 1).isNull(), QLatin1String(row.imageKey) == "scat220");
    }

    // A subtree from a deeper level, and nothing for a missing combo or category.
    combo.Clear();
    AddCategoryToComboImageBox(&combo, "scat", wire, 1);
    EXPECT_EQ(combo.ItemText(1), "--Wirefeeds");
    EXPECT_EQ(combo.ItemText(2), "----Sport");
    AddCategoryToComboImageBox(&combo, "scat", nullptr, 0);
    AddCategoryToComboImageBox(nullptr, "scat", root.get(), 0);
    EXPECT_EQ(combo.ItemCount(), 3);
}
