// CharObjectFuzz.cpp: the character objects under sequences chosen by the input, on the agent engine over the
// map fake with the agent view started: character agents created and destroyed with any class and team
// (players, the local player, a defined and an undefined non-player class, a class of no base), control and
// team handed over with any word, arrivals and stops with current and stale move ids, the server's status,
// held, event and equipment values, and the player's requests (key walks with every direction code, clicks
// inside and outside the map, turns, stops, position reports, skill uses, bundle drops, key turning) along
// scripted paths, with both world clocks moved on between them. After every step: the controlled object is a
// live, controlled object of the list, no other object believes it is controlled, every object's agent hands
// back that object, a timer waits for no time gone by, and a path holds its points before its empty places.
// At the end every object is gone with its agent.
//
// Input: byte 0: bits 0-1 the map kind, bit 2 the player's team token (the agents' or another); then
// operations of a byte each, with their arguments in the bytes after it.
#include "Engine/Agent/Tests/AgTestAgent.h"
#include "Engine/Agent/Tests/AgTestLoad.h"
#include "Engine/Model/Model.h"
#include "Fuzz/FuzzRecordWorld.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/AgentView/AvCharData.h"
#include "Vq/Char/Cli/ChCliBase.h"
#include "Vq/Char/Cli/ChCliLocal.h"
#include "Vq/Char/Cli/ChCliModules.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Char/Cli/CharCliRequest.h"

#include <cstdint>
#include <cstdlib>
#include <iterator>

namespace {

constexpr uint32_t CHAR_OBJ_FUZZ_AGENTS = 6; // agents 1 to 6
constexpr unsigned CHAR_OBJ_FUZZ_MAX_OPS = 512;
constexpr uint32_t CHAR_OBJ_FUZZ_PLAYER = 1;
constexpr uint32_t CHAR_OBJ_FUZZ_TEAM = 0x74656D31;

const uint32_t CHAR_OBJ_FUZZ_CLASSES[] = {CHAR_CLASS_PLAYER_BASE + CHAR_OBJ_FUZZ_PLAYER,
                                          CHAR_CLASS_PLAYER_BASE + 2,
                                          CHAR_CLASS_MONSTER_BASE + 1,
                                          CHAR_CLASS_MONSTER_BASE + 9,
                                          0x40000001,
                                          0};
const uint32_t CHAR_OBJ_FUZZ_TEAMS[] = {CHAR_OBJ_FUZZ_TEAM, 0, 0x616E696D};
const uint32_t CHAR_OBJ_FUZZ_STATUS[] = {0, CHAR_STATUS_DEAD, CHAR_STATUS_NO_MOVE, 0xFFFFFFFF, 0x4};
const MathVec2 CHAR_OBJ_FUZZ_DIRECTIONS[] = {{1, 0}, {0, -1}, {-0.6f, 0.8f}, {0, 0}, {3, 4}};
const float CHAR_OBJ_FUZZ_FACTORS[] = {0, 1, 50, 100, 400};
const float CHAR_OBJ_FUZZ_TURNS[] = {0, 1, -1, 0.5f, -0.01f, 1e-7f};
const uint32_t CHAR_OBJ_FUZZ_ELAPSED[] = {0, 1, 16, 99, 100, 250, 1000, 2500};

struct CharObjFuzzInput {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool More() const { return at < size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    uint32_t Agent() { return 1 + Byte() % CHAR_OBJ_FUZZ_AGENTS; }
    int Sign() { return (int)(Byte() % 3) - 1; }
    template <typename T, size_t N> T Pick(const T (&table)[N]) { return table[Byte() % N]; }
};

MathRect s_charObjFuzzWorld;

// A point of the map's rectangle; with outside, possibly beyond it.
MapPoint CharObjFuzzPoint(CharObjFuzzInput& in, bool outside) {
    const MathRect& w = s_charObjFuzzWorld;
    const float scale = outside ? 1.5f : 1.0f;
    const float x = w.x0 + (w.x1 - w.x0) * (float)in.Byte() / 255.0f * scale;
    const float y = w.y0 + (w.y1 - w.y0) * (float)in.Byte() / 255.0f * scale;
    return {x, y, 0, 0};
}

ChCliBase* CharObjFuzzControlled() {
    return CharCliGetContext()->playerControlledChar;
}

AgAgent* CharObjFuzzSync(uint32_t agent) {
    return AgentExists(agent) ? AgWorldAgent(AgContextGet(), WORLD_SYNC, agent) : nullptr;
}

// ---- The checks ---------------------------------------------------------------------------------------

void CharObjFuzzCheckObject(const ChCliBase* object, const CharCliContext* context) {
    if (CharCliAgentGetObject(object->m_agent) != object) abort();
    if (object->IsControlled() && object != context->playerControlledChar) abort();
    if (object->IsLinked() && (int32_t)(object->GetTargetMs() - AgentTimerGetTime()) < 0) abort();
    bool empty = false;
    for (const MapPoint& point : object->m_path) {
        if (empty && AgentPointIsValid(point)) abort();
        empty |= !AgentPointIsValid(point);
    }
}

void CharObjFuzzCheck() {
    const CharCliContext* context = CharCliGetContext();
    bool found = !context->playerControlledChar;
    for (const ChCliBase* object = context->charList.Head(); object;
         object = context->charList.Next(object)) {
        CharObjFuzzCheckObject(object, context);
        found |= object == context->playerControlledChar;
    }
    if (!found || (context->playerControlledChar && !context->playerControlledChar->IsControlled())) abort();
}

// ---- The operations -----------------------------------------------------------------------------------

void CharObjFuzzCreate(CharObjFuzzInput& in) {
    const uint32_t agent = in.Agent();
    const uint32_t classId = in.Pick(CHAR_OBJ_FUZZ_CLASSES);
    const uint32_t team = in.Pick(CHAR_OBJ_FUZZ_TEAMS);
    const MapPoint at = CharObjFuzzPoint(in, false);
    if (AgentExists(agent)) return;
    AgAgentInit init = AgTestAgentInit(agent, at.x, at.y);
    init.creationValue = classId;
    init.teamToken = team;
    AgAgent::Create(WORLD_SYNC, init);
    AgAgent::Create(WORLD_ASYNC, init);
    AgNotifyDeliver(AgContextGet());
}

void CharObjFuzzDestroy(CharObjFuzzInput& in) {
    const uint32_t agent = in.Agent();
    if (!AgentExists(agent)) return;
    for (uint32_t world : {WORLD_SYNC, WORLD_ASYNC}) AgWorldAgent(AgContextGet(), world, agent)->Destroy();
    AgNotifyDeliver(AgContextGet());
}

// A notification the server's messages or world 1 post: control, team, stopped, arrived (with the object's
// move id, an older one, or any).
void CharObjFuzzNotify(CharObjFuzzInput& in) {
    const uint32_t agent = in.Agent();
    const uint8_t how = in.Byte();
    const uint8_t value = in.Byte();
    AgAgent* sync = CharObjFuzzSync(agent);
    if (!sync) return;
    static const uint32_t s_codes[] = {NOTIFY_CONTROL, NOTIFY_TEAM, NOTIFY_STOPPED, NOTIFY_ARRIVED};
    const uint32_t code = s_codes[how % std::size(s_codes)];
    uint32_t word = value;
    if (code == NOTIFY_ARRIVED) {
        const ChCliBase* object = CharCliAgentGetObject(agent);
        const uint32_t moveId = object ? object->m_moveId : 0;
        word = (how & 0x10) ? moveId : (how & 0x20) ? moveId - 1 : value;
    }
    AgNotifyPost(AgContextGet(), code, sync, code == NOTIFY_CONTROL ? sync : nullptr, word);
    AgNotifyDeliver(AgContextGet());
}

// The paths the map fake hands out: up to four points of the map (some close to the controlled agent).
void CharObjFuzzScriptPath(CharObjFuzzInput& in) {
    std::vector<MapPoint>& walk = MapFakeGetScript().walk;
    walk.clear();
    const unsigned count = in.Byte() % 5;
    for (unsigned i = 0; i < count; ++i) {
        MapPoint point = CharObjFuzzPoint(in, false);
        const ChCliBase* controlled = CharObjFuzzControlled();
        if (controlled && (in.Byte() & 1)) {
            AgentGetPosition(&point, controlled->m_agent);
            point.x += 0.5f;
        }
        walk.push_back(point);
    }
}

void CharObjFuzzKeyWalk(CharObjFuzzInput& in) {
    const MathVec2 direction = in.Pick(CHAR_OBJ_FUZZ_DIRECTIONS);
    const float factor = in.Pick(CHAR_OBJ_FUZZ_FACTORS);
    const int forward = in.Sign(), side = in.Sign();
    CharCliMoveDirection(direction, factor, forward, side, in.Byte() & 1);
}

void CharObjFuzzClick(CharObjFuzzInput& in) {
    const MapPoint point = CharObjFuzzPoint(in, true);
    if (in.Byte() & 1)
        CharCliMoveTo(point);
    else
        CharCliSendMapClick(point);
}

void CharObjFuzzTurn(CharObjFuzzInput& in) {
    CharCliSetFacing(in.Pick(CHAR_OBJ_FUZZ_TURNS));
}

void CharObjFuzzStopOrReport(CharObjFuzzInput& in) {
    switch (in.Byte() % 5) {
    case 0:
        CharCliReportPosition();
        break;
    case 4:
        CharCliDropBundle();
        break;
    case 1:
        CharCliTargetInteract(in.Agent()); // stops first
        break;
    case 2:
        CharCliSkillUse(in.Byte(), 0, in.Agent(), 0);
        break;
    default:
        if (ChCliBase* object = CharObjFuzzControlled()) object->Stop();
        break;
    }
}

// The server's values for an agent: status, held, an event with a source, equipment (a bundle or not).
void CharObjFuzzServer(CharObjFuzzInput& in) {
    const uint32_t agent = in.Agent();
    const uint8_t how = in.Byte();
    if (!AgentExists(agent)) return;
    switch (how % 4) {
    case 0:
        CharCliAgentStatusSet(agent, in.Pick(CHAR_OBJ_FUZZ_STATUS));
        break;
    case 1:
        CharCliAgentEvent(8, agent, 0, in.Byte() & 1);
        break;
    case 2:
        CharCliAgentEvent(4, agent, in.Agent(), 0);
        break;
    default: {
        const uint32_t items[2] = {in.Byte(), in.Byte()};
        CharCliAgentSetEquipment(agent, in.Byte() % 10, 1 + in.Byte() % 2, items);
        break;
    }
    }
}

void CharObjFuzzDirection(CharObjFuzzInput& in) {
    const uint8_t how = in.Byte();
    if (how & 1)
        CharCliControlledSetFlag2((how & 2) != 0);
    else
        CharCliControlledSetDirection(in.Pick(CHAR_OBJ_FUZZ_DIRECTIONS));
}

// The clocks: the client's time step (world 1), or the server's time message (world 0).
void CharObjFuzzTime(CharObjFuzzInput& in) {
    const uint8_t how = in.Byte();
    const uint32_t elapsed = in.Pick(CHAR_OBJ_FUZZ_ELAPSED);
    if (how & 1)
        AgentUpdate(elapsed);
    else
        AgContextGet()->world[WORLD_SYNC].timerQueue.Advance(elapsed);
}

typedef void (*FCharObjFuzzOp)(CharObjFuzzInput& in);
const FCharObjFuzzOp CHAR_OBJ_FUZZ_OPS[] = {
    CharObjFuzzCreate,  CharObjFuzzDestroy,   CharObjFuzzNotify, CharObjFuzzScriptPath,
    CharObjFuzzKeyWalk, CharObjFuzzClick,     CharObjFuzzTurn,   CharObjFuzzStopOrReport,
    CharObjFuzzServer,  CharObjFuzzDirection, CharObjFuzzTime,   CharObjFuzzTime,
};

// ---- The scene ----------------------------------------------------------------------------------------

uint32_t s_charObjFuzzMap = MISSION_MAP_GAME;

// Gadgets and items have no part here.
void CharObjFuzzOtherFactory(uint32_t, uint32_t, uint32_t, FAgentNotify* func, void** object, float*,
                             uint32_t*) {
    *func = [](const AgentNotification*) {};
    *object = nullptr;
}

void CharObjFuzzOpen(uint8_t setup) {
    AgTestLoadWorld(CharObjFuzzOtherFactory);
    AgentRegisterDef(VQ_AGENTDEF_CHAR, CharCliCharFactory);
    MapGetRect(&s_charObjFuzzWorld);
    s_charObjFuzzMap = setup & 3;
    g_charCliModuleHooks.missionGetMap = [] { return s_charObjFuzzMap; };
    AvStartup();
    CharCliSetPlayerTeamToken(setup & 4 ? 0x666F6531 : CHAR_OBJ_FUZZ_TEAM);
    const uint32_t data[CHAR_DATA_WORDS] = {0, 0, 0, 0, 0x1030};
    CharCliNpcClassSet(1, data, nullptr);
    CharCliPlayerSet(CHAR_OBJ_FUZZ_PLAYER, 0, data, u"Fuzz");
    CharCliGetContext()->controlledPlayerId = CHAR_OBJ_FUZZ_PLAYER;
}

void CharObjFuzzClose() {
    AgentClearAll(1);
    if (CharCliGetContext()->charList.Head() || CharObjFuzzControlled()) abort();
    AvShutdown();
    MapUnload();
    ModelShutdown();
    CharCliReset();
    g_charCliModuleHooks = {};
    MapFakeGetScript().walk.clear();
    DdiRecordClearCalls();
}

} // namespace

int CharObjectFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const bool s_ready = (FuzzRecordWorldOpen("CharObjectFuzz"), true);
    (void)s_ready;
    CharObjFuzzInput in{data, size};
    CharObjFuzzOpen(in.Byte());
    CharObjFuzzCheck();
    for (unsigned op = 0; in.More() && op < CHAR_OBJ_FUZZ_MAX_OPS; ++op) {
        CHAR_OBJ_FUZZ_OPS[in.Byte() % std::size(CHAR_OBJ_FUZZ_OPS)](in);
        CharObjFuzzCheck();
    }
    CharObjFuzzClose();
    return 0;
}
