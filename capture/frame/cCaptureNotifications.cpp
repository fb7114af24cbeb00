/*
 * Turns two kinds of trouble in the capture program into e-mail: corrupted stories, gathered in a
 * registry list until there are enough to mail, and failure reports, mailed with a pause between
 * them. Both public calls fill a Notice and hand it to send, which makes the mail from the
 * database's server settings, logs the outcome and returns whether it went. That result decides
 * what happens to the registry state kept under the profile's key: a mailed list is deleted, and
 * the time of a mailed failure report is stored. A failed send leaves both as they were, so the
 * next call tries again.
 */
#include "capture/frame/cCaptureNotifications.h"

#include "capture/frame/cEmail.h"
#include "capture/frame/cSettings.h"
#include "common/DebugLog.h"
#include "common/ScopedCursor.h"
#include "common/TextFunctions.h"
#include "newsmodel/NewsDateText.h"
#include "newsmodel/cNewsDBSettings.h"
#include "newsmodel/cNewsStory.h"
#include "platform/registry/Registry.h"

#include <QRegularExpression>

namespace {

using platform::Hive;
using platform::Registry;

const QString kListValue = QStringLiteral("CorruptedStories.List");
const QString kLastFailValue = QStringLiteral("ChirpmoleLastFailEmail");
const QString kTwitterKey = QStringLiteral("Software\\Corvane\\Zephra News v4.5\\CaptureQX\\Twitter");

// One line of the list: a registry list item holds no line break.
QString oneLine(const QString &text)
{
    QString line = text;
    // Each break character becomes its own blank, so a CR LF pair leaves two and the length stays
    // the same.
    for (QChar &c : line)
        if (c == '\r' || c == '\n')
            c = ' ';
    return line;
}

// The "{0xHH}" escapes of a message value back into their characters.
QString decodedBody(const QString &text)
{
    // Exactly two hex digits are matched, in either case; an escape of another form, such as
    // "{0x9}", stays in the text as it is.
    static const QRegularExpression escape(QStringLiteral("\\{0x([0-9A-Fa-f]{2})\\}"));
    QString result;
    qsizetype last = 0;
    for (auto it = escape.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        // Copies the plain text between the previous escape and this one. For "ab{0x41}c" the
        // match covers 2 to 8: "ab" is copied, 0x41 adds "A", last becomes 8, and the return adds
        // the tail "c".
        result += text.mid(last, match.capturedStart() - last);
        result += QChar(match.captured(1).toUShort(nullptr, 16));
        last = match.capturedEnd();
    }
    return result + text.mid(last);
}

} // namespace

// Both settings objects are held by reference and must outlive this object.
cCaptureNotifications::cCaptureNotifications(const cSettings &settings, const cNewsDBSettings &databaseSettings)
    : m_settings(settings), m_databaseSettings(databaseSettings)
{
}

QString cCaptureNotifications::NotificationsKey(const QString &profileName)
{
    return QStringLiteral("Software\\Corvane\\Zephra News v4.5\\CaptureQX\\Profiles\\") + profileName
           + QStringLiteral("\\Notifications");
}

bool cCaptureNotifications::send(const Notice &notice) const
{
    // No events are handled here: it runs inside a source's step, which must end before anything else.
    const ScopedCursor busy(Qt::WaitCursor);
    WriteDebugLog(notice.creationLine, dbmNormal);
    cEmail mail;
    mail.MailServer = m_databaseSettings.EmailServer();
    // Without a server login the user name and password are left as cEmail set them up.
    if (m_databaseSettings.EmailServerLogin()) {
        mail.UserName = m_databaseSettings.EmailUserName();
        mail.Password = m_databaseSettings.EmailPassword();
    }
    mail.Message().To = notice.to;
    mail.Message().From = notice.from;
    mail.Message().Sender = notice.sender;
    mail.Message().Subject = notice.subject;
    WriteDebugLog(QStringLiteral("Mail Server: ") + mail.MailServer + QStringLiteral(", UserName: ") + mail.UserName
                      + QStringLiteral(", Subject: ") + notice.subject,
                  dbmNormal);
    mail.Message().HTMLBody = notice.htmlBody;
    QString reason;
    const bool sent = mail.SendEmail(reason, true);
    // The reason belongs to the failure branch alone, since + binds tighter than the conditional.
    WriteDebugLog(sent ? notice.successLine : notice.failureLine + (notice.failureWithReason ? reason : QString()),
                  dbmNormal);
    return sent;
}

void cCaptureNotifications::CorruptedStoryReceived(const QString &sourceName, const cNewsStory &story)
{
    WriteDebugLog(QStringLiteral("Starting CorruptedStoryReceived ") + sourceName + QStringLiteral(", Ref: ")
                      + QString::number(story.Reference()),
                  dbmNormal);
    const QString key = NotificationsKey(m_settings.ProfileName());
    QStringList list = Registry::readList(Hive::Machine, key, kListValue);
    // Counted before the new line is added; the threshold test below uses this number, not the new
    // length.
    const qsizetype before = list.size();
    QString line = GeneralDateText(story.Created()) + QStringLiteral(" - ") + oneLine(story.Title())
                   + QStringLiteral(" From ") + oneLine(sourceName);
    if (!story.CorruptedReason().isEmpty())
        line += QStringLiteral(" (Reason: ") + oneLine(story.CorruptedReason()) + QStringLiteral(")");
    list << line;
    // The oldest lines are at the front and go first.
    while (list.size() > kMaxKeptLines)
        list.removeFirst();
    // Stored before any mail is tried, so that a failed send cannot lose the new line.
    Registry::writeList(Hive::Machine, key, kListValue, list);
    WriteDebugLog(QString::number(before) + QStringLiteral(" Corrupted Stories in list"), dbmNormal);

    // A setting above 100 counts as 100, well below kMaxKeptLines, so trimming can never keep the
    // list from reaching the threshold.
    const qint32 threshold = std::min<qint32>(m_settings.NotifyCorruptedStoriesThreshold, 100);
    // With a threshold of 3, the first three stories are only listed; the fourth finds 3 lines and
    // mails all four. A threshold of 0 or less mails at the first story.
    if (before >= threshold) {
        const bool wanted = m_settings.EmailNotificationsEnabled && m_databaseSettings.EmailEnabled()
                            && m_settings.NotifyCorruptedStoriesEnabled;
        bool sent = false;
        if (wanted) {
            Notice notice;
            notice.creationLine = QStringLiteral("Creating Corrupted Notification Email");
            notice.to = m_settings.EmailNotifyTo;
            // The envelope needs a From: the notice names the capture program as sender and author.
            notice.sender = QStringLiteral("Zephra News Capture <") + m_settings.EmailNotifyFrom + QStringLiteral(">");
            notice.from = notice.sender;
            notice.subject = QStringLiteral("Zephra News Capture Notification - Several corrupted stories received");
            notice.htmlBody = QStringLiteral("<html><font face='Arial'>This is an automatic email from Zephra News "
                                             "Capture<br><br>Several stories have been detected that may be "
                                             "corrupted:<br><br>");
            // Titles and source names are free text, so they are escaped to keep a "<" or "&" from
            // being read as markup.
            for (const QString &entry : list)
                notice.htmlBody += QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;") + entry.toHtmlEscaped() + QStringLiteral("<br>");
            notice.htmlBody += QStringLiteral("</font></html>");
            notice.successLine = QStringLiteral("Corrupted Notification Email Sent OK");
            notice.failureLine = QStringLiteral("Failed sending Corrupted Notification Email - Reason: ");
            sent = send(notice);
        }
        // The list stays only when a wanted mail failed; it is then still at the threshold, so the
        // next corrupted story tries again with one line more.
        if (sent || !wanted)
            Registry::deleteValue(Hive::Machine, key, kListValue);
    }
    WriteDebugLog(QStringLiteral("Finished CorruptedStoryReceived"), dbmNormal);
}

void cCaptureNotifications::SendChirpmoleFailureEmail(const QString &EmailBody)
{
    const QString key = NotificationsKey(m_settings.ProfileName());
    const QString lastText = Registry::readText(Hive::Machine, key, kLastFailValue);
    // The pause is read from the user's hive under a key without a profile name, so one value
    // serves all of a user's profiles, while the last mail's time is kept per profile in the
    // machine hive.
    const QString hoursText = Registry::readText(Hive::User, kTwitterKey, QStringLiteral("FailureEmailFrequencyHours"),
                                                 QStringLiteral("12"));
    const qint64 gap = TextFunctions::WholeLeadingNumber(hoursText);
    QDateTime last;
    // A pause of 0 or less, or a stored time that cannot be parsed, skips the limit and lets the
    // report through.
    if (gap > 0 && ParseLocaleDate(lastText, last)) {
        // Hour boundaries crossed between the two times.
        const qint64 hourOfLast = last.toSecsSinceEpoch() / 3600;
        // Whole hours are compared, so the real pause can be almost an hour shorter than the
        // setting: with 12, a mail at 08:50 UTC allows the next from 20:00 UTC. A clock set back
        // gives a negative difference, which holds the report back.
        const qint64 hourNow = QDateTime::currentDateTime().toSecsSinceEpoch() / 3600;
        if (hourNow - hourOfLast < gap)
            return;
    }
    if (!m_settings.EmailNotificationsEnabled || !m_databaseSettings.EmailEnabled())
        return;
    Notice notice;
    notice.creationLine = QStringLiteral("Creating Chirpmole Failure Notification Email");
    notice.to = m_settings.EmailNotifyTo;
    notice.from = m_settings.EmailNotifyFrom;
    notice.sender = m_settings.EmailNotifyFrom;
    notice.subject = QStringLiteral("Zephra News Capture Notification - Chirpmole Error");
    notice.htmlBody = decodedBody(EmailBody);
    notice.successLine = QStringLiteral("Chirpmole Failure Notification Email Sent OK");
    // The log gets the body with its escapes undecoded, unlike the mail.
    notice.failureLine = QStringLiteral("Failed sending Chirpmole Failure Notification Email.  Body: ") + EmailBody;
    notice.failureWithReason = false;
    // Only a mail that went starts a new pause. The text written here is what ParseLocaleDate
    // reads at the next report, so the two formats must stay compatible.
    if (send(notice))
        Registry::writeText(Hive::Machine, key, kLastFailValue, GeneralDateText(QDateTime::currentDateTime()));
}
