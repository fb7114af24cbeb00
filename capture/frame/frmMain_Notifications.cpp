// The main window's notification e-mails.
#include "capture/config/cSourceConfig.h"
#include "capture/frame/cCaptureNotifications.h"
#include "capture/frame/cSettings.h"
#include "capture/frame/frmMain.h"
#include "newsdb/cNewsDB.h"

// Both methods hand their message to a cCaptureNotifications made for that one call from the
// program's settings and the open database's settings. While either is lacking, the message is
// dropped without a log entry.
void frmMain::CorruptedStoryReceived(const cSourceConfig *source, const cNewsStory *story)
{
    if (!source || !story || !m_settings || !m_database)
        return;
    cCaptureNotifications(*m_settings, *m_database->Settings()).CorruptedStoryReceived(source->Name, *story);
}

void frmMain::SendChirpmoleFailureEmail(const QString &EmailBody)
{
    if (!m_settings || !m_database)
        return;
    cCaptureNotifications(*m_settings, *m_database->Settings()).SendChirpmoleFailureEmail(EmailBody);
}
