// MapLayer.h: the layers a map window draws through, first to last: each keeps the window's camera and
// answers eight operations (the defaults do nothing and take nothing). The marker layer shows the map
// markers of the current map, sixteen icons to a 128 x 128 page texture drawn as one submodel; a marker on
// unexplored ground stays hidden unless it is always shown or the whole map is revealed. The game thread.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrGeoset.h"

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
    virtual ~MapLayer() = default;                                  // slot 0
    virtual void Update(float) {}                                   // 1: every prepare
    virtual unsigned MouseDown(const MapLayerMouse&) { return 0; }  // 2: 1 when taken
    virtual void MouseMove(const MapLayerMouse&) {}                 // 3
    virtual void UiMessage(uint32_t, const void*) {}                // 4
    virtual void ZoomChanged() {}                                   // 5
    virtual void Draw(HGrDevice) {}                                 // 6
    virtual void DrawOverlay(HGrDevice) {}                          // 7

protected:
    MapCamera* m_camera;
};

constexpr unsigned MARKER_PAGE_IMAGE_COUNT = 16;
constexpr uint32_t MAP_MARKER_ID_LIMIT = 4096; // marker ids the slot table takes
constexpr uint32_t MAP_MARKER_HIGHLIGHT_ART = 191421;
constexpr uint32_t MAP_UI_EXPLORED = 0x10000090, MAP_UI_MARKER = 0x10000091;

class MapMarkerLayer : public MapLayer {
public:
    explicit MapMarkerLayer(MapCamera* camera);
    ~MapMarkerLayer() override;
    void Update(float dt) override;
    unsigned MouseDown(const MapLayerMouse& mouse) override;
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
