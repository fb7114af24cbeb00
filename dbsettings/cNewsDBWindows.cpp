/*
 * Carries the news database's questions and windows to the screen by passing them to the shared
 * prompter, the input box, the settings dialog and one hidden handler window. That handler is made
 * by the first drawing of category icons. The look-ups only read its icon list, and give 0 or null
 * while it does not exist. Releasing the icons destroys the handler, and a later drawing makes a
 * new one.
 */
#include "dbsettings/cNewsDBWindows.h"

#include "common/GeneralFunctions.h"
#include "common/frmGoodInputBox.h"
#include "common/frmHandler.h"
#include "dbsettings/frmDatabaseSettings.h"
#include "newsdb/cNewsDB.h"

#include <QApplication>

cNewsDBWindows::~cNewsDBWindows()
{
    ReleaseCategoryIcons();
}

platform::PromptAnswer cNewsDBWindows::Ask(const QString &text, platform::PromptButtons buttons,
                                           platform::PromptIcon icon)
{
    return platform::Prompter().show(text, buttons, icon, GeneralFunctions::ApplicationTitle());
}

bool cNewsDBWindows::AskText(const QString &prompt, const QString &title, const QString &defaultText, QString &answer)
{
    // The box is a widget: a program without the widget application has nobody to ask.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return false;
    // GoodInputBox reports a cancel as true, so its result is turned round: true from here means
    // that answer holds the user's text.
    const bool cancelled = GoodInputBox(prompt, title, defaultText, 0, answer);
    return !cancelled;
}

void cNewsDBWindows::ShowSettings(cNewsDBSettings *settings, const QString &basePath)
{
    frmDatabaseSettings window;
    window.DisplaySettings(settings, basePath);
}

void cNewsDBWindows::DrawCategoryIcons(const platform::CategoryItem *root, const QString &prefix, int style)
{
    // A window needs the widget application; without one there are no icons.
    if (!m_handler && qobject_cast<QApplication *>(QCoreApplication::instance()))
        m_handler = new frmHandler();
    if (m_handler)
        CreateCategoryIcons(root, prefix, style, m_handler->picColourRenderer, &m_handler->imgListIcons, 0);
}

void cNewsDBWindows::ReleaseCategoryIcons()
{
    // A widget must not be destroyed once the application object has gone, so at a late exit the
    // pointer is only dropped.
    if (m_handler && QCoreApplication::instance())
        delete m_handler.data();
    m_handler.clear();
}

int cNewsDBWindows::NumberCategoryIcons() const
{
    return m_handler ? m_handler->imgListIcons.Count() : 0;
}

const ImageListImage *cNewsDBWindows::CategoryIcon(int index) const
{
    // Positions run from 1 to Count(), so 0 is refused like a number past the end.
    if (!m_handler || index < 1 || index > m_handler->imgListIcons.Count())
        return nullptr;
    return m_handler->imgListIcons.Image(index);
}

const ImageListImage *cNewsDBWindows::CategoryIconByKey(const QString &key) const
{
    return m_handler ? m_handler->imgListIcons.Find(key) : nullptr;
}

std::shared_ptr<iNewsDBWindows> UseNewsDBWindows()
{
    if (!cNewsDB::Windows())
        cNewsDB::SetWindows(std::make_shared<cNewsDBWindows>());
    std::shared_ptr<iNewsDBWindows> windows = cNewsDB::SharedWindows();
    SetCommonWindows(windows);
    return windows;
}
