// AvStreak.cpp: streaks: the class table, the ribbon's segments sampled along the emitter's curve and
// faded out behind it, and the list of running streaks.
#include "Vq/AgentView/AvStreak.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/RtlMath.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrTexture.h"
#include "Vq/AgentView/AvUtil.h"

#include <cmath>
#include <new>

namespace {

// When a streak starts, its row gives the create rate (segmentCount / duration), the fade rate
// (alpha / fadeTime) and the recolouring of the texture. With 128 segments over 2 s, alpha 192 and
// a fade time of 0.2 s, that is 64 segments and 960 alpha steps per second.
struct StreakClass {
    uint32_t segmentCount; // segments over the whole duration
    float fadeTime;        // seconds from the class alpha to 0
    uint32_t textureFile;  // 0: a plain colour texture
    int8_t hue;            // hundredths of a turn; negative n means n + 100
    int8_t saturation;     // factor 1 + value / 100
    int8_t value;          // factor 1 + value / 100
    uint8_t alpha;         // of a fresh segment
};

// Row 0 is empty: it has no segments, so it makes no streak.
const StreakClass s_streakClass[STREAK_CLASSES] = {
    {0, 0, 0, 0, 0, 0, 0},
    {128, 0.1f, 0, 0, -100, 100, 32},
    {128, 0.1f, 0, 0, -100, 100, 64},
    {128, 0.3f, 0, 19, 0, -10, 128},
    {128, 0.3f, 0, 6, 50, 10, 128},
    {128, 0.2f, 9192, 35, 10, 30, 192},
    {128, 0.2f, 9192, 0, 0, 0, 192},
    {128, 0.2f, 85014, 91, 4, -7, 192},
    {128, 0.2f, 85014, 39, 98, 0, 192},
    {128, 1.5f, 9192, -120, -120, -120, 200},
    {128, 0.5f, 0, 46, 20, 125, 100},
    {128, 1.0f, 9192, -2, 120, 120, 128},
    {128, 1.0f, 9192, 83, 100, 50, 128},
    {128, 1.0f, 9192, 33, 100, 50, 128},
    {128, 1.0f, 9192, 65, 100, 75, 128},
    {128, 1.0f, 9192, 0, 100, 75, 128},
    {128, 1.0f, 9192, 10, 100, 58, 128},
    {128, 1.0f, 9192, 40, 100, 58, 128},
    {128, 1.0f, 9192, 72, 42, 91, 128},
    {128, 1.0f, 9192, 50, 100, 78, 128},
    {128, 1.0f, 9192, 17, 43, 97, 128},
    {128, 1.0f, 9192, 3, 27, 71, 128},
};
static_assert(sizeof(s_streakClass) / sizeof(s_streakClass[0]) == STREAK_CLASSES);

constexpr uint32_t STREAK_POINT_ID = 0x5D820664;
constexpr float STREAK_FALLBACK_HALF = 5; // the fallback's vertical segment: action point 0, z - 5 to z + 5
constexpr uint32_t STREAK_FVF = 265;      // position, colour, one texture set
constexpr uint32_t STREAK_TEXTURE_FLAGS = 64;
constexpr uint32_t STREAK_PLAIN_COLOUR = 0xFFC04040;
constexpr uint32_t STREAK_TEXTURE_OP = 7, STREAK_LAYER_FLAGS = 66, STREAK_MATERIAL_FLAGS = 194;
constexpr unsigned STREAK_CATEGORY = 2;
constexpr unsigned STREAK_SLOT_VERTICES = 6;
constexpr float STREAK_U_STEP = 0.1f; // the texture repeats every ten segments
constexpr float STREAK_PI = 3.14159265f;

struct StreakVertex {
    float x, y, z;
    uint32_t colour; // only the alpha byte changes
    float u, v;
};
// Vertices are written through this struct straight into the locked buffer, so it must have no
// padding: 12 bytes of position, 4 of colour, 8 of texture coordinates.
static_assert(sizeof(StreakVertex) == 24);

// A segment's six vertices: (old B, old A, new A) and (old B, new A, new B).
enum : unsigned { SV_OLD_B = 0, SV_OLD_A = 1, SV_NEW_A = 2, SV_OLD_B2 = 3, SV_NEW_A2 = 4, SV_NEW_B = 5 };

// Point 0 becomes edge A of the ribbon and point 1 edge B. The fallback sets them below and above
// action point 0: z = 100 gives 95 and 105. After a return of 0 the points must not be used.
unsigned StreakPointsOfModel(HModel emitter, unsigned allowFallback, MathVec3 points[2]) {
    if (AvGetActionPoints(emitter, STREAK_POINT_ID, 2, points)) return 1;
    if (!allowFallback) return 0;
    MathVec3 p;
    if (!AvGetActionPoint(emitter, 0, &p)) return 0;
    points[0] = {p.x, p.y, p.z - STREAK_FALLBACK_HALF};
    points[1] = {p.x, p.y, p.z + STREAK_FALLBACK_HALF};
    return 1;
}

FAvStreakPoints s_streakPointSource = StreakPointsOfModel;

// Why: the emitter's points come from animated models and server-timed flights; a point that is not finite
// (the Parts name +infinity as "no position") would poison the bounds and the geometry, so any such point
// counts as no position.
bool StreakPointsValid(const MathVec3 points[2]) {
    for (unsigned i = 0; i < 2; ++i)
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y) || !std::isfinite(points[i].z))
            return false;
    return true;
}

uint8_t StreakAlphaOf(uint32_t colour) {
    return (uint8_t)(colour >> 24);
}
// alpha must be at most 255, as higher bits are shifted out; 192 gives 0xC0FFFFFF.
uint32_t StreakColour(unsigned alpha) {
    return ((uint32_t)alpha << 24) | 0x00FFFFFFu;
}

// A running streak keeps its segments in numbered slots of one dynamic geometry. Each frame Update
// first fades the slots, which frees the invisible ones, then adds the segments that have come
// due, taking free slots before it grows the geometry.
class CStreak : public CRefObject {
public:
    ~CStreak() override {
        HandleCloseIfValid(m_emitter);
        HandleCloseIfValid(m_geometry);
        HandleCloseIfValid(m_drawModel);
    }

    float m_age = 0;
    const StreakClass* m_class = nullptr;
    uint8_t m_alpha = 0;
    float m_createRate = 0;
    HGrDynaset m_geometry = nullptr;
    float m_fadeRate = 0;
    float m_fadeTime = 0;
    HGrModel m_drawModel = nullptr;
    // The two samples before the newest one; together the three shape the curve of new segments. A
    // segment without a head starts at m_current.
    MathVec3 m_previous[2] = {};
    MathVec3 m_current[2] = {};
    // Slot of the newest segment, which the next one joins; -1 before the first segment and once
    // the newest has faded out.
    int32_t m_head = -1;
    // The box starts inverted so that the first Extend sets both corners. It only grows, so it
    // still covers segments that have faded.
    MathVec3 m_boundMax = {-INFINITY, -INFINITY, -INFINITY};
    MathVec3 m_boundMin = {INFINITY, INFINITY, INFINITY};
    // Segments made since the start, faded ones included. It is measured against the target and
    // sets the texture position, so it must not drop when a slot is freed.
    uint32_t m_count = 0;
    HModel m_emitter = nullptr;
    // Slots the geometry holds, shown or free; it never shrinks, and stays at or below the class's
    // segmentCount.
    uint32_t m_slots = 0;

    bool Update(float elapsed);

private:
    void Extend(const MathVec3& p) {
        m_boundMax = {fmaxf(m_boundMax.x, p.x), fmaxf(m_boundMax.y, p.y), fmaxf(m_boundMax.z, p.z)};
        m_boundMin = {fminf(m_boundMin.x, p.x), fminf(m_boundMin.y, p.y), fminf(m_boundMin.z, p.z)};
    }
    // Fades every slot by drop and gathers the faded ones in the free-slot scratch; false while any shows.
    bool Fade(StreakVertex* vertices, unsigned drop);
    void BuildSegment(StreakVertex* slot, const StreakVertex* head, const MathVec3 newEdge[2], float t);
};

struct AvStreakState {
    TArray<CStreak*> running; // in start order, each holding the list's reference
    // Why a scratch filled again for each streak: slot indices belong to one streak's geometry.
    TArray<uint32_t> freeSlots;
};
AvStreakState s_streak;

// Adjoining segments hold separate copies of their shared edge. Both copies lose the same drop
// each frame, so the joint stays even without a look at the neighbour.
bool CStreak::Fade(StreakVertex* vertices, unsigned drop) {
    bool faded = true;
    for (uint32_t slot = 0; slot < m_slots; ++slot) {
        StreakVertex* v = vertices + slot * STREAK_SLOT_VERTICES;
        for (unsigned i : {SV_OLD_B, SV_OLD_A, SV_NEW_A, SV_NEW_B}) {
            const unsigned alpha = StreakAlphaOf(v[i].colour);
            // Without the clamp the unsigned subtraction would wrap: alpha 10 less a drop of 15
            // would come back as 251.
            v[i].colour = StreakColour(alpha > drop ? alpha - drop : 0);
        }
        v[SV_OLD_B2].colour = v[SV_OLD_B].colour;
        v[SV_NEW_A2].colour = v[SV_NEW_A].colour;
        // A segment's new edge is built at least as opaque as its old one and both lose the same
        // drop, so once the new edge is at 0 the whole segment is invisible.
        if (!StreakAlphaOf(v[SV_NEW_A].colour) && !StreakAlphaOf(v[SV_NEW_B].colour)) {
            s_streak.freeSlots.Add(slot);
            // A free slot may be overwritten by the next segment, so it cannot stay the head; the
            // next segment then starts afresh at m_current.
            if (m_head == (int32_t)slot) m_head = -1;
        } else {
            faded = false;
        }
    }
    return faded;
}

// With a head, the segment takes over that slot's new edge, faded alpha included, so the ribbon
// has no gap. Without one it starts at m_current with the full class alpha.
void CStreak::BuildSegment(StreakVertex* slot, const StreakVertex* head, const MathVec3 newEdge[2], float t) {
    StreakVertex oldA, oldB;
    if (head) {
        oldA = head[SV_NEW_A];
        oldB = head[SV_NEW_B];
    } else {
        oldA = {m_current[0].x, m_current[0].y, m_current[0].z, StreakColour(m_alpha), 0, 1};
        oldB = {m_current[1].x, m_current[1].y, m_current[1].z, StreakColour(m_alpha), 0, 0};
    }
    // m_count is still the number of segments before this one: after seven, u runs from 0.7 to
    // 0.8, and the next segment starts at 0.8.
    const float u0 = STREAK_U_STEP * (float)m_count, u1 = u0 + STREAK_U_STEP;
    oldA.u = oldB.u = u0;
    oldA.v = 1;
    oldB.v = 0;
    // Segments made in one frame climb from the head's faded alpha back to the class alpha, each
    // starting from the one before. From 160 towards 192 in four steps the alphas are 168, 180,
    // 189 and 192.
    auto toward = [&](const StreakVertex& old) {
        if (t >= 1) return (unsigned)m_alpha;
        const float a = (float)StreakAlphaOf(old.colour);
        return (unsigned)lroundf(a + ((float)m_alpha - a) * t);
    };
    const StreakVertex newA = {newEdge[0].x, newEdge[0].y, newEdge[0].z, StreakColour(toward(oldA)), u1, 1};
    const StreakVertex newB = {newEdge[1].x, newEdge[1].y, newEdge[1].z, StreakColour(toward(oldB)), u1, 0};
    slot[SV_OLD_B] = oldB;
    slot[SV_OLD_A] = oldA;
    slot[SV_NEW_A] = newA;
    slot[SV_OLD_B2] = oldB;
    slot[SV_NEW_A2] = newA;
    slot[SV_NEW_B] = newB;
}

bool CStreak::Update(float elapsed) {
    bool finished = true;
    // Emptied even when this streak has no slots yet, since it may still list slots of the streak
    // updated before.
    s_streak.freeSlots.Trim(0);
    StreakVertex* vertices = nullptr;
    if (m_slots) {
        // At 960 alpha steps per second a frame of 0.016 s gives 15.36, so a drop of 15.
        const unsigned drop = (unsigned)lroundf(fmaxf(0, elapsed * m_fadeRate));
        // The alphas are kept nowhere but in the vertices: Fade reads back what earlier frames
        // wrote.
        vertices = (StreakVertex*)GrDynasetLockVertices(m_geometry, m_slots * STREAK_SLOT_VERTICES);
        finished = Fade(vertices, drop);
    }
    if (!m_count) finished = false; // a streak does not end before its first segment
    m_age += elapsed;
    if (!(m_age >= 0.0f)) ASSERT_TEXT("m_age >= 0.0f");
    if (!(m_createRate >= 0.0f)) ASSERT_TEXT("m_createRate >= 0.0f");
    // Rounded down: 64 segments per second at age 0.26 s make 16. Once segmentCount is reached no
    // more are added and the streak only fades out.
    const uint32_t target = (uint32_t)fminf(m_createRate * m_age, (float)m_class->segmentCount);
    if (m_count < target) {
        // The fallback is allowed here whatever the creator chose, as allowFallback only decides
        // whether a streak may start. One started without it goes on at action point 0 if its two
        // points disappear.
        MathVec3 sample[2];
        if (!s_streakPointSource(m_emitter, 1, sample) || !StreakPointsValid(sample)) {
            // The emitter has no position any more: the streak ends at once, shown segments and all.
            if (vertices) GrDynasetUnlockVertices(m_geometry, &m_boundMin, &m_boundMax);
            return true;
        }
        // Overrules Fade: even when all old segments are gone, there are new ones to show.
        finished = false;
        // The loop extends the box by new edges only, so the very first edge has to be added here.
        if (!m_count) {
            Extend(m_current[0]);
            Extend(m_current[1]);
        }
        // Reached without a lock only while there are no slots. The loop unlocks before it grows
        // the geometry, so it must be entered with a lock held.
        if (!vertices) vertices = (StreakVertex*)GrDynasetLockVertices(m_geometry, 0);
        const uint32_t steps = target - m_count;
        for (uint32_t k = 1; k <= steps; ++k) {
            // With four segments due t is 0.25, 0.5, 0.75 and 1, which spreads the segments of a
            // slow frame along the curve.
            const float t = (float)k / (float)steps;
            uint32_t slot;
            if (s_streak.freeSlots.Count()) {
                slot = s_streak.freeSlots[s_streak.freeSlots.Count() - 1];
                s_streak.freeSlots.Trim(s_streak.freeSlots.Count() - 1);
            } else {
                // Growing takes an unlock and a new lock with a larger count, so pointers from the
                // old lock are no longer valid. That is why the head is kept as a slot index and
                // turned into a pointer only after this step.
                slot = m_slots++;
                GrDynasetUnlockVertices(m_geometry, &m_boundMin, &m_boundMax);
                vertices = (StreakVertex*)GrDynasetLockVertices(m_geometry, m_slots * STREAK_SLOT_VERTICES);
            }
            MathVec3 edge[2];
            for (unsigned i = 0; i < 2; ++i)
                MathCurvePoint(t, m_previous[i], m_current[i], sample[i], &edge[i]);
            const StreakVertex* head =
                m_head >= 0 ? vertices + (uint32_t)m_head * STREAK_SLOT_VERTICES : nullptr;
            BuildSegment(vertices + slot * STREAK_SLOT_VERTICES, head, edge, t);
            Extend(edge[0]);
            Extend(edge[1]);
            // Raised after BuildSegment, which reads it for the texture position.
            ++m_count;
            m_head = (int32_t)slot;
        }
        // The samples move on only in frames that made segments, so m_current stays the sample the
        // ribbon was last built towards.
        for (unsigned i = 0; i < 2; ++i) {
            m_previous[i] = m_current[i];
            m_current[i] = sample[i];
        }
    }
    if (vertices) GrDynasetUnlockVertices(m_geometry, &m_boundMin, &m_boundMax);
    return finished;
}

// The caller owns the returned handle and closes it.
HGrMaterial StreakMaterial(const StreakClass& row) {
    HGrTexture texture;
    if (row.textureFile) {
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(row.textureFile, path);
        texture = GrTextureCreateFromFile(path, STREAK_TEXTURE_FLAGS);
    } else {
        texture = GrTextureCreateColorEx(&STREAK_PLAIN_COLOUR, STREAK_TEXTURE_FLAGS);
    }
    // -2 becomes 98, that is 0.98 of a turn or about 6.16 radians.
    const int hue = row.hue < 0 ? row.hue + 100 : row.hue;
    GrTextureAdjustColor(texture, 0, 1, (float)hue * 2 * STREAK_PI / 100, 1 + row.saturation * 0.01f,
                         1 + row.value * 0.01f);
    const uint32_t op = STREAK_TEXTURE_OP, layerFlags = STREAK_LAYER_FLAGS;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, STREAK_MATERIAL_FLAGS, 0);
    HandleClose(texture);
    return material;
}

} // namespace

// Whatever can refuse a streak is checked before the first allocation, so the early returns have
// nothing to release. With noHandle a null result does not tell a started streak from a refused
// one.
HStreak AvStreakCreate(unsigned streakClass, HModel emitter, float duration, unsigned noHandle,
                       unsigned allowFallback) {
    // Why not an assertion: the class comes from the skill and effect tables, the duration from server
    // flight times and attack speeds.
    if (streakClass >= STREAK_CLASSES) {
        LogMsg(LOG_ERROR, "AvStreakCreate: class %u is past the %u streak classes; no streak", streakClass,
               STREAK_CLASSES);
        return nullptr;
    }
    // The negated comparison also refuses a duration that is not a number.
    if (!emitter || !(duration > 0)) return nullptr;
    const StreakClass& row = s_streakClass[streakClass];
    if (!row.segmentCount) return nullptr;
    if (duration >= 60.0f) {
        LogMsg(LOG_ERROR, "AvStreakCreate: duration %g s is 60 s or more; cut to %g s", (double)duration,
               (double)STREAK_MAX_DURATION);
        duration = STREAK_MAX_DURATION;
    }
    MathVec3 points[2];
    if (!s_streakPointSource(emitter, allowFallback, points) || !StreakPointsValid(points)) return nullptr;

    CStreak* streak = new CStreak;
    streak->m_class = &row;
    streak->m_alpha = row.alpha;
    streak->m_createRate = (float)row.segmentCount / duration;
    // Only row 0 has a fade time of 0, and it was turned away above for having no segments.
    streak->m_fadeRate = (float)row.alpha / row.fadeTime;
    streak->m_fadeTime = row.fadeTime;
    // The streak's own handle, closed by its destructor; the caller keeps and closes the one it
    // passed.
    streak->m_emitter = HandleCast<HModel>(HandleDuplicate(emitter));
    // There is no history yet, so both samples start at the same points.
    for (unsigned i = 0; i < 2; ++i) streak->m_previous[i] = streak->m_current[i] = points[i];
    streak->m_geometry = GrDynasetCreate(STREAK_FVF, 0);
    HGrMaterial material = StreakMaterial(row);
    HGrGeoset geoset = HandleCast<HGrGeoset>((HHandle)streak->m_geometry);
    streak->m_drawModel = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleClose(material);
    // The vertices hold the sampled points as they are, so no world transform may be added to
    // them.
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(streak->m_drawModel, 0);
    GrModelSetCategory(streak->m_drawModel, STREAK_CATEGORY);

    streak->IncRef(); // the running list's
    s_streak.running.Add(streak);
    if (noHandle) return nullptr;
    return HandleCast<HStreak>(HandleCreate(streak, "HStreak", 0, nullptr, nullptr));
}

// The list is compacted in place: kept never passes i, so no streak is overwritten before it was
// updated, and start order is preserved.
bool AvStreakUpdateAll(float elapsedSeconds, TArray<HGrModel>* drawList) {
    // Why: a frame time that is not a number or runs backwards would stop the age's clock for good.
    if (!(elapsedSeconds >= 0) || !std::isfinite(elapsedSeconds)) {
        LogMsg(LOG_ERROR, "AvStreakUpdateAll: frame time %g s; taken as 0", (double)elapsedSeconds);
        elapsedSeconds = 0;
    }
    const unsigned before = drawList->Count();
    unsigned kept = 0;
    for (unsigned i = 0; i < s_streak.running.Count(); ++i) {
        CStreak* streak = s_streak.running[i];
        // This gives up the list's reference only; a streak with an open HStreak lives on, but is
        // no longer updated or drawn.
        if (streak->Update(elapsedSeconds)) {
            streak->DecRef();
        } else {
            s_streak.running[kept++] = streak;
            drawList->Add(streak->m_drawModel);
        }
    }
    s_streak.running.Trim(kept);
    const unsigned added = drawList->Count() - before;
    // Only the models appended here get the camera. Ptr() is read after the last Add, which may
    // have moved the array.
    if (added) GrModelsSetCamera(added, drawList->Ptr() + before);
    return added != 0;
}

void AvStreakShutdown() {
    for (unsigned i = 0; i < s_streak.running.Count(); ++i) {
        CStreak* streak = s_streak.running[i];
        // The list's reference must be the last one, so that the DecRef below deletes the streak.
        if (streak->RefCount() != 1) ASSERT_TEXT("every HStreak closed before the shut-down");
        streak->DecRef();
    }
    s_streak.running.Clear();
    s_streak.freeSlots.Clear();
}

unsigned AvStreakGetCount() {
    return s_streak.running.Count();
}

AvStreakInfo AvStreakGetInfo(unsigned index) {
    if (index >= s_streak.running.Count()) return {nullptr, 0, 0};
    const CStreak* streak = s_streak.running[index];
    return {streak->m_geometry, streak->m_count, streak->m_slots};
}

void AvStreakSetPointSourceForTest(FAvStreakPoints source) {
    s_streakPointSource = source ? source : StreakPointsOfModel;
}
