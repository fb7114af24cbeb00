#pragma once

#include "newsdb/iNewsDBWindows.h"

#include <QPointer>

class frmHandler;

// The core library's windows for the news database: its messages and questions through the prompt
// service, its input box, the News Database Settings window, and the hidden handler window that holds the category
// icons (one for the process, made on first use once a widget application runs). A program with windows
// hands one to cNewsDB::SetWindows before it opens a database (UseNewsDBWindows).
class cNewsDBWindows : public iNewsDBWindows
{
public:
    cNewsDBWindows() = default;
    ~cNewsDBWindows() override;
    cNewsDBWindows(const cNewsDBWindows &) = delete;
    cNewsDBWindows &operator=(const cNewsDBWindows &) = delete;

    platform::PromptAnswer Ask(const QString &text, platform::PromptButtons buttons,
                               platform::PromptIcon icon) override;
    bool AskText(const QString &prompt, const QString &title, const QString &defaultText, QString &answer) override;
    void ShowSettings(cNewsDBSettings *settings, const QString &basePath) override;
    void DrawCategoryIcons(const platform::CategoryItem *root, const QString &prefix, int style) override;
    void ReleaseCategoryIcons() override;
    int NumberCategoryIcons() const override;
    const ImageListImage *CategoryIcon(int index) const override;
    const ImageListImage *CategoryIconByKey(const QString &key) const override;

private:
    QPointer<frmHandler> m_handler;
};

// Hands the news database these windows, unless it has them already, and the core library's common
// library the same for its error messages; the windows in use.
std::shared_ptr<iNewsDBWindows> UseNewsDBWindows();
