// Which story bodies are saved (and their text steps run) apart: by what reading their text costs, so that
// an ordinary wire story stays on the thread that files it and a body of dense markup does not hold it.
#include <gtest/gtest.h>

#include "newsdb/cNewsDB.h"

TEST(cNewsDBSavesApart, ByTheCostOfReadingTheText)
{
    const QString paragraph = QStringLiteral("<p><font face=\"Arial\" size=\"3\">The council approved the new bridge "
                                             "after a long debate in the chamber on Tuesday evening.</font></p>\r\n");
    struct Case
    {
        const char *name;
        QString body;
        bool apart;
    };
    const Case cases[] = {
        {"an ordinary story of 20 KB", paragraph.repeated(20 * 1024 / int(paragraph.size())), false},
        {"a long story of 100 KB", paragraph.repeated(100 * 1024 / int(paragraph.size())), false},
        {"plain text of 200 KB", QString(200 * 1024, u'x'), false},
        {"plain text of 300 KB", QString(300 * 1024, u'x'), true},
        {"60 KB of unclosed tags", QStringLiteral("<b>a").repeated(15 * 1024), true},
        {"60 KB of references", QStringLiteral("&x1;").repeated(15 * 1024), true},
        {"6 KB of unclosed tags", QStringLiteral("<b>a").repeated(1536), false},
        {"a megabyte of text", QString(1 << 20, u'x'), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cNewsDB::SavesApart(c.body), c.apart);
    }
}
