#pragma once

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

// Shows a mouse pointer (the wait pointer during a long load or save, the arrow under a message box)
// for the span of a scope, and sets the previous one back however the scope ends. Does nothing where
// there is no screen.
class ScopedCursor
{
public:
    explicit ScopedCursor(Qt::CursorShape shape)
        : m_set(qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr)
    {
        if (m_set)
            QGuiApplication::setOverrideCursor(QCursor(shape));
    }
    ~ScopedCursor()
    {
        if (m_set)
            QGuiApplication::restoreOverrideCursor();
    }
    ScopedCursor(const ScopedCursor &) = delete;
    ScopedCursor &operator=(const ScopedCursor &) = delete;

private:
    bool m_set;
};
