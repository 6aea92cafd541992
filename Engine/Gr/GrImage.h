// GrImage.h: the graphics core's image calls: image memory, conversion, mip building, flips, rescaling,
// and image files: decoding by probing every known reader in turn, encoding by the file name's extension.
// Image memory ("bits") is the image library's block: a table of level pointers, level 0 the largest.
// Palettes are 256 ARGB 8888 entries and belong to paletted formats only. Any thread.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Gr/Img/ImgFile.h"

// New image memory of levels levels (0: the full chain); palette (may be null) receives the block's
// palette for a paletted format, else null. Never null.
void** GrImageAlloc(unsigned format, const Coord2u& dims, unsigned levels, uint32_t** palette);
void GrImageFree(void** bits); // null is ignored
unsigned GrImageCalcLevelCount(const Coord2u& dims);

// Converts the first levels levels (0: all of dims' chain) of sourceBits into destBits; flags are the
// GR_BLT_* flags.
void GrImageBlt(void* const* destBits, uint32_t* destPalette, unsigned destFormat,
                const void* const* sourceBits, const uint32_t* sourcePalette, unsigned sourceFormat,
                const Coord2u& dims, unsigned levels, uint32_t flags);
// Converts sourceRect of the source into the destination at destPos, over the levels both chains share
// (or levels, when non-zero and not more). Sides are powers of two; edges lie on the destination's blocks.
void GrImageBltRect(void* const* destBits, uint32_t* destPalette, unsigned destFormat, const Coord2u& destPos,
                    const Coord2u& destDims, const void* const* sourceBits, const uint32_t* sourcePalette,
                    unsigned sourceFormat, const ImgRect& sourceRect, const Coord2u& sourceDims,
                    unsigned levels, uint32_t flags);
// Fills levels levelsProvided .. levelsRequested - 1 (0 or more than the chain: the whole chain), each
// rescaled from the level above with the cubic kernel of sharpness. bits must hold those levels.
void GrImageBuildMips(void* const* bits, uint32_t* palette, unsigned format, const Coord2u& dims,
                      unsigned levelsProvided, unsigned levelsRequested, float sharpness);
// Mirrors levels (0: all); flags bit 0 and bit 1 select the image library's two flip directions.
void GrImageFlip(void* const* bits, unsigned format, const Coord2u& dims, unsigned levels, uint32_t flags);
// Resamples one level; the pixel arguments point at level-0 pixels (tight rows), not at level tables.
void GrImageScale(void* destPixels, uint32_t* destPalette, unsigned destFormat, const Coord2u& destDims,
                  const void* sourcePixels, const uint32_t* sourcePalette, unsigned sourceFormat,
                  const Coord2u& sourceDims, float sharpness);

// Decodes an image file held in memory: 1 when a reader accepts it. Every output may be null; the pixels are
// decoded only when bits are asked for (or the format is, for a paletted file). Without a palette pointer a
// paletted image comes back as ARGB 8888 when a palette entry is not opaque, else RGB 888. 0 (outputs null,
// format GR_FORMATS, dims 0 x 0, levels 0, one Error line) when no reader takes the data.
unsigned GrImageLoadFromMemory(uint32_t bytes, const void* data, void*** bits, uint32_t** palette,
                               unsigned* format, Coord2u* dims, unsigned* levels);
// The same over a whole file; 0 also when it cannot be read or is empty.
unsigned GrImageLoadFromFile(const wchar* fileName, void*** bits, uint32_t** palette, unsigned* format,
                             Coord2u* dims, unsigned* levels);
// A cube-map DDS file into six-face memory (ImgMemAllocCube; one GrImageFree of the face table releases it).
unsigned GrImageLoadCubeFromMemory(uint32_t bytes, const void* data, void**** faces, unsigned* format,
                                   Coord2u* dims, unsigned* levels);

// Completes the mip chain of a one-level "ATEX" file step by step (ImgAtexReadProgressive); 0 for other data.
unsigned GrImageReadProgressive(uint32_t bytes, const void* data, ImgFileData* fileData,
                                ImgAtexProgress** progress);

// Encodes into fileData (emptied first) with the writer the file name's extension names (the whole name
// when it has no dot), ignoring case: atex, attx, bmp, dcx, dds, jpg, pcx, psd, raw, rle, tga. 0 for a
// name without a writer or an image that writer cannot hold.
unsigned GrImageEncode(ImgFileData* fileData, const wchar* fileName, const void* const* bits,
                       const uint32_t* palette, unsigned format, const Coord2u& dims, unsigned levels);
// Encodes as above and writes the file (replacing it): 1 when written; 0 with an Error line otherwise, and
// a file cut short by a failed write is removed.
unsigned GrImageSaveFile(const wchar* fileName, const void* const* bits, const uint32_t* palette,
                         unsigned format, const Coord2u& dims, unsigned levels);
