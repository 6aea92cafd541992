// TrnTile.h: the terrain's tile textures: the tile texture file (its texture, a container with the
// low-resolution transition variants and the average colour, and a trailer that finds the container), the
// making of that file from a plain texture, its loading with a white fallback, the tile set of a terrain and
// the tile atlas that full-detail chunks sample. The game thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Services/Riff.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Map/Terrain/Trn.h"

constexpr unsigned MAP_TILE_MAX_COUNT = 63; // tile textures an atlas holds beside its empty cell
constexpr unsigned LTILE_TEXEL_CX = 128, LTILE_TEXEL_CY = 128, LTILE_LEVELS = 4;
constexpr unsigned HTILE_TEXEL_CX = 256, HTILE_TEXEL_CY = 256, HTILE_LEVELS = 9;
constexpr unsigned TILE_ATLAS_LEVELS = 6;
constexpr uint32_t TILE_FILE_TAG = 0x41545458; // the trailer's last word, bytes "XTTA"
constexpr unsigned TILE_FILE_CONTAINER = 7;
constexpr uint32_t TILE_CHUNK_VARIANTS = 1, TILE_CHUNK_COLOR = 2;
constexpr uint16_t TILE_SOLID_COLOR = 0xFFFF;

// Sub-image k (0..15) of each low-resolution level is the transition for corner mask k (bit c: corner c
// covered; corners 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right); these four are also the base
// variants, quadrants 0..3 of the texture.
constexpr uint8_t TILE_BASE_VARIANTS[4] = {12, 2, 5, 8};
// The pieces a transition is made of, for each corner mask: piece 1, then piece 2 laid over it by alpha
// (TILE_PIECE_NONE: none); a piece is quadrant q (0..3) of the texture, | TILE_PIECE_TURNED when taken from
// the copy turned by 180 degrees.
constexpr uint8_t TILE_PIECE_NONE = 0xFF, TILE_PIECE_TURNED = 4;
constexpr uint8_t TILE_MASK_PIECES[16][2] = {{4 | 0, 0},    {4 | 3, 0xFF}, {1, 0xFF},     {4 | 0, 0xFF},
                                             {4 | 1, 0xFF}, {2, 0xFF},     {4 | 1, 1},    {2, 1},
                                             {3, 0xFF},     {4 | 3, 3},    {4 | 2, 0xFF}, {4 | 0, 3},
                                             {0, 0xFF},     {0, 4 | 3},    {0, 1},        {4 | 2, 2}};

struct TrnTileTexture {
    TArray<wchar> name;     // zero-terminated
    void** loRes = nullptr; // DXT3 128 x 128, 4 levels, each level's 16 sub-images one after another
    void** hiRes = nullptr; // DXT3 256 x 256, 9 levels, until it is copied into the atlas
    float atlasU = 0, atlasV = 0;
    uint16_t color = TILE_SOLID_COLOR; // RGB 565 average
};

// Bytes of sub-image k of level (0..3) of a low-resolution image; rows of blocks, (8 >> level) blocks a side
// (at least 1).
const uint8_t* TrnTileLoResSubImage(const TrnTileTexture* texture, unsigned level, unsigned k);

// Appends the whole tile texture file made from source (an image file that must decode to DXT3 256 x 256):
// 1, or 0 with an Error line and out unchanged.
unsigned TrnTileTextureBloat(unsigned bytes, const void* source, TArray<uint8_t>* out);
// The container's variant and colour chunks from the top level of a tile texture, 256 x 256 ARGB pixels.
void TrnTileFillContainer(HRiff riff, const uint32_t* pixels);
// The average colour of a texture from its 1 x 1 DXT3 level: texel 0 of the block's four-colour palette.
uint16_t TrnTileTextureMakeColor(const uint8_t block[16]);
// Turns a DXT3 block by 180 degrees without decoding it.
void TrnTileBlockTurn(const uint8_t in[16], uint8_t out[16]);

// The texture from a tile texture file's bytes. A file without the trailer is made into one first (logged
// at Perf) and *rewritten (may be null) receives the new file. 1 on success; 0 (the texture holds the
// white fallback) when the file is broken. The name is left to the caller.
unsigned TrnTileTextureLoadBytes(TrnTileTexture* texture, unsigned bytes, const void* data,
                                 TArray<uint8_t>* rewritten);
// The same from an open file (FILE_OPEN_READ). A file made into the tile form is written back when writeBack
// is set and path names an archive file, never over a disk file.
unsigned TrnTileTextureLoad(TrnTileTexture* texture, HFile file, const wchar* path, bool writeBack);
// The white fallback: every block opaque white, colour 0xFFFF.
void TrnTileTextureMakeSolid(TrnTileTexture* texture);
void TrnTileTextureFree(TrnTileTexture* texture);

struct TrnTileSet {
    HGrTexture atlas = nullptr; // DXT3, cols x 256 by rows x 256, 6 levels
    float advU = 0, advV = 0;   // the next free cell
    TrnDims m_advTilePos = {0, 0};
    float emptyU = 0, emptyV = 0, emptyCenterU = 0, emptyCenterV = 0; // cell 0
    TrnDims m_tileDims = {0, 0};
    float cellU = 0, cellV = 0, texelU = 0, texelV = 0, pieceU = 0, pieceV = 0;
    float pieceOrigin[4][2] = {};     // quadrant q of a cell, from the cell's corner
    TArray<TrnTileTexture*> textures; // in list order; entries may repeat an owned record
    TArray<TrnTileTexture*> owned;    // every record loaded, by name
};

// Names past MAP_TILE_MAX_COUNT are dropped (logged); names that are neither an archive path nor relative
// inside the content, and files that do not load, get the white fallback with an Error line. No atlas
// outside an interactive context. An empty list gives one white texture named "SolidWhite".
void TrnTileSetLoad(TrnTileSet* set, unsigned count, const wchar* const* names, TArray<uint16_t>* colors,
                    bool writeBack);
void TrnTileSetFree(TrnTileSet* set);
// A new atlas for count textures (at most MAP_TILE_MAX_COUNT, asserted) and the empty cell in cell 0.
void TrnAtlasReset(TrnTileSet* set, unsigned count);
// Copies the texture's full-resolution image into the next cell, records the cell in the texture and
// releases the image.
void TrnAtlasAdd(TrnTileSet* set, TrnTileTexture* texture);

struct TrnTerrain;
// The terrain's tile textures from count zero-terminated names (TrnTileSetLoad, files written back).
void TrnTexSetTileTextures(TrnTerrain* terrain, unsigned count, const wchar* const* names);
