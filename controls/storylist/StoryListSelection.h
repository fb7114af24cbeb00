#pragma once

#include <QtGlobal>

// What the story list shows and which row is chosen: the item type (41 stories, 42 audio, 43 bulletins)
// and category of the tree, whether that category lists by title, and the reference (for audio the media
// number) of the grid's current row, 0 without one.
struct StoryListSelection
{
    qint32 type = 0;
    qint32 category = 0;
    bool sortByTitle = false;
    qint32 reference = 0;
};
