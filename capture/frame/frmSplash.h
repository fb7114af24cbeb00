#pragma once

#include <QHash>
#include <QList>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

class QLabel;

// The window shown while the capture program starts and while it opens a news database: product name,
// version, the current action, and a row of step pictures whose picture turns to its completed variant
// when the step is done. It only lays out and paints; the start-up drives it.
class frmSplash : public QWidget
{
    Q_OBJECT
public:
    explicit frmSplash(QWidget *parent = nullptr);

    void SetCurrentAction(const QString &Action);
    qint16 NumberIcons() const { return m_numberIcons; }
    // Lays out Count steps; the steps above it are hidden and lose their pictures.
    void SetNumberIcons(qint16 Count);
    // Sets one step's picture (a key of the picture list) and caption; an index outside 1 to NumberIcons
    // does nothing. A key the list does not hold keeps the old picture.
    void SetIconInfo(qint16 IconIndex, const QString &IconReference, const QString &IconDescription);
    qint16 LastIconChangedIndex() const { return m_lastIconChanged; }
    void SetLastIconChangedIndex(qint16 index) { m_lastIconChanged = index; }

    // What a step shows, for the screenshot and other readers: its picture key ("" when cleared) and caption.
    QString IconReference(qint16 IconIndex) const;
    QString IconDescription(qint16 IconIndex) const;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct Step
    {
        QLabel *picture = nullptr;
        QLabel *caption = nullptr;
        QString reference;
    };
    void fadeProductName();
    bool fadeStep();   // False once the caption has its final colour
    void placeCompanyBox();

    QLabel *lblProductName;
    QLabel *lblVersion;
    QLabel *lblStatus;
    QLabel *imgLogo;
    QWidget *picCompany;
    QHash<QString, QPixmap> imgIconList;
    QList<Step> m_steps;   // index 0 is the first step
    qint16 m_numberIcons = 0;
    qint16 m_lastIconChanged = 0;
    bool m_fadeDone = false;
    QTimer m_fade;
};
