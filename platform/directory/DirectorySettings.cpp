/*
 * Builds a modal window with the directory file, the current login and a table of users.
 * Everything is read from the directory once, before the window opens, and nothing is written
 * back.
 */
#include "platform/directory/DirectorySettings.h"

#include "platform/directory/DirectoryUser.h"
#include "platform/directory/qnDirectory.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

void DisplayDirectorySettings(const qnDirectory &directory, QWidget *parent)
{
    // Lives on the stack and owns the widgets made with new, so they are all destroyed when the
    // function returns.
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("frmDirectorySettings"));
    dialog.setWindowTitle(QStringLiteral("Contacts and Users Directory Settings"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *file = new QLabel("Directory file: " + directory.DirectoryFile(), &dialog);
    file->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(file);
    // Null when nobody is logged in.
    const std::shared_ptr<DirectoryUser> current = directory.CurrentUser();
    layout->addWidget(new QLabel("Logged in as: " + (current ? current->LoginName() : QStringLiteral("(nobody)")), &dialog));

    auto *users = new QTreeWidget(&dialog);
    users->setObjectName(QStringLiteral("lvwUsers"));
    users->setRootIsDecorated(false);
    users->setHeaderLabels({QStringLiteral("Login"), QStringLiteral("Full Name"), QStringLiteral("Administrator"),
                            QStringLiteral("Media IDs")});
    for (const QString &name : directory.UserNames()) {
        const std::shared_ptr<DirectoryUser> user = directory.FindUser(name);
        // A listed name that yields no user gets no row.
        if (!user)
            continue;
        // A user without ranges may edit every id, so an empty cell would suggest the opposite.
        const QString ranges = user->MediaRights().HasRanges() ? user->MediaRights().RangesText() : QStringLiteral("All");
        new QTreeWidgetItem(users, {user->LoginName(), user->FullName(),
                                    user->IsAdministrator() ? QStringLiteral("Yes") : QStringLiteral("No"), ranges});
    }
    users->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    users->setMinimumSize(520, 220);
    layout->addWidget(users, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    // Close carries the reject role, so a click arrives as rejected; without this connection the
    // button would not end the dialog.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.exec();
}
