#pragma once

// The databases that most cases start from, made by the product's own first start and copied per case:
//     QUENSOR_SCRATCH_DB(db, GetParam(), newsdbtest::newsTemplate());
// Only for cases that want an empty, current database: those that test the first start itself (its
// question, its log, its history) make the database for real.

#include "DatabaseTemplate.h"
#include "FakeWindows.h"
#include "TestHome.h"

#include "newsdb/cNewsDB.h"
#include "platform/playout/PlaySysGeneral.h"

namespace newsdbtest {

// A news database after its first start, the station's name answered "Test Radio" as the fixtures do.
inline const testsupport::DatabaseTemplate &newsTemplate()
{
    static const testsupport::DatabaseTemplate made(QStringLiteral("news"), [](const testsupport::ScratchDatabase &db) {
        // Windows of its own answer the question, out of sight of the case's answerer, which counts the
        // boxes shown; the case's windows come back after.
        const std::shared_ptr<iNewsDBWindows> windows = cNewsDB::SharedWindows();
        auto answering = std::make_shared<FakeWindows>();
        answering->typed = QStringLiteral("Test Radio");
        cNewsDB::SetWindows(answering);
        bool opened = false;
        {
            cNewsDB news;
            opened = news.OpenNewsDatabase(testsupport::makeScratchFolder("news"), db.serverText(), db.name(),
                                           natCapture) == 0;
        }
        cNewsDB::SetWindows(windows);
        return opened && answering->questions.size() == 1;
    });
    return made;
}

// A playout media database as its first connection leaves it.
inline const testsupport::DatabaseTemplate &playoutTemplate()
{
    static const testsupport::DatabaseTemplate made(QStringLiteral("playout"), [](const testsupport::ScratchDatabase &db) {
        PlaySysGeneral general;
        return general.ConnectWithText(db.connectText());
    });
    return made;
}

} // namespace newsdbtest
