/*
 * Checks a text character by character and answers only Invalid or Acceptable, so an empty text is
 * acceptable.
 */
#include "common/KeyFilterValidator.h"

#include "common/GeneralFunctions.h"

KeyFilterValidator::KeyFilterValidator(int mode, const QString &extra, const QString &refused, QObject *parent)
    : QValidator(parent), m_mode(mode), m_extra(extra), m_refused(refused)
{
}

QValidator::State KeyFilterValidator::validate(QString &input, int &) const
{
    for (const QChar character : std::as_const(input)) {
        // Tested first, so a character that is both refused and extra is rejected.
        if (m_refused.contains(character))
            return Invalid;
        if (m_extra.contains(character))
            continue;
        if (GeneralFunctions::KeyFilter(character.unicode(), m_mode) == 0)
            return Invalid;
    }
    return Acceptable;
}
