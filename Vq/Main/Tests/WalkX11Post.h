// WalkX11Post.h: a screen effect of post-processing on the window: the picture the tint pass makes of the
// plain scene, worked out pixel by pixel from the tint the client reports, held against the window's picture.
#pragma once

#include "Vq/Main/Tests/WalkX11World.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

// The composite's tint of one channel value set c (0 to 1): saturation s, then the tint colour laid over as
// a multiply in the darks and a screen in the lights (weighted by the square of the scene's luma), mixed in
// by the tint amount. The bloom's share (2 x 0.008 x the bloom picture at no bloom) is left out.
inline std::array<double, 3> WalkTintPixel(const std::array<double, 3>& c, const WalkPost& post) {
    const double y = 0.2125 * c[0] + 0.7154 * c[1] + 0.0721 * c[2];
    const double s = 0.98 * post.saturation + 0.008;
    std::array<double, 3> out = {};
    for (int i = 0; i < 3; ++i) {
        const double col = s * c[i] + (1 - s) * y, tint = post.tintColour[i];
        const double multiply = col * tint, screen = 1 - (1 - col) * (1 - tint);
        const double t = y * y * screen + (1 - y * y) * multiply;
        out[i] = std::clamp(post.tint * t + (1 - post.tint) * col, 0.0, 1.0);
    }
    return out;
}

// The plain picture as the tint pass of post makes it.
inline GlXwdPicture WalkTinted(const GlXwdPicture& plain, const WalkPost& post) {
    GlXwdPicture tinted = plain;
    for (uint32_t& p : tinted.pixels) {
        std::array<double, 3> c = {};
        for (int i = 0; i < 3; ++i) c[i] = (double)(p >> (16 - 8 * i) & 0xFF) / 255;
        const std::array<double, 3> t = WalkTintPixel(c, post);
        uint32_t q = p & 0xFF000000;
        for (int i = 0; i < 3; ++i) q |= (uint32_t)std::lround(t[i] * 255) << (16 - 8 * i);
        p = q;
    }
    return tinted;
}

// The mean of each channel (0 to 255) over the picture clear of hud.
inline std::array<double, 3> WalkMeanColour(const GlXwdPicture& picture, const std::vector<WalkRect>& hud) {
    std::vector<bool> masked((size_t)picture.width * picture.height);
    for (const WalkRect& rect : hud)
        for (int y = std::max(rect.y0, 0); y < std::min(rect.y1, (int)picture.height); ++y)
            for (int x = std::max(rect.x0, 0); x < std::min(rect.x1, (int)picture.width); ++x)
                masked[(size_t)y * picture.width + x] = true;
    std::array<double, 3> sum = {};
    size_t count = 0;
    for (unsigned y = 0; y < picture.height; ++y)
        for (unsigned x = 0; x < picture.width; ++x) {
            if (masked[(size_t)y * picture.width + x]) continue;
            const uint32_t p = picture.At(x, y);
            for (int i = 0; i < 3; ++i) sum[i] += (double)(p >> (16 - 8 * i) & 0xFF);
            ++count;
        }
    for (double& channel : sum) channel = count ? channel / count : 0;
    return sum;
}

// The tint moves the picture's mean colour by more than this in some channel (a tint that barely shows is
// not what a screen effect at full strength looks like)...
inline constexpr double WALK_TINT_CHANGE = 20;
// ...and to within this of the tinted plain picture's mean, in every channel: the blur and the ripple that
// come with it move colours about but keep their mean.
inline constexpr double WALK_TINT_MEAN_LIMIT = 8;

// The window's picture (shown) against the plain scene of the same camera (plain) tinted as post says, the
// HUD's rectangles left out: empty when shown is that tint of it, else what differs.
inline std::string WalkTintMismatch(const GlXwdPicture& shown, const GlXwdPicture& plain, const WalkPost& post,
                                    const std::vector<WalkRect>& hud) {
    const GlXwdPicture expected = WalkTinted(plain, post);
    const std::array<double, 3> was = WalkMeanColour(plain, hud), is = WalkMeanColour(shown, hud),
                                want = WalkMeanColour(expected, hud);
    char text[256];
    double change = 0;
    for (int i = 0; i < 3; ++i) change = std::max(change, std::abs(is[i] - was[i]));
    if (change < WALK_TINT_CHANGE) {
        snprintf(text, sizeof(text), "the mean colour moved by %.1f at most (at least %.0f): no tint shows", change,
                 WALK_TINT_CHANGE);
        return text;
    }
    for (int i = 0; i < 3; ++i)
        if (std::abs(is[i] - want[i]) > WALK_TINT_MEAN_LIMIT) {
            snprintf(text, sizeof(text),
                     "the mean colour is %.0f %.0f %.0f, the tint of the plain scene's %.0f %.0f %.0f is %.0f %.0f %.0f",
                     is[0], is[1], is[2], was[0], was[1], was[2], want[0], want[1], want[2]);
            return text;
        }
    const std::string mismatch = WalkWorldMismatch(WalkCompareWorld(shown, expected, hud));
    return mismatch.empty() ? mismatch : mismatch + " from the tinted plain scene";
}
