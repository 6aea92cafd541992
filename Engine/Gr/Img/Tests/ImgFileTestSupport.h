// ImgFileTestSupport.h: what the file-format tests share: deterministic pictures, decoding through a probe
// and its reader into ARGB 8888, and the reference decoder's view of the same bytes.
#pragma once

#include "Engine/Gr/Img/ImgFile.h"

#include <cstdint>
#include <vector>

namespace imgtest {

typedef std::vector<uint8_t> Bytes;
typedef std::vector<uint32_t> Pixels; // ARGB 8888, rows top first

typedef unsigned (*FProbe)(const void* data, uint32_t bytes, unsigned* format, Coord2u* dims,
                           unsigned* levels);
typedef void (*FRead)(const void* data, uint32_t bytes, unsigned format, const Coord2u& dims, unsigned levels,
                      void* const* bits, uint32_t* palette);
typedef unsigned (*FWrite)(const void* const* bits, const uint32_t* palette, unsigned format,
                           const Coord2u& dims, unsigned levels, ImgFileData* fileData);

uint32_t Random(uint32_t* seed);

// ImgDdsProbe without the texture kind, in the shape of the other probes.
unsigned DdsProbe(const void* data, uint32_t bytes, unsigned* format, Coord2u* dims, unsigned* levels);

// An image in image memory with its palette; released by the destructor.
struct Image {
    Image(unsigned format, Coord2u dims, unsigned levels = 1);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    uint8_t* Level(unsigned level) const { return (uint8_t*)bits[level]; }
    uint64_t LevelBytes(unsigned level) const { return ImgCalcFormatLevelSize(format, dims, level); }
    void FillNoise(uint32_t seed);              // every byte random (palette too)
    void FillRuns(uint32_t seed, unsigned run); // runs of equal pixels
    unsigned format;
    Coord2u dims;
    unsigned levels;
    void** bits;
    uint32_t* palette = nullptr;
};

// Level 0 of image memory as ARGB 8888.
Pixels ToArgb(void* const* bits, const uint32_t* palette, unsigned format, const Coord2u& dims);

// Probe and read: 1 with the ARGB pixels, format and dims; 0 when the probe rejects.
struct Decoded {
    unsigned ok = 0;
    unsigned format = GR_FORMATS;
    Coord2u dims = {};
    Pixels argb;
};
Decoded Decode(FProbe probe, FRead read, const Bytes& file);

// The reference decoder: ARGB pixels, or empty when it cannot decode the bytes.
Pixels ReferenceDecode(const Bytes& file, Coord2u* dims);

Bytes Written(FWrite write, const Image& image, unsigned levels = 1); // empty when the writer refuses
Bytes ReadFile(const char* path);

} // namespace imgtest
