/*
 * Loads, saves and applies a pair of text markers. Loading passes through the same setters that
 * callers use, so the decoded markers that ProcessField and MatchesField work with follow the raw
 * ones. Saving writes the raw form alone; the decoded form is worked out again at the next load.
 */
#include "capture/config/cTextFieldModifier.h"

#include "capture/config/TextProcedures.h"
#include "platform/ini/IniFile.h"

void cTextFieldModifier::ReadFromConfigFile(const QString &ConfigFileName, const QString &INISection,
                                            const QString &IniValuePrefix)
{
    if (ConfigFileName.isEmpty() || INISection.isEmpty() || IniValuePrefix.isEmpty())
        return;
    // The text is cut to kProfileReadLimit characters before it is decoded, so an escape that
    // straddles the limit reaches the decoder incomplete.
    const QString prefix =
        platform::IniFile::readText(ConfigFileName, INISection, IniValuePrefix + ".Prefix").left(kProfileReadLimit);
    if (!prefix.isEmpty())
        SetRawPrefix(prefix);
    const QString suffix =
        platform::IniFile::readText(ConfigFileName, INISection, IniValuePrefix + ".Suffix").left(kProfileReadLimit);
    if (!suffix.isEmpty())
        SetRawSuffix(suffix);
}

bool cTextFieldModifier::WriteToConfigFile(const QString &ConfigFileName, const QString &INISection,
                                           const QString &IniValuePrefix) const
{
    if (ConfigFileName.isEmpty() || INISection.isEmpty() || IniValuePrefix.isEmpty())
        return false;
    using platform::IniFile;
    bool written = IniFile::writeTextOrDelete(ConfigFileName, INISection, IniValuePrefix + ".Prefix", EscapeEdgeBlanks(m_rawPrefix), {});
    // The &= still makes this call when the prefix write failed, so one failure does not keep the
    // other marker from being stored.
    written &= IniFile::writeTextOrDelete(ConfigFileName, INISection, IniValuePrefix + ".Suffix", EscapeEdgeBlanks(m_rawSuffix), {});
    return written;
}

void cTextFieldModifier::SetRawPrefix(const QString &rawPrefix)
{
    m_rawPrefix = rawPrefix;
    m_prefix = DecodeHexEscapes(rawPrefix);
}

void cTextFieldModifier::SetRawSuffix(const QString &rawSuffix)
{
    m_rawSuffix = rawSuffix;
    m_suffix = DecodeHexEscapes(rawSuffix);
}

QString cTextFieldModifier::ProcessField(const QString &Value) const
{
    return m_prefix + Value + m_suffix;
}

bool cTextFieldModifier::MatchesField(const QString &Value) const
{
    // With prefix "ab" and suffix "bc", the value "ABC" matches: the middle letter serves both
    // tests.
    return Value.startsWith(m_prefix, Qt::CaseInsensitive) && Value.endsWith(m_suffix, Qt::CaseInsensitive);
}
