#pragma once

// A loopback SMTP server (aiosmtpd) for the mail tests, writing what it accepts into a folder.

#include "LoopbackServer.h"
#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

class SmtpSink
{
public:
    // mode: "plain", "auth" (login required with user and password) or "refuse".
    explicit SmtpSink(const QString &mode, const QString &user = {}, const QString &password = {})
        : m_folder(testsupport::makeScratchFolder(QStringLiteral("smtp-") + mode))
    {
        QStringList arguments{testsupport::testDataFile(QStringLiteral("smtp/smtp_sink.py")), m_folder, mode};
        if (!user.isEmpty())
            arguments << user << password;
        m_server = std::make_unique<testsupport::LoopbackServer>(arguments, QStringLiteral("PORT (\\d+)"));
    }

    int port() const { return m_server->port(); }
    QString host() const { return QStringLiteral("127.0.0.1:") + QString::number(port()); }
    int count() const { return int(QDir(m_folder).entryList({QStringLiteral("*.eml")}).size()); }
    // Message n (from 1) as it arrived, and its envelope.
    QByteArray message(int n) const { return read(QStringLiteral("/mail%1.eml").arg(n)); }
    QJsonObject envelope(int n) const { return QJsonDocument::fromJson(read(QStringLiteral("/mail%1.json").arg(n))).object(); }

private:
    QByteArray read(const QString &name) const
    {
        QFile file(m_folder + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString m_folder;
    std::unique_ptr<testsupport::LoopbackServer> m_server;
};
