#pragma once

#include <QIcon>
#include <QImage>
#include <QString>
#include <QtGlobal>

#include <vector>

// One picture of an image list with its key.
struct ImageListImage
{
    QString Key;
    QImage Picture;
};

// An ordered list of same-sized pictures, each under a key that is unique without regard to case.
// Positions count from 1. The mask colour marks transparent pixels: a picture added to the list has every
// pixel of that colour made fully transparent, as a view shows it.
class ImageList
{
public:
    static constexpr qint32 DefaultMaskColour = 0x00FF00FF;   // magenta, rarely a category colour

    int ImageWidth() const { return m_width; }
    int ImageHeight() const { return m_height; }
    // False (and unchanged) while the list holds pictures of another size.
    bool SetImageSize(int width, int height);
    // 0x00BBGGRR.
    qint32 MaskColour() const { return m_maskColour; }
    QColor MaskQColor() const;
    void SetMaskColour(qint32 colour) { m_maskColour = colour; }

    int Count() const { return int(m_images.size()); }
    // Appends picture (scaled to the list's size when it differs). False for an empty key, a key the list
    // already holds or a null picture.
    bool Add(const QString &key, const QImage &picture);
    // False for a position outside 1 to Count.
    bool Remove(int position);
    void Clear() { m_images.clear(); }

    // The picture at position 1 to Count, or null.
    const ImageListImage *Image(int position) const;
    // The picture under key (case ignored), or null.
    const ImageListImage *Find(const QString &key) const;
    // The position of key, 0 when the list does not hold it.
    int IndexOf(const QString &key) const;
    bool Contains(const QString &key) const { return IndexOf(key) > 0; }
    // The picture under key as an icon; a null icon when there is none.
    QIcon Icon(const QString &key) const;

private:
    int m_width = 16;
    int m_height = 16;
    qint32 m_maskColour = DefaultMaskColour;
    std::vector<ImageListImage> m_images;
};
