#pragma once

#include "platform/prompt/iPrompter.h"

#include <QPointer>

namespace platform {

// The prompter of a program with windows: a QMessageBox for each message, and each chooser's own dialog.
// A process without a widget application (a console program) has nothing to show a box on, so a message
// answers its default button and an input box its default text rather than fail.
class DialogPrompter : public iPrompter
{
public:
    PromptAnswer showBox(const PromptRecord &box, QWidget *parent) override;
    PromptAnswer showDialog(const PromptRecord &box, QDialog &dialog, QString &entry,
                            const std::function<PromptAnswer()> &run) override;
    void endQuestions() override;
    bool questionsEnded() const override { return m_ended; }

    QString chooseFolder(QWidget *owner, const QString &title, const QString &startFolder,
                         const std::function<QString()> &dialog) override;
    QString chooseFile(QWidget *owner, FileChooserMode mode, const QString &title, const QString &startPath,
                       const QString &filter, const std::function<QString()> &dialog) override;
    std::optional<QColor> chooseColour(QWidget *owner, const QColor &initial,
                                       const std::function<std::optional<QColor>()> &dialog) override;
    std::optional<FontStyle> chooseFont(QWidget *owner, const FontStyle &initial,
                                        const std::function<std::optional<FontStyle>()> &dialog) override;
    std::optional<PrintChoice> choosePrint(QWidget *owner, const QString &title, bool selectionOffered,
                                           const std::function<std::optional<PrintChoice>()> &dialog) override;
    bool chooseAudioFormat(QWidget *owner, QString &formatText,
                           const std::function<bool(QString &formatText)> &dialog) override;
    std::optional<QString> chooseItem(QWidget *owner, const QString &title, const QString &label,
                                      const QStringList &items, int current, bool editable) override;

private:
    bool m_ended = false;
    QList<QPointer<QDialog>> m_open;   // the boxes being shown, innermost last
};

} // namespace platform
