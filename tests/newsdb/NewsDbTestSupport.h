#pragma once

// What the news database tests share: an answerer for the station-name question, a recorder of the
// host's action records, and readers of the library's debug log.

#include <QApplication>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "WaitUntil.h"

#include "newsdb/cNewsDB.h"
#include "platform/playout/IPlaySysCallback.h"
#include "ScriptedPrompter.h"
#include "platform/sql/DbConnection.h"

#include <gtest/gtest.h>

#include <functional>

namespace newsdbtest {

// Answers every input box that the library shows (it runs modally, so the answer comes from the event
// loop it runs): types Answer and presses OK, or presses Cancel when Cancel is set. Records what was asked.
class InputBoxAnswerer : public QObject
{
public:
    explicit InputBoxAnswerer(QString answer = QStringLiteral("Test Radio"), bool cancel = false)
        : m_answer(std::move(answer))
        , m_cancel(cancel)
    {
        qApp->installEventFilter(this);
        // Scripted runs do not show input boxes: this one has them shown, to answer them in the window.
        testsupport::prompts().setInputAnswerer(
            [](const platform::PromptRecord &, QString &, const std::function<platform::PromptAnswer()> &show) {
                return show();
            });
    }
    ~InputBoxAnswerer() override
    {
        qApp->removeEventFilter(this);
        testsupport::prompts().setInputAnswerer(nullptr);
    }

    int asked = 0;
    QString lastPrompt;
    QString lastTitle;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *box = qobject_cast<QDialog *>(watched);
        if (event->type() == QEvent::Show && box && QByteArray(box->metaObject()->className()) == "frmGoodInputBox") {
            ++asked;
            lastTitle = box->windowTitle();
            if (auto *label = box->findChild<QLabel *>())
                lastPrompt = label->text();
            QTimer::singleShot(0, box, [this, box] {
                if (auto *entry = box->findChild<QLineEdit *>())
                    entry->setText(m_answer);
                for (QPushButton *button : box->findChildren<QPushButton *>()) {
                    if (button->text() == (m_cancel ? QStringLiteral("Cancel") : QStringLiteral("OK")))
                        button->click();
                }
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QString m_answer;
    bool m_cancel;
};

struct ActionRecord
{
    qint32 applicationId;
    qint32 actionReference;
    QString action;
    QString notes;
    qint32 success;
};

class ActionRecorder : public IPlaySysCallback
{
public:
    QList<ActionRecord> records;
    void LogAction(qint32 ApplicationID, qint32 ActionReference, const QString &Action, const QString &Notes,
                   qint32 Success) override
    {
        records.append({ApplicationID, ActionReference, Action, Notes, Success});
    }
    void LogItemEndingChanged(qint32, const QString &) override {}
};

// Today's debug log of the core library.
inline QByteArray libraryDebugLog()
{
    QFile file(qEnvironmentVariable("QUENSOR_HOME") + "/DebugFiles/CVStoryEngine45."
               + QDate::currentDate().toString("yyyyMMdd") + ".log");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file below folder, concatenated.
inline QByteArray allFilesBelow(const QString &folder)
{
    QByteArray bytes;
    QDir dir(folder);
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (info.isDir()) {
            bytes += allFilesBelow(info.filePath());
        } else {
            QFile file(info.filePath());
            if (file.open(QIODevice::ReadOnly))
                bytes += file.readAll();
        }
    }
    return bytes;
}

// Makes the engine refuse to write rows of a table for which condition (on NEW) holds, so that a test can
// make one statement of a larger change fail. event is INSERT or UPDATE.
inline void refuseRows(platform::DbConnection &connection, const QString &table, const QString &event,
                       const QString &condition)
{
    const QString name = "refuse_" + table.toLower() + "_" + event.toLower();
    QStringList statements;
    if (connection.engine() == platform::DbEngine::SQLite) {
        statements << "CREATE TRIGGER " + name + " BEFORE " + event + " ON " + table + " WHEN " + condition
                          + " BEGIN SELECT RAISE(ABORT, 'refused by the test'); END";
    } else {
        statements << "CREATE FUNCTION " + name + "() RETURNS trigger AS $$ BEGIN IF " + condition
                          + " THEN RAISE EXCEPTION 'refused by the test'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql"
                   << "CREATE TRIGGER " + name + " BEFORE " + event + " ON " + table.toLower()
                          + " FOR EACH ROW EXECUTE FUNCTION " + name + "()";
    }
    for (const QString &statement : statements)
        ASSERT_TRUE(connection.executeNative(statement).has_value()) << connection.lastError().description.toStdString();
    connection.forgetSchema();
}

// Takes back what refuseRows set up: the table takes such rows again.
inline void acceptRows(platform::DbConnection &connection, const QString &table, const QString &event)
{
    const QString name = "refuse_" + table.toLower() + "_" + event.toLower();
    QStringList statements{"DROP TRIGGER IF EXISTS " + name
                           + (connection.engine() == platform::DbEngine::SQLite ? QString() : " ON " + table.toLower())};
    if (connection.engine() != platform::DbEngine::SQLite)
        statements << "DROP FUNCTION IF EXISTS " + name + "()";
    for (const QString &statement : statements)
        ASSERT_TRUE(connection.executeNative(statement).has_value()) << connection.lastError().description.toStdString();
    connection.forgetSchema();
}

// Lets the event loop carry a housekeeping run that is under way to its end; False when it did not end in
// time.
inline bool waitForHouseKeeping(const cNewsDB &news, int timeoutMs = 60000)
{
    return testsupport::waitUntil([&news] { return !news.HouseKeeping(); }, timeoutMs);
}

} // namespace newsdbtest
