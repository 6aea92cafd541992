// GmWalkTestWorld.h: a scripted world for the walking input: the character, its agent, the camera and the
// ground as the test sets them, and every order and camera change written to a log ("61 ..." for a
// direction order, "62", "71", "rate", "face", "mode 4 on", ...). One world at a time.
#pragma once

#include "Vq/Ui/Game/GmWalkLocal.h"

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

struct GmWalkTestWorld {
    uint32_t agent = 7;
    bool agentValid = true;
    MapPoint position = {1000, 2000, 0, 0};
    MathVec2 facing = {0, 1};
    bool locked = false;
    bool displayOffset = false;
    MathVec3 view = {0, 1, 0.5f}; // the camera looks along +y
    bool freeLook = false;
    bool hits = true;
    MapPoint hit = {1100, 2300, 2, 0};
    std::vector<MathVec2> starts = {{50, 60}};
    std::set<uint32_t> held; // game key codes with an OS key down
    bool realKeys = false;   // ask the frame toolkit's key state instead
    float cancelCos = 0.70710677f;
    std::vector<std::string> log;
    // The last direction order, as the character module received it.
    MathVec2 lastUnit = {0, 0};
    float lastDistance = 0;
    std::vector<float> rates; // every rate set
    // Direction orders face the character along them, as the character module does.
    bool followOrders = false;

    static GmWalkTestWorld*& Current() {
        static GmWalkTestWorld* world = nullptr;
        return world;
    }
    static GmWalkTestWorld& W() { return *Current(); }
    static std::string F(float v) {
        char text[32];
        std::snprintf(text, sizeof(text), "%g", std::fabs(v) < 5e-7f ? 0.0f : v);
        return text;
    }

    void Install() {
        Current() = this;
        GmWalkCalls calls = {};
        calls.playerAgent = [](uint32_t) { return W().agent; };
        calls.charFacing = [] { return W().facing; };
        calls.charMovementLocked = [] { return W().locked; };
        calls.charMoveDirection = [](MathVec2 unit, float distance, int forward, int side, bool notify) {
            W().lastUnit = unit;
            W().lastDistance = distance;
            if (W().followOrders) W().facing = unit;
            W().log.push_back((notify ? "61 " : "local ") + F(unit.x) + " " + F(unit.y) + " " + F(distance) + " " +
                              std::to_string(forward) + " " + std::to_string(side));
        };
        calls.charMoveToPoint = [](const MapPoint& p) {
            W().log.push_back("62 " + F(p.x) + " " + F(p.y) + " " + std::to_string(p.plane));
        };
        calls.charStop = [] { W().log.push_back("71"); };
        calls.charSetRotation = [](float rate) {
            W().rates.push_back(rate);
            W().log.push_back("rate " + F(rate));
        };
        calls.charFaceDirection = [](MathVec2 d) {
            W().facing = d;
            W().log.push_back("face " + F(d.x) + " " + F(d.y));
        };
        calls.charSendMapClick = [](const MapPoint& p) {
            W().log.push_back("72 " + F(p.x) + " " + F(p.y) + " " + std::to_string(p.plane));
        };
        calls.avValidate = [](uint32_t a) { return a == W().agent && W().agentValid; };
        calls.agentPosition = [](MapPoint* p, uint32_t) { *p = W().position; };
        calls.avDisplayOffset = [](uint32_t) { return W().displayOffset; };
        calls.avShowTargetCursor = [](const MapPoint& p) {
            W().log.push_back("cursor " + F(p.x) + " " + F(p.y) + " " + std::to_string(p.plane));
        };
        calls.avSetStickDirection = [](MathVec2) {};
        calls.camSetMode = [](unsigned mode, bool on) {
            W().log.push_back("mode " + std::to_string(mode) + (on ? " on" : " off"));
        };
        calls.camViewDirection = [] { return W().view; };
        calls.camFreeLook = [] { return W().freeLook; };
        calls.camStickInput = [](MathVec2) {};
        calls.camTurnStart = [] { W().log.push_back("turnStart"); };
        calls.groundHit = [](MathVec2, MapPoint* p) {
            if (!W().hits) return false;
            *p = W().hit;
            return true;
        };
        calls.startPoint = [](unsigned index, MathVec2* p) {
            if (index >= W().starts.size()) return false;
            *p = W().starts[index];
            return true;
        };
        calls.keyHeld = [](uint32_t key) {
            return W().realKeys ? GmWalkRealCalls().keyHeld(key) : W().held.count(key) != 0;
        };
        calls.autorunCancelCos = [] { return W().cancelCos; };
        GmWalkSetCallsForTest(&calls);
    }
    static void Uninstall() {
        GmWalkSetCallsForTest(nullptr);
        Current() = nullptr;
    }
    // The log since the last look.
    std::vector<std::string> Take() {
        std::vector<std::string> taken;
        taken.swap(log);
        return taken;
    }
};
