// A folder of finished story files taken in by the capture program's source window (one story check: the
// scan, one settle interval, then every file filed), beside cNewsDB::SaveStory of the same stories in the
// same news database. Prints both times and their ratio, the check's time less its one settle wait too.
// The capture program runs on its embedded news database, with the library's debug log off.
//
//   bench_folder [files=500]
#include "bench/BenchHome.h"
#include "tests/capture/CaptureProgramRun.h"
#include "tests/newsdb/NewsDbTestSupport.h"

#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsStory.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kSettleSeconds = 1.0;   // the folder check's one pause between its two looks

QByteArray storyText(const char *kind, int number)
{
    QByteArray text = QByteArray(kind) + " story " + QByteArray::number(number) + "\r\n";
    for (int line = 0; line < 8; ++line)
        text += "Flood waters rose overnight along the river valley and roads were closed.\r\n";
    return text;
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int storiesTitled(cNewsDB &news, const QString &start)
{
    auto rows = news.ADOConnection()->query(QStringLiteral("SELECT COUNT(*) FROM [Stories] WHERE [Title] LIKE ?"),
                                            {start + QLatin1Char('%')});
    return rows && !rows->eof() ? rows->value(0).toInt() : -1;
}

} // namespace

int main(int argc, char **argv)
{
    const bench::BenchHome home("folder");
    if (!home.isValid())
        return 1;
    QApplication application(argc, argv);
    // The capture program as the tests run it: what it asks, the scripted prompter answers.
    platform::SetPrompter(testsupport::sharedPrompts());
    const int files = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 500;
    const QString folder = testsupport::makeScratchFolder(QStringLiteral("Wire"));
    for (int n = 1; n <= files; ++n)
        testsupport::writeFile(folder + QStringLiteral("/story%1.txt").arg(n, 5, 10, QChar('0')), storyText("Folder", n));
    capturetest::writeSourceSlot(1, [&](cSourceConfig &config) {
        capturetest::storyFolderSource(folder)(config);
        config.TextConfiguration().StoryCheckInterval = 3600;
        config.TextConfiguration().Title.Start = 1;
        config.TextConfiguration().Title.SetRawSuffix(QStringLiteral("{0D}{0A}"));
        // The first line is the header too, so that the body is the lines after it, as on the engine's side.
        config.TextConfiguration().Header.Start = 1;
        config.TextConfiguration().Header.SetRawSuffix(QStringLiteral("{0D}{0A}"));
    });
    newsdbtest::InputBoxAnswerer answerer(QStringLiteral("Bench Radio"));
    capturetest::CaptureProgram program;
    if (!program.start({}) || !program.main().Program().NewsDatabase() || !program.source(1)) {
        std::fprintf(stderr, "the capture program did not start\n");
        return 3;
    }
    frmSource &source = *program.source(1);
    cNewsDB &news = *program.main().Program().NewsDatabase();

    // The engine's side first, so the folder check files into a database that already holds as many rows.
    Clock::time_point start = Clock::now();
    for (int n = 1; n <= files; ++n) {
        const std::shared_ptr<cNewsStory> story = news.GetNewStory();
        const QString text = QString::fromLatin1(storyText("Direct", n));
        const qsizetype firstLineEnd = text.indexOf(QStringLiteral("\r\n"));
        story->SetTitle(text.left(firstLineEnd));
        story->SetBody(text.mid(firstLineEnd + 2).trimmed());
        if (!news.SaveStory(story.get(), true)) {
            std::fprintf(stderr, "SaveStory failed\n");
            return 4;
        }
    }
    const double direct = secondsSince(start);

    start = Clock::now();
    source.Runner().Polling().tmrCheckStoryIndex_Timer();
    if (!capturetest::waitFor([&] { return !source.Runner().StepsPending(); }, 3600 * 1000)) {
        std::fprintf(stderr, "the folder check did not end\n");
        return 5;
    }
    const double check = secondsSince(start);
    const int filed = storiesTitled(news, QStringLiteral("Folder story "));
    if (filed != files) {
        std::fprintf(stderr, "%d of %d files were filed\n", filed, files);
        return 6;
    }
    std::printf("%d finished story files\n", files);
    std::printf("  folder check (scan, one %.1f s settle wait, every file filed): %8.3f s\n", kSettleSeconds, check);
    std::printf("  SaveStory of the same stories:                             %8.3f s\n", direct);
    std::printf("  ratio: %.2f (%.2f without the settle wait; goal: at most 2 plus the one wait)\n", check / direct,
                (check - kSettleSeconds) / direct);
    program.stop();
    return 0;
}
