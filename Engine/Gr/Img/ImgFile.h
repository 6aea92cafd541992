// ImgFile.h: the image file formats: one probe, one reader and one writer per format. A probe only looks
// (1 for data its reader can take, with format, dims and level count; 0 otherwise, silently: the callers try
// several probes in turn); every probe applies the load limits (ImgCalcFitsLoadLimits) and adds offsets in
// 64 bits, so a reader given data its probe accepted stays inside the data and inside the image memory.
// Writers append a whole file to a byte array and answer 1, or 0 (array untouched) for an image the format
// cannot hold. All calls are stateless; any thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Gr/Img/Img.h"

typedef TArray<uint8_t> ImgFileData;

// ---- The own texture format: DXT levels packed without loss (ATEX; ATTX for terrain) ----------------------
constexpr uint32_t IMG_ATEX_MAGIC = 0x58455441; // "ATEX"
constexpr uint32_t IMG_ATTX_MAGIC =
    0x58545441; // "ATTX": tile borders of a 256 x 256 DXT2/DXT3 top level left out
unsigned ImgAtexProbe(const void* data, uint32_t bytes, unsigned* format, Coord2u* dims, unsigned* levels);
// Decodes levels levels into bits (allocated in format by the caller); palette must be null.
void ImgAtexRead(const void* data, uint32_t bytes, unsigned format, const Coord2u& dims, unsigned levels,
                 void* const* bits, uint32_t* palette);
// Any of the eight DXT formats with sides below 65,536; magic is IMG_ATEX_MAGIC or IMG_ATTX_MAGIC.
unsigned ImgAtexWrite(const void* const* bits, unsigned format, const Coord2u& dims, unsigned levels,
                      uint32_t magic, ImgFileData* fileData);
unsigned ImgAtexWriteAtex(const void* const* bits, const uint32_t* palette, unsigned format,
                          const Coord2u& dims, unsigned levels, ImgFileData* fileData);
unsigned ImgAtexWriteAttx(const void* const* bits, const uint32_t* palette, unsigned format,
                          const Coord2u& dims, unsigned levels, ImgFileData* fileData);
// Completes the mip chain of a one-level ATEX file and encodes the whole chain as ATEX into fileData (emptied
// first). With progress null everything happens in this call; otherwise *progress (null at the start) keeps
// the job and each call does one step (load, working image, one level rescaled, one level converted back,
// encode): 1 while steps remain and at the end the encoder's result, with *progress cleared. 0 (one Error
// line, the job released) when the data does not load or already holds several levels.
struct ImgAtexProgress;
unsigned ImgAtexReadProgressive(uint32_t bytes, const void* data, ImgFileData* fileData,
                                ImgAtexProgress** progress);
// Rebuilds the border blocks of a 256 x 256 DXT2/DXT3 level (64 x 64 blocks) by mirroring their neighbours.
void ImgAtexFillTerrainBorders(void* blocks, uint32_t blockCount);
// Interpolated alpha half whose 16 indices are equal, and its alpha; a colour half's pixel-0 colour as ARGB.
unsigned ImgAtexIsSolidAlpha8(const void* half);
uint32_t ImgAtexSolidAlpha8(const void* half);
uint32_t ImgAtexSolidColor(const void* half);

// ---- DDS: a 124-byte header and the levels as they lie in image memory ---------------------------------
enum : unsigned {
    IMG_DDS_KIND_2D = 0,
    IMG_DDS_KIND_VOLUME = 1,
    IMG_DDS_KIND_CUBE = 2, // six faces, each with all its levels, one after another
};
unsigned ImgDdsProbe(const void* data, uint32_t bytes, unsigned* format, Coord2u* dims, unsigned* levels,
                     unsigned* kind);
// Copies levels levels (face 0's for a cube) into bits; palette must be null.
void ImgDdsRead(const void* data, uint32_t bytes, unsigned format, const Coord2u& dims, unsigned levels,
                void* const* bits, uint32_t* palette);
// Copies six faces of levels levels into cube memory (ImgMemAllocCube).
void ImgDdsReadLevel(const void* data, uint32_t bytes, unsigned format, const Coord2u& dims, unsigned levels,
                     void* const* const* faces);
unsigned ImgDdsWrite(const void* const* bits, const uint32_t* palette, unsigned format, const Coord2u& dims,
                     unsigned levels, ImgFileData* fileData);

// ---- BMP: bottom-up rows, plain, with channel masks or 8-bit run-length coded ----------------------------
unsigned ImgBmpProbe(const void* data, uint32_t bytes, unsigned* format, Coord2u* dims, unsigned* levels);
// levels must be 1; palette (256 entries) is filled when given.
void ImgBmpRead(const void* data, uint32_t bytes, unsigned format, const Coord2u& dims, unsigned levels,
                void* const* bits, uint32_t* palette);
// One level of XRGB 8888, RGB 888, RGB 565, RGB 555, BGR 888 or P 8; the run-length form only for P 8, and
// only when it is smaller.
unsigned ImgBmpWrite(const void* const* bits, const uint32_t* palette, unsigned format, const Coord2u& dims,
                     unsigned levels, ImgFileData* fileData);
unsigned ImgBmpWriteRle(const void* const* bits, const uint32_t* palette, unsigned format,
                        const Coord2u& dims, unsigned levels, ImgFileData* fileData);
// The 8-bit run-length codec over one level of tight rows (dest: memory rows, top first; the code starts
// at the bottom row). The decoder reads past dataEnd as zeros and never writes outside dims; it answers the
// bytes of data consumed. The encoder drops what does not fit before outEnd and answers the bytes stored.
uint32_t ImgBmpDecodeRle8(uint8_t* dest, const uint8_t* data, const uint8_t* dataEnd, const Coord2u& dims);
uint32_t ImgBmpEncodeRle8(uint8_t* out, const uint8_t* outEnd, const uint8_t* source, const Coord2u& dims);

// ---- TGA: plain or run-length coded pixels, optional colour map and footer ------------------------------
unsigned ImgTgaProbe(const void* data, uint32_t bytes, unsigned* format, Coord2u* dims, unsigned* levels);
void ImgTgaRead(const void* data, uint32_t bytes, unsigned format, const Coord2u& dims, unsigned levels,
                void* const* bits, uint32_t* palette);
// One level of ARGB 8888, ARGB 1555, RGB 888, RGB 555, L 8, A 8 or P 8; run-length coded when smaller.
unsigned ImgTgaWrite(const void* const* bits, const uint32_t* palette, unsigned format, const Coord2u& dims,
                     unsigned levels, ImgFileData* fileData);
// Fills 256 palette entries from length stored entries of entryBits (15, 16, 24 or 32) placed at first.
void ImgTgaReadColorMap(uint32_t* palette, const uint8_t* mapData, unsigned first, unsigned length,
                        unsigned entryBits);
// Run-length codes every pixel of one level of tight rows, bottom row first; answers the bytes stored.
uint32_t ImgTgaEncodeRle(uint8_t* out, const uint8_t* outEnd, const uint8_t* source, unsigned bytesPerPixel,
                         const Coord2u& dims);

// ---- PCX and DCX: run-length coded planes (8-bit paletted or grey, 24-bit); DCX pages are mip levels -----
unsigned ImgPcxProbe(const void* data, uint32_t bytes, unsigned* format, Coord2u* dims, unsigned* levels);
void ImgPcxRead(const void* data, uint32_t bytes, unsigned format, const Coord2u& dims, unsigned levels,
                void* const* bits, uint32_t* palette);
// One level of RGB 888, L 8 or P 8 with sides up to 65,535.
unsigned ImgPcxWrite(const void* const* bits, const uint32_t* palette, unsigned format, const Coord2u& dims,
                     unsigned levels, ImgFileData* fileData);
// levels counts the pages that fit the chain of dims (each page half the one before).
unsigned ImgDcxProbe(const void* data, uint32_t bytes, unsigned* format, Coord2u* dims, unsigned* levels);
void ImgDcxRead(const void* data, uint32_t bytes, unsigned format, const Coord2u& dims, unsigned levels,
                void* const* bits, uint32_t* palette);
// 1 to 1,024 levels (bits holds that many level pointers), each written as a PCX page.
unsigned ImgDcxWrite(const void* const* bits, const uint32_t* palette, unsigned format, const Coord2u& dims,
                     unsigned levels, ImgFileData* fileData);

// ---- PSD: the merged image of a document (grey, indexed or RGB, 8 bits), plain or PackBits-coded --------
unsigned ImgPsdProbe(const void* data, uint32_t bytes, unsigned* format, Coord2u* dims, unsigned* levels);
void ImgPsdRead(const void* data, uint32_t bytes, unsigned format, const Coord2u& dims, unsigned levels,
                void* const* bits, uint32_t* palette);
// One level of ARGB 8888, RGB 888, L 8 or P 8, written plainly.
unsigned ImgPsdWrite(const void* const* bits, const uint32_t* palette, unsigned format, const Coord2u& dims,
                     unsigned levels, ImgFileData* fileData);
// Level 0's bytes as they are (width x height x bits per pixel / 8); not for paletted formats or several
// levels.
unsigned ImgRawWrite(const void* const* bits, const uint32_t* palette, unsigned format, const Coord2u& dims,
                     unsigned levels, ImgFileData* fileData);

// ---- JPEG: written only, from one level of XRGB 8888 at quality 95 ---------------------------------------
unsigned ImgJpegWrite(const void* const* bits, const uint32_t* palette, unsigned format, const Coord2u& dims,
                      unsigned levels, ImgFileData* fileData);
