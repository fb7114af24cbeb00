/*
 * Keeps one log file open between writes; Write never opens it, so Open must have succeeded first.
 */
#include "common/AppendedLogFile.h"

#include <sys/stat.h>

bool AppendedLogFile::IsOpenAt(const QString &path) const
{
    if (!m_file.isOpen() || m_file.fileName() != path)
        return false;
    struct stat info {};
    // A deleted file can still be written through its open handle; a link count of 0 reveals it.
    return ::fstat(m_file.handle(), &info) == 0 && info.st_nlink > 0;
}

bool AppendedLogFile::Open(const QString &path)
{
    m_file.close();
    m_file.setFileName(path);
    return m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
}

bool AppendedLogFile::Write(const QByteArray &bytes)
{
    return m_file.isOpen() && m_file.write(bytes) == bytes.size();
}

void AppendedLogFile::Close()
{
    m_file.close();
}
