// CompassMap.h: the world minimap under the compass disc: the piece of the world map around the centre, cut
// from the world map's 512 x 512 DXT1 chunk images (or from the mission's own map image), held in a 128 x 128
// DXT1 texture used as a ring buffer, so that a move only fills the strips it exposes. One texel is 96 world
// units; texel (tx, ty) covers the world point (map x0 + 96 tx, map y1 - 96 ty). The game thread.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/Img/Img.h"

#include <cstdint>

constexpr float COMPASS_MAP_TEXEL = 96.0f;          // world units per texel
constexpr unsigned COMPASS_MAP_TEXTURE = 128;       // side of the ring texture in texels
constexpr unsigned COMPASS_MAP_CHUNK = 512;         // side of a world-map chunk image in texels
constexpr unsigned COMPASS_MAP_WINDOW_STEP = 32;    // the window's edges are multiples of this
constexpr unsigned COMPASS_MAP_CACHE = 4;           // chunk images kept
constexpr uint32_t COMPASS_MAP_DEFAULT_TILE = 9153; // image file of the ground outside the map's art
constexpr unsigned COMPASS_MAP_TEXTURE_BYTES = COMPASS_MAP_TEXTURE * COMPASS_MAP_TEXTURE / 2;

// A texel rectangle, right and bottom exclusive; y grows downward (from the map's top edge).
struct CompassTexRect {
    int32_t x0, y0, x1, y1;
};

// A DXT1 image in the image library's memory (GrImageFree), or null.
struct CompassDxt1 {
    void** bits = nullptr;
    Coord2u dims = {0, 0};
};

// Loads an image file as DXT1 (one level): a DXT1 file as it is, any other converted once with a Perf line.
// Null bits when it cannot be read.
CompassDxt1 CompassLoadMinimapImage(const wchar* path);

// The texels of the minimap without graphics objects: the ring buffer, the chunk cache and the default tile.
// Reads the map rect, the mission and the world through the compass's calls (CompassLocal.h).
class CompassMapTexels {
public:
    CompassMapTexels(); // the world and the default tile
    ~CompassMapTexels();
    CompassMapTexels(const CompassMapTexels&) = delete;
    CompassMapTexels& operator=(const CompassMapTexels&) = delete;

    // Moves the window to hold the texels within 4,500 units of centre; true when it moved (the strips it
    // exposed are filled). The first call reads the map rect (a map must be loaded).
    bool Scroll(MathVec2 centre);

    const uint8_t* Bits() const { return m_bits; } // COMPASS_MAP_TEXTURE_BYTES, null before the first scroll
    CompassTexRect Window() const { return m_window; }
    CompassTexRect MapTexels() const { return m_mapTexels; }
    const MathRect& MapRect() const { return m_mapRect; }
    uint32_t Stamp() const { return m_stamp; }
    unsigned ChunkLoads() const { return m_chunkLoads; }

private:
    struct CacheEntry {
        int32_t x = -1, y = -1;
        CompassDxt1 image;
        uint32_t stamp = 0;
    };

    void FillRect(const CompassTexRect& r);
    void CopyChunk(int32_t chunkX, int32_t chunkY, const CompassTexRect& world, const CompassTexRect& tex);
    void FillDefault(const CompassTexRect& t);
    void CopyBlocks(const CompassDxt1& image, int32_t sx, int32_t sy, const CompassTexRect& t);
    bool FillFromMissionImage(uint32_t fileId, const CompassTexRect& r);
    const CacheEntry* FindChunk(int32_t chunkX, int32_t chunkY);

    uint8_t* m_bits = nullptr;
    CacheEntry m_cache[COMPASS_MAP_CACHE];
    CompassDxt1 m_missionImage;
    bool m_missionImageTried = false;
    CompassTexRect m_mapTexels = {0, 0, 0, 0};
    MathRect m_mapRect = {0, 0, 0, 0};
    CompassTexRect m_window = {0, 0, 0, 0};
    uint32_t m_stamp = 0;
    uint32_t m_world;
    CompassDxt1 m_defaultTile;
    unsigned m_chunkLoads = 0;
};

// The minimap piece of the compass: the texels and the black disc that shows them.
class CompassMap {
public:
    explicit CompassMap(const MathRect& rect);
    ~CompassMap();
    CompassMap(const CompassMap&) = delete;
    CompassMap& operator=(const CompassMap&) = delete;

    void Layout(const MathRect& rect);
    void AddContent(uint32_t frame);
    // Scrolls (a new texture on the disc when the window moved) and turns the texture by rotation r.
    // Nothing while no map is loaded.
    void Update(MathVec2 centre, MathVec2 r);

    const CompassMapTexels& Texels() const { return m_texels; }
    HGrModel Disc() const { return m_disc; }
    unsigned TexturesMade() const { return m_texturesMade; }

private:
    CompassMapTexels m_texels;
    HGrModel m_disc = nullptr;
    MathRect m_rect;
    unsigned m_texturesMade = 0;
};
