#pragma once

class QWidget;

// What the main window needs of the window that shows a source slot's runner. The source windows are
// built above the frame, so the program hands the main window a factory that makes them.
class iSourceWindow
{
public:
    virtual ~iSourceWindow() = default;
    // The window itself; the main window's workspace becomes its parent.
    virtual QWidget *Window() = 0;
    // Lays the window out for its runner's load, which follows at once.
    virtual void LoadWindow() = 0;
};
