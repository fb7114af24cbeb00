#pragma once

#include "capture/config/cSourceAudio.h"
#include "capture/config/cSourceText.h"

#include <QString>

namespace platform {
class CategoryItem;
}

// One capture source's configuration: its general settings and, owned for its lifetime, its text and
// audio settings, loaded from and saved to its source configuration file (see cSourceConfigFile for the
// file's layout). Has no widgets: the only things it shows are the incompatible-version warning and the
// load error report, both through the prompter.
class cSourceConfig
{
public:
    cSourceConfig();

    QString Name;
    // The source's number in the news database; set by the source window, never stored in the file.
    qint32 SourceDBReference = 0;
    bool AutoAssignAudioToStories = false;
    // Callers may preset the two defaults before a load: a file without "DefaultCategory" or
    // "DefaultPriority" keeps the preset value.
    qint32 DefaultStoryCategory = 0;
    qint32 DefaultStoryPriority = 0;
    qint32 DefaultAudioCategory = 0;

    // Presets the two story defaults before a load from the news database's trees: the wire feeds category
    // (else the tree's first category) and the least urgent priority, the first of the priority tree. A
    // missing or empty tree leaves its preset as it was.
    void PresetStoryDefaults(const platform::CategoryItem *storyCategories, const platform::CategoryItem *storyPriorities);
    // What a new source's file holds beyond the reader's defaults: the story defaults above, and a Title
    // rule that takes the first line with text (the headline), which the configuration window can change.
    void PresetNewSource(const platform::CategoryItem *storyCategories, const platform::CategoryItem *storyPriorities);

    // The owned settings objects, never replaced; callers read and change the settings through them.
    cSourceAudio &AudioConfiguration() { return m_audio; }
    const cSourceAudio &AudioConfiguration() const { return m_audio; }
    cSourceText &TextConfiguration() { return m_text; }
    const cSourceText &TextConfiguration() const { return m_text; }

    // Fills the object from the file, without clearing it first; true when the whole file was read.
    // False without a word for an empty name or a missing or empty file; false with a warning, leaving the
    // object unchanged, for a file whose version is not 4.0; false with the error report, leaving what was
    // read so far, when a value cannot be taken (a 16-bit key out of range, an unreadable list file).
    // Also names and reads the processed-story (".DSL") and processed-audio (".DAL") lists beside it.
    bool LoadFromINI(const QString &IniFileName);
    // Writes the object to the file (made when missing), keeping every key and comment it does not know.
    // False for an empty name, and when any write failed (a value that cannot be stored, such as a text
    // holding a line break, or a file that cannot be written); the other keys are written all the same.
    bool SaveToIni(const QString &IniFileName);

    // The "Format" default: the text form of the program's default audio import format. The capture
    // program sets it from its audio settings at start-up; until then it is the new settings' format.
    static void SetProgramDefaultAudioFormat(const QString &formatText);
    static QString ProgramDefaultAudioFormat();

private:
    cSourceAudio m_audio;
    cSourceText m_text;
};
