// GmMapImageFuzz.cpp: the map window's own-map tiler over arbitrary image bytes decoded by the image
// library's loader: an image that is DXT1 is cut into 256-pixel tiles, every tile read only from the image's
// blocks and zero past its edge.
//
// Input: an image file in any format the loader reads.
#include "Engine/Gr/GrImage.h"
#include "Vq/Ui/Game/Map/MapLayer.h"

#include <cstdlib>
#include <vector>

int GmMapImageFuzzOneInput(const uint8_t* data, size_t size) {
    void** bits = nullptr;
    unsigned format = GR_FORMATS, levels = 0;
    Coord2u dims = {0, 0};
    if (!GrImageLoadFromMemory((uint32_t)size, data, &bits, nullptr, &format, &dims, &levels)) return 0;
    if (format == GR_FORMAT_DXT1 && dims.x && dims.y) {
        const Coord2u count = MapImageTileCount(dims);
        // Why a bound: each tile costs a copy; a few hundred show every edge case.
        if ((uint64_t)count.x * count.y <= 256) {
            std::vector<uint8_t> tile(MAP_IMAGE_TILE_BYTES);
            for (unsigned ty = 0; ty < count.y; ++ty)
                for (unsigned tx = 0; tx < count.x; ++tx) {
                    MapImageCutTile((const uint8_t*)bits[0], dims, tx, ty, tile.data());
                    // Past the image's right edge every block of the last tile is zero.
                    const unsigned used = (dims.x + 3) / 4 - tx * (MAP_IMAGE_TILE / 4);
                    if (used < MAP_IMAGE_TILE / 4)
                        for (unsigned b = used * 8; b < (MAP_IMAGE_TILE / 4) * 8; ++b)
                            if (tile[b]) abort();
                }
        }
    }
    GrImageFree(bits);
    return 0;
}
