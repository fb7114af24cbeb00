#pragma once

#include "capture/frame/WindowSizeLimits.h"

#include <QWidget>

class uPad;

// The pad window: hosts the playout engine's pad, keeps it sized to the window, and answers the pad's
// request for a cart with the cart browser. One exists for the program, made the first time the cart
// browser sends items to the pad; they fill it without showing it (the main window's DisplayPad is empty).
class frmPad : public QWidget
{
    Q_OBJECT
public:
    explicit frmPad(QWidget *parent = nullptr);
    ~frmPad() override;

    uPad *ctlPad;
    WindowSizeLimits HWndGrab1{3480, 3675, 4575, 20000, true};

    // The pad's request for a cart: the user picks one in the cart browser (modally); a chosen media id
    // whose number is not 0 replaces the text, anything else leaves it.
    void ctlPad_CartWanted(QString &reference);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void layOutPad();
};
