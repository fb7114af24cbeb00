/*
 * Builds the about dialog and opens what its two links and its system information button lead to.
 * The support website and mail address come from the machine registry, with built-in fallbacks,
 * and are read again at each click, so the labels show them without carrying the target. The
 * version label filled in the constructor is also what VersionText returns, and through it the
 * subject of the support mail.
 */
#include "capture/frame/frmAbout.h"

#include "common/ScopedCursor.h"
#include "platform/prompt/iPrompter.h"
#include "platform/registry/Registry.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QUrl>

using platform::Hive;
using platform::Registry;

namespace {

const QString kProductName = QStringLiteral("Zephra News Capture QX");

// The link target is a bare "#", so the label itself opens nothing: a click raises linkActivated,
// which the constructor connects to openAddress. The text is escaped because it comes from the
// registry; a "<" in it shows as a character and cannot start a tag.
QLabel *linkLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(QStringLiteral("<a href=\"#\">") + text.toHtmlEscaped() + QStringLiteral("</a>"), parent);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

// The wait cursor lasts until the function returns, which covers the hand-over to the desktop.
void openAddress(const QUrl &address)
{
    ScopedCursor hourglass(Qt::WaitCursor);
    QDesktopServices::openUrl(address);
}

} // namespace

frmAbout::frmAbout(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About ") + kProductName);
    auto *grid = new QGridLayout(this);
    auto *product = new QLabel(kProductName, this);
    // font() gives a copy, so the enlarged font has no effect until setFont puts it back.
    QFont big = product->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    product->setFont(big);
    grid->addWidget(product, 0, 0, 1, 2);

    QString version = QStringLiteral("Version ") + QCoreApplication::applicationVersion();
    // The build date is the time the program file was last modified, in the user's locale format:
    // "Version 2.1 (Build Date: ...)". When the file is not found, the bracketed part is left out.
    const QFileInfo program(QCoreApplication::applicationFilePath());
    if (program.exists())
        version += QStringLiteral(" (Build Date: ") + QLocale().toString(program.lastModified(), QLocale::ShortFormat)
            + QStringLiteral(")");
    lblVersion = new QLabel(version, this);
    grid->addWidget(lblVersion, 1, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Copyright: Corvane Broadcast. All rights reserved."), this), 2, 0, 1, 2);
    auto *disclaimer = new QLabel(QStringLiteral("This program is provided as is. Check the stories it files before "
                                                 "they go on air."),
                                  this);
    disclaimer->setWordWrap(true);
    grid->addWidget(disclaimer, 3, 0, 1, 2);

    grid->addWidget(new QLabel(QStringLiteral("Support Website:"), this), 4, 0);
    lblSupportWeb = linkLabel(SupportWebsite(), this);
    grid->addWidget(lblSupportWeb, 4, 1);
    // The address is read at the click and not captured here, so a registry value changed while
    // the box is open takes effect even though the label still shows the old text.
    connect(lblSupportWeb, &QLabel::linkActivated, this, [] { openAddress(QUrl(SupportWebsite())); });
    grid->addWidget(new QLabel(QStringLiteral("Support e-mail:"), this), 5, 0);
    lblSupportEmail = linkLabel(SupportEmail(), this);
    grid->addWidget(lblSupportEmail, 5, 1);
    connect(lblSupportEmail, &QLabel::linkActivated, this, [this] { openAddress(QUrl(SupportMailAddress())); });

    auto *buttons = new QHBoxLayout;
    auto *cmdSysInfo = new QPushButton(QStringLiteral("System Info..."), this);
    connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::StartSysInfo);
    auto *cmdOK = new QPushButton(QStringLiteral("OK"), this);
    // Enter presses the default button, so it closes the box.
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addStretch();
    buttons->addWidget(cmdSysInfo);
    buttons->addWidget(cmdOK);
    grid->addLayout(buttons, 6, 0, 1, 2);
}

QString frmAbout::VersionText() const
{
    return lblVersion->text();
}

QString frmAbout::SupportWebsite()
{
    return Registry::readText(Hive::Machine, QStringLiteral("SOFTWARE\\Quensor\\Support"), QStringLiteral("Website"),
                              QStringLiteral("https://www.quensor.com/support"));
}

QString frmAbout::SupportEmail()
{
    return Registry::readText(Hive::Machine, QStringLiteral("SOFTWARE\\Quensor\\Support"), QStringLiteral("Email"),
                              QStringLiteral("support@quensor.com"));
}

// Escaping turns a space into %20 and "&" into %26, so "Version 2.1" goes into the address as
// "Version%202.1".
QString frmAbout::SupportMailAddress() const
{
    // The subject is escaped, so a version text can never add headers or recipients of its own.
    return QStringLiteral("mailto:") + SupportEmail() + QStringLiteral("?subject=")
        + QString::fromLatin1(QUrl::toPercentEncoding(kProductName + " " + VersionText()));
}

// Tries two registry places in order: first the tool's full path, then a folder to which the
// program name is added. Only the second is checked for existence here. A first path that does not
// start leads straight to the message, without a try at the folder.
void frmAbout::StartSysInfo()
{
    QString path;
    {
        // The inner block ends the wait cursor before the message appears, so it does not stay on
        // while the user answers.
        ScopedCursor hourglass(Qt::WaitCursor);
        path = Registry::readText(Hive::Machine, QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO"), QStringLiteral("PATH"));
        if (path.isEmpty()) {
            const QString folder = Registry::readText(Hive::Machine, QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location"),
                                                      QStringLiteral("MSINFO"));
            if (!folder.isEmpty() && QFileInfo::exists(folder + QStringLiteral("/MSINFO32.EXE")))
                path = folder + QStringLiteral("/MSINFO32.EXE");
        }
        // The path is passed as the program with an empty argument list, so spaces in it do not
        // split it. Once started, the tool runs on independently of this program.
        if (!path.isEmpty() && QProcess::startDetached(path, {}))
            return;
    }
    platform::Prompter().show(QStringLiteral("System Information Is Unavailable At This Time"),
                              platform::PromptButtons::Ok, platform::PromptIcon::None, {}, this);
}
