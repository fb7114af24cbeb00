#pragma once

#include <QString>
#include <QtGlobal>

// A message of the suite's programs as "key=value" pairs separated by one space, after an optional
// leading word ("GET", "AddFeed"). It reads and writes pairs as the parameter text does
// (common/ParameterText.h, GeneralFunctions::AddParameter), so a text it writes is byte for byte what
// those give: a key is never found inside a double-quoted value, a value holding a space travels in
// double quotes, and a double quote inside a value travels as "{0x22}", so quotes always pair up.
class KeyValueText
{
public:
    KeyValueText() = default;
    explicit KeyValueText(QString text) : m_text(std::move(text)) {}

    // Appends " key=value" (no blank in front of an empty text).
    KeyValueText &Add(const QString &key, const QString &value);
    KeyValueText &Add(const QString &key, qint64 value) { return Add(key, QString::number(value)); }

    // The value of the first pair named key, in any letter case; "" when there is none.
    QString Value(const QString &key) const;
    // The value's leading number (TextFunctions::WholeLeadingNumber); 0 when there is none or it lies outside the signed 32-bit range.
    qint32 Number(const QString &key) const;

    const QString &Text() const { return m_text; }

private:
    QString m_text;
};
