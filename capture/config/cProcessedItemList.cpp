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
QString decodeListFile(const QByteArray &bytes, bool &ansi)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    ansi = utf8.hasError();
    return ansi ? platform::fromAnsi(bytes) : text;
}

// How many bytes at the end begin a UTF-8 letter that they do not finish (a write cut short); 0 when the
// bytes end in a whole letter.
qsizetype cutSequenceAtEnd(const QByteArray &bytes)
{
    qsizetype continuations = 0;
    qsizetype at = bytes.size() - 1;
    while (at >= 0 && continuations < 3 && (uchar(bytes.at(at)) & 0xC0) == 0x80) {
        --at;
        ++continuations;
    }
    if (at < 0)
        return 0;
    const uchar lead = uchar(bytes.at(at));
    const qsizetype length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return length > continuations + 1 ? continuations + 1 : 0;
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
        m_fileBytes = bytes.size();
        m_fileEndsInExtraBreak = false;
        // A last line without its line break is a key typed into the list by hand, or one whose add a
        // kill cut short: it stays a line of the list (a cut key matches no whole key but its own). Only
        // a UTF-8 letter cut short at its end, which would have the whole file read as ANSI, takes that
        // line away.
        const qsizetype lastBreak = bytes.lastIndexOf('\n');
        const bool unended = lastBreak + 1 < bytes.size();
        bool ansi = false;
        m_text = decodeListFile(bytes, ansi);
        if (ansi && unended) {
            const qsizetype cut = cutSequenceAtEnd(bytes);
            bool ansiWithoutCut = true;
            if (cut > 0)
                decodeListFile(bytes.chopped(cut), ansiWithoutCut);
            if (!ansiWithoutCut) {
                m_text = decodeListFile(bytes.left(lastBreak + 1), ansi);
            }
        }
        if (!m_text.isEmpty() && !m_text.endsWith(QLatin1Char('\n')))
            m_text += m_text.endsWith(QLatin1Char('\r')) ? QStringLiteral("\n") : kLineBreak;
        // Such a file is written again whole at the next add, in UTF-8 and with every line ended.
        m_rewriteFile = unended || ansi;
        m_startsInsideKey = false;
        RebuildIndex();
    } else {
        m_fileBytes = 0;
        m_fileEndsInExtraBreak = false;
        m_rewriteFile = false;
    }
    m_fileName = fileName;
    return true;
}

bool cProcessedItemList::Add(const QString &reference)
{
    const QString key = normalised(reference);
    if (key.isEmpty() || Lists(key))
        return false;
    const qsizetype before = m_text.size();
    Trim();
    if (m_text.size() != before)
        m_rewriteFile = true;
    m_text += key + kLineBreak;
    m_keys.insert(key.toCaseFolded());
    if (m_rewriteFile)
        WriteFile();
    else
        appendToFile(key);
    return true;
}

bool cProcessedItemList::Contains(const QString &reference) const
{
    const QString key = normalised(reference).toCaseFolded();
    if (key.isEmpty())
        return false;
    if (m_listed.contains(key)) {
        m_listedBefore.swap(m_listed);
        m_listed.clear();
    }
    m_listed.insert(key);
    return m_keys.contains(key);
}

bool cProcessedItemList::Lists(const QString &reference) const
{
    const QString key = normalised(reference);
    return !key.isEmpty() && m_keys.contains(key.toCaseFolded());
}

void cProcessedItemList::Clear()
{
    m_text.clear();
    m_keys.clear();
    m_startsInsideKey = false;
    m_nextTrim = kTrimLimit;
    m_fileBytes = 0;
    m_fileEndsInExtraBreak = false;
    m_rewriteFile = false;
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
    if (m_text.size() < qMax(kTrimLimit, m_nextTrim))
        return;
    if (!m_listed.isEmpty() || !m_listedBefore.isEmpty()) {
        // Without this, the oldest keys would go whether or not their items are still there, and those
        // items would be captured a second time.
        while (m_text.size() >= kTrimLimit && dropKeysOfItemsGone()) {
        }
        m_nextTrim = m_text.size() >= kTrimLimit ? m_text.size() + m_text.size() / 4 : kTrimLimit;
        RebuildIndex();
        return;
    }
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

// Drops the oldest keys of items missing from the last listings, about a quarter of the text as a trim
// always has; False when none could go.
bool cProcessedItemList::dropKeysOfItemsGone()
{
    const qsizetype toDrop = roundHalfEven(m_text.size(), 4) - 1;
    QStringList lines = m_text.split(QLatin1Char('\n'));
    QString kept;
    kept.reserve(m_text.size());
    qsizetype dropped = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        const bool last = i == lines.size() - 1;
        QString key = line;
        if (key.endsWith(QLatin1Char('\r')))
            key.chop(1);
        const QString folded = key.toCaseFolded();
        // The tail of a key cut by an earlier trim, and a blank line, are no keys: they may go as well.
        const bool gone = (i == 0 && m_startsInsideKey) || key.isEmpty()
                          || (!m_listed.contains(folded) && !m_listedBefore.contains(folded));
        if (dropped < toDrop && gone && !last) {
            dropped += line.size() + 1;
            if (i == 0)
                m_startsInsideKey = false;
            continue;
        }
        kept += line;
        if (!last)
            kept += QLatin1Char('\n');
    }
    if (dropped == 0)
        return false;
    m_text = kept;
    return true;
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

void cProcessedItemList::WriteFile()
{
    if (m_fileName.isEmpty())
        return;
    // Written whole through a temporary file, so that a crash never leaves half a list behind.
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly))
        return;
    const QByteArray bytes = (m_text + kLineBreak).toUtf8();
    file.write(bytes);
    if (!file.commit())
        return;
    m_fileBytes = bytes.size();
    m_fileEndsInExtraBreak = true;
    m_rewriteFile = false;
}

// The file ends as a rewrite leaves it (the list, then one more CR LF): the new key goes in place of
// that last CR LF, followed by it again, so an add costs the key's own bytes. A kill during the write
// leaves at most a torn last line, which the next load passes over.
void cProcessedItemList::appendToFile(const QString &key)
{
    if (m_fileName.isEmpty())
        return;
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadWrite) || file.size() != m_fileBytes) {
        // Changed behind the list's back (or not to be opened): the list is written whole instead.
        file.close();
        WriteFile();
        return;
    }
    const qint64 position = m_fileBytes - (m_fileEndsInExtraBreak ? kLineBreak.size() : 0);
    const QByteArray bytes = (key + kLineBreak + kLineBreak).toUtf8();
    if (!file.seek(position) || file.write(bytes) != bytes.size() || !file.flush()) {
        file.close();
        WriteFile();
        return;
    }
    m_fileBytes = position + bytes.size();
    m_fileEndsInExtraBreak = true;
}
