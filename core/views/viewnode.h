#pragma once

#include <QString>

#include <vector>

// Indexes into the main window's two node pictures.
inline constexpr int BlueTelephoneImage = 0;
inline constexpr int RedTelephoneImage = 1;

// One node of a tree view. Plain data: views are built as models first and
// then put into their controls.
struct ViewNode
{
    QString text;
    int imageIndex = BlueTelephoneImage;
    int selectedImageIndex = RedTelephoneImage;
    std::vector<ViewNode> children;
};

// A tree model: the ordered root nodes.
using TreeModel = std::vector<ViewNode>;

// One row of the country grid.
struct GridRow
{
    QString nameCell; // column 0
    QString codeCell; // column 1
};

using GridModel = std::vector<GridRow>;
