#pragma once

#include <QString>

namespace testsupport {

// The fresh $QUENSOR_HOME of this test process (made by the test main, removed at exit).
QString homeDir();

// A new empty folder below the test home, for a test's own files.
QString makeScratchFolder(const QString &name);
// The folder of that name below this case's test home, made when missing and kept as it is otherwise, for
// a helper that adds files to it across one case (each case has a home of its own, so never keep the path).
QString scratchFolder(const QString &name);

// Writes bytes to a file, creating its folder; returns false when it could not.
bool writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);

// A fixture kept in the source tree's tests/data folder ("rss/expected.rdf"), found through the link the
// build makes beside the test programs (bin/tests-data), so that no object holds the tree's own path.
QString testDataFile(const QString &relativePath);

} // namespace testsupport
