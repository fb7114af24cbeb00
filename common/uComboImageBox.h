#pragma once

#include <QComboBox>
#include <QString>
#include <QtGlobal>

class ImageList;

// The image combo box: a drop-down list whose entries each carry a picture from the combo's image list
// and a 16-bit value. Positions count from 1; 0 stands for no selection. The first entry added becomes
// the selection, as in a drop-down list that has entries.
class uComboImageBox : public QComboBox
{
    Q_OBJECT

public:
    explicit uComboImageBox(QWidget *parent = nullptr);

    // Removes every entry; the selection becomes none (0).
    void Clear();
    // The list the pictures come from; not owned, and it must outlive the entries added from it.
    // Null for none.
    void SetImageList(const ImageList *images) { m_images = images; }
    const ImageList *GetImageList() const { return m_images; }

    // Adds an entry at the end with the picture under imageKey (none when the list lacks it); returns its
    // position.
    int AddItem(const QString &text, qint16 value, const QString &imageKey = {});
    // Selects the first entry that carries value; false, with the selection unchanged, when none does.
    bool SelectValue(qint16 value);

    int SelectedPosition() const { return currentIndex() + 1; }
    QString SelectedText() const;
    // The value of the selected entry; 0 without a selection.
    qint16 SelectedValue() const { return ItemValue(SelectedPosition()); }
    // The value of the entry at position (from 1); 0 outside 1 to ItemCount.
    qint16 ItemValue(int position) const;
    QString ItemText(int position) const;
    QString ItemImageKey(int position) const;
    int ItemCount() const { return count(); }

signals:
    // The user picked an entry (also when it was already selected); position from 1.
    void Selected(int position);

private:
    const ImageList *m_images = nullptr;
};
