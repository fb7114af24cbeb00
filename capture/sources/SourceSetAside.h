#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>

#include "capture/sources/SetAsideList.h"

class iSourceContext;

// The items of one source that failed to become a story, shared by its folder and FTP checks and its
// download results: the set-aside list kept beside the slot file (read at its first use and again when the
// slot file changes), and the linked audio files whose import failed beside their filed story.
class SourceSetAside
{
public:
    explicit SourceSetAside(iSourceContext &source);

    SetAsideList &List();
    // Counts a failure of the item for its reason (none: not counted) and sets it aside at the third check
    // running: a local file is moved away, a remote one only recorded. True when it was set aside.
    bool Failing(const QString &key, const QString &name, const QString &localFile, qint64 check,
                 const QString &reason);
    // A file that is not text (kind, as notTextKind tells it) is no story: set aside at once, with one log
    // line; a local one is moved away unless localFile is empty.
    void NotText(const QString &key, const QString &name, const QString &kind, const QString &localFile);

    // Linked audio files (by processed key) whose import failed beside their filed story, with its
    // reference: the FTP story scans ask for them again.
    const QHash<QString, qint32> &LinkedAudioRetries() const { return m_linkedAudioRetries; }
    void RetryLinkedAudio(const QString &key, qint32 storyReference) { m_linkedAudioRetries.insert(key, storyReference); }
    void ForgetLinkedAudio(const QString &key) { m_linkedAudioRetries.remove(key); }
    // Why a linked audio file beside a story counts as failed.
    static QString LinkedAudioFailure() { return QStringLiteral("The linked audio file could not be imported"); }

private:
    iSourceContext &m_source;
    SetAsideList m_list;
    bool m_loaded = false;
    QHash<QString, qint32> m_linkedAudioRetries;
};
