// TrnTileTextureLoadFuzz.cpp: any bytes as a terrain tile texture file, stored in an archive and loaded from
// there (trailer, container, variant and colour chunks, the leading texture; a file without the trailer is
// made into the tile form in memory), never written back. Nothing asserts or reads outside the data; a file
// that does not load leaves the white fallback.
//
// Why fewer than a thousand inputs in 20 s on one core (with ASan and UBSan): an input is a whole tile
// texture (the seeds are 64 KB), written compressed into the archive and loaded back, and a loaded tile has
// its mip chain built and block-encoded at full size.
#include "Engine/Map/Terrain/TrnTile.h"
#include "Fuzz/FuzzArchive.h"

#include <cstdint>
#include <cstdlib>

int TrnTileTextureLoadFuzzOneInput(const uint8_t* data, size_t size) {
    static HArchive s_archive = FuzzArchiveOpen("TrnTileTextureLoadFuzz");
    (void)s_archive;
    constexpr uint32_t FILE_ID = 100;
    HFile out = FileOpenId(nullptr, FILE_ID, 0, FILE_OPEN_WRITE, nullptr);
    FileWrite(out, data, (unsigned)size);
    HandleClose(out);
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(FILE_ID, path);
    HFile file = FileOpen(path, FILE_OPEN_READ, nullptr);
    if (!file) return 0;
    TrnTileTexture texture;
    if (!TrnTileTextureLoad(&texture, file, path, false) &&
        (texture.color != TILE_SOLID_COLOR || !texture.loRes || !texture.hiRes))
        abort();
    TrnTileTextureFree(&texture);
    HandleClose(file);
    return 0;
}
