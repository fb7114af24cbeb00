#pragma once

#include "capture/support/SupportPersonDetails.h"
#include "platform/events/BackgroundJob.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QTemporaryDir;
class QWidget;

// Makes a support file: one ZIP archive holding a manifest (title, support id, reason, personal details,
// the list of files), an export of each added registry key with every key below it, and each added file
// once. No password goes in: values whose names end in "Password", protected password forms and the
// "Password=" part of connection texts read "(removed)", in the registry export and in INI files.
// The made file lives in a private temporary folder until Reset, Finish or the object's end; SaveLocal
// copies it where the user says and Upload sends it to the support service.
//
// Settings (machine hive, "SOFTWARE\Quensor\Support"): "UploadAddress" (an http or https address; default
// kDefaultUploadAddress), "WarningSizeKB" (above it Upload asks first; default 10240), "CustomerID",
// "CustomerName" and "SupportEMail" (see the statics below).
class SupportFileGenerator : public QObject
{
    Q_OBJECT
public:
    // Warning code: the file is large and may take a while to send.
    static constexpr qint32 kWarningLargeFile = qint32(0x80040001);
    static constexpr qint64 kRootLocalMachine = 0x80000002;
    static constexpr qint64 kRootCurrentUser = 0x80000001;
    static constexpr const char *kDefaultUploadAddress = "https://support.quensor.example/supportfiles";
    // Upload results besides cWinINET's 0, 1 and 5.
    enum UploadResult : qint32 { urRefused = 2, urNoFile = 4, urNoAddress = 6, urInvalidEMail = 9, urEMailBlocked = 13 };

    explicit SupportFileGenerator(QObject *parent = nullptr);
    // An upload under way is cancelled; its worker ends within about a second and raises nothing more.
    ~SupportFileGenerator() override;

    QString cfgfilesection;
    QString LineBreak = QStringLiteral("\r\n");
    QString SupportID;
    QString Title;
    QString Reason;

    // Forgets the registry keys and files to add.
    void Clear();
    // Removes a file made earlier, so a run starts from nothing.
    void Reset();
    // Adds a registry key of the machine (0x80000002) or user (0x80000001) hive with its sub-keys.
    void AddRegistryKey(qint64 root, const QString &key);
    // Adds a file; a path already added (however spelled) is added once.
    void AddFile(const QString &path);
    QStringList Files() const { return m_files; }
    // Makes the file: 0 made; 1 the personal details are not complete (nothing made); 5 cancelled from
    // CreateProgress; 3 the archive could not be written (CreateError was raised).
    qint32 Generate(bool showProgress);
    SupportPersonDetails &PersonDetails() { return m_person; }
    // The made file ("" before Generate succeeds).
    QString GeneratedFile() const { return m_made; }
    // Asks where to save the made file (ChooseSaveFile) and copies it there: Saved or SaveError.
    // A cancelled choice does nothing.
    void SaveLocal(QWidget *owner = nullptr);
    // The text the generator hands the window for Upload's first argument: the made file's name.
    QString UploadFileName() const;
    // Starts sending the made file to the support service with an HTTP(S) PUT and returns; the transfer
    // runs on a worker thread, and SendProgress, SendFinished and SendError are raised from the event
    // loop. UploadEnded always follows, from the event loop too (never inside this call), with the result:
    // 0 sent; 1 no connection; 2 refused by the service (SendError raised); 4 nothing made; 5 cancelled
    // (at the size warning or from SendProgress); 6 no usable address; 9 the service refused the e-mail
    // address (status 422); 13 the address is blocked (status 403); and the service's answer. Does nothing
    // while an upload is under way.
    void Upload(const QString &fileName, const QString &customerId, const QString &customerName);
    bool Uploading() const { return m_uploading; }
    // The end of a run: the made file goes.
    void Finish();

    static QString CustomerID();
    static QString CustomerName();
    static QString SupportEMail();

signals:
    void CreateStarted();
    void CreateProgress(float percent, bool &Cancel);
    void CreateFinished(const QString &fileName);
    void CreateError(qint32 number, const QString &description);
    void SendStarted();
    void SendProgress(float percent, bool &Cancel);
    void SendFinished();
    void SendError(qint32 number, const QString &description);
    void Warning(qint32 code, bool &Cancel);
    void Saved(const QString &path);
    void SaveError(const QString &path, const QString &description);
    void UploadEnded(qint32 result, const QString &reply);

private:
    void endUpload(qint32 result, const QString &reply = {});
    void uploadProgress(qint16 progress);
    void uploadSent(int sent, long status, const QByteArray &reply);

    QByteArray manifest(const QStringList &entryNames) const;
    QByteArray registryExport() const;
    bool writeArchive(const QString &path, bool &cancelled, QString &error);

    struct RegistryRoot
    {
        qint64 root;
        QString key;
    };
    QList<RegistryRoot> m_keys;
    QStringList m_files;
    SupportPersonDetails m_person;
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_made;
    bool m_uploading = false;
    // Last, so that it goes first: the upload under way.
    platform::BackgroundJob m_upload;
};
