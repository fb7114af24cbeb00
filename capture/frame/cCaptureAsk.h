#pragma once

#include "capture/frame/iCaptureAsk.h"

class QWidget;

// The boxes and choosers through which the program asks the person, shown over the window that owns
// them (none for a program without windows, whose boxes then stand alone).
class cCaptureAsk : public iCaptureAsk
{
public:
    explicit cCaptureAsk(QWidget *owner) : m_owner(owner) {}

    platform::PromptAnswer Ask(const QString &text, platform::PromptButtons buttons, platform::PromptIcon icon,
                               const QString &caption) override;
    QString ChooseDatabase(DatabaseChooser &chooser, qint32 kind, const QString &location, const QString &connection,
                           const QString &preselected) override;
    void CopyStoryTemplates(const QString &databaseLocation) override;
    bool StartDownloader() override;

private:
    QWidget *m_owner;
};
