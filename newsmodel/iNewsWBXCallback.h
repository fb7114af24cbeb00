#pragma once

#include <QObject>
#include <QString>

// Relays the progress of a file upload from the code that performs it to whoever listens, and lets a
// listener cancel the upload: Progress raises the signal of the same name with the same arguments, by
// reference, so the caller sees what the listeners made of them when the call returns (unchanged when
// nobody listens). Connect listeners directly (the default on one thread): a queued connection could
// not hand the arguments back.
class iNewsWBXCallback : public QObject
{
    Q_OBJECT
public:
    explicit iNewsWBXCallback(QObject *parent = nullptr);

    void Progress(double &Progress, QString &Filename, bool &CancelUpload);

signals:
    void ProgressReported(double &Progress, QString &Filename, bool &CancelUpload);
};
