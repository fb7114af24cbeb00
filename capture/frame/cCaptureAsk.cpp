/*
 * Each method hands its question straight on, adding the stored m_owner as the last argument, so a
 * caller asks without naming a window; answers come back unchanged.
 */
#include "capture/frame/cCaptureAsk.h"

#include "capture/frame/CaptureUtilities.h"
#include "platform/databases/DatabaseChooser.h"

platform::PromptAnswer cCaptureAsk::Ask(const QString &text, platform::PromptButtons buttons,
                                        platform::PromptIcon icon, const QString &caption)
{
    return platform::Prompter().show(text, buttons, icon, caption, m_owner);
}

QString cCaptureAsk::ChooseDatabase(DatabaseChooser &chooser, qint32 kind, const QString &location,
                                    const QString &connection, const QString &preselected)
{
    return chooser.ChooseDatabase(kind, location, connection, preselected, m_owner);
}

// The leading :: is needed: inside the class this method's own name hides the free function that
// takes the owner too.
void cCaptureAsk::CopyStoryTemplates(const QString &databaseLocation)
{
    ::CopyStoryTemplates(databaseLocation, m_owner);
}

bool cCaptureAsk::StartDownloader()
{
    return StartPagewick(m_owner);
}
