/*
 * Keeps registry-style keys and values in one INI file per hive, with the key path as the section
 * name. Value reads go through readStored, which loads the file anew, finds the value and undoes
 * its quoting; writes end in writeText, which quotes where needed. Numbers and lists are laid over
 * that text form. Sub-keys are not nested in the file but are sections with longer names, so work
 * on whole keys compares section names element by element with isWithin. No state is held here
 * between calls.
 */
#include "Registry.h"
#include "platform/paths/QuensorHome.h"

#include "platform/ini/IniDocument.h"
#include "platform/ini/IniFile.h"


#include <optional>

namespace platform {

namespace {

// A key path as its elements, without the empty ones that doubled or trailing backslashes make.
QStringList elements(const QString &key)
{
    return key.split(u'\\', Qt::SkipEmptyParts);
}

// Gives a path one spelling: "A\\B\" becomes "A\B", so reads and writes given either form reach
// the same section.
QString section(const QString &key)
{
    return elements(key).join(u'\\');
}

// True when the section names the key itself (or, with strict, only one of its sub-keys).
bool isWithin(const QStringList &sectionPath, const QStringList &keyPath, bool strict)
{
    if (sectionPath.size() < keyPath.size() + (strict ? 1 : 0))
        return false;
    // Whole elements are compared, not leading characters, so "A\BC" is not within "A\B". With an
    // empty keyPath the loop does nothing and every section matches, unless strict asks for at
    // least one element.
    for (qsizetype i = 0; i < keyPath.size(); ++i) {
        if (IniDocument::fold(sectionPath[i]) != IniDocument::fold(keyPath[i]))
            return false;
    }
    return true;
}

// Values are kept whole although the INI reader trims blanks and cannot hold line breaks: a value that
// would not survive as it stands is stored in double quotes with backslash escapes. A plain stored value
// never starts with a double quote, so the two forms cannot be confused.
bool storesPlain(const QString &value)
{
    // Tested first because front() and back() below need a non-empty text.
    if (value.isEmpty())
        return true;
    if (value.front() == u' ' || value.front() == u'\t' || value.back() == u' ' || value.back() == u'\t'
        || value.front() == u'"')
        return false;
    for (QChar c : value) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    // A backslash alone does not call for quotes: decode leaves text without a leading quote as it
    // is, so C:\new comes back whole and its \n is not taken for a line break.
    return true;
}

// A blank, "a", a line break and "b" are stored as " a\nb" with the quotes around them; character
// 1 becomes \x01. The padding to two digits matters, since decode takes exactly two after \x.
QString encode(const QString &value)
{
    if (storesPlain(value))
        return value;
    QString out = QStringLiteral("\"");
    for (QChar c : value) {
        switch (c.unicode()) {
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'"': out += QStringLiteral("\\\""); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar(u'0'));
            else
                out += c;
        }
    }
    return out + u'"';
}

QString decode(const QString &stored)
{
    // Text not wrapped in quotes, a lone quote included, is a plain value and comes back
    // unchanged.
    if (stored.size() < 2 || stored.front() != u'"' || stored.back() != u'"')
        return stored;
    const QString inner = stored.mid(1, stored.size() - 2);
    QString out;
    for (qsizetype i = 0; i < inner.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (inner[i] != u'\\' || i + 1 == inner.size()) {
            out += inner[i];
            continue;
        }
        const QChar next = inner[++i];
        switch (next.unicode()) {
        case u'n': out += u'\n'; break;
        case u'r': out += u'\r'; break;
        case u't': out += u'\t'; break;
        case u'x': {
            bool ok = false;
            const int code = inner.mid(i + 1, 2).toInt(&ok, 16);
            // Here i stands on the x, so both digits must lie at i + 1 and i + 2. If they do not,
            // or are not hexadecimal, \x is kept as typed.
            if (ok && i + 2 < inner.size()) {
                out += QChar(code);
                i += 2;
            } else {
                out += u'\\';
                out += next;
            }
            break;
        }
        default: out += next;   // \\ and \" and anything a hand edit put there
        }
    }
    return out;
}

// Gives nullopt alike for a path or name that IniDocument rejects, a file that was not read and a
// missing value. A value that is present but empty is an engaged empty text, so callers can tell
// it from a missing one.
std::optional<QString> readStored(Hive hive, const QString &key, const QString &name)
{
    const QString valueName = IniDocument::trimBlanks(name);
    const QString path = section(key);
    if (!IniDocument::isSectionName(path) || !IniDocument::isKeyName(valueName))
        return std::nullopt;
    IniDocument document;
    if (IniDocument::load(Registry::hiveFile(hive), document) != IniDocument::Load::Read)
        return std::nullopt;
    const std::optional<QString> stored = document.storedValue(path, valueName);
    if (!stored)
        return std::nullopt;
    return decode(*stored);
}

} // namespace

QString Registry::readText(Hive hive, const QString &key, const QString &name, const QString &defaultValue)
{
    return readStored(hive, key, name).value_or(defaultValue);
}

qint64 Registry::readNumber(Hive hive, const QString &key, const QString &name, qint64 defaultValue)
{
    const std::optional<QString> text = readStored(hive, key, name);
    if (!text)
        return defaultValue;
    // Text that is not wholly a decimal number, or does not fit 64 bits, reads as the default:
    // "12x" does not give 12.
    bool ok = false;
    const qint64 number = IniDocument::trimBlanks(*text).toLongLong(&ok);
    return ok ? number : defaultValue;
}

bool Registry::writeText(Hive hive, const QString &key, const QString &name, const QString &value)
{
    return IniFile::writeText(hiveFile(hive), section(key), name, encode(value));
}

bool Registry::writeNumber(Hive hive, const QString &key, const QString &name, qint64 value)
{
    return writeText(hive, key, name, QString::number(value));
}

QStringList Registry::readList(Hive hive, const QString &key, const QString &name, const QStringList &defaultValue)
{
    const std::optional<QString> text = readStored(hive, key, name);
    if (!text)
        return defaultValue;
    // Splitting an empty text would give a list of one empty item, not an empty list.
    if (text->isEmpty())
        return {};
    return text->split(u'\n');
}

bool Registry::writeList(Hive hive, const QString &key, const QString &name, const QStringList &value)
{
    for (const QString &item : value) {
        // An item with a line break would read back as two items, so the whole list is refused
        // before anything is written.
        if (IniDocument::hasLineBreak(item))
            return false;
    }
    return writeText(hive, key, name, value.join(u'\n'));
}

bool Registry::valueExists(Hive hive, const QString &key, const QString &name)
{
    return readStored(hive, key, name).has_value();
}

bool Registry::keyExists(Hive hive, const QString &key)
{
    const QStringList path = elements(key);
    if (path.isEmpty())
        return true;
    IniDocument document;
    IniDocument::load(hiveFile(hive), document);
    // A key needs no section of its own: with only [A\B\C] in the file, A and A\B exist too.
    for (const QString &name : document.sectionNames()) {
        if (isWithin(elements(name), path, false))
            return true;
    }
    return false;
}

bool Registry::deleteValue(Hive hive, const QString &key, const QString &name)
{
    return IniFile::deleteKey(hiveFile(hive), section(key), name);
}

bool Registry::deleteKey(Hive hive, const QString &key)
{
    const QStringList path = elements(key);
    // An empty path would match every section in the loop below and so empty the hive.
    if (path.isEmpty())
        return false;
    return IniDocument::edit(hiveFile(hive), [&](IniDocument &document) {
        for (const QString &name : document.sectionNames()) {
            if (isWithin(elements(name), path, false))
                document.removeSection(name);
        }
    });
}

QStringList Registry::subKeys(Hive hive, const QString &key)
{
    const QStringList path = elements(key);
    IniDocument document;
    IniDocument::load(hiveFile(hive), document);
    QStringList children;
    QStringList folded;
    for (const QString &name : document.sectionNames()) {
        const QStringList sectionPath = elements(name);
        if (!isWithin(sectionPath, path, true))
            continue;
        // The strict test has made sure that the section has more elements than path, so this
        // index is in range. For key A, the sections A\B and A\b\C give one child, B, in the
        // spelling met first.
        const QString child = sectionPath[path.size()];
        if (!folded.contains(IniDocument::fold(child))) {
            folded.append(IniDocument::fold(child));
            children.append(child);
        }
    }
    return children;
}

QStringList Registry::valueNames(Hive hive, const QString &key)
{
    return IniFile::keyNames(hiveFile(hive), section(key));
}

QString Registry::hiveFile(Hive hive)
{
    return quensorHome() + (hive == Hive::Machine ? QStringLiteral("/registry/machine.ini")
                                         : QStringLiteral("/registry/user.ini"));
}

} // namespace platform
