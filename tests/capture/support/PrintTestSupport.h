#pragma once

// What the printing tests share: a print surface that records what is printed on a page of fixed size,
// and readers of real PDF files through poppler's pdfinfo and pdftotext.

#include "capture/support/PrintSurface.h"
#include "ScriptedPrompter.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPrintDialog>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include <vector>

namespace printtest {

struct Mark
{
    enum Kind { Text, Line, Box, Page, End, Kill } kind = Text;
    QString text;
    double x = 0, y = 0, x2 = 0, y2 = 0;
    bool bold = false;
    bool underline = false;
    double size = 0;
    int page = 1;
};

// A page of 10,000 by 5,000 twips, 15 twips to a pixel; every character is 100 twips wide and a line is
// 20 twips per point high. failAtPage makes the start of that page fail as a printer would.
class RecordingSurface : public PrintSurface
{
public:
    static constexpr double kWidth = 10000;
    static constexpr double kHeight = 5000;
    static constexpr double kCharacter = 100;

    std::vector<Mark> marks;
    int scaleMode = 3;
    int drawMode = 0, drawStyle = -1, drawWidth = 0;
    int failAtPage = 0;

    int ScaleMode() const override { return scaleMode; }
    void SetScaleMode(int mode) override { scaleMode = mode; }
    double CurrentX() const override { return x; }
    double CurrentY() const override { return y; }
    void SetCurrentX(double value) override { x = value; }
    void SetCurrentY(double value) override { y = value; }
    double ScaleWidth() const override { return kWidth; }
    double ScaleHeight() const override { return kHeight; }
    double TwipsPerPixelX() const override { return 15; }
    double TwipsPerPixelY() const override { return 15; }
    void SetFontSize(double points) override { size = points; }
    void SetFontBold(bool value) override { bold = value; }
    void SetFontUnderline(bool value) override { underline = value; }
    void SetDrawMode(int mode) override { drawMode = mode; }
    void SetDrawStyle(int style) override { drawStyle = style; }
    void SetDrawWidth(int pixels) override { drawWidth = pixels; }
    void Print(const QString &text, bool endLine) override
    {
        add({Mark::Text, text, x, y, 0, 0, bold, underline, size, page});
        x += text.size() * kCharacter;
        if (endLine)
            EndLine();
    }
    void EndLine() override
    {
        x = 0;
        y += size * 20;
    }
    void DrawLine(double x1, double y1, double x2, double y2, const QColor &) override
    {
        add({Mark::Line, {}, x1, y1, x2, y2, bold, underline, size, page});
    }
    void DrawBox(double x1, double y1, double x2, double y2, const QColor &) override
    {
        add({Mark::Box, {}, x1, y1, x2, y2, bold, underline, size, page});
    }
    QString ShortenTextToWidth(const QString &text, int widthTwips) const override
    {
        return text.left(int(widthTwips / kCharacter));
    }
    void NewPage() override
    {
        ++page;
        if (page == failAtPage)
            error = QStringLiteral("The printer is out of paper");
        add({Mark::Page, {}, x, y, 0, 0, bold, underline, size, page});
        x = y = 0;
    }
    void EndDoc() override { add({Mark::End}); }
    void KillDoc() override { add({Mark::Kill}); }
    QString ErrorText() const override { return error; }

    std::vector<Mark> of(Mark::Kind kind) const
    {
        std::vector<Mark> found;
        for (const Mark &mark : marks)
            if (mark.kind == kind)
                found.push_back(mark);
        return found;
    }
    const Mark *text(const QString &wanted, int onPage = 0) const
    {
        for (const Mark &mark : marks)
            if (mark.kind == Mark::Text && mark.text == wanted && (onPage == 0 || mark.page == onPage))
                return &mark;
        return nullptr;
    }

private:
    void add(Mark mark) { marks.push_back(std::move(mark)); }

    double x = 0, y = 0, size = 0;
    bool bold = false, underline = false;
    int page = 1;
    QString error;
};

inline QString runTool(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.start(tool, arguments);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The page count pdfinfo reads; 0 when it cannot read the file.
inline int pdfPages(const QString &path)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(runTool(QStringLiteral("pdfinfo"), {path}));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// The text of the file (or of one page, counted from 1) as pdftotext reads it.
inline QString pdfText(const QString &path, int page = 0)
{
    QStringList arguments{QStringLiteral("-layout")};
    if (page > 0)
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    return runTool(QStringLiteral("pdftotext"), arguments << path << QStringLiteral("-"));
}

// What the real print dialog showed as it opened, when a test answered it as a person would.
struct PrintDialogSeen
{
    bool shown = false;
    QString title;
    QStringList destinations;     // the printer list's entries
    bool printEnabled = false;    // its Print button, before anything was chosen
};

// The next print dialog is the real one, shown offscreen: the test chooses its PDF entry, names pdf as the
// file and presses Print (or, when the dialog lacks any of these, cancels it); seen tells what it showed.
inline void printNextDialogInto(const QString &pdf, PrintDialogSeen &seen)
{
    using platform::PromptAnswer;
    testsupport::prompts().setInputAnswerer(
        [&seen, pdf](const platform::PromptRecord &, QString &, const std::function<PromptAnswer()> &show) {
            testsupport::prompts().setInputAnswerer(nullptr);
            // The dialog is on the screen once its own loop runs.
            QTimer::singleShot(0, [&seen, pdf] {
                QPrintDialog *dialog = nullptr;
                for (QWidget *window : QApplication::topLevelWidgets())
                    if (auto *print = qobject_cast<QPrintDialog *>(window); print && print->isVisible())
                        dialog = print;
                if (!dialog) {
                    if (QWidget *modal = QApplication::activeModalWidget())
                        modal->close();
                    return;
                }
                seen.shown = true;
                seen.title = dialog->windowTitle();
                auto *printers = dialog->findChild<QComboBox *>(QStringLiteral("printers"));
                auto *file = dialog->findChild<QLineEdit *>(QStringLiteral("filename"));
                auto *buttons = dialog->findChild<QDialogButtonBox *>();
                QPushButton *print = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
                const int pdfEntry = printers ? printers->findText(QStringLiteral("PDF"), Qt::MatchContains) : -1;
                if (printers)
                    for (int entry = 0; entry < printers->count(); ++entry)
                        seen.destinations << printers->itemText(entry);
                seen.printEnabled = print && print->isEnabled();
                if (!file || !print || pdfEntry < 0) {
                    dialog->reject();
                    return;
                }
                printers->setCurrentIndex(pdfEntry);
                file->setText(pdf);
                if (print->isEnabled())
                    print->click();
                else
                    dialog->reject();
            });
            return show();
        });
}

} // namespace printtest
