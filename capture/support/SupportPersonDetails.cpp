/*
 * Keeps the contact texts of whoever sends a support file, with one key of the user registry hive
 * as their store. Constructing an object reads that key, Edit shows the fields' present values in
 * a dialog, and OK copies the boxes back and saves them. Neither Edit nor Save asks IsComplete, so
 * a caller that needs usable details must ask for itself.
 */
#include "capture/support/SupportPersonDetails.h"

#include "platform/registry/Registry.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace {

const QString kPersonKey = QStringLiteral("SOFTWARE\\Quensor\\Support\\Person");

QLineEdit *addPersonField(QFormLayout &form, const QString &label, const QString &objectName, const QString &text)
{
    auto *box = new QLineEdit(text);
    box->setObjectName(objectName);
    // Also cuts a longer stored text to 200 characters, and OK then saves it in that shortened
    // form.
    box->setMaxLength(200);
    form.addRow(label, box);
    return box;
}

} // namespace

SupportPersonDetails::SupportPersonDetails()
{
    Load();
}

bool SupportPersonDetails::IsComplete() const
{
    // Edit leaves the boxes' raw text in the fields, so outer blanks are taken off here before the
    // address is judged.
    const QString address = EMail.trimmed();
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    // "a@b" passes (at is 1, below 2); "@b" fails with at 0, "a@" because 1 is not below 1, and a
    // text without "@" gives -1.
    return !Name.trimmed().isEmpty() && at > 0 && at < address.size() - 1 && !address.contains(QLatin1Char(' '));
}

void SupportPersonDetails::Load()
{
    using platform::Hive;
    using platform::Registry;
    Name = Registry::readText(Hive::User, kPersonKey, QStringLiteral("Name"));
    EMail = Registry::readText(Hive::User, kPersonKey, QStringLiteral("EMail"));
    Telephone = Registry::readText(Hive::User, kPersonKey, QStringLiteral("Telephone"));
    Company = Registry::readText(Hive::User, kPersonKey, QStringLiteral("Company"));
}

void SupportPersonDetails::Save() const
{
    using platform::Hive;
    using platform::Registry;
    // Only the stored copy is trimmed; the fields change to it at the next Load.
    Registry::writeText(Hive::User, kPersonKey, QStringLiteral("Name"), Name.trimmed());
    Registry::writeText(Hive::User, kPersonKey, QStringLiteral("EMail"), EMail.trimmed());
    Registry::writeText(Hive::User, kPersonKey, QStringLiteral("Telephone"), Telephone.trimmed());
    Registry::writeText(Hive::User, kPersonKey, QStringLiteral("Company"), Company.trimmed());
}

bool SupportPersonDetails::Edit(bool, qint32 &, QWidget *owner)
{
    QDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("frmSupportPersonDetails"));
    dialog.setWindowTitle(QStringLiteral("Personal Details"));
    auto *form = new QFormLayout(&dialog);
    QLineEdit *name = addPersonField(*form, QStringLiteral("&Name:"), QStringLiteral("txtName"), Name);
    QLineEdit *mail = addPersonField(*form, QStringLiteral("&E-mail address:"), QStringLiteral("txtEMail"), EMail);
    QLineEdit *phone = addPersonField(*form, QStringLiteral("&Telephone:"), QStringLiteral("txtTelephone"), Telephone);
    QLineEdit *company = addPersonField(*form, QStringLiteral("&Company:"), QStringLiteral("txtCompany"), Company);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    dialog.resize(420, dialog.sizeHint().height());
    // Leaving before the fields are assigned keeps both them and the registry as they were.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    Name = name->text();
    EMail = mail->text();
    Telephone = phone->text();
    Company = company->text();
    Save();
    return true;
}
