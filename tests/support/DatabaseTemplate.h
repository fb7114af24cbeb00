#pragma once

#include "ScratchDatabase.h"

#include <QString>

#include <functional>

namespace testsupport {

// A database that many cases start from, made once per test run by the product's own code and copied
// for each case (QUENSOR_SCRATCH_DB(db, engine, aTemplate)): building a news database's schema costs a
// case more than all else it does. Made in its own home, so that its registry entries and logs are not
// the case's; kept in $QUENSOR_TEST_FIXTURES (sharedFixture). Without that folder there is no run to
// share it with, and each case makes its database itself, the same way.
class DatabaseTemplate
{
public:
    // make builds the template in the empty database it is handed; kind names it in the fixtures folder.
    using Maker = std::function<bool(const ScratchDatabase &db)>;
    DatabaseTemplate(QString kind, Maker make);

    // What a copy is made from: the template database's name on PostgreSQL, its file on SQLite; empty
    // when there is no fixtures folder or the template could not be made.
    QString source(Engine engine) const;
    // Builds the database into db itself, in a home of its own.
    bool makeInto(const ScratchDatabase &db) const;

private:
    QString m_kind;
    Maker m_make;
};

} // namespace testsupport
