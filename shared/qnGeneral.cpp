/*
 * Keeps the command line as one text and derives the debug level from it or, without "/DEBUG",
 * from the registry. SetCommandLine has to run before SetDebugMode, which reads the stored text.
 */
#include "shared/qnGeneral.h"

#include "common/GeneralFunctions.h"
#include "common/ParameterText.h"
#include "common/ProfileFunctions.h"

namespace {

QString &commandLineText()
{
    static QString text;
    return text;
}

bool &debugModeDecided()
{
    static bool decided = false;
    return decided;
}

// "/FILE=my file" becomes /FILE="my file", split at the first "="; without "=" the whole argument
// is quoted. An argument that already holds a quote stays unchanged.
QString quotedArgument(const QString &argument)
{
    if (!argument.contains(QLatin1Char(' ')) || argument.contains(QLatin1Char('"')))
        return argument;
    const qsizetype equals = argument.indexOf(QLatin1Char('='));
    if (equals < 0)
        return QLatin1Char('"') + argument + QLatin1Char('"');
    return argument.left(equals + 1) + QLatin1Char('"') + argument.mid(equals + 1) + QLatin1Char('"');
}

// Words are compared exactly, so the caller passes them in capitals.
int levelOfWord(const QString &word)
{
    if (word == QLatin1String("NORMAL") || word == QLatin1String("MEDIUM"))
        return 5;
    if (word == QLatin1String("NONE") || word == QLatin1String("OFF"))
        return 0;
    return 10;
}

} // namespace

void SetCommandLine(const QStringList &arguments)
{
    QStringList parts;
    for (const QString &argument : arguments)
        parts.append(quotedArgument(argument));
    commandLineText() = parts.join(QLatin1Char(' '));
}

QString CommandLine()
{
    return commandLineText();
}

void SetDebugMode()
{
    // A level of 0 does not settle the matter: the next call reads the sources again.
    if (debugModeDecided() && GeneralFunctions::DebugLevel() != 0)
        return;
    debugModeDecided() = true;
    const QString line = CommandLine();
    int level = 0;
    if (line.contains(QLatin1String("/DEBUG"), Qt::CaseInsensitive)) {
        level = levelOfWord(GetParameterValue(line.trimmed().toUpper(), QStringLiteral("/DEBUG")).toUpper());
    } else {
        level = int(ProfileFunctions::ReadRegistryNumber(platform::Hive::Machine, QStringLiteral("SOFTWARE\\Quensor"),
                                                         QStringLiteral("DebugMode"), 0));
    }
    GeneralFunctions::SetDebugLevel(level);
}

void ResetDebugMode()
{
    // The level itself stays until SetDebugMode runs again.
    debugModeDecided() = false;
}
