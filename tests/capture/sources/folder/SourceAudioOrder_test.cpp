// An audio scan that finds several files imports them oldest first, whatever their names or the folder's
// order: each takes the next cart of the ring, so the newest file ends in the cart recorded last and the
// ring clears the oldest.
#include <gtest/gtest.h>

#include "tests/newsdb/NewsDbTestSupport.h"
#include "../HeadlessSources.h"

#include "newsdb/cNewsDB.h"
#include "platform/playout/PlaySysAudio.h"
#include "platform/playout/PlayoutMediaItem.h"
#include "tests/audio/AudioTestFiles.h"

#include <QFile>
#include <QRegularExpression>

using namespace capturetest;

TEST(SourceAudioOrder, AnAudioScanImportsItsFilesOldestFirst)
{
    const QString sound = testsupport::makeScratchFolder("Sound");
    // Names in another order than their ages.
    const QStringList byAge{"Mango", "Apple", "Zebra", "Kiwi", "Cherry"};
    const QDateTime oldest = QDateTime::currentDateTime().addSecs(-3600);
    for (qsizetype i = 0; i < byAge.size(); ++i) {
        const QString path = sound + "/" + byAge[i] + ".wav";
        ASSERT_TRUE(audiotest::writeTone(path, 44100, 1, {{0.5, 30}}));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(oldest.addSecs(60 * i), QFileDevice::FileModificationTime));
    }
    writeSourceSlot(1, [&](cSourceConfig &config) {
        config.TextConfiguration().SourceType = 0;
        config.AudioConfiguration().SourceType = 2;
        config.AudioConfiguration().AudioPath = sound;
        config.AudioConfiguration().AudioCheckInterval = 3600;
    });
    newsdbtest::InputBoxAnswerer answerer;
    HeadlessSources program;
    ASSERT_TRUE(program.start());
    cSourceRunner *source = program.source(1);
    ASSERT_TRUE(source && source->SourceConfig());
    source->Polling().tmrScanAudioFiles_Timer();
    ASSERT_TRUE(waitFor([&] { return !source->StepsPending(); }, 60000));

    QStringList imported;
    const QRegularExpression saved(QStringLiteral("Saved Audio  (\\w+) to Cart(\\d+)"));
    for (auto match = saved.globalMatch(newsLog()); match.hasNext();)
        imported << match.next().captured(1);
    EXPECT_EQ(imported, byAge);
    PlaySysAudio *playout = program.program().NewsDatabase()->PlayoutSysAudio();
    ASSERT_TRUE(playout);
    const auto last = playout->GetMediaItem(QString::number(source->Carts().LastRecordedCart()), PlaySysAudio::lkRead, false);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->Title(), byAge.last()) << "the cart recorded last holds the newest file";
}
