#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

// Where the story pipeline's steps write their log lines: the source's log (its "Snn-" prefix),
// with a level and an indent instruction as the debug log writer takes them.
using StoryLogWriter = std::function<void(const QString &text, qint32 level, qint32 indent)>;
