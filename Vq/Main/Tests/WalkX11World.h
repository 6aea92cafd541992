// WalkX11World.h: the game world on the display against the same camera drawn headless: both pictures
// reduced to blocks (clear of the HUD's windows), a steady change of light taken out, and each region of the
// screen checked for blocks that differ; a garbled view (a squashed strip, a stray piece, bands) fails.
#pragma once

#include "Vq/Main/Tests/WalkX11Support.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

struct WalkRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Why blocks, not pixels: the ground's texture filtering, the edges of trees and the sky's drift differ by a
// pixel or two between a window and a pbuffer; a garbled view differs over whole regions.
inline constexpr int WALK_WORLD_BLOCK = 8;
// A block differs when one channel's mean differs by more than this, after the steady change of light.
inline constexpr double WALK_WORLD_FAR = 40;
// The screen is checked in a grid of regions: a stray piece or a band must not hide in the whole.
inline constexpr int WALK_WORLD_GRID = 8;
// The limits: the mean difference a channel, the share of differing blocks over the whole, and in a region
// (the agents, drawn only on the display, cover part of one).
inline constexpr double WALK_WORLD_MEAN_LIMIT = 12, WALK_WORLD_SHARE_LIMIT = 0.1,
                        WALK_WORLD_REGION_LIMIT = 0.3;

struct WalkWorldMatch {
    size_t blocks = 0;      // blocks compared (at least half their pixels clear of the HUD)
    double mean = 0;        // mean absolute difference a channel of the blocks, light taken out (0 to 255)
    double share = 0;       // the share of compared blocks that differ
    double regionShare = 0; // the largest share of differing blocks in a region of the grid
    WalkRect region;        // that region, in pixels
};

// The HUD to leave out: every shown frame under the view that covers less than half the screen (the view's
// full-screen layers hold windows but draw nothing of their own).
inline std::vector<WalkRect> WalkHudRects(const WalkTree& tree, const WalkFrame& view) {
    std::vector<WalkRect> rects;
    const long half = (long)tree.width * tree.height / 2;
    for (const WalkFrame* frame : tree.Descendants(view)) {
        const WalkFrame part = frame->ShownPart();
        if (part.Width() > 0 && part.Height() > 0 && (long)part.Width() * part.Height() < half)
            rects.push_back({part.x0, part.y0, part.x1, part.y1});
    }
    return rects;
}

// The mean colour of each block of picture clear of masked (NAN where less than half of it is clear), row by
// row, WALK_WORLD_BLOCK pixels a side.
inline std::vector<std::array<double, 3>> WalkWorldBlocks(const GlXwdPicture& picture,
                                                          const std::vector<bool>& masked) {
    const int across = (int)picture.width / WALK_WORLD_BLOCK, down = (int)picture.height / WALK_WORLD_BLOCK;
    std::vector<std::array<double, 3>> blocks((size_t)across * down, {NAN, NAN, NAN});
    for (int by = 0; by < down; ++by)
        for (int bx = 0; bx < across; ++bx) {
            std::array<double, 3> sum = {0, 0, 0};
            int clear = 0;
            for (int y = by * WALK_WORLD_BLOCK; y < (by + 1) * WALK_WORLD_BLOCK; ++y)
                for (int x = bx * WALK_WORLD_BLOCK; x < (bx + 1) * WALK_WORLD_BLOCK; ++x) {
                    if (masked[(size_t)y * picture.width + x]) continue;
                    const uint32_t p = picture.At(x, y);
                    for (int c = 0; c < 3; ++c) sum[c] += (double)(p >> (16 - 8 * c) & 0xFF);
                    ++clear;
                }
            if (clear * 2 < WALK_WORLD_BLOCK * WALK_WORLD_BLOCK) continue;
            for (int c = 0; c < 3; ++c) blocks[(size_t)by * across + bx][c] = sum[c] / clear;
        }
    return blocks;
}

// The world on the display (shown) against the headless picture of the same camera (drawn), of one size,
// the rectangles of hud left out.
inline WalkWorldMatch WalkCompareWorld(const GlXwdPicture& shown, const GlXwdPicture& drawn,
                                       const std::vector<WalkRect>& hud) {
    WalkWorldMatch match;
    if (shown.width != drawn.width || shown.height != drawn.height ||
        shown.width < WALK_WORLD_BLOCK * WALK_WORLD_GRID || shown.height < WALK_WORLD_BLOCK * WALK_WORLD_GRID)
        return match;
    std::vector<bool> masked((size_t)shown.width * shown.height);
    for (const WalkRect& rect : hud)
        for (int y = std::max(rect.y0, 0); y < std::min(rect.y1, (int)shown.height); ++y)
            for (int x = std::max(rect.x0, 0); x < std::min(rect.x1, (int)shown.width); ++x)
                masked[(size_t)y * shown.width + x] = true;
    const auto a = WalkWorldBlocks(shown, masked), b = WalkWorldBlocks(drawn, masked);
    // The steady change of light: the median difference a channel (a garbled part moves the mean, not it).
    std::array<double, 3> light = {0, 0, 0};
    for (int c = 0; c < 3; ++c) {
        std::vector<double> differences;
        for (size_t i = 0; i < a.size(); ++i)
            if (!std::isnan(a[i][c])) differences.push_back(a[i][c] - b[i][c]);
        if (differences.empty()) return match;
        std::nth_element(differences.begin(), differences.begin() + differences.size() / 2,
                         differences.end());
        light[c] = differences[differences.size() / 2];
    }
    const int across = (int)shown.width / WALK_WORLD_BLOCK, down = (int)shown.height / WALK_WORLD_BLOCK;
    std::vector<size_t> regionBlocks(WALK_WORLD_GRID * WALK_WORLD_GRID), regionFar(regionBlocks.size());
    double sum = 0;
    size_t far = 0;
    for (int by = 0; by < down; ++by)
        for (int bx = 0; bx < across; ++bx) {
            const size_t i = (size_t)by * across + bx;
            if (std::isnan(a[i][0])) continue;
            double worst = 0;
            for (int c = 0; c < 3; ++c) {
                const double difference = std::abs(a[i][c] - b[i][c] - light[c]);
                sum += difference;
                worst = std::max(worst, difference);
            }
            const size_t region =
                (size_t)(by * WALK_WORLD_GRID / down) * WALK_WORLD_GRID + bx * WALK_WORLD_GRID / across;
            ++match.blocks;
            ++regionBlocks[region];
            far += worst > WALK_WORLD_FAR;
            regionFar[region] += worst > WALK_WORLD_FAR;
        }
    if (!match.blocks) return match;
    match.mean = sum / (3.0 * match.blocks);
    match.share = (double)far / match.blocks;
    for (size_t region = 0; region < regionBlocks.size(); ++region) {
        // Why a quarter of a region at least: a region the HUD almost covers says little.
        if (regionBlocks[region] * 4 * WALK_WORLD_GRID * WALK_WORLD_GRID < (size_t)across * down) continue;
        const double share = (double)regionFar[region] / regionBlocks[region];
        if (share <= match.regionShare) continue;
        match.regionShare = share;
        const int rx = (int)(region % WALK_WORLD_GRID), ry = (int)(region / WALK_WORLD_GRID);
        match.region = {(int)shown.width * rx / WALK_WORLD_GRID, (int)shown.height * ry / WALK_WORLD_GRID,
                        (int)shown.width * (rx + 1) / WALK_WORLD_GRID,
                        (int)shown.height * (ry + 1) / WALK_WORLD_GRID};
    }
    return match;
}

// Why the match is outside the tolerance, or empty when it is within it.
inline std::string WalkWorldMismatch(const WalkWorldMatch& match) {
    char text[256];
    if (!match.blocks) return "the pictures differ in size or the HUD covers all of the world";
    if (match.mean > WALK_WORLD_MEAN_LIMIT) {
        snprintf(text, sizeof(text), "a channel differs by %.1f on average (at most %.0f)", match.mean,
                 WALK_WORLD_MEAN_LIMIT);
        return text;
    }
    if (match.share > WALK_WORLD_SHARE_LIMIT) {
        snprintf(text, sizeof(text), "%.0f%% of the world differs (at most %.0f%%)", match.share * 100,
                 WALK_WORLD_SHARE_LIMIT * 100);
        return text;
    }
    if (match.regionShare > WALK_WORLD_REGION_LIMIT) {
        snprintf(text, sizeof(text), "%.0f%% of the region %d,%d-%d,%d differs (at most %.0f%%)",
                 match.regionShare * 100, match.region.x0, match.region.y0, match.region.x1, match.region.y1,
                 WALK_WORLD_REGION_LIMIT * 100);
        return text;
    }
    return {};
}

// The map the test servers serve, drawn headless from the focus's camera at width x height, into picture;
// false (a failure reported to the running test) when it could not be drawn. WalkX11WorldDraw.cpp.
bool WalkDrawWorld(const WalkFocus& focus, unsigned width, unsigned height, GlXwdPicture* picture);

// The world on the shown picture against the map drawn headless from the tree's camera (that picture kept at
// headlessPath), the view's HUD left out: empty when they match, else what differs.
inline std::string WalkWorldAgainstHeadless(const WalkTree& tree, const WalkFrame& view, const GlXwdPicture& shown,
                                            const std::string& headlessPath) {
    if (!tree.focus.camera) return "the frame tree's dump has no camera";
    GlXwdPicture drawn;
    if (!WalkDrawWorld(tree.focus, shown.width, shown.height, &drawn)) return "the headless picture could not be drawn";
    WalkSavePng(drawn, headlessPath);
    const std::string mismatch = WalkWorldMismatch(WalkCompareWorld(shown, drawn, WalkHudRects(tree, view)));
    return mismatch.empty() ? mismatch : mismatch + " from the headless picture " + headlessPath;
}
