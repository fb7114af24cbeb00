#pragma once

// Image files written by the tests of the image tile and strip, the library's debug log, and a few
// pixel and event helpers. Everything has internal linkage, so the test files can share one program.

#include <QApplication>
#include <QColor>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <cstdlib>

#include "TestHome.h"

namespace {

// A GIF file of the picture (at most 256 colours), written with the codes left unpacked: a clear code
// before the table could widen keeps every code nine bits long. Qt reads GIF but does not write it.
inline bool writeGif(const QString &path, const QImage &source)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    QVector<QRgb> colours;
    QByteArray indexes;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb colour = image.pixel(x, y);
            qsizetype index = colours.indexOf(colour);
            if (index < 0) {
                if (colours.size() == 256)
                    return false;
                colours.append(colour);
                index = colours.size() - 1;
            }
            indexes.append(char(index));
        }
    }
    QByteArray bytes("GIF89a");
    auto word = [&bytes](int value) {
        bytes.append(char(value & 0xFF));
        bytes.append(char((value >> 8) & 0xFF));
    };
    word(image.width());
    word(image.height());
    bytes.append(char(0xF7));   // a global table of 256 colours
    bytes.append('\0');
    bytes.append('\0');
    for (int index = 0; index < 256; ++index) {
        const QRgb colour = index < colours.size() ? colours[index] : 0;
        bytes.append(char(qRed(colour)));
        bytes.append(char(qGreen(colour)));
        bytes.append(char(qBlue(colour)));
    }
    bytes.append(',');
    word(0);
    word(0);
    word(image.width());
    word(image.height());
    bytes.append('\0');
    bytes.append(char(8));   // minimum code size

    QByteArray packed;
    quint32 buffer = 0;
    int bits = 0;
    auto put = [&](int code) {
        buffer |= quint32(code) << bits;
        bits += 9;
        while (bits >= 8) {
            packed.append(char(buffer & 0xFF));
            buffer >>= 8;
            bits -= 8;
        }
    };
    constexpr int clearCode = 256;
    constexpr int endCode = 257;
    int sinceClear = 0;
    put(clearCode);
    for (char index : std::as_const(indexes)) {
        if (sinceClear == 250) {
            put(clearCode);
            sinceClear = 0;
        }
        put(quint8(index));
        ++sinceClear;
    }
    put(endCode);
    if (bits > 0)
        packed.append(char(buffer & 0xFF));
    for (qsizetype at = 0; at < packed.size(); at += 255) {
        const QByteArray block = packed.mid(at, 255);
        bytes.append(char(block.size()));
        bytes.append(block);
    }
    bytes.append('\0');
    bytes.append(';');
    return testsupport::writeFile(path, bytes);
}

// A picture of the given size in one colour, with a black band across its lower quarter, so that a
// replaced or stretched picture can be told apart by its pixels.
inline QImage testPicture(int width, int height, const QColor &colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    for (int y = height * 3 / 4; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(0, 0, 0));
    }
    return image;
}

// Writes the picture into the test's scratch folder as format ("jpg", "bmp" or "gif"); the path, or "".
inline QString writePicture(const QString &name, const QString &format, int width, int height, const QColor &colour)
{
    const QString folder = testsupport::scratchFolder(QStringLiteral("images"));
    const QString path = folder + QLatin1Char('/') + name + QLatin1Char('.') + format;
    const QImage image = testPicture(width, height, colour);
    if (format == QLatin1String("gif"))
        return writeGif(path, image) ? path : QString();
    return image.save(path, format.toLatin1().constData(), 95) ? path : QString();
}

// Today's debug log of the core library.
inline QByteArray libraryLog()
{
    QFile file(qEnvironmentVariable("QUENSOR_HOME") + "/DebugFiles/CVStoryEngine45."
               + QDate::currentDate().toString("yyyyMMdd") + ".log");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The lines of the library's log, from byte from on, that hold text.
inline QList<QByteArray> logLinesWith(const QByteArray &text, qsizetype from = 0)
{
    QList<QByteArray> found;
    for (const QByteArray &line : libraryLog().mid(from).split('\n')) {
        if (line.contains(text))
            found.append(line);
    }
    return found;
}

// True when two colours differ by at most tolerance in each of red, green and blue (JPEG is lossy).
inline bool nearColour(const QColor &actual, const QColor &expected, int tolerance = 24)
{
    return std::abs(actual.red() - expected.red()) <= tolerance
           && std::abs(actual.green() - expected.green()) <= tolerance
           && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

inline QColor pixelOf(QWidget *widget, const QPoint &point)
{
    return widget->grab().toImage().pixelColor(point);
}

inline void pressOn(QWidget *widget, const QPoint &point, Qt::MouseButton button = Qt::LeftButton,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(point), QPointF(widget->mapToGlobal(point)), button,
                      button, modifiers);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(point), QPointF(widget->mapToGlobal(point)), button,
                        Qt::NoButton, modifiers);
    QApplication::sendEvent(widget, &release);
}

// A slot for the signals that carry a tile's index and path: it appends "name index path" to raised.
inline auto recordIndexAndPath(QStringList &raised, const char *name)
{
    return [&raised, name](qint16 index, const QString &imagePath) {
        raised << QString("%1 %2 %3").arg(name).arg(index).arg(imagePath);
    };
}

inline void releaseKey(QWidget *widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(widget, &release);
}

} // namespace
