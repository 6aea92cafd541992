// GmClock.h: the countdown clock laid over an icon while a timer runs: a translucent dark pie over the share of
// a square that is still to run, shrinking clockwise from twelve o'clock. The clock owns its dynamic geometry
// and hands its caller one model that draws it; all clocks share one material. Frame coordinates grow upward.
// Game thread (an interactive context: the geometry is made at construction).
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrGeoset.h"

#include <cstdint>

// One vertex of the clock's geometry: position, colour (ARGB), texture coordinates; 24 bytes.
struct GmClockVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(GmClockVertex) == 24);

class GmClock {
public:
    static constexpr unsigned MAX_VERTICES = 15; // five triangles at the start
    static constexpr uint32_t COLOUR = 0xA0000000;

    explicit GmClock(float seconds); // the first clock makes the shared material
    ~GmClock();                      // the last clock closes it; close the model first
    GmClock(const GmClock&) = delete;
    GmClock& operator=(const GmClock&) = delete;

    // Stores rect (x1 >= x0 and y1 >= y0, asserted), rebuilds, and returns a new model (the caller's) that
    // draws the geometry with the shared material in draw category 6, its transform 0 the identity. Pass a
    // square: the pie's edges follow the angle only on one.
    HGrModel CreateModel(const MathRect& rect);
    // elapsedSeconds <= seconds (asserted; callers clamp).
    void SetTime(float elapsedSeconds, float seconds);
    // Adds dt, at most up to the duration; true while time is left.
    bool Advance(float dt);

    float Elapsed() const { return m_elapsedSeconds; }
    float Seconds() const { return m_seconds; }
    // The triangles of the last rebuild (a list of three vertices each), as written to the geometry.
    unsigned VertexCount() const { return m_vertexCount; }
    const GmClockVertex& Vertex(unsigned i) const { return m_vertices[i]; }
    // The shared material (null while no clock lives) and the number of live clocks.
    static HGrMaterial Material();
    static uint32_t Count();

private:
    void Rebuild();

    HGrDynaset m_dynaset;
    float m_elapsedSeconds;
    MathRect m_rect;
    float m_seconds;
    unsigned m_vertexCount = 0;
    GmClockVertex m_vertices[MAX_VERTICES] = {};
};
