// CompassCalls.cpp: the compass's calls into the modules around it. Each module's query is asked only while
// that module runs: the HUD is also made for a view without a game connection.
#include "Vq/Ui/Game/Compass/CompassLocal.h"

#include "Base/Rtl/Exe/File.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTextureLocal.h"
#include "Engine/Map/Map.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Char/Cli/ChCliEntry.h"
#include "Vq/Char/Cli/ChCliHero.h"
#include "Vq/Char/Cli/ChCliLocal.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Party/Cli/PartyCli.h"
#include "Vq/Ui/Game/GmCam.h"
#include "Vq/Ui/Game/GmLocal.h"
#include "Vq/Ui/Game/Map/GmMap.h"

#include <limits>

namespace {

// Builds the table of calls through which the compass reaches character, mission, party, camera,
// map and image data, and hands it out. CompassCallsGet returns the table given to
// CompassSetCallsForTest while one is set, and otherwise a default table built once on first use.
// The defaults that read character data test for a character context first and answer with empty
// values without one. Those that index constant tables check the id against the table size
// instead. Callers therefore see zero, null, false or infinity rather than a failed lookup.
const CompassCalls* s_compassCalls;

constexpr float COMPASS_CALLS_INF = std::numeric_limits<float>::infinity();

bool CompassCharRuns() {
    return CharCliGetContext() != nullptr;
}

uint32_t CompassDefaultGetMarker(uint32_t marker, CharCliMarker* out) {
    if (CompassCharRuns()) return CharCliGetMarker(marker, out);
    *out = {};
    // The record is cleared along with the zero result, so a caller that reads it without testing
    // the result finds no stale marker.
    return 0;
}

uint32_t CompassDefaultEnumMarkers(unsigned* iterator, CharCliMarker* out) {
    // Without a context neither the iterator nor the record is written, unlike the lookup by id
    // above.
    return CompassCharRuns() ? CharCliEnumMarkers(iterator, out) : 0;
}

const uint32_t* CompassDefaultMapDims() {
    // Static because the caller receives a pointer, which must outlive this call; both dimensions
    // read as zero.
    static const uint32_t none[2] = {0, 0};
    return CompassCharRuns() ? CharCliGetMapDims() : none;
}

const TArray<uint32_t>* CompassDefaultMapBits() {
    static const TArray<uint32_t> none;
    return CompassCharRuns() ? CharCliGetMapBits() : &none;
}

MathVec2 CompassDefaultPartyFlag() {
    // Zero would be a valid world point, so infinity marks the absence of a flag.
    if (!CompassCharRuns()) return {COMPASS_CALLS_INF, COMPASS_CALLS_INF};
    const CharCliMapPoint point = CharCliGetMapPoint();
    return {point.x, point.y};
}

bool CompassDefaultHeroFlag(unsigned index, MathVec2* position) {
    if (!CompassCharRuns()) return false;
    // The enumeration has no random access, so it restarts on each call and steps index + 1 times:
    // index 2 takes three steps and keeps the third hero. Running out earlier returns false and
    // leaves the position unwritten.
    unsigned iterator = 0;
    const CharCliHeroActive* hero = nullptr;
    for (unsigned i = 0; i <= index; ++i)
        if (!(hero = CharCliHeroEnumActive(&iterator))) return false;
    *position = {hero->x, hero->y};
    return true;
}

const ConstMissionClientData* CompassDefaultMissionData(uint32_t mission) {
    // The getter returns a reference and so cannot report a missing entry; the range test comes
    // first and null stands for a bad id.
    return mission < MISSIONS ? &ConstMissionGetClientData(mission) : nullptr;
}

const ConstWorldData* CompassDefaultWorldData(uint32_t world) {
    return world < WORLDS ? &ConstWorldGetData(world) : nullptr;
}

uint32_t CompassDefaultWorld() {
    const uint32_t mission = MissionCliGetMission();
    // WORLDS is one past the last valid id, so passing this result on to CompassDefaultWorldData
    // gives null.
    return mission < MISSIONS ? ConstMissionGetClientData(mission).world : WORLDS;
}

void CompassDefaultTint(HGrTexture texture, uint32_t tint) {
    const ConstColorTint t = ConstColorGetTint(tint);
    GrTextureAdjustColor(texture, t.brightness, t.contrast, t.hue, t.saturation, t.lightness);
}

// An image from the archive through the graphics core's file calls; a file not resident yet reads as
// missing (the minimap asks again when its cache entry is refilled).
unsigned CompassDefaultLoadImage(const wchar* path, void*** bits, unsigned* format, Coord2u* dims, unsigned* levels) {
    const GrTextureFileProcs& files = GrTextureFiles();
    void* file = files.open(path);
    if (!file) return 0;
    unsigned loaded = 0;
    // A file that is not ready skips the lock but still reaches the close below, so the handle is
    // released on both paths.
    if (files.isReady(file)) {
        unsigned bytes = 0;
        const void* data = files.lock(file, &bytes);
        // Decoding must finish before the unlock, because the decoder reads straight from the
        // locked bytes. A null pointer or a zero size counts as a failed load.
        loaded = data && bytes ? GrImageLoadFromMemory(bytes, data, bits, nullptr, format, dims, levels) : 0;
        files.unlock(file, data);
    }
    files.close(file);
    return loaded;
}

} // namespace

CompassCalls CompassDefaultCalls() {
    // Value initialisation leaves an entry that is not assigned below empty instead of
    // indeterminate.
    CompassCalls calls = {};
    // The agent view is asked directly: its position needs its own validation of the same agent.
    calls.focusAgent = AvGetFocusAgent;
    calls.agentValid = AvValidate;
    calls.agentPosition = [](uint32_t agent) {
        const MathVec3 p = AvGetPosition(agent);
        return MathVec2{p.x, p.y};
    };
    calls.activeMarker = AvGetMarker;
    calls.viewDirection = [] {
        MathVec3 view = {0, 0, 0};
        GmCamGetViewDir(&view, false);
        return view;
    };
    // Why through the view's table where it has the call: the view's tests script those, and the HUD they
    // make holds the compass.
    calls.prefFlag = [](uint32_t pref) { return GmCallsGet().prefFlag(pref); };
    calls.isObserver = [] { return GmCallsGet().isObserver(); };
    calls.mapKind = [] { return GmCallsGet().mapKind(); };
    calls.mission = MissionCliGetMission;
    calls.world = CompassDefaultWorld;
    calls.mapLoaded = [] { return GmCallsGet().mapIsCreated() != 0; };
    calls.mapRect = MapGetRect;
    calls.getMarker = CompassDefaultGetMarker;
    calls.enumMarkers = CompassDefaultEnumMarkers;
    calls.mapDims = CompassDefaultMapDims;
    calls.mapBits = CompassDefaultMapBits;
    calls.partyFlag = CompassDefaultPartyFlag;
    calls.heroFlag = CompassDefaultHeroFlag;
    calls.heroCount = [] { return CompassCharRuns() ? CharCliHeroCount() : 0u; };
    calls.partyLeader = PartyCliIsLeader;
    // The own party's id is looked up on each call, so the count follows a change of party.
    calls.partyNpcCount = [] { return (uint32_t)PartyCliGetNpcMemberCount(PartyCliGetOwnPartyId()); };
    calls.partyOwnedCount = [] { return (uint32_t)PartyCliGetOwnedMemberCount(PartyCliGetOwnPartyId()); };
    calls.missionData = CompassDefaultMissionData;
    calls.worldData = CompassDefaultWorldData;
    calls.chunkFile = [](uint32_t world, ConstWorldCell cell) { return ConstWorldMapGetChunkFile(world, cell); };
    calls.loadImage = CompassDefaultLoadImage;
    calls.mapRevealed = [] { return GmMapIsFullyRevealed() != 0; };
    calls.tintTexture = CompassDefaultTint;
    return calls;
}

void CompassSetCallsForTest(const CompassCalls* calls) {
    // Only the pointer is kept, so the table must outlive its use here; null brings the defaults
    // back.
    s_compassCalls = calls;
}

const CompassCalls& CompassCallsGet() {
    // The defaults are built on the first call even when an override is set, and the override is
    // tested on every call, so it can be switched at any time.
    static const CompassCalls defaults = CompassDefaultCalls();
    return s_compassCalls ? *s_compassCalls : defaults;
}
