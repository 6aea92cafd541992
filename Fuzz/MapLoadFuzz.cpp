// MapLoadFuzz.cpp: any bytes as a bloated client map through the whole chunk system with the scripted
// terrain and path layers: it loads and is destroyed, or is refused with every layer made before the
// refusal destroyed. A map that loads runs one frame update and render on the recording device first.
#include "Engine/Map/Map.h"
#include "Engine/Map/Tests/MapFakeLayers.h"

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Gr/DdiRecord.h"
#include "Fuzz/FuzzRecordWorld.h"

#include <cmath>
#include <cstdint>

namespace {

// The fake terrain's corner heights cover the visibility window of a camera at the map's top-left corner.
constexpr unsigned VERTICES = 14 * 32 + 1;
float Rough(unsigned x, unsigned y) {
    return -(float)((x * 7 + y * 13) % 300);
}

HGrDevice s_device;

void Setup() {
    s_device = FuzzRecordWorldOpen("MapLoadFuzz");
    TimeUseContextClocks();
    TimeSetRealTime(0x01D9000000000000ull, 1000); // the models' animation reads the context's clock
    MapFakeSetHeights(VERTICES, VERTICES, Rough);
}

// Every side finite and within the terrain's 4,096 cells.
bool Drawable(const MathRect& r) {
    const float most = 4096 * 96.0f;
    return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1) &&
           r.x1 > r.x0 && r.y1 > r.y0 && r.x1 - r.x0 <= most && r.y1 - r.y0 <= most;
}

void Frame(MapContext* map) {
    const MathRect& r = map->params.rect;
    if (!Drawable(r)) return;
    MapVisReset();
    PropSetSlot(PROP_SLOT_MAP, map);
    const MathVec3 eye = {r.x0 + 100, r.y1 - 100, -800}, target = {r.x0 + 600, r.y1 - 900, 0};
    MathVec3 direction;
    MapUpdate(0.05f, eye, target, {0, 0, -1}, &direction);
    TArray<HGrModel> models;
    unsigned clear = 0;
    uint32_t colour = 0;
    MapRenderReflection(0.05f, 0, nullptr);
    MapRender(0.05f, &models, nullptr, &clear, &colour);
    PropSetSlot(PROP_SLOT_MAP, nullptr);
    DdiRecordClearCalls();
}

} // namespace

int MapLoadFuzzOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (Setup(), true);
    (void)ready;
    if (!size || size > 0x1000000) return 0;
    MapFakeReset(); // the fake's call record would grow with every input
    MsProgress progress;
    // The last byte picks an archive name (the dependency names are checked) or a disk name.
    const wchar* name = data[size - 1] & 1 ? u"\x0101\x0102" : u"Maps\\fuzz.map";
    if (MapContext* map = MapDataLoad(MAP_TYPE_CLIENT, name, 0, (unsigned)size, data, &progress)) {
        Frame(map);
        MapDataDestroy(map);
    }
    return 0;
}
