#pragma once

#include <QtGlobal>

// The general functions component's process object.
class ProcessFunctions
{
public:
    // The length of a buffer that holds any path of this system.
    static qint32 PathBufferLength();
};
