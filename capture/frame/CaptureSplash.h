#pragma once

#include <QObject>
#include <QTimer>
#include <memory>

class frmSplash;

// The splash the main window shows: the start-up's, with its five steps, and that of each news database
// opening, whose two steps follow the start-up's on its splash or, with none up, stand on a splash of the
// opening's own, closed a moment after the opening ends.
class CaptureSplash : public QObject
{
    Q_OBJECT
public:
    CaptureSplash();
    ~CaptureSplash() override;

    // The splash shown now (nothing between the start-up and an opening).
    frmSplash *Current() const { return m_splash.get(); }
    // The start-up's splash, made anew; EndStartUp closes it.
    frmSplash &StartUp();
    void EndStartUp();

    // An opening shown, validated, and ended (at once, or a moment later when linger is set).
    void OpeningShown();
    void OpeningValidated();
    void OpeningEnded(bool linger);

private:
    void closeOwn();

    std::unique_ptr<frmSplash> m_splash;
    bool m_ownsSplash = false;
    qint16 m_openingIcon = 1;   // the splash's first icon of the opening under way
    QTimer m_close;   // the splash an opening owns, closed a moment after it ends
};
