/*
 * Reads and writes values and whole sections of INI files, working on an IniDocument. Reads go
 * through loadDocument and writes through editDocument, and both first ask whether this thread has
 * a batch open on the file. Without one they go straight to IniDocument::load and
 * IniDocument::edit. With one, a write changes the batch's document, which later reads see, and is
 * also kept as a function that commit() replays on the file.
 */
#include "IniFile.h"

#include "IniDocument.h"
#include "platform/text/LeadingDigits.h"

#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

namespace {

struct Names
{
    QString section;
    QString key;
    bool valid = false;
};

Names names(const QString &section, const QString &key)
{
    Names n{IniDocument::trimBlanks(section), IniDocument::trimBlanks(key)};
    n.valid = IniDocument::isSectionName(n.section) && IniDocument::isKeyName(n.key);
    return n;
}

// Strips one pair only, and only when both ends are the same quote: "a" gives a, while 'a" stays
// as it is. The size test keeps a lone quote, which is both the front and the back of its value.
QString unquote(const QString &value)
{
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

using Change = std::function<void(IniDocument &)>;

} // namespace

// The writes gathered by the open batch of this thread: the file, its document with the writes made so
// far (what reads of the file see), and the writes themselves, replayed on the file as it is at commit.
struct IniFile::Batch::State
{
    QString path;
    IniDocument::Load state = IniDocument::Load::Missing;
    IniDocument document;
    std::vector<Change> changes;
};

namespace {

using OpenBatch = IniFile::Batch::State;

// Points into the State owned by the open Batch. Being per thread, it hides a batch from other
// threads, so a batch must be committed and destroyed on the thread that opened it.
thread_local OpenBatch *openBatch = nullptr;

// Compares absolute paths, so a relative name of the batch's file finds the batch too. Symbolic
// links are not resolved: a link to the file counts as another file.
OpenBatch *batchFor(const QString &file)
{
    if (!openBatch || file.isEmpty() || QFileInfo(file).absoluteFilePath() != openBatch->path)
        return nullptr;
    return openBatch;
}

IniDocument::Load loadDocument(const QString &file, IniDocument &document)
{
    if (const OpenBatch *batch = batchFor(file)) {
        document = batch->document;
        // A batch whose deletions have emptied the document reports Missing, even if the file was
        // read at first; Failed is passed on.
        return batch->state == IniDocument::Load::Failed || !document.isEmpty() ? batch->state
                                                                                 : IniDocument::Load::Missing;
    }
    return IniDocument::load(file, document);
}

// True inside a batch means the change was gathered, not saved. The change then runs twice, now on
// the batch's document and again at commit on the file's, so it must hold copies of the caller's
// arguments, not references.
bool editDocument(const QString &file, Change change)
{
    if (OpenBatch *batch = batchFor(file)) {
        if (batch->state == IniDocument::Load::Failed)
            return false;
        change(batch->document);
        // The first write to a missing file makes the batch's document readable; without this,
        // readValue would return nothing for the keys just written.
        if (batch->state == IniDocument::Load::Missing && !batch->document.isEmpty())
            batch->state = IniDocument::Load::Read;
        batch->changes.push_back(std::move(change));
        return true;
    }
    return IniDocument::edit(file, change);
}

// The value as the profile functions return it, or nothing when the key is missing.
std::optional<QString> readValue(const QString &file, const QString &section, const QString &key)
{
    const Names n = names(section, key);
    if (!n.valid)
        return std::nullopt;
    IniDocument document;
    if (loadDocument(file, document) != IniDocument::Load::Read)
        return std::nullopt;
    const std::optional<QString> stored = document.storedValue(n.section, n.key);
    if (!stored)
        return std::nullopt;
    return unquote(*stored);
}

} // namespace

QString IniFile::readText(const QString &file, const QString &section, const QString &key,
                          const QString &defaultValue)
{
    return readValue(file, section, key).value_or(defaultValue);
}

int IniFile::readInt(const QString &file, const QString &section, const QString &key, int defaultValue)
{
    const std::optional<QString> value = readValue(file, section, key);
    if (!value || IniDocument::trimBlanks(*value).isEmpty())
        return defaultValue;
    // Clamped while still 64 bits wide, so that 3000000000 reads as 2147483647 instead of wrapping
    // to a negative number in the cast.
    return int(std::clamp(leadingDigits(*value), qint64(std::numeric_limits<int>::min()),
                          qint64(std::numeric_limits<int>::max())));
}

bool IniFile::writeText(const QString &file, const QString &section, const QString &key, const QString &value)
{
    const Names n = names(section, key);
    if (!n.valid || IniDocument::hasLineBreak(value))
        return false;
    return editDocument(file, [n, value](IniDocument &document) { document.setValue(n.section, n.key, value); });
}

bool IniFile::writeInt(const QString &file, const QString &section, const QString &key, int value)
{
    return writeText(file, section, key, QString::number(value));
}

// The comparison is exact, case included. Once the key is gone, readText with the same default
// gives the same text back.
bool IniFile::writeTextOrDelete(const QString &file, const QString &section, const QString &key,
                                const QString &value, const QString &defaultValue)
{
    if (value == defaultValue)
        return deleteKey(file, section, key);
    return writeText(file, section, key, value);
}

bool IniFile::writeIntOrDelete(const QString &file, const QString &section, const QString &key, int value,
                               int defaultValue)
{
    if (value == defaultValue)
        return deleteKey(file, section, key);
    return writeInt(file, section, key, value);
}

bool IniFile::deleteKey(const QString &file, const QString &section, const QString &key)
{
    const Names n = names(section, key);
    if (!n.valid)
        return false;
    return editDocument(file, [n](IniDocument &document) { document.removeKey(n.section, n.key); });
}

bool IniFile::deleteSection(const QString &file, const QString &section)
{
    const QString name = IniDocument::trimBlanks(section);
    if (!IniDocument::isSectionName(name))
        return false;
    return editDocument(file, [name](IniDocument &document) { document.removeSection(name); });
}

bool IniFile::sectionExists(const QString &file, const QString &section)
{
    const QString name = IniDocument::trimBlanks(section);
    IniDocument document;
    return IniDocument::isSectionName(name) && loadDocument(file, document) == IniDocument::Load::Read
           && document.hasSection(name);
}

bool IniFile::keyExists(const QString &file, const QString &section, const QString &key)
{
    return readValue(file, section, key).has_value();
}

QStringList IniFile::sectionNames(const QString &file)
{
    IniDocument document;
    loadDocument(file, document);
    return document.sectionNames();
}

QStringList IniFile::keyNames(const QString &file, const QString &section)
{
    IniDocument document;
    loadDocument(file, document);
    return document.keyNames(IniDocument::trimBlanks(section));
}

QStringList IniFile::sectionLines(const QString &file, const QString &section)
{
    IniDocument document;
    loadDocument(file, document);
    return document.sectionLines(IniDocument::trimBlanks(section));
}

bool IniFile::writeSection(const QString &file, const QString &section, const QStringList &lines)
{
    const QString name = IniDocument::trimBlanks(section);
    if (!IniDocument::isSectionName(name))
        return false;
    // All lines are checked before the edit, so one bad line leaves the section as it was. A line
    // such as "  [b]" would be read back as another section's header.
    for (const QString &line : lines) {
        if (IniDocument::hasLineBreak(line) || IniDocument::trimBlanks(line).startsWith(u'['))
            return false;
    }
    return editDocument(file, [name, lines](IniDocument &document) { document.replaceSection(name, lines); });
}

void IniFile::clearCache()
{
    IniDocument::clearCache();
}

IniFile::Batch::Batch(const QString &file)
{
    if (openBatch || file.isEmpty())
        return;   // a batch inside another one writes through the outer one (or, for another file, directly)
    m_batch = std::make_unique<State>();
    m_batch->path = QFileInfo(file).absoluteFilePath();
    // A failed load still opens the batch: editDocument then refuses its writes and commit()
    // returns false.
    m_batch->state = IniDocument::load(m_batch->path, m_batch->document);
    openBatch = m_batch.get();
}

// m_batch is null for a nested batch and after commit(), so neither closes a batch that is still
// open. The pointer is cleared before the member frees its State.
IniFile::Batch::~Batch()
{
    if (m_batch)
        openBatch = nullptr;
}

bool IniFile::Batch::commit()
{
    if (!m_batch)
        return true;
    // Taking the State out and clearing openBatch first closes the batch whatever follows: later
    // calls go to the file itself, and a failed commit cannot be repeated.
    const std::unique_ptr<State> batch = std::move(m_batch);
    openBatch = nullptr;
    if (batch->state == IniDocument::Load::Failed)
        return false;
    if (batch->changes.empty())
        return true;
    // Replayed on the file as it is now, under its lock: another program's write meanwhile is kept.
    return IniDocument::edit(batch->path, [&batch](IniDocument &document) {
        for (const Change &change : batch->changes)
            change(document);
    });
}

} // namespace platform
