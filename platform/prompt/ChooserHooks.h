#pragma once

#include <QColor>
#include <QString>
#include <functional>
#include <optional>

#include "platform/font/FontStyle.h"

class QWidget;

namespace platform {

// Where a caller puts its own colour, font, print, folder and audio format choosers in place of the dialogs.
// Kept here, in the one shared platform library, so that every library of a process (each with its own
// copy of the common helpers that show the dialogs) sees the same choosers. Empty functions mean the dialogs.
class ChooserHooks
{
public:
    using ColourPicker = std::function<std::optional<QColor>(QWidget *owner, const QColor &initial)>;
    using FontPicker = std::function<std::optional<FontStyle>(QWidget *owner, const FontStyle &initial)>;
    // The print dialog's answer: whether only the selection is printed, and a PDF file to print into
    // in place of the printer (empty: the printer as it stands). No answer means cancelled.
    struct PrintChoice
    {
        bool selectionOnly = false;
        QString outputFile;
    };
    using PrintPicker =
        std::function<std::optional<PrintChoice>(QWidget *owner, const QString &title, bool selectionOffered)>;
    // The folder chosen (or typed) from startFolder; "" when cancelled.
    using FolderPicker = std::function<QString(QWidget *owner, const QString &title, const QString &startFolder)>;
    // The audio format chooser, on the stored text form of a format (the audio classes live above this
    // layer): true, with formatText changed, when the user confirmed.
    using AudioFormatTextPicker = std::function<bool(QWidget *owner, QString &formatText)>;

    static ChooserHooks &instance();

    ColourPicker colourPicker;
    FontPicker fontPicker;
    PrintPicker printPicker;
    FolderPicker folderPicker;
    AudioFormatTextPicker audioFormatPicker;

private:
    ChooserHooks() = default;
};

} // namespace platform
