/*
 * Reads a child program's output and turns the way it ended into a test result. Stopping a program
 * only adds a request to terminate; the judging is the same as for one that ends by itself. The
 * checks run from failed start through timeout, sanitizer report and crash to exit code, and the
 * first that fails gives the message.
 */
#include "ChildProgram.h"

#include "EventWait.h"

#include <QDeadlineTimer>

namespace testsupport {

QByteArray nextLine(QProcess &program, int deadlineMs)
{
    const QDeadlineTimer deadline(deadlineMs);
    while (!deadline.hasExpired()) {
        // Buffered lines go out before the state is looked at, so lines printed just before the
        // program's end are still returned.
        if (program.canReadLine())
            return program.readLine().trimmed();
        if (program.state() == QProcess::NotRunning && !program.waitForReadyRead(0))
            return {};
        waitEvents(5);
    }
    return {};
}

bool holdsSanitizerReport(const QByteArray &text)
{
    return text.contains("ERROR: AddressSanitizer") || text.contains("ERROR: LeakSanitizer")
           || text.contains("SUMMARY: UndefinedBehaviorSanitizer") || text.contains(": runtime error: ");
}

::testing::AssertionResult programEnded(QProcess &program, int expectedCode, int deadlineMs)
{
    const QString name = program.program().section('/', -1);
    // This comes first because a program that never started is also NotRunning, with exit code 0,
    // and could pass the checks below.
    if (program.error() == QProcess::FailedToStart)
        return ::testing::AssertionFailure() << name.toStdString() << " did not start: " << program.errorString().toStdString();
    // waitForFinished returns false for a program that has already ended, so without the state
    // test such a program would be reported as late.
    if (program.state() != QProcess::NotRunning && !program.waitForFinished(deadlineMs)) {
        program.kill();
        program.waitForFinished(10000);
        return ::testing::AssertionFailure() << name.toStdString() << " had not ended after " << deadlineMs
                                             << " ms and was killed";
    }
    // What is left unread; with merged channels a report arrives on standard output.
    const QByteArray left = program.readAllStandardError()
                            + (program.processChannelMode() == QProcess::MergedChannels ? program.readAllStandardOutput()
                                                                                         : QByteArray());
    if (holdsSanitizerReport(left))
        return ::testing::AssertionFailure() << name.toStdString() << " reported a sanitizer finding:\n"
                                             << left.toStdString();
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    if (program.exitStatus() != QProcess::NormalExit)
        return ::testing::AssertionFailure() << name.toStdString() << " crashed (" << program.errorString().toStdString()
                                             << ")\n" << left.toStdString();
    if (program.exitCode() != expectedCode)
        return ::testing::AssertionFailure() << name.toStdString() << " exited with " << program.exitCode()
                                             << " where " << expectedCode << " was expected\n" << left.toStdString();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult stopProgram(QProcess &program, int expectedCode, int deadlineMs)
{
    // A program without its own SIGTERM handling dies by the signal, which counts as a crash
    // below.
    if (program.state() != QProcess::NotRunning)
        program.terminate();
    return programEnded(program, expectedCode, deadlineMs);
}

} // namespace testsupport
