/*
 * Checks how a connection text of key=value pairs is read, refused and masked, without opening a
 * database. Each test walks a table of texts and names the current one in a trace, so a failure
 * shows which entry broke. Parsing yields either settings or an error text, and masking gives back
 * a text with the passwords replaced.
 */
#include "platform/sql/DbConnectText.h"

#include <gtest/gtest.h>

using platform::DbConnectText;
using platform::DbEngine;

TEST(DbConnectText, ParsesWhatTheTextNames)
{
    struct Case {
        const char *name;
        const char *text;
        DbEngine engine;
        const char *place;  // the SQLite file, or host:port
        const char *user;
        // The value after unquoting: inside double quotes a semicolon does not end the value and a
        // doubled quote stands for one, so "a;b""c" is read as a;b"c.
        const char *password;
    } cases[] = {
        {"sqlite file", "Provider=SQLite;Data Source=/srv/news;Initial Catalog=News", DbEngine::SQLite,
         "/srv/news/News.sqlite", "", ""},
        {"keys in any case, spaces around", " provider = sqlite ; data source = /srv/news/ ; initial catalog = Playout ",
         DbEngine::SQLite, "/srv/news/Playout.sqlite", "", ""},
        {"server with port", "Provider=PostgreSQL;Data Source=db.local:5433;User ID=ann;Password=pw;Initial Catalog=News",
         DbEngine::PostgreSQL, "db.local:5433", "ann", "pw"},
        {"server without port", "Provider=PostgreSQL;Data Source=db.local;User ID=ann;Password=pw;Initial Catalog=News",
         DbEngine::PostgreSQL, "db.local:5432", "ann", "pw"},
        {"synonyms and a quoted password", "Provider=PostgreSQL;Server=10.0.0.5;UID=bob;PWD=\"a;b\"\"c\";Database=N",
         DbEngine::PostgreSQL, "10.0.0.5:5432", "bob", "a;b\"c"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const auto settings = DbConnectText::parse(c.text, &error);
        // Must be an ASSERT: the lines below dereference the settings, so a refused text has to
        // end the test here.
        ASSERT_TRUE(settings) << error.toStdString();
        EXPECT_EQ(settings->engine, c.engine);
        // SQLite joins folder, database name and .sqlite, with a single slash even when the folder
        // already ends in one. A server text without a port is expected to give 5432.
        const QString place = c.engine == DbEngine::SQLite ? settings->sqliteFile()
                                                           : settings->host + ":" + QString::number(settings->port);
        EXPECT_EQ(place, QString(c.place));
        EXPECT_EQ(settings->user, QString(c.user));
        EXPECT_EQ(settings->password, QString(c.password));
    }
}

TEST(DbConnectText, RefusesTextsThatNameNoDatabase)
{
    // A port that is present but not a number is refused; it does not fall back to the default as
    // a missing one does.
    const char *refused[] = {
        "",
        "   ",
        "Data Source=/srv/news;Initial Catalog=News",                           // no provider
        "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/srv/news;Initial Catalog=News",
        "Provider=SQLite;Data Source=/srv/news",                                // no database name
        "Provider=SQLite;Initial Catalog=News",                                 // no folder
        "Provider=SQLite;Data Source=/srv/news;Initial Catalog=../etc/passwd",  // a name that leaves the folder
        "Provider=PostgreSQL;Data Source=db.local:http;Initial Catalog=News",   // no valid port
    };
    for (const char *text : refused) {
        SCOPED_TRACE(text);
        // Fresh for each text, so a message left by an earlier refusal cannot satisfy the check
        // below.
        QString error;
        EXPECT_FALSE(DbConnectText::parse(text, &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(DbConnectText, MasksEveryPassword)
{
    struct Case {
        const char *text;
        // Eight asterisks whatever the password's length. Key spelling and the spaces around the
        // equals sign stay, but a space between the value and its semicolon goes with the value.
        const char *masked;
    } cases[] = {
        {"Provider=PostgreSQL;Data Source=h;User ID=u;Password=Secret1;Initial Catalog=N",
         "Provider=PostgreSQL;Data Source=h;User ID=u;Password=********;Initial Catalog=N"},
        {"pwd = Secret1 ; Initial Catalog=N", "pwd = ********; Initial Catalog=N"},
        {"Password=\"Se;cret\";User ID=u", "Password=********;User ID=u"},
        {"Password=a;PASSWORD=b", "Password=********;PASSWORD=********"},
        {"Password=Secret1", "Password=********"},
        {"Provider=SQLite;Data Source=/srv/news", "Provider=SQLite;Data Source=/srv/news"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DbConnectText::mask(c.text), QString(c.masked));
    }
    // Free text has no key to search for, so the caller passes the secret itself.
    EXPECT_EQ(DbConnectText::maskSecret("auth failed for Secret1", "Secret1"), QString("auth failed for ********"));
}
