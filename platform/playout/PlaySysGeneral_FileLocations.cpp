// The playout system's file-locations window: where the news database, its data and the playout media live.
#include "platform/playout/PlaySysGeneral.h"

#include "platform/paths/QuensorHome.h"
#include "platform/registry/Registry.h"
#include "platform/secrets/PasswordProtection.h"
#include "platform/sql/DbConnectText.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using platform::DbConnectText;
using platform::Hive;
using platform::Registry;

namespace {

// Must stay equal to kSettingsKey in PlaySysGeneral.cpp, or the window would store values where
// the engine does not read them.
const QString kLocationsKey = QStringLiteral("SOFTWARE\\Quensor\\Playout");

// One row of the window, carried from reading the setting to storing it. The rows are filled by
// position in DisplayFileLocations, so the order of the members matters there.
struct LocationField
{
    QString value;          // registry value name
    QString caption;
    QString current;        // what the engine uses now (a connection text with its password in the clear)
    bool connectionText;    // holds a password that is shown masked
    QLineEdit *edit = nullptr;
};

// The edited text, with a masked password put back as it was stored (quoted where the text needs it).
QString unmasked(const QString &edited, const QString &stored)
{
    const QString password = DbConnectText::value(stored, {QStringLiteral("Password"), QStringLiteral("PWD")});
    // Only a password that still equals the mask is replaced. If the stored text has Password=abc
    // and the user changes just the server, the result has the new server and abc; a newly typed
    // password passes through as typed.
    return DbConnectText::withPasswords(edited, [&password](const QString &value) {
        return value == DbConnectText::maskedPassword ? password : value;
    });
}

} // namespace

bool PlaySysGeneral::CanChangeFileLocations(bool forUser) const
{
    Q_UNUSED(forUser);
    // Only the number 1 locks; a missing value reads as 0 and leaves the locations open to change.
    return Registry::readNumber(Hive::Machine, kLocationsKey, QStringLiteral("LockFileLocations"), 0) != 1;
}

bool PlaySysGeneral::ProfileMayChangeFileLocations(const QString &profile) const
{
    const QStringList locked =
        Registry::readText(Hive::Machine, kLocationsKey, QStringLiteral("LockedProfiles")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Spaces around the listed names are ignored: "Guest, News Desk" locks the profile "news
    // desk". An empty list locks nobody.
    for (const QString &name : locked) {
        if (name.trimmed().compare(profile, Qt::CaseInsensitive) == 0)
            return false;
    }
    return true;
}

bool PlaySysGeneral::DisplayFileLocations(QObject *application, qint32 debugLevel, QWidget *parent)
{
    Q_UNUSED(application);
    Q_UNUSED(debugLevel);
    // The value names and the server default repeat those used by GetLocation, ConnectToDatabase
    // and MediaFolder and must change together with them. The server has no location kind, so it
    // is read directly here.
    QList<LocationField> fields{
        {QStringLiteral("NewsConnection"), QStringLiteral("News database connection:"), GetLocation(lkNewsConnection), true},
        {QStringLiteral("NewsDataLocation"), QStringLiteral("News data folder:"), GetLocation(lkNewsDataLocation), false},
        {QStringLiteral("DatabaseServer"), QStringLiteral("Playout database server:"),
         ReadStoredConnectText(Registry::readText(Hive::Machine, kLocationsKey, QStringLiteral("DatabaseServer"),
                                                  "Provider=SQLite;Data Source=" + platform::quensorHome() + "/Playout")),
         true},
        {QStringLiteral("MediaFolder"), QStringLiteral("Media folder:"), MediaFolder(), false},
    };

    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("frmFileLocations"));
    dialog.setWindowTitle(QStringLiteral("Zephra File Locations"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *form = new QFormLayout;
    for (LocationField &field : fields) {
        // The dialog owns the edit boxes, so these pointers hold until this method returns, which
        // lets the save loop read them after the window has closed.
        field.edit = new QLineEdit(field.connectionText ? DbConnectText::mask(field.current) : field.current, &dialog);
        field.edit->setObjectName(QStringLiteral("txt") + field.value);
        field.edit->setMinimumWidth(420);
        form->addRow(field.caption, field.edit);
    }
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return false;

    // Cleared before the loop because the result below is judged by whether this save left an
    // error.
    m_lastError.clear();
    for (const LocationField &field : fields) {
        const QString text = field.edit->text().trimmed();
        if (!field.connectionText) {
            // An untouched folder is not written, so a default is not turned into a stored setting
            // and goes on following the home folder.
            if (text != field.current)
                Registry::writeText(Hive::Machine, kLocationsKey, field.value, text);
            continue;
        }
        // A connection text is stored with its password protected; one an older version stored in the
        // clear is protected by this save even when unchanged.
        const QString value = unmasked(text, field.current);
        // The registry is read again because field.current already has its password in the clear
        // and no longer shows in which form it was stored.
        if (value == field.current
            && !HoldsClearPassword(Registry::readText(Hive::Machine, kLocationsKey, field.value)))
            continue;
        const std::optional<QString> stored = ProtectConnectText(value);
        if (!stored) {
            // The last character dropped is the caption's colon, giving "The password of the news
            // database connection could not be protected". The loop goes on, so the other fields
            // are still stored; if both connections fail, the later message remains.
            m_lastError = "The password of the " + field.caption.chopped(1).toLower()
                + " could not be protected: the connection was not stored";
            continue;
        }
        Registry::writeText(Hive::Machine, kLocationsKey, field.value, *stored);
    }
    // Also true when nothing was changed. A connection already open is not touched; a new server
    // counts from the next ConnectToDatabase.
    return m_lastError.isEmpty();
}
