#pragma once

#include <QString>
#include <QtGlobal>

class ImageList;
struct ImageListImage;
class QLabel;

namespace platform {
class CategoryItem;
}

// The colour icons of the category trees: one 16 x 16 picture per node, keyed by a tree prefix ("scat",
// "acat", "bcat", "dcat") followed by the node's item number, drawn in the node's BackColour.

// What the icon copier reads of a news database: its icon list, by position from 1.
class CategoryIconSource
{
public:
    virtual ~CategoryIconSource() = default;
    virtual int NumberCategoryIcons() const = 0;
    // The picture at index (1 to NumberCategoryIcons), or null.
    virtual const ImageListImage *CategoryIcon(int index) const = 0;
};

// Rebuilds the icons of the tree below root (root included): removes every picture whose key starts with
// prefix (case ignored), then draws each node. style 2 draws circles, any other value squares;
// borderColour is 0x00BBGGRR, negative for no border. picture is the hidden drawing surface: it ends up
// 16 x 16 at (0, 0), showing the last icon drawn. Nothing happens without picture or imageList.
void CreateCategoryIcons(const platform::CategoryItem *root, const QString &prefix, int style, QLabel *picture,
                         ImageList *imageList, qint32 borderColour);
// Draws the icon of node and of every node below it and appends them to imageList (a key already there is
// skipped). A node coloured exactly as the mask colour is drawn one step darker in each of red, green and
// blue, so that it never turns transparent; a system colour is drawn in the palette's colour.
void DrawCategoryIcon(const platform::CategoryItem *node, const QString &prefix, int style, QLabel *picture,
                      ImageList *imageList, qint32 borderColour);
// Copies every picture of the news database's icon list into imageList, keys unchanged. False without a
// database or a list, and when a picture could not be added (its key is already there: callers empty
// imageList first); the pictures before it stay.
bool FillCategoryIcons(const CategoryIconSource *newsDatabase, ImageList *imageList);
// The key of the picture a view shows for node: its IconReference when imageList holds that key, else
// prefix + its item number; "" without node or list.
QString GetCategoryIconKey(const platform::CategoryItem *node, const QString &prefix, const ImageList *imageList);
