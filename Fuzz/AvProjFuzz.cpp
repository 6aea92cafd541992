// AvProjFuzz.cpp: projectiles flown from the input's points, flight times and flags over terrain lines the
// input scripts (the map fake), with frames of any length between them, streaks set and extreme, NaN and
// infinite floats everywhere. Every projectile lands or is refused; leaving frees every model it made.
//
// Input: operations of a byte each, their arguments in the bytes after it: 0 fly (start, end, flight time,
// flags), 1 a frame (elapsed), 2 the terrain line (a count byte, then that many points), 3 a streak class.
// A float is a byte choosing one of the table's values, or 0xFF followed by four bytes of raw bits.
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Exe/Tests/ExeScratchArchive.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Time.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/Tests/MapFakeLayers.h"
#include "Engine/Model/MdlCache.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/Tests/MdlWriter.h"
#include "Fuzz/FuzzRecordWorld.h"
#include "Vq/AgentView/AvPending.h"
#include "Vq/AgentView/AvProj.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr uint32_t AV_PROJ_FUZZ_FILE = 910201;
constexpr unsigned AV_PROJ_FUZZ_MAX_OPS = 256, AV_PROJ_FUZZ_MAX_POINTS = 16;

const float AV_PROJ_FUZZ_FLOATS[] = {0.0f,   -0.0f,  1.0f,     -1.0f,   0.25f,  0.26f,   0.5f,    2.0f,
                                     12.0f,  11.9f,  100.0f,   -300.0f, 500.0f, 1000.0f, 5000.0f, 5000.1f,
                                     1e-30f, 1e30f,  -1e30f,   3e38f,   NAN,    INFINITY, -INFINITY, 7200.0f};

struct AvProjFuzzInput {
    const uint8_t* data;
    size_t size;
    bool More() const { return size > 0; }
    uint8_t Byte() {
        if (!size) return 0;
        --size;
        return *data++;
    }
    float Float() {
        const uint8_t choice = Byte();
        if (choice != 0xFF) return AV_PROJ_FUZZ_FLOATS[choice % std::size(AV_PROJ_FUZZ_FLOATS)];
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i) bits = bits << 8 | Byte();
        float value;
        memcpy(&value, &bits, sizeof value);
        return value;
    }
    MathVec3 Point() {
        const float x = Float(), y = Float();
        return {x, y, Float()};
    }
};

std::u16string s_avProjFuzzPath;

bool AvProjFuzzOpenProcess() {
    FuzzRecordWorldOpen("AvProjFuzz");
    TimeSetRealTime(0x01D9000000000000ull, 0x1000);
    ModelSetKeepUnusedFiles(0);
    MdlDesc desc;
    desc.sequenceRecords.push_back({AV_PROJ_FLIGHT_ANIMATION, 0, 10000});
    desc.actionPoints = 0;
    const std::vector<uint8_t> file = MdlWriteFile(desc);
    HFile out = FileOpenId(nullptr, AV_PROJ_FUZZ_FILE, MDL_STREAM_EXPANDED, FILE_OPEN_WRITE, nullptr);
    FileWrite(out, file.data(), (unsigned)file.size());
    HandleClose(out);
    s_avProjFuzzPath = ExeTestIdPath(AV_PROJ_FUZZ_FILE);
    return true;
}

} // namespace

int AvProjFuzzOneInput(const uint8_t* data, size_t size) {
    static const bool s_ready = AvProjFuzzOpenProcess();
    (void)s_ready;
    MapFakeReset();
    MapLoad(u"(null)", 0, nullptr, nullptr);
    const unsigned handlesBefore = HandleGetLiveCount();
    const MathVec3 origin = {0, 0, 0};
    HModel keeper = ModelCreate(s_avProjFuzzPath.c_str(), &origin, 0, nullptr); // keeps the file ready
    AvProjFuzzInput in{data, size};
    AvProjectile* last = nullptr;
    for (unsigned op = 0; in.More() && op < AV_PROJ_FUZZ_MAX_OPS; ++op) {
        switch (in.Byte() % 4) {
        case 0: {
            const MathVec3 start = in.Point(), end = in.Point();
            const float seconds = in.Float();
            if (AvProjectile* proj = AvProjCreate(s_avProjFuzzPath.c_str(), &start, &end, seconds, in.Byte() & 1))
                last = proj;
            break;
        }
        case 1: {
            const float elapsed = in.Float();
            // The frame's elapsed time is the client's own (a clamped, finite step), never outside input.
            if (!std::isfinite(elapsed) || elapsed < 0 || elapsed > 10) break;
            TArray<HGrModel> drawn;
            AvProjUpdateAll(elapsed, &drawn);
            if (!AvProjFlyingCount()) last = nullptr;
            break;
        }
        case 2: {
            std::vector<MathVec3>& line = MapFakeGetScript().terrainLine;
            line.clear();
            const unsigned count = in.Byte() % AV_PROJ_FUZZ_MAX_POINTS;
            for (unsigned i = 0; i < count; ++i) line.push_back(in.Point());
            break;
        }
        default:
            if (last) AvProjSetStreak(last, in.Byte() % STREAK_CLASSES);
            break;
        }
    }
    AvProjShutdown();
    HandleClose(keeper);
    if (HandleGetLiveCount() != handlesBefore || AvProjFlyingCount()) abort();
    MapUnload();
    ModelShutdown();
    return 0;
}
