// The boxes and choosers through which the program asks the person.
#include "capture/frame/frmMain.h"

#include "capture/frame/CaptureUtilities.h"
#include "shared/qnGeneral.h"
#include "platform/databases/DatabaseChooser.h"

// Each method passes the program's question on with this window as the parent for the box or
// chooser, and three of them hand the answer straight back unchanged.
platform::PromptAnswer frmMain::Ask(const QString &text, platform::PromptButtons buttons, platform::PromptIcon icon,
                                    const QString &caption)
{
    return platform::Prompter().show(text, buttons, icon, caption, this);
}

QString frmMain::ChooseDatabase(DatabaseChooser &chooser, qint32 kind, const QString &location,
                                const QString &connection, const QString &preselected)
{
    return chooser.ChooseDatabase(kind, location, connection, preselected, this);
}

// Without the leading :: the one-argument member hides the free function and the call does not
// compile.
void frmMain::CopyStoryTemplates(const QString &databaseLocation)
{
    ::CopyStoryTemplates(databaseLocation, this);
}

bool frmMain::StartDownloader()
{
    return StartPagewick(this);
}
