// GmMapTestWorld.h: the map routines' calls scripted over a small world of missions the test writes: one
// instance at a time installs itself as the calls table and restores the real calls when it goes.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Gr/GrImage.h"
#include "Vq/Ui/Game/Map/GmMapLocal.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// A guild emblem's art file in the scripted world: this plus the emblem (emblem 0 has none).
constexpr uint32_t GM_MAP_TEST_EMBLEM_ART = 0x7E0000;

// The public fields are the script. The constructor points a calls table at lambdas that capture
// nothing and look the world up through Current() on each call, so a test may change a field at
// any time and the next call sees it. Some calls append to fields such as clicked, tints, tooltips
// and selected, which the test reads back afterwards.
struct GmMapTestWorld {
    uint32_t observer = 0;
    uint32_t mapKind = 1;
    // MISSIONS is one past the last index of missions, so it serves as "no mission" here and in
    // the other mission fields.
    uint32_t mission = MISSIONS;
    bool mapLoaded = true;
    MathRect mapRect = {0, 0, 9600, 9600};
    uint32_t activeQuestMap = MISSIONS;
    uint32_t activeQuestId = 0;
    uint32_t flag11 = 0;
    uint32_t balance = 0;
    // Searched in order, so the first entry for a mission wins.
    std::vector<std::pair<uint32_t, GuildListEntry>> holders; // mission, the guild holding it
    TArray<uint32_t> unlocked;
    // Columns, then rows. Set before Explore, which uses dims[0] as the row width.
    uint32_t dims[2] = {0, 0};
    TArray<uint32_t> bits;
    TArray<uint32_t> locationTags[5]; // Sa to Se
    std::vector<uint32_t> tagTypes;   // a mission's effective tag type where set (index mission), else its type
    ConstMissionClientData missions[MISSIONS] = {};
    ConstMissionChapterData chapters[CHAPTERS] = {};
    std::vector<uint32_t> worldMissions[CONST_MISSION_WORLDS];
    ConstWorldData worlds[WORLDS] = {};
    // Content files by path: the grids name them "<kind><world><x><y>" ('c' chunk, 'p' parchment, 's'
    // satellite) where hasFiles says so.
    struct File {
        std::u16string path;
        std::vector<uint8_t> data;
        // When false, the file still opens but fileReady reports it as not yet loaded.
        bool ready = true;
        unsigned opens = 0;
    };
    // An open file's handle is the address of its element here, so add the files before any is
    // opened: growth may move them.
    std::vector<File> files;
    // Opens less closes, so it is back at zero once each open has been matched; File::opens only
    // rises.
    int openFiles = 0;
    bool hasFiles[WORLDS] = {};
    // Storage behind the pointers FileName returns: kind, world, then the cell of an 8 by 8 grid.
    std::u16string names[3][WORLDS][64];
    unsigned trailColumns = 0, trailRows = 0;
    std::vector<uint16_t> trail;
    bool materialsValid = true;
    uint32_t focus = 0, marker = 0;
    bool focusValid = true, markerExists = true;
    MathVec2 focusPosition = {0, 0}, markerPoint = {0, 0};
    MathRect screen = {0, 0, 1024, 768};
    std::vector<CharCliMarker> markers;
    uint32_t imageId = 0, imageFormat = GR_FORMAT_DXT1;
    Coord2u imageDims = {0, 0};
    std::vector<uint8_t> imageBytes;
    MathVec2 partyFlagPoint = {INFINITY, INFINITY};
    // The order matters: heroFlag takes an index from 0, while heroIndex answers with the position
    // counted from 1.
    std::vector<std::pair<uint32_t, MathVec2>> heroes; // agent, flag
    std::vector<uint32_t> clicked, tints;
    std::vector<std::pair<std::u16string, MathVec2>> tooltips;
    struct Agent {
        uint32_t id, mask;
        MathVec2 point; // world units
        uint32_t colour;
    };
    std::vector<Agent> agents;
    std::vector<std::pair<uint32_t, uint32_t>> selected; // flags, agent
    // A marker at world point (x, y) with flags and icon.
    void AddMarker(uint32_t id, float x, float y, uint32_t flags = 0, uint32_t icon = 0, uint32_t tint = 0) {
        CharCliMarker m = {};
        m.markerId = id;
        m.position = {x, y, 0, 0};
        m.value5 = tint;
        m.value6 = flags;
        m.value7 = icon;
        markers.push_back(m);
    }

    const wchar* FileName(uint32_t w, char kind, ConstWorldCell c) {
        // A world without files, or a cell outside the 8 by 8 grid, has no name; the limit also
        // keeps the index below within 64.
        if (!hasFiles[w] || c.x >= 8 || c.y >= 8) return nullptr;
        std::u16string& name = names[kind == 'c' ? 0 : kind == 'p' ? 1 : 2][w][c.y * 8 + c.x];
        // One character each, so the parchment of world 1 at cell (3, 2) is "p132", kept in slot 2
        // * 8 + 3 = 19.
        name = {(char16_t)kind, (char16_t)(u'0' + w), (char16_t)(u'0' + c.x), (char16_t)(u'0' + c.y)};
        return name.c_str();
    }
    void AddFile(const std::u16string& path, std::vector<uint8_t> data) {
        files.push_back({path, std::move(data)});
    }

    GmMapTestWorld() {
        // Zero would name mission 0, so the links start at MISSIONS instead; the same goes for
        // each mission's successor below.
        for (ConstMissionChapterData& c : chapters)
            c.firstMission = c.secondMission = c.thirdMission = MISSIONS;
        for (ConstMissionClientData& m : missions) {
            m.successor = MISSIONS;
            m.value44 = 4;
            m.quest = CONST_MISSION_QUEST_NONE;
        }
        // Set before the table is installed, since every scripted call that reads the world
        // dereferences it.
        Current() = this;
        GmMapCalls calls = {};
        calls.isObserver = [] { return Current()->observer; };
        calls.mapKind = [] { return Current()->mapKind; };
        calls.mission = [] { return Current()->mission; };
        calls.mapLoaded = [] { return Current()->mapLoaded; };
        calls.mapRect = [](MathRect* r) { *r = Current()->mapRect; };
        calls.activeQuestMap = [] { return Current()->activeQuestMap; };
        calls.activeQuestId = [] { return Current()->activeQuestId; };
        calls.playerFlag11 = [] { return Current()->flag11; };
        calls.unlockedMissions = [] { return (const TArray<uint32_t>*)&Current()->unlocked; };
        calls.mapDims = [] { return (const uint32_t*)Current()->dims; };
        calls.mapBits = [] { return (const TArray<uint32_t>*)&Current()->bits; };
        calls.locationTags = [](unsigned set) {
            return set < 5 ? (const TArray<uint32_t>*)&Current()->locationTags[set] : nullptr;
        };
        calls.tagType = [](uint32_t m) {
            const std::vector<uint32_t>& types = Current()->tagTypes;
            // A tagTypes shorter than the mission index, or an entry of MISSIONS, falls back to
            // the mission's own type, so a test fills in only the overrides it needs.
            return m < types.size() && types[m] != MISSIONS ? types[m] : Current()->missions[m].type;
        };
        calls.factionBalance = [] { return Current()->balance; };
        calls.emblemFile = [](uint32_t emblem) { return emblem ? GM_MAP_TEST_EMBLEM_ART + emblem : 0u; };
        calls.locationHolder = [](uint32_t m) {
            // Bound by reference, so the pointer returned is to the stored entry and lasts until
            // holders changes.
            for (const auto& [mission, holder] : Current()->holders)
                if (mission == m) return (const GuildListEntry*)&holder;
            return (const GuildListEntry*)nullptr;
        };
        calls.missionData = [](uint32_t m) { return (const ConstMissionClientData*)&Current()->missions[m]; };
        calls.chapterData = [](uint32_t c) {
            return (const ConstMissionChapterData*)&Current()->chapters[c];
        };
        calls.worldMissions = [](uint32_t w, unsigned* count) {
            *count = (unsigned)Current()->worldMissions[w].size();
            return (const uint32_t*)Current()->worldMissions[w].data();
        };
        calls.worldData = [](uint32_t w) { return (const ConstWorldData*)&Current()->worlds[w]; };
        calls.chunkFile = [](uint32_t w, ConstWorldCell c) { return Current()->FileName(w, 'c', c); };
        calls.parchmentFile = [](uint32_t w, ConstWorldCell c) { return Current()->FileName(w, 'p', c); };
        calls.satelliteFile = [](uint32_t w, ConstWorldCell c) { return Current()->FileName(w, 's', c); };
        calls.fileOpen = [](const wchar* path) -> void* {
            // Paths match exactly; an unknown one gives null and leaves both counters alone.
            for (File& f : Current()->files)
                if (f.path == std::u16string(path)) {
                    ++f.opens;
                    ++Current()->openFiles;
                    return &f;
                }
            return nullptr;
        };
        calls.fileReady = [](void* file) { return ((File*)file)->ready; };
        calls.fileLock = [](void* file, unsigned* bytes) {
            *bytes = (unsigned)((File*)file)->data.size();
            // The lock hands out the file's own bytes without a copy, which is why the unlock has
            // nothing to do.
            return (const void*)((File*)file)->data.data();
        };
        calls.fileUnlock = [](void*, const void*) {};
        calls.fileClose = [](void*) { --Current()->openFiles; };
        calls.trailGrid = [](unsigned* columns, unsigned* rows) {
            *columns = Current()->trailColumns;
            *rows = Current()->trailRows;
            return Current()->trail.empty() ? (const uint16_t*)nullptr : Current()->trail.data();
        };
        calls.validateMaterial = [](HGrMaterial) { return Current()->materialsValid; };
        calls.focusAgent = [] { return Current()->focus; };
        calls.agentValid = [](uint32_t agent) {
            // The focus agent is answered by focusValid alone, even if it is also listed in
            // agents.
            if (agent == Current()->focus) return Current()->focusValid;
            for (const Agent& a : Current()->agents)
                if (a.id == agent) return true;
            return false;
        };
        // The agent asked about is ignored: the answer is the focus position for any id.
        calls.agentPosition = [](uint32_t) { return Current()->focusPosition; };
        calls.activeMarker = [] { return Current()->marker; };
        calls.markerPosition = [](uint32_t marker, MathVec2* p) {
            // Only the active marker has a position; otherwise the caller's point is left
            // untouched.
            if (marker != Current()->marker || !Current()->markerExists) return false;
            *p = Current()->markerPoint;
            return true;
        };
        // A hit copies the marker and returns 1; a miss clears the caller's record and returns 0.
        calls.getMarker = [](uint32_t id, CharCliMarker* out) {
            for (const CharCliMarker& m : Current()->markers)
                if (m.markerId == id) return *out = m, 1u;
            *out = {};
            return 0u;
        };
        // The iterator is a plain index that the caller starts at 0. It moves on after each copy,
        // and at the end the caller's record stays as it was.
        calls.enumMarkers = [](unsigned* iterator, CharCliMarker* out) {
            if (*iterator >= Current()->markers.size()) return 0u;
            *out = Current()->markers[(*iterator)++];
            return 1u;
        };
        calls.sendMarkerClick = [](uint32_t id) { Current()->clicked.push_back(id); };
        calls.tintTexture = [](HGrTexture, uint32_t tint) { Current()->tints.push_back(tint); };
        calls.loadImage = [](uint32_t fileId, void*** bits, unsigned* format, Coord2u* dims,
                             unsigned* levels) {
            const GmMapTestWorld& w = *Current();
            // Any other id, or an image without bytes, fails before anything is allocated or
            // written.
            if (fileId != w.imageId || w.imageBytes.empty()) return 0u;
            *bits = GrImageAlloc(w.imageFormat, w.imageDims, 1, nullptr);
            // All of imageBytes is copied, so it must fit the single level allocated for
            // imageFormat and imageDims. The world keeps no pointer to the allocation, which goes
            // to the caller.
            memcpy((*bits)[0], w.imageBytes.data(), w.imageBytes.size());
            *format = w.imageFormat;
            *dims = w.imageDims;
            *levels = 1;
            return 1u;
        };
        calls.partyFlag = [] { return Current()->partyFlagPoint; };
        calls.heroFlag = [](unsigned index, MathVec2* p) {
            if (index >= Current()->heroes.size()) return false;
            *p = Current()->heroes[index].second;
            return true;
        };
        // Counted from 1 so that 0 can mean the agent is no hero.
        calls.heroIndex = [](uint32_t agent) {
            for (size_t i = 0; i < Current()->heroes.size(); ++i)
                if (Current()->heroes[i].first == agent) return (uint32_t)i + 1;
            return 0u;
        };
        calls.heroCount = [] { return (uint32_t)Current()->heroes.size(); };
        calls.setTooltip = [](uint32_t, const wchar* text, MathVec2 offset) {
            // A null text is recorded as "(none)", which keeps a cleared tooltip apart from an
            // empty one.
            Current()->tooltips.push_back({text ? std::u16string(text) : u"(none)", offset});
        };
        calls.enumAgents = [](uint32_t mask, TArray<uint32_t>* out) {
            // The mask must be equal, not merely overlap: an agent with mask 3 is not listed for
            // mask 1. Ids are appended to what the caller's array already holds.
            for (const Agent& a : Current()->agents)
                if (a.mask == mask) out->Add(a.id);
        };
        calls.agentPoint = [](uint32_t id) {
            for (const Agent& a : Current()->agents)
                if (a.id == id) return a.point;
            return MathVec2{0, 0};
        };
        calls.agentColor = [](uint32_t id) {
            for (const Agent& a : Current()->agents)
                if (a.id == id) return a.colour;
            return 0u;
        };
        // Agent 7 is the only one with a name, so both the named and the nameless case can be
        // tested.
        calls.agentName = [](uint32_t id) { return id == 7 ? (const wchar*)u"Seven" : nullptr; };
        calls.selectAgent = [](uint32_t flags, uint32_t agent) {
            Current()->selected.push_back({flags, agent});
        };
        calls.screenRect = [](uint32_t, MathRect* r) {
            *r = Current()->screen;
            return true;
        };
        // Copied to static storage because the table is installed by address and the local one
        // ends with the constructor.
        Table() = calls;
        GmMapSetCallsForTest(&Table());
    }
    ~GmMapTestWorld() {
        // The real calls return first, so no scripted call is still installed when Current()
        // becomes null.
        GmMapSetCallsForTest(nullptr);
        Current() = nullptr;
    }
    // A copy's destructor would restore the real calls while the first world was still in use.
    GmMapTestWorld(const GmMapTestWorld&) = delete;
    GmMapTestWorld& operator=(const GmMapTestWorld&) = delete;

    // Sets bit n of a bit array, growing it.
    static void SetBit(TArray<uint32_t>* bits, uint32_t n) {
        while (bits->Count() <= n / 32) bits->Add(0);
        (*bits)[n / 32] |= 1u << (n % 32);
    }
    // Mission 150 is bit 22 of word 4, as 150 = 4 * 32 + 22; the array grows to five words if
    // shorter.
    void Unlock(uint32_t mission) { SetBit(&unlocked, mission); }
    // Bits run row by row: with dims[0] at 40, cell (3, 2) is bit 83, which is bit 19 of word 2.
    void Explore(uint32_t x, uint32_t y) { SetBit(&bits, x + y * dims[0]); }
    // A mission of world w at world-map position (x, y), listed in its world.
    ConstMissionClientData& Place(uint32_t m, uint32_t w, uint32_t x, uint32_t y) {
        missions[m].world = w;
        missions[m].mapX = x;
        missions[m].mapY = y;
        // A world number outside the lists is still stored in the mission but listed nowhere.
        // Placing a mission twice lists it twice.
        if (w < CONST_MISSION_WORLDS) worldMissions[w].push_back(m);
        // Returned by reference so that the test can set further fields, such as type or rect2, on
        // the same entry.
        return missions[m];
    }

    // A function's static rather than a static member, so the header needs no separate definition.
    // It is null while no world exists.
    static GmMapTestWorld*& Current() {
        static GmMapTestWorld* world = nullptr;
        return world;
    }
    static GmMapCalls& Table() {
        static GmMapCalls table;
        return table;
    }
};
