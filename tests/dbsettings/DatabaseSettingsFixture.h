#pragma once

// The news database settings window on a news database with a playout system, on both engines: the
// window runs modally, so each case hands it what to do once it shows (and the window is cancelled
// should that leave it open).

#include "../newsdb/NewsDbPlayoutFixture.h"
#include "ScriptedPrompter.h"

#include "common/StyleChoosers.h"
#include "dbsettings/frmDatabaseSettings.h"
#include "newsmodel/cNewsDBSettings.h"
#include "platform/category/CategoryItem.h"

#include <QApplication>
#include <QTimer>

#include "audio/frmAudioFormat.h"
#include "common/CommonHelpers.h"

namespace dbsettingstest {

// Acts on the editor of type Editor once it runs modally; an editor that act leaves open is cancelled, so
// that a failing case never hangs.
template <class Editor> void whenEditorOpens(std::function<void(Editor &)> act)
{
    QTimer::singleShot(0, [act] {
        auto *editor = qobject_cast<Editor *>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr) << "no " << Editor::staticMetaObject.className() << " open";
        act(*editor);
        if (editor->isVisible())
            editor->cmdCancel_Click();
    });
}

class DatabaseSettingsTest : public newsdbtest::NewsWithPlayoutTest
{
protected:
    void TearDown() override
    {
        testsupport::prompts().setColourPicker({});
        testsupport::prompts().setFontPicker({});
        testsupport::prompts().setFolderPicker({});
        testsupport::prompts().setAudioFormatPicker({});
    }

    cNewsDBSettings &settings() { return *news.Settings(); }

    // Shows the window and runs act in it; true when act left it open (it is then cancelled).
    bool runWindow(const std::function<void(frmDatabaseSettings &)> &act)
    {
        frmDatabaseSettings window;
        bool stayedOpen = false;
        QTimer::singleShot(0, &window, [&] {
            act(window);
            if (window.isVisible()) {
                stayedOpen = true;
                window.cmdCancel_Click();
            }
        });
        window.DisplaySettings(&settings(), location);
        return stayedOpen;
    }

    // The texts of the message boxes shown so far.
    static QStringList shownTexts()
    {
        QStringList texts;
        for (const platform::PromptRecord &record : testsupport::prompts().shown())
            texts << record.text;
        return texts;
    }

    // Every story priority as stored: "number:description:back colour:fore colour", in number order.
    QStringList storedPriorities()
    {
        QStringList rows;
        auto rs = sql().query(QStringLiteral("SELECT ItemNumber, Description, BackColour, ForeColour FROM StoryPriorities "
                                             "WHERE ItemNumber<>0 ORDER BY ItemNumber"));
        EXPECT_TRUE(rs.has_value());
        if (rs)
            for (; !rs->eof(); rs->moveNext())
                rows << QStringLiteral("%1:%2:%3:%4")
                            .arg(rs->value(0).toInt())
                            .arg(rs->value(1).toString())
                            .arg(rs->value(2).toLongLong())
                            .arg(rs->value(3).toLongLong());
        return rows;
    }

    // Every Settings row, "name=value", in name order.
    QStringList settingsRows()
    {
        QStringList rows;
        auto rs = sql().query(QStringLiteral("SELECT [Item], [Value] FROM [Settings] ORDER BY [Item]"));
        EXPECT_TRUE(rs.has_value()) << sql().lastError().description.toStdString();
        if (rs)
            for (; !rs->eof(); rs->moveNext())
                rows << rs->value(0).toString() + QLatin1Char('=') + rs->value(1).toString();
        return rows;
    }
};

} // namespace dbsettingstest
