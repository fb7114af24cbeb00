#include "common/TextFunctions.h"

QString TextFunctions::ConvertText(const QString &text, bool forStorage, bool keepLineEnds)
{
    Q_UNUSED(forStorage)
    Q_UNUSED(keepLineEnds)
    return text;
}

QString TextFunctions::TrimSpaces(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == QLatin1Char(' '))
        ++first;
    while (last > first && text.at(last - 1) == QLatin1Char(' '))
        --last;
    return text.mid(first, last - first);
}
