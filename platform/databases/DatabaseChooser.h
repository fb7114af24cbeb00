#pragma once

#include <QString>

#include "platform/databases/DatabaseList.h"

class QWidget;

// The news databases known to this machine, and the window in which a user picks one. A chooser is made
// fresh by each opening; its list (Databases) reads, counts, makes and annotates the databases.
class DatabaseChooser
{
public:
    DatabaseList &Databases() { return m_databases; }

    // Lets the user pick one database of a kind on the server of ConnectText, Preselected chosen at first.
    // The name chosen (through the prompter), "" when cancelled or when the list knows none.
    QString ChooseDatabase(qint32 Kind, const QString &Location, const QString &ConnectText,
                           const QString &Preselected, QWidget *Parent = nullptr);

private:
    DatabaseList m_databases;
};
