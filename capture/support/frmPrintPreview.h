#pragma once

#include <QDialog>
#include <QString>

class QPushButton;
class QTextEdit;
class QToolBar;

// "Print Preview": shows a text or a file (rich text or plain) and prints it, saves it as rich or plain
// text, or loads the file again. Opened with DisplayText or DisplayFile, modally (Modal 1: the call returns
// once the window has closed) or not (0), and optionally floating above every other window.
class frmPrintPreview : public QDialog
{
    Q_OBJECT
public:
    explicit frmPrintPreview(QWidget *owner = nullptr);
    ~frmPrintPreview() override;

    void DisplayText(const QString &Information, const QString &Caption, qint32 Modal, bool &Floating);
    // A missing file shows nothing and reports nothing.
    void DisplayFile(const QString &Filename, const QString &Caption, qint32 Modal, bool &Floating);

    // The buttons by key ("save", "refresh", "print"); other keys do nothing.
    void toolButtons_ButtonClick(const QString &key);
    void LoadDocument();
    void PrintDocument();
    void SaveDocument();
    void cmdOK_Click();

    QString PreviewedFile() const { return m_previewedFile; }

    QTextEdit *rtfFile;
    QToolBar *toolButtons;
    QPushButton *cmdOK;

protected:
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;

private:
    void load();
    void show(qint32 Modal);
    void unload();

    QString m_previewedFile;
};
