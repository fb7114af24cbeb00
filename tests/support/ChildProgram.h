#pragma once

// How a test ends a program it started (one of the suite's own programs or a stand-in built with the
// tests) and judges that end, so that a crash or a bad exit of the child fails the test rather than
// passing unseen. Sanitizer reports of every child go to files that the test main reads after each case
// (see TestMain.cpp); what a child still wrote to its standard error is looked at here as well.

#include <gtest/gtest.h>

#include <QProcess>

namespace testsupport {

// Asks the program to stop as the system does (SIGTERM) and judges its end as programEnded does. A program
// that has not ended within the deadline is killed, and fails.
::testing::AssertionResult stopProgram(QProcess &program, int expectedCode = 0, int deadlineMs = 60000);

// Waits for the program to end by itself (killing it after the deadline) and says whether it ended well: a
// normal exit with expectedCode and no sanitizer report in the standard error left unread.
::testing::AssertionResult programEnded(QProcess &program, int expectedCode = 0, int deadlineMs = 60000);

// The next line the program prints, while this process goes on serving its own events (its windows
// answer the program meanwhile); "" once the program has ended with no line left, or after the deadline.
QByteArray nextLine(QProcess &program, int deadlineMs = 10000);

// True when the text holds a report of AddressSanitizer, LeakSanitizer or UBSan.
bool holdsSanitizerReport(const QByteArray &text);

} // namespace testsupport
