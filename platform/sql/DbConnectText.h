#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace platform {

enum class DbEngine { SQLite, PostgreSQL };

// What a connection text names, read from an ADO-style "Key=value;" list.
//   Provider=SQLite;Data Source=FOLDER;Initial Catalog=NAME        the file FOLDER/NAME.sqlite
//   Provider=PostgreSQL;Data Source=HOST[:PORT];User ID=..;Password=..;Initial Catalog=NAME
struct DbConnectSettings
{
    DbEngine engine = DbEngine::SQLite;
    QString folder;     // SQLite: the folder of the database file
    QString host;       // PostgreSQL
    int port = 5432;    // PostgreSQL
    QString user;
    QString password;
    QString catalog;    // the database name

    QString sqliteFile() const { return folder + "/" + catalog + ".sqlite"; }
};

class DbConnectText
{
public:
    // Keys match without regard to case, and the usual ADO synonyms are read too ("Server", "UID", "PWD",
    // "Database"). A value may be wrapped in double or single quotes to hold a ";" (the quote doubled
    // inside). Empty text, an unknown provider or a missing database name give nullopt and the reason.
    static std::optional<DbConnectSettings> parse(const QString &text, QString *error = nullptr);

    // The value of the first pair whose key is one of keys (case ignored); empty when there is none.
    static QString value(const QString &text, const QStringList &keys);

    // The text with the value of every password key replaced by "********", for logs and error texts.
    static QString mask(const QString &text);

    // The text with the value of every password key replaced by change(value), quoted where it must be to
    // read back the same; the rest of the text, and a value that change keeps, stay as they were.
    static QString withPasswords(const QString &text, const std::function<QString(const QString &)> &change);

    // text with every occurrence of password replaced by "********" (passwords shorter than four characters
    // are left alone: they would mask ordinary words); for texts that come back from an engine.
    static QString maskSecret(const QString &text, const QString &password);

    static const QString maskedPassword;
};

} // namespace platform
