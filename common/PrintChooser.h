#pragma once

#include <QString>

class QPrinter;
class QWidget;

// The print dialog of the suite's windows, asked through the prompter (platform::Prompter) and shown as
// its input boxes are.
enum class PrintDialogResult { Cancelled, AllPages, Selection };

// Shows the print dialog for printer with title; the selection choice is offered (and preset) when
// selectionOffered. Beside the installed printers it offers printing into a PDF file (the only choice
// where none is installed). Page numbers are not offered; copies and collation are left to the printer
// driver.
PrintDialogResult ChoosePrinter(QWidget *owner, QPrinter &printer, const QString &title, bool selectionOffered);
