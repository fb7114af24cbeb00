#pragma once

// A story folder source (slot 1) on a folder tree the test writes, with an audio folder beside it, run
// by the capture program without any window: for the cases of a source's folder scans and of the
// polling timers that start them.

#include "HeadlessSources.h"
#include "TestHome.h"
#include "tests/newsdb/NewsDbTestSupport.h"

#include "capture/config/cSourceConfig.h"
#include "capture/sources/folder/SourceFolderChecks.h"
#include "capture/sources/polling/SourcePolling.h"

#include <gtest/gtest.h>

#include <QDir>

#include <functional>

namespace capturetest {

inline const QByteArray kScanStory = "Council approves the new bridge after a long debate in the chamber.\r\n";

// A tick of a polling timer and the queued steps of the check it starts.
inline void tickAndWait(cSourceRunner &source, void (SourcePolling::*tick)())
{
    (source.Polling().*tick)();
    EXPECT_TRUE(waitFor([&] { return !source.StepsPending(); }));
}

class SourceLocalScanTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        wire = testsupport::makeScratchFolder("Wire");
        sound = testsupport::makeScratchFolder("Sound");
    }

    void configure(const std::function<void(cSourceConfig &)> &more = {})
    {
        writeSourceSlot(1, [&](cSourceConfig &config) {
            storyFolderSource(wire)(config);
            config.TextConfiguration().ModStoryFileFilename.SetRawPrefix("AP");
            config.TextConfiguration().ModStoryFileFilename.SetRawSuffix(".TXT");
            config.TextConfiguration().ScanPathExcludeFolders = "Archive|Old";
            if (more)
                more(config);
        });
    }

    cSourceRunner *start()
    {
        EXPECT_TRUE(program.start({"/DEBUG=MAX"}));
        cSourceRunner *source = program.source(1);
        EXPECT_TRUE(source && source->SourceConfig());
        return source;
    }

    QString write(const QString &relative, const QByteArray &bytes = kScanStory)
    {
        EXPECT_TRUE(testsupport::writeFile(wire + "/" + relative, bytes));
        return wire + "/" + relative;
    }

    // What a scan of the story folder finds, as paths below it in name order.
    QStringList scan(cSourceRunner &source)
    {
        QStringList files;
        source.Folders().ScanDirectoryForStories(wire, files);
        QStringList names;
        for (const QString &path : files)
            names << QDir(wire).relativeFilePath(path);
        names.sort();
        return names;
    }

    QString wire;
    QString sound;
    newsdbtest::InputBoxAnswerer answerer;
    HeadlessSources program;
};

} // namespace capturetest
