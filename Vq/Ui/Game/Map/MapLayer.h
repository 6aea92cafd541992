// MapLayer.h: the layers a map window draws through, first to last: each keeps the window's camera and
// answers eight operations (the defaults do nothing and take nothing). The image layer shows a mission's own
// map image in 256-pixel tiles; the view layer hosts the world-map picture; the agent layer an observer's
// dots of the agents; the flag layer the party's and three heroes' flags; the marker layer the map markers of
// the current map, sixteen icons to a 128 x 128 page texture drawn as one submodel (a marker on unexplored
// ground stays hidden unless it is always shown or the whole map is revealed). The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/RtlMath.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/Img/Img.h"

#include <cstdint>
#include <vector>

class MapCamera;

// A mouse message as the layers take it: the window-normalised point (-1..1, y up), the button and its
// click flags (bit 0x1 a double click).
struct MapLayerMouse {
    MathVec2 normalised;
    uint32_t button;
    uint32_t flags;
};

class MapLayer {
public:
    explicit MapLayer(MapCamera* camera) : m_camera(camera) {}
    virtual ~MapLayer() = default;                                 // slot 0
    virtual void Update(float) {}                                  // 1: every prepare
    virtual unsigned MouseDown(const MapLayerMouse&) { return 0; } // 2: 1 when taken
    virtual void MouseMove(const MapLayerMouse&) {}                // 3
    virtual void UiMessage(uint32_t, const void*) {}               // 4
    virtual void ZoomChanged() {}                                  // 5
    virtual void Draw(HGrDevice) {}                                // 6
    virtual void DrawOverlay(HGrDevice) {}                         // 7

protected:
    MapCamera* m_camera;
};

// ---- Own map image

constexpr unsigned MAP_IMAGE_TILE = 256;
constexpr unsigned MAP_IMAGE_TILE_BYTES = MAP_IMAGE_TILE / 4 * (MAP_IMAGE_TILE / 4) * 8; // DXT1

// The tiles a DXT1 image of dims is cut into, across and down.
Coord2u MapImageTileCount(const Coord2u& dims);
// Tile (tx, ty) of a DXT1 image of dims (blocks row by row): its 64 x 64 blocks, those beyond the image zero.
void MapImageCutTile(const uint8_t* blocks, const Coord2u& dims, unsigned tx, unsigned ty,
                     uint8_t tile[MAP_IMAGE_TILE_BYTES]);

class MapImageLayer : public MapLayer {
public:
    // Loads the image file of fileId; an image missing or not DXT1 leaves the layer empty.
    MapImageLayer(MapCamera* camera, uint32_t fileId);
    ~MapImageLayer() override;
    void Update(float dt) override;
    void Draw(HGrDevice device) override;

    HGrModel tiles = nullptr;
    HGrModel edgeMask = nullptr;
    MathRect covered = {0, 0, 0, 0}; // model space
    Coord2u tileCount = {0, 0};
};

// ---- World-map picture

struct GmMapView;
constexpr uint32_t MAP_UI_FRONTIERS = 0x100000cd, MAP_UI_QUEST_CLEAR = 0x10000150,
                   MAP_UI_QUEST_REMOVED = 0x10000152;

// The record of the quest-marker messages 0x1000014e, 0x10000151, 0x10000153 and 0x10000154.
struct MapUiQuestMarker {
    uint32_t quest;
    MathVec2 point; // world units; x infinite: none
};

class MapViewLayer : public MapLayer {
public:
    MapViewLayer(MapCamera* camera, GmMapView* view); // takes the view
    ~MapViewLayer() override;
    void Update(float dt) override;
    void UiMessage(uint32_t id, const void* record) override;
    void Draw(HGrDevice device) override;
    void DrawOverlay(HGrDevice device) override;

    GmMapView* view;
};

// ---- Flags

constexpr unsigned MAP_FLAGS = 4; // the party's and three heroes'
constexpr uint32_t MAP_FLAG_ART = 256682;
constexpr uint32_t MAP_UI_HERO_FLAG = 0x100000a0, MAP_UI_PARTY_FLAG = 0x100000a1;
constexpr float MAP_FLAG_NEAR_SQUARED = 147456; // 384 world units

// The record of 0x100000a0.
struct MapUiHeroFlag {
    uint32_t agent;
    float x, y;
};

class MapFlagLayer : public MapLayer {
public:
    explicit MapFlagLayer(MapCamera* camera);
    ~MapFlagLayer() override;
    void UiMessage(uint32_t id, const void* record) override;
    void ZoomChanged() override;
    void Draw(HGrDevice device) override;
    // Flag i's world point (+infinity: none): shown or hidden, its row by the markers near it, placed.
    void SetFlag(unsigned index, MathVec2 point);

    struct Flag {
        MathVec2 point;
        HGrModel icon;
        unsigned row; // 1 near a shown marker
    } flags[MAP_FLAGS] = {};

private:
    void Place(unsigned index);
};

// ---- Observer's agent dots

constexpr unsigned MAP_AGENT_GROUPS = 7;
constexpr uint32_t MAP_AGENT_DOT_ART = 50465, MAP_AGENT_HIGHLIGHT_ART = 50466;
constexpr uint32_t MAP_UI_FOCUS_CHANGED = 0x10000022;

class MapAgentLayer : public MapLayer {
public:
    explicit MapAgentLayer(MapCamera* camera);
    ~MapAgentLayer() override;
    void Update(float dt) override;
    unsigned MouseDown(const MapLayerMouse& mouse) override;
    void MouseMove(const MapLayerMouse& mouse) override;
    void UiMessage(uint32_t id, const void* record) override;
    void Draw(HGrDevice device) override;
    // The nearest valid agent whose dot lies within 7 / zoom map units of a map point; 0 for none.
    uint32_t AgentAt(MathVec2 point) const;

    std::vector<uint32_t> agents;   // of the last update, in group order
    std::vector<MathVec2> points;   // their map points
    std::vector<float> dots;        // per vertex: x, y, colour (as bits), u, v of the last update
    MathRect bounds = {0, 0, 0, 0}; // of the last dots
    uint32_t focus = 0, hovered = 0;
    bool skipRecentre = false;
    HGrDynaset dynaset = nullptr;
    HGrModel model = nullptr, highlight = nullptr;
    uint32_t highlightColor = 0;
    TArray<uint32_t> scratch;
};

// ---- Markers

constexpr unsigned MARKER_PAGE_IMAGE_COUNT = 16;
constexpr uint32_t MAP_MARKER_ID_LIMIT = 4096; // marker ids the slot table takes
constexpr uint32_t MAP_MARKER_HIGHLIGHT_ART = 191421;
constexpr uint32_t MAP_UI_EXPLORED = 0x10000090, MAP_UI_MARKER = 0x10000091;

// Whether a marker of flags at a map point shows on the map: always shown (flag 0x1), the whole map
// revealed, or its block explored.
bool MapMarkerIsShown(uint32_t flags, MathVec2 mapPoint);

class MapMarkerLayer : public MapLayer {
public:
    explicit MapMarkerLayer(MapCamera* camera);
    ~MapMarkerLayer() override;
    void Update(float dt) override;
    unsigned MouseDown(const MapLayerMouse& mouse) override;
    void MouseMove(const MapLayerMouse& mouse) override;
    void UiMessage(uint32_t id, const void* record) override;
    void ZoomChanged() override;
    void Draw(HGrDevice device) override;

    // Brings one marker up to date: its slot, page and icon, and whether it shows.
    void SetMarker(uint32_t markerId);
    // The nearest shown marker within 13 / zoom map units of a map point; 0 for none.
    uint32_t MarkerAt(MathVec2 point) const;

    struct Slot {
        uint32_t markerId; // 0: free
        uint32_t code;
        uint32_t shown;
    };
    struct Page {
        HGrGeoset geoset; // null: to be rebuilt
        HGrMaterial material;
        HGrTexture texture;
    };
    std::vector<Slot> slots; // by marker id
    uint32_t nextCode = 0;
    bool modelDirty = false;
    std::vector<Page> pages;
    HGrModel model = nullptr;
    HGrModel highlight = nullptr;
    uint32_t hovered = 0;

private:
    bool MapPointOf(uint32_t markerId, MathVec2* point) const;
    void ReleaseGeoset(uint32_t code);
};
