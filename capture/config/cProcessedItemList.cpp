#include "capture/config/cProcessedItemList.h"

#include "common/FileFunctions.h"
#include "platform/text/AnsiText.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringList>

namespace {

const QString kLineBreak = QStringLiteral("\r\n");

// List files are UTF-8, so that every character of a Linux path survives; a file that is not valid UTF-8
// (one brought over from an ANSI system) is read as ANSI.
QString decodeListFile(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return platform::fromAnsi(bytes);
}

// Rounds half to the even neighbour, as the list trim always has.
qsizetype roundHalfEven(qsizetype numerator, qsizetype denominator)
{
    const qsizetype quotient = numerator / denominator;
    const qsizetype twiceRemainder = 2 * (numerator % denominator);
    if (twiceRemainder > denominator || (twiceRemainder == denominator && quotient % 2 != 0))
        return quotient + 1;
    return quotient;
}

} // namespace

bool cProcessedItemList::Load(const QString &fileName)
{
    if (FileFunctions::FileSize(fileName) > 0) {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return false;
        m_text = decodeListFile(bytes);
        m_startsInsideKey = false;
        RebuildIndex();
    }
    m_fileName = fileName;
    return true;
}

bool cProcessedItemList::Add(const QString &reference)
{
    const QString key = normalised(reference);
    if (key.isEmpty() || Contains(key))
        return false;
    Trim();
    m_text += key + kLineBreak;
    m_keys.insert(key.toCaseFolded());
    WriteFile();
    return true;
}

bool cProcessedItemList::Contains(const QString &reference) const
{
    const QString key = normalised(reference);
    return !key.isEmpty() && m_keys.contains(key.toCaseFolded());
}

void cProcessedItemList::Clear()
{
    m_text.clear();
    m_keys.clear();
    m_startsInsideKey = false;
    if (!m_fileName.isEmpty())
        QFile::remove(m_fileName);
}

QString cProcessedItemList::normalised(const QString &reference)
{
    QString key = reference;
    key.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return key;
}

void cProcessedItemList::Trim()
{
    bool trimmed = false;
    while (m_text.size() >= kTrimLimit) {
        // Keep the text from 1-based position P, a quarter of the length in: the first P - 1 characters go.
        const qsizetype position = roundHalfEven(m_text.size(), 4);
        const qsizetype dropped = position - 1;
        m_startsInsideKey = dropped > 0 && m_text.at(dropped - 1) != QLatin1Char('\n');
        m_text.remove(0, dropped);
        trimmed = true;
    }
    if (trimmed)
        RebuildIndex();
}

void cProcessedItemList::RebuildIndex()
{
    m_keys.clear();
    // A file edited by hand may end its lines in a bare line feed.
    const QStringList lines = m_text.split(QLatin1Char('\n'));
    for (qsizetype i = m_startsInsideKey ? 1 : 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!line.isEmpty())
            m_keys.insert(line.toCaseFolded());
    }
}

void cProcessedItemList::WriteFile() const
{
    if (m_fileName.isEmpty())
        return;
    // Written whole through a temporary file, so that a crash never leaves half a list behind.
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write((m_text + kLineBreak).toUtf8());
    file.commit();
}
