#include "platform/databases/DatabaseChooser.h"

#include "platform/prompt/PromptService.h"

#include <QInputDialog>

QString DatabaseChooser::ChooseDatabase(qint32 Kind, const QString &Location, const QString &ConnectText,
                                        const QString &Preselected, QWidget *Parent)
{
    Q_UNUSED(Location);
    const QStringList names = m_databases.DatabaseNames(Kind, ConnectText);
    if (names.isEmpty())
        return {};
    int current = 0;
    for (int i = 0; i < names.size(); ++i) {
        if (names.at(i).compare(Preselected, Qt::CaseInsensitive) == 0)
            current = i;
    }
    if (platform::PromptService::instance().isScripted())
        return names.at(current);
    bool accepted = false;
    const QString chosen = QInputDialog::getItem(Parent, QStringLiteral("Choose Database"),
                                                 QStringLiteral("Please choose the database to open:"), names,
                                                 current, false, &accepted);
    return accepted ? chosen : QString();
}
