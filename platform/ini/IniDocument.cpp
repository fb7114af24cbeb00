#include "IniDocument.h"

#include "platform/text/AnsiText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <sys/stat.h>

namespace platform {

namespace {

// How long a write waits for another program that is writing the same file.
constexpr int kLockWaitMs = 5000;
// The cache holds only what a program is working with; past this it starts again.
constexpr int kCacheLimit = 256;

const QByteArray kBom("\xEF\xBB\xBF");
// Every line shares one of these for its end instead of holding a copy.
const QByteArray kCrLf("\r\n");
const QByteArray kLf("\n");

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Files are UTF-8; a line that is not (written by an older program in the ANSI code page) is read as
// ANSI rather than turned into replacement characters. A U+FEFF at the start of a name or value is a
// character of it: the decoder must not take it for a byte order mark and drop it.
bool isAscii(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (uchar(c) >= 0x80)
            return false;
    }
    return true;
}

// The part of bytes without the blanks at either end.
QByteArrayView trimmedBlanks(QByteArrayView bytes)
{
    qsizetype start = 0;
    qsizetype end = bytes.size();
    while (start < end && isBlank(bytes[start]))
        ++start;
    while (end > start && isBlank(bytes[end - 1]))
        --end;
    return bytes.sliced(start, end - start);
}

std::optional<QString> fromUtf8(QByteArrayView bytes)
{
    // Most lines are ASCII, which is UTF-8 as it stands: no decoder is needed to know it.
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString decoded = utf8.decode(bytes);
    if (utf8.hasError())
        return std::nullopt;
    return decoded;
}

// A file is the same as when it was parsed while these stay the same. The inode catches a file replaced
// by a rename, which is how this code and most editors save.
struct Stamp
{
    qint64 size = -1;
    qint64 modifiedNs = 0;
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const Stamp &) const = default;
};

Stamp stampOf(const struct stat &info)
{
    return {qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
            quint64(info.st_dev), quint64(info.st_ino)};
}

struct CacheEntry
{
    Stamp stamp;
    IniDocument document;
};

struct Cache
{
    QMutex mutex;
    QHash<QString, CacheEntry> entries;
    // Threads of one process take turns at writing; the lock file keeps other processes apart.
    QMutex editing;
};

Cache &cache()
{
    static Cache instance;
    return instance;
}

std::atomic<quint64> savedFiles{0};

void remember(const QString &path, const Stamp &stamp, const IniDocument &document)
{
    Cache &c = cache();
    QMutexLocker locker(&c.mutex);
    if (c.entries.size() >= kCacheLimit && !c.entries.contains(path))
        c.entries.clear();
    c.entries.insert(path, {stamp, document});
}

void forget(const QString &path)
{
    Cache &c = cache();
    QMutexLocker locker(&c.mutex);
    c.entries.remove(path);
}

// Takes a file's entry out of the cache; its stamp, when there was one.
std::optional<Stamp> takeCached(const QString &path)
{
    Cache &c = cache();
    QMutexLocker locker(&c.mutex);
    const auto found = c.entries.find(path);
    if (found == c.entries.end())
        return std::nullopt;
    const Stamp stamp = found->stamp;
    c.entries.erase(found);
    return stamp;
}

} // namespace

QString IniDocument::trimBlanks(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text[start]))
        ++start;
    while (end > start && isBlank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

QString IniDocument::fold(const QString &name)
{
    return name.toCaseFolded();
}

bool IniDocument::hasLineBreak(const QString &text)
{
    // One pass: a section written anew asks this of every one of its lines.
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c == u'\r' || c == u'\n'; });
}

bool IniDocument::isSectionName(const QString &name)
{
    return !name.isEmpty() && !name.contains(u']') && !hasLineBreak(name);
}

bool IniDocument::isKeyName(const QString &name)
{
    return !name.isEmpty() && !name.contains(u'=') && !hasLineBreak(name) && name[0] != u'['
           && name[0] != u';' && name[0] != u'#';
}

IniDocument::Load IniDocument::load(const QString &file, IniDocument &document)
{
    document = IniDocument();
    if (file.isEmpty())
        return Load::Missing;
    const QString path = QFileInfo(file).absoluteFilePath();
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        const int error = errno;
        forget(path);
        return error == ENOENT || error == ENOTDIR ? Load::Missing : Load::Failed;
    }
    if (!S_ISREG(info.st_mode))
        return Load::Failed;
    const Stamp stamp = stampOf(info);
    {
        Cache &c = cache();
        QMutexLocker locker(&c.mutex);
        const auto found = c.entries.find(path);
        if (found != c.entries.end() && found->stamp == stamp) {
            // A document saved after a change of many lines is indexed by the first read that needs it.
            found->document.ensureIndex();
            document = found->document;
            return Load::Read;
        }
    }
    // The stamp is taken before reading: should the file change meanwhile, the next read sees a new stamp.
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return Load::Failed;
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return Load::Failed;
    document = parse(bytes);
    document.ensureIndex();
    remember(path, stamp, document);
    return Load::Read;
}

bool IniDocument::edit(const QString &file, const std::function<void(IniDocument &)> &change)
{
    if (file.isEmpty())
        return false;
    const QString path = QFileInfo(file).absoluteFilePath();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        // Deleting from a file that is not there creates nothing, not even its folder.
        IniDocument probe;
        change(probe);
        if (probe.isEmpty())
            return true;
        if (!QDir().mkpath(folder))
            return false;
    }

    QMutexLocker editing(&cache().editing);
    QLockFile lock(path + ".lock");
    if (!lock.tryLock(kLockWaitMs))
        return false;
    IniDocument document;
    const Load state = load(path, document);
    if (state == Load::Failed)
        return false;
    // Out of the cache while it changes, so the change works on the only copy instead of copying a
    // large file's lines first; it goes back in below.
    const std::optional<Stamp> stamp = takeCached(path);
    const quint64 before = document.m_revision;
    change(document);
    if (document.m_revision == before && (state == Load::Read || document.isEmpty())) {
        if (stamp)
            remember(path, *stamp, document);
        return true;
    }
    const QByteArray after = document.bytes();

    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(after) != after.size() || !out.commit()) {
        forget(path);
        return false;
    }
    ++savedFiles;
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) == 0)
        remember(path, stampOf(info), document);
    else
        forget(path);
    return true;
}

void IniDocument::clearCache()
{
    Cache &c = cache();
    QMutexLocker locker(&c.mutex);
    c.entries.clear();
    ++savedFiles;
}

quint64 IniDocument::savedCount()
{
    return savedFiles;
}

IniDocument IniDocument::parse(const QByteArray &bytes)
{
    IniDocument document;
    qsizetype pos = 0;
    if (bytes.startsWith(kBom)) {
        document.m_bom = true;
        pos = kBom.size();
    }
    document.m_lines.reserve(std::count(bytes.cbegin(), bytes.cend(), '\n') + 1);
    while (pos < bytes.size()) {
        const qsizetype newline = bytes.indexOf('\n', pos);
        qsizetype length = (newline < 0 ? bytes.size() : newline) - pos;
        QByteArray end;
        if (newline >= 0) {
            end = kLf;
            if (length > 0 && bytes[pos + length - 1] == '\r') {
                --length;
                end = kCrLf;
            }
        }
        document.m_lines.append(parseLine(bytes.mid(pos, length), end));
        pos = newline < 0 ? bytes.size() : newline + 1;
    }
    return document;
}

QByteArray IniDocument::bytes() const
{
    qsizetype size = kBom.size();
    for (const Line &line : m_lines)
        size += line.text.size() + line.end.size();
    // A first line that begins with U+FEFF gets a byte order mark in front, so that reading the file
    // takes the mark away and leaves the character.
    const bool bom = m_bom || (!m_lines.isEmpty() && m_lines.first().text.startsWith(kBom));
    if (!bom)
        size -= kBom.size();
    QByteArray out(size, Qt::Uninitialized);
    char *at = out.data();
    const auto put = [&at](const QByteArray &bytes) {
        std::memcpy(at, bytes.constData(), size_t(bytes.size()));
        at += bytes.size();
    };
    if (bom)
        put(kBom);
    for (const Line &line : m_lines) {
        put(line.text);
        put(line.end);
    }
    return out;
}

QString IniDocument::decode(const Line &line, QByteArrayView bytes)
{
    if (!line.utf8)
        return fromAnsi(bytes.toByteArray());
    // The line as a whole was found to be UTF-8 (or ASCII), so any part of it cut at ASCII bytes is too.
    return isAscii(bytes) ? QString::fromLatin1(bytes) : fromUtf8(bytes).value_or(QString());
}

QString IniDocument::nameOf(const Line &line)
{
    return decode(line, QByteArrayView(line.text).sliced(line.nameStart, line.nameEnd - line.nameStart));
}

QString IniDocument::foldedNameOf(const Line &line)
{
    const QByteArrayView name = QByteArrayView(line.text).sliced(line.nameStart, line.nameEnd - line.nameStart);
    if (!isAscii(name))
        return fold(decode(line, name));
    // Folding ASCII is lower-casing it, done here without a text in between.
    QString folded(name.size(), Qt::Uninitialized);
    QChar *out = folded.data();
    for (const char c : name)
        *out++ = QLatin1Char(c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c);
    return folded;
}

namespace {

// FNV-1a over the UTF-16 units of a folded name: the same for a name read from a line and one given as text.
quint64 foldedHash(QStringView folded)
{
    quint64 hash = 14695981039346656037ull;
    for (const QChar c : folded)
        hash = (hash ^ c.unicode()) * 1099511628211ull;
    return hash;
}

void addFirst(QHash<quint64, int> &firstKey, quint64 hash, int line)
{
    if (!firstKey.contains(hash))
        firstKey.insert(hash, line);
}

} // namespace

quint64 IniDocument::foldedHashOf(const Line &line)
{
    const QByteArrayView name = QByteArrayView(line.text).sliced(line.nameStart, line.nameEnd - line.nameStart);
    if (!isAscii(name))
        return foldedHash(foldedNameOf(line));
    // An ASCII name is hashed as it is lowered, without a text of its own.
    quint64 hash = 14695981039346656037ull;
    for (const char c : name)
        hash = (hash ^ quint64(uchar(c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c))) * 1099511628211ull;
    return hash;
}

bool IniDocument::nameIs(const Line &line, QStringView folded)
{
    const QByteArrayView name = QByteArrayView(line.text).sliced(line.nameStart, line.nameEnd - line.nameStart);
    if (!isAscii(name))
        return foldedNameOf(line) == folded;
    if (name.size() != folded.size())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (folded[i].unicode() != char16_t(uchar(c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c)))
            return false;
    }
    return true;
}

int IniDocument::firstKeyLine(const SectionIndex &index, const QString &foldedKey) const
{
    const auto found = index.firstKey.constFind(foldedHash(foldedKey));
    if (found == index.firstKey.constEnd())
        return -1;
    if (nameIs(m_lines[*found], foldedKey))
        return *found;
    // Another name with the same hash holds the entry: the key's first line is looked for in the section.
    for (int line : index.keyLines) {
        if (nameIs(m_lines[line], foldedKey))
            return line;
    }
    return -1;
}

QString IniDocument::valueOf(const Line &line)
{
    if (line.kind != Kind::Key)
        return QString();
    return decode(line, trimmedBlanks(QByteArrayView(line.text).sliced(line.valueStart)));
}

IniDocument::Line IniDocument::parseLine(const QByteArray &text, const QByteArray &end)
{
    Line line;
    line.text = text;
    line.end = end;   // one of the shared ends, as every caller hands over
    line.utf8 = isAscii(text) || fromUtf8(text).has_value();

    qsizetype i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    if (i == text.size()) {
        line.kind = Kind::Blank;
        return line;
    }
    const char first = text[i];
    if (first == '[') {
        qsizetype start = i + 1;
        qsizetype end = text.indexOf(']', start);
        if (end < 0)
            end = text.size();
        while (start < end && isBlank(text[start]))
            ++start;
        while (end > start && isBlank(text[end - 1]))
            --end;
        line.kind = Kind::Section;
        line.nameStart = int(start);
        line.nameEnd = int(end);
        return line;
    }
    if (first == ';' || first == '#') {
        line.kind = Kind::Comment;
        return line;
    }
    const qsizetype equals = text.indexOf('=', i);
    if (equals < 0)
        return line;
    qsizetype nameEnd = equals;
    while (nameEnd > i && isBlank(text[nameEnd - 1]))
        --nameEnd;
    if (nameEnd == i)
        return line;
    qsizetype start = equals + 1;
    while (start < text.size() && isBlank(text[start]))
        ++start;
    line.kind = Kind::Key;
    line.nameStart = int(i);
    line.nameEnd = int(nameEnd);
    line.equals = int(equals);
    line.valueStart = int(start);
    return line;
}

void IniDocument::ensureIndex() const
{
    if (!m_indexStale)
        return;
    m_indexStale = false;
    m_sections.clear();
    m_sectionOrder.clear();
    // The section being read; taken anew at every header, as adding a section may move the others.
    SectionIndex *current = nullptr;
    for (int i = 0; i < int(m_lines.size()); ++i) {
        const Line &line = m_lines[i];
        if (line.kind == Kind::Section) {
            const QString folded = foldedNameOf(line);
            if (!m_sections.contains(folded))
                m_sectionOrder.append(folded);
            current = &m_sections[folded];
            current->headers.append(i);
        } else if (line.kind == Kind::Key && current) {
            current->keyLines.append(i);
            // A later line of a name (or of another name with the same hash) leaves the first one's entry.
            addFirst(current->firstKey, foldedHashOf(line), i);
        }
    }
}

QByteArray IniDocument::lineEnd() const
{
    // New lines follow the file's own convention; a new file gets CR LF, as the profile functions write.
    for (const Line &line : m_lines) {
        if (!line.end.isEmpty())
            return line.end;
    }
    return kCrLf;
}

void IniDocument::ensureEndAt(int line)
{
    if (line >= 0 && line < m_lines.size() && m_lines[line].end.isEmpty())
        m_lines[line].end = lineEnd();
}

int IniDocument::blockEnd(int header) const
{
    int i = header + 1;
    while (i < m_lines.size() && m_lines[i].kind != Kind::Section)
        ++i;
    return i;
}

const IniDocument::SectionIndex *IniDocument::find(const QString &section) const
{
    ensureIndex();
    const auto found = m_sections.constFind(fold(section));
    return found == m_sections.constEnd() ? nullptr : &*found;
}

IniDocument::Line IniDocument::makeLine(const QString &text) const
{
    return parseLine(text.toUtf8(), lineEnd());
}

std::optional<QString> IniDocument::storedValue(const QString &section, const QString &key) const
{
    const SectionIndex *index = find(section);
    if (!index)
        return std::nullopt;
    const int line = firstKeyLine(*index, fold(key));
    if (line < 0)
        return std::nullopt;
    return valueOf(m_lines[line]);
}

bool IniDocument::hasSection(const QString &section) const
{
    return find(section) != nullptr;
}

QStringList IniDocument::sectionNames() const
{
    QStringList names;
    ensureIndex();
    for (const QString &folded : m_sectionOrder) {
        const QString name = nameOf(m_lines[m_sections[folded].headers.first()]);
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

QStringList IniDocument::keyNames(const QString &section) const
{
    QStringList names;
    const SectionIndex *index = find(section);
    if (!index)
        return names;
    for (int line : index->keyLines) {
        if (firstKeyLine(*index, foldedNameOf(m_lines[line])) == line)
            names.append(nameOf(m_lines[line]));
    }
    return names;
}

QStringList IniDocument::sectionLines(const QString &section) const
{
    QStringList lines;
    const SectionIndex *index = find(section);
    if (!index)
        return lines;
    for (int header : index->headers) {
        const int end = blockEnd(header);
        for (int i = header + 1; i < end; ++i) {
            const Line &line = m_lines[i];
            if (line.kind == Kind::Key || line.kind == Kind::Other)
                lines.append(decode(line, trimmedBlanks(line.text)));
        }
    }
    return lines;
}

void IniDocument::setValue(const QString &section, const QString &key, const QString &value)
{
    const SectionIndex *index = find(section);
    if (!index) {
        ++m_revision;
        if (!m_lines.isEmpty())
            ensureEndAt(int(m_lines.size()) - 1);
        m_lines.append(makeLine('[' + section + ']'));
        m_lines.append(makeLine(key + '=' + value));
        dropIndex();
        return;
    }

    const QString foldedKey = fold(key);
    const int found = firstKeyLine(*index, foldedKey);
    if (found >= 0) {
        // The key keeps its own spelling, indent and spacing around "="; only the value changes.
        if (valueOf(m_lines.at(found)) == value)
            return;
        ++m_revision;
        Line &line = m_lines[found];
        QByteArray head = line.text.left(value.isEmpty() ? line.equals + 1 : line.valueStart);
        if (!line.utf8)
            head = fromAnsi(head).toUtf8();
        line = parseLine(head + value.toUtf8(), line.end);
        return;
    }

    // A new key goes after the last key line of the section's first block, so comments and blank lines
    // that close the section stay below it.
    const int header = index->headers.first();
    const int end = blockEnd(header);
    int at = header + 1;
    for (int line : index->keyLines) {
        if (line > header && line < end)
            at = line + 1;
    }
    const Line added = makeLine(key + '=' + value);
    ++m_revision;
    ensureEndAt(at - 1);
    m_lines.insert(at, added);
    // The index follows the one new line instead of being built again: a save into a large file costs
    // about one pass over its lines.
    const QString folded = fold(section);
    shiftIndex(at, 1);
    SectionIndex &own = m_sections[folded];
    own.keyLines.insert(std::lower_bound(own.keyLines.begin(), own.keyLines.end(), at), at);
    addFirst(own.firstKey, foldedHash(foldedKey), at);
}

void IniDocument::shiftIndex(int line, int delta)
{
    for (SectionIndex &index : m_sections) {
        for (int &header : index.headers) {
            if (header >= line)
                header += delta;
        }
        for (int &keyLine : index.keyLines) {
            if (keyLine >= line)
                keyLine += delta;
        }
        for (auto it = index.firstKey.begin(); it != index.firstKey.end(); ++it) {
            if (it.value() >= line)
                it.value() += delta;
        }
    }
}

void IniDocument::removeLines(const QList<bool> &drop)
{
    QList<Line> kept;
    kept.reserve(m_lines.size());
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (!drop[i])
            kept.append(std::move(m_lines[i]));
    }
    m_lines = std::move(kept);
}

void IniDocument::removeKey(const QString &section, const QString &key)
{
    const SectionIndex *index = find(section);
    if (!index)
        return;
    const QString folded = fold(key);
    QList<bool> drop(m_lines.size(), false);
    for (int line : index->keyLines) {
        if (nameIs(m_lines[line], folded))
            drop[line] = true;
    }
    if (!drop.contains(true))
        return;
    ++m_revision;
    removeLines(drop);
    dropIndex();
}

void IniDocument::removeSection(const QString &section)
{
    const SectionIndex *index = find(section);
    if (!index)
        return;
    ++m_revision;
    QList<bool> drop(m_lines.size(), false);
    for (int header : index->headers) {
        const int end = blockEnd(header);
        for (int i = header; i < end; ++i)
            drop[i] = true;
    }
    removeLines(drop);
    dropIndex();
}

void IniDocument::replaceSection(const QString &section, const QStringList &lines)
{
    const SectionIndex *index = find(section);
    const QByteArray end = lineEnd();
    if (index && index->headers.size() == 1) {
        // One block: its lines are swapped for the new ones in place, the old ones taken out first so
        // that the new ones take their memory; the blank lines that close the block stay.
        const int header = index->headers.first();
        int last = blockEnd(header);
        while (last > header + 1 && m_lines.at(last - 1).kind == Kind::Blank)
            --last;
        // Each new line is converted once, for the comparison and for its line alike.
        QList<QByteArray> texts;
        texts.reserve(lines.size());
        for (const QString &text : lines)
            texts.append(text.toUtf8());
        bool same = last - header - 1 == texts.size();
        for (qsizetype i = 0; same && i < texts.size(); ++i) {
            const Line &line = m_lines.at(header + 1 + i);
            same = line.end == end && line.text == texts.at(i);
        }
        if (same)
            return;   // already these lines: nothing changes
        ++m_revision;
        if (!lines.isEmpty())
            ensureEndAt(header);
        m_lines.remove(header + 1, last - header - 1);
        m_lines.insert(header + 1, texts.size(), Line());
        for (qsizetype i = 0; i < texts.size(); ++i)
            m_lines[header + 1 + i] = parseLine(std::move(texts[i]), end);
        dropIndex();
        return;
    }

    QList<Line> added;
    added.reserve(lines.size());
    for (const QString &text : lines)
        added.append(parseLine(text.toUtf8(), end));
    if (!index) {
        ++m_revision;
        if (!m_lines.isEmpty())
            ensureEndAt(int(m_lines.size()) - 1);
        m_lines.append(makeLine('[' + section + ']'));
        m_lines.append(added);
        dropIndex();
        return;
    }

    // The first block keeps its header and the blank lines that close it; its other lines and every
    // later block of the section go. The file is built anew once, so the work grows with its size.
    const int header = index->headers.first();
    ++m_revision;
    QList<bool> drop(m_lines.size(), false);
    for (qsizetype i = 1; i < index->headers.size(); ++i) {
        const int blockLast = blockEnd(index->headers[i]);
        for (int k = index->headers[i]; k < blockLast; ++k)
            drop[k] = true;
    }
    int keep = blockEnd(header);
    while (keep > header + 1 && m_lines[keep - 1].kind == Kind::Blank)
        --keep;
    for (int k = header + 1; k < keep; ++k)
        drop[k] = true;
    if (!added.isEmpty())
        ensureEndAt(header);

    QList<Line> rebuilt;
    rebuilt.reserve(m_lines.size() + added.size());
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (!drop[i])
            rebuilt.append(std::move(m_lines[i]));
        if (i == header)
            rebuilt.append(std::move(added));
    }
    m_lines = std::move(rebuilt);
    dropIndex();
}

} // namespace platform
