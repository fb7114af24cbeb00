#pragma once

// What the tests of the main window and its media tools share: the capture program's main window started
// as the program starts it (on the embedded database of a fresh home), the playout objects alone, and an
// answerer for the modal windows that a command opens.

#include <gtest/gtest.h>

#include "TestHome.h"
#include "WaitUntil.h"

#include "capture/frame/Vuver45_Common.h"
#include "capture/frame/frmMain.h"
#include "../CaptureProgramRun.h"
#include "common/DebugLog.h"
#include "common/GeneralFunctions.h"
#include "EventWait.h"
#include "ScriptedPrompter.h"
#include "platform/registry/Registry.h"
#include "shared/qnGeneral.h"

#include <QApplication>
#include <QDate>
#include <QDialog>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace frametest {

// Acts on the next modal window that opens, or on the next visible window of a class when one is named
// (bounded: it gives up after about ten seconds): records its class and title, then runs the action, by
// default a reject.
class ModalAnswerer
{
public:
    using Action = std::function<void(QWidget &)>;
    explicit ModalAnswerer(Action action = {}, const char *windowClass = nullptr)
        : m_action(std::move(action))
        , m_windowClass(windowClass)
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }

    QString className;
    QString title;
    bool answered() const { return !className.isEmpty(); }

private:
    void poll()
    {
        if (++m_polls > 500) {
            m_timer.stop();
            return;
        }
        QWidget *modal = m_windowClass ? visibleWindowOf(m_windowClass) : QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        m_timer.stop();
        className = QString::fromLatin1(modal->metaObject()->className());
        title = modal->windowTitle();
        if (m_action) {
            m_action(*modal);
        } else if (auto *dialog = qobject_cast<QDialog *>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
    }

    static QWidget *visibleWindowOf(const char *windowClass)
    {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && window->inherits(windowClass))
                return window;
        }
        return nullptr;
    }

    Action m_action;
    const char *m_windowClass;
    QTimer m_timer;
    int m_polls = 0;
};

// Counts the emissions of a signal (and can wait for the next one, bounded).
class SignalCounter
{
public:
    template <class Sender, class Signal>
    SignalCounter(Sender *sender, Signal signal)
    {
        m_connection = QObject::connect(sender, signal, sender, [this] { ++count; });
    }
    ~SignalCounter() { QObject::disconnect(m_connection); }
    bool wait(int milliseconds)
    {
        const int before = count;
        return testsupport::waitUntil([this, before] { return count != before; }, milliseconds);
    }
    int count = 0;

private:
    QMetaObject::Connection m_connection;
};

// The text of today's debug log of the tests.
inline QString debugLogText()
{
    QFile file(testsupport::homeDir() + "/DebugFiles/FrameTest." + QDate::currentDate().toString("yyyyMMdd") + ".log");
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Prepares what every case starts from: the command line of an unattended start with the full log.
inline void startFresh(const QStringList &extraArguments = {})
{
    testsupport::prompts().clear();
    ReleaseToolObjects();
    ResetDebugMode();
    SetDebugModuleName(QStringLiteral("FrameTest"));
    SetCommandLine(QStringList{"/NOPREVCHECK", "/SILENT", "/Profile=FrameTest", "/DEBUG=MAX"} + extraArguments);
    SetDebugMode();
}

// The main window loaded as the program loads it: a new news database is made (the prompt service
// answers Yes) and opened, with no source windows.
class LoadedMainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        startFresh();
        main = std::make_unique<frmMain>();
        // A new database asks for the station's name: the suggested one is taken.
        ModalAnswerer station([](QWidget &box) {
            for (QPushButton *button : box.findChildren<QPushButton *>()) {
                if (button->text() == QStringLiteral("OK"))
                    button->click();
            }
        });
        ASSERT_TRUE(main->Load());
        ASSERT_NE(main->Program().NewsDatabase(), nullptr);
        testsupport::prompts().clear();
    }

    void TearDown() override
    {
        if (main) {
            main->QueryUnload(frmMain::crSystem);
            main->close();
        }
        main.reset();
        ReleaseToolObjects();
    }

    std::unique_ptr<frmMain> main;
};

// The program object loaded as the main window loads it, without any window: a new news database is made
// (the prompt service answers Yes) and opened; with no window to ask in, the station's name is not asked.
class LoadedProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        startFresh();
        ASSERT_TRUE(m_run.open());
        program = &m_run.program();
        QObject::connect(program, &cCaptureProgram::statusTextChanged, program,
                         [this](const QString &text) { statusText = text; });
        testsupport::prompts().clear();
    }

    void TearDown() override { m_run.stop(); }

    capturetest::HeadlessProgram m_run;
    cCaptureProgram *program = nullptr;
    QString statusText;   // what the main window's status bar would say
};

} // namespace frametest

#include "ScratchDatabase.h"
#include "audio/CartAudioConverter.h"
#include "platform/directory/DirectoryUser.h"
#include "platform/directory/qnDirectory.h"
#include "platform/playout/IAudioCallback.h"
#include "platform/playout/PlaySysAudio.h"
#include "platform/playout/PlaySysGeneral.h"
#include "platform/playout/PlayoutMediaItem.h"
#include "tests/audio/SavedReports.h"

namespace frametest {

// The program-wide playout objects on a playout database of the case's engine, with a user directory
// whose logged-in user is "editor" (who may change media ids 1 to 999), as the tool initialisation
// makes them; no main window.
class MediaToolsTest : public ::testing::TestWithParam<testsupport::Engine>
{
protected:
    void SetUp() override { startFresh(); }
    void TearDown() override
    {
        if (Tool().PlayoutAudio)
            Tool().PlayoutAudio->RemoveCallback(&reports);
        ReleaseToolObjects();
    }

    // Call first in a case: QUENSOR_SCRATCH_DB(playout, GetParam()); ASSERT_NO_FATAL_FAILURE(useEngine(playout));
    void useEngine(const testsupport::ScratchDatabase &playout, bool withDirectory = true)
    {
        ToolObjects &tool = Tool();
        tool.ProfileName = QStringLiteral("FrameTest");
        tool.PlayoutGeneral = std::make_unique<PlaySysGeneral>(std::make_shared<CartAudioConverter>());
        ASSERT_TRUE(tool.PlayoutGeneral->ConnectWithText(playout.connectText())) << tool.PlayoutGeneral->LastError().toStdString();
        tool.PlayoutAudio = tool.PlayoutGeneral->GetPlaySysAudio();
        tool.PlayoutAudio->AddCallback(&reports);
        if (!withDirectory)
            return;
        tool.UserDirectory = std::make_unique<qnDirectory>(testsupport::homeDir() + "/Users/Directory.ini");
        DirectoryUser editor;
        editor.SetLoginName(QStringLiteral("editor"));
        editor.SetFullName(QStringLiteral("Eddie Tor"));
        editor.SetUserNumber(7);
        editor.MediaRights().AddRange(1, 999);
        ASSERT_TRUE(tool.UserDirectory->SaveUser(editor));
        tool.UserDirectory->SetLoginName(QStringLiteral("editor"));
        ASSERT_EQ(tool.UserDirectory->Login(), 0);
    }

    // A cart with a title and no audio, written straight into the playout database.
    void addCart(qint32 id, const QString &title)
    {
        PlayoutMediaItem item;
        item.SetTitle(title);
        item.SetItemType(42);
        ASSERT_TRUE(Tool().PlayoutAudio->SaveMediaItem(id, item, PlaySysAudio::lkSave, PlaySysAudio::aoDefault | PlaySysAudio::aoNoNotify));
    }

    audiotest::SavedReports reports;
};

// A picture of the whole screen as it shows now, kept as NAME.png in the folder that
// QUENSOR_SCREENSHOTS names (a run under xvfb-run with QT_QPA_PLATFORM=xcb); nothing without it.
inline void screenshot(const QString &name)
{
    const QString folder = qEnvironmentVariable("QUENSOR_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    testsupport::waitEvents(400);   // the repaints of what just changed
    QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), folder + "/" + name + ".png"});
}

} // namespace frametest
