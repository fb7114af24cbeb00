// Cases for the test main's own test (TestMain_test.cpp), which runs them one at a time in this program
// and looks at how it ends. Never run by ctest itself.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

#include <cstdlib>

TEST(Peer, Passes)
{
}

TEST(Peer, Skips)
{
    GTEST_SKIP() << "nothing to do here";
}

// As a leak found at the program's exit ends it: after main has returned, with the sanitizer's code.
TEST(Peer, SkipsThenMeetsAFindingAtExit)
{
    std::atexit([] { std::_Exit(23); });
    GTEST_SKIP() << "skipped before the finding";
}

// A child writes a report where its sanitizer would: the log_path its environment names, with its pid.
TEST(Peer, StartsAChildThatReportsAFinding)
{
    const QRegularExpression logPath(QStringLiteral("log_path=([^:]+)$"));
    const QRegularExpressionMatch match = logPath.match(qEnvironmentVariable("ASAN_OPTIONS"));
    ASSERT_TRUE(match.hasMatch());
    QProcess child;
    child.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                       QStringLiteral("echo '==1==ERROR: AddressSanitizer: heap-use-after-free' > \"$0.$$\""),
                                       match.captured(1)});
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitCode(), 0);
}
