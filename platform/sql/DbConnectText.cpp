/*
 * Turns a connection text into checked settings and rewrites the passwords inside such a text.
 * Reading and rewriting both go through pairsOf, which splits the text afresh on each call and
 * remembers where each value stood. parse looks its values up by lists of key synonyms, then
 * checks them by engine, while mask and withPasswords use the remembered positions to replace
 * password values and leave the rest alone. maskSecret needs no pairs: it searches any text for a
 * password already known. Nothing is kept between calls.
 */
#include "platform/sql/DbConnectText.h"

#include <QDir>

namespace platform {

const QString DbConnectText::maskedPassword = QStringLiteral("********");

namespace {

const QStringList providerKeys{"Provider"};
// One list serves both engines: parse reads the value as a folder for SQLite and as a host with an
// optional port for PostgreSQL.
const QStringList sourceKeys{"Data Source", "Server", "Address", "Addr", "Network Address", "Host"};
const QStringList userKeys{"User ID", "UID", "User", "User Name"};
// Masking goes by this list too, so a synonym left out here would neither be read nor be masked.
const QStringList passwordKeys{"Password", "PWD"};
const QStringList catalogKeys{"Initial Catalog", "Database"};

struct Pair
{
    QString key;
    QString value;
    qsizetype valueStart = 0; // where the value (with its quotes) starts in the text
    qsizetype valueEnd = 0;   // one past its end
};

// Splits the text into its pairs; a quoted value runs to its closing quote, a doubled quote stands for one.
QList<Pair> pairsOf(const QString &text)
{
    QList<Pair> pairs;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        // The first "=" ends the key, so a value may hold more of them: "PWD=a=b" gives "a=b".
        const qsizetype eq = text.indexOf('=', i);
        const qsizetype semi = text.indexOf(';', i);
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            if (semi < 0)
                break;
            i = semi + 1;   // a part without "=" names nothing
            continue;
        }
        Pair pair;
        pair.key = text.mid(i, eq - i).trimmed();
        qsizetype v = eq + 1;
        while (v < n && text.at(v).isSpace())
            ++v;
        pair.valueStart = v;
        if (v < n && (text.at(v) == '"' || text.at(v) == '\'')) {
            const QChar quote = text.at(v);
            QString value;
            qsizetype j = v + 1;
            while (j < n) {
                if (text.at(j) == quote) {
                    if (j + 1 < n && text.at(j + 1) == quote) {
                        value += quote;
                        j += 2;
                        continue;
                    }
                    break;
                }
                value += text.at(j++);
            }
            pair.value = value;
            // With no closing quote j stops at n, and qMin keeps the end inside the text.
            pair.valueEnd = qMin(j + 1, n);
            // The search starts past the closing quote, so a ";" within the quotes does not split
            // the pair; stray text before the next ";" is dropped.
            const qsizetype next = text.indexOf(';', pair.valueEnd);
            i = next < 0 ? n : next + 1;
        } else {
            const qsizetype end = semi < 0 ? n : semi;
            pair.value = text.mid(v, end - v).trimmed();
            pair.valueEnd = end;
            i = end + 1;
        }
        pairs.append(pair);
    }
    return pairs;
}

// A value as it is written into a text that pairsOf reads back the same: quoted when it holds a ";",
// starts with a quote or has blanks at either end (an unquoted value is trimmed).
QString quotedWhereNeeded(const QString &value)
{
    const bool plain = !value.contains(';') && !value.startsWith('"') && !value.startsWith('\'')
        && value.trimmed().size() == value.size();
    if (plain)
        return value;
    // For example a;b"c is written as "a;b""c".
    return '"' + QString(value).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + '"';
}

bool isOneOf(const QString &key, const QStringList &keys)
{
    for (const QString &k : keys)
        if (key.compare(k, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

QString DbConnectText::value(const QString &text, const QStringList &keys)
{
    // The first match wins, even when its value is empty; a later synonym is not tried.
    for (const Pair &pair : pairsOf(text))
        if (isOneOf(pair.key, keys))
            return pair.value;
    return {};
}

std::optional<DbConnectSettings> DbConnectText::parse(const QString &text, QString *error)
{
    auto fail = [error](const QString &why) -> std::optional<DbConnectSettings> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (text.trimmed().isEmpty())
        return fail("The connection text is empty");

    const QString provider = value(text, providerKeys);
    DbConnectSettings settings;
    if (provider.compare("SQLite", Qt::CaseInsensitive) == 0)
        settings.engine = DbEngine::SQLite;
    else if (provider.compare("PostgreSQL", Qt::CaseInsensitive) == 0)
        settings.engine = DbEngine::PostgreSQL;
    else if (provider.isEmpty())
        return fail("The connection text names no Provider");
    else
        return fail("The provider '" + provider + "' is not known (SQLite or PostgreSQL)");

    settings.catalog = value(text, catalogKeys);
    if (settings.catalog.isEmpty())
        return fail("The connection text names no database (Initial Catalog)");
    const QString source = value(text, sourceKeys);
    settings.user = value(text, userKeys);
    settings.password = value(text, passwordKeys);

    if (settings.engine == DbEngine::SQLite) {
        // The name becomes a file name in the folder: it must not lead out of it.
        if (settings.catalog.contains('/') || settings.catalog.contains('\\') || settings.catalog == "."
            || settings.catalog == "..")
            return fail("The database name '" + settings.catalog + "' is not a plain name");
        if (source.isEmpty())
            return fail("The connection text names no folder (Data Source)");
        settings.folder = QDir::fromNativeSeparators(source);
        // "/data//" becomes "/data", as sqliteFile adds its own slash; a lone "/" is kept.
        while (settings.folder.size() > 1 && settings.folder.endsWith('/'))
            settings.folder.chop(1);
        return settings;
    }

    if (source.isEmpty())
        return fail("The connection text names no server (Data Source)");
    settings.host = source;
    // "db:5433" gives host "db" and port 5433. In "::1" the last colon follows another colon, not
    // a bracket, so the whole stays the host and the port keeps its default.
    const qsizetype colon = source.lastIndexOf(':');
    // "[::1]:5433" and "host:5433" carry a port; a bare IPv6 address has more than one colon and none.
    if (colon > 0 && (source.count(':') == 1 || source.at(colon - 1) == ']')) {
        bool ok = false;
        const int port = source.mid(colon + 1).toInt(&ok);
        if (!ok || port <= 0 || port > 65535)
            return fail("The server '" + source + "' has no valid port");
        settings.port = port;
        settings.host = source.left(colon);
    }
    // Done after the port is cut off, when "[::1]:5433" has become "[::1]" and ends with its
    // bracket.
    if (settings.host.startsWith('[') && settings.host.endsWith(']'))
        settings.host = settings.host.mid(1, settings.host.size() - 2);
    return settings;
}

QString DbConnectText::mask(const QString &text)
{
    return withPasswords(text, [](const QString &) { return maskedPassword; });
}

QString DbConnectText::withPasswords(const QString &text, const std::function<QString(const QString &)> &change)
{
    QString changed = text;
    const QList<Pair> pairs = pairsOf(text);
    // From the end, so the positions of earlier pairs stay right.
    for (auto it = pairs.crbegin(); it != pairs.crend(); ++it) {
        if (!isOneOf(it->key, passwordKeys))
            continue;
        const QString value = change(it->value);
        // The span replaced includes the old quotes, so the new value brings its own if it needs
        // them. An unchanged value is skipped, which keeps its original quoting.
        if (value != it->value)
            changed.replace(it->valueStart, it->valueEnd - it->valueStart, quotedWhereNeeded(value));
    }
    return changed;
}

QString DbConnectText::maskSecret(const QString &text, const QString &password)
{
    // This also stops an empty password, for which replace would put the mask between all the
    // characters.
    if (password.size() < 4)
        return text;
    QString masked = text;
    masked.replace(password, maskedPassword);
    return masked;
}

} // namespace platform
