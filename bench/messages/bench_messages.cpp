// Sends a batch of download-request texts to a message window of a second program (this program started
// again with --serve) and waits for each answer, as the source windows do, and then sends the same
// bytes over a bare local socket to a plain server in that program, which answers each with 8 bytes.
// Prints both rates.
//
//   bench_messages [messages=5000]
#include "bench/BenchHome.h"
#include "platform/ipc/MessageWindow.h"
#include "shared/CopyDataMessage.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <vector>
#include <cstdio>

namespace {

const QString kText = QStringLiteral(
    "GET Reference=WEBSTORY Type=HTTP StoryReference=1234 SourceFileName=\"http://127.0.0.1/news/story 1.xml\" "
    "DestinationFileName=\"/var/lib/quensor/News/Temp/desk-1234.xml\"");

int serve(QCoreApplication &app, const QString &socketPath)
{
    platform::MessageWindow window(QStringLiteral("Bench receiver"));
    QObject::connect(&window, &platform::MessageWindow::copyDataReceived,
                     [](const platform::CopyDataRecord &record, qint32, qint32 &result) {
        result = GetCopyDataString(record).size();
    });
    // The bare server: reads what comes and answers 8 bytes for every whole text.
    QLocalServer server;
    const qsizetype size = kText.toLatin1().size();
    QObject::connect(&server, &QLocalServer::newConnection, [&] {
        QLocalSocket *connection = server.nextPendingConnection();
        QObject::connect(connection, &QLocalSocket::readyRead, [connection, size] {
            while (connection->bytesAvailable() >= size) {
                connection->read(size);
                connection->write(QByteArray(8, '\1'));
            }
        });
    });
    if (window.handle() == 0 || !server.listen(socketPath))
        return 3;
    std::printf("%d\n", window.handle());
    std::fflush(stdout);
    return app.exec();
}

double perSecond(int count, std::chrono::steady_clock::duration elapsed)
{
    return count / std::chrono::duration<double>(elapsed).count();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.value(1) == QLatin1String("--serve"))
        return serve(app, arguments.value(2));
    const int count = arguments.value(1, QStringLiteral("5000")).toInt();

    const bench::BenchHome folder("messages");
    const QString socketPath = folder.path() + QStringLiteral("/bare");
    QProcess receiver;
    receiver.start(app.applicationFilePath(), {QStringLiteral("--serve"), socketPath});
    if (!receiver.waitForReadyRead(10000))
        return 2;
    const qint32 handle = receiver.readLine().trimmed().toInt();

    QLocalSocket bare;
    bare.connectToServer(socketPath);
    if (!bare.waitForConnected(5000))
        return 5;
    const QByteArray bytes = kText.toLatin1();
    // Both halves run in each pass, and the ratio is the median of the passes' ratios, so that one slow
    // moment of the machine does not swing it.
    constexpr int kPasses = 3;
    std::vector<double> ratios;
    for (int pass = 1; pass <= kPasses; ++pass) {
        auto start = std::chrono::steady_clock::now();
        for (int index = 0; index < count; ++index) {
            if (SendCopyData(handle, QString(), kText, 0) != kText.size())
                return 4;
        }
        const double messages = perSecond(count, std::chrono::steady_clock::now() - start);

        start = std::chrono::steady_clock::now();
        for (int index = 0; index < count; ++index) {
            bare.write(bytes);
            bare.flush();
            while (bare.bytesAvailable() < 8 && bare.waitForReadyRead(5000)) {
            }
            bare.read(8);
        }
        const double raw = perSecond(count, std::chrono::steady_clock::now() - start);
        ratios.push_back(messages / raw);
        std::printf("pass %d: messages between programs: %.0f round trips/s (SendCopyData, each a new connection "
                    "with its checks)\n",
                    pass, messages);
        std::printf("        bare local socket:         %.0f round trips/s (one kept QLocalSocket, same bytes)\n", raw);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("messages at %.3f of the bare socket's rate (median of %d passes, %.3f to %.3f)\n",
                ratios[ratios.size() / 2], kPasses, ratios.front(), ratios.back());
    receiver.kill();
    receiver.waitForFinished();
    return 0;
}
