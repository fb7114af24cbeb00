// The other program of the message tests. Every line it prints ends with a flush, so that a test reads
// it as soon as it is written.
//
//   serve CAPTION            a message window; prints "READY <handle>", then one line per message:
//                            "MSG <dwData> <cbData> <wParam> <bytes hex> <GetCopyDataString hex>
//                            <ReadCopyDataString hex>" (texts as UTF-8). Its result is cbData + 1000,
//                            except for these texts:
//                              "CALLBACK n"  sends "ECHO n" back to the window wParam (while the
//                                            sender waits) and answers 100 + that send's result
//                              "BURST n"     sends "SEQ 0" .. "SEQ n-1" to the window wParam, answers n
//                              "BLOCK ms"    holds its thread for ms without serving anything,
//                                            answers 2
//                              "HOLD"        answers 2, then from the next turn of its event loop
//                                            holds its thread without serving anything until a
//                                            line comes on its standard input (at most a minute);
//                                            prints "HOLDING" as it begins
//                              "QUIT"        answers 1 and ends
//                            A message of more than 64 KiB prints "BIG <cbData> <SHA-1 of the bytes>".
//   volley CAPTION           a message window, as the web downloader with busy requests: prints "READY
//                            <handle>"; "REQUEST n" (wParam the asking window) answers 1 at once and
//                            queues n more results, which it sends one a turn of its event loop as
//                            "RESULT <i>" to that window, while its own requests keep coming in;
//                            "QUIT" answers 1, then prints "SENT <results sent>" and ends
//   send HWND CAPTION 3|4 TEXTHEX WPARAM
//                            SendCopyDataString (3) or SendCopyData (4); prints "RESULT <n>"
//   raw SOCKETPATH UID       connects to the socket as user UID (when started as root) and writes one
//                            message frame by hand; prints "ANSWER <n>", or "REFUSED" when the
//                            connection was closed unanswered
#include "platform/ipc/MessageHub.h"
#include "platform/ipc/MessageWindow.h"
#include "shared/CopyDataMessage.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <cstdio>
#include <functional>

#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

void printLine(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QByteArray hex(const QByteArray &bytes)
{
    return bytes.isEmpty() ? QByteArray("-") : bytes.toHex();
}

// Reads standard input up to the end of a line, its end or the time-out.
void waitForInputLine(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    char byte = 0;
    while (byte != '\n' && !deadline.hasExpired()) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (::poll(&input, 1, int(deadline.remainingTime())) > 0 && ::read(STDIN_FILENO, &byte, 1) != 1)
            return;
    }
}

int serve(QCoreApplication &app, const QString &caption)
{
    platform::MessageWindow window(caption);
    if (window.handle() == 0)
        return 3;
    QObject::connect(&window, &platform::MessageWindow::copyDataReceived,
                     [&](const platform::CopyDataRecord &record, qint32 wParam, qint32 &result) {
        if (record.lpData.size() > 65536) {
            printLine("BIG " + QByteArray::number(record.cbData) + ' '
                      + QCryptographicHash::hash(record.lpData, QCryptographicHash::Sha1).toHex());
            result = record.cbData + 1000;
            return;
        }
        const QString text = GetCopyDataString(record);
        printLine("MSG " + QByteArray::number(record.dwData) + ' ' + QByteArray::number(record.cbData) + ' '
                  + QByteArray::number(wParam) + ' ' + hex(record.lpData) + ' ' + hex(text.toUtf8()) + ' '
                  + hex(ReadCopyDataString(record).toUtf8()));
        const QString word = text.section(' ', 0, 0);
        const QString argument = text.section(' ', 1);
        if (word == QLatin1String("CALLBACK")) {
            result = 100 + SendCopyData(wParam, QString(), QStringLiteral("ECHO ") + argument, window.handle());
        } else if (word == QLatin1String("BURST")) {
            const int count = argument.toInt();
            for (int index = 0; index < count; ++index)
                SendCopyData(wParam, QString(), QStringLiteral("SEQ %1").arg(index), window.handle());
            result = count;
        } else if (word == QLatin1String("BLOCK")) {
            QThread::msleep(argument.toULong());
            result = 2;
        } else if (word == QLatin1String("HOLD")) {
            QTimer::singleShot(0, &app, [] {
                printLine("HOLDING");
                waitForInputLine(60000);
            });
            result = 2;
        } else if (word == QLatin1String("QUIT")) {
            result = 1;
            QTimer::singleShot(0, &app, &QCoreApplication::quit);
        } else {
            result = record.cbData + 1000;
        }
    });
    printLine("READY " + QByteArray::number(window.handle()));
    return app.exec();
}

int volley(QCoreApplication &app, const QString &caption)
{
    platform::MessageWindow window(caption);
    if (window.handle() == 0)
        return 3;
    qint32 asker = 0;
    int queued = 0;
    int sent = 0;
    bool sending = false;
    // One result a step, from a queued call, so that this program's event loop turns between its sends
    // just as the asker's does between its requests.
    std::function<void()> sendNext = [&] {
        if (queued == 0) {
            sending = false;
            return;
        }
        --queued;
        if (SendCopyData(asker, QString(), QStringLiteral("RESULT %1").arg(sent), window.handle()) == 1)
            ++sent;
        QTimer::singleShot(0, &app, sendNext);
    };
    QObject::connect(&window, &platform::MessageWindow::copyDataReceived,
                     [&](const platform::CopyDataRecord &record, qint32 wParam, qint32 &result) {
        const QString text = GetCopyDataString(record);
        result = 1;
        if (text.startsWith(QLatin1String("REQUEST "))) {
            asker = wParam;
            queued += text.section(' ', 1).toInt();
            if (!sending) {
                sending = true;
                QTimer::singleShot(0, &app, sendNext);
            }
        } else if (text == QLatin1String("QUIT")) {
            queued = 0;
            QTimer::singleShot(0, &app, [&] {
                printLine("SENT " + QByteArray::number(sent));
                app.quit();
            });
        }
    });
    printLine("READY " + QByteArray::number(window.handle()));
    return app.exec();
}

int send(const QStringList &arguments)
{
    const qint32 hWnd = arguments.value(0).toInt();
    const QString caption = arguments.value(1);
    const QString text = QString::fromUtf8(QByteArray::fromHex(arguments.value(3).toLatin1()));
    const qint32 wParam = arguments.value(4).toInt();
    const qint32 result = arguments.value(2) == QLatin1String("3") ? SendCopyDataString(hWnd, caption, text, wParam)
                                                                   : SendCopyData(hWnd, caption, text, wParam);
    printLine("RESULT " + QByteArray::number(result));
    return 0;
}

int raw(const QStringList &arguments)
{
    const uid_t uid = arguments.value(1).toUInt();
    if (::geteuid() == 0 && uid != 0) {
        const gid_t gid = uid;
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            return 4;
    }
    QLocalSocket socket;
    socket.connectToServer(arguments.value(0));
    if (!socket.waitForConnected(3000)) {
        printLine("NOCONNECT");
        return 0;
    }
    platform::CopyDataRecord record;
    record.dwData = kCopyDataCounted;
    record.lpData = "GET Reference=WEBINDEX";
    record.cbData = static_cast<qint32>(record.lpData.size());
    socket.write(platform::MessageHub::encodeFrame(platform::kCopyDataMessage, record, 0));
    socket.waitForBytesWritten(3000);
    QByteArray answer;
    while (answer.size() < platform::MessageHub::kAnswerSize && socket.waitForReadyRead(3000))
        answer += socket.readAll();
    answer += socket.readAll();
    if (answer.size() < platform::MessageHub::kAnswerSize) {
        printLine("REFUSED");
        return 0;
    }
    printLine("ANSWER " + QByteArray::number(qFromLittleEndian<qint32>(answer.constData() + 4)));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Ends with the test that started it, even when that test was aborted: a peer left behind would
    // hold the test's output open.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    const QString mode = arguments.value(0);
    if (mode == QLatin1String("serve"))
        return serve(app, arguments.value(1));
    if (mode == QLatin1String("volley"))
        return volley(app, arguments.value(1));
    if (mode == QLatin1String("send"))
        return send(arguments.mid(1));
    if (mode == QLatin1String("raw"))
        return raw(arguments.mid(1));
    return 2;
}
