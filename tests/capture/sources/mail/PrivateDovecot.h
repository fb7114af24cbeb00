/*
 * Runs a real dovecot for the lifetime of one object, so a test can drop mails into its Maildir,
 * fetch them over POP3 and count what is left. The constructor works in a fixed order: folders,
 * then configure() for the port and the two configuration files, then the process, then polling
 * until the server greets. A failed step throws nothing; it leaves ready() false with the reason
 * in error(), so a test passes the object through requireDovecot() before using it. Destruction
 * stops the process first and removes the folder afterwards.
 */
#pragma once

// A private dovecot on a loopback port, with a config, a passwd-file user and a Maildir written by the
// test into a folder of its own. Run as root, dovecot's login processes take its unprivileged login user
// and the mailbox belongs to its internal user; run as anyone else, every process is that user's.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {

const QString kDovecot = QStringLiteral("/usr/sbin/dovecot");
const QString kDovecotUser = QStringLiteral("desk");
const QString kDovecotPassword = QStringLiteral("s3cret");

// Port 0 lets the kernel pick an unused port. The probe stops listening on return, which frees the
// number for dovecot to bind; a result of 0 means no port was found, and configure() reports that
// as an error.
quint16 freeLoopbackPort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// The name is copied into a QString at once because getpwuid() may reuse its record on the next
// call. An id without an entry becomes its number as text, so 1000 gives "1000".
QString userName(uid_t uid)
{
    const passwd *entry = getpwuid(uid);
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(uid);
}

QString groupName(gid_t gid)
{
    const group *entry = getgrgid(gid);
    return entry ? QString::fromLocal8Bit(entry->gr_name) : QString::number(gid);
}

bool writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    // A short write counts as a failure, and an existing file is truncated first.
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// A private dovecot serving one passwd-file user over plain POP3 on 127.0.0.1.
class PrivateDovecot
{
public:
    PrivateDovecot()
    {
        // Below /tmp rather than the test's home, so dovecot's unprivileged processes can reach it.
        m_folder.setAutoRemove(true);
        if (!m_folder.isValid() || !QFile::exists(kDovecot)) {
            m_error = QFile::exists(kDovecot) ? QStringLiteral("no temporary folder")
                                              : kDovecot + QStringLiteral(" is not installed (scripts/deps installs it)");
            return;
        }
        // QTemporaryDir makes its folder for the owner only; mode 0755 lets processes of other
        // users enter it and read, but not write.
        QFile::setPermissions(m_folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                   | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        // These must exist before configure(), which hands the Maildir folders to the mail user
        // when run as root.
        for (const char *sub : {"Maildir/new", "Maildir/cur", "Maildir/tmp", "run", "state"})
            QDir().mkpath(path(QString::fromLatin1(sub)));
        if (!configure())
            return;
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // With -F dovecot stays in the foreground, so the QProcess is the master process itself
        // and terminate() reaches it.
        m_process.start(kDovecot, {QStringLiteral("-F"), QStringLiteral("-c"), path(QStringLiteral("dovecot.conf"))});
        if (!m_process.waitForStarted(5000)) {
            m_error = QStringLiteral("dovecot did not start: ") + m_process.errorString();
            return;
        }
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000 && m_process.state() == QProcess::Running) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, m_port);
            // An accepted connection is not enough: only the "+OK" greeting shows that the POP3
            // login service answers.
            if (probe.waitForConnected(500) && probe.waitForReadyRead(2000) && probe.readLine().startsWith("+OK")) {
                m_ready = true;
                return;
            }
            QThread::msleep(100);
        }
        // Both sources are needed: complaints made before the log file is in use appear only in
        // the process output.
        m_error = QStringLiteral("dovecot did not answer on port ") + QString::number(m_port) + QStringLiteral(": ")
                  + QString::fromLocal8Bit(m_process.readAll()) + log();
    }

    ~PrivateDovecot()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            // A polite stop gets ten seconds before the kill. The last wait returns at once if the
            // process has already ended.
            if (!m_process.waitForFinished(10000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    bool ready() const { return m_ready; }
    // Empty once ready() is true.
    QString error() const { return m_error; }
    QString server() const { return QStringLiteral("127.0.0.1:") + QString::number(m_port); }
    QString log() const
    {
        QFile file(path(QStringLiteral("dovecot.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }

    // Delivers a mail into the Maildir as a local delivery agent does: written in tmp, moved to new.
    bool deliver(const QString &name, const QByteArray &mime)
    {
        const QString temporary = path(QStringLiteral("Maildir/tmp/") + name);
        const QString delivered = path(QStringLiteral("Maildir/new/") + name);
        // The owner is set before the rename, so the mail never shows up in new under the wrong
        // user. QFile::rename() does not overwrite, so a name already present in new makes the
        // delivery fail.
        return writeText(temporary, mime) && ::chown(QFile::encodeName(temporary).constData(), m_mailUid, m_mailGid) == 0
               && QFile::rename(temporary, delivered);
    }

    // The mails left in the mailbox, read or not.
    int mailsInMailbox() const
    {
        int count = 0;
        // Files in tmp are left out, as they are not delivered yet.
        for (const char *sub : {"Maildir/new", "Maildir/cur"})
            count += int(QDir(path(QString::fromLatin1(sub))).entryList(QDir::Files).size());
        return count;
    }

private:
    QString path(const QString &name) const { return m_folder.path() + QLatin1Char('/') + name; }

    bool configure()
    {
        m_port = freeLoopbackPort();
        QString loginUser = userName(getuid());
        QString internalUser = loginUser;
        const QString internalGroup = groupName(getgid());
        m_mailUid = getuid();
        m_mailGid = getgid();
        if (getuid() == 0) {
            // Dovecot runs no login process and no mailbox as root.
            const passwd *login = getpwnam("dovenull");
            const passwd *mail = getpwnam("dovecot");
            if (!login || !mail) {
                m_error = QStringLiteral("the dovenull and dovecot users are missing (the package makes them)");
                return false;
            }
            loginUser = QString::fromLocal8Bit(login->pw_name);
            m_mailUid = mail->pw_uid;
            m_mailGid = mail->pw_gid;
            // The iterator yields the folders below Maildir but not Maildir itself, hence the
            // separate chown after the loop.
            for (QDirIterator it(path(QStringLiteral("Maildir")), QDir::Dirs | QDir::NoDotAndDotDot,
                                 QDirIterator::Subdirectories);
                 it.hasNext();)
                ::chown(QFile::encodeName(it.next()).constData(), m_mailUid, m_mailGid);
            ::chown(QFile::encodeName(path(QStringLiteral("Maildir"))).constData(), m_mailUid, m_mailGid);
        }
        // The four-string arg() fills %1 to %4 in one pass, then each later call takes the lowest
        // marker left: port 40001 goes to %5, uid 1000 to %6, the gid to %7. The %u is dovecot's
        // own variable and survives because no digit follows the percent sign. The empty chroot
        // settings let an ordinary user run the services, and first_valid_uid admits low system
        // ids as mail owners.
        const QByteArray config = QStringLiteral(
            "base_dir = %1/run\n"
            "state_dir = %1/state\n"
            "log_path = %1/dovecot.log\n"
            "protocols = pop3\n"
            "listen = 127.0.0.1\n"
            "ssl = no\n"
            "disable_plaintext_auth = no\n"
            "auth_mechanisms = plain\n"
            "default_login_user = %2\n"
            "default_internal_user = %3\n"
            "default_internal_group = %4\n"
            "first_valid_uid = 1\n"
            "mail_location = maildir:%1/Maildir\n"
            "service pop3-login {\n  chroot =\n  inet_listener pop3 {\n    address = 127.0.0.1\n    port = %5\n  }\n}\n"
            "service imap-login {\n  chroot =\n}\n"
            "service anvil {\n  chroot =\n}\n"
            "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%u %1/passwd\n}\n"
            "userdb {\n  driver = static\n  args = uid=%6 gid=%7 home=%1/home\n}\n")
                                     .arg(m_folder.path(), loginUser, internalUser, internalGroup)
                                     .arg(m_port)
                                     .arg(m_mailUid)
                                     .arg(m_mailGid)
                                     .toLocal8Bit();
        // A missing port is caught here too, before anything is written.
        if (m_port == 0 || !writeText(path(QStringLiteral("dovecot.conf")), config)
            || !writeText(path(QStringLiteral("passwd")), (kDovecotUser + QStringLiteral(":{PLAIN}") + kDovecotPassword + "\n").toUtf8())) {
            m_error = QStringLiteral("the configuration could not be written");
            return false;
        }
        return true;
    }

    // Declared before m_process, so it is destroyed after it and the folder outlives the server
    // using it.
    QTemporaryDir m_folder{QDir::tempPath() + QStringLiteral("/quensor-dovecot-XXXXXX")};
    QProcess m_process;
    quint16 m_port = 0;
    // The owner named in the userdb and the one deliver() gives each file; they have to agree for
    // dovecot to handle the mails.
    uid_t m_mailUid = 0;
    gid_t m_mailGid = 0;
    bool m_ready = false;
    QString m_error;
};

// A dovecot that cannot run is skipped on a developer's machine and fails in CI, where it must run.
bool requireDovecot(const PrivateDovecot &server)
{
    if (server.ready())
        return true;
    // GTEST_SKIP and FAIL return from the function they stand in and need it to be void, which the
    // lambda provides. They leave only the lambda, so the caller must itself return on false. An
    // unset or empty CI variable means skip.
    [&server] {
        if (qEnvironmentVariableIsEmpty("CI"))
            GTEST_SKIP() << "dovecot could not be started: " << server.error().toStdString();
        FAIL() << "dovecot could not be started, and in CI it must: " << server.error().toStdString();
    }();
    return false;
}

} // namespace
