#pragma once

#include <QIcon>

// The picture of a locked story in the story list: a padlock (shackle over a body with a keyhole),
// drawn for the small icon size and twice it, so that it reads as a lock at the grid's row height.
QIcon lockPicture();
