// GmCamTestWorld.h: a scripted world for the camera's tests: a height grid (96-unit cells from the map's
// north-west corner, rows running south) that answers the line, altitude and grid queries, a sight fraction, agents with positions, facings
// and heights, the controlled character's facing, map markers, the cut-scene script's camera, and counters of
// every map query and of the camera's calls.
#pragma once

#include "Vq/Ui/Game/GmCamController.h"
#include "Vq/Ui/Game/GmCamLocal.h"
#include "Vq/Ui/Game/GmCamState.h"

#include <cmath>
#include <map>
#include <vector>

struct GmCamTestAgent {
    MathVec3 position = {0, 0, 0};
    MathVec2 facing = {1, 0};
    float height = 100;
    uint32_t charFlags = 0, health = 0, team = 0;
};

struct GmCamTestWorldData {
    MathRect rect = {0, 0, 96 * 32, 96 * 32};
    unsigned width = 33, height = 33; // vertices
    std::vector<float> heights = std::vector<float>(33 * 33, 0.0f);
    float sightFraction = 1; // < 1: the sight solids block at this fraction
    std::vector<MathVec3> forcedLine; // when not empty: the line query's answer
    bool useForcedLine = false;
    unsigned mapQueries = 0;
    std::map<uint32_t, GmCamTestAgent> agents;
    std::vector<uint32_t> enum128, enum8;
    uint32_t focus = 0;
    MathVec2 charFacing = {1, 0};
    bool recentMove = false;
    bool feature0 = false;
    uint32_t mission = 0;
    std::map<uint32_t, uint8_t> opacity;
    int hidden = -1; // the last camera-hidden state asked (-1: never)
    std::vector<MathVec2> facingDirs;
    float randomValue = 0.75f;
    std::map<uint32_t, MathVec2> markers;
    // The cut-scene script's camera: what the next step answers, and what the camera asked.
    struct Cinematic {
        bool playing = false;
        MathVec3 eye = {0, 0, 0}, target = {0, 0, 0};
        float fov = 1;
        uint32_t flags = 0;
        unsigned steps = 0;
    } cinematic;

    float HeightAt(float x, float y) const { // bilinear over the grid's triangles is not needed by the tests
        int i = (int)std::lround((x - rect.x0) / 96), j = (int)std::lround((rect.y1 - y) / 96);
        i = i < 0 ? 0 : (i >= (int)width ? (int)width - 1 : i);
        j = j < 0 ? 0 : (j >= (int)height ? (int)height - 1 : j);
        return heights[(unsigned)j * width + (unsigned)i];
    }
};

inline GmCamTestWorldData& GmCamTestData() {
    static GmCamTestWorldData s_data;
    return s_data;
}

inline GmCamWorld GmCamTestWorldTable() {
    GmCamWorld w = GmCamRealWorld();
    w.terrainLine = [](MathVec2 a, MathVec2 b, TArray<MathVec3>* out) -> unsigned {
        GmCamTestWorldData& d = GmCamTestData();
        ++d.mapQueries;
        if (d.useForcedLine) {
            for (const MathVec3& v : d.forcedLine) out->Add(v);
            return (unsigned)d.forcedLine.size();
        }
        const unsigned steps = 16;
        for (unsigned i = 0; i <= steps; ++i) {
            const float t = (float)i / steps;
            const float x = a.x + (b.x - a.x) * t, y = a.y + (b.y - a.y) * t;
            out->Add({x, y, d.HeightAt(x, y)});
        }
        return steps + 1;
    };
    w.groundAltitude = [](MathVec2 p) {
        ++GmCamTestData().mapQueries;
        return GmCamTestData().HeightAt(p.x, p.y);
    };
    w.sightBlocked = [](const MathVec3&, const MathVec3&, float* fraction) {
        GmCamTestWorldData& d = GmCamTestData();
        ++d.mapQueries;
        *fraction = d.sightFraction;
        return d.sightFraction < 1;
    };
    w.mapRect = [](MathRect* r) {
        ++GmCamTestData().mapQueries;
        *r = GmCamTestData().rect;
    };
    w.gridSize = [](unsigned* x, unsigned* y) {
        ++GmCamTestData().mapQueries;
        *x = GmCamTestData().width;
        *y = GmCamTestData().height;
    };
    w.gridHeights = [](unsigned x0, unsigned y0, unsigned x1, unsigned y1, float* out) {
        GmCamTestWorldData& d = GmCamTestData();
        ++d.mapQueries;
        for (unsigned y = y0; y < y1; ++y)
            for (unsigned x = x0; x < x1; ++x) *out++ = d.heights[y * d.width + x];
    };
    w.agentValid = [](uint32_t a) { return GmCamTestData().agents.count(a) != 0; };
    w.agentPosition = [](uint32_t a) { return GmCamTestData().agents.at(a).position; };
    w.agentFacing = [](uint32_t a) { return GmCamTestData().agents.at(a).facing; };
    w.agentHeight = [](uint32_t a) { return GmCamTestData().agents.at(a).height; };
    w.agentCharFlags = [](uint32_t a) { return GmCamTestData().agents.at(a).charFlags; };
    w.agentHealthStatus = [](uint32_t a) { return GmCamTestData().agents.at(a).health; };
    w.enumAgents = [](uint32_t mask, TArray<uint32_t>* out) {
        for (uint32_t a : mask == 128 ? GmCamTestData().enum128 : GmCamTestData().enum8) out->Add(a);
    };
    w.teamToken = [](uint32_t a) { return GmCamTestData().agents.at(a).team; };
    w.enumAgentsInRect = [](const MathRect& r, uint32_t, TArray<uint32_t>* out) {
        for (const auto& [id, agent] : GmCamTestData().agents)
            if (agent.position.x >= r.x0 && agent.position.x <= r.x1 && agent.position.y >= r.y0 &&
                agent.position.y <= r.y1)
                out->Add(id);
    };
    w.markerPoint = [](uint32_t marker, MathVec2* point) {
        const auto it = GmCamTestData().markers.find(marker);
        if (it == GmCamTestData().markers.end()) return false;
        *point = it->second;
        return true;
    };
    w.cinematicCamera = [](float, MathVec3* eye, MathVec3* target, float* fov, uint32_t* flags) {
        GmCamTestWorldData::Cinematic& c = GmCamTestData().cinematic;
        if (!c.playing) return false;
        ++c.steps;
        *eye = c.eye;
        *target = c.target;
        *fov = c.fov;
        *flags = c.flags;
        return true;
    };
    w.focusAgent = [] { return GmCamTestData().focus; };
    w.setOpacity = [](uint32_t a, uint8_t alpha) { GmCamTestData().opacity[a] = alpha; };
    w.charFacing = [] { return GmCamTestData().charFacing; };
    w.charSetFacingDir = [](MathVec2 v) { GmCamTestData().facingDirs.push_back(v); };
    w.charSetCameraHidden = [](bool on) { GmCamTestData().hidden = on ? 1 : 0; };
    w.charRecentMove = [] { return GmCamTestData().recentMove; };
    w.featureEnabled = [](unsigned f) { return f == 0 && GmCamTestData().feature0; };
    w.mission = [] { return GmCamTestData().mission; };
    w.random = [] { return GmCamTestData().randomValue; };
    return w;
}

// Installs a fresh scripted world for the lifetime of the object, and resets the camera around it.
class GmCamTestScope {
public:
    GmCamTestScope() {
        GmCamTestData() = GmCamTestWorldData();
        m_world = GmCamTestWorldTable();
        GmCamTestSetWorld(&m_world);
        GmCamSetFov(75);
        GmCamSetLookSensitivity(1);
        GmCamReset();
        GmCamTestState() = GmCamState(); // what a reset keeps (the persistent values) starts afresh too
        GmCamTestSetFirstPerson(false, 0);
    }
    ~GmCamTestScope() {
        GmCamReset();
        GmCamTestSetFirstPerson(false, 0);
        GmCamTestSetWorld(nullptr);
    }

private:
    GmCamWorld m_world;
};
