/*
 * Hands the main window the functions that open its three configuration dialogs, so that the
 * window need not know the dialog classes.
 */
#include "capture/dialogs/CaptureDialogs.h"

#include "capture/dialogs/frmRemoveSource.h"
#include "capture/dialogs/frmSourceSettings.h"
#include "capture/dialogs/frmTwitterRSSSettings.h"
#include "capture/frame/Vuver45_Common.h"
#include "common/ScopedCursor.h"

frmMain::DialogOpeners CaptureDialogOpeners()
{
    frmMain::DialogOpeners openers;
    openers.SourceSettings = [](const QString &slotFile, frmMain &owner) {
        // The dialog is held by pointer because it is built inside the hourglass scope but must
        // outlive it: the wait cursor has to be gone before exec waits for the operator.
        std::unique_ptr<frmSourceSettings> dialog;
        {
            ScopedCursor hourglass(Qt::WaitCursor);
            dialog = std::make_unique<frmSourceSettings>(owner.Program().NewsDatabase(), &owner);
            dialog->LoadSettings(slotFile);
        }
        dialog->exec();
        return !dialog->Cancelled();
    };
    openers.RemoveSource = [](frmMain &owner) {
        frmRemoveSource dialog(owner, &owner);
        dialog.exec();
    };
    openers.TwitterRSSSettings = [](frmMain &owner) {
        frmTwitterRSSSettings window(owner.Program().NewsDatabase(), Tool().PlayoutAudio, &owner);
        window.exec();
    };
    return openers;
}
