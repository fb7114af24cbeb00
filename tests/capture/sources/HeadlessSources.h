#pragma once

// The capture program without any window, running real source runners: for the cases that test a
// source's work. Each runner's recent items (what its window's list would show, oldest first) are kept
// from its making to its end.

#include "../CaptureProgramRun.h"

#include "capture/sources/cSourceRunner.h"

#include <QHash>
#include <QStringList>

#include <memory>

namespace capturetest {

class RecentItems
{
public:
    // The factory that makes the program's runners.
    cCaptureProgram::RunnerFactory runners()
    {
        return [this](iSourceProgram &program) -> std::unique_ptr<iSourceRunner> {
            auto runner = std::make_unique<cSourceRunner>(program);
            const cSourceRunner *made = runner.get();
            m_titles[made].clear();
            QObject::connect(runner.get(), &cSourceRunner::recentItemAdded, runner.get(),
                             [this, made](enNewsItemType, qint32, const QDateTime &, const QString &title) {
                                 m_titles[made] << title;
                             });
            return runner;
        };
    }

    // The titles of the items runner listed as recent.
    QStringList recentTitles(const cSourceRunner *runner) const { return m_titles.value(runner); }
    int recentCount(const cSourceRunner *runner) const { return int(recentTitles(runner).size()); }

private:
    QHash<const cSourceRunner *, QStringList> m_titles;
};

// Started and stopped as CaptureProgram is; source(slot) is the slot's runner.
class HeadlessSources : public RecentItems, public HeadlessProgram
{
public:
    HeadlessSources()
        : HeadlessProgram(runners())
    {
    }
};

} // namespace capturetest
