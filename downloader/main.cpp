// The web downloader QNPagewick4.
#include "common/DebugLog.h"
#include "common/GeneralFunctions.h"
#include "common/LocalZoneWatch.h"
#include "downloader/frmQNPagewick.h"
#include "platform/prompt/DialogPrompter.h"
#include "shared/DownloaderCaption.h"
#include "shared/SystemCloseSignals.h"
#include "shared/qnGeneral.h"

#include <QApplication>

#include <memory>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // Before any thread starts: TZ is set here once (or kept watched, as the capture program set it).
    LocalZoneWatch zoneWatch;
    QApplication::setApplicationName(QStringLiteral("QNPagewick4"));
    QApplication::setQuitOnLastWindowClosed(false);
    // Every box and chooser of the program is shown as a dialog of its own.
    platform::SetPrompter(std::make_shared<platform::DialogPrompter>());
    SetDebugModuleName(QStringLiteral("QNPagewick4"));
    GeneralFunctions::SetApplication(kDownloaderCaption);
    SetCommandLine(application.arguments().mid(1));

    frmQNPagewick window;
    QObject::connect(&window, &frmQNPagewick::Unloaded, &application, &QApplication::quit, Qt::QueuedConnection);
    if (!window.Form_Load())
        return 1;
    // A logout or a service manager's stop closes the window as another program would: without a question.
    SystemCloseSignals closeSignals;
    QObject::connect(&closeSignals, &SystemCloseSignals::CloseRequested, &window, [&window](int signalNumber) {
        WriteDebugLog("Signal " + QString::number(signalNumber) + " received: closing", dbmNormal);
        window.close();
    });
    return application.exec();
}
