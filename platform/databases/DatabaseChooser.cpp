/*
 * Offers the names the list remembers for one kind and connection in a prompt and hands back the
 * one picked.
 */
#include "platform/databases/DatabaseChooser.h"

#include "platform/prompt/iPrompter.h"


QString DatabaseChooser::ChooseDatabase(qint32 Kind, const QString &Location, const QString &ConnectText,
                                        const QString &Preselected, QWidget *Parent)
{
    Q_UNUSED(Location);
    const QStringList names = m_databases.DatabaseNames(Kind, ConnectText);
    if (names.isEmpty())
        return {};
    // Falls back to the first name when Preselected matches none; if several match, the last one
    // wins.
    int current = 0;
    for (int i = 0; i < names.size(); ++i) {
        if (names.at(i).compare(Preselected, Qt::CaseInsensitive) == 0)
            current = i;
    }
    return platform::Prompter()
        .chooseItem(Parent, QStringLiteral("Choose Database"), QStringLiteral("Please choose the database to open:"),
                    names, current, false)
        .value_or(QString());
}
