/*
 * Lists the capture profiles found in the user's registry hive, settles on one and records it
 * there. ChooseProfile starts from the suggested name, which a single known profile or the user's
 * pick may replace, and writes the result only once IsAcceptableName has passed it.
 */
#include "capture/frame/ProfileLibrary.h"

#include "platform/prompt/iPrompter.h"
#include "platform/registry/Registry.h"


using platform::Hive;
using platform::Registry;

QStringList ProfileLibrary::Profiles(const QString &registryKey)
{
    return Registry::subKeys(Hive::User, registryKey);
}

bool ProfileLibrary::IsAcceptableName(const QString &name)
{
    if (name.isEmpty() || name.trimmed() != name || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QLatin1String("..")))
        return false;
    for (const QChar character : name) {
        if (character.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QString ProfileLibrary::ChooseProfile(const QString &registryKey, QWidget *parent)
{
    const QStringList known = Profiles(registryKey);
    QString chosen = m_suggestion;
    // A suggestion that differs from the one known profile only in case is kept, in its own
    // spelling.
    if (known.size() == 1 && !known.contains(m_suggestion, Qt::CaseInsensitive))
        chosen = known.first();
    if (known.size() > 1) {
        // indexOf gives -1 for a suggestion that is not listed, so the first entry is used then.
        const qsizetype current = qMax<qsizetype>(0, known.indexOf(m_suggestion));
        const std::optional<QString> picked =
            platform::Prompter().chooseItem(parent, QStringLiteral("Choose Profile"),
                                            QStringLiteral("Please choose the capture profile to run:"), known,
                                            int(current), true);
        if (!picked)
            return {};
        chosen = *picked;
    }
    // This also stops an empty suggestion when no profile is known, before anything is written.
    if (!IsAcceptableName(chosen))
        return {};
    Registry::writeText(Hive::User, registryKey + QLatin1Char('\\') + chosen, QStringLiteral("Name"), chosen);
    return chosen;
}
