#pragma once

#include "platform/prompt/iPrompter.h"

#include <QString>

class DatabaseChooser;

// How the capture program asks the person: the window layer hands it one, so that the program object
// itself shows nothing and runs without a window.
class iCaptureAsk
{
public:
    virtual ~iCaptureAsk() = default;
    // A message box with the program's caption when caption is empty.
    virtual platform::PromptAnswer Ask(const QString &text, platform::PromptButtons buttons, platform::PromptIcon icon,
                                       const QString &caption) = 0;
    // The database chooser's list of that kind; "" when none was chosen.
    virtual QString ChooseDatabase(DatabaseChooser &chooser, qint32 kind, const QString &location,
                                   const QString &connection, const QString &preselected) = 0;
    // The story templates copied into a news database's folder, asking before one is replaced.
    virtual void CopyStoryTemplates(const QString &databaseLocation) = 0;
    // Starts the web downloader, saying why when it cannot; True when it started.
    virtual bool StartDownloader() = 0;
};
