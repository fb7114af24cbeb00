// Joins the hard-wrapped lines of one long wire story (lines of about 70 characters, a paragraph break
// every ten lines) with the story clean-up's JoinWrappedLines, at 25,000, 50,000 and 100,000 lines, beside
// the same text split into its lines and joined again with Qt alone. A join whose time per line stays
// level as the story grows (as Qt's own does) is linear in the lines; the last columns are the time per
// line beside that at the smallest size, for the join and for Qt's split.
//
// Every figure is the median of the passes.
//
//   bench_joinlines [lines=100000] [passes=3]
#include "bench/BenchFigures.h"
#include "capture/config/cSourceText.h"
#include "capture/sources/cStoryTextCleanup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using bench::medianMs;

const char *const kWords[] = {"the", "minister", "said", "on", "Tuesday", "that", "council", "plans",
                              "for", "new", "roads", "were", "delayed", "after", "residents", "objected"};

QString wrappedStory(int lines)
{
    QString story;
    int word = 0;
    for (int line = 0; line < lines; ++line) {
        QString text;
        while (text.size() < 70)
            text += QLatin1String(kWords[word++ % std::size(kWords)]) + QLatin1Char(' ');
        story += text;
        story += line % 10 == 9 ? QStringLiteral("end.\r\n\r\n") : QStringLiteral("\r\n");
    }
    return story;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int largest = argc > 1 ? std::max(4, QString::fromLocal8Bit(argv[1]).toInt()) : 100000;
    const int passes = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 3;

    cSourceText settings;
    const cStoryTextCleanup cleanup(settings, nullptr, {});
    std::printf("%10s %12s %12s %8s %14s %14s\n", "lines", "join ms", "Qt split ms", "ratio", "per line x",
                "Qt per line x");
    double firstPerLine = 0;
    double firstPlainPerLine = 0;
    for (const int lines : {largest / 4, largest / 2, largest}) {
        const QString story = wrappedStory(lines);
        qsizetype joined = 0;
        const double join = medianMs(passes, [&] { joined = cleanup.JoinWrappedLines(story).size(); });
        qsizetype plain = 0;
        const double split = medianMs(passes, [&] {
            QString text = story;
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            plain = text.split(QLatin1Char('\n')).join(QLatin1Char(' ')).size();
        });
        const double perLine = join / lines;
        const double plainPerLine = split / lines;
        if (firstPerLine == 0) {
            firstPerLine = perLine;
            firstPlainPerLine = plainPerLine;
        }
        std::printf("%10d %12.1f %12.1f %8.2f %14.2f %14.2f   (%lld and %lld characters)\n", lines, join, split,
                    join / split, perLine / firstPerLine, plainPerLine / firstPlainPerLine, qlonglong(joined),
                    qlonglong(plain));
    }
    return 0;
}
