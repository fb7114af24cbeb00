/*
 * Gathers static helpers for texts, numbers, colours and stored passwords around one shared state
 * that holds the application's title, version, debug folder and debug level. The setters and
 * getters reach that state through generalState(); the other helpers work from their arguments,
 * except that ScrambleText may read its key from the registry. Parameter texts are built in two
 * steps, first encoding the value and then quoting it, and HexText serves both that encoding and
 * the CSS colours.
 */
#include "common/GeneralFunctions.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QUuid>

#include <atomic>
#include <mutex>

#include "common/ColourValue.h"
#include "common/CommonHelpers.h"
#include "common/Twips.h"
#include "platform/registry/Registry.h"

namespace {

// The mutex guards the three texts, so hold it for every read or write of them. The debug level is
// atomic and is read without a lock.
struct GeneralState
{
    std::mutex mutex;
    QString title;
    QString version;
    QString debugPath;
    std::atomic<int> debugLevel{5};
};

GeneralState &generalState()
{
    // Made on the first call, which C++ keeps to one thread, so callers need not care about the
    // order in which statics are initialised.
    static GeneralState state;
    return state;
}

// The character written as "{0xHH}" (or "{0xHHHH}" beyond one byte).
QString encodedCharacter(QChar character)
{
    // Four digits only beyond 0xFF: a double quote becomes "{0x22}" and U+20AC becomes "{0x20AC}".
    const int width = character.unicode() > 0xFF ? 4 : 2;
    return QStringLiteral("{0x") + GeneralFunctions::HexText(character.unicode(), width) + QLatin1Char('}');
}

QString encodedValue(const QString &value, const QString &separator, const QString &pairSeparator, bool encode)
{
    QString result;
    result.reserve(value.size());
    for (const QChar character : value) {
        // A double quote is encoded even without encode, since AddParameter wraps values in
        // quotes. The separators are matched character by character, so each character of a longer
        // separator is encoded wherever it occurs.
        const bool troublesome = character == QLatin1Char('"')
                                 || (encode
                                     && (character == QLatin1Char('{') || character == QLatin1Char('}')
                                         || character == QLatin1Char(' ') || character.unicode() < 0x20
                                         || separator.contains(character) || pairSeparator.contains(character)));
        result += troublesome ? encodedCharacter(character) : QString(character);
    }
    return result;
}

const QString kScrambledMarker = QStringLiteral("~QS1~");
const QByteArray kBuiltInScrambleKey = QByteArrayLiteral("Quensor-Newsroom-Scramble-4.5");

QByteArray scrambleKey(bool useMachineKey)
{
    if (useMachineKey) {
        // Read again on every call, so a changed registry value takes effect at once; a missing or
        // empty one leads to the built-in key.
        const QString key = platform::Registry::readText(platform::Hive::Machine, QStringLiteral("SOFTWARE\\Quensor"),
                                                         QStringLiteral("ScrambleKey"));
        if (!key.isEmpty())
            return key.toUtf8();
    }
    return kBuiltInScrambleKey;
}

// XOR with a key stream of chained SHA-256 blocks: the same call undoes itself.
QByteArray xorWithKeyStream(const QByteArray &data, const QByteArray &key)
{
    QByteArray result = data;
    QByteArray block;
    for (qsizetype i = 0; i < result.size(); ++i) {
        // A new block every 32 bytes, the length of a SHA-256 digest: byte 0 uses the hash of key
        // and "0", byte 32 the hash of key, first block and "1". The blocks depend on the key and
        // position but not on the data, which is why a second pass restores it.
        if (i % 32 == 0)
            block = QCryptographicHash::hash(key + block + QByteArray::number(i / 32), QCryptographicHash::Sha256);
        result[i] = char(result.at(i) ^ block.at(i % 32));
    }
    return result;
}

} // namespace

void GeneralFunctions::SetApplication(const QString &title, const QString &version)
{
    GeneralState &state = generalState();
    std::lock_guard lock(state.mutex);
    state.title = title;
    state.version = version;
}

QString GeneralFunctions::ApplicationTitle()
{
    GeneralState &state = generalState();
    {
        // The lock covers just the stored title; the fallbacks below ask Qt and need none.
        std::lock_guard lock(state.mutex);
        if (!state.title.isEmpty())
            return state.title;
    }
    // applicationFilePath() needs an application object, so without one the name set in Qt is
    // used.
    if (QCoreApplication::instance())
        return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return QCoreApplication::applicationName();
}

QString GeneralFunctions::ApplicationVersion()
{
    GeneralState &state = generalState();
    std::lock_guard lock(state.mutex);
    return state.version.isEmpty() ? QCoreApplication::applicationVersion() : state.version;
}

int GeneralFunctions::DebugLevel()
{
    return generalState().debugLevel.load();
}

void GeneralFunctions::SetDebugLevel(int level)
{
    generalState().debugLevel.store(level);
}

QString GeneralFunctions::DebugPath()
{
    GeneralState &state = generalState();
    std::lock_guard lock(state.mutex);
    return state.debugPath;
}

void GeneralFunctions::SetDebugPath(const QString &path)
{
    GeneralState &state = generalState();
    std::lock_guard lock(state.mutex);
    state.debugPath = path;
}

QString GeneralFunctions::AddParameter(const QString &message, const QString &key, const QString &value,
                                       const QString &separator, bool encode, const QString &pairSeparator)
{
    // Encoding comes before quoting, or the wrapping quotes would be encoded too. With the default
    // separators, "b" and "x y" added to "a=1" give a=1 b="x y"; with encode the value is x{0x20}y
    // and needs no quotes.
    QString pairValue = encodedValue(value, separator, pairSeparator, encode);
    if (pairValue.contains(QLatin1Char(' ')) || (!pairSeparator.isEmpty() && pairValue.contains(pairSeparator)))
        pairValue = QLatin1Char('"') + pairValue + QLatin1Char('"');
    QString result = message;
    if (!result.isEmpty())
        result += pairSeparator;
    return result + key + separator + pairValue;
}

QString GeneralFunctions::AddParameterEx(const QString &message, const QString &key, const QString &value,
                                         const QString &separator, bool encode, const QString &pairSeparator)
{
    return AddParameter(message, key, value, separator, encode, pairSeparator);
}

QString GeneralFunctions::TextToSeparator(const QString &text, int start, const QString &separator, int *found,
                                          bool toEndWhenMissing, bool ignoreCase)
{
    // Positions are counted from 1 outside and from 0 inside; a start below 1 reads from the
    // beginning. For "ab cd" and a blank, the index is 2, found becomes 3 and "ab" comes back. To
    // read on, start at found plus the separator's length.
    const qsizetype from = qMax(0, start - 1);
    const qsizetype position =
        separator.isEmpty() ? -1
                            : text.indexOf(separator, from, ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive);
    // 0 can stand for "none" because a real position is at least 1. An empty separator counts as
    // missing.
    if (found)
        *found = position < 0 ? 0 : int(position + 1);
    if (position < 0)
        return toEndWhenMissing ? text.mid(from) : QString();
    return text.mid(from, position - from);
}

QString GeneralFunctions::PadLeft(const QString &text, int width, const QString &pad)
{
    return text.rightJustified(width, pad.isEmpty() ? QLatin1Char(' ') : pad.at(0));
}

QString GeneralFunctions::HexText(qint64 number, int digits)
{
    // The cast shows a negative number in two's complement: -1 gives sixteen "F". A number longer
    // than digits is not cut.
    return QString::number(quint64(number), 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

bool GeneralFunctions::IsPlainCharacter(QChar character, int mode)
{
    const char16_t c = character.unicode();
    // Compared by code, so that accented letters and digits of other scripts do not pass as they
    // would with QChar's own tests.
    const bool alphanumeric = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
    if (mode == 1)
        return alphanumeric;
    return alphanumeric || c == u'-' || c == u'_' || c == u'.' || c == u'~';
}

int GeneralFunctions::KeyFilter(int characterCode, int mode)
{
    if (characterCode < 32)
        return characterCode;
    const QChar character = QChar(char16_t(characterCode));
    switch (mode) {
    case 1:
        return character >= QLatin1Char('0') && character <= QLatin1Char('9') ? characterCode : 0;
    case 2:
        // Unlike mode 1, this takes letters and digits of any script, not just ASCII.
        return character.isLetterOrNumber() ? characterCode : 0;
    default:
        return characterCode;
    }
}

QString GeneralFunctions::ShortenTextToWidth(const QFontMetrics &metrics, const QString &text, int widthTwips)
{
    return FitTextToWidth(metrics, text, Twips::ToPixelsX(widthTwips));
}

qint32 GeneralFunctions::Clamp(qint32 value, qint32 minimum, qint32 maximum)
{
    // The minimum is tested first and so wins when the limits are crossed: Clamp(5, 10, 0) gives
    // 10.
    if (value < minimum)
        return minimum;
    return value > maximum ? maximum : value;
}

double GeneralFunctions::ClampDouble(double value, double minimum, double maximum)
{
    // NaN fails both comparisons and comes back unchanged.
    if (value < minimum)
        return minimum;
    return value > maximum ? maximum : value;
}

qint32 GeneralFunctions::Larger(qint32 a, qint32 b)
{
    return a > b ? a : b;
}

qint32 GeneralFunctions::Smaller(qint32 a, qint32 b)
{
    return a < b ? a : b;
}

int GeneralFunctions::RedPart(quint32 colour)
{
    return int(colour & 0xFF);
}

int GeneralFunctions::GreenPart(quint32 colour)
{
    return int((colour >> 8) & 0xFF);
}

int GeneralFunctions::BluePart(quint32 colour)
{
    return int((colour >> 16) & 0xFF);
}

QString GeneralFunctions::CssColour(quint32 colour)
{
    // Red sits in the lowest byte, so the parts are turned round for CSS: 0x00FF8000 gives
    // "#0080FF". HexText's two digits keep a zero part as "00".
    return QLatin1Char('#') + HexText(RedPart(colour)) + HexText(GreenPart(colour)) + HexText(BluePart(colour));
}

qint32 GeneralFunctions::TextColourFor(qint32 backColour)
{
    // By contrast, not brightness: a brightness rule puts white on pure red, at 4.0:1 below what text needs.
    return ValueFromColour(TextColourOn(ColourFromValue(backColour)));
}

QString GeneralFunctions::NewGuidText(bool braces)
{
    return QUuid::createUuid().toString(braces ? QUuid::WithBraces : QUuid::WithoutBraces).toUpper();
}

int GeneralFunctions::WordCount(const QString &text)
{
    int count = 0;
    bool inWord = false;
    for (const QChar character : text) {
        const bool space = character.isSpace();
        // A word is counted at its first character, so leading, trailing and repeated white space
        // adds nothing: " two  words " gives 2.
        if (!space && !inWord)
            ++count;
        inWord = !space;
    }
    return count;
}

bool GeneralFunctions::IsDateUnset(const QDateTime &date)
{
    if (!date.isValid())
        return true;
    return date.date() == QDate(1899, 12, 30) && date.time().msecsSinceStartOfDay() == 0;
}

QString GeneralFunctions::ScrambleText(const QString &text, bool useMachineKey)
{
    if (text.isEmpty())
        return text;
    const QByteArray key = scrambleKey(useMachineKey);
    // The marker decides the direction. Decoding is strict, so a marked text whose remainder is
    // not valid Base64 is scrambled like any other. Both directions need the same key, hence the
    // same useMachineKey; changing the marker, the key or the key stream leaves stored passwords
    // unreadable.
    if (text.startsWith(kScrambledMarker)) {
        const auto decoded = QByteArray::fromBase64Encoding(text.mid(kScrambledMarker.size()).toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            return QString::fromUtf8(xorWithKeyStream(*decoded, key));
    }
    return kScrambledMarker + QString::fromLatin1(xorWithKeyStream(text.toUtf8(), key).toBase64());
}
