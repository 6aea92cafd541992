// MapDebug.cpp: the map's debug displays that the game view's keys switch: the path data's ground tile map
// laid over the terrain, the terrain's chunk outlines, the props' diagnostic views and the occlusion planes.
#include "Engine/Map/MapQuery.h"
#include "Engine/Map/Path/Path.h"
#include "Engine/Map/Path/PathTileMap.h"
#include "Engine/Map/Terrain/TrnTexture.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"

namespace {

MapContext* DebuggedMap() {
    MapContext* map = MapGetContext();
    if (!map) ASSERT_TEXT("map");
    return map;
}

unsigned Pow2AtLeast(unsigned value) {
    unsigned p = 1;
    while (p < value) p <<= 1;
    return p;
}

// The tile map as an RGB 565 texture (marked tiles red), or null with an Error line when the path data
// gives none.
HGrTexture TileMapTexture(const PathState* path, const MathRect& mapRect) {
    uint32_t dims[2] = {0, 0};
    TArray<uint8_t> tiles;
    if (path) PathGetTileMap(path, mapRect, dims, &tiles);
    // Why: the size comes from the map's rectangle; a map without tiles or a short grid has nothing to show,
    // and the picture copy would read past it.
    if (!dims[0] || !dims[1] || dims[0] > 4096 || dims[1] > 4096 || tiles.Count() != dims[0] * dims[1]) {
        LogMsg(LOG_ERROR, "MapToggleTileMap: no tile map (%u x %u, %u bytes); nothing shown", dims[0],
               dims[1], tiles.Count());
        return nullptr;
    }
    // Why: textures are at least 4 texels a side; a map under 4 tiles across would be refused.
    const unsigned height = Pow2AtLeast(dims[1] < 4 ? 4 : dims[1]);
    unsigned width = Pow2AtLeast(dims[0]);
    if (width < height) width = height;
    TArray<uint16_t> bits;
    bits.SetCount(width * height);
    MapStripCopy(dims[0], dims[1], tiles.Ptr(), width, height, bits.Ptr());
    const GrImageDims imageDims = {width, height};
    return GrTextureCreate(bits.Ptr(), GR_FORMAT_RGB565, &imageDims, 1, 0);
}

} // namespace

void MapToggleTileMap() {
    MapContext* map = DebuggedMap();
    if (map->minimap) {
        map->minimap = 0;
    } else if (map->terrain) {
        if (HGrTexture texture = TileMapTexture(map->path, map->params.rect)) {
            TrnSetOverlayTexture(map->terrain, texture);
            HandleClose(texture);
            map->minimap = 1;
        }
    }
    // The terrain's overlay display mode lays the texture over the whole map.
    if (map->terrain) TrnSetDisplayMode(map->terrain, map->minimap ? 1 : 0);
}

void MapToggleTerrainDisplay() {
    MapContext* map = DebuggedMap();
    if (map->terrain) TrnToggleOutlines(map->terrain);
}

void MapCyclePropVisMode() {
    MapContext* map = DebuggedMap();
    if (map->props) PrCycleVisMode(map->props);
}

void MapShowOcclusionPlanes() {
    LogMsg(LOG_DEBUG, "Occlusion plane rendering is only enabled for Dev. build versions.");
}
