/*
 * Turns a picture file into an opaque RGB32 image. A path ending in .wmf or .emf is read whole,
 * converted to SVG in memory and drawn by Qt's SVG renderer; any other path goes to QImageReader
 * and is then flattened onto white. Each step that fails fills error and returns false or a null
 * image, so the first failure ends the chain with its own reason. Success leaves error untouched,
 * so test the image and not the text.
 */
#include "controls/bulletin/PictureLoader.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/svg.h>

#include <cstdlib>
#include <memory>

namespace {

// Anything larger than this is not a picture a newsroom edits, and a metafile claiming it would
// otherwise make us allocate gigabytes.
constexpr qint64 MaxMetafileBytes = 64 * 1024 * 1024;

QImage opaque(const QImage &picture)
{
    // A new QImage holds uninitialised pixels, so the fill must come before the painting. Drawing
    // then blends by alpha: black at half opacity comes out mid grey, and a fully transparent
    // pixel stays white.
    QImage result(picture.size(), QImage::Format_RGB32);
    result.fill(Qt::white);
    QPainter painter(&result);
    painter.drawImage(0, 0, picture);
    return result;
}

bool readAll(const QString &path, QByteArray &bytes, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    // Checked before readAll, so an oversized file never reaches memory. A file of exactly
    // 67,108,864 bytes still passes.
    if (file.size() > MaxMetafileBytes) {
        error = QStringLiteral("the file is too large");
        return false;
    }
    bytes = file.readAll();
    return true;
}

// libwmf's API object, destroyed with the scope.
struct WmfApi
{
    wmfAPI *api = nullptr;
    ~WmfApi()
    {
        // api is still null when wmf_api_create failed before making one.
        if (api)
            wmf_api_destroy(api);
    }
};

// Plays the metafile into libwmf's SVG device and collects the text. bytes is taken by value
// because libwmf wants a writable buffer: data() detaches this copy from the caller's array.
bool wmfToSvg(QByteArray bytes, QByteArray &svg, QString &error)
{
    wmfAPI_Options options{};
    options.function = wmf_svg_function;
    // WMF_OPT_FUNCTION makes libwmf read options.function; without it the SVG device set above
    // would be ignored.
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    WmfApi holder;
    if (wmf_api_create(&holder.api, flags, &options) != wmf_E_None || !holder.api) {
        error = QStringLiteral("the metafile reader could not start");
        return false;
    }
    wmfAPI *api = holder.api;
    wmfD_Rect bounds{};
    unsigned int width = 0;
    unsigned int height = 0;
    // The order matters: the scan needs the opened data, and the display size at 96 DPI is worked
    // out from what the scan found.
    if (wmf_mem_open(api, reinterpret_cast<unsigned char *>(bytes.data()), long(bytes.size())) != wmf_E_None
        || wmf_scan(api, 0, &bounds) != wmf_E_None
        || wmf_display_size(api, &width, &height, 96, 96) != wmf_E_None || width == 0 || height == 0) {
        error = QStringLiteral("the file is not a readable Windows metafile");
        return false;
    }
    wmf_svg_t *device = WMF_SVG_GetData(api);
    // The device must know its bounds, size and output stream before wmf_play, which draws through
    // it.
    device->bbox = bounds;
    device->width = width;
    device->height = height;
    device->out = wmf_stream_create(api, nullptr);
    const wmf_error_t played = wmf_play(api, 0, &bounds);
    char *text = nullptr;
    unsigned long length = 0;
    // Closing the memory stream hands over the text, so it happens before the result of playing is
    // looked at. The text belongs to api and is freed through it, once copied, while holder still
    // keeps api alive.
    wmf_stream_destroy(api, device->out, &text, &length);
    device->out = nullptr;
    wmf_mem_close(api);
    if (text) {
        svg = QByteArray(text, qsizetype(length));
        wmf_free(api, text);
    }
    if (played != wmf_E_None || svg.isEmpty()) {
        error = QStringLiteral("the Windows metafile could not be drawn");
        return false;
    }
    return true;
}

bool emfToSvg(QByteArray bytes, QByteArray &svg, QString &error)
{
    generatorOptions options{};
    options.svgDelimiter = true;
    options.emfplus = true;
    char *text = nullptr;
    size_t length = 0;
    const int converted = emf2svg(bytes.data(), size_t(bytes.size()), &text, &length, &options);
    // emf2svg returns a malloc buffer. Taking ownership before the test frees it on the failure
    // path too, and svg gets its own copy.
    std::unique_ptr<char, decltype(&std::free)> owned(text, &std::free);
    if (!converted || !text || length == 0) {
        error = QStringLiteral("the file is not a readable enhanced metafile");
        return false;
    }
    svg = QByteArray(text, qsizetype(length));
    return true;
}

// Draws the SVG at its default size on white. The side limit is tested before the image is made,
// which caps it at 16384 x 16384 x 4 bytes, or 1 GiB.
QImage renderSvg(const QByteArray &svg, QString &error)
{
    QSvgRenderer renderer(svg);
    const QSize size = renderer.defaultSize();
    if (!renderer.isValid() || size.isEmpty()) {
        error = QStringLiteral("the metafile holds no picture");
        return {};
    }
    if (size.width() > PictureLoader::MaxSide || size.height() > PictureLoader::MaxSide) {
        error = QStringLiteral("the picture is too large");
        return {};
    }
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    renderer.render(&painter);
    return picture;
}

QImage loadMetafile(const QString &path, bool enhanced, QString &error)
{
    QByteArray bytes;
    QByteArray svg;
    if (!readAll(path, bytes, error))
        return {};
    if (!(enhanced ? emfToSvg(bytes, svg, error) : wmfToSvg(bytes, svg, error)))
        return {};
    return renderSvg(svg, error);
}

} // namespace

QImage PictureLoader::Load(const QString &path, QString &error)
{
    if (path.endsWith(QLatin1String(".wmf"), Qt::CaseInsensitive))
        return loadMetafile(path, false, error);
    if (path.endsWith(QLatin1String(".emf"), Qt::CaseInsensitive))
        return loadMetafile(path, true, error);

    // The content decides the format here, so a JPEG named .png still loads.
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    // size() asks for the dimensions without decoding the picture. A file that cannot be read
    // gives -1 by -1, which passes the limit and leaves read() to supply the reason.
    const QSize size = reader.size();
    if (size.width() > MaxSide || size.height() > MaxSide) {
        error = QStringLiteral("the picture is too large");
        return {};
    }
    const QImage picture = reader.read();
    if (picture.isNull()) {
        error = reader.errorString();
        return {};
    }
    return opaque(picture);
}
