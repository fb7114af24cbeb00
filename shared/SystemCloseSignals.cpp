#include "shared/SystemCloseSignals.h"

#include "platform/sql/DbClosing.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A service manager's stop, Ctrl+C, and a hang-up (the terminal closed, the session logged out).
constexpr int kCloseSignals[] = {SIGTERM, SIGINT, SIGHUP};

int g_pipe[2] = {-1, -1};

void onSignal(int signalNumber)
{
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Only async-signal-safe work here; a full pipe loses nothing that matters (one request is enough).
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[0], &byte, 1);
    // The thread that would take the request may be waiting in the database for another program's lock:
    // that wait, and every later one, ends now, so the close never waits on another program.
    platform::DbClosing::Begin();
}

} // namespace

SystemCloseSignals::SystemCloseSignals(QObject *parent)
    : QObject(parent)
{
    if (g_pipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
        return;
    ::fcntl(g_pipe[0], F_SETFL, O_NONBLOCK);
    m_notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        if (::read(g_pipe[1], &byte, 1) == 1)
            emit CloseRequested(int(byte));
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : kCloseSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

SystemCloseSignals::~SystemCloseSignals()
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    for (const int signalNumber : kCloseSignals)
        ::sigaction(signalNumber, &action, nullptr);
}
