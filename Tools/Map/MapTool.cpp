// MapTool.cpp: ThMap, which loads a map of a content archive the way the client does and prints it.
//   ThMap ARCHIVE FILEID
// loads map FILEID from its bloated local copy (stream 1), bloating that first from the copy as delivered
// (stream 0) when it is missing or stale, then prints the local copy's chunks and the loaded map's layers.
#include "Engine/Map/Collision/Coll.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapLocation.h"
#include "Engine/Map/MapOccluder.h"
#include "Engine/Map/MapProp.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Services/Riff.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Probes every chunk kind with both types instead of walking the file, so chunks come out in order
// of kind, data before dependencies, whatever their order in the file. Only ids of the bloat stage
// are asked for.
void PrintChunks(const TArray<uint8_t>& file) {
    HRiff riff = RiffOpen(0, file.Count(), file.Ptr());
    for (unsigned kind = 0; kind < MAP_CHUNK_KINDS; ++kind)
        for (unsigned type = 0; type < 2; ++type) {
            const uint32_t id = MapChunkId(MAP_STAGE_BLOAT, type, kind);
            unsigned bytes = 0;
            // A failed lock means the chunk is absent, which is normal. The lock serves only to
            // learn the size, so it is released at once.
            if (!RiffChunkLock(riff, id, &bytes)) continue;
            RiffChunkUnlock(riff, id);
            printf("chunk %#010x %-16s %-12s %u bytes\n", id, MapChunkName(kind),
                   type ? "Dependencies" : "Data", bytes);
        }
    HandleClose(riff);
}

// The parameters and mission are part of the context and are read directly, while the other layers
// are pointers that may be null and print as 0 or none.
void PrintLayers(const MapContext* map) {
    const MapParams& p = map->params;
    // Only the low 24 bits of the flags are printed; the version comes separately from
    // MapParamsVersion.
    printf("rectangle (%g, %g, %g, %g), version %u, flags %#x, guid %08x-%08x-%08x-%08x\n", p.rect.x0,
           p.rect.y0, p.rect.x1, p.rect.y1, MapParamsVersion(p), p.flags & 0xFFFFFF, p.guid[0], p.guid[1],
           p.guid[2], p.guid[3]);
    printf("mission: start points %u, %u, %u; view (%g, %g, %g)\n", MapMissionGetStartCount(map, 0),
           MapMissionGetStartCount(map, 1), MapMissionGetStartCount(map, 2), map->mission.viewPoint.x,
           map->mission.viewPoint.y, map->mission.viewPoint.z);
    printf("lights %u, collision %s, visibility data %s\n", map->lights ? map->lights->records.Count() : 0,
           map->collision ? "empty" : "none", map->visData ? "present" : "none");
    printf("terrain %s, path data %s, path-finder mesh %s\n", map->terrain ? "present" : "none",
           map->path ? "present" : "none", map->pathEngine ? "present" : "none");
    // Each count is guarded by its own null test, so a map without props still lists its occluders
    // and locations.
    printf("props %u, occluders %u, locations %u and %u\n", map->props ? PrGetCount(map->props) : 0,
           map->occluders ? map->occluders->occluders.Count() : 0,
           map->locations ? map->locations->lists[0].Count() : 0,
           map->locations ? map->locations->lists[1].Count() : 0);
}

} // namespace

// Returns 2 for bad arguments, 1 when the archive, the load or the flush fails, and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: ThMap ARCHIVE FILEID\n");
        return 2;
    }
    char* end = nullptr;
    // Base 0 accepts decimal, 0x hex and a leading 0 for octal, so 0x10 is 16 and 010 is 8.
    const unsigned long fileId = strtoul(argv[2], &end, 0);
    // Rejects an empty argument, trailing characters and id 0. The upper limit is tested on the
    // full unsigned long, before the cast to 32 bits below could drop high bits.
    if (!*argv[2] || *end || !fileId || fileId > FILE_ID_MAX) {
        fprintf(stderr, "ThMap: bad file id %s\n", argv[2]);
        return 2;
    }
    std::u16string path(argv[1], argv[1] + strlen(argv[1]));
    unsigned error = 0;
    // Write access is needed because loading may have to store a newly bloated local copy.
    HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (!archive) {
        fprintf(stderr, "ThMap: cannot open the archive %s (code %u)\n", argv[1], error);
        return 1;
    }
    // MapLoadFile is given a name but no archive, so the default has to be set before the call.
    ArchiveSetDefault(archive);
    wchar name[FILE_ID_PATH_CHARS];
    FileIdToPath((uint32_t)fileId, name);
    TArray<uint8_t> file;
    MsProgress progress;
    // Besides the map, this fills file with the bytes whose chunks PrintChunks lists.
    MapContext* map = MapLoadFile(name, MAP_TYPE_CLIENT, 0, &file, &progress);
    // Stays 1 unless the map loads and both listings have been printed.
    int result = 1;
    if (map) {
        PrintChunks(file);
        PrintLayers(map);
        MapDataDestroy(map);
        result = 0;
    } else {
        fprintf(stderr, "ThMap: map %#lx does not load\n", fileId);
    }
    // Runs after a failed load too, and a failed flush turns an otherwise good run into exit code
    // 1.
    if (!ArchiveFlush(archive, true)) result = 1;
    // The default is cleared before the handle closes, so that it does not go on naming a closed
    // archive.
    ArchiveSetDefault(nullptr);
    HandleClose(archive);
    return result;
}
