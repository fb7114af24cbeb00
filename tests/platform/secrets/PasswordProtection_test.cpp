/*
 * Checks how passwords are kept at rest, alone and inside connection texts. Protecting one
 * encrypts it with a key file that is made on first use, and reading reverses this or, when the
 * value is not a protected form, returns it just as it stands. The connection text functions apply
 * the same to the password part only and leave the rest untouched. The tests share the key file in
 * the test home, so the key test removes it to control when it is made.
 */
#include "platform/secrets/PasswordProtection.h"

#include "platform/sql/DbConnectText.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

TEST(PasswordProtection, PasswordsRoundTripThroughTheProtectedForm)
{
    const QString passwords[] = {"secret", QString::fromUtf8("p\u00E4ssw\u00F6rd \u20AC"), "with = and : and \"quotes\"",
                                 QString(300, QLatin1Char('x'))};
    for (const QString &password : passwords) {
        SCOPED_TRACE(password.left(20).toStdString());
        const std::optional<QString> stored = ProtectPassword(password);
        ASSERT_TRUE(stored.has_value());
        EXPECT_NE(*stored, password);
        // Catches a form that merely wraps the password, which the inequality above would let
        // through.
        EXPECT_FALSE(stored->contains(password));
        EXPECT_EQ(UnprotectPassword(*stored), password);
        EXPECT_EQ(ReadStoredPassword(*stored), password);
        // Every protection draws a new nonce.
        EXPECT_NE(*ProtectPassword(password), *stored);
    }
    // An empty password is stored as an empty text, not reported as a failure.
    EXPECT_EQ(ProtectPassword(QString()), QString());
}

TEST(PasswordProtection, AValueThatIsNoProtectedFormIsReadAsTyped)
{
    QString tampered = *ProtectPassword("secret");
    // Picks B when the character is already A, so the text is changed whatever the protection
    // produced.
    tampered[10] = tampered[10] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    const QString values[] = {
        "hunter2",
        "aGVsbG8=",                                                                   // Base64, too short
        QString::fromLatin1(QByteArray(64, '\x5A').toBase64()),                      // Base64, no box
        tampered,
        QString(),
    };
    for (const QString &value : values) {
        SCOPED_TRACE(value.toStdString());
        // The strict call reports that nothing could be opened, while the lenient one below hands
        // the value back.
        EXPECT_FALSE(UnprotectPassword(value).has_value());
        EXPECT_EQ(ReadStoredPassword(value), value);
    }
}

TEST(PasswordProtection, TheMachineKeyIsMadeOnFirstUseForTheOwnerOnly)
{
    const QString keyFile = PasswordKeyFile();
    EXPECT_TRUE(keyFile.startsWith(testsupport::homeDir()));
    // Earlier tests may already have made a key, so the file is removed to start from none.
    QFile::remove(keyFile);

    // Reading never makes a key.
    EXPECT_EQ(ReadStoredPassword("c2YvneE1CMThB5XytNTdTCLhGTLnp2ZsdlQ7LKRmV8KixQSnLGBqTOB="),
              "c2YvneE1CMThB5XytNTdTCLhGTLnp2ZsdlQ7LKRmV8KixQSnLGBqTOB=");
    EXPECT_FALSE(QFile::exists(keyFile));

    // The first protection makes the key file.
    const QString stored = *ProtectPassword("secret");
    ASSERT_TRUE(QFile::exists(keyFile));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(keyFile).constData(), &info), 0);
    // The mask drops the file type bits, so a regular file's 0100600 compares as 0600: read and
    // write for the owner, nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(QFileInfo(keyFile).size(), 32);
    // Uses the existing key again; a new key made per call would leave the first value unreadable.
    EXPECT_EQ(UnprotectPassword(*ProtectPassword("again")), QString("again"));

    // Another machine's key cannot open it: the value is then read as it stands.
    QFile::remove(keyFile);
    // Makes a different key, under which the value stored earlier no longer opens.
    ASSERT_TRUE(ProtectPassword("new key").has_value());
    EXPECT_EQ(ReadStoredPassword(stored), stored);
}

TEST(PasswordProtection, ConnectionTextsAreStoredWithTheirPasswordsProtected)
{
    struct Case
    {
        const char *what;
        QString text;
        QString password;   // what the text's password is ("" for none)
    };
    // The quoted cases check that the password is found by the text's own rules: in "pa;ss""w0rd"
    // the semicolon belongs to it and the doubled quote stands for one, giving pa;ss"w0rd.
    const Case cases[] = {
        {"plain", "Provider=PostgreSQL;Data Source=db1:5433;User ID=radio;Password=s3cret!;Initial Catalog=News",
         "s3cret!"},
        {"the PWD synonym, last", "Provider=PostgreSQL;Data Source=db1;UID=radio;pwd=hunter22", "hunter22"},
        {"quoted with a ; and a quote", "Provider=PostgreSQL;Data Source=db1;Password=\"pa;ss\"\"w0rd\";User ID=r",
         "pa;ss\"w0rd"},
        {"blanks at either end", "Provider=PostgreSQL;Data Source=db1;Password=\"  spaced  \"", "  spaced  "},
        {"no password", "Provider=SQLite;Data Source=/srv/news", ""},
        {"an empty password", "Provider=PostgreSQL;Data Source=db1;Password=;User ID=r", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<QString> stored = ProtectConnectText(c.text);
        ASSERT_TRUE(stored.has_value());
        // Skipped without a password, because every text contains the empty string and the first
        // check would fail.
        if (!c.password.isEmpty()) {
            EXPECT_FALSE(stored->contains(c.password));
            EXPECT_TRUE(HoldsClearPassword(c.text));
        }
        EXPECT_FALSE(HoldsClearPassword(*stored));
        // Everything but the password stays as written.
        EXPECT_EQ(platform::DbConnectText::mask(*stored), platform::DbConnectText::mask(c.text));
        // The round trip must be exact, including the spelling of the password key and its
        // quoting.
        EXPECT_EQ(ReadStoredConnectText(*stored), c.text);
        // A text stored in the clear (an older version's, or typed by hand) reads as it stands.
        EXPECT_EQ(ReadStoredConnectText(c.text), c.text);
        // Protecting it again keeps it: a save that changes nothing leaves the stored text alone.
        EXPECT_EQ(ProtectConnectText(*stored), stored);
    }
}
