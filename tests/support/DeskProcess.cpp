/*
 * Runs one case of this same test program in a second process, as another desk working on the same
 * database. The parent hands over database, user and job in environment variables, which deskJob
 * reads back in the child. After that the two talk over standard input and output: results carry a
 * prefix, and a go line releases a waiting child.
 */
#include "DeskProcess.h"

#include <QCoreApplication>
#include <QProcessEnvironment>

#include <iostream>
#include <string>

namespace testsupport {

namespace {
const QString kDatabaseVariable = QStringLiteral("QUENSOR_DESK_DATABASE");
const QString kJobVariable = QStringLiteral("QUENSOR_DESK_JOB");
const QString kUserVariable = QStringLiteral("QUENSOR_DESK_USER");
const QString kSaid = QStringLiteral("desk: ");
} // namespace

DeskProcess::DeskProcess(const ScratchDatabase &db, const QString &location, QStringList job, const QString &deskCase)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // deskJob accepts exactly three lines, so no part may hold a line break; an empty location
    // still counts as one.
    environment.insert(kDatabaseVariable, db.serverText() + '\n' + db.name() + '\n' + location);
    // A first entry "as:anna" sets the user to "anna" and leaves the list, so the job starts at
    // the next entry.
    if (!job.isEmpty() && job.first().startsWith(QLatin1String("as:")))
        environment.insert(kUserVariable, job.takeFirst().mid(3));
    environment.insert(kJobVariable, job.join('\n'));
    m_process.setProcessEnvironment(environment);
    m_process.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + deskCase});
}

DeskProcess::~DeskProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // A desk still waiting for its go line reads the end of its input instead.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(kDeadlineMs)) {
        m_process.kill();
        m_process.waitForFinished(kDeadlineMs);
    }
}

void DeskProcess::kill()
{
    m_process.kill();
    m_process.waitForFinished(kDeadlineMs);
}

QString DeskProcess::line()
{
    // Lines without the prefix, such as GoogleTest's own, are dropped. The deadline starts anew
    // with each wait, so it limits silence, not the total time.
    for (;;) {
        while (m_process.canReadLine()) {
            const QString text = QString::fromUtf8(m_process.readLine()).trimmed();
            if (text.startsWith(kSaid))
                return text.mid(kSaid.size());
        }
        if (!m_process.waitForReadyRead(kDeadlineMs))
            return {};
    }
}

void DeskProcess::go()
{
    m_process.write("go\n");
    m_process.waitForBytesWritten(kDeadlineMs);
}

QString DeskProcess::errors()
{
    return QString::fromUtf8(m_process.readAllStandardError());
}

std::optional<DeskJob> deskJob()
{
    const QStringList database = qEnvironmentVariable(qPrintable(kDatabaseVariable)).split('\n');
    // An unset variable splits into one empty part, so an ordinary run gets nullopt.
    if (database.size() != 3)
        return std::nullopt;
    return DeskJob{database[0], database[1], database[2], qEnvironmentVariable(qPrintable(kUserVariable)),
                   qEnvironmentVariable(qPrintable(kJobVariable)).split('\n')};
}

void deskSays(const QString &result)
{
    // std::endl flushes; otherwise the text could stay in the pipe's buffer while the parent
    // waits.
    std::cout << kSaid.toStdString() << result.toStdString() << std::endl;
}

void deskWaitsForGo()
{
    std::string line;
    std::getline(std::cin, line);
}

} // namespace testsupport
