#include "common/TextFunctions.h"

#include <gtest/gtest.h>

TEST(TextFunctionsProperCase, CapitalisesEachWordBetweenSingleBlanks)
{
    struct Case
    {
        QString text;
        QString proper;
    };
    const Case cases[] = {
        {QStringLiteral("hello WORLD"), QStringLiteral("Hello World")},
        {QStringLiteral("hELLO  wORLD"), QStringLiteral("Hello  World")},
        {QStringLiteral("o'neil"), QStringLiteral("O'neil")},
        {QStringLiteral(" lead"), QStringLiteral(" Lead")},
        {QStringLiteral("tab\tsEPARATED"), QStringLiteral("Tab\tseparated")},
        {QString(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(TextFunctions::ProperCase(c.text), c.proper);
    }
}
