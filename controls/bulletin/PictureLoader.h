#pragma once

#include <QImage>
#include <QString>

// The picture loader of the image controls: bitmap, JPEG, GIF, icon and cursor files through Qt's image
// readers; Windows metafiles and enhanced metafiles turned into SVG (libwmf, libemf2svg) and rendered at
// their natural size. The format is found from the content for raster files and from the ending for
// metafiles, which carry no reliable signature of their own.
class PictureLoader
{
public:
    // The picture in the file, opaque (transparent parts shown on white), or a null image with the reason
    // in error. A picture larger than MaxSide pixels either way is refused rather than allocated.
    static QImage Load(const QString &path, QString &error);

    static constexpr int MaxSide = 16384;
};
