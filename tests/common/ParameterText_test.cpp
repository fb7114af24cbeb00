/*
 * Picks single values out of texts made of key and value pairs, and builds such texts. One table
 * of cases runs through both readers, which must agree as long as the Ex form is told to match
 * whole words. Text built by AddParameter is then read back, so its quoting and the reader's
 * decoding are tested against each other. Several cases hold one rule: text inside a quoted value
 * never counts as a pair.
 */
#include <gtest/gtest.h>

#include "common/GeneralFunctions.h"
#include "common/ParameterText.h"

namespace {

struct ReadCase
{
    const char *name;
    QString text;
    const char *key;
    const char *expected;
};

} // namespace

TEST(ParameterText, ReadsTheFormatsExamples)
{
    // A missing key and an empty value both give the empty text, so callers cannot tell them apart
    // by the result.
    const ReadCase cases[] = {
        {"after a command word", "GET Reference=WEBSTORY Type=FTP", "type", "FTP"},
        {"key at the very start", "Reference=7 Type=FTP", "Reference", "7"},
        {"not inside a longer key", "StoryReference=12 Reference=3", "Reference", "3"},
        {"quoted value", "Title=\"Storm over the city\" Author=Desk", "Title", "Storm over the city"},
        {"value ends with the text", "/DEBUG=MAX /Profile=News", "/Profile", "News"},
        {"empty value", "Reference= Type=FTP", "Reference", ""},
        {"value holding =", "Hyperlink=a=b Type=FTP", "Hyperlink", "a=b"},
        {"missing key", "Type=FTP", "Reference", ""},
        {"first occurrence counts", "Reference=1 Reference=2", "Reference", "1"},
        {"bare switch is not a pair", "/DEBUG /Profile=News", "/DEBUG", ""},
        {"quote followed by characters", "Title=\"a b\"xyz Type=FTP", "Title", "a b"},
        {"unterminated quote runs to the end", "Type=FTP Title=\"a b c", "Title", "a b c"},
        {"key in another case", "reference=5", "REFERENCE", "5"},
        {"key in mixed case after values full of =", "Title=\"a=b c=d\" Hyperlink=x=y rEfErEnCe=8", "Reference", "8"},
        {"the key's end in a longer one first", "Body=\"x\" XReference=1 ReFerence=2", "Reference", "2"},
        {"empty text", "", "Reference", ""},
        {"tagged text", "<item><title>Storm</title></item>", "<title", "Storm"},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A key that starts with < switches to tags: in "<title>Storm</title>" the value begins
        // after > and ends at the next <.
        const QString separator = QString(c.key).startsWith('<') ? ">" : "=";
        const QString pairSeparator = QString(c.key).startsWith('<') ? "<" : " ";
        EXPECT_EQ(GetParameterValue(c.text, c.key, separator, false, pairSeparator), c.expected);
        EXPECT_EQ(GetParameterValueEx(c.text, c.key, separator, false, pairSeparator,
                                      !QString(c.key).startsWith('<')),
                  c.expected);
    }
}

TEST(ParameterText, NeverFindsAKeyInsideAQuotedValue)
{
    // Outside text in a quoted value cannot supply a pair of its own.
    const QString text = "Title=\"Storm Reference=9 over the city\" Reference=3";
    EXPECT_EQ(GetParameterValue(text, "Reference"), "3");
    EXPECT_EQ(GetParameterValueEx(text, "Reference"), "3");
    // With no such pair outside the quotes the result is empty, not FTP.
    EXPECT_EQ(GetParameterValue("GOT Title=\"x Type=FTP\"", "Type"), "");
}

TEST(ParameterText, ExBindsToAWordOnlyWhenAsked)
{
    // The last argument decides whether a key may match the tail of a longer word: false finds
    // Reference inside StoryReference, true does not.
    EXPECT_EQ(GetParameterValueEx("StoryReference=12", "Reference", "=", false, " ", false), "12");
    EXPECT_EQ(GetParameterValueEx("StoryReference=12", "Reference", "=", false, " ", true), "");
}

TEST(ParameterText, AddParameterBuildsWhatTheReaderReads)
{
    QString message = "!QNNewsItem";
    message = GeneralFunctions::AddParameter(message, "Reference", "12");
    message = GeneralFunctions::AddParameter(message, "Title", "Storm \"over\" the city");
    message = GeneralFunctions::AddParameter(message, "Empty", "");
    // Quotes are put round a value only where it needs them, as the blanks in Title do. Quotes
    // inside it are written as {0x22}, so the next real quote is sure to be the closing one.
    EXPECT_EQ(message, "!QNNewsItem Reference=12 Title=\"Storm {0x22}over{0x22} the city\" Empty=");
    EXPECT_EQ(GeneralFunctions::AddParameter("", "Reference", "1"), "Reference=1");

    EXPECT_EQ(GetParameterValue(message, "Reference"), "12");
    EXPECT_EQ(GetParameterValue(message, "Title"), "Storm {0x22}over{0x22} the city");
    // The fourth argument turns the {0x22} marks back into quotes; without it they come back as
    // stored.
    EXPECT_EQ(GetParameterValue(message, "Title", "=", true), "Storm \"over\" the city");

    // A value that tries to close its quotes early cannot add a pair.
    const QString hostile = GeneralFunctions::AddParameter("GOT", "Title", "x\" Reference=9 \"") + " Reference=3";
    EXPECT_EQ(GetParameterValue(hostile, "Reference"), "3");

    const QString encoded = GeneralFunctions::AddParameter("GET", "Name", "a=b {c}\tz", "=", true);
    // Skips "GET ", whose blank separates the command from the pair.
    EXPECT_FALSE(encoded.mid(4).contains(' '));
    EXPECT_EQ(GetParameterValue(encoded, "Name", "=", true), "a=b {c}\tz");
}
