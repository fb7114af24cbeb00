/*
 * Paints its own step and logo pictures and shows progress as a row of steps beside a company box.
 * SetNumberIcons must come first, because it creates and places the labels that SetIconInfo then
 * fills. Both share m_steps, whose labels are kept and used again when the count changes. The
 * product name fades in on the first show through m_fade, and the colour in the label's palette is
 * the only record of how far the fade has got. Closing clears the row, so a later showing needs
 * its count set again.
 */
#include "capture/frame/frmSplash.h"

#include "common/Twips.h"


#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Pixels across and down for a length in twips.
int px(int twips)
{
    return Twips::ToPixelsX(twips);
}
int py(int twips)
{
    return Twips::ToPixelsY(twips);
}

// A new pixmap has undefined contents, so it is made transparent first; the corners outside the
// circle then let the window show through.
QPixmap stepPicture(const QString &letter, bool done)
{
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(done ? QColor(0, 110, 0) : QColor(120, 120, 120), 2));
    painter.setBrush(done ? QColor(70, 180, 70) : QColor(225, 225, 225));
    // The pen is 2 wide and centred on the outline, so a 28 pixel circle starting at 2 covers 1 to
    // 31 and is not cut off at the picture's edge.
    painter.drawEllipse(2, 2, 28, 28);
    painter.setPen(done ? Qt::white : QColor(80, 80, 80));
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(14);
    painter.setFont(font);
    painter.drawText(picture.rect(), Qt::AlignCenter, letter);
    return picture;
}

QPixmap logoPicture()
{
    QPixmap picture(120, 90);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(30, 80, 150));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(0, 0, 120, 90, 12, 12);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(40);
    painter.setFont(font);
    painter.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("ZN"));
    return picture;
}

} // namespace

frmSplash::frmSplash(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    setFixedSize(px(7500), py(4500));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(235, 238, 244));
    setPalette(colours);

    const struct { const char *key; const char *letter; } steps[] = {
        {"local", "L"}, {"security", "S"}, {"playout", "A"}, {"validate", "V"}, {"opendatabase", "D"}};
    // Each step goes in twice, grey under its plain key and green under the key with "on" added,
    // such as local and localon. Marking a step done is therefore a SetIconInfo call with the
    // longer key.
    for (const auto &step : steps) {
        imgIconList.insert(QLatin1String(step.key), stepPicture(QLatin1String(step.letter), false));
        imgIconList.insert(QLatin1String(step.key) + QStringLiteral("on"), stepPicture(QLatin1String(step.letter), true));
    }

    imgLogo = new QLabel(this);
    imgLogo->setPixmap(logoPicture());
    imgLogo->resize(120, 90);
    lblProductName = new QLabel(this);
    QFont big = font();
    big.setPointSize(18);
    big.setBold(true);
    lblProductName->setFont(big);
    lblVersion = new QLabel(this);
    lblStatus = new QLabel(this);
    lblStatus->setGeometry(px(300), py(2200), px(6900), py(300));

    picCompany = new QWidget(this);
    picCompany->resize(px(1800), py(1200));
    auto *companyLayout = new QVBoxLayout(picCompany);
    companyLayout->addStretch();
    companyLayout->addWidget(new QLabel(QStringLiteral("Corvane"), picCompany));
    companyLayout->addWidget(new QLabel(QStringLiteral("Broadcast"), picCompany));
    companyLayout->addStretch();

    // Load: the logo at two thirds of the free width, the product caption along its bottom.
    imgLogo->move((width() - imgLogo->width()) * 2 / 3, py(300));
    lblProductName->setText(QStringLiteral("News Capture QX"));
    // A font wider than the design's would run the caption into the logo: it is set smaller until it fits.
    const int captionRoom = imgLogo->x() - px(120) - px(300);
    // At 15 twips to the pixel the logo stands at (500 - 120) * 2 / 3 = 253, which leaves 253 - 8
    // - 20 = 225 pixels. The loop stops at 8 points even if the text is still wider; the qMax in
    // the move below then keeps its start at the left margin.
    while (lblProductName->sizeHint().width() > captionRoom && big.pointSize() > 8) {
        big.setPointSize(big.pointSize() - 1);
        lblProductName->setFont(big);
    }
    // The move below works from width() and height(), so the label must first take the size of its
    // final font.
    lblProductName->adjustSize();
    // The caption stands left of the logo, its bottom 60 twips above the logo's bottom.
    lblProductName->move(qMax(px(300), imgLogo->x() - px(120) - lblProductName->width()),
                         imgLogo->y() + imgLogo->height() - py(60) - lblProductName->height());
    // The fade reads its starting colour from this palette, so the caption has to be white before
    // the first show.
    if (!m_fadeDone) {
        QPalette caption = lblProductName->palette();
        caption.setColor(QPalette::WindowText, Qt::white);
        lblProductName->setPalette(caption);
    }
    lblVersion->setText(QStringLiteral("Version ") + QCoreApplication::applicationVersion());
    lblVersion->adjustSize();
    lblVersion->move(px(300), imgLogo->y() + imgLogo->height() + py(120));
    // The box is placed before any steps are laid out, because SetNumberIcons takes the row's
    // width from its left edge.
    placeCompanyBox();
    SetNumberIcons(0);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void frmSplash::SetCurrentAction(const QString &Action)
{
    lblStatus->setText(Action);
    // Painted at once instead of at the next pass of the event loop, so the text shows even while
    // the caller keeps the thread busy.
    lblStatus->repaint();
}

void frmSplash::placeCompanyBox()
{
    picCompany->move(width() - picCompany->width(), height() - picCompany->height());
}

// Zero or a negative count empties and hides the whole row but keeps the labels for the next
// layout.
void frmSplash::SetNumberIcons(qint16 Count)
{
    if (Count <= 0) {
        for (Step &step : m_steps) {
            step.picture->clear();
            step.picture->hide();
            step.caption->clear();
            step.caption->hide();
            step.reference.clear();
        }
        m_numberIcons = 0;
        return;
    }
    // With 15 twips to the pixel and five steps, the box starts at 380 and a slot is (380 - 8) / 5
    // = 74 pixels. The first picture then stands at 4 + (74 - 32) / 2 = 25, and its 70 pixel
    // caption, centred under it, at 6.
    const int slot = qRound(double(picCompany->x() - px(120)) / Count);
    const int captionHeight = fontMetrics().height();
    for (int i = 0; i < Count; ++i) {
        // The list only grows: labels are made for the steps it does not have yet, and the window
        // owns them as their parent.
        if (i >= m_steps.size()) {
            Step step;
            step.picture = new QLabel(this);
            step.picture->resize(32, 32);
            step.caption = new QLabel(this);
            step.caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            step.caption->setWordWrap(true);
            m_steps.append(step);
        }
        // Taken after the append, which may move the list's storage and would leave an earlier
        // reference dangling.
        Step &step = m_steps[i];
        step.picture->move(px(60) + i * slot + (slot - step.picture->width()) / 2,
                           height() - py(90) - py(480) - captionHeight * 2);
        // A label created while the window is already visible stays hidden until it is shown.
        step.picture->show();
        step.caption->resize(qMax(1, slot - px(60)), captionHeight * 2);
        step.caption->move(step.picture->x() + (step.picture->width() - step.caption->width()) / 2,
                           height() - py(90) - captionHeight * 2);
        step.caption->show();
    }
    for (int i = Count; i < m_steps.size(); ++i) {
        m_steps[i].picture->clear();
        m_steps[i].picture->hide();
        m_steps[i].caption->hide();
        m_steps[i].reference.clear();
    }
    m_numberIcons = Count;
}

// Steps count from 1 here and from 0 in m_steps. With an unknown key the caption and the last
// changed index are still updated.
void frmSplash::SetIconInfo(qint16 IconIndex, const QString &IconReference, const QString &IconDescription)
{
    if (IconIndex < 1 || IconIndex > m_numberIcons)
        return;
    Step &step = m_steps[IconIndex - 1];
    const auto picture = imgIconList.constFind(IconReference);
    if (picture != imgIconList.constEnd()) {
        step.picture->setPixmap(*picture);
        step.reference = IconReference;
        step.picture->repaint();
    }
    step.caption->setText(IconDescription);
    m_lastIconChanged = IconIndex;
}

// The index is checked against the labels made so far, not the current count. A step hidden by a
// smaller count gives "" because its reference was cleared.
QString frmSplash::IconReference(qint16 IconIndex) const
{
    return IconIndex >= 1 && IconIndex <= m_steps.size() ? m_steps[IconIndex - 1].reference : QString();
}

QString frmSplash::IconDescription(qint16 IconIndex) const
{
    return IconIndex >= 1 && IconIndex <= m_steps.size() ? m_steps[IconIndex - 1].caption->text() : QString();
}

void frmSplash::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    fadeProductName();
}

void frmSplash::fadeProductName()
{
    if (m_fadeDone)
        return;
    // Set when the fade starts, not when it ends, so showing the window again halfway neither
    // connects the timer twice nor starts over.
    m_fadeDone = true;
    // From white to dark grey in steps of 5 per channel, a hundredth of a second apart, from the event
    // loop: a database opened from the menu shows the splash while sources work.
    connect(&m_fade, &QTimer::timeout, this, &frmSplash::fadeStep);
    m_fade.setInterval(10);
    if (fadeStep())
        m_fade.start();
}

// White takes 43 changing steps: 42 bring each channel from 255 to 45, and qMax holds the last one
// at 43 instead of 40. The call after that finds nothing to change, stops the timer and returns
// false.
bool frmSplash::fadeStep()
{
    const int target = 43;
    const QColor colour = lblProductName->palette().color(QPalette::WindowText);
    int red = colour.red(), green = colour.green(), blue = colour.blue();
    bool changed = false;
    for (int *channel : {&red, &green, &blue}) {
        if (*channel > target) {
            *channel = qMax(target, *channel - 5);
            changed = true;
        }
    }
    if (!changed) {
        m_fade.stop();
        return false;
    }
    QPalette caption = lblProductName->palette();
    caption.setColor(QPalette::WindowText, QColor(red, green, blue));
    lblProductName->setPalette(caption);
    return true;
}

// The fade flag stays set, so the caption keeps its colour if the same window is shown again.
void frmSplash::closeEvent(QCloseEvent *event)
{
    SetNumberIcons(0);
    m_lastIconChanged = 0;
    QWidget::closeEvent(event);
}
