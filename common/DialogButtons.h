#pragma once

class QHBoxLayout;
class QPushButton;
class QWidget;

// The OK and Cancel buttons at the right end of a dialog's bottom row: OK is the dialog's default button
// (Enter), Cancel never becomes one. The caller connects them and adds the row to its layout.
QHBoxLayout *okCancelRow(QWidget *owner, QPushButton *&ok, QPushButton *&cancel);
