// The capture program ZephraWireDesk.
#include "capture/dialogs/CaptureDialogs.h"
#include "capture/frame/Vuver45_Common.h"
#include "capture/frame/frmMain.h"
#include "capture/sources/frmSource.h"
#include "capture/support/frmSupportFile.h"
#include "common/DebugLog.h"
#include "common/GeneralFunctions.h"
#include "common/LocalZoneWatch.h"
#include "platform/prompt/DialogPrompter.h"
#include "shared/SystemCloseSignals.h"
#include "shared/qnGeneral.h"

#include <QApplication>

#include <memory>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // Before any thread starts: TZ is set here once.
    LocalZoneWatch zoneWatch;
    QApplication::setApplicationName(QStringLiteral("ZephraWireDesk"));
    QApplication::setApplicationVersion(QStringLiteral(QUENSOR_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);
    SetDebugModuleName(QStringLiteral("ZephraWireDesk"));
    GeneralFunctions::SetApplication(QStringLiteral("Zephra News Capture"), QApplication::applicationVersion());
    SetCommandLine(application.arguments().mid(1));
    // Every box and chooser of the program is shown as a dialog of its own.
    platform::SetPrompter(std::make_shared<platform::DialogPrompter>());

    frmMain main(frmSource::Factories());
    main.SetSupportFileOpener([](QWidget *owner) { ShowSupportFileWindow(owner); });
    main.SetDialogOpeners(CaptureDialogOpeners());
    // A service manager's stop, a logout or Ctrl+C closes the program as its close box does.
    SystemCloseSignals closeSignals;
    QObject::connect(&closeSignals, &SystemCloseSignals::CloseRequested, &main, [&main](int signalNumber) {
        WriteDebugLog("Signal " + QString::number(signalNumber) + " received: closing", dbmNormal);
        main.RequestSystemClose();
    });
    QObject::connect(&main, &frmMain::ShutdownFinished, &application, &QApplication::quit, Qt::QueuedConnection);

    if (!main.Load()) {
        ReleaseToolObjects();
        return 1;
    }
    const int code = application.exec();
    ReleaseToolObjects();
    return code;
}
