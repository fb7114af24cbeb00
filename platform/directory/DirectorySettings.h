#pragma once

class QWidget;
class qnDirectory;

// The user directory's settings window: which directory file is in use and the users it lists (login,
// full name, administrator, the media they may change). It shows the directory; the users are kept in
// the directory file itself.
void DisplayDirectorySettings(const qnDirectory &directory, QWidget *parent = nullptr);
