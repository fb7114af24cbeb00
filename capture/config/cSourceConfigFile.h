#pragma once

#include <QString>

class cSourceAudio;
class cSourceConfig;
class cSourceText;
class cTextField;
class cTextFieldModifier;
struct CategoryCode;

// The source configuration file: a profile (INI) file with the sections "General", "TextData",
// "CategoryCodes", "StoryModifiers", "AudioCapture" and "AudioModifiers", in that order in a new file.
// This class knows every section and key, its default and how it is written; cSourceConfig drives the
// load and the save.
//
// - Numbers are decimal; flags "1" and "0" (any non-zero number reads as set); texts run to the line end.
// - Prefix, suffix and pad texts are stored raw, with their "{XX}" escapes, and written back raw, so
//   escapes survive a load and a save unchanged.
// - A field rule group is six keys (".LineNumber", ".Start", ".Length", ".HTMLCellNumber", ".Prefix",
//   ".Suffix"), and ".LinesWithText" (1) for a line counted among the lines with text, each written when
//   not 0 or not empty and deleted otherwise, and read only when above 0 or not empty; the rule's five
//   further keys are neither read nor written here.
// - "CategoryCodes" is a list of lines "C=F:M:T" and is the only section that is replaced whole.
// - Passwords are written in their protected form; a stored value that is not one is read as typed.
// - Keys this class does not know, and comments, stay where they are.
class cSourceConfigFile
{
public:
    explicit cSourceConfigFile(const QString &fileName);

    QString FileName() const { return m_fileName; }

    // The file's "Version" read as a number ("." always the decimal separator) must be 4.0: "4", "4.0"
    // and "4.00" pass; an absent or empty key, 3.5 and 5.0 do not.
    static bool VersionAccepted(const QString &versionText);
    bool IsCompatible() const;

    // The processed-item lists beside the file: its path without extension + ".DSL" or ".DAL".
    static QString StoryListFileName(const QString &configFileName);
    static QString AudioListFileName(const QString &configFileName);

    // Each read stops at the first value that cannot be taken and returns false; ErrorNumber and
    // ErrorDescription then say why. Values read before it keep their new values.
    bool ReadGeneral(cSourceConfig &config);
    bool ReadText(cSourceText &text);
    bool ReadAudio(cSourceAudio &audio, const QString &defaultFormatText);
    int ErrorNumber() const { return m_errorNumber; }
    QString ErrorDescription() const { return m_errorDescription; }

    // Each write goes on past a failed key and returns false when any write failed.
    bool WriteVersion();
    bool WriteGeneral(const cSourceConfig &config);
    bool WriteText(const cSourceText &text);
    bool WriteAudio(const cSourceAudio &audio);

    // One "CategoryCodes" line into a rule: false for a line to be ignored (no "=", no ":" after it, no
    // second ":"). numberInRange is false when C lies outside the 16-bit range.
    static bool ParseCategoryCodeLine(const QString &line, CategoryCode &code, bool &numberInRange);
    static QString CategoryCodeLine(const CategoryCode &code);

private:
    QString Text(const QString &section, const QString &key, const QString &defaultValue) const;
    int Number(const QString &section, const QString &key, int defaultValue) const;
    bool Flag(const QString &section, const QString &key, bool defaultValue) const;
    bool Number16(const QString &section, const QString &key, int defaultValue, qint16 &value);
    QString Password(const QString &section, const QString &key, const QString &defaultValue) const;
    void ReadFieldRule(const QString &section, const QString &group, cTextField &rule) const;
    void ReadModifier(const QString &section, const QString &group, cTextFieldModifier &modifier) const;
    bool ReadCategoryCodes(cSourceText &text);
    bool Fail(int errorNumber, const QString &description);

    bool WriteText(const QString &section, const QString &key, const QString &value);
    bool WriteNumber(const QString &section, const QString &key, qint64 value);
    bool WriteFlag(const QString &section, const QString &key, bool value);
    bool WriteTextOrDelete(const QString &section, const QString &key, const QString &value);
    bool WriteNumberOrDelete(const QString &section, const QString &key, int value);
    bool WritePassword(const QString &section, const QString &key, const QString &password);
    bool WriteFieldRule(const QString &section, const QString &group, const cTextField &rule);
    bool WriteModifier(const QString &section, const QString &group, const cTextFieldModifier &modifier);
    bool WriteCategoryCodes(const cSourceText &text);

    QString m_fileName;
    int m_errorNumber = 0;
    QString m_errorDescription;
};
