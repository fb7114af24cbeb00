#include "capture/support/SupportFileGenerator.h"

#include "platform/secrets/PasswordProtection.h"
#include "common/CommonHelpers.h"
#include "common/DebugLog.h"
#include "common/cWinINET.h"
#include "platform/registry/Registry.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>

#include <list>
#include <zip.h>

using platform::Hive;
using platform::Registry;

namespace {

const QString kSupportKey = QStringLiteral("SOFTWARE\\Quensor\\Support");
const QString kRemoved = QStringLiteral("(removed)");
constexpr qint64 kDefaultWarningSizeKB = 10240;

// A setting or key whose name says it holds a secret: a password, a secret or a token of any kind.
bool isSecretName(const QString &name)
{
    for (const char *part : {"pwd", "passw", "secret", "token"}) {
        if (name.contains(QLatin1String(part), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Text without the login of any address (scheme://user:password@host) and without the value of any
// "Key=value" pair whose key names a secret (connection texts, logged requests). Works on any bytes read
// as Latin-1, so a file that is not text comes through byte for byte.
QString withoutSecrets(QString text)
{
    static const QRegularExpression addressLogin(QStringLiteral("\\b([A-Za-z][A-Za-z0-9+.-]*://)[^\\s/?#@\"'<>]+@"));
    static const QRegularExpression secretPair(
        QStringLiteral("\\b([A-Za-z0-9_.-]*(?:pwd|passw|secret|token)[A-Za-z0-9_.-]*[ \\t]*=)[^;\\r\\n]*"),
        QRegularExpression::CaseInsensitiveOption);
    text.replace(addressLogin, QStringLiteral("\\1") + kRemoved + QLatin1Char('@'));
    text.replace(secretPair, QStringLiteral("\\1") + kRemoved);
    return text;
}

QByteArray withoutSecrets(const QByteArray &bytes)
{
    return withoutSecrets(QString::fromLatin1(bytes)).toLatin1();
}

// A value of a setting or an INI key as it may go into a support file.
QString redactedValue(const QString &name, const QString &value)
{
    if (isSecretName(name) && !value.isEmpty())
        return kRemoved;
    if (!value.trimmed().isEmpty() && UnprotectPassword(value.trimmed()).has_value())
        return kRemoved;
    return withoutSecrets(value);
}

QByteArray redactedIniText(const QByteArray &bytes)
{
    QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    for (QString &line : lines) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        const QString trimmed = line.trimmed();
        if (equals < 0 || trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('[')))
            continue;
        const bool carriageReturn = line.endsWith(QLatin1Char('\r'));
        const QString value = line.mid(equals + 1, line.size() - equals - 1 - (carriageReturn ? 1 : 0));
        line = line.left(equals + 1) + redactedValue(line.left(equals), value) + (carriageReturn ? "\r" : "");
    }
    return lines.join(QLatin1Char('\n')).toUtf8();
}

QString rootName(qint64 root)
{
    return root == SupportFileGenerator::kRootCurrentUser ? QStringLiteral("HKEY_CURRENT_USER")
                                                          : QStringLiteral("HKEY_LOCAL_MACHINE");
}

void exportRegistryKey(Hive hive, const QString &root, const QString &key, const QString &lineBreak, QString &out)
{
    out += "[" + root + "\\" + key + "]" + lineBreak;
    for (const QString &name : Registry::valueNames(hive, key)) {
        QString value = redactedValue(name, Registry::readText(hive, key, name));
        value.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
        value.replace(QLatin1Char('\r'), QLatin1String("\\r")).replace(QLatin1Char('\n'), QLatin1String("\\n"));
        out += "\"" + name + "\"=\"" + value + "\"" + lineBreak;
    }
    out += lineBreak;
    for (const QString &child : Registry::subKeys(hive, key))
        exportRegistryKey(hive, root, key + "\\" + child, lineBreak, out);
}

// A header value from settings and typed details: one line, whatever was typed.
QString headerValue(QString text)
{
    for (QChar &c : text)
        if (c.unicode() < 32 || c.unicode() == 127)
            c = QLatin1Char(' ');
    return text.trimmed();
}

struct ArchiveProgress
{
    SupportFileGenerator *owner = nullptr;
    bool cancelled = false;
};

} // namespace

SupportFileGenerator::SupportFileGenerator(QObject *parent) : QObject(parent) {}

SupportFileGenerator::~SupportFileGenerator() = default;

QString SupportFileGenerator::CustomerID()
{
    return Registry::readText(Hive::Machine, kSupportKey, QStringLiteral("CustomerID"), QStringLiteral("0000"));
}

QString SupportFileGenerator::CustomerName()
{
    return Registry::readText(Hive::Machine, kSupportKey, QStringLiteral("CustomerName"), QStringLiteral("Quensor Newsroom"));
}

QString SupportFileGenerator::SupportEMail()
{
    return Registry::readText(Hive::Machine, kSupportKey, QStringLiteral("SupportEMail"),
                              QStringLiteral("support@quensor.example"));
}

void SupportFileGenerator::Clear()
{
    m_keys.clear();
    m_files.clear();
}

void SupportFileGenerator::Reset()
{
    m_made.clear();
    m_folder.reset();
}

void SupportFileGenerator::AddRegistryKey(qint64 root, const QString &key)
{
    if (root != kRootLocalMachine && root != kRootCurrentUser)
        return;
    for (const RegistryRoot &known : m_keys)
        if (known.root == root && known.key.compare(key, Qt::CaseInsensitive) == 0)
            return;
    m_keys.append({root, key});
}

void SupportFileGenerator::AddFile(const QString &path)
{
    const QFileInfo file(path);
    const QString canonical = file.canonicalFilePath().isEmpty() ? file.absoluteFilePath() : file.canonicalFilePath();
    for (const QString &known : m_files) {
        const QFileInfo other(known);
        const QString otherCanonical = other.canonicalFilePath().isEmpty() ? other.absoluteFilePath() : other.canonicalFilePath();
        if (otherCanonical == canonical)
            return;
    }
    m_files << path;
}

QByteArray SupportFileGenerator::manifest(const QStringList &entryNames) const
{
    const QString &br = LineBreak;
    QString text = "Title: " + Title + br + "Support ID: " + SupportID + br + "Created: "
                   + QDateTime::currentDateTimeUtc().toString(Qt::ISODate) + br + br + "Reason:" + br + Reason + br + br
                   + "Personal details:" + br + "Name: " + m_person.Name + br + "E-mail: " + m_person.EMail + br
                   + "Telephone: " + m_person.Telephone + br + "Company: " + m_person.Company + br + br + "Files:" + br;
    for (const QString &entry : entryNames)
        text += entry + br;
    return text.toUtf8();
}

QByteArray SupportFileGenerator::registryExport() const
{
    QString text;
    for (const RegistryRoot &key : m_keys)
        exportRegistryKey(key.root == kRootCurrentUser ? Hive::User : Hive::Machine, rootName(key.root), key.key,
                          LineBreak, text);
    return text.toUtf8();
}

qint32 SupportFileGenerator::Generate(bool)
{
    WriteDebugLog(QStringLiteral("Start SupportFileGenerator:Generate"), 10, qnIndent);
    m_person.Load();
    if (!m_person.IsComplete()) {
        WriteDebugLog(QStringLiteral("Exit SupportFileGenerator:Generate - Personal details incomplete"), 10, qnOutdent);
        return 1;
    }
    Reset();
    emit CreateStarted();
    m_folder = std::make_unique<QTemporaryDir>();
    const QString path = m_folder->filePath("SupportFile-" + QDateTime::currentDateTimeUtc().toString("yyyyMMdd-HHmmss")
                                            + ".zip");
    bool cancelled = false;
    QString error;
    if (!m_folder->isValid() || !writeArchive(path, cancelled, error)) {
        m_folder.reset();
        if (cancelled) {
            emit CreateFinished(QString());
            WriteDebugLog(QStringLiteral("Exit SupportFileGenerator:Generate - Cancelled"), 10, qnOutdent);
            return 5;
        }
        emit CreateError(3, error.isEmpty() ? QStringLiteral("No temporary folder could be made") : error);
        WriteDebugLog(QStringLiteral("Exit SupportFileGenerator:Generate - ") + error, 10, qnOutdent);
        return 3;
    }
    m_made = path;
    emit CreateFinished(path);
    WriteDebugLog(QStringLiteral("Finish SupportFileGenerator:Generate"), 10, qnOutdent);
    return 0;
}

bool SupportFileGenerator::writeArchive(const QString &path, bool &cancelled, QString &error)
{
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        error = "The support file " + path + " could not be made";
        return false;
    }
    // Buffers handed to libzip live until the archive is closed.
    std::list<QByteArray> buffers;
    const auto addBytes = [&](const QString &name, QByteArray bytes) {
        buffers.push_back(std::move(bytes));
        zip_source_t *source = zip_source_buffer(archive, buffers.back().constData(), zip_uint64_t(buffers.back().size()), 0);
        if (source && zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) >= 0)
            return true;
        zip_source_free(source);
        return false;
    };

    QStringList entries;
    QStringList used;
    bool ok = true;
    QStringList fileEntries;
    for (const QString &file : m_files) {
        QString name = "files/" + QFileInfo(file).fileName();
        for (int n = 2; used.contains(name, Qt::CaseInsensitive); ++n)
            name = "files/" + QString::number(n) + "-" + QFileInfo(file).fileName();
        used << name;
        if (!QFileInfo(file).isFile()) {
            entries << name + " <- " + file + " (not found)";
            continue;
        }
        entries << name + " <- " + file;
        // Every file goes through the redaction (a log line may hold an address with its login).
        QFile in(file);
        if (in.open(QIODevice::ReadOnly)) {
            const bool iniFile = QFileInfo(file).suffix().compare(QLatin1String("ini"), Qt::CaseInsensitive) == 0;
            const QByteArray bytes = in.readAll();
            ok = addBytes(name, withoutSecrets(iniFile ? redactedIniText(bytes) : bytes));
        } else {
            ok = false;
        }
        if (!ok) {
            error = "The file " + file + " could not be added";
            break;
        }
    }
    if (ok && !m_keys.isEmpty()) {
        entries.prepend(QStringLiteral("registry.reg"));
        ok = addBytes(QStringLiteral("registry.reg"), registryExport());
    }
    if (ok)
        ok = addBytes(QStringLiteral("manifest.txt"), manifest(entries));
    if (!ok) {
        if (error.isEmpty())
            error = QStringLiteral("The support file could not be put together");
        zip_discard(archive);
        QFile::remove(path);
        return false;
    }

    ArchiveProgress progress{this, false};
    zip_register_progress_callback_with_state(
        archive, 0.01,
        [](zip_t *, double done, void *state) {
            auto *follow = static_cast<ArchiveProgress *>(state);
            bool cancel = false;
            emit follow->owner->CreateProgress(float(done * 100.0), cancel);
            follow->cancelled = follow->cancelled || cancel;
        },
        nullptr, &progress);
    zip_register_cancel_callback_with_state(
        archive, [](zip_t *, void *state) { return static_cast<ArchiveProgress *>(state)->cancelled ? 1 : 0; }, nullptr,
        &progress);
    if (zip_close(archive) != 0) {
        cancelled = progress.cancelled;
        error = "The support file could not be written: " + QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        QFile::remove(path);
        return false;
    }
    if (progress.cancelled) {
        cancelled = true;
        QFile::remove(path);
        return false;
    }
    return true;
}

void SupportFileGenerator::SaveLocal(QWidget *owner)
{
    if (m_made.isEmpty())
        return;
    const QString title = QStringLiteral("Save Support File");
    const QString suggested = QDir::homePath() + "/" + QFileInfo(m_made).fileName();
    const QString target = ChooseSaveFile(owner, title, suggested, QStringLiteral("Support Files (*.zip)"));
    if (target.isEmpty())
        return;
    QFile in(m_made);
    QSaveFile out(target);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) || out.write(in.readAll()) != in.size()
        || !out.commit()) {
        out.cancelWriting();
        emit SaveError(target, out.errorString().isEmpty() ? in.errorString() : out.errorString());
        return;
    }
    emit Saved(target);
}

QString SupportFileGenerator::UploadFileName() const
{
    return QFileInfo(m_made).fileName();
}

void SupportFileGenerator::Upload(const QString &fileName, const QString &customerId, const QString &customerName)
{
    if (m_uploading)
        return;
    if (m_made.isEmpty() || !QFileInfo(m_made).isFile())
        return endUpload(urNoFile);
    const QString address = Registry::readText(Hive::Machine, kSupportKey, QStringLiteral("UploadAddress"),
                                               QString::fromLatin1(kDefaultUploadAddress))
                                .trimmed();
    const QString scheme = QUrl(address).scheme().toLower();
    if (address.isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return endUpload(urNoAddress);
    const qint64 warnAbove =
        Registry::readNumber(Hive::Machine, kSupportKey, QStringLiteral("WarningSizeKB"), kDefaultWarningSizeKB) * 1024;
    if (QFileInfo(m_made).size() > warnAbove) {
        bool cancel = false;
        emit Warning(kWarningLargeFile, cancel);
        if (cancel)
            return endUpload(irCancelled);
    }

    m_person.Load();
    emit SendStarted();
    const QStringList headers{"Content-Type: application/zip",
                              "X-Support-File: " + headerValue(fileName),
                              "X-Support-ID: " + headerValue(SupportID),
                              "X-Customer-ID: " + headerValue(customerId),
                              "X-Customer-Name: " + headerValue(customerName),
                              "X-Contact-Name: " + headerValue(m_person.Name),
                              "X-Contact-EMail: " + headerValue(m_person.EMail)};
    m_uploading = true;
    // The request runs on the job's thread on an object of its own, reads only what it was given and
    // hands what it learns back to this thread; a stop ends it at once, also while the service is silent.
    m_upload.Start([this, address, made = m_made, headers](const platform::BackgroundJob::Worker &worker) {
        cWinINET internet;
        // Raised on the worker: the progress goes to this thread, and a cancel asked for there stops the job.
        QObject::connect(&internet, &cWinINET::SendProgress, [this, &worker](qint16 progress, bool &cancel) {
            worker.Post([this, progress] { uploadProgress(progress); });
            cancel = worker.Stopping();
        });
        const platform::BackgroundJob::OnStop onStop(worker, [&internet] { internet.StopTransfers(); });
        const int sent = internet.SendRequest(QStringLiteral("PUT"), address, made, QByteArray(), headers);
        worker.Post([this, sent, status = internet.ReplyStatus(), reply = internet.ReplyBody()] {
            uploadSent(sent, status, reply);
        });
    });
}

void SupportFileGenerator::endUpload(qint32 result, const QString &reply)
{
    QMetaObject::invokeMethod(this, [this, result, reply] { emit UploadEnded(result, reply); }, Qt::QueuedConnection);
}

void SupportFileGenerator::uploadProgress(qint16 progress)
{
    if (!m_uploading || m_upload.Stopping())
        return;
    bool cancel = false;
    emit SendProgress(float(progress), cancel);
    if (cancel && m_uploading)
        m_upload.Stop();
}

void SupportFileGenerator::uploadSent(int sent, long status, const QByteArray &replyBytes)
{
    m_upload.End();   // the work has handed back its last: it is returning
    m_uploading = false;
    const QString reply = QString::fromUtf8(replyBytes);
    if (sent == irCancelled || sent == irNoInternetConnection) {
        emit UploadEnded(sent, reply);
        return;
    }
    if (sent != irSuccess) {
        emit UploadEnded(urNoAddress, reply);
        return;
    }
    if (status >= 200 && status < 300) {
        emit SendFinished();
        emit UploadEnded(irSuccess, reply);
        return;
    }
    if (status == 422 || status == 403) {
        emit UploadEnded(status == 422 ? urInvalidEMail : urEMailBlocked, reply);
        return;
    }
    emit SendError(qint32(status), "The support service answered with status " + QString::number(status));
    emit UploadEnded(urRefused, reply);
}

void SupportFileGenerator::Finish()
{
    Reset();
}
