#pragma once

// A station of a wire source on a pair of joined pseudo-terminals (slot 1) and an audio folder (slot 2)
// that imports a long compressed file, its temporary files in a folder of the case's own. Program runs
// the sources, with or without windows.

#include "../../newsdb/NewsDbTestSupport.h"
#include "../CaptureProgramRun.h"
#include "SharedFixture.h"
#include "WireTestPeers.h"

#include "tests/audio/AudioTestFiles.h"

#include <gtest/gtest.h>

#include <QDir>

namespace capturetest {

constexpr int kWireSlot = 1;
constexpr int kAudioSlot = 2;

// True while a temporary WAVE file of a conversion is in folder.
inline bool converting(const QString &folder)
{
    return !QDir(folder).entryList({QStringLiteral("*.wav")}, QDir::Files).isEmpty();
}

template <class Program>
class AudioImportStation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sound = testsupport::makeScratchFolder("Sound");
        temporary = testsupport::makeScratchFolder("Temporary");
        oldTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", temporary.toUtf8());
        ASSERT_TRUE(pair.make());
        writeProfileSources(2);
        writeSourceSlot(kWireSlot, wireStories, pair.nearEnd);
        writeSourceSlot(kAudioSlot, [&](cSourceConfig &config) {
            config.TextConfiguration().SourceType = 0;
            config.AudioConfiguration().SourceType = 2;
            config.AudioConfiguration().AudioPath = sound;
            config.AudioConfiguration().AudioCheckInterval = 3600;
        });
        // Long enough that its conversion takes a while beside the writer's and the asker's millisecond polls:
        // half a minute, resampled for the cart. Its encoding costs more than the import, so it is made once
        // for the run's test processes.
        longFile = testsupport::sharedFixture("import-wait-30s-22050-mono.m4a", [](const QString &path) {
            return audiotest::encodeFile(path, "ipod", "aac", 22050, 1, audiotest::makeSignal(22050, 1, {{30, 40}}));
        });
        ASSERT_FALSE(longFile.isEmpty());
    }
    void TearDown() override
    {
        program.stop();
        qputenv("TMPDIR", oldTemp);
    }

    bool start()
    {
        return program.start({"/DEBUG=MAX"}) && program.beginSources() && program.source(kAudioSlot)
               && program.source(kWireSlot);
    }

    QString sound, temporary, longFile;
    QByteArray oldTemp;
    TerminalPair pair{"wire"};
    newsdbtest::InputBoxAnswerer answerer;
    Program program;
};

} // namespace capturetest
