/*
 * Drives one splash window through two overlapping jobs, the program's start-up and the opening of
 * a database. An opening calls OpeningShown, OpeningValidated and OpeningEnded in that order, and
 * m_openingIcon carries the position of its first step between them. m_ownsSplash records that an
 * opening made the window itself; only then may the end of the opening, or the timer behind it,
 * close it.
 */
#include "capture/frame/CaptureSplash.h"

#include "capture/frame/frmSplash.h"
#include "shared/qnGeneral.h"

CaptureSplash::CaptureSplash()
{
    m_close.setSingleShot(true);
    m_close.setInterval(100);
    connect(&m_close, &QTimer::timeout, this, &CaptureSplash::closeOwn);
}

// Defined here because the header only declares frmSplash, and unique_ptr needs the complete type
// to delete it.
CaptureSplash::~CaptureSplash() = default;

frmSplash &CaptureSplash::StartUp()
{
    m_splash = std::make_unique<frmSplash>();
    m_splash->SetNumberIcons(5);
    m_splash->SetIconInfo(1, QStringLiteral("local"), QStringLiteral("Local Settings"));
    m_splash->SetIconInfo(2, QStringLiteral("security"), QStringLiteral("User Security"));
    m_splash->SetIconInfo(3, QStringLiteral("playout"), QStringLiteral("Audio Engine"));
    m_splash->SetIconInfo(4, QStringLiteral("validate"), QStringLiteral("Validate Database"));
    m_splash->SetIconInfo(5, QStringLiteral("opendatabase"), QStringLiteral("Open Database"));
    m_splash->SetLastIconChangedIndex(0);
    return *m_splash;
}

void CaptureSplash::EndStartUp()
{
    m_splash.reset();
}

void CaptureSplash::OpeningShown()
{
    // The splash of an opening just finished goes now: this opening shows its own.
    if (m_close.isActive()) {
        // Left running, the timer would close the splash in the middle of this new opening.
        m_close.stop();
        closeOwn();
    }
    // Index 0 means that no step has advanced yet, so the splash can be relabelled with the
    // opening's two steps. A start-up splash reused this way stays unowned.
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
    // Icons count from 1. With start-up step 3 changed last, the opening takes icons 4 and 5; a
    // splash cut to 3 icons is widened to 5 below.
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

void CaptureSplash::OpeningValidated()
{
    // EndStartUp may have removed the splash since the opening was shown.
    if (!m_splash)
        return;
    m_splash->SetIconInfo(m_openingIcon, QStringLiteral("validateon"), QStringLiteral("Validate Database"));
    m_splash->SetIconInfo(qint16(m_openingIcon + 1), QStringLiteral("opendatabaseon"), QStringLiteral("Open Database"));
}

void CaptureSplash::OpeningEnded(bool linger)
{
    if (linger && m_ownsSplash)
        m_close.start();
    else
        closeOwn();
}

void CaptureSplash::closeOwn()
{
    // Also reached without the timer, so a pending timeout is cancelled first. A start-up splash
    // is left standing.
    m_close.stop();
    if (m_ownsSplash) {
        m_splash.reset();
        m_ownsSplash = false;
    }
}
