#include "common/PrintChooser.h"

#include "platform/prompt/ChooserHooks.h"
#include "platform/prompt/PromptService.h"

#include <QPrintDialog>
#include <QPrinter>

PrintDialogResult ChoosePrinter(QWidget *owner, QPrinter &printer, const QString &title, bool selectionOffered)
{
    const platform::ChooserHooks::PrintPicker &picker = platform::ChooserHooks::instance().printPicker;
    if (picker) {
        const std::optional<platform::ChooserHooks::PrintChoice> choice = picker(owner, title, selectionOffered);
        if (!choice)
            return PrintDialogResult::Cancelled;
        if (!choice->outputFile.isEmpty()) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(choice->outputFile);
        }
        const bool selection = selectionOffered && choice->selectionOnly;
        printer.setPrintRange(selection ? QPrinter::Selection : QPrinter::AllPages);
        return selection ? PrintDialogResult::Selection : PrintDialogResult::AllPages;
    }

    QPrintDialog dialog(&printer, owner);
    dialog.setWindowTitle(title);
    // Printing into a PDF file, as the platform's own dialog offers it: a desk without a printer installed
    // could otherwise print nothing at all.
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, selectionOffered);
    printer.setPrintRange(selectionOffered ? QPrinter::Selection : QPrinter::AllPages);
    // Through the prompt service like every box: a scripted session shows the dialog only when its
    // answerer asks for the window, and otherwise prints nothing; a close request from the system ends
    // the dialog as cancelled.
    platform::PromptRecord record;
    record.title = title;
    QString entry;
    bool shown = false;
    const platform::PromptAnswer answer = platform::PromptService::instance().showDialog(record, dialog, entry, [&] {
        shown = true;
        return dialog.exec() == QDialog::Accepted ? platform::PromptAnswer::Ok : platform::PromptAnswer::Cancel;
    });
    if (!shown || answer != platform::PromptAnswer::Ok)
        return PrintDialogResult::Cancelled;
    return printer.printRange() == QPrinter::Selection ? PrintDialogResult::Selection : PrintDialogResult::AllPages;
}
