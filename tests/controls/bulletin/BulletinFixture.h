#pragma once

// A bulletin editor on a news database with a playout system, on both engines: carts with lengths,
// stories holding carts, and bulletins of them saved and read back through the database.

#include "../../newsdb/NewsDbPlayoutFixture.h"
#include "uStoryImage_TestImages.h"

#include "controls/bulletin/uBulletin.h"
#include "controls/storylist/NewsDragText.h"
#include "newsmodel/cNewsAudio.h"
#include "newsmodel/cNewsBulletin.h"
#include "newsmodel/cNewsStory.h"

#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolBar>
#include <QTreeWidget>

namespace bulletintest {

// What a bulletin is made of, one letter a position: s a story without carts, 1 a story with one cart,
// 3 a story with three carts, a an audio item, S an empty story, A an empty audio item; upper-case
// items of a template are placeholders. A trailing "!" on a letter locks that item.
class BulletinEditorTest : public newsdbtest::NewsWithPlayoutTest
{
protected:
    // Places an editor (a new control's properties) bound to the database, recording its signals.
    void place(std::function<QDateTime()> clock = {})
    {
        news.SetDebugMode(10);
        editor = std::make_unique<uBulletin>(nullptr, std::move(clock));
        editor->resize(640, 420);
        editor->InitProperties();
        editor->show();
        editor->SetNewsDatabase(&news);
        QObject::connect(editor.get(), &uBulletin::BulletinEdited, [this](bool edited) { editedEvents << edited; });
        QObject::connect(editor.get(), &uBulletin::ItemSelected, [this](qint16 index) { selectedEvents << index; });
        QObject::connect(editor.get(), &uBulletin::BulletinEditingStarted, [this] { ++editingStarted; });
        QObject::connect(editor.get(), &uBulletin::BulletinEditingFinished, [this] { ++editingFinished; });
    }
    void forgetEvents()
    {
        editedEvents.clear();
        selectedEvents.clear();
        editingStarted = editingFinished = 0;
    }

    // A news cart of the playout system with a length in seconds.
    qint32 addCart(qint32 mediaId, const QString &title, float seconds)
    {
        PlayoutMediaItem item;
        item.SetTitle(title);
        item.SetCategory(1);
        item.SetItemType(nitAudio);
        item.SetAudioLength(seconds);
        EXPECT_TRUE(audio().SaveMediaItem(mediaId, item, PlaySysAudio::lkSave,
                                          PlaySysAudio::aoDefault | PlaySysAudio::aoSilent | PlaySysAudio::aoNoNotify))
            << audio().LastError().toStdString();
        return mediaId;
    }

    // A story holding carts of 30, 45 and 60 seconds (as many as asked), numbered from firstCart.
    qint32 addStoryWithCarts(const QString &title, int carts, qint32 firstCart)
    {
        const qint32 story = addStory(title, 100, 0.1);
        for (int position = 1; position <= carts; ++position) {
            addCart(firstCart + position - 1, title + QStringLiteral(" cart ") + QString::number(position),
                    15.0f + 15.0f * position);
            linkAudio(story, qint16(position), firstCart + position - 1);
        }
        return story;
    }

    // A bulletin of the items a recipe names, saved and read back; its items' references in order.
    std::shared_ptr<cNewsBulletin> makeBulletin(const QString &recipe, enBulletinType type = btDynamic,
                                                const QString &title = QStringLiteral("Six o'clock"))
    {
        auto bulletin = news.GetNewBulletin();
        bulletin->SetTitle(title);
        bulletin->SetCategory(1);
        bulletin->SetBulletinType(type);
        int made = 0;
        for (int at = 0; at < recipe.size(); ++at) {
            const QChar letter = recipe.at(at);
            if (letter == QLatin1Char('!'))
                continue;
            ++made;
            const QString name = QStringLiteral("Item ") + QString::number(made);
            const qint32 cartBase = 1000 + 10 * nextBase++;
            std::shared_ptr<iNewsItem> item;
            switch (letter.toLatin1()) {
            case 's': item = news.GetStory(addStoryWithCarts(name, 0, cartBase)); break;
            case '1': item = news.GetStory(addStoryWithCarts(name, 1, cartBase)); break;
            case '3': item = news.GetStory(addStoryWithCarts(name, 3, cartBase)); break;
            case 'a': item = news.GetAudio(addCart(cartBase, name, 20)); break;
            case 'S': item = news.GetNewStory(); break;
            case 'A': item = news.GetNewAudio(); break;
            default: ADD_FAILURE() << "recipe letter"; return nullptr;
            }
            EXPECT_TRUE(item) << name.toStdString();
            if (at + 1 < recipe.size() && recipe.at(at + 1) == QLatin1Char('!'))
                item->SetLocked(true);
            bulletin->AppendItem(item);
        }
        EXPECT_TRUE(news.SaveBulletin(bulletin.get()));
        return news.GetBulletin(bulletin->Reference());
    }

    template <class T> T *child(const char *name) const
    {
        return editor->findChild<T *>(QString::fromLatin1(name));
    }
    QTreeWidget *list() const { return child<QTreeWidget>("lvwItems"); }
    QWidget *port() const { return list()->viewport(); }
    QComboBox *titleBox() const { return child<QComboBox>("comboTitle"); }
    QString lengthText() const { return child<QLabel>("lblBulletinLength")->text(); }
    QAction *button(const char *key) const { return child<QToolBar>("toolButtons")->findChild<QAction *>(key); }
    QTreeWidgetItem *row(int index) const { return list()->topLevelItem(index - 1); }
    QString cell(int index, int column) const { return row(index) ? row(index)->text(column) : QString(); }

    // The bound bulletin's item titles, in order.
    QStringList order() const
    {
        QStringList titles;
        const auto bulletin = editor->Bulletin();
        for (qint16 index = 1; index <= bulletin->NumberItems(); ++index)
            titles << (bulletin->NewsItem(index) ? bulletin->NewsItem(index)->Title() : QStringLiteral("-"));
        return titles;
    }
    QStringList shownOrder() const
    {
        QStringList titles;
        for (int index = 1; index <= list()->topLevelItemCount(); ++index)
            titles << cell(index, 0);
        return titles;
    }

    // A left press on a row, as the user selects it.
    void click(int index)
    {
        mouse(QEvent::MouseButtonPress, Qt::LeftButton, rowPoint(index), Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, Qt::LeftButton, rowPoint(index));
    }
    void mouse(QEvent::Type type, Qt::MouseButton button, const QPoint &at, Qt::MouseButtons held = Qt::NoButton)
    {
        QMouseEvent event(type, QPointF(at), QPointF(port()->mapToGlobal(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(port(), &event);
    }
    QPoint rowPoint(int index) const { return list()->visualItemRect(row(index)).center(); }
    // Below the last row.
    QPoint belowRows() const { return QPoint(40, port()->height() - 4); }

    // A drag that enters, moves over and is dropped at a point, carrying text (or no text at all).
    // The answer to the last move and the drop's accepted action; IgnoreAction when refused.
    struct DropAnswer
    {
        Qt::DropAction over;
        Qt::DropAction effect;
    };
    DropAnswer drop(const QPoint &at, const std::optional<QString> &text)
    {
        QMimeData data;
        if (text)
            data.setText(*text);
        else
            data.setData(QStringLiteral("application/octet-stream"), QByteArray("x"));
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(port(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(port(), &move);
        const Qt::DropAction over = move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
        QDropEvent event(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(port(), &event);
        return {over, event.isAccepted() ? event.dropAction() : Qt::IgnoreAction};
    }

    std::unique_ptr<uBulletin> editor;
    QList<bool> editedEvents;
    QList<qint16> selectedEvents;
    int editingStarted = 0;
    int editingFinished = 0;
    int nextBase = 0;
};

} // namespace bulletintest
