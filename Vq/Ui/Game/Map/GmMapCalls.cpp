// GmMapCalls.cpp: the map routines' calls into the modules around them. Each module's query is asked only
// while that module runs: the map windows are also made for a view without a game connection.
#include "Vq/Ui/Game/Map/GmMapLocal.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTextureLocal.h"
#include "Engine/Map/Map.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/AgentView/AvFootprint.h"
#include "Vq/Char/Cli/ChCliHero.h"
#include "Vq/Char/Cli/ChCliLocal.h"
#include "Vq/Char/Cli/ChCliMap.h"
#include "Vq/Char/Cli/ChCliQuest.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Char/Cli/CharCliRequest.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Guild/Cli/GuildCli.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Ui/Controls/UiTip.h"
#include "Vq/Ui/Game/GmLocal.h"
#include "Vq/Ui/Game/GmUiEntry.h"
#include "Vq/UiMsg/UiMsg.h"

#include <limits>

namespace {

const GmMapCalls* s_gmMapCalls;

MathVec2 MapPointUnsetValue() {
    constexpr float inf = std::numeric_limits<float>::infinity();
    return {inf, inf};
}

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
    calls.activeQuestId = [] {
        uint32_t id = 0;
        if (GmMapCharRuns()) CharCliGetActiveQuest(&id, nullptr, nullptr);
        return id == CHAR_QUEST_CLEARED ? 0u : id;
    };
    calls.playerFlag11 = [] { return GmMapCharRuns() ? CharCliPlayerTestFlag11() : 0u; };
    // The fifth of the completion sets that one server message fills is the unlocked missions.
    calls.unlockedMissions = [] { return GmMapCharRuns() ? CharCliGetCompletionSet5() : GmMapNoBits(); };
    calls.mapDims = [] {
        static const uint32_t none[2] = {0, 0};
        return GmMapCharRuns() ? CharCliGetMapDims() : none;
    };
    calls.mapBits = [] { return GmMapCharRuns() ? CharCliGetMapBits() : GmMapNoBits(); };
    // Sa and Sb give the completion (bits 1 and 0), Sc and Sd the bonus completion; Se is the fifth set of
    // the server's completion message.
    calls.locationTags = [](unsigned set) {
        if (!GmMapCharRuns()) return GmMapNoBits();
        switch (set) {
        case 0: return CharCliGetCompletionSet3();
        case 1: return CharCliGetCompletionSet4();
        case 2: return CharCliGetCompletionSet1();
        case 3: return CharCliGetCompletionSet2();
        case 4: return CharCliGetCompletionSet5();
        default: return GmMapNoBits();
        }
    };
    calls.tagType = GmMissionGetDisplayType;
    calls.factionBalance = GuildCliGetListValue;
    calls.locationHolder = GuildCliGetLocationHolder;
    calls.missionData = [](uint32_t mission) { return &ConstMissionGetClientData(mission); };
    calls.chapterData = [](uint32_t chapter) { return &ConstMissionGetChapterData(chapter); };
    calls.worldMissions = [](uint32_t world, unsigned* count) {
        return ConstMissionGetWorldMissions(world, count);
    };
    calls.worldData = [](uint32_t world) { return &ConstWorldGetData(world); };
    calls.emblemFile = [](uint32_t emblem) { return *ConstGuildGetEmblemFileId(emblem); };
    calls.chunkFile = [](uint32_t world, ConstWorldCell cell) {
        return ConstWorldMapGetChunkFile(world, cell);
    };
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
    // An observer's marker click goes to the server as the map window's command, whose field is one byte.
    calls.sendMarkerClick = [](uint32_t marker) {
        if (marker > 0xFF) {
            // Why not cut to a byte: that would name another marker.
            LogMsg(LOG_ERROR, "GmMapCalls: marker %u does not fit the map command's byte; the click is not sent",
                   marker);
            return;
        }
        CharCliMapCommand((uint8_t)marker);
    };
    calls.tintTexture = [](HGrTexture texture, uint32_t tint) {
        const ConstColorTint t = ConstColorGetTint(tint);
        GrTextureAdjustColor(texture, t.brightness, t.contrast, t.hue, t.saturation, t.lightness);
    };
    calls.loadImage = [](uint32_t fileId, void*** bits, unsigned* format, Coord2u* dims, unsigned* levels) {
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(fileId, path);
        // Why through the archive's file calls: the image is an archive file, and the image front end's file
        // reader reads only disk paths, so it never found one.
        void* file = GrTextureFiles().open(path);
        if (!file) {
            LogMsg(LOG_ERROR, "GmMapCalls loadImage: file %u cannot be opened; no own map image", fileId);
            return 0u;
        }
        unsigned bytes = 0;
        const void* data = GrTextureFiles().lock(file, &bytes);
        const unsigned loaded = GrImageLoadFromMemory(bytes, data, bits, nullptr, format, dims, levels);
        GrTextureFiles().unlock(file, data);
        GrTextureFiles().close(file);
        return loaded;
    };
    calls.partyFlag = [] {
        if (!GmMapCharRuns()) return MapPointUnsetValue();
        const CharCliMapPoint point = CharCliGetMapPoint();
        return MathVec2{point.x, point.y};
    };
    calls.heroFlag = [](unsigned index, MathVec2* position) {
        if (!GmMapCharRuns()) return false;
        unsigned iterator = 0;
        const CharCliHeroActive* hero = nullptr;
        for (unsigned i = 0; i <= index; ++i)
            if (!(hero = CharCliHeroEnumActive(&iterator))) return false;
        *position = {hero->x, hero->y};
        return true;
    };
    calls.heroIndex = [](uint32_t agent) {
        if (!GmMapCharRuns()) return 0u;
        unsigned iterator = 0;
        uint32_t place = 0;
        while (const CharCliHeroActive* hero = CharCliHeroEnumActive(&iterator)) {
            ++place;
            if (hero->agent == agent) return place;
        }
        return 0u;
    };
    calls.heroCount = [] {
        if (!GmMapCharRuns()) return 0u;
        unsigned iterator = 0, count = 0;
        while (CharCliHeroEnumActive(&iterator)) ++count;
        return count;
    };
    calls.setTooltip = [](uint32_t frame, const wchar* text, MathVec2 offset) {
        if (!frame || !FrameIsValid(frame)) return;
        if (!text) {
            FrameClearTooltip(frame);
            return;
        }
        FrameSetTooltipPlacement(frame, 10, 10, offset);
        FrameSetTooltip(frame, 0, UiTipTextProc, (uintptr_t)text, (StrLen(text) + 1) * sizeof(wchar));
    };
    calls.enumAgents = AvEnumAgents;
    calls.agentPoint = [](uint32_t agent) {
        MathVec2 p = {0, 0};
        AgentGetPosition2d(&p.x, &p.y, agent);
        return p;
    };
    // Why the name colour: it is the agent view's colour of a character by allegiance and state, the one the
    // dots show; an agent without a character view takes the neutral grey.
    calls.agentColor = [](uint32_t agent) {
        return AvCharExists(agent) ? AvGetMarkerColor(agent, false) : 0xFFA0A0A0u;
    };
    calls.agentName = [](uint32_t agent) { return GmMapCharRuns() ? CharCliAgentGetName(agent) : nullptr; };
    calls.selectAgent = [](uint32_t flags, uint32_t agent) {
        UiMsgGameSelect select = {flags, agent};
        FrameBroadcastMsg(UI_MSG_GAME_0B3, (uintptr_t)&select, nullptr);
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
