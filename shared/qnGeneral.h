#pragma once

#include <QString>
#include <QStringList>

// The start of every program of the suite: its command line as one text, and its debug level.

// The program's command line after its own name, one text, each argument apart by a blank; an argument
// whose value (after "=") holds a blank has that value in double quotes, so the parameter reader reads it
// whole. The program's start (or a caller that starts its work) hands the arguments in.
void SetCommandLine(const QStringList &arguments);
QString CommandLine();

// Sets the debug level from "/DEBUG" on the command line ("=MAX" 10, "=NORMAL" and "=MEDIUM" 5, "=NONE"
// and "=OFF" 0, any other word or none 10), else from the machine value "SOFTWARE\Quensor" DebugMode
// (default 0). Once it has set a level other than 0, later calls change nothing.
void SetDebugMode();
// Forgets the decision of SetDebugMode (a fresh start of the program's work).
void ResetDebugMode();
