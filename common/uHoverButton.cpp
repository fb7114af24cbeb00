/*
 * Adds picture and caption setters to QToolButton and keeps the button style matched to what is
 * set.
 */
#include "uHoverButton.h"

uHoverButton::uHoverButton(QWidget *parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setFocusPolicy(Qt::StrongFocus);
    updateStyle();
}

uHoverButton::uHoverButton(const QString &caption, QWidget *parent) : uHoverButton(parent)
{
    SetCaption(caption);
}

void uHoverButton::SetPicture(const QIcon &picture)
{
    setIcon(picture);
    updateStyle();
}

void uHoverButton::SetCaption(const QString &caption)
{
    setText(caption);
    updateStyle();
}

// Runs after each change of picture or caption; with neither set, the missing picture decides and
// the style is text only.
void uHoverButton::updateStyle()
{
    if (icon().isNull())
        setToolButtonStyle(Qt::ToolButtonTextOnly);
    else if (text().isEmpty())
        setToolButtonStyle(Qt::ToolButtonIconOnly);
    else
        setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}
