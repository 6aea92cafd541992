// GlXwd.h: a screenshot of the X server's root window through xwd, for tests run under a virtual X server
// (xvfb-run): the whole picture as 0xRRGGBB pixels, read from a ZPixmap of 24 or 32 bits a pixel, least
// significant byte first.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

struct GlXwdPicture {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels; // row by row from the top, 0xRRGGBB

    uint32_t At(uint32_t x, uint32_t y) const { return x < width && y < height ? pixels[y * width + x] : ~0u; }
};

inline uint32_t GlXwdBigEndian(const uint8_t* at) {
    return (uint32_t)at[0] << 24 | (uint32_t)at[1] << 16 | (uint32_t)at[2] << 8 | at[3];
}

// False (picture empty) when xwd cannot run or its dump is not a picture of 24 or 32 bits a pixel.
inline bool GlXwdCapture(GlXwdPicture* picture) {
    *picture = {};
    FILE* pipe = popen("xwd -root -silent", "r");
    if (!pipe) return false;
    std::vector<uint8_t> dump;
    uint8_t chunk[65536];
    for (size_t got; (got = fread(chunk, 1, sizeof(chunk), pipe)) > 0;)
        dump.insert(dump.end(), chunk, chunk + got);
    pclose(pipe);
    if (dump.size() < 100) return false;
    const uint32_t headerBytes = GlXwdBigEndian(&dump[0]), pixelBytes = GlXwdBigEndian(&dump[44]) / 8;
    const uint32_t width = GlXwdBigEndian(&dump[16]), height = GlXwdBigEndian(&dump[20]);
    const uint32_t bytesPerLine = GlXwdBigEndian(&dump[48]), colours = GlXwdBigEndian(&dump[76]);
    const size_t start = headerBytes + (size_t)colours * 12;
    if (pixelBytes < 3 || start + (size_t)height * bytesPerLine > dump.size() || width * pixelBytes > bytesPerLine)
        return false;
    picture->width = width;
    picture->height = height;
    picture->pixels.resize((size_t)width * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = &dump[start + (size_t)y * bytesPerLine + (size_t)x * pixelBytes];
            picture->pixels[(size_t)y * width + x] = (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16;
        }
    return true;
}
