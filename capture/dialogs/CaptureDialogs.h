#pragma once

#include "capture/frame/frmMain.h"

// How the main window and the source windows show the source and feed configuration dialogs: each
// dialog modal, owned by the main window, on the program's news database object.
frmMain::DialogOpeners CaptureDialogOpeners();
