// GlHeadless.h: pictures drawn by the graphics core through the GL ES 3 back end without a window: a device
// whose back buffer is a pbuffer of a given size, the back buffer read back as RGBA bytes, the box of pixels
// a draw covered, and the picture saved as PNG into the build's picture folder for a person to look at.
#pragma once

#include "Engine/Gr/Gr.h"

#include <cstdint>
#include <string>
#include <vector>

// Pixels inclusive: x0..x1, y0..y1, rows top first. Empty when x1 < x0.
struct GlBox {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool Empty() const { return x1 < x0 || y1 < y0; }
};

struct GlPicture {
    unsigned width = 0, height = 0;
    std::vector<uint8_t> rgba; // rows top first, 4 bytes a pixel: R, G, B, A

    const uint8_t* At(unsigned x, unsigned y) const { return &rgba[((size_t)y * width + x) * 4]; }
    // The box of pixels whose R, G or B differs from background's by more than tolerance.
    GlBox Covered(uint32_t backgroundArgb, unsigned tolerance = 0) const;
    // Writes <folder>/<name>.png; the path written, or empty on a failure (reported by the test's caller).
    std::string SavePng(const char* name) const;
};

// The folder the pictures go to (made when missing): the build's "Pictures" folder.
std::string GlPictureFolder();

// A GL ES 3 device of width x height pixels (mode 2, at 0, 0), current while it lives. Open answers false
// when the back end cannot make its context or the device does not validate.
class GlHeadless {
public:
    GlHeadless() = default;
    ~GlHeadless();
    GlHeadless(const GlHeadless&) = delete;
    GlHeadless& operator=(const GlHeadless&) = delete;

    bool Open(unsigned width, unsigned height);
    HGrDevice Device() const { return m_device; }
    unsigned Width() const { return m_width; }
    unsigned Height() const { return m_height; }

    // Clears colour and depth to argb.
    void Clear(uint32_t argb);
    // Gives the models the current camera and draws them.
    void Draw(unsigned count, const HGrModel* models);
    // Ends the frame and reads the back buffer.
    GlPicture Capture();

private:
    HGrDevice m_device = nullptr;
    unsigned m_width = 0, m_height = 0;
};
