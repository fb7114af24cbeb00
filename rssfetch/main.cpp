// The RSS fetcher Feedmole: one run per feed poll, without a window.
#include "common/DebugLog.h"
#include "common/GeneralFunctions.h"
#include "rssfetch/Feedmole.h"
#include "shared/qnGeneral.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Feedmole"));
    SetDebugModuleName(QStringLiteral("Feedmole"));
    GeneralFunctions::SetApplication(QStringLiteral("Feedmole"));
    SetCommandLine(application.arguments().mid(1));
    return FeedmoleMain();
}
