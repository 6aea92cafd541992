// ImgFileTestSupport.cpp: the shared helpers of the file-format tests, and the reference decoder's build.
#include "Engine/Gr/Img/Tests/ImgFileTestSupport.h"

#include "Base/Rtl/Mem.h"

#include <cstdio>
#include <cstring>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wcast-align"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace imgtest {

// Makes repeatable test pictures and carries file bytes through a probe, a reader or a writer, or
// through the reference decoder. Both decoding paths end in the same ARGB words, so tests can
// compare them directly. Random advances the caller's seed and mixes higher state bits into the
// low ones, since the lowest bits of such a generator repeat quickly. Failures come back as empty
// vectors, or as a Decoded whose ok is 0.
uint32_t Random(uint32_t* seed) {
    *seed = *seed * 1103515245 + 12345;
    return *seed >> 8 ^ *seed << 20;
}

unsigned DdsProbe(const void* data, uint32_t bytes, unsigned* format, Coord2u* dims, unsigned* levels) {
    unsigned kind;
    return ImgDdsProbe(data, bytes, format, dims, levels, &kind);
}

Image::Image(unsigned format_, Coord2u dims_, unsigned levels_)
    : format(format_), dims(dims_), levels(levels_) {
    void* block = nullptr;
    const bool paletted = ImgFmtClassify(format) & IMG_FMT_PALETTED;
    // The palette is requested only for paletted formats; for others block stays null, and so does
    // palette, which the fill methods test.
    bits = ImgMemAlloc(format, dims, levels, paletted ? &block : nullptr);
    palette = (uint32_t*)block;
    for (unsigned level = 0; level < levels; ++level) memset(bits[level], 0, (size_t)LevelBytes(level));
}

Image::~Image() {
    // Only bits is freed; palette has no release of its own and must not be used afterwards.
    MemFree(bits);
}

// The seed is a copy that runs on through the levels and then the palette, so equal seeds and
// shapes give equal images.
void Image::FillNoise(uint32_t seed) {
    for (unsigned level = 0; level < levels; ++level)
        for (uint64_t i = 0; i < LevelBytes(level); ++i) Level(level)[i] = (uint8_t)Random(&seed);
    if (palette)
        for (unsigned i = 0; i < 256; ++i) palette[i] = Random(&seed) | 0xFF000000u;
}

// Needs a non-zero run and a format of one to four whole bytes per pixel. Runs are counted through
// the level, not per row, so they can cross row ends; each level starts a new one.
void Image::FillRuns(uint32_t seed, unsigned run) {
    const unsigned pixel = ImgFmtGetBitCount(format) / 8;
    for (unsigned level = 0; level < levels; ++level) {
        uint8_t value[4] = {};
        for (uint64_t i = 0; i < LevelBytes(level) / pixel; ++i) {
            if (i % run == 0)
                for (uint8_t& v : value) v = (uint8_t)Random(&seed);
            memcpy(Level(level) + i * pixel, value, pixel);
        }
    }
    if (palette)
        for (unsigned i = 0; i < 256; ++i) palette[i] = Random(&seed) | 0xFF000000u;
}

Pixels ToArgb(void* const* bits, const uint32_t* palette, unsigned format, const Coord2u& dims) {
    Pixels out((size_t)dims.x * dims.y);
    void* dest[1] = {out.data()};
    ImgBltConvert(dest, nullptr, GR_FORMAT_ARGB_8888, nullptr, bits, palette, format, nullptr, dims, 1, 0,
                  nullptr);
    return out;
}

Decoded Decode(FProbe probe, FRead read, const Bytes& file) {
    Decoded d;
    unsigned levels = 0;
    if (!probe(file.data(), (uint32_t)file.size(), &d.format, &d.dims, &levels)) return d;
    // The probe's results size the image the reader fills. The reader returns nothing, so only the
    // probe can report a rejection.
    Image image(d.format, d.dims, levels);
    read(file.data(), (uint32_t)file.size(), d.format, d.dims, levels, image.bits, image.palette);
    d.argb = ToArgb(image.bits, image.palette, d.format, d.dims);
    d.ok = 1;
    return d;
}

Pixels ReferenceDecode(const Bytes& file, Coord2u* dims) {
    int x = 0, y = 0, channels = 0;
    uint8_t* rgba = stbi_load_from_memory(file.data(), (int)file.size(), &x, &y, &channels, 4);
    if (!rgba) return {};
    Pixels out((size_t)x * y);
    for (size_t i = 0; i < out.size(); ++i) {
        const uint8_t* p = rgba + 4 * i;
        // The four requested channels arrive as red, green, blue, alpha bytes: 10 20 30 40 in hex
        // becomes 0x40102030.
        out[i] = (uint32_t)p[3] << 24 | p[0] << 16 | p[1] << 8 | p[2];
    }
    stbi_image_free(rgba);
    *dims = {(uint32_t)x, (uint32_t)y};
    return out;
}

Bytes Written(FWrite write, const Image& image, unsigned levels) {
    ImgFileData data;
    if (!write(image.bits, image.palette, image.format, image.dims, levels, &data)) return {};
    return Bytes(data.Ptr(), data.Ptr() + data.Count());
}

// A file that cannot be opened gives the same empty result as an empty one.
Bytes ReadFile(const char* path) {
    Bytes out;
    if (FILE* f = fopen(path, "rb")) {
        uint8_t buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof(buffer), f));) out.insert(out.end(), buffer, buffer + n);
        fclose(f);
    }
    return out;
}

} // namespace imgtest
