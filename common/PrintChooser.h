#pragma once

#include <QString>

class QPrinter;
class QWidget;

// The print dialog of the suite's windows. A print picker of the caller's (platform ChooserHooks) answers
// in its place; in a scripted session the dialog is shown only when the prompt service's input answerer
// asks for the window, and otherwise the print counts as cancelled.
enum class PrintDialogResult { Cancelled, AllPages, Selection };

// Shows the print dialog for printer with title; the selection choice is offered (and preset) when
// selectionOffered. Beside the installed printers it offers printing into a PDF file (the only choice
// where none is installed). Page numbers are not offered; copies and collation are left to the printer
// driver.
PrintDialogResult ChoosePrinter(QWidget *owner, QPrinter &printer, const QString &title, bool selectionOffered);
