// CompassCanvas.cpp: the compass canvas's strokes: drawing with the mouse, the knots sent in batches, other
// players' strokes replayed knot by knot, the path, and the per-frame geometry of Catmull-Rom ribbons.
#include "Vq/Ui/Game/Compass/CompassCanvas.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Vq/Ui/Game/Compass/CompassCanvasLocal.h"
#include "Vq/Ui/Game/Compass/CompassProject.h"
#include "Vq/Ui/UiArt.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// Keeps strokes as world points in one hash table and turns them into a single ribbon mesh each
// frame. Mouse input adds points to the local stroke and queues packed knots for sending, while
// remote knots and the path enter the same table under other sender ids. BuildStrokes drives the
// frame: it stores the centre and direction that projection reads, updates pings and flags,
// flushes knots, then runs CollectPoints and BuildGeometry. CollectPoints ages and projects the
// points into parallel arrays, which BuildGeometry reads by running offsets, so their counts must
// stay in step.
constexpr uint32_t COMPASS_CANVAS_MATERIAL_FLAGS = 0x020003E0;
constexpr unsigned COMPASS_CANVAS_CATEGORY = 6;
constexpr uint32_t COMPASS_STROKE_FVF = 0x109;
constexpr float COMPASS_KNOT_UNIT = 96.0f; // world units of one knot step
constexpr float COMPASS_STROKE_HALF_WIDTH = 1.92f;

// The stroke id fills the high half and the sender the low half, matching the first eight bytes of
// CompassStroke in little-endian memory. Sender 5 with stroke 2 gives 0x0000000200000005. The
// field order and this packing must change together.
uint64_t CompassStrokeKey(uint32_t senderId, uint32_t strokeId) {
    return (uint64_t)strokeId << 32 | senderId;
}

// A world coordinate as a knot coordinate: the nearest whole step of 96, kept within the knot's 16 bits.
int32_t CompassKnotCoord(float world) {
    // For example, 150 units are 1.5625 steps and round to 2. The range tests below are written
    // negated so that a NaN fails the first one and becomes -32768 instead of reaching the
    // rounding.
    const float steps = world / COMPASS_KNOT_UNIT;
    // Why: the knot has 16 bits a coordinate, and a value past int would be undefined to round.
    if (!(steps > -32768.0f)) return -32768;
    if (!(steps < 32767.0f)) return 32767;
    return MathRound(steps);
}

MathVec2 CompassNormal(MathVec2 v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    // A zero vector stays zero instead of dividing by zero; a ribbon section built from it has
    // both its vertices at the same point.
    return length > 0 ? MathVec2{v.x / length, v.y / length} : MathVec2{0, 0};
}

uint32_t CompassCanvasNow() {
    return CompassCanvasCallsGet().timeMs();
}

} // namespace

// ---- Life

CompassCanvas::CompassCanvas(uint32_t frameId, const MathRect& rect, HFrameImageList flagImages)
    : m_frameId(frameId), m_rect(rect) {
    m_strokes.Initialize(offsetof(CompassStroke, link), 8);
    m_freeIds.SetCapacity(COMPASS_FLAGS, 0);
    // Seeds the ids 7 down to 0. The test runs before the decrement, so 0 is included and the
    // unsigned counter still ends the loop. Fresh ids start at 8 and so do not collide with these.
    for (uint32_t id = 8; id-- > 0;) m_freeIds.Push(id);
    m_framePoints.SetChunk(32);
    m_intensities.SetChunk(64);
    m_colours.SetChunk(64);
    m_knotCounts.SetChunk(64);
    if (flagImages) m_flagImages = HandleCast<HFrameImageList>(HandleDuplicate((HHandle)flagImages));
    // Starting both clocks at the present keeps the first BuildStrokes from taking the whole time
    // since zero as elapsed.
    m_lastBuildTime = CompassCanvasNow();
    m_lastPointTime = m_lastBuildTime;

    m_dynaset = GrDynasetCreate(COMPASS_STROKE_FVF, 0);
    HGrTexture texture = GrTextureCreateFromFile(UiArtPath(50465).text, 0x10);
    const uint32_t op = 4, layerFlags = 0x1E2;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, COMPASS_CANVAS_MATERIAL_FLAGS, 4);
    HandleClose(texture);
    // This is the dynaset's own handle under another type, so it is not closed here. The dynaset
    // stays open until the destructor because BuildGeometry refills it every frame.
    HGrGeoset geometry = HandleCast<HGrGeoset>((HHandle)m_dynaset);
    m_strokeModel = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    HandleClose(material);
    GrModelSetCategory(m_strokeModel, COMPASS_CANVAS_CATEGORY);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    // Stroke vertices are built relative to the top of the square, and this translation adds y0
    // back.
    const MathVec3 lift = {0, rect.y0, 0};
    GrTransformTranslate(GR_TRANSFORM_WORLD, &lift);
    GrModelSetTransform(m_strokeModel, 0);

    // The icons of the flags already planted.
    const CompassCanvasCalls& calls = CompassCanvasCallsGet();
    const MapPoint party = calls.partyFlag();
    MapPoint planted[COMPASS_FLAGS] = {party};
    bool any[COMPASS_FLAGS] = {};
    any[0] = true;
    for (unsigned flag = 1; flag < COMPASS_FLAGS; ++flag) {
        // Flag 0 is the party's, so flag n belongs to hero n - 1. The first hero without an answer
        // ends the search and the flags after it stay unset.
        if (!calls.heroAgent(flag - 1, &planted[flag])) break;
        any[flag] = true;
    }
    for (unsigned flag = 0; flag < COMPASS_FLAGS; ++flag) {
        const MapPoint& p = planted[flag];
        // A non-finite coordinate means that the flag is not planted.
        if (!any[flag] || !std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        CompassFlagIcon& icon = m_flags[flag];
        icon.model = CreateFlagIcon(flag, false, &icon.image);
        icon.planted = true;
        icon.x = p.x;
        icon.y = p.y;
    }
}

CompassCanvas::~CompassCanvas() {
    while (m_pings.Count()) RemovePing(m_pings.Count() - 1);
    for (unsigned flag = 0; flag < COMPASS_FLAGS; ++flag) HandleCloseIfValid(m_flags[flag].model);
    HandleClose(m_strokeModel);
    HandleClose(m_dynaset);
    // Strokes are made with placement new in Mem memory, hence the explicit destructor call and
    // MemFree. The unlink comes first because the link lives inside the stroke. DeleteStroke would
    // also push ids into a list that is about to go.
    while (CompassStroke* stroke = m_strokes.Head()) {
        m_strokes.Unlink(stroke);
        stroke->~CompassStroke();
        MemFree(stroke);
    }
    HandleCloseIfValid(m_flagImages);
}

void CompassCanvas::SetRect(const MathRect& rect) {
    m_rect = rect;
}

void CompassCanvas::AddContent() {
    FrameContentAddModels(m_frameId, 1, &m_strokeModel, 4);
    for (unsigned i = 0; i < m_pings.Count(); ++i) {
        FrameContentAddModels(m_frameId, 1, &m_pings[i].ring, 8);
        FrameContentAddModels(m_frameId, 1, &m_pings[i].dot, 8);
    }
    for (const CompassFlagIcon& icon : m_flags) {
        if (icon.model) FrameContentAddModels(m_frameId, 1, &icon.model, 8);
    }
}

bool CompassCanvas::IsInside(MathVec2 point) const {
    const float w = m_rect.x1 - m_rect.x0, h = m_rect.y1 - m_rect.y0;
    // The negated test also rejects NaN sizes, and it keeps the divisions below away from zero.
    if (!(w > 0 && h > 0)) return false;
    // Both offsets are fractions of the square measured from its centre. In a 200 by 200 square
    // with y0 at 20, the point (150, 120) gives u = 0.25 and v = 0, so 0.0625 is compared with the
    // squared radius.
    const float u = point.x / w - 0.5f, v = (point.y - m_rect.y0) / h - 0.5f;
    return u * u + v * v < COMPASS_RADIUS_SQ;
}

MathVec2 CompassCanvas::ToWorld(MathVec2 point) const {
    const CompassCanvasCalls& calls = CompassCanvasCallsGet();
    const uint32_t focus = calls.avFocusAgent();
    // Without a valid focus agent the point is mapped around the world origin with a fixed
    // direction, so the caller still gets a result.
    if (!focus || !calls.avValidate(focus)) return CompassToWorld(point, {0, 0}, {1, 0}, m_rect);
    // The position is the agent's at this moment, while the direction is the one stored by the
    // last BuildStrokes.
    return CompassToWorld(point, calls.avPosition(focus), m_direction, m_rect);
}

// ---- Strokes

CompassStroke* CompassCanvas::Find(uint32_t senderId, uint32_t strokeId) const {
    return m_strokes.FindKey64(CompassStrokeKey(senderId, strokeId));
}

const CompassStroke* CompassCanvas::FindStroke(uint32_t senderId, uint32_t strokeId) const {
    return Find(senderId, strokeId);
}

unsigned CompassCanvas::StrokeCount() const {
    unsigned count = 0;
    // Walks the whole table and counts the player's own stroke and the path too, so they use up
    // part of the bound in AddRemoteKnots.
    for (const CompassStroke* s = m_strokes.Head(); s; s = m_strokes.Next(s)) ++count;
    return count;
}

CompassStroke* CompassCanvas::NewStroke(uint32_t senderId, uint32_t strokeId, uint32_t colour) {
    CompassStroke* stroke = new (MEM_ALLOC(sizeof(CompassStroke))) CompassStroke{senderId, strokeId, colour, {}, {}};
    stroke->points.SetChunk(16);
    // Adds without looking for an equal key, so callers must first make sure that the key is free.
    // The hash has to come from the same packed key that Find uses.
    m_strokes.Add(stroke, HashKey8(CompassStrokeKey(senderId, strokeId)));
    return stroke;
}

void CompassCanvas::DeleteStroke(CompassStroke* stroke) {
    // Only the player's own ids are recycled; the others were chosen by their sender. The id must
    // be read before the stroke is freed.
    if (stroke->senderId == 0) m_freeIds.Push(stroke->strokeId);
    m_strokes.Unlink(stroke);
    stroke->~CompassStroke();
    MemFree(stroke);
}

void CompassCanvas::QueueKnot(float x, float y) {
    // The mask on x stops a negative value's sign bits from overwriting y. For x = -96 and y = 192
    // the knots are -1 and 2, packed as 0x0002FFFF.
    const uint32_t knot = (uint32_t)CompassKnotCoord(y) << 16 | ((uint32_t)CompassKnotCoord(x) & 0xFFFF);
    m_outgoing.Add(knot);
}

void CompassCanvas::BeginStroke(MathVec2 point) {
    // FlushKnots sends the whole queue under m_localStrokeId, so a new id taken while knots wait
    // would claim the previous stroke's knots.
    if (m_outgoing.Count()) return;
    const uint32_t* freeId = m_freeIds.Pop();
    const uint32_t id = freeId ? *freeId : m_nextStrokeId++;
    // Why: an id still in use (a stroke of the same id that has not expired) is replaced, not doubled.
    if (CompassStroke* old = Find(0, id)) {
        // DeleteStroke is not used here because it would put the id on the free list just as the
        // new stroke takes it.
        m_strokes.Unlink(old);
        old->~CompassStroke();
        MemFree(old);
    }
    m_localStrokeId = id;
    CompassStroke* stroke = NewStroke(0, id, COMPASS_STROKE_WHITE);
    const MathVec2 world = ToWorld(point);
    // The first point anchors the stroke and the second is the loose end that follows the mouse.
    // Two points are also the least that CollectPoints passes on for drawing.
    stroke->points.Add({0, 0, world.x, world.y});
    stroke->points.Add({0, 0, world.x, world.y});
    m_lastPointTime = CompassCanvasNow();
    m_drawing = true;
}

void CompassCanvas::OnMouseMove(MathVec2 point) {
    if (!m_drawing) return;
    CompassStroke* stroke = Find(0, m_localStrokeId);
    // The points may all have expired while the button was held, and the stroke is deleted with
    // its last one.
    if (!stroke || !stroke->points.Count()) return;
    const MathVec2 world = ToWorld(point);
    const uint32_t now = CompassCanvasNow();
    // The signed difference stays right when the millisecond clock wraps. With moves 10, 20 and 30
    // ms after the last knot, the first two only shift the loose end and the third adds a point.
    // At the point limit the end keeps moving but nothing is added or queued.
    if ((int32_t)(now - m_lastPointTime) > (int32_t)COMPASS_KNOT_STEP_MS &&
        stroke->points.Count() < COMPASS_STROKE_POINTS_MAX) {
        m_lastPointTime = now;
        // The start is queued only together with the first timed knot, so a plain click queues a
        // single knot, which OnMouseUp depends on. This must run before the Add below changes the
        // count.
        if (!m_outgoing.Count() && stroke->points.Count() == 2) QueueKnot(stroke->points[0].x, stroke->points[0].y);
        stroke->points.Add({0, 0, world.x, world.y});
        QueueKnot(world.x, world.y);
    } else {
        CompassStrokePoint* last = stroke->points.Top();
        last->x = world.x;
        last->y = world.y;
    }
}

void CompassCanvas::OnMouseUp(MathVec2 point) {
    if (!m_drawing) return;
    // Cleared before the early return, so a stroke that expired during the drag does not leave the
    // canvas drawing.
    m_drawing = false;
    CompassStroke* stroke = Find(0, m_localStrokeId);
    if (!stroke || !stroke->points.Count()) return;
    const MathVec2 world = ToWorld(point);
    CompassStrokePoint* last = stroke->points.Top();
    last->x = world.x;
    last->y = world.y;
    QueueKnot(world.x, world.y);
    // A click without a timed knot becomes a ping. Its one knot stays queued and goes out at the
    // next flush, where AddRemoteKnots on a receiving canvas reads a lone knot of an unknown
    // stroke as a ping as well.
    if (stroke->points.Count() < 3 && m_outgoing.Count() == 1) {
        AddPing(world, COMPASS_PING_RED);
        DeleteStroke(stroke);
    }
}

void CompassCanvas::AddRemoteKnots(uint32_t senderId, uint32_t strokeId, unsigned count, const int32_t* knotXY) {
    if (count > COMPASS_MSG_KNOTS) {
        LogMsg(LOG_ERROR, "CompassCanvas::AddRemoteKnots: %u knots from sender %u, more than %u; dropped", count,
               senderId, COMPASS_MSG_KNOTS);
        return;
    }
    if (!count) return;
    // An existing stroke is extended, even by a single knot; the ping and the stroke bound concern
    // only strokes not yet in the table.
    CompassStroke* stroke = Find(senderId, strokeId);
    if (!stroke) {
        if (count == 1) {
            AddPing({knotXY[0] * COMPASS_KNOT_UNIT, knotXY[1] * COMPASS_KNOT_UNIT}, COMPASS_PING_RED);
            return;
        }
        if (StrokeCount() >= COMPASS_STROKES_MAX) {
            // Logged once for the life of the canvas, so a stream of refused strokes does not
            // flood the log.
            if (!m_remoteDropLogged) {
                LogMsg(LOG_ERROR, "CompassCanvas::AddRemoteKnots: %u strokes shown already; new ones are dropped",
                       COMPASS_STROKES_MAX);
                m_remoteDropLogged = true;
            }
            return;
        }
        stroke = NewStroke(senderId, strokeId, COMPASS_STROKE_WHITE);
    }
    // The batch is taken whole or not at all: with 1020 points present, 4 more fit and 5 are
    // dropped.
    if (stroke->points.Count() + count > COMPASS_STROKE_POINTS_MAX) {
        LogMsg(LOG_ERROR, "CompassCanvas::AddRemoteKnots: stroke %u of sender %u would pass %u points; knots dropped",
               strokeId, senderId, COMPASS_STROKE_POINTS_MAX);
        return;
    }
    uint32_t t = CompassCanvasNow();
    for (unsigned i = 0; i < count; ++i) {
        // Each batch is timed from its arrival. Knots that arrive at 1000 appear at 1025, 1050 and
        // so on, and a full batch of 16 ends at 1400. Their age also starts at arrival, so the
        // wait to appear counts towards their lifetime.
        t += COMPASS_KNOT_STEP_MS;
        stroke->points.Add({t, 0, knotXY[2 * i] * COMPASS_KNOT_UNIT, knotXY[2 * i + 1] * COMPASS_KNOT_UNIT});
    }
}

void CompassCanvas::SetPath(unsigned count, const MathVec2* points) {
    // The old path must go first, because NewStroke would add a second entry with the same key. A
    // count of 0 leaves an empty stroke, which the next CollectPoints deletes.
    if (CompassStroke* old = Find(COMPASS_SENDER_PATH, COMPASS_SENDER_PATH)) DeleteStroke(old);
    if (count > COMPASS_STROKE_POINTS_MAX) {
        LogMsg(LOG_ERROR, "CompassCanvas::SetPath: %u points, more than %u; the first %u shown", count,
               COMPASS_STROKE_POINTS_MAX, COMPASS_STROKE_POINTS_MAX);
        count = COMPASS_STROKE_POINTS_MAX;
    }
    CompassStroke* stroke = NewStroke(COMPASS_SENDER_PATH, COMPASS_SENDER_PATH, COMPASS_PATH_COLOUR);
    // The path's sender id is not 0, so CollectPoints checks its appear time; the present time
    // makes the whole path visible at once.
    const uint32_t now = CompassCanvasNow();
    for (unsigned i = 0; i < count; ++i) stroke->points.Add({now, 0, points[i].x, points[i].y});
}

void CompassCanvas::FlushKnots(uint32_t elapsed) {
    // Subtracting only while the countdown is the larger keeps the unsigned value from wrapping;
    // equality already flushes.
    if (m_flushCountdown > elapsed) {
        m_flushCountdown -= elapsed;
        return;
    }
    m_flushCountdown = COMPASS_KNOT_FLUSH_MS - m_flushCountdown;
    // More than one message's knots (a long, fast drag between two flushes) go out as several messages.
    const CompassCanvasCalls& calls = CompassCanvasCallsGet();
    // For example, 40 waiting knots go out as 16, 16 and 8, and an empty queue sends nothing.
    for (unsigned first = 0; first < m_outgoing.Count(); first += COMPASS_MSG_KNOTS) {
        const unsigned count = std::min(COMPASS_MSG_KNOTS, m_outgoing.Count() - first);
        calls.sendDraw(m_localStrokeId, count, m_outgoing.Ptr() + first);
    }
    m_outgoing.Clear();
}

bool CompassCanvas::ProjectStrokePoint(MathVec2 world, MathVec2* out) const {
    return CompassToCompass(world, m_centre, m_direction, COMPASS_STROKE_RADIUS, m_rect, out);
}

void CompassCanvas::CollectPoints(float dt, uint32_t now) {
    // Why Trim, not Clear: these are refilled every frame; keeping their blocks spares a regrowth each frame.
    m_framePoints.Trim(0);
    m_intensities.Trim(0);
    m_colours.Trim(0);
    m_knotCounts.Trim(0);
    for (CompassStroke* stroke = m_strokes.Head(); stroke;) {
        // Read in advance, because the stroke may be deleted at the end of this pass.
        CompassStroke* next = m_strokes.Next(stroke);
        TArray<CompassStrokePoint>& points = stroke->points;
        unsigned contributed = 0;
        // The index advances only past a point that is kept; after a removal the same index holds
        // the next point.
        for (unsigned i = 0; i < points.Count();) {
            CompassStrokePoint& p = points[i];
            p.age += dt;
            if (p.age > COMPASS_STROKE_SECONDS) {
                // Points age in order, so this is the first one; later ones move up.
                std::memmove(&points[i], &points[i] + 1, (points.Count() - i - 1) * sizeof(CompassStrokePoint));
                points.Trim(points.Count() - 1);
                continue;
            }
            MathVec2 at;
            ProjectStrokePoint({p.x, p.y}, &at);
            // The difference is taken as signed so that a point already due comes out negative,
            // also across a clock wrap.
            const int32_t ahead = (int32_t)(p.appearTime - now);
            float intensity;
            if (stroke->senderId != 0 && ahead > 0) {
                // A remote point fades in during the last step before its time: 10 ms ahead gives
                // 0.6, while 50 ms ahead gives -1, which is stored as 0 below.
                intensity = 1.0f - (float)ahead / COMPASS_KNOT_STEP_MS;
            } else {
                const float fade = p.age / COMPASS_STROKE_SECONDS;
                // The fade is slow at first and quick at the end: 0.75 at 2.5 seconds and 0.36 at
                // 4.
                intensity = 1.0f - fade * fade;
            }
            m_framePoints.Add(at);
            m_intensities.Add(intensity < 0 ? 0 : intensity);
            ++contributed;
            ++i;
        }
        // One point makes no ribbon, so its entries are taken back; left in, they would shift
        // every later stroke's offset in BuildGeometry. The stroke itself stays in the table.
        if (contributed == 1) {
            m_framePoints.Trim(m_framePoints.Count() - 1);
            m_intensities.Trim(m_intensities.Count() - 1);
        } else if (contributed >= 2) {
            m_colours.Add(stroke->colour);
            m_knotCounts.Add(contributed);
        }
        if (!points.Count()) DeleteStroke(stroke);
        stroke = next;
    }
}

void CompassCanvas::BuildGeometry() {
    ASSERT(m_intensities.Count() == m_framePoints.Count());
    // A stroke of n points makes 4n - 3 sections of two vertices, with a quad between neighbouring sections, so
    // the frame's counts are known before anything is written: the arrays are sized once (their blocks kept
    // from frame to frame) and filled in place, not grown an element at a time.
    // Why: indices are 16-bit; a stroke whose ribbon would pass that waits for a later frame, as do the rest.
    unsigned strokes = 0, vertexTotal = 0, indexTotal = 0;
    for (; strokes < m_knotCounts.Count(); ++strokes) {
        ASSERT(m_knotCounts[strokes] >= 2);
        // Each knot gives one section and each gap between knots three more: 3 knots make 9
        // sections, 18 vertices and 48 indices.
        const unsigned sections = 4 * m_knotCounts[strokes] - 3;
        if (vertexTotal + 2 * sections > COMPASS_VERTICES_MAX) break;
        vertexTotal += 2 * sections;
        indexTotal += 6 * (sections - 1);
    }
    m_vertices.SetCount(vertexTotal);
    m_indices.SetCount(indexTotal);
    // Taken after SetCount, since resizing may move the blocks.
    CompassVertex* vertex = m_vertices.Ptr();
    uint16_t* index = m_indices.Ptr();
    const float w = m_rect.x1 - m_rect.x0, h = m_rect.y1 - m_rect.y0;
    // The middle of the square without y0, which the model's translation adds.
    const MathVec2 mid = {w / 2, h / 2};
    const float limit = COMPASS_STROKE_RADIUS * w;
    unsigned first = 0; // the stroke's first frame point
    unsigned base = 0;
    // The offset must advance before s does, because it adds the count of the stroke just
    // finished.
    for (unsigned s = 0; s < strokes; first += m_knotCounts[s], ++s) {
        const unsigned n = m_knotCounts[s];
        const MathVec2* k = m_framePoints.Ptr() + first;
        MathVec2 previous = {0, 0};
        bool firstSection = true;
        const auto emit = [&](MathVec2 p, MathVec2 tangent, uint32_t colour, float v) {
            tangent = CompassNormal(tangent);
            // Where the curve turns back, the tangent reverses and the two edges would swap sides,
            // crossing the quad. Flipping it against the previous section keeps each edge on its
            // side. The first section compares with zero and is not flipped.
            if (tangent.x * previous.x + tangent.y * previous.y < 0) tangent = {-tangent.x, -tangent.y};
            previous = tangent;
            // The tangent turned by a right angle: (1, 0) gives (0, 1.92), so the ribbon is 3.84
            // units wide.
            const MathVec2 side = {-tangent.y * COMPASS_STROKE_HALF_WIDTH, tangent.x * COMPASS_STROKE_HALF_WIDTH};
            *vertex++ = {p.x - side.x, p.y - side.y, 0, colour, 0, v};
            *vertex++ = {p.x + side.x, p.y + side.y, 0, colour, 0.5f, v};
            if (firstSection) {
                firstSection = false;
                return;
            }
            // Here base is the previous section's first vertex, so b and b + 1 are its edges and b
            // + 2 and b + 3 those just written. The first section of a stroke has no predecessor
            // and adds no quad.
            const uint16_t b = (uint16_t)base;
            *index++ = b;
            *index++ = (uint16_t)(b + 2);
            *index++ = (uint16_t)(b + 1);
            *index++ = (uint16_t)(b + 1);
            *index++ = (uint16_t)(b + 2);
            *index++ = (uint16_t)(b + 3);
            base += 2;
        };
        for (unsigned i = 0; i < n; ++i) {
            const unsigned alpha = MathFloorUnsigned(std::clamp(m_intensities[first + i], 0.0f, 1.0f) * 255);
            // The stroke colour's own alpha is replaced by the point's intensity; 0.5 becomes 127.
            const uint32_t colour = (m_colours[s] & 0xFFFFFF) | alpha << 24;
            // Missing neighbours repeat the nearest knot: in a stroke of two knots the first
            // segment has p0 equal to p1 and p3 equal to p2.
            const MathVec2 p0 = k[i ? i - 1 : i], p1 = k[i], p2 = k[i + 1 < n ? i + 1 : i];
            const MathVec2 p3 = i + 2 < n ? k[i + 2] : p2;
            // k3, k2 and k1 are the cubic, square and linear coefficients of the Catmull-Rom
            // segment, with p1 as the constant. At t = 0 the polynomial gives p1 and at t = 1
            // their sum is p2, so neighbouring segments meet.
            const MathVec2 k3 = {(3 * p1.x + p3.x - p0.x - 3 * p2.x) * 0.5f, (3 * p1.y + p3.y - p0.y - 3 * p2.y) * 0.5f};
            const MathVec2 k2 = {2 * p2.x + p0.x - (5 * p1.x + p3.x) * 0.5f, 2 * p2.y + p0.y - (5 * p1.y + p3.y) * 0.5f};
            const MathVec2 k1 = {(p2.x - p0.x) * 0.5f, (p2.y - p0.y) * 0.5f};
            emit(p1, k1, colour, i == 0 ? 0.0f : (i == n - 1 ? 0.5f : 0.25f));
            if (i + 1 >= n) continue;
            for (float t : {0.25f, 0.5f, 0.75f}) {
                MathVec2 p = {((k3.x * t + k2.x) * t + k1.x) * t + p1.x, ((k3.y * t + k2.y) * t + k1.y) * t + p1.y};
                const MathVec2 off = {p.x - mid.x, p.y - mid.y};
                const float length = std::sqrt(off.x * off.x + off.y * off.y);
                // The curve can bulge past the disc between two knots inside it, so such a point
                // is pulled back along its line from the middle. The length is above the limit
                // here, so the division is not by zero.
                if (length > limit) p = {mid.x + off.x / length * limit, mid.y + off.y / length * limit};
                // The derivative of the same polynomial, taken before the pull to the rim, so the
                // ribbon keeps the curve's direction.
                const MathVec2 tangent = {3 * k3.x * t * t + 2 * k2.x * t + k1.x, 3 * k3.y * t * t + 2 * k2.y * t + k1.y};
                emit(p, tangent, colour, 0.25f);
            }
        }
        // Inside a stroke base moves once per gap between sections, so it ends on the last
        // section. Two knots make 5 sections: 4 moves of 2 and this one give 10, the next stroke's
        // first vertex.
        base += 2;
    }
    ASSERT(vertex == m_vertices.Ptr() + vertexTotal && index == m_indices.Ptr() + indexTotal);
    const unsigned vertexCount = vertexTotal, indexCount = indexTotal;
    void* vertices = GrDynasetLockVertices(m_dynaset, vertexCount);
    // The lock runs for an empty frame too, and only the copy is skipped, as an empty array may
    // have no block to copy from.
    if (vertexCount) std::memcpy(vertices, m_vertices.Ptr(), vertexCount * sizeof(CompassVertex));
    const MathVec3 zero = {0, 0, 0}, high = {256, 256, 256};
    GrDynasetUnlockVertices(m_dynaset, &zero, m_framePoints.Count() ? &high : &zero);
    uint16_t* indices = GrDynasetLockIndices(m_dynaset, indexCount);
    if (indexCount) std::memcpy(indices, m_indices.Ptr(), indexCount * sizeof(uint16_t));
    GrDynasetUnlockIndices(m_dynaset);
}

void CompassCanvas::BuildStrokes(MathVec2 centre, MathVec2 r) {
    // Stored before anything else, because CollectPoints projects with both values.
    m_centre = centre;
    m_direction = r;
    const uint32_t now = CompassCanvasNow();
    // Unsigned subtraction gives the right interval even when the clock has wrapped since the last
    // build.
    const uint32_t elapsed = now - m_lastBuildTime;
    const float dt = (float)elapsed / 1000.0f;
    UpdatePings(dt);
    PlaceFlagIcons();
    FlushKnots(elapsed);
    m_lastBuildTime = now;
    CollectPoints(dt, now);
    BuildGeometry();
}
