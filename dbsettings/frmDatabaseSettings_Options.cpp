/*
 * Moves the Boolean settings between m_settings and three check lists: listTextSettings,
 * listAudioSettings and ctlAdvanced. The fill methods build the groups and tick the items from the
 * current values; the read methods later look the ticks up by key and pass them to the matching
 * setters. Nothing but the key string joins the two directions, so a fill must come before its
 * read, and a key must be spelled the same in both. A new option therefore needs an AddItem line
 * in a fill method and a setter line in the read method for the same list.
 */
#include "dbsettings/frmDatabaseSettings.h"

#include "common/uListSettings.h"
#include "newsmodel/cNewsDBSettings.h"

// The three option lists: one check item per Boolean setting. An item's key names it within its list
// only: "Stories.ShowUsedInformation" stands for the setting stored as "Stories.ShowUsed".

void frmDatabaseSettings::fillTextAndAudioOptions()
{
    // m_settings is dereferenced without a check, so it must be set before this runs. The variable
    // group is reassigned on the way down, and an item lands under the group returned by the
    // nearest AddGroup above it. Moving an AddItem line across an AddGroup line therefore changes
    // the heading it is shown under.
    cNewsDBSettings &settings = *m_settings;
    // Clearing first lets the list be filled again from the settings without showing the options
    // twice. Ticks that have not yet been read back are lost, so a refill must not come between
    // the user's changes and readTextOptions.
    listTextSettings->Clear();
    QTreeWidgetItem *group = listTextSettings->AddGroup(QStringLiteral("GENERAL"), QStringLiteral("General story settings:"));
    // For example, if StoriesShowUsed() is true, the box starts ticked. If the user clears it,
    // readTextOptions gets false for this same key and calls SetStoriesShowUsed(false).
    listTextSettings->AddItem(group, QStringLiteral("Stories.ShowUsedInformation"),
                              QStringLiteral("Show options for keeping track of which hours a story has been used."),
                              settings.StoriesShowUsed());
    group = listTextSettings->AddGroup(QStringLiteral("STORYWARNINGS"), QStringLiteral("Warn when saving a story if:"));
    listTextSettings->AddItem(group, QStringLiteral("Stories.WarnTitleNotWebTitleChanged"),
                              QStringLiteral("The Title has been changed, but not the Web Title."),
                              settings.WarnTitleNotWebTitleChanged());
    listTextSettings->AddItem(group, QStringLiteral("Stories.WarnBodyNotWebBodyChanged"),
                              QStringLiteral("The main body has been changed, but not the Web Body."),
                              settings.WarnBodyNotWebBodyChanged());
    listTextSettings->AddItem(group, QStringLiteral("Stories.WarnNoBody"), QStringLiteral("There is no main Story Body."),
                              settings.WarnNoBody());
    listTextSettings->AddItem(group, QStringLiteral("Stories.WarnNoAudioOutCue"), QStringLiteral("There is no Out Cue entered."),
                              settings.WarnNoAudioOutCue());
    listTextSettings->AddItem(group, QStringLiteral("Stories.WarnNoWebTitle"), QStringLiteral("There is no Web Story Title."),
                              settings.WarnNoWebTitle());
    listTextSettings->AddItem(group, QStringLiteral("Stories.WarnNoWebSubTitle"),
                              QStringLiteral("There is no Web Story Sub Title."), settings.WarnNoWebSubTitle());
    listTextSettings->AddItem(group, QStringLiteral("Stories.WarnNoWebBody"), QStringLiteral("There is no Web Story Body."),
                              settings.WarnNoWebBody());
    listTextSettings->AddItem(group, QStringLiteral("Stories.WarnNoWebShortBody"),
                              QStringLiteral("There is no Web Story Body (Short Summary)."), settings.WarnNoWebShortBody());
    // This second group reuses the key GENERAL. Items are attached through the pointer AddGroup
    // returns, not through the group's key, so this item goes under the new heading.
    group = listTextSettings->AddGroup(QStringLiteral("GENERAL"), QStringLiteral("When saving a story:"));
    listTextSettings->AddItem(
        group, QStringLiteral("Stories.StripEmptyEdgeParagraphs"),
        QStringLiteral("Remove empty paragraphs at the start and end of the main and internet bodies."),
        settings.StripEmptyEdgeParagraphs());

    // The audio list is a separate widget with its own keys. Its items are read back by
    // readAudioOptions, so an option moved here from the text list must have its setter line moved
    // as well.
    listAudioSettings->Clear();
    group = listAudioSettings->AddGroup(QStringLiteral("WarnForAudioInCaptureRange"), QStringLiteral("When Opening a story:"));
    listAudioSettings->AddItem(group, QStringLiteral("Audio.WarnForAudioInCaptureRange"),
                               QStringLiteral("Warn user when Stories have audio that is in the Capture Range"),
                               settings.WarnForAudioInCaptureRange());
    group = listAudioSettings->AddGroup(QStringLiteral("SavingStories"), QStringLiteral("When saving a story:"));
    listAudioSettings->AddItem(
        group, QStringLiteral("Audio.UpdateAudioWithStoryDetails"),
        QStringLiteral("Automatically update its carts that are in the range below with the story's information"),
        settings.UpdateAudioWithStoryDetails());
    group = listAudioSettings->AddGroup(QStringLiteral("DeletingStories"), QStringLiteral("When deleting a story:"));
    listAudioSettings->AddItem(
        group, QStringLiteral("Audio.DeleteStoryAudio"),
        QStringLiteral("Delete any carts in the range below associated with that story (and only that story)"),
        settings.DeleteStoryAudio());
    group = listAudioSettings->AddGroup(QStringLiteral("ChangingAudio"),
                                        QStringLiteral("When creating, moving or deleting an Audio Cart:"));
    listAudioSettings->AddItem(group, QStringLiteral("Audio.UpdateStoriesWithAudioChanges"),
                               QStringLiteral("Add the item to the Audio database, or change/remove the link to that cart "
                                              "from any stories that use it"),
                               settings.UpdateStoriesWithAudioChanges());
    group = listAudioSettings->AddGroup(QStringLiteral("RecordingAudio"), QStringLiteral("When Recording/Importing new Audio:"));
    listAudioSettings->AddItem(group, QStringLiteral("Audio.AlwaysCreatePeakFiles"),
                               QStringLiteral("Always create a waveform preview file regardless of Sondrel settings"),
                               settings.AlwaysCreatePeakFiles());
    group = listAudioSettings->AddGroup(QStringLiteral("BulletinOptions"), QStringLiteral("When using Zephra Yondrix News:"));
    // The key starts with Bulletins although the item stands in the audio list. What decides where
    // it is read is the list, not the prefix, so readAudioOptions fetches it through audioOption.
    listAudioSettings->AddItem(group, QStringLiteral("Bulletins.YondrixBulletinReaderUseHighRateAudio"),
                               QStringLiteral("Use high rate audio in the Bulletin Reader. Warning: this will slow down "
                                              "opening the Bulletin Reader"),
                               settings.YondrixBulletinReaderUseHighRateAudio());
}

// Works as the text and audio fill does, for a list that holds a single option;
// readAdvancedOptions is its counterpart.
void frmDatabaseSettings::fillAdvancedOptions()
{
    ctlAdvanced->Clear();
    QTreeWidgetItem *group = ctlAdvanced->AddGroup(QStringLiteral("SETTINGS"), QStringLiteral("Advanced Settings:"));
    ctlAdvanced->AddItem(group, QStringLiteral("ReloadSettingsPrompt"),
                         QStringLiteral("Prompt the user to reload Database Settings when changed on another computer."),
                         m_settings->ReloadSettingsPrompt());
}

// Copies the ten ticks of listTextSettings into m_settings. The order of the lines differs from
// the order on screen, which does no harm because the lookup is by key and not by position. The
// compiler cannot notice a misspelled key, so compare it with the one in fillTextAndAudioOptions
// when changing either.
void frmDatabaseSettings::readTextOptions()
{
    cNewsDBSettings &settings = *m_settings;
    settings.SetStoriesShowUsed(listTextSettings->Value(QStringLiteral("Stories.ShowUsedInformation")));
    settings.SetStripEmptyEdgeParagraphs(listTextSettings->Value(QStringLiteral("Stories.StripEmptyEdgeParagraphs")));
    settings.SetWarnTitleNotWebTitleChanged(listTextSettings->Value(QStringLiteral("Stories.WarnTitleNotWebTitleChanged")));
    settings.SetWarnBodyNotWebBodyChanged(listTextSettings->Value(QStringLiteral("Stories.WarnBodyNotWebBodyChanged")));
    settings.SetWarnNoBody(listTextSettings->Value(QStringLiteral("Stories.WarnNoBody")));
    settings.SetWarnNoAudioOutCue(listTextSettings->Value(QStringLiteral("Stories.WarnNoAudioOutCue")));
    settings.SetWarnNoWebBody(listTextSettings->Value(QStringLiteral("Stories.WarnNoWebBody")));
    settings.SetWarnNoWebShortBody(listTextSettings->Value(QStringLiteral("Stories.WarnNoWebShortBody")));
    settings.SetWarnNoWebTitle(listTextSettings->Value(QStringLiteral("Stories.WarnNoWebTitle")));
    settings.SetWarnNoWebSubTitle(listTextSettings->Value(QStringLiteral("Stories.WarnNoWebSubTitle")));
}

// Copies the six ticks of listAudioSettings into m_settings, with the same need for matching keys
// as readTextOptions.
void frmDatabaseSettings::readAudioOptions()
{
    cNewsDBSettings &settings = *m_settings;
    settings.SetUpdateAudioWithStoryDetails(audioOption(QStringLiteral("Audio.UpdateAudioWithStoryDetails")));
    settings.SetDeleteStoryAudio(audioOption(QStringLiteral("Audio.DeleteStoryAudio")));
    settings.SetUpdateStoriesWithAudioChanges(audioOption(QStringLiteral("Audio.UpdateStoriesWithAudioChanges")));
    settings.SetWarnForAudioInCaptureRange(audioOption(QStringLiteral("Audio.WarnForAudioInCaptureRange")));
    settings.SetAlwaysCreatePeakFiles(audioOption(QStringLiteral("Audio.AlwaysCreatePeakFiles")));
    settings.SetYondrixBulletinReaderUseHighRateAudio(
        audioOption(QStringLiteral("Bulletins.YondrixBulletinReaderUseHighRateAudio")));
}

// Kept apart from the other two readers because of when its value is stored: call it only once the
// user's choice is final.
void frmDatabaseSettings::readAdvancedOptions()
{
    // Written to its Settings row at once.
    m_settings->SetReloadSettingsPrompt(ctlAdvanced->Value(QStringLiteral("ReloadSettingsPrompt")));
}

// Ties the lookups of readAudioOptions to listAudioSettings, so that a key from the text list is
// not looked up in the wrong widget.
bool frmDatabaseSettings::audioOption(const QString &key) const
{
    return listAudioSettings->Value(key);
}
