// Twips and pixels at the screen's logical resolution, at 96 dots an inch and at others.
#include <gtest/gtest.h>

#include "common/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

TEST(Twips, PixelsAtAResolutionGoToTheNearestAHalfToTheEven)
{
    struct Case
    {
        double dotsPerInch;
        double twips;
        int pixels;
    };
    // At 120 dpi a pixel is 12 twips, so 42 twips are 3.5 pixels and give 4, while 30 are 2.5 and
    // give 2. Rounding halves up would fail the second.
    const Case cases[] = {
        {96, 15, 1},      {96, 1000, 67},  {96, 3480, 232}, {96, 7.5, 0},   {96, 22.5, 2},  {96, 37.5, 2},
        {96, -22.5, -2},  {96, 0, 0},      {120, 12, 1},    {120, 1000, 83}, {120, 18, 2},  {120, 30, 2},
        {120, 42, 4},     {120, 3480, 290}, {144, 1000, 100}, {72, 1000, 50}, {72, 30, 2},
        {0, 1000, 67},    // no resolution known: as at 96
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.twips << " twips at " << c.dotsPerInch << " dpi");
        EXPECT_EQ(Twips::ToPixels(c.twips, c.dotsPerInch), c.pixels);
    }
}

TEST(Twips, TwipsOfPixelsFollowTheResolution)
{
    EXPECT_DOUBLE_EQ(Twips::PerPixel(96), 15);
    EXPECT_DOUBLE_EQ(Twips::PerPixel(120), 12);
    EXPECT_DOUBLE_EQ(Twips::PerPixel(144), 10);
    // A resolution of 0 must count as 96, hence 1440 / 96 = 15 again.
    EXPECT_DOUBLE_EQ(Twips::PerPixel(0), 15);
    EXPECT_DOUBLE_EQ(Twips::FromPixels(10, 96), 150);
    EXPECT_DOUBLE_EQ(Twips::FromPixels(10, 120), 120);
    EXPECT_DOUBLE_EQ(Twips::FromPixels(7, 72), 140);
    // Whole pixels survive the way there and back at any of them.
    for (const double dotsPerInch : {72.0, 96.0, 120.0, 144.0, 192.0})
        for (int pixels = -3; pixels <= 400; ++pixels)
            ASSERT_EQ(Twips::ToPixels(Twips::FromPixels(pixels, dotsPerInch), dotsPerInch), pixels) << dotsPerInch;
}

// The expected values come from the resolution Qt reports, so they don't depend on the screen the
// test runs on. The two directions are read apart because they may differ.
TEST(Twips, AWidgetAndTheScreenUseTheirLogicalResolution)
{
    QWidget widget;
    const double across = widget.logicalDpiX();
    const double down = widget.logicalDpiY();
    ASSERT_GT(across, 0);
    EXPECT_DOUBLE_EQ(Twips::PerPixelX(&widget), 1440.0 / across);
    EXPECT_DOUBLE_EQ(Twips::PerPixelY(&widget), 1440.0 / down);
    EXPECT_EQ(Twips::ToPixelsX(3480, &widget), Twips::ToPixels(3480, across));
    EXPECT_EQ(Twips::ToPixelsY(3370, &widget), Twips::ToPixels(3370, down));
    EXPECT_DOUBLE_EQ(Twips::FromPixelsX(232, &widget), Twips::FromPixels(232, across));
    EXPECT_DOUBLE_EQ(Twips::FromPixelsY(225, &widget), Twips::FromPixels(225, down));

    const QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // Without a widget the resolution of the primary screen counts.
    EXPECT_EQ(Twips::ToPixelsX(12000), Twips::ToPixels(12000, screen->logicalDotsPerInchX()));
    EXPECT_EQ(Twips::ToPixelsY(3370), Twips::ToPixels(3370, screen->logicalDotsPerInchY()));
}
