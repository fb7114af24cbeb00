#pragma once

#include <QComboBox>
#include <functional>

// The bulletin editor's title box: an editable combo box whose list is filled as it opens, so that it
// always names the bulletins the database holds at that moment.
class BulletinTitleCombo : public QComboBox
{
    Q_OBJECT
public:
    explicit BulletinTitleCombo(QWidget *parent = nullptr);

    // Runs before the list opens; the list shows what it left.
    void SetDropDownHandler(std::function<void()> handler) { m_dropDown = std::move(handler); }
    void showPopup() override;

signals:
    void GotFocus();

protected:
    void focusInEvent(QFocusEvent *event) override;

private:
    std::function<void()> m_dropDown;
};
