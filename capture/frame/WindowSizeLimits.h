#pragma once

#include "common/Twips.h"

#include <QWidget>

// The size limits that hold a window (twips), as the windows' message receivers keep them: applied to the
// window's minimum and maximum size when limitsize is set.
struct WindowSizeLimits
{
    int minwidth = 0;
    int minheight = 0;
    int maxwidth = 90000;
    int maxheight = 90000;
    bool limitsize = true;

    void apply(QWidget &window) const
    {
        if (!limitsize)
            return;
        window.setMinimumSize(Twips::ToPixelsX(minwidth), Twips::ToPixelsY(minheight));
        window.setMaximumSize(Twips::ToPixelsX(maxwidth), Twips::ToPixelsY(maxheight));
    }
};
