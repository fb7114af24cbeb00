// The main of every test program: a QApplication on the offscreen platform, and for each case a fresh,
// private $QUENSOR_HOME and a clean program state, so that cases never see each other's registry, logs,
// files, boxes or windows, whether ctest runs one case a process or the program runs whole.
#include <gtest/gtest.h>

#include "common/DebugLogReset.h"
#include "platform/ini/IniFile.h"
#include "platform/prompt/PromptService.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

namespace {

class FreshCase : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart(const ::testing::TestInfo &) override
    {
        m_home = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/quensor-home.XXXXXX");
        if (!m_home->isValid()) {
            std::fprintf(stderr, "no test home could be made in %s\n", qPrintable(QDir::tempPath()));
            std::exit(2);
        }
        qputenv("QUENSOR_HOME", m_home->path().toUtf8());
        platform::PromptService::instance().clear();
        platform::IniFile::clearCache();
        ResetDebugLogState();
    }

    void OnTestEnd(const ::testing::TestInfo &) override
    {
        // What a case left for later deletion, and windows it left open, go before the next case.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && !window->parentWidget())
                window->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::PromptService::instance().clear();
        platform::IniFile::clearCache();
        m_home.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> m_home;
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
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshCase);   // gtest owns its listeners
    return RUN_ALL_TESTS();
}
