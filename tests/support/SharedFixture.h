#pragma once

#include <QString>

#include <functional>

namespace testsupport {

// A fixture that is costly to make (a long encoded audio file) and only read by the tests, made once for
// all the test processes of a run: kept under name in $QUENSOR_TEST_FIXTURES (scripts/test sets it) and
// made there by make(path) when missing; without that folder it is made in this case's home. Empty when it
// could not be made. Processes that want it at once wait while the first one makes it.
QString sharedFixture(const QString &name, const std::function<bool(const QString &path)> &make);

} // namespace testsupport
