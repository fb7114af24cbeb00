#pragma once

#include <QString>

// A prefix and suffix pair put around a value (titles, authors, file names) or tested against one (the
// file-name filter of folder scans). Each marker is kept raw (as typed and stored, with "{XX}" escapes) and
// decoded (what is put around or compared); setting the raw form sets the decoded one at once.
class cTextFieldModifier
{
public:
    // Reads the group's ".Prefix" and ".Suffix" keys; a key that is absent or empty leaves its marker as it
    // was. Does nothing when one of the three texts is empty.
    void ReadFromConfigFile(const QString &ConfigFileName, const QString &INISection,
                            const QString &IniValuePrefix);
    // Writes each raw marker, or deletes its key when the marker is empty. False when one of the three texts
    // is empty or a write failed.
    bool WriteToConfigFile(const QString &ConfigFileName, const QString &INISection,
                           const QString &IniValuePrefix) const;

    QString Prefix() const { return m_prefix; }
    QString Suffix() const { return m_suffix; }
    QString RawPrefix() const { return m_rawPrefix; }
    void SetRawPrefix(const QString &rawPrefix);
    QString RawSuffix() const { return m_rawSuffix; }
    void SetRawSuffix(const QString &rawSuffix);

    // The decoded prefix, the value and the decoded suffix, joined.
    QString ProcessField(const QString &Value) const;
    // True when the value begins with the prefix and ends with the suffix, without regard to case; an empty
    // marker always matches its end, and the two may overlap in a short value.
    bool MatchesField(const QString &Value) const;

private:
    QString m_rawPrefix;
    QString m_prefix;
    QString m_rawSuffix;
    QString m_suffix;
};
