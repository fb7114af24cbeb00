/*
 * Creates both buttons as children of owner and returns a parentless row whose leading stretch
 * pushes them right, OK before Cancel.
 */
#include "common/DialogButtons.h"

#include <QHBoxLayout>
#include <QPushButton>

QHBoxLayout *okCancelRow(QWidget *owner, QPushButton *&ok, QPushButton *&cancel)
{
    ok = new QPushButton(QStringLiteral("OK"), owner);
    ok->setDefault(true);
    cancel = new QPushButton(QStringLiteral("Cancel"), owner);
    cancel->setAutoDefault(false);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}
