#pragma once

#include <QString>
#include <QtGlobal>

class cNewsDB;
class cNewsStory;
class cSourceConfig;

// What a capture source's work needs of the program it runs in. The program object implements it and
// hands it to each runner it makes; a test hands a runner one of its own.
class iSourceProgram
{
public:
    virtual ~iSourceProgram() = default;
    // The news database, or null while none is open.
    virtual cNewsDB *NewsDatabase() const = 0;
    // The settings file of a source slot ("" when the program has no settings).
    virtual QString SourceSlotFile(qint16 slot) const = 0;
    // True once the program has begun to close: no new check starts, a check under way stops early.
    virtual bool Closing() const = 0;
    // Starts the web downloader; True when it runs.
    virtual bool LaunchPagewick() = 0;
    // A source saved a story that the database judged corrupted.
    virtual void CorruptedStoryReceived(const cSourceConfig *source, const cNewsStory *story) = 0;
};
