#pragma once

#include <QDateTime>
#include <QString>

class QFontMetrics;

// The general functions component's object of general helpers: key=value texts, small numeric and
// colour helpers, GUIDs, the debug level and folder of this deliverable, and the password scrambler.
// Every member is static; its state lives in function-local statics, made on first use, one set per
// deliverable that links this library.
class GeneralFunctions
{
public:
    // Hands over the application's title and version: the title names message boxes and prefixes
    // temporary files. Before anybody sets it, the title is the running program's file name.
    static void SetApplication(const QString &title, const QString &version = {});
    static QString ApplicationTitle();
    static QString ApplicationVersion();

    // 0 = nothing is logged, -1 = every line is logged; 5 (normal) until somebody sets it.
    static int DebugLevel();
    static void SetDebugLevel(int level);
    // The debug folder; "" = unset (the debug log then looks in the registry and falls back).
    static QString DebugPath();
    static void SetDebugPath(const QString &path);

    // Appends " key=value" (no separator in front of an empty message). A value that holds a space or
    // the pair separator is wrapped in double quotes. A double quote can never travel inside a value,
    // so each one is written as "{0x22}" and quotes always pair up. encode True writes every character
    // that could upset a reader (quote, braces, separators, control characters) as "{0xHH}", which the
    // parameter reader's decode flag turns back.
    static QString AddParameter(const QString &message, const QString &key, const QString &value,
                                const QString &separator = QStringLiteral("="), bool encode = false,
                                const QString &pairSeparator = QStringLiteral(" "));
    static QString AddParameterEx(const QString &message, const QString &key, const QString &value,
                                  const QString &separator = QStringLiteral("="), bool encode = false,
                                  const QString &pairSeparator = QStringLiteral(" "));

    // The text from start (counted from 1) up to, not including, the next separator; found receives
    // the separator's position (from 1), 0 when there is none. Without a separator the rest of the text
    // comes back when toEndWhenMissing, else "". ignoreCase compares the separator without regard to case.
    static QString TextToSeparator(const QString &text, int start = 1, const QString &separator = QStringLiteral(" "),
                                   int *found = nullptr, bool toEndWhenMissing = true, bool ignoreCase = true);

    // Pads on the left with the first character of pad up to width; a longer text is left whole.
    static QString PadLeft(const QString &text, int width, const QString &pad = QStringLiteral(" "));
    // Upper-case hexadecimal with at least digits digits.
    static QString HexText(qint64 number, int digits = 2);
    // True when a URL may hold the character unescaped: mode 1 letters and digits, mode 2 (and any
    // other) also "-", "_", "." and "~".
    static bool IsPlainCharacter(QChar character, int mode = 2);

    // The character code to keep of a typed key, or 0 to drop it. Control codes (below 32: Backspace,
    // Enter, Escape) always pass, so that the boxes' own key handling still sees them. Mode 1, the number
    // boxes' mode, passes the digits 0 to 9; mode 2, the extension lists' mode, passes letters and digits;
    // any other mode passes everything.
    static int KeyFilter(int characterCode, int mode);
    // The text shortened to fit widthTwips (at the screen's resolution) in the font, as FitTextToWidth cuts it.
    static QString ShortenTextToWidth(const QFontMetrics &metrics, const QString &text, int widthTwips);

    static qint32 Clamp(qint32 value, qint32 minimum, qint32 maximum);
    static double ClampDouble(double value, double minimum, double maximum);
    static qint32 Larger(qint32 a, qint32 b);
    static qint32 Smaller(qint32 a, qint32 b);

    // Colours are 0x00BBGGRR numbers, as stored in settings and category rows.
    static int RedPart(quint32 colour);
    static int GreenPart(quint32 colour);
    static int BluePart(quint32 colour);
    // "#RRGGBB".
    static QString CssColour(quint32 colour);
    // A fore colour that reads on backColour (a stored value, system colours included): black or white,
    // whichever gives the higher contrast ratio, at least 4.58:1 on any colour.
    static qint32 TextColourFor(qint32 backColour);

    // A new GUID in upper case, "{...}" when braces.
    static QString NewGuidText(bool braces = true);
    // The number of runs of characters between white space.
    static int WordCount(const QString &text);
    // True for Null and for the zero date (30 December 1899 00:00), the two forms of "no date".
    static bool IsDateUnset(const QDateTime &date);

    // The stored form of a password, and back: the same call turns a stored form into the password
    // and anything else into its stored form. Reversible obfuscation, not encryption; the key is the
    // machine-wide registry value "SOFTWARE\Quensor" "ScrambleKey" when useMachineKey (a built-in key
    // when that value is missing or useMachineKey is False). "" stays "".
    static QString ScrambleText(const QString &text, bool useMachineKey = true);
};
