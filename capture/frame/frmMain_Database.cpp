// The main window's part of a news database opening: its splash, the capture cart range of its sources,
// and the boxes and choosers through which the program asks the person.
#include "capture/frame/frmMain.h"

#include "capture/frame/CaptureUtilities.h"
#include "capture/frame/cSettings.h"
#include "capture/frame/frmSplash.h"
#include "capture/frame/iSourceWindow.h"
#include "shared/qnGeneral.h"
#include "platform/databases/DatabaseChooser.h"

void frmMain::OpenNewsDatabase(const QString &strDatabase, bool PromptForDB)
{
    m_program->OpenNewsDatabase(strDatabase, PromptForDB);
}

void frmMain::showOpeningSplash()
{
    // The splash of an opening just finished goes now: this opening shows its own.
    if (m_splashClose.isActive()) {
        m_splashClose.stop();
        closeOwnSplash();
    }
    if (!m_splash || m_splash->LastIconChangedIndex() == 0) {
        if (!m_splash) {
            m_splash = std::make_unique<frmSplash>();
            m_ownsSplash = true;
        }
        m_splash->SetNumberIcons(2);
        m_splash->SetIconInfo(1, QStringLiteral("validate"), QStringLiteral("Validate Database"));
        m_splash->SetIconInfo(2, QStringLiteral("opendatabase"), QStringLiteral("Open Database"));
        m_splash->SetLastIconChangedIndex(0);
    }
    m_openingIcon = qint16(m_splash->LastIconChangedIndex() + 1);
    // The start-up's splash may have been cut to its own steps meanwhile: the two steps of the opening
    // are shown all the same.
    if (m_splash->NumberIcons() < m_openingIcon + 1) {
        m_splash->SetNumberIcons(qint16(m_openingIcon + 1));
        m_splash->SetIconInfo(m_openingIcon, QStringLiteral("validate"), QStringLiteral("Validate Database"));
        m_splash->SetIconInfo(qint16(m_openingIcon + 1), QStringLiteral("opendatabase"), QStringLiteral("Open Database"));
    }
    if (!CommandLine().contains(QLatin1String("/SILENT"), Qt::CaseInsensitive))
        m_splash->show();
    m_splash->SetCurrentAction(QStringLiteral("Validating the Database"));
    m_splash->SetCurrentAction(QStringLiteral("Opening the Database"));
}

void frmMain::markOpeningSplash()
{
    if (!m_splash)
        return;
    m_splash->SetIconInfo(m_openingIcon, QStringLiteral("validateon"), QStringLiteral("Validate Database"));
    m_splash->SetIconInfo(qint16(m_openingIcon + 1), QStringLiteral("opendatabaseon"), QStringLiteral("Open Database"));
}

void frmMain::closeOwnSplash()
{
    m_splashClose.stop();
    if (m_ownsSplash) {
        m_splash.reset();
        m_ownsSplash = false;
    }
}

void frmMain::UpdateCaptureAudioRange()
{
    std::vector<std::pair<qint32, qint32>> ranges;
    for (int i = 1; Settings() && i <= Settings()->NumberSources(); ++i) {
        if (const iSourceWindow *source = SourceWindow(i); source && source->HasSourceConfig())
            ranges.emplace_back(source->audioStartCart(), source->audioEndCart());
    }
    m_program->UpdateCaptureAudioRange(ranges);
}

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

void frmMain::CopyStoryTemplates(const QString &databaseLocation)
{
    ::CopyStoryTemplates(databaseLocation, this);
}

bool frmMain::StartDownloader()
{
    return StartPagewick(this);
}
