#pragma once

#include "common/ImageList.h"

#include <QStringList>
#include <QWidget>

class QLabel;
class QTimer;

// A window kept loaded but hidden as the holder of the category drawing resources: the surface on which
// colour icons are drawn and the icon list with the built-in pictures, to which the colour icons are added.
// Made at the bottom right of the screen, topmost, and not shown.
class frmHandler : public QWidget
{
    Q_OBJECT

public:
    explicit frmHandler(QWidget *parent = nullptr);

    // The keys of the built-in pictures, in list order.
    static const QStringList &BuiltInIconKeys();

    QLabel *picColourRenderer = nullptr;
    QTimer *tmrBackup = nullptr;
    QLabel *lblBackingUpDesc = nullptr;
    ImageList imgListIcons;
    QLabel *pnlOK = nullptr;

public slots:
    void tmrBackup_Timer() {}

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeAtBottomRight();
};
