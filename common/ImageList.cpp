/*
 * Keeps pictures under keys at one common size, with pixels of the mask colour cleared as each is
 * added. Add uses the size and mask colour in force at that moment, and a later mask colour leaves
 * stored pictures as they are. Lookups by key go through IndexOf, whose 0 for a missing key Image
 * turns into null.
 */
#include "common/ImageList.h"

#include "common/ColourValue.h"

#include <QPixmap>

bool ImageList::SetImageSize(int width, int height)
{
    if (width < 1 || height < 1)
        return false;
    // Stored pictures are not rescaled, so another size has to wait until the list is empty.
    if (!m_images.empty() && (width != m_width || height != m_height))
        return false;
    m_width = width;
    m_height = height;
    return true;
}

QColor ImageList::MaskQColor() const
{
    return ColourFromValue(m_maskColour & 0x00FFFFFF);
}

bool ImageList::Add(const QString &key, const QImage &picture)
{
    if (key.isEmpty() || picture.isNull() || Contains(key))
        return false;
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    if (image.width() != m_width || image.height() != m_height)
        image = image.scaled(m_width, m_height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QRgb mask = MaskQColor().rgb();
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        // Only opaque pixels of exactly the mask colour are cleared: with magenta, (255, 0, 255)
        // goes and (255, 0, 254) stays.
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) == 255 && (line[x] & 0x00FFFFFFu) == (mask & 0x00FFFFFFu))
                line[x] = qRgba(0, 0, 0, 0);
    }
    m_images.push_back({key, image});
    return true;
}

bool ImageList::Remove(int position)
{
    if (position < 1 || position > Count())
        return false;
    m_images.erase(m_images.begin() + (position - 1));
    return true;
}

const ImageListImage *ImageList::Image(int position) const
{
    // The pointer leads into the vector, so adding, removing or clearing may leave it dangling.
    return position >= 1 && position <= Count() ? &m_images[size_t(position - 1)] : nullptr;
}

const ImageListImage *ImageList::Find(const QString &key) const
{
    return Image(IndexOf(key));
}

int ImageList::IndexOf(const QString &key) const
{
    if (key.isEmpty())
        return 0;
    for (size_t i = 0; i < m_images.size(); ++i)
        if (m_images[i].Key.compare(key, Qt::CaseInsensitive) == 0)
            return int(i) + 1;
    return 0;
}

QIcon ImageList::Icon(const QString &key) const
{
    const ImageListImage *image = Find(key);
    return image ? QIcon(QPixmap::fromImage(image->Picture)) : QIcon();
}
