#include "common/PrintChooser.h"

#include "platform/prompt/iPrompter.h"

#include <QPrintDialog>
#include <QPrinter>

namespace {

// The print dialog itself, as an input box: a close request from the system ends it as cancelled.
std::optional<platform::PrintChoice> runPrintDialog(QWidget *owner, QPrinter &printer, const QString &title,
                                                    bool selectionOffered)
{
    QPrintDialog dialog(&printer, owner);
    dialog.setWindowTitle(title);
    // Printing into a PDF file, as the platform's own dialog offers it: a desk without a printer installed
    // could otherwise print nothing at all.
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, selectionOffered);
    printer.setPrintRange(selectionOffered ? QPrinter::Selection : QPrinter::AllPages);
    platform::PromptRecord record;
    record.title = title;
    QString entry;
    bool shown = false;
    const platform::PromptAnswer answer = platform::Prompter().showDialog(record, dialog, entry, [&] {
        shown = true;
        return dialog.exec() == QDialog::Accepted ? platform::PromptAnswer::Ok : platform::PromptAnswer::Cancel;
    });
    if (!shown || answer != platform::PromptAnswer::Ok)
        return std::nullopt;
    // The printer as the dialog left it: its own output file, if one was chosen there.
    return platform::PrintChoice{printer.printRange() == QPrinter::Selection, QString()};
}

} // namespace

PrintDialogResult ChoosePrinter(QWidget *owner, QPrinter &printer, const QString &title, bool selectionOffered)
{
    const std::optional<platform::PrintChoice> choice = platform::Prompter().choosePrint(
        owner, title, selectionOffered, [&] { return runPrintDialog(owner, printer, title, selectionOffered); });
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
