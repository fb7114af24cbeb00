#pragma once

#include <QString>

#include "capture/sources/iSourceContext.h"

// What the wire source needs of its source beside what every part sees: whether the source has its row
// in the Sources table, and what its lamp shows.
class iWireSourceContext : public iSourceContext
{
public:
    // True while the source could not be registered in the news database; RegisterSource registers it
    // now, True once it is.
    virtual bool Unregistered() const = 0;
    virtual bool RegisterSource() = 0;
    // The lamp's text as shown, and whether the source's start found a fault it shows there.
    virtual QString LampText() const = 0;
    virtual bool SourceInError() const = 0;
};
