/*
 * Converts lengths between twips and pixels through one factor, PerPixel, by which a length is
 * divided or multiplied. The X and Y functions first look up the resolution of their own axis,
 * afresh at each call, so no scale is kept that a screen change could make stale.
 */
#include "common/Twips.h"

#include "common/TextFunctions.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

constexpr double kTwipsPerInch = 1440.0;

double dotsAcross(const QWidget *widget)
{
    if (widget)
        return widget->logicalDpiX();
    const QScreen *screen = QGuiApplication::primaryScreen();
    // With no screen, 0.0 travels on to PerPixel, whose fallback keeps the division from meeting
    // zero.
    return screen ? screen->logicalDotsPerInchX() : 0.0;
}

double dotsDown(const QWidget *widget)
{
    if (widget)
        return widget->logicalDpiY();
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchY() : 0.0;
}

} // namespace

namespace Twips {

double PerPixel(double dotsPerInch)
{
    return dotsPerInch > 0 ? kTwipsPerInch / dotsPerInch : 15.0;
}

int ToPixels(double twips, double dotsPerInch)
{
    // At 96 dots, 100 twips is 6.67 pixels and gives 7, while 37.5 twips is 2.5 and gives 2.
    return int(TextFunctions::RoundHalfEven(twips / PerPixel(dotsPerInch)));
}

double FromPixels(int pixels, double dotsPerInch)
{
    return pixels * PerPixel(dotsPerInch);
}

double PerPixelX(const QWidget *widget)
{
    return PerPixel(dotsAcross(widget));
}

double PerPixelY(const QWidget *widget)
{
    return PerPixel(dotsDown(widget));
}

int ToPixelsX(double twips, const QWidget *widget)
{
    return ToPixels(twips, dotsAcross(widget));
}

int ToPixelsY(double twips, const QWidget *widget)
{
    return ToPixels(twips, dotsDown(widget));
}

double FromPixelsX(int pixels, const QWidget *widget)
{
    return FromPixels(pixels, dotsAcross(widget));
}

double FromPixelsY(int pixels, const QWidget *widget)
{
    return FromPixels(pixels, dotsDown(widget));
}

} // namespace Twips
