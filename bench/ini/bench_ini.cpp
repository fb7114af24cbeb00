// Loads and saves an INI file of many lines through the INI functions (one section of many keys, the
// worst case for work done per section), and reads and writes the same file line by line with Qt alone,
// for the same number of lines and for twice as many, so that the growth of each step shows.
//
//   bench_ini [lines=100000]
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "platform/ini/IniFile.h"

namespace {

using platform::IniFile;

double seconds(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The median of several runs (run n gets its number): a save's time is mostly the disk's, which varies
// from one write to the next on a busy machine.
double medianSeconds(const std::function<void(int)> &work)
{
    constexpr int kRuns = 7;
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run)
        times.push_back(seconds([&] { work(run); }));
    std::sort(times.begin(), times.end());
    return times[kRuns / 2];
}

QByteArray iniText(int lines)
{
    QByteArray text = "[General]\r\nVersion=4.0\r\nName=Bench\r\n\r\n[Keys]\r\n";
    for (int i = 0; i < lines - 5; ++i)
        text += "Key" + QByteArray::number(i) + "=value number " + QByteArray::number(i) + "\r\n";
    return text;
}

struct Figures
{
    double plainRead = 0;
    double plainWrite = 0;
    double load = 0;
    double sectionLines = 0;
    double keyNames = 0;
    double writeExisting = 0;
    double writeNew = 0;
    double writeSection = 0;
};

Figures run(const QString &folder, int lines)
{
    const QString file = folder + QStringLiteral("/bench%1.ini").arg(lines);
    {
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(iniText(lines));
    }
    Figures f;
    QStringList plainLines;
    f.plainRead = seconds([&] {
        QFile in(file);
        in.open(QIODevice::ReadOnly);
        while (!in.atEnd())
            plainLines.append(QString::fromUtf8(in.readLine()));
    });
    f.plainWrite = medianSeconds([&](int) {
        QSaveFile out(file + QStringLiteral(".plain"));
        out.open(QIODevice::WriteOnly);
        for (const QString &line : plainLines)
            out.write(line.toUtf8());
        out.commit();
    });
    IniFile::clearCache();
    QString value;
    f.load = seconds([&] { value = IniFile::readText(file, QStringLiteral("Keys"), QStringLiteral("Key7")); });
    QStringList section;
    f.sectionLines = seconds([&] { section = IniFile::sectionLines(file, QStringLiteral("Keys")); });
    f.keyNames = seconds([&] { IniFile::keyNames(file, QStringLiteral("Keys")); });
    f.writeExisting = medianSeconds([&](int run) {
        IniFile::writeText(file, QStringLiteral("Keys"), QStringLiteral("Key7"), QStringLiteral("new %1").arg(run));
    });
    f.writeNew = medianSeconds([&](int run) {
        IniFile::writeText(file, QStringLiteral("Keys"), QStringLiteral("Added%1").arg(run), QStringLiteral("1"));
    });
    if (IniFile::readText(file, QStringLiteral("Keys"), QStringLiteral("Added6")) != QLatin1String("1"))
        std::fprintf(stderr, "unexpected result: a key added was not there\n");
    f.writeSection = seconds([&] { IniFile::writeSection(file, QStringLiteral("Keys"), section); });
    if (value != QLatin1String("value number 7") || section.size() != lines - 5)
        std::fprintf(stderr, "unexpected result: '%s', %lld lines\n", qPrintable(value), qlonglong(section.size()));
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int lines = argc > 1 ? qMax(10, QString::fromLocal8Bit(argv[1]).toInt()) : 100000;
    QTemporaryDir folder;
    const Figures one = run(folder.path(), lines);
    const Figures two = run(folder.path(), 2 * lines);
    const auto row = [&](const char *what, double a, double b) {
        std::printf("  %-34s %9.1f ms %9.1f ms  x%.2f\n", what, a * 1e3, b * 1e3, a > 0 ? b / a : 0.0);
    };
    std::printf("INI file of %d and %d lines (one section of many keys); time, and growth when doubled\n", lines,
                2 * lines);
    std::printf("(writes: the median of 7; a save goes through a temporary file, synced, and a rename, as\n"
                " the line-by-line write does)\n");
    row("Qt: read line by line", one.plainRead, two.plainRead);
    row("Qt: write line by line", one.plainWrite, two.plainWrite);
    row("load (parse, read one key)", one.load, two.load);
    row("read the section's lines", one.sectionLines, two.sectionLines);
    row("read the section's key names", one.keyNames, two.keyNames);
    row("save: change a key", one.writeExisting, two.writeExisting);
    row("save: add a key to the section", one.writeNew, two.writeNew);
    row("save: replace the section", one.writeSection, two.writeSection);
    std::printf("save: add a key, beside Qt writing the file line by line: x%.2f (%d lines), x%.2f (%d lines)\n",
                one.plainWrite > 0 ? one.writeNew / one.plainWrite : 0.0, lines,
                two.plainWrite > 0 ? two.writeNew / two.plainWrite : 0.0, 2 * lines);
    return 0;
}
