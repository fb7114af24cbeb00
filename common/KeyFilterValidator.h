#pragma once

#include <QString>
#include <QValidator>

// Holds a text box to what its key filter lets be typed, so that pasting or dropping text cannot bring in
// what typing cannot: a text is acceptable when every character passes GeneralFunctions::KeyFilter in the
// box's mode or is one of the extra characters, and is none of the refused ones. Text put in by the
// program (setText) is not checked, so stored values always show as they are.
class KeyFilterValidator : public QValidator
{
    Q_OBJECT

public:
    // mode 0 filters nothing; extra: characters that pass besides (the comma of an extension list);
    // refused: characters that never pass (the space and "@" of a mail server box).
    KeyFilterValidator(int mode, const QString &extra, const QString &refused, QObject *parent = nullptr);

    State validate(QString &input, int &position) const override;
    int Mode() const { return m_mode; }

private:
    int m_mode;
    QString m_extra;
    QString m_refused;
};
