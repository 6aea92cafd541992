// CompassFrameWorld.h: the scripted modules behind the compass frame's call table (CompassLocal.h): focus
// and agents, the camera's view, the lock, mission and world tables, the map rect, markers and the explored
// bits, heroes and the party, and image files made in memory as labelled DXT1 blocks, so that a test can
// tell which image and which block reached each block of the minimap.
#pragma once

#include "Base/Rtl/Exe/File.h"
#include "Engine/Gr/GrImage.h"
#include "Vq/Ui/Game/Compass/CompassLocal.h"
#include "Vq/Ui/Game/Compass/CompassMap.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <vector>

// An image the test serves: DXT1 blocks labelled (tag, a, b, block x, block y), or ARGB pixels when argb.
struct CompassTestImage {
    uint8_t tag = 'C';
    uint8_t a = 0, b = 0;
    uint32_t width = 512, height = 512;
    bool argb = false;
};

// The 8 bytes of a labelled block.
inline uint64_t CompassTestLabel(uint8_t tag, uint8_t a, uint8_t b, uint32_t bx, uint32_t by) {
    // Little-endian memory puts the tag in byte 0, so a test can tell an image by copying one byte
    // of a block. Block coordinates keep 12 bits each: tag 'C', a 1, b 2, block (3, 4) gives
    // 0x5A00004003020143.
    return (uint64_t)tag | (uint64_t)a << 8 | (uint64_t)b << 16 | (uint64_t)(bx & 0xFFF) << 24 |
           (uint64_t)(by & 0xFFF) << 36 | (uint64_t)0x5A << 56;
}

// The call table's functions carry no world of their own and reach this one through Current(). A
// world must therefore be installed before the compass calls the table, and must outlive that use;
// tests change the fields directly and the next call sees the change.
struct CompassFrameWorld {
    struct Agent {
        MathVec2 position;
        bool valid = true;
    };
    std::map<uint32_t, Agent> agents;
    uint32_t focus = 0, activeMarker = 0;
    MathVec3 view = {0, 1, 0};
    bool locked = false, observer = false, revealed = false, mapLoaded = true;
    uint32_t mapKind = 1, mission = 5, world = 2;
    MathRect mapRect = {-20000, -15000, 30000, 25000};
    ConstMissionClientData missionData = {};
    ConstWorldData worldData = {};
    std::map<uint32_t, CharCliMarker> markers;
    uint32_t dims[2] = {0, 0};
    TArray<uint32_t> bits;
    // An infinite position stands for a flag that is not placed, as with the infinite hero flag in
    // the flag query test.
    MathVec2 partyFlag = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
    std::vector<MathVec2> heroFlags;
    // heroCount is independent of heroFlags: a test that needs both sets both.
    uint32_t heroCount = 0, npcCount = 0, ownedCount = 0;
    bool leader = false;
    std::map<std::u16string, CompassTestImage> images;
    // Load attempts by path, failed ones included, so a test can prove that an image was read once
    // and then kept.
    std::map<std::u16string, unsigned> loads;
    std::vector<std::u16string> chunkPaths; // storage for the chunk file names handed out
    std::vector<uint32_t> tints;

    CompassFrameWorld() {
        // mapRect is 50,000 x 40,000 units, which at 96 units a texel rounds to the 521 x 417
        // texels given here. Left 508 and top 1020 are multiples of 4, so the map starts on whole
        // DXT1 blocks, and the chunk borders at 512 and 1024 lie just 4 texels inside it.
        missionData.rect2 = {508, 1020, 508 + 521, 1020 + 417};
        missionData.rect1 = {0, 0, 0, 0};
        worldData.chunkCX = 4;
        worldData.chunkCY = 4;
        for (unsigned y = 0; y < 4; ++y)
            for (unsigned x = 0; x < 4; ++x) images[ChunkPath(x, y)] = {'C', (uint8_t)x, (uint8_t)y};
        // 8 x 8 texels are 2 x 2 blocks, so the tile's labels repeat every second block in both
        // directions.
        images[IdPath(COMPASS_MAP_DEFAULT_TILE)] = {'D', 0, 0, 8, 8};
    }

    static std::u16string IdPath(uint32_t id) {
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(id, path);
        return path;
    }
    static std::u16string ChunkPath(unsigned x, unsigned y) {
        return u"chunk" + std::u16string(1, (char16_t)(u'0' + x)) + std::u16string(1, (char16_t)(u'0' + y));
    }

    // One pointer shared by all worlds: the world installed last answers the calls.
    static CompassFrameWorld*& Current() {
        static CompassFrameWorld* world = nullptr;
        return world;
    }

    // Counts the attempt first, then returns 0 with the outputs untouched when the test serves no
    // image at the path.
    static unsigned LoadImage(const wchar* path, void*** bits, unsigned* format, Coord2u* dims, unsigned* levels) {
        CompassFrameWorld* w = Current();
        ++w->loads[path];
        auto found = w->images.find(path);
        if (found == w->images.end()) return 0;
        const CompassTestImage& image = found->second;
        const Coord2u size = {image.width, image.height};
        *dims = size;
        *levels = 1;
        // ARGB images carry one opaque colour and no labels; they serve to drive the conversion to
        // DXT1.
        if (image.argb) {
            *format = GR_FORMAT_ARGB_8888;
            *bits = GrImageAlloc(GR_FORMAT_ARGB_8888, size, 1, nullptr);
            uint32_t* texel = (uint32_t*)(*bits)[0];
            for (uint64_t i = 0; i < (uint64_t)image.width * image.height; ++i) texel[i] = 0xFF336699;
            return 1;
        }
        *format = GR_FORMAT_DXT1;
        *bits = GrImageAlloc(GR_FORMAT_DXT1, size, 1, nullptr);
        uint8_t* out = (uint8_t*)(*bits)[0];
        // A side shorter than 4 texels still takes one block.
        const uint32_t bw = image.width < 4 ? 1 : image.width / 4, bh = image.height < 4 ? 1 : image.height / 4;
        for (uint32_t by = 0; by < bh; ++by)
            for (uint32_t bx = 0; bx < bw; ++bx) {
                // Blocks lie row by row at 8 bytes each: in a 512 wide image of 128 blocks a row,
                // block (3, 2) starts at byte (2 * 128 + 3) * 8 = 2072.
                const uint64_t label = CompassTestLabel(image.tag, image.a, image.b, bx, by);
                memcpy(out + ((size_t)by * bw + bx) * 8, &label, 8);
            }
        return 1;
    }

    // Replaces the whole table. A test that installs a second, local world has to install the
    // first again before the local one goes out of scope.
    void Install(CompassCalls* calls) {
        Current() = this;
        *calls = {};
        calls->focusAgent = [] { return Current()->focus; };
        calls->agentValid = [](uint32_t agent) {
            auto it = Current()->agents.find(agent);
            return it != Current()->agents.end() && it->second.valid;
        };
        // Ask agentValid first: operator[] adds an unknown id as a valid agent.
        calls->agentPosition = [](uint32_t agent) { return Current()->agents[agent].position; };
        calls->activeMarker = [] { return Current()->activeMarker; };
        calls->viewDirection = [] { return Current()->view; };
        calls->prefFlag = [](uint32_t pref) { return pref == COMPASS_PREF_LOCK && Current()->locked ? 1u : 0u; };
        calls->isObserver = [] { return Current()->observer ? 1u : 0u; };
        calls->mapKind = [] { return Current()->mapKind; };
        calls->mission = [] { return Current()->mission; };
        calls->world = [] { return Current()->world; };
        calls->mapLoaded = [] { return Current()->mapLoaded; };
        calls->mapRect = [](MathRect* rect) { *rect = Current()->mapRect; };
        calls->getMarker = [](uint32_t id, CharCliMarker* out) {
            auto it = Current()->markers.find(id);
            // An unknown id clears the caller's record and answers 0.
            if (it == Current()->markers.end()) return *out = {}, 0u;
            *out = it->second;
            return 1u;
        };
        calls->enumMarkers = [](unsigned* iterator, CharCliMarker* out) {
            auto it = Current()->markers.begin();
            // The iterator is a plain index that callers start at 0. Clamping it to the size keeps
            // the advance within the map, and the map's order hands markers out by rising id,
            // which is why ids 1 to 17 get cells 0 to 16 in the page test.
            std::advance(it, std::min<size_t>(*iterator, Current()->markers.size()));
            if (it == Current()->markers.end()) return 0u;
            ++*iterator;
            *out = it->second;
            return 1u;
        };
        calls->mapDims = [] { return (const uint32_t*)Current()->dims; };
        calls->mapBits = [] { return (const TArray<uint32_t>*)&Current()->bits; };
        calls->partyFlag = [] { return Current()->partyFlag; };
        calls->heroFlag = [](unsigned index, MathVec2* position) {
            if (index >= Current()->heroFlags.size()) return false;
            *position = Current()->heroFlags[index];
            return true;
        };
        calls->heroCount = [] { return Current()->heroCount; };
        calls->partyLeader = [] { return Current()->leader; };
        calls->partyNpcCount = [] { return Current()->npcCount; };
        calls->partyOwnedCount = [] { return Current()->ownedCount; };
        calls->missionData = [](uint32_t mission) {
            // Ids in range share one record; an id of MISSIONS or more gives null, which is how a
            // test plays a map without a mission.
            return mission < MISSIONS ? (const ConstMissionClientData*)&Current()->missionData : nullptr;
        };
        calls->worldData = [](uint32_t world) {
            return world < WORLDS ? (const ConstWorldData*)&Current()->worldData : nullptr;
        };
        calls->chunkFile = [](uint32_t, ConstWorldCell cell) -> const wchar* {
            CompassFrameWorld* w = Current();
            const std::u16string path = ChunkPath(cell.x, cell.y);
            if (!w->images.count(path)) return nullptr;
            // The returned pointer must stay good after the call, so the name is kept in the world
            // and a repeated request reuses it.
            for (const std::u16string& kept : w->chunkPaths)
                if (kept == path) return kept.c_str();
            // Short strings may hold their characters inside the string object, so a growing
            // vector would move them and break pointers already handed out. The room for 64 names
            // is taken before the first is stored; the default grid needs 16.
            w->chunkPaths.reserve(64);
            w->chunkPaths.push_back(path);
            return w->chunkPaths.back().c_str();
        };
        calls->loadImage = LoadImage;
        calls->mapRevealed = [] { return Current()->revealed; };
        calls->tintTexture = [](HGrTexture, uint32_t tint) { Current()->tints.push_back(tint); };
    }

    // Sets explored block (bx, by) of a grid of dims blocks.
    void Explore(uint32_t bx, uint32_t by) {
        // One bit covers a cell of 32 x 32 blocks, so dims must be set first. With dims[0] of 8,
        // block (40, 40) is in cell (1, 1) and sets bit 8 * 1 + 1 = 9 of word 0.
        const uint32_t bit = dims[0] * (by / 32) + bx / 32;
        while (bits.Count() <= bit / 32) bits.Add(0);
        bits[bit / 32] |= 1u << (bit % 32);
    }
};
