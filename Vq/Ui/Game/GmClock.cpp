// GmClock.cpp: the countdown clock's pie: the sectors of one turn, the fan of triangles from the centre over
// the time still to run, and the material all clocks share.
#include "Vq/Ui/Game/GmClock.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t GM_CLOCK_FVF = 0x109;
constexpr uint32_t GM_CLOCK_MATERIAL_FLAGS = 0x020003E0;
constexpr unsigned GM_CLOCK_CATEGORY = 6;
constexpr float GM_CLOCK_PI = 3.1415927f;

// The sectors of one turn, clockwise from twelve o'clock: end angle, tangent of the end angle, and the side
// of the square the sector ends on (0 left, 1 bottom, 2 right, 3 top).
struct GmClockSector {
    float endAngle;
    float tangent;
    int side;
};
constexpr GmClockSector GM_CLOCK_SECTORS[] = {
    {0.78539819f, 1.0f, 3}, {2.3561945f, -1.0f, 2}, {3.9269910f, 1.0f, 1}, {5.4977875f, -1.0f, 0}, {6.2831855f, 0.0f, 3},
};
constexpr unsigned GM_CLOCK_SECTOR_COUNT = sizeof(GM_CLOCK_SECTORS) / sizeof(GM_CLOCK_SECTORS[0]);
static_assert(GM_CLOCK_SECTOR_COUNT * 3 == GmClock::MAX_VERTICES);

uint32_t s_gmClockCount;
HGrMaterial s_gmClockMaterial;

// Where a ray from the centre whose angle has tangent t meets the side (exactly so on a square).
MathVec2 GmClockSidePoint(const MathRect& rect, int side, float t) {
    ASSERT(rect.x1 >= rect.x0 && rect.y1 >= rect.y0);
    const float hw = (rect.x1 - rect.x0) * 0.5f, hh = (rect.y1 - rect.y0) * 0.5f;
    const float cx = rect.x0 + hw, cy = rect.y0 + hh;
    switch (side) {
    case 0: return {rect.x0, cy - hw / t};
    case 1: return {cx - hh * t, rect.y0};
    case 2: return {rect.x1, cy + hw / t};
    case 3: return {cx + hh * t, rect.y1};
    default: ASSERT_NO_CASE(side);
    }
    return {0, 0};
}

} // namespace

GmClock::GmClock(float seconds) : m_elapsedSeconds(0), m_rect{0, 0, 0, 0}, m_seconds(seconds) {
    m_dynaset = GrDynasetCreate(GM_CLOCK_FVF, 0);
    if (s_gmClockCount++ == 0) s_gmClockMaterial = GrMaterialCreateColorEx(&COLOUR, GM_CLOCK_MATERIAL_FLAGS, 0);
}

GmClock::~GmClock() {
    HandleClose(m_dynaset);
    ASSERT(s_gmClockCount);
    if (--s_gmClockCount == 0) {
        HandleClose(s_gmClockMaterial);
        s_gmClockMaterial = nullptr;
    }
}

HGrModel GmClock::CreateModel(const MathRect& rect) {
    m_rect = rect;
    Rebuild();
    HGrGeoset geoset = HandleCast<HGrGeoset>((HHandle)m_dynaset);
    HGrModel model = GrModelCreate(1, &geoset, &s_gmClockMaterial, nullptr, nullptr);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrModelSetCategory(model, GM_CLOCK_CATEGORY);
    return model;
}

void GmClock::SetTime(float elapsedSeconds, float seconds) {
    ASSERT(elapsedSeconds <= seconds);
    m_elapsedSeconds = elapsedSeconds;
    m_seconds = seconds;
    Rebuild();
}

bool GmClock::Advance(float dt) {
    const float elapsed = m_elapsedSeconds + dt;
    m_elapsedSeconds = elapsed < m_seconds ? elapsed : m_seconds;
    Rebuild();
    return m_seconds > m_elapsedSeconds;
}

HGrMaterial GmClock::Material() {
    return s_gmClockMaterial;
}

uint32_t GmClock::Count() {
    return s_gmClockCount;
}

void GmClock::Rebuild() {
    const float angle = m_elapsedSeconds / m_seconds * 2.0f * GM_CLOCK_PI;
    unsigned first = 0;
    // Why "not greater" ends the search: at the full turn, and when the duration is 0 (the angle is not a
    // number), no sector is left and the geometry stays as it was.
    while (first < GM_CLOCK_SECTOR_COUNT && !(GM_CLOCK_SECTORS[first].endAngle > angle)) ++first;
    if (first == GM_CLOCK_SECTOR_COUNT) return;
    const unsigned count = 3 * (GM_CLOCK_SECTOR_COUNT - first);
    const MathVec2 centre = {m_rect.x0 + (m_rect.x1 - m_rect.x0) * 0.5f, m_rect.y0 + (m_rect.y1 - m_rect.y0) * 0.5f};
    MathVec2 previous = GmClockSidePoint(m_rect, GM_CLOCK_SECTORS[first].side, std::tan(angle));
    unsigned n = 0;
    const auto put = [&](MathVec2 p) { m_vertices[n++] = {p.x, p.y, 0, 0xFFFFFFFF, 0.5f, 0.5f}; };
    for (unsigned row = first; row < GM_CLOCK_SECTOR_COUNT; ++row) {
        const MathVec2 next = GmClockSidePoint(m_rect, GM_CLOCK_SECTORS[row].side, GM_CLOCK_SECTORS[row].tangent);
        put(centre);
        put(previous);
        put(next);
        previous = next;
    }
    m_vertexCount = count;
    void* vertices = GrDynasetLockVertices(m_dynaset, count);
    std::memcpy(vertices, m_vertices, count * sizeof(GmClockVertex));
    const MathVec3 low = {m_rect.x0, m_rect.y0, 0}, high = {m_rect.x1, m_rect.y1, 0};
    GrDynasetUnlockVertices(m_dynaset, &low, &high);
}
