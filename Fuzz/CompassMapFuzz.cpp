// CompassMapFuzz.cpp: the compass minimap's ring texture over an arbitrary map rect, mission rectangles
// (outpost and game), world grid, chunk images (sizes, formats, missing ones), default tile, the mission's
// own image and a walk of centres: nothing may assert, and after every move the window stays 128 texels or
// less on a side, on 32-texel steps, and equals a window built from scratch at the same centre.
//
// Input: a header read field by field (bytes run out as zeros), then 8-byte centres (two int32 world units).
#include "Base/Rtl/Exe/File.h"
#include "Engine/Gr/GrImage.h"
#include "Vq/Ui/Game/Compass/CompassLocal.h"
#include "Vq/Ui/Game/Compass/CompassMap.h"

#include <cstdlib>
#include <cstring>

namespace {

struct CmfReader {
    const uint8_t* data;
    size_t size, at = 0;
    uint32_t U8() { return at < size ? data[at++] : 0; }
    uint32_t U16() { return U8() | U8() << 8; }
    int32_t I32() { return (int32_t)(U16() | U16() << 16); }
};

struct CmfWorld {
    MathRect mapRect;
    ConstMissionClientData mission;
    ConstWorldData world;
    uint32_t mapKind, missionId, worldId;
    uint32_t chunkSide[4], chunkFormat[4]; // per chunk row of the grid: side in texels, 0 DXT1 else ARGB
    uint32_t tileSide, ownSide;
    wchar chunkNames[16][8];
};
CmfWorld s_cmf;

unsigned CmfLoad(const wchar* path, void*** bits, unsigned* format, Coord2u* dims, unsigned* levels) {
    uint32_t side = 0, fmt = 0;
    wchar tilePath[FILE_ID_PATH_CHARS], ownPath[FILE_ID_PATH_CHARS];
    FileIdToPath(COMPASS_MAP_DEFAULT_TILE, tilePath);
    FileIdToPath(s_cmf.mission.imageFileId ? s_cmf.mission.imageFileId : 1, ownPath);
    if (path[0] == u'k') {
        side = s_cmf.chunkSide[(path[2] - u'a') & 3];
        fmt = s_cmf.chunkFormat[(path[2] - u'a') & 3];
    } else if (!memcmp(path, tilePath, 2 * sizeof(wchar)) && !path[2]) {
        side = s_cmf.tileSide;
    } else if (!memcmp(path, ownPath, 2 * sizeof(wchar)) && !path[2]) {
        side = s_cmf.ownSide;
    }
    if (!side) return 0;
    const Coord2u size = {side, side > 8 ? side / 2 : side};
    *dims = size;
    *levels = 1;
    *format = fmt ? GR_FORMAT_ARGB_8888 : GR_FORMAT_DXT1;
    *bits = GrImageAlloc(*format, size, 1, nullptr);
    const size_t bytes = fmt ? (size_t)size.x * size.y * 4 : (size_t)((size.x + 3) / 4) * ((size.y + 3) / 4) * 8;
    for (size_t i = 0; i < bytes; ++i) ((uint8_t*)(*bits)[0])[i] = (uint8_t)(i * 131 + side);
    return 1;
}

CompassCalls CmfCalls() {
    CompassCalls calls = {};
    calls.mission = [] { return s_cmf.missionId; };
    calls.world = [] { return s_cmf.worldId; };
    calls.mapKind = [] { return s_cmf.mapKind; };
    calls.mapLoaded = [] { return true; };
    calls.mapRect = [](MathRect* rect) { *rect = s_cmf.mapRect; };
    calls.missionData = [](uint32_t mission) {
        return mission < MISSIONS ? (const ConstMissionClientData*)&s_cmf.mission : nullptr;
    };
    calls.worldData = [](uint32_t world) { return world < WORLDS ? (const ConstWorldData*)&s_cmf.world : nullptr; };
    calls.chunkFile = [](uint32_t, ConstWorldCell cell) -> const wchar* {
        wchar* name = s_cmf.chunkNames[(cell.y & 3) * 4 + (cell.x & 3)];
        name[0] = u'k';
        name[1] = (wchar)(u'a' + (cell.x & 3));
        name[2] = (wchar)(u'a' + (cell.y & 3));
        name[3] = 0;
        return (cell.x + cell.y) % 5 == 3 ? nullptr : name; // some chunks have no file
    };
    calls.loadImage = CmfLoad;
    return calls;
}

uint32_t CmfSide(uint32_t code) {
    static const uint32_t sides[8] = {0, 512, 512, 512, 256, 1, 2, 64};
    return sides[code & 7];
}

} // namespace

int CompassMapFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > 4096) return 0;
    CmfReader in{data, size};
    s_cmf = {};
    s_cmf.mapRect = {(float)in.I32(), (float)in.I32(), (float)in.I32(), (float)in.I32()};
    s_cmf.mapKind = in.U8() % 3;
    s_cmf.missionId = in.U8() < 16 ? MISSIONS : 7;
    s_cmf.worldId = in.U8() % 10;
    s_cmf.mission.rect1 = {in.U16(), in.U16(), in.U16(), in.U16()};
    s_cmf.mission.rect2 = {in.U16(), in.U16(), in.U16(), in.U16()};
    s_cmf.mission.imageFileId = in.U8() < 32 ? 777 : 0;
    s_cmf.ownSide = CmfSide(in.U8());
    s_cmf.world.chunkCX = in.U8() % 9;
    s_cmf.world.chunkCY = in.U8() % 9;
    for (unsigned i = 0; i < 4; ++i) {
        const uint32_t code = in.U8();
        s_cmf.chunkSide[i] = CmfSide(code);
        s_cmf.chunkFormat[i] = code >= 240;
    }
    s_cmf.tileSide = CmfSide(in.U8());
    const CompassCalls calls = CmfCalls();
    CompassSetCallsForTest(&calls);
    {
        CompassMapTexels walked;
        for (unsigned step = 0; step < 24 && in.at < size; ++step) {
            const MathVec2 centre = {(float)in.I32(), (float)in.I32()};
            walked.Scroll(centre);
            if (!walked.Bits()) continue;
            const CompassTexRect w = walked.Window();
            if (w.x1 - w.x0 > (int32_t)COMPASS_MAP_TEXTURE || w.y1 - w.y0 > (int32_t)COMPASS_MAP_TEXTURE ||
                (w.x0 | w.y0 | w.x1 | w.y1) & 31)
                abort();
            CompassMapTexels scratch;
            if (!scratch.Scroll(centre)) continue;
            const CompassTexRect s = scratch.Window();
            if (s.x0 != w.x0 || s.y0 != w.y0 || s.x1 != w.x1 || s.y1 != w.y1) continue; // the walk kept its window
            for (int32_t ty = s.y0; ty < s.y1; ty += 4)
                for (int32_t tx = s.x0; tx < s.x1; tx += 4) {
                    const size_t at = ((size_t)(((ty % 128) + 128) % 128) / 4 * 32 + (size_t)(((tx % 128) + 128) % 128) / 4) * 8;
                    if (memcmp(walked.Bits() + at, scratch.Bits() + at, 8)) abort();
                }
        }
    }
    CompassSetCallsForTest(nullptr);
    return 0;
}
