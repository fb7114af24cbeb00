// Loads and saves an INI file of many lines through the INI functions (one section of many keys, the
// worst case for work done per section), and reads and writes the same file line by line with Qt alone,
// for the same number of lines and for twice as many, so that the growth of each step shows.
//
// Each figure is the median of three passes; the four that count are printed beside the plain read or
// write of the same file as a ratio: load, save (change a key), add a key, replace the section.
//
//   bench_ini [lines=100000]
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench/BenchHome.h"
#include "platform/ini/IniFile.h"

namespace {

using platform::IniFile;

// Times a single call of work on the steady clock, which a change of the system time cannot
// disturb. The work returns nothing, so results leave it through the variables its lambda captures
// by reference.
double seconds(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The five lines written first (two section headers, two keys and a blank) count towards lines, so
// the big section holds lines - 5 keys: 100000 gives Key0 to Key99994. run checks the section size
// against the same lines - 5, so a change to this head must be made there too.
QByteArray iniText(int lines)
{
    QByteArray text = "[General]\r\nVersion=4.0\r\nName=Bench\r\n\r\n[Keys]\r\n";
    for (int i = 0; i < lines - 5; ++i)
        text += "Key" + QByteArray::number(i) + "=value number " + QByteArray::number(i) + "\r\n";
    return text;
}

// The times of one pass at one size, in seconds; row turns them into milliseconds. A field added
// here must also go into the list in median, or its result stays 0.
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

// The steps depend on their order: the plain read fills the lines that the plain write puts out,
// and the section is read before any key changes, so the last step writes back the lines as they
// stood at first.
Figures run(const QString &folder, int lines)
{
    const QString file = folder + QStringLiteral("/bench%1.ini").arg(lines);
    {
        // The inner block ends the QFile here, which flushes and closes it, so the reads below
        // find the whole text on disk.
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(iniText(lines));
    }
    Figures f;
    QStringList plainLines;
    f.plainRead = seconds([&] {
        QFile in(file);
        in.open(QIODevice::ReadOnly);
        // readLine keeps the line ending and the file is opened without text translation, so
        // writing these lines out again gives the same bytes. The conversion to QString is part of
        // the time.
        while (!in.atEnd())
            plainLines.append(QString::fromUtf8(in.readLine()));
    });
    f.plainWrite = seconds([&] {
        // QSaveFile writes to a temporary file and puts it under the final name only at commit.
        // The name with .plain keeps this output away from the INI file the later steps use.
        QSaveFile out(file + QStringLiteral(".plain"));
        out.open(QIODevice::WriteOnly);
        for (const QString &line : plainLines)
            out.write(line.toUtf8());
        out.commit();
    });
    // Later passes use the same path again, so this comes before the timed load, which has to
    // start from the file.
    IniFile::clearCache();
    QString value;
    f.load = seconds([&] { value = IniFile::readText(file, QStringLiteral("Keys"), QStringLiteral("Key7")); });
    QStringList section;
    f.sectionLines = seconds([&] { section = IniFile::sectionLines(file, QStringLiteral("Keys")); });
    f.keyNames = seconds([&] { IniFile::keyNames(file, QStringLiteral("Keys")); });
    f.writeExisting = seconds([&] {
        IniFile::writeText(file, QStringLiteral("Keys"), QStringLiteral("Key7"), QStringLiteral("new value"));
    });
    f.writeNew = seconds([&] { IniFile::writeText(file, QStringLiteral("Keys"), QStringLiteral("Added"), QStringLiteral("1")); });
    // Reads the new key back outside the timing. A mismatch is only reported on stderr; the pass
    // still returns its figures.
    if (IniFile::readText(file, QStringLiteral("Keys"), QStringLiteral("Added")) != QLatin1String("1"))
        std::fprintf(stderr, "unexpected result: a key added was not there\n");
    f.writeSection = seconds([&] { IniFile::writeSection(file, QStringLiteral("Keys"), section); });
    // value was read before Key7 was changed, so it must still be the text that iniText wrote.
    if (value != QLatin1String("value number 7") || section.size() != lines - 5)
        std::fprintf(stderr, "unexpected result: '%s', %lld lines\n", qPrintable(value), qlonglong(section.size()));
    return f;
}

// The median of each figure over the passes.
Figures median(std::vector<Figures> passes)
{
    Figures m;
    // Goes through the fields by pointer to member and takes the median of each on its own, so the
    // result can combine times from different passes.
    for (double Figures::*field : {&Figures::plainRead, &Figures::plainWrite, &Figures::load, &Figures::sectionLines,
                                   &Figures::keyNames, &Figures::writeExisting, &Figures::writeNew,
                                   &Figures::writeSection}) {
        std::vector<double> values;
        for (const Figures &f : passes)
            values.push_back(f.*field);
        std::sort(values.begin(), values.end());
        // With three passes this is index 1, the middle value; an even number would give the upper
        // of the two middle ones. An empty list has no valid index, so at least one pass is
        // needed.
        m.*field = values[values.size() / 2];
    }
    return m;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int lines = argc > 1 ? qMax(10, QString::fromLocal8Bit(argv[1]).toInt()) : 100000;
    constexpr int kPasses = 3;
    const bench::BenchHome folder("ini");
    std::vector<Figures> ones;
    std::vector<Figures> twos;
    // The two sizes take turns, so a slow spell of the machine is less likely to fall on one size
    // alone. The file name holds the line count, so they do not overwrite each other.
    for (int pass = 0; pass < kPasses; ++pass) {
        ones.push_back(run(folder.path(), lines));
        twos.push_back(run(folder.path(), 2 * lines));
    }
    const Figures one = median(ones);
    const Figures two = median(twos);
    // The last column is the time at double size over the time at single size: 20 ms and 40 ms
    // print x2.00, linear growth, while x4.00 would mean quadratic growth.
    const auto row = [&](const char *what, double a, double b) {
        std::printf("  %-34s %9.1f ms %9.1f ms  x%.2f\n", what, a * 1e3, b * 1e3, a > 0 ? b / a : 0.0);
    };
    std::printf("INI file of %d and %d lines (one section of many keys); time, and growth when doubled\n", lines,
                2 * lines);
    std::printf("(the median of %d passes; a save goes through a temporary file, synced, and a rename, as\n"
                " the line-by-line write does)\n",
                kPasses);
    row("Qt: read line by line", one.plainRead, two.plainRead);
    row("Qt: write line by line", one.plainWrite, two.plainWrite);
    row("load (parse, read one key)", one.load, two.load);
    row("read the section's lines", one.sectionLines, two.sectionLines);
    row("read the section's key names", one.keyNames, two.keyNames);
    row("save: change a key", one.writeExisting, two.writeExisting);
    row("save: add a key to the section", one.writeNew, two.writeNew);
    row("save: replace the section", one.writeSection, two.writeSection);
    // Each size is divided by the plain time at that same size: 0.06 s beside 0.02 s gives x3.00.
    // Load is set against the plain read, the three saves against the plain write.
    const auto ratio = [](double work, double plain) { return plain > 0 ? work / plain : 0.0; };
    std::printf("beside Qt reading or writing the file line by line, %d lines / %d lines:\n", lines, 2 * lines);
    std::printf("  load                x%.2f  x%.2f\n", ratio(one.load, one.plainRead), ratio(two.load, two.plainRead));
    std::printf("  save (change a key) x%.2f  x%.2f\n", ratio(one.writeExisting, one.plainWrite),
                ratio(two.writeExisting, two.plainWrite));
    std::printf("  add a key           x%.2f  x%.2f\n", ratio(one.writeNew, one.plainWrite),
                ratio(two.writeNew, two.plainWrite));
    std::printf("  replace the section x%.2f  x%.2f\n", ratio(one.writeSection, one.plainWrite),
                ratio(two.writeSection, two.plainWrite));
    return 0;
}
