#pragma once

// The capture program without any window, running real source runners: for the cases that test a
// source's work. What each runner hands its window to show is kept from its making to its end: its recent
// items (what the window's list would show, oldest first) and the ports it could not open (what the
// window would tell in a box).

#include "../CaptureProgramRun.h"

#include "capture/sources/cSourceRunner.h"

#include <QHash>
#include <QStringList>

#include <memory>

namespace capturetest {

class RunnerViews
{
public:
    // The factory that makes the program's runners.
    cCaptureProgram::RunnerFactory runners()
    {
        return [this](iSourceProgram &program) -> std::unique_ptr<iSourceRunner> {
            auto runner = std::make_unique<cSourceRunner>(program);
            const cSourceRunner *made = runner.get();
            m_titles[made].clear();
            m_portFailures[made].clear();
            QObject::connect(runner.get(), &cSourceRunner::recentItemAdded, runner.get(),
                             [this, made](enNewsItemType, qint32, const QDateTime &, const QString &title) {
                                 m_titles[made] << title;
                             });
            QObject::connect(runner.get(), &cSourceRunner::portOpenFailed, runner.get(),
                             [this, made](const QString &message) { m_portFailures[made] << message; });
            return runner;
        };
    }

    // The titles of the items runner listed as recent.
    QStringList recentTitles(const cSourceRunner *runner) const { return m_titles.value(runner); }
    int recentCount(const cSourceRunner *runner) const { return int(recentTitles(runner).size()); }
    // What runner said of the ports it could not open, in order.
    QStringList portFailures(const cSourceRunner *runner) const { return m_portFailures.value(runner); }

private:
    QHash<const cSourceRunner *, QStringList> m_titles;
    QHash<const cSourceRunner *, QStringList> m_portFailures;
};

// Started and stopped as CaptureProgram is; source(slot) is the slot's runner.
class HeadlessSources : public RunnerViews, public HeadlessProgram
{
public:
    HeadlessSources()
        : HeadlessProgram(runners())
    {
    }
};

} // namespace capturetest
