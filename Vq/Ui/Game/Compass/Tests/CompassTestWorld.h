// CompassTestWorld.h: the scripted modules behind the compass canvas's and targets' call table: a clock the
// test moves, agents with positions, groups and colours, the selection, the mission kind, the lock, the
// heroes and the party flag, and a record of the messages, flags, ghosts and sounds sent.
#pragma once

#include "Vq/Ui/Game/Compass/CompassCanvasLocal.h"

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

struct CompassTestAgent {
    MathVec2 position = {0, 0};
    std::vector<uint32_t> masks = {}; // the group masks the agent passes
    uint32_t colour = 0xFF204080;
    bool valid = true;
};

struct CompassTestDraw {
    uint32_t strokeId;
    std::vector<uint32_t> knots;
};

struct CompassTestWorld {
    uint32_t now = 0xFFFFF000u; // near the wrap, as the clock seam starts
    std::map<uint32_t, CompassTestAgent> agents;
    uint32_t focus = 0, target = 0;
    bool observer = false, locked = false;
    uint32_t mapKind = 1;
    std::vector<uint32_t> heroes; // agents of the activated heroes, in table order
    std::vector<MapPoint> heroFlags;
    MapPoint partyFlag = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), 0, 0};
    uint32_t activeQuest = 0; // 0: none
    uint32_t namedHero = 0;   // unused by the calls; the tests' own note
    uint32_t askedName = 0;   // the agent whose name was asked last
    MathVec2 activeQuestMarker = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
    // What went out.
    std::vector<CompassTestDraw> draws;
    std::vector<std::string> flags;   // "hero <agent> <x> <y>" / "party <x> <y>"
    std::vector<std::string> ghosts;  // "set <flag> <x> <y>" / "clear <flag>"
    std::vector<uint32_t> uiSounds, sounds;
    unsigned openSounds = 0;

    static CompassTestWorld*& Current() {
        static CompassTestWorld* world = nullptr;
        return world;
    }

    void Install() {
        Current() = this;
        CompassCanvasCalls calls = {};
        calls.timeMs = [] { return Current()->now; };
        calls.avValidate = [](uint32_t agent) {
            auto it = Current()->agents.find(agent);
            return it != Current()->agents.end() && it->second.valid;
        };
        calls.avPosition = [](uint32_t agent) { return Current()->agents[agent].position; };
        calls.agentPosition = [](uint32_t agent) { return Current()->agents[agent].position; };
        calls.avFocusAgent = [] { return Current()->focus; };
        calls.avSelectTarget = [] { return Current()->target; };
        calls.avEnumAgents = [](uint32_t mask, TArray<uint32_t>* out) {
            for (const auto& [id, agent] : Current()->agents) {
                for (uint32_t m : agent.masks)
                    if (m == mask) out->Add(id);
            }
        };
        calls.avAgentColor = [](uint32_t agent) { return Current()->agents[agent].colour; };
        calls.avSetFlagGhost = [](unsigned flag, const MapPoint& p) {
            Current()->ghosts.push_back("set " + std::to_string(flag) + " " + std::to_string((int)p.x) + " " +
                                        std::to_string((int)p.y));
        };
        calls.avClearFlagGhost = [](unsigned flag) { Current()->ghosts.push_back("clear " + std::to_string(flag)); };
        calls.isObserver = [] { return Current()->observer; };
        calls.mapKind = [] { return Current()->mapKind; };
        calls.compassLocked = [] { return Current()->locked; };
        calls.sendDraw = [](uint32_t id, unsigned count, const uint32_t* knots) {
            Current()->draws.push_back({id, std::vector<uint32_t>(knots, knots + count)});
        };
        calls.sendHeroFlag = [](uint32_t agent, const MapPoint& p) {
            Current()->flags.push_back("hero " + std::to_string(agent) + " " + Coord(p.x) + " " + Coord(p.y));
        };
        calls.sendPartyFlag = [](const MapPoint& p) {
            Current()->flags.push_back("party " + Coord(p.x) + " " + Coord(p.y));
        };
        calls.heroAgent = [](unsigned index, MapPoint* flag) -> uint32_t {
            CompassTestWorld* w = Current();
            if (index >= w->heroes.size()) return 0;
            if (flag) {
                *flag = index < w->heroFlags.size()
                            ? w->heroFlags[index]
                            : MapPoint{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), 0, 0};
            }
            return w->heroes[index];
        };
        calls.partyFlag = [] { return Current()->partyFlag; };
        calls.activeQuest = [](uint32_t* id, MathVec2* marker) {
            *id = Current()->activeQuest;
            *marker = Current()->activeQuestMarker;
            return Current()->activeQuest != 0;
        };
        calls.heroName = [](uint32_t agent) -> const wchar* {
            Current()->askedName = agent;
            return nullptr;
        };
        calls.uiPlaySound = [](uint32_t file) { Current()->uiSounds.push_back(file); };
        calls.playSound = [](uint32_t file) -> void* {
            Current()->sounds.push_back(file);
            ++Current()->openSounds;
            return (void*)(uintptr_t)(0x1000 + Current()->sounds.size());
        };
        calls.closeSound = [](void* sound) {
            if (sound) --Current()->openSounds;
        };
        CompassCanvasSetCallsForTest(&calls);
    }
    static void Uninstall() {
        CompassCanvasSetCallsForTest(nullptr);
        Current() = nullptr;
    }
    static std::string Coord(float v) {
        if (v == std::numeric_limits<float>::infinity()) return "inf";
        return std::to_string((int)v);
    }
};
