/*
 * Asks the user for a colour or a font and converts between FontStyle, with its HTML sizes, and
 * QFont, with its point sizes. Both choosers go through the prompter and pass it a callback that
 * runs the real Qt dialog. The font dialog starts from FontOfStyle, calls ChooseColour for its
 * colour button, and turns the result back into a style with HtmlSizeOfPointSize.
 */
#include "common/StyleChoosers.h"

#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>
#include <cmath>

#include "common/ColourValue.h"
#include "platform/prompt/iPrompter.h"

namespace {

// The points of HTML sizes 1 to 7, as browsers show them at 12 points for size 3.
constexpr std::array<int, 7> kHtmlSizePoints{8, 10, 12, 14, 18, 24, 36};

void paintColourButton(QPushButton *button, const QColor &colour)
{
    button->setStyleSheet(QStringLiteral("background-color: %1;").arg(colour.name()));
}

// A font dialog with a text colour beside it: QFontDialog itself offers none.
std::optional<FontStyle> runFontDialog(QWidget *owner, const FontStyle &initial)
{
    QDialog dialog(owner);
    dialog.setWindowTitle(QStringLiteral("Font"));
    auto *fonts = new QFontDialog(&dialog);
    // The surrounding dialog has its own OK and Cancel, which also cover the colour, so the font
    // dialog shows no buttons.
    fonts->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    // Makes the font dialog an embedded child; with its usual window flags it would be a separate
    // window instead of part of the layout.
    fonts->setWindowFlags(Qt::Widget);
    fonts->setCurrentFont(FontOfStyle(initial, dialog.font()));

    QColor colour = ColourFromValue(initial.TextColour());
    auto *colourButton = new QPushButton(&dialog);
    colourButton->setFixedWidth(60);
    paintColourButton(colourButton, colour);
    // The captured references to local variables stay valid because the dialog runs and ends
    // inside this function. A cancelled colour choice leaves colour as it was.
    QObject::connect(colourButton, &QPushButton::clicked, &dialog, [&] {
        if (const std::optional<QColor> chosen = ChooseColour(&dialog, colour)) {
            colour = *chosen;
            paintColourButton(colourButton, colour);
        }
    });
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    auto *colourRow = new QHBoxLayout;
    colourRow->addWidget(new QLabel(QStringLiteral("Colour:"), &dialog));
    colourRow->addWidget(colourButton);
    colourRow->addStretch();
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(fonts);
    layout->addLayout(colourRow);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;

    const QFont chosen = fonts->currentFont();
    FontStyle style;
    style.SetFontName(chosen.family());
    // The chosen size is rounded to the seven-step HTML scale, so 13 points come back as size 3,
    // shown at 12.
    style.SetSize(HtmlSizeOfPointSize(chosen.pointSizeF()));
    style.SetBold(chosen.bold());
    style.SetItalic(chosen.italic());
    style.SetUnderLine(chosen.underline());
    style.SetStrikeThru(chosen.strikeOut());
    style.SetTextColour(ValueFromColour(colour));
    return style;
}

} // namespace

std::optional<QColor> ChooseColour(QWidget *owner, const QColor &initial)
{
    return platform::Prompter().chooseColour(owner, initial, [&]() -> std::optional<QColor> {
        const QColor chosen = QColorDialog::getColor(initial, owner, QString(), QColorDialog::DontUseNativeDialog);
        // QColorDialog reports a cancel as an invalid colour, which becomes nullopt here.
        return chosen.isValid() ? std::optional<QColor>(chosen) : std::nullopt;
    });
}

std::optional<FontStyle> ChooseFontStyle(QWidget *owner, const FontStyle &initial)
{
    return platform::Prompter().chooseFont(owner, initial, [&] { return runFontDialog(owner, initial); });
}

QFont FontOfStyle(const FontStyle &style, const QFont &base)
{
    QFont font = base;
    if (!style.FontName().isEmpty())
        font.setFamily(style.FontName());
    font.setPointSize(PointSizeOfHtmlSize(style.Size()));
    font.setBold(style.Bold());
    font.setItalic(style.Italic());
    font.setUnderline(style.UnderLine());
    font.setStrikeOut(style.StrikeThru());
    return font;
}

int PointSizeOfHtmlSize(int htmlSize)
{
    // Size 4 reads index 3 and gives 14 points; 0 or 8 falls back to index 2, the 12 points of
    // size 3.
    return htmlSize >= 1 && htmlSize <= 7 ? kHtmlSizePoints[size_t(htmlSize - 1)] : kHtmlSizePoints[2];
}

int HtmlSizeOfPointSize(double pointSize)
{
    int best = 1;
    for (int size = 1; size <= 7; ++size) {
        // The strict comparison keeps the smaller size on a tie: 16 points lie 2 from both 14 and
        // 18 and give size 4. Values beyond the table end at size 1 or 7.
        if (std::abs(kHtmlSizePoints[size_t(size - 1)] - pointSize) < std::abs(kHtmlSizePoints[size_t(best - 1)] - pointSize))
            best = size;
    }
    return best;
}
