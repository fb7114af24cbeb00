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
    if (platform::PromptService::instance().isScripted())
        return PrintDialogResult::Cancelled;

    QPrintDialog dialog(&printer, owner);
    dialog.setWindowTitle(title);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, selectionOffered);
    printer.setPrintRange(selectionOffered ? QPrinter::Selection : QPrinter::AllPages);
    if (dialog.exec() != QDialog::Accepted)
        return PrintDialogResult::Cancelled;
    return printer.printRange() == QPrinter::Selection ? PrintDialogResult::Selection : PrintDialogResult::AllPages;
}
