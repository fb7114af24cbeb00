/*
 * Keeps the pairs as one string and leaves their syntax to the shared text functions; Add returns
 * the object, so calls can be chained.
 */
#include "common/KeyValueText.h"

#include "common/GeneralFunctions.h"
#include "common/ParameterText.h"
#include "common/TextFunctions.h"

#include <cmath>
#include <limits>

KeyValueText &KeyValueText::Add(const QString &key, const QString &value)
{
    m_text = GeneralFunctions::AddParameter(m_text, key, value);
    return *this;
}

QString KeyValueText::Value(const QString &key) const
{
    return GetParameterValue(m_text, key);
}

qint32 KeyValueText::Number(const QString &key) const
{
    const qint64 value = TextFunctions::WholeLeadingNumber(Value(key));
    // Tested in 64 bits before narrowing: 2147483648 gives 0.
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return 0;
    return qint32(value);
}
