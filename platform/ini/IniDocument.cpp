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
#include <cerrno>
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
std::optional<QString> fromUtf8(const QByteArray &bytes)
{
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
    return text.contains(u'\r') || text.contains(u'\n');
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
        const auto found = c.entries.constFind(path);
        if (found != c.entries.constEnd() && found->stamp == stamp) {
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
}

IniDocument IniDocument::parse(const QByteArray &bytes)
{
    IniDocument document;
    qsizetype pos = 0;
    if (bytes.startsWith(kBom)) {
        document.m_bom = true;
        pos = kBom.size();
    }
    while (pos < bytes.size()) {
        const qsizetype newline = bytes.indexOf('\n', pos);
        QByteArray text;
        QByteArray end;
        if (newline < 0) {
            text = bytes.mid(pos);
            pos = bytes.size();
        } else {
            text = bytes.mid(pos, newline - pos);
            end = "\n";
            pos = newline + 1;
            if (text.endsWith('\r')) {
                text.chop(1);
                end = "\r\n";
            }
        }
        document.m_lines.append(parseLine(text, end));
    }
    document.reindex();
    return document;
}

QByteArray IniDocument::bytes() const
{
    qsizetype size = kBom.size();
    for (const Line &line : m_lines)
        size += line.text.size() + line.end.size();
    QByteArray out;
    out.reserve(size);
    // A first line that begins with U+FEFF gets a byte order mark in front, so that reading the file
    // takes the mark away and leaves the character.
    if (m_bom || (!m_lines.isEmpty() && m_lines.first().text.startsWith(kBom)))
        out += kBom;
    for (const Line &line : m_lines) {
        out += line.text;
        out += line.end;
    }
    return out;
}

QString IniDocument::decode(const Line &line, const QByteArray &bytes)
{
    return line.utf8 ? fromUtf8(bytes).value_or(QString()) : fromAnsi(bytes);
}

IniDocument::Line IniDocument::parseLine(const QByteArray &text, const QByteArray &end)
{
    Line line;
    line.text = text;
    line.end = end;
    line.utf8 = fromUtf8(text).has_value();

    qsizetype i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    if (i == text.size()) {
        line.kind = Kind::Blank;
        return line;
    }
    const char first = text[i];
    if (first == '[') {
        const qsizetype close = text.indexOf(']', i + 1);
        const QByteArray inner = close < 0 ? text.mid(i + 1) : text.mid(i + 1, close - i - 1);
        line.kind = Kind::Section;
        line.name = trimBlanks(decode(line, inner));
        return line;
    }
    if (first == ';' || first == '#') {
        line.kind = Kind::Comment;
        return line;
    }
    const qsizetype equals = text.indexOf('=', i);
    if (equals < 0)
        return line;
    line.name = trimBlanks(decode(line, text.mid(i, equals - i)));
    if (line.name.isEmpty())
        return line;
    qsizetype start = equals + 1;
    while (start < text.size() && isBlank(text[start]))
        ++start;
    line.kind = Kind::Key;
    line.equals = int(equals);
    line.valueStart = int(start);
    line.value = trimBlanks(decode(line, text.mid(start)));
    return line;
}

void IniDocument::reindex()
{
    m_sections.clear();
    m_sectionOrder.clear();
    QString current;
    bool inSection = false;
    for (int i = 0; i < m_lines.size(); ++i) {
        const Line &line = m_lines[i];
        if (line.kind == Kind::Section) {
            current = fold(line.name);
            inSection = true;
            if (!m_sections.contains(current))
                m_sectionOrder.append(current);
            m_sections[current].headers.append(i);
        } else if (line.kind == Kind::Key && inSection) {
            SectionIndex &index = m_sections[current];
            index.keyLines.append(i);
            const QString key = fold(line.name);
            if (!index.firstKey.contains(key))
                index.firstKey.insert(key, i);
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
    return "\r\n";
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
    const auto found = index->firstKey.constFind(fold(key));
    if (found == index->firstKey.constEnd())
        return std::nullopt;
    return m_lines[*found].value;
}

bool IniDocument::hasSection(const QString &section) const
{
    return find(section) != nullptr;
}

bool IniDocument::hasKey(const QString &section, const QString &key) const
{
    return storedValue(section, key).has_value();
}

QStringList IniDocument::sectionNames() const
{
    QStringList names;
    for (const QString &folded : m_sectionOrder) {
        const QString &name = m_lines[m_sections[folded].headers.first()].name;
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
        if (index->firstKey.value(fold(m_lines[line].name)) == line)
            names.append(m_lines[line].name);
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
                lines.append(trimBlanks(decode(line, line.text)));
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
        reindex();
        return;
    }

    const auto found = index->firstKey.constFind(fold(key));
    if (found != index->firstKey.constEnd()) {
        // The key keeps its own spelling, indent and spacing around "="; only the value changes.
        if (m_lines.at(*found).value == value)
            return;
        ++m_revision;
        Line &line = m_lines[*found];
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
    own.firstKey.insert(fold(key), at);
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
            kept.append(m_lines[i]);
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
        if (fold(m_lines[line].name) == folded)
            drop[line] = true;
    }
    if (!drop.contains(true))
        return;
    ++m_revision;
    removeLines(drop);
    reindex();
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
    reindex();
}

void IniDocument::replaceSection(const QString &section, const QStringList &lines)
{
    QList<Line> added;
    for (const QString &text : lines)
        added.append(makeLine(text));

    const SectionIndex *index = find(section);
    if (!index) {
        ++m_revision;
        if (!m_lines.isEmpty())
            ensureEndAt(int(m_lines.size()) - 1);
        m_lines.append(makeLine('[' + section + ']'));
        m_lines.append(added);
        reindex();
        return;
    }

    // The first block keeps its header and the blank lines that close it; its other lines and every
    // later block of the section go. The file is built anew once, so the work grows with its size.
    const int header = index->headers.first();
    if (index->headers.size() == 1) {
        int last = blockEnd(header);
        while (last > header + 1 && m_lines.at(last - 1).kind == Kind::Blank)
            --last;
        bool same = last - header - 1 == added.size();
        for (qsizetype i = 0; same && i < added.size(); ++i) {
            const Line &line = m_lines.at(header + 1 + i);
            same = line.text == added.at(i).text && line.end == added.at(i).end;
        }
        if (same)
            return;   // already these lines: nothing changes
    }
    ++m_revision;
    QList<bool> drop(m_lines.size(), false);
    for (qsizetype i = 1; i < index->headers.size(); ++i) {
        const int end = blockEnd(index->headers[i]);
        for (int k = index->headers[i]; k < end; ++k)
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
            rebuilt.append(m_lines[i]);
        if (i == header)
            rebuilt.append(added);
    }
    m_lines = std::move(rebuilt);
    reindex();
}

} // namespace platform
