#pragma once

#include <QtGlobal>

class QWidget;

// What the main window needs of a capture source window. The source windows are built above the frame,
// so the program hands the main window a factory that makes them.
class iSourceWindow
{
public:
    virtual ~iSourceWindow() = default;
    // The window itself; the main window's workspace becomes its parent.
    virtual QWidget *Window() = 0;
    virtual qint16 SourceNumber() const = 0;
    virtual void SetSourceNumber(qint16 SourceNumber) = 0;
    // The window's load: reads its slot settings and configuration.
    virtual void LoadWindow() = 0;
    // Starts the source: its timers, its ports and its status display.
    virtual void Begin() = 0;
    // True while a story or an index is being processed: the program does not close meanwhile.
    virtual bool bProcessing() const = 0;
    // True while a configuration is loaded.
    virtual bool HasSourceConfig() const = 0;
    virtual qint32 audioStartCart() const = 0;
    virtual qint32 audioEndCart() const = 0;
    // The window's close request; reason 0 is its own close control. True when it may close; it then
    // stops its ports and timers and saves its slot settings.
    virtual bool QueryUnload(int reason) = 0;
};
