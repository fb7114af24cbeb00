#pragma once

#include <QToolButton>

// The hover button: a flat button that raises its frame while the pointer is over it, showing a picture,
// a caption or both (the picture left of the caption). It takes the focus by tab and click like a push
// button, and Space presses it; clicked is its click event.
class uHoverButton : public QToolButton
{
    Q_OBJECT

public:
    explicit uHoverButton(QWidget *parent = nullptr);
    uHoverButton(const QString &caption, QWidget *parent = nullptr);

    void SetPicture(const QIcon &picture);
    QIcon Picture() const { return icon(); }
    void SetCaption(const QString &caption);
    QString Caption() const { return text(); }

private:
    void updateStyle();
};
