#pragma once

#include <QString>

// Names of the files the web downloader writes for this program, in a news database's Temp folder.

// The extension a local download name may take from a remote name (cut before a "?" it holds): up to
// eight ASCII letters and digits, else none, so a remote name can never add a folder, a dot run or a
// separator to it.
QString safeDownloadExtension(const QString &remoteName);

// A new unique name in tempFolder (made when missing): the folder, "/", this computer's name, "-" and the
// name; "" when none could be had.
QString localDownloadName(const QString &tempFolder, const QString &extension);
