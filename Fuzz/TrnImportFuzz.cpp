// TrnImportFuzz.cpp: terrain payloads of a 64 x 32-cell map: byte 0's low bit says whether the rest is
// stripped (bloated, then the result imported) or bloated (imported as it is).
#include "Engine/Map/Services/MsProgress.h"
#include "Engine/Map/Terrain/TrnData.h"
#include "Engine/Map/Terrain/TrnImport.h"

int TrnImportFuzzOneInput(const uint8_t* data, size_t size) {
    if (!size) return 0;
    const bool stripped = data[0] & 1;
    ++data, --size;
    const TrnImportContext context = {{0.0f, -96.0f * 32, 96.0f * 64, 0.0f}, 0};
    TArray<uint8_t> bloated;
    if (stripped) {
        MsProgress progress;
        if (!TrnDataBloat(context, (unsigned)size, data, &progress, &bloated)) return 0;
        data = bloated.Ptr();
        size = bloated.Count();
    }
    MsProgress progress;
    if (TrnTerrain* terrain = TrnImport(context, 0, (unsigned)size, data, nullptr, &progress))
        TrnFree(terrain);
    return 0;
}
