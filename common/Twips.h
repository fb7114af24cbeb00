#pragma once

class QWidget;

// Twips (1/1440 inch) and pixels: the one conversion of every window and control that keeps its layout
// in twips. The scale is the screen's logical resolution (15 twips a pixel at 96 dots an inch), the
// widget's own screen where a widget is given, else the primary screen; a length turned into whole pixels
// goes to the nearest one, a half to the even one.
namespace Twips {

// Twips in one pixel at a resolution in dots per inch; 15, as at 96 dots, for a resolution of none.
double PerPixel(double dotsPerInch);
int ToPixels(double twips, double dotsPerInch);
double FromPixels(int pixels, double dotsPerInch);

// The same at the logical resolution of the widget's screen, across (X) or down (Y).
double PerPixelX(const QWidget *widget = nullptr);
double PerPixelY(const QWidget *widget = nullptr);
int ToPixelsX(double twips, const QWidget *widget = nullptr);
int ToPixelsY(double twips, const QWidget *widget = nullptr);
double FromPixelsX(int pixels, const QWidget *widget = nullptr);
double FromPixelsY(int pixels, const QWidget *widget = nullptr);

} // namespace Twips
