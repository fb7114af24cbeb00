// The program object's source slots without any window: it makes and loads a runner for each slot of the
// profile, refuses to close one that is loading, takes a slot away as the removal dialog asks, adds one,
// and closes its runners the last first.
#include <gtest/gtest.h>

#include "../CaptureProgramRun.h"

#include "capture/sources/cSourceRunner.h"
#include "platform/ini/IniFile.h"

using namespace capturetest;

namespace {

std::unique_ptr<iSourceRunner> realRunner(iSourceProgram &program)
{
    return std::make_unique<cSourceRunner>(program);
}

// The configuration file a slot's runner loaded ("" when it runs none).
QString runnerConfiguration(cCaptureProgram &program, int slot)
{
    const auto *runner = dynamic_cast<const cSourceRunner *>(program.Source(slot));
    return runner ? runner->ConfigurationFile() : QString();
}

QString slotConfiguration(cCaptureProgram &program, int slot)
{
    return platform::IniFile::readText(program.SourceSlotFile(qint16(slot)), "ConfigurationFile", "Filename");
}

} // namespace

TEST(CaptureProgramSources, TheProgramRunsItsSlotsWithoutAWindow)
{
    {
        HeadlessProgram first;   // the first start makes the profile and the news database
        ASSERT_TRUE(first.start());
    }
    writeProfileSources(3);
    for (int slot = 1; slot <= 3; ++slot)
        writeSourceSlot(slot, storyFolderSource(testsupport::homeDir() + "/Folder" + QString::number(slot)));

    HeadlessProgram run(realRunner);
    ASSERT_TRUE(run.start());
    cCaptureProgram &program = run.program();
    for (int slot = 1; slot <= 3; ++slot) {
        SCOPED_TRACE(slot);
        iSourceRunner *runner = program.Source(slot);
        ASSERT_NE(runner, nullptr);
        EXPECT_EQ(runner->SourceNumber(), slot);
        EXPECT_TRUE(runner->HasSourceConfig());
        EXPECT_EQ(runnerConfiguration(program, slot), slotConfiguration(program, slot)) << "loaded from its slot file";
        EXPECT_FALSE(runnerConfiguration(program, slot).isEmpty());
        const QString log = programLog();
        const QString prefix = QStringLiteral("S0%1-").arg(slot);
        EXPECT_LT(log.indexOf(prefix + "Started Loading Source " + QString::number(slot)),
                  log.indexOf(prefix + "Finished Loading Source " + QString::number(slot)));
    }
    EXPECT_EQ(program.Source(4), nullptr);
    EXPECT_TRUE(program.tmrDiskSpace.isActive()) << "the sources' load measures the disk";

    QList<int> closed;
    QObject::connect(&program, &cCaptureProgram::sourceClosed, &program, [&](int slot) { closed << slot; });

    // A slot other than the last keeps its place without a configuration; the last slot goes.
    struct Removal
    {
        int slot;
        bool stays;
        int sourcesAfter;
    };
    const Removal removals[] = {{2, true, 3}, {3, false, 2}};
    for (const Removal &r : removals) {
        SCOPED_TRACE(r.slot);
        ASSERT_TRUE(program.RemoveSource(r.slot, QString::number(r.slot) + ": Test Source " + QString::number(r.slot)));
        EXPECT_EQ(program.Settings()->NumberSources(), r.sourcesAfter);
        EXPECT_EQ(platform::IniFile::readInt(program.Settings()->INIFile, "Sources", "NumberSources", 1), r.sourcesAfter);
        EXPECT_EQ(program.Source(r.slot) != nullptr, r.stays);
        if (r.stays) {
            EXPECT_TRUE(slotConfiguration(program, r.slot).isEmpty());
            EXPECT_TRUE(runnerConfiguration(program, r.slot).isEmpty()) << "reloaded";
            EXPECT_EQ(dynamic_cast<cSourceRunner &>(*program.Source(r.slot)).Status().LampText(), "This source is not configured");
        }
    }
    EXPECT_EQ(closed, QList<int>{3});
    EXPECT_FALSE(slotConfiguration(program, 1).isEmpty()) << "slot 1 is untouched";

    // A slot added runs again; asked to close while it loads, it stays, and the person is told why.
    bool refused = false;
    QObject::connect(&program, &cCaptureProgram::sourceMade, &program, [&](int slot, iSourceRunner &made) {
        auto *runner = dynamic_cast<cSourceRunner *>(&made);
        ASSERT_NE(runner, nullptr);
        QObject::connect(runner, &cSourceRunner::configuredChanged, runner, [&program, &refused, slot] {
            if (!refused)
                refused = !program.CloseSource(slot);
        });
    });
    run.asked.clear();
    program.AddSource();
    EXPECT_TRUE(refused);
    EXPECT_EQ(run.asked, QStringList{"You must wait for the source to finish loading before you can quit"});
    ASSERT_NE(program.Source(3), nullptr);
    EXPECT_FALSE(runnerConfiguration(program, 3).isEmpty()) << "slot 3's file still names its configuration";
    EXPECT_EQ(closed, QList<int>{3});

    // Every slot closes, the last first.
    EXPECT_TRUE(program.CloseSources());
    EXPECT_FALSE(program.SourcesOpen());
    EXPECT_EQ(closed, (QList<int>{3, 3, 2, 1}));
    const QString log = programLog();
    EXPECT_LT(log.lastIndexOf("S03-Finished QueryUnload"), log.lastIndexOf("S02-Finished QueryUnload"));
    EXPECT_LT(log.lastIndexOf("S02-Finished QueryUnload"), log.lastIndexOf("S01-Finished QueryUnload"));
}
