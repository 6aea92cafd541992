// PeerAgentScript.cpp: the three-agent walk and the scene as agent messages, each built from its table of
// walks, and the straight-line positions the walk's table gives.
#include "Net/Peers/PeerAgentScript.h"

#include "Engine/Agent/AgMsg.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

namespace {

constexpr uint32_t AGENT_SCRIPT_MAX_SPEED = 200; // units per second at move speed 1
constexpr uint32_t AGENT_SCRIPT_TICK_MS = 100;   // time messages' spacing
constexpr uint32_t AGENT_SCRIPT_DEF_CHAR = 1;    // the game's character kind
constexpr uint32_t AGENT_SCRIPT_DEF_GADGET = 2;  // and its gadget kind

// One agent's part: created standing at from facing +x with facingRule (1: it turns to face along its
// walk; 0: it keeps its facing), sent towards to at moveAt (script time, right after that millisecond's
// time message; 0: never, the agent stands) at moveSpeed; towardAgent non-zero sends it with message 42
// naming that agent. Created with creationValue (a character's class); control non-zero hands it to the
// client with message 34 and that control word right after its creation.
struct AgentScriptWalk {
    uint32_t id;
    uint32_t def;
    float fromX, fromY;
    float toX, toY;
    uint32_t moveAt;
    float moveSpeed;
    uint32_t towardAgent;
    uint32_t facingRule;
    uint32_t creationValue = 0;
    uint32_t control = 0;
    uint32_t teamToken = 0;
};

// Far apart and without the contact flag, so every walk stays a straight segment.
const AgentScriptWalk s_agentScriptWalks[] = {
    {1, AGENT_SCRIPT_DEF_CHAR, -1000, 0, -750, 0, 200, 0.5f, 0, 0},     // 250 units at 100/s: to 2,700
    {2, AGENT_SCRIPT_DEF_CHAR, 0, -1000, 0, -800, 500, 0.5f, 0, 0},     // 200 units: to 2,500
    {3, AGENT_SCRIPT_DEF_GADGET, 500, 500, 400, 500, 300, 0.25f, 1, 0}, // 100 units at 50/s: to 2,300
};

// The scene: two characters stand facing +x beside the path of the third, which walks north, turning to
// face +y, and is still walking at the script's end: 300 units at 100/s from 200 ms.
const AgentScriptWalk s_agentSceneWalks[] = {
    {1, AGENT_SCRIPT_DEF_CHAR, -120, 60, -120, 60, 0, 0.5f, 0, 0},
    {2, AGENT_SCRIPT_DEF_CHAR, 120, 60, 120, 60, 0, 0.5f, 0, 0},
    {3, AGENT_SCRIPT_DEF_CHAR, 0, -150, 0, 150, 200, 0.5f, 0, 1},
};

uint32_t AgentScriptBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

const AgentScriptWalk* AgentScriptFind(uint32_t id) {
    for (const AgentScriptWalk& walk : s_agentScriptWalks)
        if (walk.id == id) return &walk;
    return nullptr;
}

std::vector<uint32_t> AgentScriptCreate(const AgentScriptWalk& w) {
    const uint32_t x = AgentScriptBits(w.fromX), y = AgentScriptBits(w.fromY);
    return {AG_SRV_AGENT_CREATE,
            w.id,
            w.creationValue,
            w.def,
            0, // flags: no contacts
            x,
            y,
            0, // position, plane
            AgentScriptBits(1),
            AgentScriptBits(0),
            w.facingRule, // facing, facing rule
            AgentScriptBits(AGENT_SCRIPT_MAX_SPEED),
            AgentScriptBits(w.moveSpeed),
            AgentScriptBits(20), // bounding radius
            w.teamToken,
            AgentScriptBits(10), // team token, team radius
            0,
            0, // standing, not rotating
            PEER_AGENT_SCRIPT_CLOCK,
            0, // point time, detours
            AgentScriptBits(0),
            AgentScriptBits(0),
            x,
            y,
            0, // target point and plane
            0, // target agent
            x,
            y,
            0}; // segment point and plane
}

std::vector<uint32_t> AgentScriptMove(const AgentScriptWalk& w) {
    const uint32_t x = AgentScriptBits(w.toX), y = AgentScriptBits(w.toY);
    if (w.towardAgent) return {AG_SRV_MOVE_TO_AGENT, w.id, x, y, 0, 0, w.towardAgent};
    return {AG_SRV_MOVE_TO, w.id, x, y, 0, 0};
}

// The time message at script time t, with the elapsed time since the one before.
PeerGameStep AgentScriptTick(uint32_t t, uint32_t elapsed) {
    return {t, {AG_SRV_TIME_ELAPSED, elapsed}};
}

// The time set, the creations, then a time message every AGENT_SCRIPT_TICK_MS up to end except strictly
// between pauseAt and resumeAt, each followed by the moves due then.
std::vector<PeerGameStep> AgentScriptSteps(std::span<const AgentScriptWalk> walks, uint32_t end,
                                           uint32_t pauseAt, uint32_t resumeAt) {
    std::vector<PeerGameStep> script = {{0, {AG_SRV_TIME_SET, PEER_AGENT_SCRIPT_CLOCK}}};
    for (const AgentScriptWalk& walk : walks) {
        script.push_back({0, AgentScriptCreate(walk)});
        if (walk.control) script.push_back({0, {AG_SRV_AGENT_CONTROL, walk.id, walk.control}});
    }
    uint32_t last = 0;
    for (uint32_t t = AGENT_SCRIPT_TICK_MS; t <= end; t += AGENT_SCRIPT_TICK_MS) {
        if (t > pauseAt && t < resumeAt) continue;
        script.push_back(AgentScriptTick(t, t - last));
        last = t;
        for (const AgentScriptWalk& walk : walks)
            if (walk.moveAt == t) script.push_back({t, AgentScriptMove(walk)});
    }
    return script;
}

} // namespace

std::vector<PeerGameStep> PeerAgentScript() {
    return AgentScriptSteps(s_agentScriptWalks, PEER_AGENT_SCRIPT_END, PEER_AGENT_SCRIPT_PAUSE_AT,
                            PEER_AGENT_SCRIPT_RESUME_AT);
}

std::vector<PeerGameStep> PeerAgentSceneScript() {
    // No gap: nothing lies strictly between the end and itself.
    return AgentScriptSteps(s_agentSceneWalks, PEER_AGENT_SCENE_END, PEER_AGENT_SCENE_END,
                            PEER_AGENT_SCENE_END);
}

std::vector<PeerGameStep> PeerAgentControlScript(uint32_t agentId, uint32_t classId, float x, float y,
                                                 uint32_t endMs) {
    AgentScriptWalk walk = {agentId, AGENT_SCRIPT_DEF_CHAR, x, y, x, y, 0, 1.0f, 0, 0};
    walk.creationValue = classId;
    walk.control = PEER_AGENT_CONTROL_WORD;
    return AgentScriptSteps({&walk, 1}, endMs, endMs, endMs);
}

std::vector<uint32_t> PeerAgentCharCreate(uint32_t agentId, uint32_t classId, float x, float y,
                                          uint32_t teamToken) {
    AgentScriptWalk walk = {agentId, AGENT_SCRIPT_DEF_CHAR, x, y, x, y, 0, 1.0f, 0, 0};
    walk.creationValue = classId;
    walk.teamToken = teamToken;
    return AgentScriptCreate(walk);
}

bool PeerAgentScriptExpect(uint32_t agentId, uint32_t serverMs, PeerAgentScriptPoint* point) {
    const AgentScriptWalk* walk = AgentScriptFind(agentId);
    if (!walk) return false;
    const int32_t since = (int32_t)(serverMs - (PEER_AGENT_SCRIPT_CLOCK + walk->moveAt));
    const float dx = walk->toX - walk->fromX, dy = walk->toY - walk->fromY;
    const float length = std::sqrt(dx * dx + dy * dy);
    const float travelled =
        since <= 0 ? 0 : AGENT_SCRIPT_MAX_SPEED * walk->moveSpeed * (float)since / 1000.0f;
    const float part = std::min(travelled / length, 1.0f);
    *point = {walk->fromX + dx * part, walk->fromY + dy * part, since <= 0 || part >= 1.0f};
    return true;
}
