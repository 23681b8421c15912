#pragma once

// A HUD picture as the program draws it: which pixels of a shot differ from a picture the HUD stretches over a
// rectangle of the 640 x 480 screen, an opaque sprite such as the active weapon's.

#include "G_Image.h"

#include <algorithm>
#include <cmath>

// Pixels of [x0, x1) x [y0, y1) whose colour differs by more than a few steps from the picture stretched over it:
// each pixel, its middle at its whole coordinates as the renderer places it, between the picture's four pixels
// nearest to that.
inline int differingFromPicture(const G_Image& shot, int x0, int y0, int x1, int y1, const G_Image& picture)
{
    const auto texel = [&picture](int x, int y, int c) {
        x = std::clamp(x, 0, picture.getWidth() - 1);
        y = std::clamp(y, 0, picture.getHeight() - 1);
        return double(picture.getPixel(x, y)[c]);
    };
    int count = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const double u = double(x - x0) / (x1 - x0) * picture.getWidth() - 0.5;
            const double v = double(y - y0) / (y1 - y0) * picture.getHeight() - 0.5;
            const int i = int(std::floor(u));
            const int j = int(std::floor(v));
            const double fu = u - i;
            const double fv = v - j;
            bool differs = false;
            for (int c = 0; c < 3; ++c) {
                const double expected = (texel(i, j, c) * (1 - fu) + texel(i + 1, j, c) * fu) * (1 - fv) +
                                        (texel(i, j + 1, c) * (1 - fu) + texel(i + 1, j + 1, c) * fu) * fv;
                differs = differs || std::abs(shot.getPixel(x, y)[c] - expected) > 24.0;
            }
            count += differs ? 1 : 0;
        }
    }
    return count;
}
