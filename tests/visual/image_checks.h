#pragma once
// Pixel checks on screenshots. Coordinates are pixels from the top-left of the image, as any
// image viewer shows them.
#include "app/desktop/image_io.h"

#include <filesystem>
#include <string>

namespace visual {

struct Rgb {
    float r = 0, g = 0, b = 0; // 0..1
};

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
};

using Image = carpark::desktop::ImageRgba;

Rgb pixelAt(const Image& img, int x, int y);
/// Mean colour of a box (clipped to the image).
Rgb average(const Image& img, Box box);
/// Largest difference of one channel between two colours.
float difference(Rgb a, Rgb b);
/// Share 0..1 of the box's pixels within tolerance of a colour.
float shareNear(const Image& img, Box box, Rgb colour, float tolerance);
/// Share 0..1 of the box's pixels further than tolerance from a colour.
float shareAway(const Image& img, Box box, Rgb colour, float tolerance);
/// Distinct colours in the image, counted on a 5-bit-per-channel grid.
int distinctColours(const Image& img);
/// The bounding box of pixels that differ from a background colour inside a search box;
/// width 0 when there are none.
Box inkBounds(const Image& img, Box search, Rgb background, float tolerance);

} // namespace visual
