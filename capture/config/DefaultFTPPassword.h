#pragma once

#include <QString>

// The FTP password a source uses when its file names none: a placeholder address that anonymous FTP
// logins expect. A machine-wide setting ("DefaultFTPPassword" under the capture program's key) whose
// default is the built-in placeholder.
QString DefaultFTPPassword();
