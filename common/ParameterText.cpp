#include "common/ParameterText.h"

#include <QList>
#include <QRegularExpression>

#include "common/GeneralFunctions.h"

namespace {

struct Span
{
    qsizetype begin;   // first character inside the quotes
    qsizetype end;     // the closing quote, or the end of the text
};

// The quoted values of a text: a double quote right after the key-value separator opens one, the next
// double quote closes it. Other double quotes are plain characters.
QList<Span> quotedValues(const QString &text, const QString &separator)
{
    QList<Span> spans;
    if (separator.isEmpty())
        return spans;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(separator, from);
        if (at < 0)
            break;
        const qsizetype open = at + separator.size();
        if (open < text.size() && text.at(open) == QLatin1Char('"')) {
            const qsizetype close = text.indexOf(QLatin1Char('"'), open + 1);
            const qsizetype end = close < 0 ? text.size() : close;
            spans.append(Span{open + 1, end});
            from = end + 1;
        } else {
            from = open;
        }
    }
    return spans;
}

bool insideQuotes(const QList<Span> &spans, qsizetype position)
{
    for (const Span &span : spans) {
        if (position >= span.begin && position < span.end)
            return true;
    }
    return false;
}

// text.indexOf(wanted, from, Qt::CaseInsensitive). When wanted ends in an ASCII character that is no
// letter, found through that character: a quick search for it, then the rest compared, where the folding
// search went through a large text (a feed item of megabytes) at a fraction of the speed.
qsizetype indexIgnoringCase(const QString &text, const QString &wanted, qsizetype from)
{
    const char16_t last = wanted.isEmpty() ? u'a' : wanted.back().unicode();
    if (last >= 0x80 || QChar::isLetter(last))
        return text.indexOf(wanted, from, Qt::CaseInsensitive);
    const QStringView view(text);
    for (qsizetype end = view.indexOf(QChar(last), from + wanted.size() - 1); end >= 0;
         end = view.indexOf(QChar(last), end + 1)) {
        const qsizetype start = end - wanted.size() + 1;
        if (view.sliced(start, wanted.size()).compare(wanted, Qt::CaseInsensitive) == 0)
            return start;
    }
    return -1;
}

QString decoded(const QString &value)
{
    static const QRegularExpression escape(QStringLiteral("\\{0x([0-9A-Fa-f]{2,4})\\}"));
    QString result;
    qsizetype last = 0;
    for (const QRegularExpressionMatch &match : escape.globalMatch(value)) {
        result += value.mid(last, match.capturedStart() - last);
        result += QChar(char16_t(match.captured(1).toUShort(nullptr, 16)));
        last = match.capturedEnd();
    }
    return result + value.mid(last);
}

QString readValue(QString text, QString key, const QString &separator, bool decode, const QString &pairSeparator,
                  bool bindToWord)
{
    if (separator.isEmpty())
        return QString();
    // Positions below are in the text as bound to a word: pairSeparator in front of it when it has none.
    // With a pair separator of one character that the key-value separator does not hold, no search or
    // quoted value can take in that first character but the key at the very start, so the text is read
    // with its positions shifted by one instead of copied (a feed item of megabytes at every key).
    qsizetype shift = 0;
    if (bindToWord) {
        if (!key.startsWith(pairSeparator))
            key.prepend(pairSeparator);
        if (!text.startsWith(pairSeparator, Qt::CaseInsensitive)) {
            if (pairSeparator.size() == 1 && !separator.contains(pairSeparator, Qt::CaseInsensitive))
                shift = 1;
            else
                text.prepend(pairSeparator);
        }
    }
    const QString wanted = key + separator;
    QList<Span> spans = quotedValues(text, separator);
    for (Span &span : spans) {
        span.begin += shift;
        span.end += shift;
    }
    qsizetype occurrence = -1;
    if (shift > 0 && text.startsWith(QStringView(wanted).mid(shift), Qt::CaseInsensitive))
        occurrence = 0;   // the key at the very start, which no quoted value takes in
    for (qsizetype from = 0; occurrence < 0;) {
        const qsizetype found = indexIgnoringCase(text, wanted, from);
        if (found < 0)
            break;
        if (!insideQuotes(spans, found + shift)) {
            occurrence = found + shift;
            break;
        }
        from = found + 1;
    }
    if (occurrence < 0)
        return QString();

    int found = 0;
    GeneralFunctions::TextToSeparator(text, int(std::max<qsizetype>(occurrence - shift, 0) + 1), separator, &found,
                                      true, true);
    const qsizetype valueStart = (found == 0 ? 0 : found + shift) - 1 + separator.size() - shift;
    QString value;
    // A quote has no other letter case: the search for it need not fold the value, which may be megabytes.
    if (valueStart < text.size() && valueStart >= 0 && text.at(valueStart) == QLatin1Char('"'))
        value = GeneralFunctions::TextToSeparator(text, int(valueStart + 2), QStringLiteral("\""), nullptr, true, false);
    else
        value = GeneralFunctions::TextToSeparator(text, int(valueStart + 1), pairSeparator, nullptr, true, true);
    return decode ? decoded(value) : value;
}

} // namespace

QString GetParameterValue(const QString &text, const QString &key, const QString &separator, bool decode,
                          const QString &pairSeparator)
{
    const bool bindToWord = !pairSeparator.isEmpty() && !key.startsWith(QLatin1Char('<'))
                            && separator != QStringLiteral(">");
    return readValue(text, key, separator, decode, pairSeparator, bindToWord);
}

QString GetParameterValueEx(const QString &text, const QString &key, const QString &separator, bool decode,
                            const QString &pairSeparator, bool addSeparator)
{
    return readValue(text, key, separator, decode, pairSeparator, addSeparator && !pairSeparator.isEmpty());
}

QString WithoutParameterValue(const QString &text, const QString &key)
{
    const QString separator = QStringLiteral("=");
    const QString padded = QLatin1Char(' ') + text;
    const QString wanted = QLatin1Char(' ') + key + separator;
    const QList<Span> spans = quotedValues(padded, separator);
    QString result;
    qsizetype copied = 0;
    for (qsizetype at = padded.indexOf(wanted, 0, Qt::CaseInsensitive); at >= 0;
         at = padded.indexOf(wanted, at + 1, Qt::CaseInsensitive)) {
        if (at < copied || insideQuotes(spans, at))
            continue;
        const qsizetype valueStart = at + wanted.size();
        qsizetype valueEnd = padded.size();
        if (valueStart < padded.size() && padded.at(valueStart) == QLatin1Char('"')) {
            const qsizetype close = padded.indexOf(QLatin1Char('"'), valueStart + 1);
            valueEnd = close < 0 ? padded.size() : close + 1;
        } else {
            const qsizetype blank = padded.indexOf(QLatin1Char(' '), valueStart);
            valueEnd = blank < 0 ? padded.size() : blank;
        }
        result += padded.mid(copied, valueStart - copied);
        copied = valueEnd;
    }
    result += padded.mid(copied);
    return result.mid(1);
}
