#pragma once

#include <QDateTime>
#include <QPointF>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <memory>

#include "common/ImageList.h"

class BulletinTitleCombo;
class QAction;
class QLabel;
class QMenu;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class cNewsBulletin;
class cNewsDB;
class iNewsItem;

// The bulletin editor: shows one bulletin (an ordered list of stories and audio items) with its title,
// its items' audio and durations and its estimated length, and lets the user reorder it, drop stories,
// audio items, carts and whole bulletins into it, and clear, open, save and view it. Everything that
// belongs to the host (choosing a bulletin to open, saving, showing, editing an item) is raised as a
// signal; the editor saves a bulletin itself only when the user answers Yes to the title box's save
// question.
//
// Rows and positions count from 1: row i shows the bulletin's item i and carries the key "b" + i in its
// Qt::UserRole. Sizes are laid out in twips from the screen's logical DPI. Every signal is delivered
// before the member that raised it returns.
class uBulletin : public QWidget
{
    Q_OBJECT
public:
    // localClock gives the local time that the default title is made from; the system clock unless set.
    explicit uBulletin(QWidget *parent = nullptr, std::function<QDateTime()> localClock = {});
    ~uBulletin() override;

    // The database that items are loaded from, bulletins listed from and saved to (not owned).
    cNewsDB *NewsDatabase() const { return mclsDatabase; }
    void SetNewsDatabase(cNewsDB *NewsDatabase) { mclsDatabase = NewsDatabase; }
    // Binds a bulletin (nothing: a new empty one); the getter never returns nothing.
    std::shared_ptr<cNewsBulletin> Bulletin();
    void SetBulletin(const std::shared_ptr<cNewsBulletin> &Bulletin);
    // Shows the lock boxes exactly for a template bulletin in editor mode.
    void UpdateBulletinType();
    // Rebuilds every row.
    void UpdateDisplay();
    // Rewrites row Index; 0 rewrites every row and recomputes the length; an index past the rows only
    // recomputes the length.
    void RefreshDisplay(qint16 Index = 0);
    // Reloads every story and audio item from the database, keeping the stories' bulletin amendments;
    // an item that cannot be loaded keeps its old object and row. The edited state stays.
    void RefreshBulletin();
    void ScrollToTop();
    void ScrollToBottom();
    // The row selected last, 0 when none.
    qint32 SelectedIndex() const { return m_selectedIndex; }
    // Selects row Index and scrolls it into view; any index outside the rows does nothing.
    void SelectItem(qint16 Index);
    bool ShowHeader() const { return m_showHeader; }
    void SetShowHeader(bool ShowHeader);
    bool ShowButtons() const { return m_showButtons; }
    void SetShowButtons(bool ShowButtons);
    // The item of the list's selected row; nothing without one.
    std::shared_ptr<iNewsItem> SelectedItem() const;
    bool EditorMode() const { return m_editorMode; }
    // Takes effect at the next UpdateBulletinType and the next selection.
    void SetEditorMode(bool EditorMode);

    // The host's property bag: EditorMode, ShowHeader and ShowButtons under their names. InitProperties
    // sets up a newly placed control; ReadProperties a saved one (a missing key takes its default).
    void InitProperties();
    void ReadProperties(const QVariantMap &Bag);
    QVariantMap WriteProperties() const;

    // This editor's number in the drag texts of its rows, 1 to 1,000,000.
    qint32 RandomBulletinBaseReference() const { return m_randomBulletinBaseReference; }

    // Shows a prepared popup menu at a global position; QMenu::exec unless set.
    using MenuPresenter = std::function<void(QMenu *menu, const QPoint &globalPosition)>;
    void SetMenuPresenter(MenuPresenter Presenter) { m_menuPresenter = std::move(Presenter); }
    // Runs a drag out of the list with its text and allowed effects; a QDrag unless set.
    using DragStarter = std::function<void(const QString &text, Qt::DropActions allowed)>;
    void SetDragStarter(DragStarter Starter) { m_dragStarter = std::move(Starter); }
    // The row that a drag over the list would drop onto; nothing while no drag is over a row.
    QTreeWidgetItem *DropHighlight() const { return m_dropHighlight; }

signals:
    // The host's events, in the order of the control's event interface.
    void ItemSelected(qint16 ItemIndex);
    void ItemDoubleClicked(qint16 ItemIndex);
    void EditItem(const std::shared_ptr<iNewsItem> &NewsItem);
    void BulletinEdited(bool Edited);
    void BulletinEditingStarted();
    void BulletinEditingFinished();
    void LoadBulletin();
    void SaveBulletin(bool SaveAs);
    void ViewBulletin();
    // The container should save the property.
    void PropertyChanged(const QString &Name);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Shell (uBulletin.cpp).
    void createChildren();
    void createImages();
    void bindBulletin(const std::shared_ptr<cNewsBulletin> &bulletin);
    void UpdateBulletinLength();
    void clsBulletin_BulletinEdited(bool Edited);
    void comboTitle_Change(const QString &text);
    void showTitle(const QString &title);
    void UserControl_Resize();
    void picBulletinLength_Resize();
    void picTitle_Resize();
    void notify(const QString &name);
    int pixelsX(double twips) const;
    int pixelsY(double twips) const;
    double twipsX(int pixels) const;
    double twipsY(int pixels) const;
    // Log lines at the detail level: "Start uBulletin:" indents after it, "Finish" and "Exit" outdent.
    static void logStart(const char *procedure);
    static void logFinish(const char *procedure);
    static void logExit(const char *procedure, const QString &reason);
    static void logLine(const QString &text);

    // Rows (uBulletin_Rows.cpp).
    void DisplayBulletinItem(const std::shared_ptr<iNewsItem> &item, QTreeWidgetItem *row);
    void lvwItems_ItemClick(QTreeWidgetItem *row);
    void setListBackground(const QColor &colour);
    QTreeWidgetItem *row(int index) const;
    int indexOf(const QTreeWidgetItem *row) const;
    int selectedRowIndex() const;

    // Commands (uBulletin_Commands.cpp).
    void createCommands();
    void toolButtons_ButtonClick(QAction *button);
    void comboTitle_DropDown();
    void comboTitle_Click(int entry);
    void comboTitle_GotFocus();
    void lvwItems_MouseUp(Qt::MouseButton button, const QPoint &global);
    void mnuBBEdit_Click();
    void mnuRefreshStory_Click();
    void mnuReset_Click();
    void mnuRemove_Click();
    void lvwItems_ItemCheck(QTreeWidgetItem *row, int column);
    void lvwItems_DblClick();

    // Drag and drop (uBulletin_Drag.cpp).
    bool listEvent(QEvent *event);
    void lvwItems_OLEStartDrag();
    void lvwItems_OLECompleteDrag();
    Qt::DropAction lvwItems_OLEDragOver(const QString &text, bool hasText, const QPointF &position);
    Qt::DropAction lvwItems_OLEDragDrop(const QString &text, bool hasText);
    class EditedEventsPause;
    Qt::DropAction dropCart(const QString &text, QTreeWidgetItem *target, EditedEventsPause &pause);
    Qt::DropAction dropNewsItem(const QString &text, QTreeWidgetItem *target, EditedEventsPause &pause);
    Qt::DropAction dropBulletin(const QString &text, EditedEventsPause &pause);
    Qt::DropAction moveRow(qint32 from, QTreeWidgetItem *target, EditedEventsPause &pause);
    void dropExit(const QString &reason);
    void setDropHighlight(QTreeWidgetItem *row);

    QPointer<cNewsDB> mclsDatabase;
    std::shared_ptr<cNewsBulletin> clsBulletin;
    QMetaObject::Connection m_bulletinConnection;
    std::function<QDateTime()> m_localClock;
    bool bLoadingBulletin = false;
    qint32 m_selectedIndex = 0;
    qint32 m_randomBulletinBaseReference = 0;
    bool m_showHeader = true;
    bool m_showButtons = false;
    bool m_editorMode = false;
    bool m_checkBoxes = false;
    bool m_writingRow = false;   // rows being written: their check changes are not the user's

    MenuPresenter m_menuPresenter;
    DragStarter m_dragStarter;
    QPointF m_pressPosition;
    bool m_pressed = false;
    QTreeWidgetItem *m_dropHighlight = nullptr;
    bool m_dropExited = false;   // the drop handler logged its "Exit" line

    ImageList imgList16;
    QToolBar *toolButtons = nullptr;
    QToolBar *toolTitle = nullptr;
    QAction *titleSeparator = nullptr;
    QAction *titleCaption = nullptr;
    QWidget *titleCaptionSpace = nullptr;
    QWidget *picTitle = nullptr;
    QLabel *lblTitleDesc = nullptr;
    BulletinTitleCombo *comboTitle = nullptr;
    QTreeWidget *lvwItems = nullptr;
    QWidget *picBulletinLength = nullptr;
    QLabel *lblBulletinLengthDesc = nullptr;
    QLabel *lblBulletinLength = nullptr;
    QMenu *popupBulletinBuilder = nullptr;
    QAction *mnuBBEdit = nullptr;
    QAction *mnuRefreshStory = nullptr;
    QAction *mnuBBRemoveSep = nullptr;
    QAction *mnuReset = nullptr;
    QAction *mnuRemove = nullptr;
};
