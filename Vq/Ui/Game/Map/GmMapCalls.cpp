// GmMapCalls.cpp: the map routines' calls into the modules around them. Each module's query is asked only
// while that module runs: the map windows are also made for a view without a game connection.
#include "Vq/Ui/Game/Map/GmMapLocal.h"

#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTextureLocal.h"
#include "Engine/Map/Map.h"
#include "Engine/Frame/Frame.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/AgentView/AvFootprint.h"
#include "Vq/Char/Cli/ChCliLocal.h"
#include "Vq/Char/Cli/ChCliMap.h"
#include "Vq/Char/Cli/ChCliQuest.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Guild/Cli/GuildCli.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Ui/Game/GmLocal.h"

namespace {

const GmMapCalls* s_gmMapCalls;

bool GmMapCharRuns() {
    return CharCliGetContext() != nullptr;
}

const TArray<uint32_t>* GmMapNoBits() {
    static const TArray<uint32_t> none;
    return &none;
}

} // namespace

bool GmMapTestBit(const TArray<uint32_t>* bits, uint32_t n) {
    return bits && n / 32 < bits->Count() && ((*bits)[n / 32] >> (n % 32) & 1);
}

GmMapCalls GmMapDefaultCalls() {
    GmMapCalls calls = {};
    // Why through the view's table where it has the call: the view's tests script those.
    calls.isObserver = [] { return GmCallsGet().isObserver(); };
    calls.mapKind = [] { return GmCallsGet().mapKind(); };
    calls.mission = MissionCliGetMission;
    calls.mapLoaded = [] { return GmCallsGet().mapIsCreated() != 0; };
    calls.mapRect = MapGetRect;
    calls.activeQuestMap = [] {
        uint32_t map = MISSIONS;
        if (GmMapCharRuns()) CharCliGetActiveQuest(nullptr, nullptr, &map);
        return map;
    };
    calls.playerFlag11 = [] { return GmMapCharRuns() ? CharCliPlayerTestFlag11() : 0u; };
    // The fifth of the completion sets that one server message fills is the unlocked missions.
    calls.unlockedMissions = [] { return GmMapCharRuns() ? CharCliGetCompletionSet5() : GmMapNoBits(); };
    calls.mapDims = [] {
        static const uint32_t none[2] = {0, 0};
        return GmMapCharRuns() ? CharCliGetMapDims() : none;
    };
    calls.mapBits = [] { return GmMapCharRuns() ? CharCliGetMapBits() : GmMapNoBits(); };
    calls.factionBalance = GuildCliGetListValue;
    calls.missionData = [](uint32_t mission) { return &ConstMissionGetClientData(mission); };
    calls.chapterData = [](uint32_t chapter) { return &ConstMissionGetChapterData(chapter); };
    calls.worldMissions = [](uint32_t world, unsigned* count) { return ConstMissionGetWorldMissions(world, count); };
    calls.worldData = [](uint32_t world) { return &ConstWorldGetData(world); };
    calls.chunkFile = [](uint32_t world, ConstWorldCell cell) { return ConstWorldMapGetChunkFile(world, cell); };
    calls.parchmentFile = [](uint32_t world, ConstWorldCell cell) {
        return ConstWorldMapGetParchmentFile(world, cell);
    };
    calls.satelliteFile = [](uint32_t world, ConstWorldCell cell) {
        return ConstWorldMapGetSatelliteFile(world, cell);
    };
    // Why the texture core's file calls: they are the archive's, and tests of the core replace them too.
    calls.fileOpen = [](const wchar* path) { return GrTextureFiles().open(path); };
    calls.fileReady = [](void* file) { return GrTextureFiles().isReady(file); };
    calls.fileLock = [](void* file, unsigned* bytes) { return GrTextureFiles().lock(file, bytes); };
    calls.fileUnlock = [](void* file, const void* data) { GrTextureFiles().unlock(file, data); };
    calls.fileClose = [](void* file) { GrTextureFiles().close(file); };
    calls.trailGrid = AvGetFootprintGrid;
    calls.validateMaterial = [](HGrMaterial material) {
        return !GrDeviceIsCreated() || GrDeviceValidateMaterial(nullptr, material) != 0;
    };
    calls.focusAgent = AvGetFocusAgent;
    calls.agentValid = AvValidate;
    calls.agentPosition = [](uint32_t agent) {
        const MathVec3 p = AvGetPosition(agent);
        return MathVec2{p.x, p.y};
    };
    calls.activeMarker = AvGetMarker;
    calls.markerPosition = [](uint32_t marker, MathVec2* position) {
        CharCliMarker m;
        if (!GmMapCharRuns() || !CharCliGetMarker(marker, &m)) return false;
        *position = {m.position.x, m.position.y};
        return true;
    };
    // Why composed: the toolkit has no screen-rectangle call; the client origin mapped to the root and the
    // size give it (the root's y grows upward, the screen's downward).
    calls.screenRect = [](uint32_t frame, MathRect* rect) {
        if (!frame || !FrameIsValid(frame)) return false;
        MathVec2 origin = {0, 0}, size = {0, 0}, root = {0, 0};
        FrameMapPoint(&origin, frame, {0, 0}, 0);
        FrameGetGeometry(frame, nullptr, &size, nullptr, nullptr);
        FrameGetRootSize(&root);
        *rect = {origin.x, root.y - (origin.y + size.y), origin.x + size.x, root.y - origin.y};
        return true;
    };
    calls.getMarker = [](uint32_t marker, CharCliMarker* out) {
        if (GmMapCharRuns()) return CharCliGetMarker(marker, out);
        *out = {};
        return 0u;
    };
    calls.enumMarkers = [](unsigned* iterator, CharCliMarker* out) {
        return GmMapCharRuns() ? CharCliEnumMarkers(iterator, out) : 0u;
    };
    // Why nothing is sent: the character module has no request for an observer's marker click yet.
    calls.sendMarkerClick = [](uint32_t) {};
    calls.tintTexture = [](HGrTexture texture, uint32_t tint) {
        const ConstColorTint t = ConstColorGetTint(tint);
        GrTextureAdjustColor(texture, t.brightness, t.contrast, t.hue, t.saturation, t.lightness);
    };
    return calls;
}

void GmMapSetCallsForTest(const GmMapCalls* calls) {
    s_gmMapCalls = calls;
}

const GmMapCalls& GmMapCallsGet() {
    static const GmMapCalls defaults = GmMapDefaultCalls();
    return s_gmMapCalls ? *s_gmMapCalls : defaults;
}
