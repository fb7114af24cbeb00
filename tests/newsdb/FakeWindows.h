#pragma once

#include "newsdb/cNewsDB.h"
#include "newsdb/iNewsDBWindows.h"

#include <QStringList>

namespace newsdbtest {

// The windows a test stands in for: what the data layer asked of them, and the answers a person gave.
class FakeWindows : public iNewsDBWindows
{
public:
    platform::PromptAnswer Ask(const QString &text, platform::PromptButtons, platform::PromptIcon) override
    {
        messages << text;
        return platform::PromptAnswer::Ok;
    }
    bool AskText(const QString &prompt, const QString &title, const QString &defaultText, QString &answer) override
    {
        questions << title + "|" + prompt.section('\n', 0, 0) + "|" + defaultText;
        if (typed.isNull())
            return false;
        answer = typed;
        return true;
    }
    void ShowSettings(cNewsDBSettings *, const QString &) override {}
    void DrawCategoryIcons(const platform::CategoryItem *, const QString &, int) override {}
    void ReleaseCategoryIcons() override {}
    int NumberCategoryIcons() const override { return 0; }
    const ImageListImage *CategoryIcon(int) const override { return nullptr; }
    const ImageListImage *CategoryIconByKey(const QString &) const override { return nullptr; }

    QString typed;   // null: the question is cancelled
    QStringList questions;
    QStringList messages;
};

} // namespace newsdbtest
