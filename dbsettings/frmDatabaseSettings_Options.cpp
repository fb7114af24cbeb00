#include "dbsettings/frmDatabaseSettings.h"

#include "newsmodel/cNewsDBSettings.h"

void frmDatabaseSettings::fillTextAndAudioOptions() {}
void frmDatabaseSettings::fillAdvancedOptions() {}
void frmDatabaseSettings::readTextOptions() {}
void frmDatabaseSettings::readAudioOptions() {}
void frmDatabaseSettings::readAdvancedOptions() {}

bool frmDatabaseSettings::audioOption(const QString &key) const
{
    if (key == QStringLiteral("Audio.UpdateAudioWithStoryDetails"))
        return m_settings->UpdateAudioWithStoryDetails();
    return m_settings->DeleteStoryAudio();
}
