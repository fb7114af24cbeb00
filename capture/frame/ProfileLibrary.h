#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The capture profiles of this machine and the choice of one. A profile is a sub-key of the registry key
// given to the chooser (in the user hive) and the folder that holds its settings.
class ProfileLibrary
{
public:
    void SetSuggestedProfile(const QString &name) { m_suggestion = name; }
    // The profiles known under the key, in the order they became known.
    static QStringList Profiles(const QString &registryKey);
    // The chosen profile, "" when the user chose none. With no or one profile known there is nothing to
    // choose between, so the suggestion (or that one profile) is taken without asking; otherwise the prompter
    // asks. The profile chosen is remembered under the key.
    QString ChooseProfile(const QString &registryKey, QWidget *parent = nullptr);
    // A profile name names a folder and a registry key: it must be a plain name, without "/", "\" or "..",
    // control characters or surrounding blanks.
    static bool IsAcceptableName(const QString &name);

private:
    QString m_suggestion;
};
