#pragma once

#include "common/News4_Shared.h"
#include "common/iCommonWindows.h"
#include "platform/prompt/iPrompter.h"

#include <QString>

class cNewsDBSettings;

namespace platform {
class CategoryItem;
}

// What the news database needs of the windows above it, so that the data layer opens none itself: its
// messages and questions, the settings window, and the hidden window that draws the category icons. The
// window layer hands one to cNewsDB::SetWindows. Without one the database asks nobody: a message is
// only logged, a question is answered No (so nothing is changed without a person's yes), nothing is asked
// to be typed, the settings window is not shown, and there are no category icons. Its messages and
// questions (Ask) are those the common library hands up too: one object serves both.
class iNewsDBWindows : public iCommonWindows, public CategoryIconSource
{
public:
    // A question with one line to type (the station's name), the entry starting as defaultText: True with
    // answer set when it was given, False when it was cancelled.
    virtual bool AskText(const QString &prompt, const QString &title, const QString &defaultText, QString &answer) = 0;
    // The News Database Settings window over settings, until it is closed.
    virtual void ShowSettings(cNewsDBSettings *settings, const QString &basePath) = 0;
    // Draws the icons of the tree below root (prefix "scat", "acat", "bcat" or "dcat"; style 2 circles,
    // else squares) into the icon list, in place of those drawn before with the same prefix.
    virtual void DrawCategoryIcons(const platform::CategoryItem *root, const QString &prefix, int style) = 0;
    // The picture stored under key (case ignored), or null.
    virtual const ImageListImage *CategoryIconByKey(const QString &key) const = 0;
    // Lets go of the icons and the window that holds them; the next drawing makes them anew.
    virtual void ReleaseCategoryIcons() = 0;
};
