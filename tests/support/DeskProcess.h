#pragma once

// Another desk of a newsroom: a process of its own (the test program again, running one disabled desk
// case of it) on the same scratch database, so that what two programs do at once is tested across
// processes. The desk case reads its database and its job from the environment (deskJob), opens the
// database, says "ready", waits for a line on its input when the case asks it to, does its job and
// prints its result as a line "desk: <result>".

#include "ScratchDatabase.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

namespace testsupport {

class DeskProcess
{
public:
    // Starts the desk case deskCase ("Suite.DISABLED_Case") on the database db with the news database's
    // working folder location. A job that begins "as:<login>" runs with that user logged in.
    DeskProcess(const ScratchDatabase &db, const QString &location, QStringList job, const QString &deskCase);
    // Waits for the desk to end (so that its sanitizer reports are written), killing it after the deadline.
    ~DeskProcess();
    DeskProcess(const DeskProcess &) = delete;
    DeskProcess &operator=(const DeskProcess &) = delete;

    // The next line that begins with "desk: ", without it; empty when the desk ended first.
    QString line();
    bool ready() { return line() == QLatin1String("ready"); }
    // Sends the line a desk waits for.
    void go();
    QString errors();
    // Kills the desk at once (SIGKILL, as a crash or a power cut would end it) and waits until it is gone.
    void kill();

    static constexpr int kDeadlineMs = 60000;

private:
    QProcess m_process;
};

// What a desk case was started with: the database, the news database's working folder, the login (empty:
// none) and the job's lines; nothing when the environment holds no desk.
struct DeskJob
{
    QString serverText;
    QString databaseName;
    QString location;
    QString login;
    QStringList job;
};
std::optional<DeskJob> deskJob();

// The desk's result line, as DeskProcess::line reads it.
void deskSays(const QString &result);
// Waits for the line that DeskProcess::go sends.
void deskWaitsForGo();

} // namespace testsupport
