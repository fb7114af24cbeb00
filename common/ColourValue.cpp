/*
 * Converts between stored colour numbers and Qt colours, and finds text colours that can be read
 * on a given background. A stored number becomes a colour either from its own bytes or, by way of
 * SystemColourRole, from a palette. The readability half rests on ContrastRatio: TextColourOn
 * picks the colour, ReadableColourOn mixes towards that pick, and MakeSelectionReadable writes it
 * into a widget's palette.
 */
#include "common/ColourValue.h"

#include <QGuiApplication>
#include <QWidget>

#include <cmath>

// Several indexes share a role, so an index cannot be found again from its role. Index 25 has no
// case and gets Window.
QPalette::ColorRole SystemColourRole(int index)
{
    switch (index) {
    case 0: return QPalette::Button;            // scroll bar
    case 1: return QPalette::Window;            // desktop
    case 2: return QPalette::Highlight;         // active caption
    case 3: return QPalette::Mid;               // inactive caption
    case 4: return QPalette::Window;            // menu
    case 5: return QPalette::Base;              // window background
    case 6: return QPalette::Shadow;            // window frame
    case 7: return QPalette::WindowText;        // menu text
    case 8: return QPalette::Text;              // window text
    case 9: return QPalette::HighlightedText;   // caption text
    case 10: return QPalette::Window;           // active border
    case 11: return QPalette::Window;           // inactive border
    case 12: return QPalette::Dark;             // application workspace
    case 13: return QPalette::Highlight;
    case 14: return QPalette::HighlightedText;
    case 15: return QPalette::Button;           // button face
    case 16: return QPalette::Dark;             // button shadow
    case 17: return QPalette::PlaceholderText;  // grey text
    case 18: return QPalette::ButtonText;
    case 19: return QPalette::WindowText;       // inactive caption text
    case 20: return QPalette::Light;            // button highlight
    case 21: return QPalette::Shadow;           // dark 3D shadow
    case 22: return QPalette::Midlight;         // 3D light
    case 23: return QPalette::ToolTipText;
    case 24: return QPalette::ToolTipBase;
    case 26: return QPalette::Link;             // hot-tracked item
    case 27: return QPalette::Highlight;        // gradient of the active caption
    case 28: return QPalette::Mid;              // gradient of the inactive caption
    case 29: return QPalette::Highlight;        // menu highlight
    case 30: return QPalette::Window;           // menu bar
    default: return QPalette::Window;
    }
}

QColor ColourFromValue(qint32 value)
{
    return ColourFromValue(value, QGuiApplication::palette());
}

QColor ColourFromValue(qint32 value, const QPalette &palette)
{
    // Unsigned, so that the top bit is an ordinary bit to test. 0x8000000F has it set and 15 in
    // the low byte, which gives the Button colour of the active group.
    const quint32 bits = quint32(value);
    if (bits & 0x80000000u)
        return palette.color(QPalette::Active, SystemColourRole(int(bits & 0xFFu)));
    // Red is the lowest byte: 0x000080FF gives red 255, green 128, blue 0.
    return QColor(int(bits & 0xFFu), int((bits >> 8) & 0xFFu), int((bits >> 16) & 0xFFu));
}

// Red 255, green 128, blue 0 gives 33023. Alpha is dropped, and the top bit stays clear, so the
// result never reads back as a system colour.
qint32 ValueFromColour(const QColor &colour)
{
    return qint32(quint32(colour.red()) | (quint32(colour.green()) << 8) | (quint32(colour.blue()) << 16));
}

namespace {

double relativeLuminance(const QColor &colour)
{
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so black gives 0 and white 1.
    return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) + 0.0722 * linear(colour.blue());
}

} // namespace

double ContrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // The 0.05 keeps the divisor above zero: white with black is 1.05 / 0.05 = 21. The order of
    // the two colours does not matter.
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

QColor TextColourOn(const QColor &back, const QColor &preferred)
{
    if (preferred.isValid() && ContrastRatio(preferred, back) >= kReadableContrast)
        return preferred;
    return ContrastRatio(Qt::black, back) >= ContrastRatio(Qt::white, back) ? QColor(Qt::black) : QColor(Qt::white);
}

QColor ReadableColourOn(const QColor &text, const QColor &back)
{
    if (ContrastRatio(text, back) >= kReadableContrast)
        return text;
    const QColor end = TextColourOn(back);
    const auto mix = [&](int step) {
        // Step 0 is the text colour, 256 the end colour, and 128 rounds to nearest: from 100 to
        // 255 at step 128 gives 178.
        const auto channel = [step](int from, int to) { return (from * (256 - step) + to * step + 128) / 256; };
        return QColor(channel(text.red(), end.red()), channel(text.green(), end.green()),
                      channel(text.blue(), end.blue()));
    };
    // The step low is known to fail and high to pass, so the loop ends after eight halvings with
    // high as the passing step next to a failing one.
    int low = 0;
    int high = 256;
    while (low + 1 < high) {
        const int middle = (low + high) / 2;
        if (ContrastRatio(mix(middle), back) >= kReadableContrast)
            high = middle;
        else
            low = middle;
    }
    return mix(high);
}

void MakeSelectionReadable(QWidget *view)
{
    QPalette colours = view->palette();
    // Each group is matched with its own Highlight colour, as the two may differ; the disabled
    // group is left as it was.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        colours.setColor(group, QPalette::HighlightedText,
                         TextColourOn(colours.color(group, QPalette::Highlight), colours.color(group, QPalette::HighlightedText)));
    }
    view->setPalette(colours);
}
