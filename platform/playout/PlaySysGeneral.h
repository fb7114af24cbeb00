#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class IAudioConverter;
class QObject;
class QWidget;
class IPlaySysCallback;
class PlaySysAudio;
class PlayoutDatabase;

// The playout system's base object: where things are (locations by kind, the media folder), the
// connection to the playout media database, the station, the host's listeners, and the audio object.
//
// Its settings are values of the machine-wide registry key "SOFTWARE\Quensor\Playout":
//   "NewsConnection"    location kind 8, the news database's connection text
//                       (default "Provider=SQLite;Data Source=$QUENSOR_HOME/News");
//   "NewsDataLocation"  location kind 11, the news data location folder (default $QUENSOR_HOME/News);
//   "Location<kind>"    any other location kind (no default: "");
//   "DatabaseServer"    where playout media databases live, a connection text without a database name
//                       (default "Provider=SQLite;Data Source=$QUENSOR_HOME/Playout", so the default
//                       database "Playout" is the file $QUENSOR_HOME/Playout/Playout.sqlite); on a
//                       server, "Provider=PostgreSQL;Data Source=HOST[:PORT];User ID=...;Password=...";
//   "MediaFolder"       the folder of the carts' audio files (default $QUENSOR_HOME/Playout/Media).
// The two connection texts are stored with their passwords in the protected form and read back in the
// clear; a text stored in the clear (an older version's, or typed into the file) is read as it stands.
// Nothing here throws; failures are results, with LastError saying why.
class PlaySysGeneral
{
public:
    // Location kinds that the suite asks for.
    //   kind 1, "Location1": the playout system's data folder (default $QUENSOR_HOME), which holds the
    //   user directory's "Users" folder;
    //   kind 6, "Location6": where the playout media databases live (default $QUENSOR_HOME/Playout);
    //   kind 10, "Location10": the playout media database this engine works with (default the one
    //   connected, "" while none is).
    enum LocationKind : qint32 {
        lkDataFolder = 1,
        lkPlayoutDatabaseLocation = 6,
        lkNewsConnection = 8,
        lkPlayoutDatabaseName = 10,
        lkNewsDataLocation = 11
    };

    // The converter is what the audio object imports files through (PlaySysAudio::ImportAudioFile); without
    // one, imports fail.
    explicit PlaySysGeneral(std::shared_ptr<IAudioConverter> converter = nullptr);
    ~PlaySysGeneral();
    PlaySysGeneral(const PlaySysGeneral &) = delete;
    PlaySysGeneral &operator=(const PlaySysGeneral &) = delete;

    // The host's listeners; adding one twice keeps one registration.
    void AddCallback(IPlaySysCallback *listener);
    void RemoveCallback(IPlaySysCallback *listener);
    // Hands an action to every listener's LogAction.
    void LogAction(qint32 ApplicationID, qint32 ActionReference, const QString &Action, const QString &Notes,
                   qint32 Success);

    // A location by kind (see above); "" for a kind that is not configured.
    QString GetLocation(qint32 kind) const;
    // The folder of the carts' audio files.
    QString MediaFolder() const;
    // A setting by kind: its location (GetLocation).
    QString SettingByKind(qint32 kind) const { return GetLocation(kind); }
    // The engine's own files that belong in a support file: its settings and log files ("*.ini", "*.log")
    // in the playout folder of $QUENSOR_HOME, in name order; possibly none.
    QStringList SupportFileList() const;

    // Connects to the named playout media database on the configured server (the database and its
    // tables are made when missing); any earlier connection is closed first. False, and no connection,
    // for an empty name or when the database cannot be opened or completed.
    bool ConnectToDatabase(const QString &name);
    // The same with a whole connection text ("...;Initial Catalog=NAME").
    bool ConnectWithText(const QString &connectText);
    void Disconnect();
    bool IsConnected() const;
    // The name of the connected database ("" when none).
    QString DatabaseName() const;
    // The playout database object: its connection is the open connection to the playout media
    // database. Nothing while no database is connected.
    PlayoutDatabase *GetPlayoutDatabase() const;
    // The default database name, "Playout".
    static QString DefaultDatabaseName();

    // The station whose attributes the engine uses ("0" until one is selected); false for a text that
    // is not a whole number of 0 or more.
    bool SelectStation(const QString &station);
    qint32 Station() const { return m_station; }

    // Takes the profile the engine works for, making its media folder when missing. 1 when loaded; 0 for
    // an empty profile name; -1 when the media folder cannot be made (LastError says why). The switches
    // are kept for the callers' sake.
    qint32 LoadProfile(const QString &profile, bool Players, bool Settings, bool Silent);
    QString Profile() const { return m_profile; }

    // The level of detail for the engine's own reports (kept for the host; the engine writes no log).
    qint32 DebugMode() const { return m_debugMode; }
    void SetDebugMode(qint32 level) { m_debugMode = level; }

    // The audio object; the same one for the base object's whole life.
    PlaySysAudio *GetPlaySysAudio();
    // The converter given at construction; nothing when none was.
    IAudioConverter *AudioConverter() const { return m_converter.get(); }

    // The two checks before the file-locations window (PlaySysGeneral_FileLocations.cpp): the locations
    // may be changed on this computer unless the machine value "LockFileLocations" is 1, and by the profile
    // unless the value "LockedProfiles" (names separated by commas, case ignored) lists it.
    bool CanChangeFileLocations(bool forUser) const;
    bool ProfileMayChangeFileLocations(const QString &profile) const;
    // The file-locations window (modal): the news connection and data location, the playout database
    // server and the media folder; OK stores them. Passwords in the connection texts are shown masked and
    // kept as stored unless replaced. True when stored; false, with LastError saying why, when a password
    // could not be protected (that connection text is then left as it was).
    bool DisplayFileLocations(QObject *application, qint32 debugLevel, QWidget *parent = nullptr);

    QString LastError() const { return m_lastError; }

private:
    std::shared_ptr<IAudioConverter> m_converter;
    QList<IPlaySysCallback *> m_listeners;
    std::unique_ptr<PlayoutDatabase> m_database;
    std::unique_ptr<PlaySysAudio> m_audio;
    qint32 m_station = 0;
    qint32 m_debugMode = 5;
    QString m_profile;
    QString m_lastError;
};
