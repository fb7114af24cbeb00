#pragma once

// What the support file tests share: a reader of ZIP archives, a loopback HTTP service that takes support
// files (and a peer that holds its answers), and an answerer of the personal details dialog.

#include "LoopbackServer.h"
#include "capture/support/SupportFileGenerator.h"
#include "capture/support/SupportPersonDetails.h"
#include "platform/registry/Registry.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <map>
#include <memory>
#include <zip.h>

namespace supporttest {

inline const QString kSupportKey = QStringLiteral("SOFTWARE\\Quensor\\Support");

// Stores the personal details that the generator reads.
inline void saveDetails(const QString &name, const QString &mail)
{
    SupportPersonDetails person;
    person.Name = name;
    person.EMail = mail;
    person.Save();
}

// Every entry of an archive by name; empty when it cannot be read.
inline std::map<QString, QByteArray> readArchive(const QString &path)
{
    std::map<QString, QByteArray> entries;
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &stat) != 0)
            continue;
        QByteArray bytes(qsizetype(stat.size), '\0');
        if (zip_file_t *file = zip_fopen_index(archive, zip_uint64_t(i), 0)) {
            zip_fread(file, bytes.data(), stat.size);
            zip_fclose(file);
        }
        entries[QString::fromUtf8(stat.name)] = bytes;
    }
    zip_close(archive);
    return entries;
}

// Takes PUT requests: a contact address beginning "bad" gets 422, "blocked" 403, anything else 201, and the
// body and headers of an accepted one are written into the folder. With a holdPort, each request is held
// once its body is in: the service connects to 127.0.0.1:holdPort, says "received", and answers only after
// a line "go" comes back (a closed connection drops the request unanswered).
inline std::unique_ptr<testsupport::LoopbackServer> startSupportService(const QString &folder, int holdPort = 0)
{
    static const char *script = R"(
import sys, os, socket, http.server
hold = int(sys.argv[2])
class Handler(http.server.BaseHTTPRequestHandler):
    def do_PUT(self):
        body = self.rfile.read(int(self.headers.get('Content-Length', 0)))
        if hold:
            with socket.create_connection(('127.0.0.1', hold)) as tester:
                tester.sendall(b'received\n')
                if not tester.makefile('rb').readline().startswith(b'go'):
                    self.close_connection = True
                    return
        mail = self.headers.get('X-Contact-EMail', '')
        status = 422 if mail.startswith('bad') else 403 if mail.startswith('blocked') else 201
        if status == 201:
            open(os.path.join(sys.argv[1], 'received.zip'), 'wb').write(body)
            open(os.path.join(sys.argv[1], 'headers.txt'), 'w').write(str(self.headers))
        self.send_response(status)
        self.send_header('Content-Length', '2')
        self.end_headers()
        self.wfile.write(b'ok')
)";
    return testsupport::startHandlerServer(script, {folder, QString::number(holdPort)});
}

// Points the uploads at a running support service.
inline void uploadTo(const testsupport::LoopbackServer &service)
{
    platform::Registry::writeText(platform::Hive::Machine, kSupportKey, "UploadAddress",
                        QString("http://127.0.0.1:%1/supportfiles").arg(service.port()));
}

// One Upload of the generator, waited for: its result (-1 when none came). The result never comes inside
// the call itself.
inline qint32 uploadToEnd(SupportFileGenerator &generator, const QString &customerId, const QString &customerName)
{
    QSignalSpy ended(&generator, &SupportFileGenerator::UploadEnded);
    generator.Upload(generator.UploadFileName(), customerId, customerName);
    EXPECT_TRUE(ended.isEmpty()) << "the result came inside Upload";
    if (ended.isEmpty() && !ended.wait(60000))
        return -1;
    return ended.first().first().toInt();
}

// A peer of the test's own, which the support service calls once a request's body is in; the service
// answers that request only when the peer says "go", and drops it unanswered on any other line.
class HoldingPeer
{
public:
    HoldingPeer()
    {
        m_listener.listen(QHostAddress::LocalHost);
        QObject::connect(&m_listener, &QTcpServer::newConnection, [this] {
            m_peer = m_listener.nextPendingConnection();
            QObject::connect(m_peer, &QTcpSocket::readyRead, [this] {
                if (m_peer->canReadLine() && m_peer->readLine().startsWith("received")) {
                    m_held = true;
                    if (onHeld)
                        onHeld();
                }
            });
        });
    }
    int port() const { return m_listener.serverPort(); }
    bool held() const { return m_held; }
    void release() { m_peer->write("go\n"); }
    void drop() { m_peer->write("drop\n"); }
    std::function<void()> onHeld;   // runs in the readyRead handler

private:
    QTcpServer m_listener;
    QTcpSocket *m_peer = nullptr;
    bool m_held = false;
};

// Answers each personal details dialog in turn: fills in the next details and presses OK, or cancels
// once the list is used up. Records how often it was asked; runs an extra action while it is open.
class PersonDetailsAnswerer : public QObject
{
public:
    struct Answer
    {
        QString name;
        QString mail;
    };
    explicit PersonDetailsAnswerer(std::vector<Answer> answers) : m_answers(std::move(answers))
    {
        qApp->installEventFilter(this);
    }
    ~PersonDetailsAnswerer() override { qApp->removeEventFilter(this); }

    int asked = 0;
    std::function<void()> whileOpen;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (event->type() == QEvent::Show && dialog && dialog->objectName() == QLatin1String("frmSupportPersonDetails")) {
            const size_t index = size_t(asked++);
            QTimer::singleShot(0, dialog, [this, dialog, index] {
                if (whileOpen)
                    whileOpen();
                if (index >= m_answers.size()) {
                    dialog->reject();
                    return;
                }
                dialog->findChild<QLineEdit *>(QStringLiteral("txtName"))->setText(m_answers[index].name);
                dialog->findChild<QLineEdit *>(QStringLiteral("txtEMail"))->setText(m_answers[index].mail);
                dialog->accept();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::vector<Answer> m_answers;
};

} // namespace supporttest
