#pragma once

// The set-up that the capture program's engine-parameterised tests share: each case runs once on each
// news database engine, with the station on that engine's news database.

#include "CaptureProgramRun.h"
#include "ScratchDatabase.h"

#include <gtest/gtest.h>

#include <QString>

#include <memory>

namespace capturetest {

// A case on one engine (the test's parameter). After SetUp, database holds the connection text of the
// station's news database; it is empty when the case cannot go on (no server outside CI: skipped; any
// other reason: failed), and a derived SetUp and the case's body then return at once.
class StationEngineTest : public ::testing::TestWithParam<testsupport::Engine>
{
protected:
    void SetUp() override
    {
        m_scratch = std::make_unique<testsupport::ScratchDatabase>(GetParam());
        database = stationNewsDatabase(*m_scratch);
    }

    // Declared before a derived fixture's members, so it goes last: after the program has closed the
    // database.
    std::unique_ptr<testsupport::ScratchDatabase> m_scratch;
    QString database;   // the connection text of the news database the program opens
};

} // namespace capturetest

// Runs the cases of suite on every engine, each named after its engine.
#define INSTANTIATE_ON_ENGINES(suite)                                                                       \
    INSTANTIATE_TEST_SUITE_P(Engines, suite, ::testing::ValuesIn(testsupport::allEngines()),                \
                             testsupport::engineParamName<::testing::TestParamInfo<testsupport::Engine>>)
