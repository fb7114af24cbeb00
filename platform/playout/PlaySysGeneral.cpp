/*
 * Resolves where the playout system keeps its data, holds its one database connection and passes
 * logged actions on to the registered listeners. Locations are read from the machine registry at
 * each call and not kept here, so a changed value counts from the next call. Connecting joins the
 * stored server text and a database name and hands them to a database object that lives as long as
 * this one and is opened and closed in place. The methods that can fail share one error text.
 */
#include "platform/playout/PlaySysGeneral.h"
#include "platform/paths/QuensorHome.h"

#include "platform/playout/IAudioConverter.h"
#include "platform/playout/IPlaySysCallback.h"
#include "platform/playout/PlaySysAudio.h"
#include "platform/playout/PlayoutDatabase.h"
#include "platform/registry/Registry.h"
#include "platform/secrets/PasswordProtection.h"
#include "platform/sql/DbConnectText.h"

#include <QDir>


using platform::Hive;
using platform::Registry;

namespace {

const QString kSettingsKey = QStringLiteral("SOFTWARE\\Quensor\\Playout");

using platform::quensorHome;

QString setting(const QString &name, const QString &defaultValue)
{
    return Registry::readText(Hive::Machine, kSettingsKey, name, defaultValue);
}

} // namespace

PlaySysGeneral::PlaySysGeneral(std::shared_ptr<IAudioConverter> converter)
    : m_converter(std::move(converter)), m_database(std::make_unique<PlayoutDatabase>())
{
}

// Defined here because the header only forward-declares the classes its unique_ptr members hold,
// and deleting them needs the full types. Members go in reverse order of declaration, so the audio
// object is destroyed before the database.
PlaySysGeneral::~PlaySysGeneral() = default;

void PlaySysGeneral::AddCallback(IPlaySysCallback *listener)
{
    // The pointers are borrowed, so a listener must be removed before it is destroyed.
    if (listener && !m_listeners.contains(listener))
        m_listeners.append(listener);
}

void PlaySysGeneral::RemoveCallback(IPlaySysCallback *listener)
{
    m_listeners.removeAll(listener);
}

void PlaySysGeneral::LogAction(qint32 ApplicationID, qint32 ActionReference, const QString &Action,
                               const QString &Notes, qint32 Success)
{
    // Walks a copy so that a listener may add or remove registrations during the call. The check
    // against the live list skips one removed meanwhile; one added meanwhile hears only the next
    // action.
    const QList<IPlaySysCallback *> listeners = m_listeners;
    for (IPlaySysCallback *listener : listeners) {
        if (m_listeners.contains(listener))
            listener->LogAction(ApplicationID, ActionReference, Action, Notes, Success);
    }
}

// Kind 3, for example, reads "Location3". The news connection text comes back with its password in
// the clear, so mask it before showing or logging it.
QString PlaySysGeneral::GetLocation(qint32 kind) const
{
    switch (kind) {
    case lkNewsConnection:
        return ReadStoredConnectText(
            setting(QStringLiteral("NewsConnection"), "Provider=SQLite;Data Source=" + quensorHome() + "/News"));
    case lkNewsDataLocation:
        return setting(QStringLiteral("NewsDataLocation"), quensorHome() + "/News");
    case lkDataFolder:
        return setting(QStringLiteral("Location1"), quensorHome());
    case lkPlayoutDatabaseLocation:
        return setting(QStringLiteral("Location6"), quensorHome() + "/Playout");
    case lkPlayoutDatabaseName:
        return setting(QStringLiteral("Location10"), DatabaseName());
    default:
        return setting(QStringLiteral("Location") + QString::number(kind), QString());
    }
}

qint32 PlaySysGeneral::LoadProfile(const QString &profile, bool Players, bool Settings, bool Silent)
{
    Q_UNUSED(Players);
    Q_UNUSED(Settings);
    Q_UNUSED(Silent);
    m_lastError.clear();
    if (profile.trimmed().isEmpty()) {
        m_lastError = QStringLiteral("No profile name was given");
        return 0;
    }
    const QString media = MediaFolder();
    if (!QDir().mkpath(media)) {
        m_lastError = "The media folder " + media + " could not be made";
        return -1;
    }
    // Set only once the media folder exists, so a failed load keeps the earlier profile.
    m_profile = profile;
    return 1;
}

QString PlaySysGeneral::MediaFolder() const
{
    return setting(QStringLiteral("MediaFolder"), quensorHome() + "/Playout/Media");
}

bool PlaySysGeneral::ConnectToDatabase(const QString &name)
{
    if (name.trimmed().isEmpty()) {
        // An empty name also ends the current connection, so a caller cannot go on working with
        // the earlier database by mistake.
        Disconnect();
        m_lastError = QStringLiteral("No playout database name was given");
        return false;
    }
    const QString server = ReadStoredConnectText(
        setting(QStringLiteral("DatabaseServer"), "Provider=SQLite;Data Source=" + quensorHome() + "/Playout"));
    return ConnectWithText(server + ";Initial Catalog=" + name.trimmed());
}

bool PlaySysGeneral::ConnectWithText(const QString &connectText)
{
    m_lastError.clear();
    if (!m_database->Open(connectText)) {
        // The connection text holds the password in the clear, so only its masked form may go into
        // the message.
        m_lastError = "The playout database " + platform::DbConnectText::mask(connectText)
            + " could not be opened: " + m_database->LastError();
        return false;
    }
    return true;
}

void PlaySysGeneral::Disconnect()
{
    m_database->Close();
}

bool PlaySysGeneral::IsConnected() const
{
    return m_database->IsOpen();
}

QString PlaySysGeneral::DatabaseName() const
{
    // On PostgreSQL the name comes back in lower case: after connecting to "Playout" this gives
    // "playout".
    return m_database->IsOpen() ? m_database->Name() : QString();
}

PlayoutDatabase *PlaySysGeneral::GetPlayoutDatabase() const
{
    return m_database->IsOpen() ? m_database.get() : nullptr;
}

QString PlaySysGeneral::DefaultDatabaseName()
{
    return QStringLiteral("Playout");
}

bool PlaySysGeneral::SelectStation(const QString &station)
{
    bool ok = false;
    // " 12 " selects station 12; "-1" and "12a" are refused and leave the current station as it
    // was.
    const qint32 number = station.trimmed().toInt(&ok);
    if (!ok || number < 0) {
        m_lastError = "There is no station " + station;
        return false;
    }
    m_station = number;
    return true;
}

PlaySysAudio *PlaySysGeneral::GetPlaySysAudio()
{
    if (!m_audio)
        m_audio = std::make_unique<PlaySysAudio>(*this);
    return m_audio.get();
}
