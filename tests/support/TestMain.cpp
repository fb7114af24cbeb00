// The main of every test program: a QApplication on the offscreen platform, and for each case a fresh,
// private $QUENSOR_HOME and a clean program state, so that cases never see each other's registry, logs,
// files, boxes or windows, whether ctest runs one case a process or the program runs whole.
#include <gtest/gtest.h>

#include "common/DebugLogReset.h"
#include "common/GeneralFunctions.h"
#include "common/iCommonWindows.h"
#include "platform/ini/IniFile.h"

#include "ScriptedPrompter.h"

#include <QApplication>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdio>
#include <memory>

namespace {

// A process whose cases were all skipped exits with this code, which ctest counts as a skip
// (SKIP_RETURN_CODE in cmake/Quensor.cmake). A case that skips and then meets a sanitizer's finding
// exits with the sanitizer's code instead.
constexpr int kSkippedExitCode = 77;

// The test program is a program with windows: its copy of the common library shows its error messages
// through the prompter, as the capture program's does, so a case answers and reads them on the double.
class PromptWindows : public iCommonWindows
{
public:
    platform::PromptAnswer Ask(const QString &text, platform::PromptButtons buttons, platform::PromptIcon icon) override
    {
        return testsupport::prompts().show(text, buttons, icon, GeneralFunctions::ApplicationTitle());
    }
};

// The sanitizers of the programs a case starts write their reports into a folder of this process
// (log_path, set in the environment the children inherit), and each case's end reads it: a finding in a
// child fails the test program even where the test never looked at how the child ended.
class ChildReports
{
public:
    ChildReports()
        : m_folder(QDir::tempPath() + "/quensor-reports.XXXXXX")
    {
        const QByteArray logPath = "log_path=" + m_folder.path().toUtf8() + "/report";
        for (const char *name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
            const QByteArray options = qgetenv(name);
            qputenv(name, options.isEmpty() ? logPath : options + ':' + logPath);
        }
    }
    bool valid() const { return m_folder.isValid(); }
    bool found() const { return m_found; }

    // Prints and removes the reports written since the last look.
    void collect(const char *during)
    {
        QDirIterator reports(m_folder.path(), QDir::Files);
        while (reports.hasNext()) {
            const QString path = reports.next();
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            std::fprintf(stderr, "[  FAILED  ] a program started %s left a sanitizer report (%s):\n%s\n", during,
                         qPrintable(path.section('/', -1)), file.readAll().constData());
            file.close();
            QFile::remove(path);
            m_found = true;
        }
    }

private:
    QTemporaryDir m_folder;
    bool m_found = false;
};

class FreshCase : public ::testing::EmptyTestEventListener
{
public:
    explicit FreshCase(ChildReports &reports)
        : m_reports(reports)
    {
    }

    void OnTestStart(const ::testing::TestInfo &) override
    {
        m_home = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/quensor-home.XXXXXX");
        if (!m_home->isValid()) {
            std::fprintf(stderr, "no test home could be made in %s\n", qPrintable(QDir::tempPath()));
            std::exit(2);
        }
        qputenv("QUENSOR_HOME", m_home->path().toUtf8());
        platform::SetPrompter(testsupport::sharedPrompts());
        testsupport::prompts().reset();
        platform::IniFile::clearCache();
        ResetDebugLogState();
        SetCommonWindows(std::make_shared<PromptWindows>());
    }

    void OnTestEnd(const ::testing::TestInfo &test) override
    {
        // What a case left for later deletion, and windows it left open, go before the next case.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && !window->parentWidget())
                window->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        testsupport::prompts().reset();
        platform::IniFile::clearCache();
        m_home.reset();
        const std::string during = std::string("by ") + test.test_suite_name() + "." + test.name();
        m_reports.collect(during.c_str());
    }

private:
    ChildReports &m_reports;
    std::unique_ptr<QTemporaryDir> m_home;
};

// gtest's own printer, except that a skip is never written as "[  SKIPPED ]": ctest takes that text as a
// skip whatever the exit code, so a case that skips and then meets a finding would pass as skipped. The
// exit code alone (77) tells ctest of a skip.
class SkipByExitCodePrinter : public ::testing::TestEventListener
{
public:
    explicit SkipByExitCodePrinter(::testing::TestEventListener *printer)
        : m_printer(printer)
    {
    }

    void OnTestProgramStart(const ::testing::UnitTest &unit) override { m_printer->OnTestProgramStart(unit); }
    void OnTestIterationStart(const ::testing::UnitTest &unit, int iteration) override
    {
        m_printer->OnTestIterationStart(unit, iteration);
    }
    void OnEnvironmentsSetUpStart(const ::testing::UnitTest &unit) override { m_printer->OnEnvironmentsSetUpStart(unit); }
    void OnEnvironmentsSetUpEnd(const ::testing::UnitTest &unit) override { m_printer->OnEnvironmentsSetUpEnd(unit); }
    void OnTestSuiteStart(const ::testing::TestSuite &suite) override { m_printer->OnTestSuiteStart(suite); }
    void OnTestStart(const ::testing::TestInfo &test) override { m_printer->OnTestStart(test); }
    void OnTestPartResult(const ::testing::TestPartResult &result) override { m_printer->OnTestPartResult(result); }
    void OnTestEnd(const ::testing::TestInfo &test) override
    {
        if (!test.result()->Skipped()) {
            m_printer->OnTestEnd(test);
            return;
        }
        std::printf("[   SKIP   ] %s.%s\n", test.test_suite_name(), test.name());
        std::fflush(stdout);
    }
    void OnTestSuiteEnd(const ::testing::TestSuite &suite) override { m_printer->OnTestSuiteEnd(suite); }
    void OnEnvironmentsTearDownStart(const ::testing::UnitTest &unit) override
    {
        m_printer->OnEnvironmentsTearDownStart(unit);
    }
    void OnEnvironmentsTearDownEnd(const ::testing::UnitTest &unit) override { m_printer->OnEnvironmentsTearDownEnd(unit); }
    void OnTestIterationEnd(const ::testing::UnitTest &unit, int iteration) override
    {
        if (unit.skipped_test_count() == 0) {
            m_printer->OnTestIterationEnd(unit, iteration);
            return;
        }
        std::printf("[==========] %d tests ran.\n[  PASSED  ] %d tests.\n[   SKIP   ] %d tests.\n",
                    unit.test_to_run_count(), unit.successful_test_count(), unit.skipped_test_count());
        if (unit.failed_test_count() > 0)
            std::printf("[  FAILED  ] %d tests.\n", unit.failed_test_count());
        std::fflush(stdout);
    }
    void OnTestProgramEnd(const ::testing::UnitTest &unit) override { m_printer->OnTestProgramEnd(unit); }

private:
    std::unique_ptr<::testing::TestEventListener> m_printer;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A home for what runs before the first case (the program's own set-up).
    QTemporaryDir home(QDir::tempPath() + "/quensor-home.XXXXXX");
    if (!home.isValid())
        return 2;
    qputenv("QUENSOR_HOME", home.path().toUtf8());
    ChildReports reports;
    if (!reports.valid())
        return 2;
    QApplication app(argc, argv);
    // Nothing a test program asks is shown: the double answers, as each case scripts it.
    platform::SetPrompter(testsupport::sharedPrompts());
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::TestEventListeners &listeners = ::testing::UnitTest::GetInstance()->listeners();
    listeners.Append(new SkipByExitCodePrinter(listeners.Release(listeners.default_result_printer())));
    listeners.Append(new FreshCase(reports));   // gtest owns its listeners
    const int result = RUN_ALL_TESTS();
    reports.collect("by this test program");
    if (reports.found())
        return 1;
    const ::testing::UnitTest &unit = *::testing::UnitTest::GetInstance();
    if (result == 0 && unit.skipped_test_count() > 0 && unit.successful_test_count() == 0)
        return kSkippedExitCode;
    return result;
}
