#pragma once

#include <QString>

// The caption of the web downloader's message window: the downloader registers it, and the programs that
// ask it for files find it by it.
inline const QString kDownloaderCaption = QStringLiteral("Quensor Pagewick v4");
