// The test main's verdicts, as ctest reads them from the exit code alone: a skip is 77 unless anything failed,
// a finding that ends the program after a skip fails it, and a sanitizer report left by a child of a case
// fails the program although the case itself passed.
#include "ChildProgram.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

namespace {

struct Verdict
{
    const char *testCase;
    int exitCode;
    const char *saying;   // in its standard error, or empty
};

class TestMainVerdict : public ::testing::TestWithParam<Verdict>
{
};

TEST_P(TestMainVerdict, ComesFromHowTheCaseEnded)
{
    const Verdict &row = GetParam();
    QProcess peer;
    peer.start(QCoreApplication::applicationDirPath() + QStringLiteral("/quensor_testmain_peer"),
               {QStringLiteral("--gtest_filter=Peer.") + row.testCase});
    ASSERT_TRUE(peer.waitForStarted(10000)) << peer.errorString().toStdString();
    ASSERT_TRUE(peer.waitForFinished(60000));
    const QByteArray errors = peer.readAllStandardError();
    // ctest would take gtest's skip text as a skip whatever the exit code: only the code may say so.
    EXPECT_FALSE(peer.readAllStandardOutput().contains("[  SKIPPED ]"));
    EXPECT_EQ(peer.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(peer.exitCode(), row.exitCode) << errors.toStdString();
    EXPECT_TRUE(errors.contains(row.saying)) << errors.toStdString();
}

const Verdict kVerdicts[] = {
    {"Passes", 0, ""},
    {"Skips", 77, ""},
    {"SkipsThenMeetsAFindingAtExit", 23, ""},
    {"StartsAChildThatReportsAFinding", 1, "ERROR: AddressSanitizer: heap-use-after-free"},
};

INSTANTIATE_TEST_SUITE_P(Peer, TestMainVerdict, ::testing::ValuesIn(kVerdicts),
                         [](const ::testing::TestParamInfo<Verdict> &info) { return std::string(info.param.testCase); });

TEST(ChildProgram, AnEndOtherThanTheExpectedOneFails)
{
    QProcess child;
    child.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exit 3")});
    EXPECT_FALSE(testsupport::programEnded(child));
    QProcess again;
    again.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exit 3")});
    EXPECT_TRUE(testsupport::programEnded(again, 3));

    // Stopped, a program that dies of the signal fails; one that ends in order passes.
    QProcess dies;
    dies.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(dies.waitForStarted(10000));
    EXPECT_FALSE(testsupport::stopProgram(dies));
    QProcess orderly;
    orderly.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("trap 'exit 0' TERM; echo up; while :; do sleep 0.1; done")});
    ASSERT_TRUE(orderly.waitForReadyRead(10000));
    EXPECT_TRUE(testsupport::stopProgram(orderly));

    QProcess reporting;
    reporting.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo 'x.cpp:3:5: runtime error: signed integer overflow' >&2")});
    EXPECT_FALSE(testsupport::programEnded(reporting));
}

} // namespace
