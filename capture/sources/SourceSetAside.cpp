/*
 * Decides where a source's set-aside record lives and reports what is put there. Failing and
 * NotText both fetch the list through List, which reloads it when the slot file has changed, then
 * let it record the item and write one log line with the outcome. Failing waits for repeated
 * failures, while NotText acts at once.
 */
#include "capture/sources/SourceSetAside.h"

#include "capture/sources/iSourceContext.h"
#include "common/DebugLog.h"
#include "common/FileFunctions.h"

SourceSetAside::SourceSetAside(iSourceContext &source)
    : m_source(source)
{
}

SetAsideList &SourceSetAside::List()
{
    // A slot file S1.ini gives the list S1-SetAside.txt and the folder S1-SetAside. Without a slot
    // file the list name is empty, so keys are kept in memory only and files go to a folder under
    // the download folder.
    const QString slotFile = m_source.SlotFile();
    const QString base = slotFile.isEmpty() ? QString() : FileFunctions::PathWithoutExtension(slotFile);
    const QString listFile = base.isEmpty() ? QString() : base + QStringLiteral("-SetAside.txt");
    // m_loaded is needed because an unloaded list also has an empty name, which would match a
    // source without a slot file and leave the folder unset.
    if (!m_loaded || m_list.listFile() != listFile) {
        m_loaded = true;
        m_list.Load(listFile, base.isEmpty() ? m_source.DownloadTempFolder() + QStringLiteral("/SetAside")
                                             : base + QStringLiteral("-SetAside"));
    }
    return m_list;
}

bool SourceSetAside::Failing(const QString &key, const QString &name, const QString &localFile, qint64 check,
                             const QString &reason)
{
    SetAsideList &list = List();
    // An empty reason is tested first, so it neither adds to the item's count nor resets it.
    if (reason.isEmpty() || !list.countFailure(key, reason, check))
        return false;
    const bool moved = list.setAside(key, reason, localFile);
    m_source.WriteSourceLog(QStringLiteral("Set aside after %1 checks (").arg(SetAsideList::kChecksToSetAside) + reason
                                + QStringLiteral("): ") + name
                                + (moved ? QString() : QStringLiteral(" - it could not be moved to ") + list.folder()),
                            dbmNormal, 0);
    return true;
}

void SourceSetAside::NotText(const QString &key, const QString &name, const QString &kind, const QString &localFile)
{
    SetAsideList &list = List();
    const QString why = QStringLiteral("Not a text file (") + kind + QLatin1Char(')');
    const bool moved = list.setAside(key, why, localFile);
    m_source.WriteSourceLog(QStringLiteral("Set aside (") + why + QStringLiteral("): ") + name
                                + (moved ? QString() : QStringLiteral(" - it could not be moved to ") + list.folder()),
                            dbmNormal, 0);
}
