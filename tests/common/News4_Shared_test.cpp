// The category colour icons, drawn headless.
#include <gtest/gtest.h>

#include "common/ColourValue.h"
#include "common/DebugLog.h"
#include "common/ImageList.h"
#include "common/News4_Shared.h"
#include "platform/category/CategoryItem.h"

#include <QApplication>
#include <QLabel>

using platform::CategoryItem;

namespace {

// The returned pointer is the node's only owner until AddChild takes it over. The colour value
// holds red in its low byte, so 0x0000FF is red and 0xFF0000 is blue.
std::unique_ptr<CategoryItem> node(qint16 number, qint32 colour)
{
    auto item = std::make_unique<CategoryItem>();
    item->SetItemNumber(number);
    item->SetBackColour(colour);
    return item;
}

// EXPECT_TRUE records a missing key but does not stop the test, so the pointer is checked again
// before use. The invalid colour handed back then has alpha 255, which keeps a missing icon from
// passing as a transparent pixel.
QColor pixel(const ImageList &list, const QString &key, int x, int y)
{
    const ImageListImage *image = list.Find(key);
    EXPECT_TRUE(image) << key.toStdString();
    return image ? image->Picture.pixelColor(x, y) : QColor();
}

bool transparent(const QColor &colour)
{
    return colour.alpha() == 0;
}

const QColor red(255, 0, 0);
const QColor black(0, 0, 0);

// Keys of the list, in order.
QStringList keys(const ImageList &list)
{
    QStringList result;
    // The list counts from 1, so the last image is at Count() itself.
    for (int i = 1; i <= list.Count(); ++i)
        result << list.Image(i)->Key;
    return result;
}

// Stands in for the database with a plain ImageList. The list is public so that a test can draw
// into it, and indexes go straight through, which makes them count from 1 as well.
class FakeDatabase : public CategoryIconSource
{
public:
    int NumberCategoryIcons() const override { return icons.Count(); }
    const ImageListImage *CategoryIcon(int index) const override { return icons.Image(index); }
    ImageList icons;
};

} // namespace

TEST(News4_Shared, ASquareIconHasAFrameAndTransparentOuterCorners)
{
    auto root = node(0, CategoryItem::SystemWindow);
    root->AddChild(node(12, 0x0000FF));   // pure red
    QLabel picture;
    // Shown first, so that the isVisible check below proves the drawing hid the label.
    picture.show();
    ImageList list;
    CreateCategoryIcons(root.get(), "scat", 1, &picture, &list, 0);

    EXPECT_EQ(keys(list), (QStringList{"scat0", "scat12"}));
    EXPECT_FALSE(picture.isVisible());
    EXPECT_EQ(picture.geometry(), QRect(0, 0, 16, 16));
    struct Pixel
    {
        const char *name;
        int x, y;
        QColor colour;   // invalid: transparent
    };
    // The image runs from 0 to 15 and the frame lies at 1 and 14. At the sampled corners the frame
    // steps inwards: (1, 1) is clear and (2, 2) is black, which gives the square its rounded look.
    const Pixel pixels[] = {
        {"inside", 7, 7, red},          {"inner edge", 3, 13, red},    {"left frame", 1, 6, black},
        {"bottom frame", 9, 14, black}, {"inner corner", 2, 2, black}, {"inner corner", 13, 13, black},
        {"outer corner", 1, 1, {}},     {"outer corner", 14, 14, {}},  {"outside", 0, 8, {}},
        {"outside", 15, 15, {}},
    };
    for (const Pixel &p : pixels) {
        SCOPED_TRACE(QString("%1 (%2, %3)").arg(p.name).arg(p.x).arg(p.y).toStdString());
        const QColor shown = pixel(list, "scat12", p.x, p.y);
        if (p.colour.isValid())
            EXPECT_EQ(shown, p.colour);
        else
            EXPECT_TRUE(transparent(shown));
    }
}

TEST(News4_Shared, WithoutABorderTheSquareHasRoundedCorners)
{
    auto root = node(3, 0x00FF00);
    QLabel picture;
    ImageList list;
    // The last argument is the border: 0 draws it in black, as in the test above, and -1 leaves it
    // out.
    CreateCategoryIcons(root.get(), "dcat", 1, &picture, &list, -1);
    EXPECT_TRUE(transparent(pixel(list, "dcat3", 1, 6))) << "no frame";
    EXPECT_TRUE(transparent(pixel(list, "dcat3", 2, 2)));
    EXPECT_TRUE(transparent(pixel(list, "dcat3", 13, 2)));
    // The pixel right beside the clear corner at (2, 2) is filled, so just one pixel is cut off
    // there.
    EXPECT_EQ(pixel(list, "dcat3", 3, 2), QColor(0, 255, 0));
}

TEST(News4_Shared, ACircularIconHasAnOutlineAndADiagonal)
{
    auto root = node(0, 0xFF0000);   // pure blue
    QLabel picture;
    ImageList list;
    // Style 2 draws the circle where 1 draws the square. The points (8, 8) and (10, 6) both have x
    // + y = 16, so black on the first and blue on the second rule out a diagonal that rises to the
    // right.
    CreateCategoryIcons(root.get(), "acat", 2, &picture, &list, 0);
    EXPECT_EQ(pixel(list, "acat0", 8, 8), black) << "on the diagonal";
    EXPECT_EQ(pixel(list, "acat0", 10, 6), QColor(0, 0, 255)) << "filled";
    EXPECT_EQ(pixel(list, "acat0", 8, 2), black) << "outline at the top";
    EXPECT_TRUE(transparent(pixel(list, "acat0", 1, 1)));
    EXPECT_TRUE(transparent(pixel(list, "acat0", 15, 8)));
}

TEST(News4_Shared, ANodeInTheMaskColourStaysVisible)
{
    ImageList list;
    const QColor mask = list.MaskQColor();
    // A fill in exactly the mask colour would vanish with the background, so the drawing has to
    // move away from it.
    auto root = node(0, ValueFromColour(mask));
    QLabel picture;
    CreateCategoryIcons(root.get(), "scat", 1, &picture, &list, 0);
    const QColor shown = pixel(list, "scat0", 7, 7);
    EXPECT_EQ(shown.alpha(), 255);
    // Each channel goes down by one and stops at 0: 255 becomes 254, while 0 stays 0.
    EXPECT_EQ(shown, QColor(qMax(0, mask.red() - 1), qMax(0, mask.green() - 1), qMax(0, mask.blue() - 1)));

    // Black against a black mask cannot be darkened: it is lightened, and still shows.
    list.SetMaskColour(0x000000);
    // This node hides the file's colour constant of the same name until the end of the test.
    auto black = node(0, 0x000000);
    CreateCategoryIcons(black.get(), "bcat", 1, &picture, &list, -1);
    EXPECT_EQ(pixel(list, "bcat0", 7, 7), QColor(1, 1, 1));
}

TEST(News4_Shared, SystemColoursAreDrawnFromThePalette)
{
    struct Case
    {
        qint32 value;
        QPalette::ColorRole role;
    };
    // The high bit marks a system colour and the low byte picks which one. The casts are needed
    // because these literals are unsigned and would not fit a qint32 inside braces without
    // narrowing.
    const Case cases[] = {
        {qint32(0x80000005), QPalette::Base},       {qint32(0x80000008), QPalette::Text},
        {qint32(0x8000000F), QPalette::Button},     {qint32(0x8000000D), QPalette::Highlight},
        {qint32(0x80000012), QPalette::ButtonText}, {qint32(0x80000018), QPalette::ToolTipBase},
    };
    // Each role gets a colour of its own, so a value mapped to the wrong role cannot match by
    // chance.
    QPalette palette;
    palette.setColor(QPalette::Base, QColor(1, 2, 3));
    palette.setColor(QPalette::Text, QColor(4, 5, 6));
    palette.setColor(QPalette::Button, QColor(7, 8, 9));
    palette.setColor(QPalette::Highlight, QColor(10, 11, 12));
    palette.setColor(QPalette::ButtonText, QColor(13, 14, 15));
    palette.setColor(QPalette::ToolTipBase, QColor(16, 17, 18));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value & 0xFF);
        EXPECT_EQ(ColourFromValue(c.value, palette), palette.color(c.role));
    }
    // Without the high bit the value is a plain colour read from the low byte up: 0x11 red, 0x22
    // green, 0x33 blue.
    EXPECT_EQ(ColourFromValue(0x00332211, palette), QColor(0x11, 0x22, 0x33));

    // Drawn: a category in the window background colour shows the application's Base colour.
    auto root = node(0, CategoryItem::SystemWindow);
    QLabel picture;
    ImageList list;
    CreateCategoryIcons(root.get(), "scat", 1, &picture, &list, 0);
    // Drawing takes no palette argument and uses the application's, not the local one changed
    // above.
    EXPECT_EQ(pixel(list, "scat0", 7, 7), QApplication::palette().color(QPalette::Base));
}

TEST(News4_Shared, RebuildingATreeReplacesOnlyItsOwnIcons)
{
    ImageList list;
    QImage other(16, 16, QImage::Format_ARGB32);
    other.fill(Qt::green);
    for (const char *key : {"Page", "scat1", "BCAT7", "bcatx"})
        ASSERT_TRUE(list.Add(key, other));

    auto root = node(0, 0x0000FF);
    root->AddChild(node(1, 0x00FF00));
    QLabel picture;
    CreateCategoryIcons(root.get(), "bcat", 1, &picture, &list, 0);
    // The prefix is matched without regard to case and whatever follows it, so both BCAT7 and
    // bcatx are gone, while Page and scat1 keep their places ahead of the new icons.
    EXPECT_EQ(keys(list), (QStringList{"Page", "scat1", "bcat0", "bcat1"}));
    CreateCategoryIcons(root.get(), "bcat", 1, &picture, &list, 0);
    EXPECT_EQ(keys(list), (QStringList{"Page", "scat1", "bcat0", "bcat1"})) << "exactly one icon per node";

    // Without a surface or a list nothing happens.
    CreateCategoryIcons(root.get(), "Page", 1, nullptr, &list, 0);
    CreateCategoryIcons(root.get(), "Page", 1, &picture, nullptr, 0);
    // Both calls use the key of an existing image as prefix. Had either removed old icons before
    // checking its arguments, Page would be missing and the count would be 3.
    EXPECT_EQ(list.Count(), 4);
}

TEST(News4_Shared, TheIconKeyFallsBackToTheColourIcon)
{
    ImageList list;
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    list.Add("Twitter", picture);
    CategoryItem item;
    item.SetItemNumber(401);
    // The list holds no scat401 here: the fallback key is built from prefix and number without
    // being looked up.
    EXPECT_EQ(GetCategoryIconKey(&item, "scat", &list), "scat401");
    item.SetIconReference("RSS");
    EXPECT_EQ(GetCategoryIconKey(&item, "scat", &list), "scat401") << "a picture the list does not hold";
    item.SetIconReference("twitter");
    // The lookup ignores case, and the key comes back as the item spells it, not as the list does.
    EXPECT_EQ(GetCategoryIconKey(&item, "scat", &list), "twitter");
    EXPECT_EQ(GetCategoryIconKey(nullptr, "scat", &list), "");
    EXPECT_EQ(GetCategoryIconKey(&item, "scat", nullptr), "");
}

TEST(News4_Shared, FillCategoryIconsCopiesTheDatabaseIcons)
{
    FakeDatabase database;
    auto root = node(0, 0x0000FF);
    root->AddChild(node(5, 0x00FF00));
    QLabel picture;
    CreateCategoryIcons(root.get(), "scat", 1, &picture, &database.icons, 0);

    ImageList list;
    EXPECT_TRUE(FillCategoryIcons(&database, &list));
    EXPECT_EQ(keys(list), (QStringList{"scat0", "scat5"}));
    EXPECT_EQ(list.Find("scat5")->Picture, database.icons.Find("scat5")->Picture);

    // False means that nothing was copied. A key already in the list is not added a second time,
    // so the count below stays at 2.
    EXPECT_FALSE(FillCategoryIcons(&database, &list)) << "the keys are there already";
    EXPECT_FALSE(FillCategoryIcons(nullptr, &list));
    EXPECT_FALSE(FillCategoryIcons(&database, nullptr));
    EXPECT_EQ(list.Count(), 2);
}
