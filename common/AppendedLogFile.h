#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// A log file kept open from one line to the next: opening it for every line cost more than the line.
// Each write goes to the file at once (unbuffered), so a line written is in the file whatever becomes of
// the program after it, as when the file was opened and closed for it. A file removed meanwhile (its day
// rotated away by hand, its folder deleted) is opened afresh at the next line.
class AppendedLogFile
{
public:
    // True when path is the file kept open and it is still on disk.
    bool IsOpenAt(const QString &path) const;
    // Opens path for appending, closing the one open before; false when it cannot be opened (a missing
    // folder is not made).
    bool Open(const QString &path);
    // Appends bytes whole; false when they could not all be written.
    bool Write(const QByteArray &bytes);
    void Close();

private:
    QFile m_file;
};
