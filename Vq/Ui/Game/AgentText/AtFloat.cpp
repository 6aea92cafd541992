// AtFloat.cpp: floating texts and numbers: a text control that rises and fades, and the model floaters (a
// number built from digit glyphs, a text drawn as a model) that follow motion splines for scale, opacity and
// height; all share one list in which a new floater moves sideways until it covers no earlier one.
#include "Vq/Ui/Game/AgentText/AtLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// ---- Tables

struct AtFloatRow {
    // fadeIn and fadeOut are fractions of the distance, not seconds. Advance divides by distance,
    // so it must not be 0.
    float distance, speed, fadeIn, fadeOut;
};
// Row 0 is the fast one: 50 units at 40 a second last 1.25 s. Row 1 takes 50 / 25 = 2 s.
constexpr AtFloatRow AT_FLOAT_ROWS[2] = {{50, 40, 0.05f, 0.5f}, {50, 25, 0.25f, 0.75f}};
constexpr float AT_FLOAT_START_Y = -15;
constexpr uint32_t AT_FLOAT_TEXT_STYLE = 0x184280, AT_NUMBER_NAME_STYLE = 0x184200;
constexpr uint32_t AT_TEXT_FLAGS = 16;
constexpr uint32_t AT_CHILD_TEXT = 2;
constexpr float AT_FLOAT_MARGIN = 4, AT_MODEL_MARGIN = 10;

// Keys stand in ascending time and number at least one: AtCurveEval searches by time, and
// AtSplineDuration reads the last key without a check.
struct AtCurve {
    const AtKey* keys;
    unsigned count;
    bool cubic;
};
constexpr AtKey AT_S0_SCALE[] = {{0, 0.757401f}};
// The first key must stay above 0, because AtModelFloat::Advance ends a floater whose opacity is
// exactly 0.
constexpr AtKey AT_S0_OPACITY[] = {{0, 0.001f},        {0.200865f, 0.37137f}, {0.424039f, 1},
                                   {0.837391f, 1},     {1.080876f, 0.37137f}, {1.25f, 0}};
constexpr AtKey AT_S0_HEIGHT[] = {{0, 42.102146f}, {1.25f, 150}};
constexpr AtKey AT_S1_SCALE[] = {{0, 0.757401f}, {0.07879f, 1.230104f}, {0.248886f, 0.88414f}};
constexpr AtKey AT_S1_OPACITY[] = {{0, 1}, {1.12f, 1}, {1.25f, 0}};
constexpr AtKey AT_S2_SCALE[] = {{0, 0.432134f}, {0.218691f, 0.757401f}};
constexpr AtKey AT_S2_HEIGHT[] = {{0, 22.102146f}};
#define AT_CURVE(keys, cubic) {keys, sizeof(keys) / sizeof(keys[0]), cubic}
// Rows are splines; columns are scale, opacity and height. Splines 0 and 1 share the height keys
// but not the path: after a quarter of the time the linear one is at 69.1, the cubic one at 64.0.
constexpr AtCurve AT_SPLINES[FLOATER_SPLINES][3] = {
    {AT_CURVE(AT_S0_SCALE, true), AT_CURVE(AT_S0_OPACITY, true), AT_CURVE(AT_S0_HEIGHT, false)},
    {AT_CURVE(AT_S1_SCALE, true), AT_CURVE(AT_S1_OPACITY, true), AT_CURVE(AT_S0_HEIGHT, true)},
    {AT_CURVE(AT_S2_SCALE, false), AT_CURVE(AT_S1_OPACITY, false), AT_CURVE(AT_S2_HEIGHT, false)},
};
#undef AT_CURVE

// The order is that of the index AtDigitMaterial picks, so the numbers must not be sorted.
constexpr uint32_t AT_DIGIT_FILES[5] = {265565, 265566, 265569, 265567, 265568};
constexpr uint32_t AT_DIGIT_MATERIAL_FLAGS = 0x20003e0, AT_DIGIT_SORT = 11, AT_TEXOP_BLEND = 7;
constexpr uint32_t AT_TEXTURE_FLAGS = 0x30;
constexpr unsigned AT_VERTEX_FORMAT = 257; // x, y, z, u, v
// The advance is half the glyph size, so neighbouring quads overlap by half.
constexpr float AT_GLYPH_ADVANCE = 16, AT_GLYPH_SIZE = 32, AT_NUMBER_HEIGHT = 52;
constexpr float AT_ICON_SIZE = 32, AT_ICON_GAP = 10, AT_ICON_GROWTH = 42;
constexpr int32_t AT_NUMBER_MAX = 99999;
constexpr uint32_t AT_GLYPH_MINUS = 10, AT_GLYPH_PLUS = 11;
constexpr uint32_t AT_ALLEGIANCE_HOSTILE = 3;
constexpr uint32_t AT_NAME_FRIEND = 0xFFFFFF00, AT_NAME_FOE = 0xFFFF8080;
constexpr float AT_MODEL_SCALE = 0.0025f;
constexpr float AT_FAR_DISTANCE_SQ = 3000000, AT_FAR_SHRINK = 0.3f, AT_NEAR_GROWTH = 1.1f, AT_MIN_FACTOR = 0.5f;
constexpr float AT_NUMBER_START_Y = -20;
constexpr float AT_TEXT_CELL = 32;

struct AtVertex {
    float x, y, z, u, v;
};
// The vertices go to GrGeosetCreate as raw memory, so padding would shift those after the first.
static_assert(sizeof(AtVertex) == 20);

// An intrusive list, oldest first, through the floaters' own links. left is the side of the latest
// Spread and flips at each call, so successive floaters part to alternate sides.
struct AtFloatList {
    AtFloat* head = nullptr;
    AtFloat* tail = nullptr;
    unsigned count = 0;
    bool left = false;
};
AtFloatList s_atFloats;
HGrMaterial s_atDigitMaterials[5];
HFrameImageList s_atSkillImages;

// The slot holds the derived object's address and is read back as an AtFloat, which works as long
// as AtFloat is the first base.
AtFloat* AtFloatObject(const FrameMsgHdr* hdr) {
    return hdr->param ? (AtFloat*)*hdr->param : nullptr;
}

// The comparisons are strict: rectangles that merely share an edge do not overlap, and one without
// area overlaps nothing. Spread relies on this when it sets a floater edge to edge with another.
bool AtFloatHits(const MathRect& a, const MathRect& b) {
    return std::min(a.x1, b.x1) > std::max(a.x0, b.x0) && std::min(a.y1, b.y1) > std::max(a.y0, b.y0);
}

// Ends a floater's life: hidden now, destroyed by the toolkit after this pass (never from inside the
// message that runs its motion).
void AtFloatFinish(AtFloat* floater) {
    // Unlinking does not wait for the destruction: it frees the place for Spread, and
    // AtFloatFrameProc passes updates to linked floaters only, so a late one is ignored.
    FrameUnsubscribeMsg(floater->m_frameId, FRAME_MSG_UPDATE);
    floater->Hide();
    floater->UnlinkFloat();
    FrameFadeOpacity(floater->m_frameId, 0, 0, 0, FRAME_FADE_DESTROY | FRAME_FADE_FROM_SOURCE);
}

// For kind 0 a positive value takes material 0; zero or less takes 4 from a live, non-hostile
// source and 3 otherwise, so an agent without a view counts as hostile. The handle is borrowed
// from the shared table, and the caller must not close it.
HGrMaterial AtDigitMaterial(uint32_t kind, int32_t value, uint32_t sourceAgent) {
    const AtCalls& calls = AtCallsGet();
    unsigned index;
    if (kind == 2) {
        index = 1;
    } else if (kind != 0) {
        index = 2;
    } else if (value > 0) {
        index = 0;
    } else {
        index = calls.avValidate(sourceAgent) && calls.avGetAllegiance(sourceAgent) != AT_ALLEGIANCE_HOSTILE ? 4 : 3;
    }
    return s_atDigitMaterials[index];
}

// v1 goes to the y0 edge, so the image's v runs against y. base is the quad's first vertex in the
// geoset: base 8 gives the indices 8, 9, 10 and 10, 9, 11, two triangles with the same winding.
void AtQuad(AtVertex* v, uint16_t* index, unsigned base, float x0, float x1, float y0, float y1, float u0,
            float v0, float u1, float v1) {
    v[0] = {x0, y0, 0, u0, v1};
    v[1] = {x1, y0, 0, u1, v1};
    v[2] = {x0, y1, 0, u0, v0};
    v[3] = {x1, y1, 0, u1, v0};
    const uint16_t order[6] = {0, 1, 2, 2, 1, 3};
    for (unsigned i = 0; i < 6; ++i) index[i] = (uint16_t)(base + order[i]);
}

// The record's text style on a frame; the toolkit's "default" style (all bits set) leaves the frame's own.
// Why: the word comes with a message, and the toolkit asserts on being handed that value.
void AtApplyTextStyle(uint32_t frameId, uint32_t style) {
    if ((int32_t)style != FRAME_TEXT_STYLE_DEFAULT) FrameSetTextStyle(frameId, (int32_t)style);
}

// The matrix is built on the world stack between a push and a pop, which leave the caller's
// transform as it was. A scale of 1 gives 0.0025 on each axis; at 0 or below the identity stays.
void AtSetModelScale(HGrModel model, float scale) {
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    const float s = AT_MODEL_SCALE * scale;
    const MathVec3 factor = {s, s, s};
    if (s > 0) GrTransformScale(GR_TRANSFORM_WORLD, &factor);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

} // namespace

// ---- Curves

float AtCurveEval(const AtKey* keys, unsigned count, float t, bool cubic) {
    if (!count) return 0;
    // Written as a negated >= so that a time that is no number also takes the first key's value.
    if (count == 1 || !(t >= keys[0].time)) return keys[0].value;
    if (t >= keys[count - 1].time) return keys[count - 1].value;
    // The segment by bisection: the last key at or before t among keys 0 .. count - 2. Why without a branch
    // per step: the curves are evaluated for every floater every frame, and the times fall anywhere.
    unsigned i = 0;
    // The wanted key stays within i .. i + n - 1. For spline 0's six opacity keys and t = 0.9, n =
    // 5 moves i to 2, n = 3 moves it to 3 and n = 2 leaves it: the segment is keys 3 to 4.
    for (unsigned n = count - 1; n > 1;) {
        const unsigned half = n / 2;
        i = keys[i + half].time <= t ? i + half : i;
        n -= half;
    }
    const float span = keys[i + 1].time - keys[i].time;
    const float u = span != 0 ? (t - keys[i].time) / span : 0;
    if (!cubic) return keys[i].value + u * (keys[i + 1].value - keys[i].value);
    // An end segment lacks an outer neighbour and uses its end key twice. The polynomial meets p1
    // at u = 0 and p2 at u = 1 but can overshoot between: half way between spline 0's two opacity
    // keys of 1 it gives about 1.08, hence the clamp in Advance.
    const float p0 = keys[i ? i - 1 : 0].value, p1 = keys[i].value, p2 = keys[i + 1].value;
    const float p3 = i + 2 < count ? keys[i + 2].value : p2;
    return p1 + u * ((p2 - p0) / 2) + u * u * (p0 + 2 * p2 - (p3 + 5 * p1) / 2) +
           u * u * u * ((p3 + 3 * p1 - p0 - 3 * p2) / 2);
}

float AtSplineEval(unsigned spline, unsigned curve, float t) {
    ASSERT(spline < FLOATER_SPLINES && curve < 3);
    const AtCurve& c = AT_SPLINES[spline][curve];
    return AtCurveEval(c.keys, c.count, t, c.cubic);
}

// The longest curve decides, and a shorter one holds its last value until then. Spline 2's scale
// ends at 0.218691, yet the spline lasts 1.25 s by its opacity.
float AtSplineDuration(unsigned spline) {
    ASSERT(spline < FLOATER_SPLINES);
    float duration = 0;
    for (const AtCurve& c : AT_SPLINES[spline]) duration = std::max(duration, c.keys[c.count - 1].time);
    return duration;
}

// The count includes the sign: -25 gives minus, 2, 5 and returns 3, while 0 is a bare digit.
// Entries past the count are not written.
unsigned AtNumberGlyphs(int32_t value, uint32_t glyphs[6]) {
    if (value == 0) {
        glyphs[0] = 0;
        return 1;
    }
    // Why: six quads hold a sign and five digits; larger magnitudes (and the one without a positive
    // counterpart) show the largest number that fits.
    const int32_t magnitude = value == INT_MIN ? AT_NUMBER_MAX : std::min(std::abs(value), AT_NUMBER_MAX);
    const unsigned n = magnitude <= 9 ? 2 : magnitude < 100 ? 3 : magnitude < 1000 ? 4 : magnitude < 10000 ? 5 : 6;
    glyphs[0] = value < 0 ? AT_GLYPH_MINUS : AT_GLYPH_PLUS;
    int32_t rest = magnitude;
    for (unsigned k = n - 1; k >= 1; --k) {
        glyphs[k] = (uint32_t)(rest % 10);
        rest /= 10;
    }
    return n;
}

// ---- The floats list

void AtFloatInitialize() {
    // The list is reset without touching its members, so no floater may be linked here. Existing
    // materials and the image list are kept, so a repeated call creates just what is lacking.
    s_atFloats = {};
    for (unsigned i = 0; i < 5; ++i) {
        if (s_atDigitMaterials[i]) continue;
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(AT_DIGIT_FILES[i], path);
        HGrTexture texture = GrTextureCreateFromFile(path, AT_TEXTURE_FLAGS);
        const uint32_t op = AT_TEXOP_BLEND;
        s_atDigitMaterials[i] = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, AT_DIGIT_MATERIAL_FLAGS, AT_DIGIT_SORT);
        if (texture) HandleClose(texture);
    }
    if (!s_atSkillImages) s_atSkillImages = AtCallsGet().iconCreateList();
}

// Floaters go before the shared handles, because a number's destructor gives its index back to the
// skill image list. One destroyed later finds that list null and skips this.
void AtFloatShutdown() {
    while (AtFloat* floater = s_atFloats.head) {
        const uint32_t frameId = floater->m_frameId;
        if (FrameIsValid(frameId) && !FrameIsDestroying(frameId)) FrameDestroy(frameId);
        // Why: an object whose frame is already going still leaves the list.
        if (s_atFloats.head == floater) floater->UnlinkFloat();
    }
    for (HGrMaterial& material : s_atDigitMaterials) {
        if (material) HandleClose(material);
        material = nullptr;
    }
    if (s_atSkillImages) HandleClose(s_atSkillImages);
    s_atSkillImages = nullptr;
}

// A floater that has finished, or a model text still waiting for its text, is not in the list and
// is not found.
AtFloat* AtFloatFind(uint32_t frameId) {
    for (AtFloat* f = s_atFloats.head; f; f = f->m_floatNext) {
        if (f->m_frameId == frameId) return f;
    }
    return nullptr;
}

unsigned AtFloatCount() {
    return s_atFloats.count;
}

// ---- AtFloat

AtFloat::AtFloat(uint32_t frameId, uint32_t agent) : AtBase(frameId, agent) {}

AtFloat::~AtFloat() {
    UnlinkFloat();
}

void AtFloat::LinkFloat() {
    if (m_linked) return;
    m_floatPrev = s_atFloats.tail;
    (s_atFloats.tail ? s_atFloats.tail->m_floatNext : s_atFloats.head) = this;
    s_atFloats.tail = this;
    ++s_atFloats.count;
    m_linked = true;
}

// A missing neighbour means an end of the list, where head or tail takes the change. A second call
// does nothing; AtFloatFinish followed by the destructor depends on that.
void AtFloat::UnlinkFloat() {
    if (!m_linked) return;
    (m_floatPrev ? m_floatPrev->m_floatNext : s_atFloats.head) = m_floatNext;
    (m_floatNext ? m_floatNext->m_floatPrev : s_atFloats.tail) = m_floatPrev;
    m_floatPrev = m_floatNext = nullptr;
    --s_atFloats.count;
    m_linked = false;
}

// m_rect must be current, hence the Layout before each call. The callers link the floater
// afterwards, so count does not include it yet.
void AtFloat::Spread(float margin) {
    s_atFloats.left = !s_atFloats.left;
    const float direction = s_atFloats.left ? -1.0f : 1.0f;
    bool moved = false;
    // Every move scans again from the start; a floater wider than the view cannot clear them all, so the
    // scan stops after as many moves as there are floaters.
    for (unsigned moves = 0; moves <= s_atFloats.count;) {
        const AtFloat* hit = nullptr;
        for (const AtFloat* f = s_atFloats.head; f && !hit; f = f->m_floatNext) {
            if (f != this && AtFloatHits(f->m_rect, m_rect)) hit = f;
        }
        if (!hit) break;
        // Moving left puts the right edge on the other's left edge: 100..140 against 120..160
        // shifts by -20 to 80..120. To the right the same distance is used, and the next scan
        // finds what is still covered.
        const float shift = direction * (m_rect.x1 - hit->m_rect.x0);
        if (shift == 0) break;
        // All four move together: the rectangle for the next scan, the position for Move, and the
        // offset so that later layouts keep the shift.
        m_offset.x += shift, m_rect.x0 += shift, m_rect.x1 += shift, m_position.x += shift;
        moved = true;
        ++moves;
    }
    // The margin is added once, after the last move and without a new scan; a floater that had
    // room at once gets none.
    if (moved) {
        const float shift = direction * margin;
        m_offset.x += shift, m_rect.x0 += shift, m_rect.x1 += shift, m_position.x += shift;
    }
    Move();
}

// The order matters: the child text has its content and style before the frame is laid out, and
// Layout gives the rectangle that Spread compares.
void AtFloat::Init(uintptr_t record) {
    const AtFloatCreate& create = *(const AtFloatCreate*)record;
    m_kind = create.kind;
    m_colour = create.colour;
    m_row = create.fast ? 0 : 1;
    m_offset.y = AT_FLOAT_START_Y;
    const uint32_t text = FrameCreate(m_frameId, AT_FLOAT_TEXT_STYLE, AT_CHILD_TEXT, CtlTextProc, 0, nullptr);
    if (text) {
        CtlTextSetColor(text, m_colour);
        if (create.text) CtlTextSetText(text, create.text);
        CtlTextSetTextFlags(text, AT_TEXT_FLAGS);
        AtApplyTextStyle(text, create.textStyle);
    }
    m_flags |= AT_FLAG_ABOVE_HEAD;
    if (Layout()) Move();
    Spread(AT_FLOAT_MARGIN);
    Hide();
    FrameSubscribeMsg(m_frameId, FRAME_MSG_UPDATE);
    LinkFloat();
    FrameEnable(m_frameId, 0);
}

void AtFloat::Advance(float seconds) {
    const AtFloatRow& row = AT_FLOAT_ROWS[m_row];
    m_offset.y += row.speed * seconds;
    // The offset doubles as the clock: the text lives while it rises from -15 to 35.
    const float travelled = m_offset.y - AT_FLOAT_START_Y;
    if (travelled > row.distance) {
        AtFloatFinish(this);
        return;
    }
    // In row 0, 0.5 units of travel give f = 0.01 and alpha 0.01 * 255 / 0.05 = 51; 30 units give
    // f = 0.6 and 0.4 * 255 / 0.5 = 204.
    const float f = travelled / row.distance;
    float alpha = 255;
    if (f < row.fadeIn) {
        alpha = std::round(f * 255 / row.fadeIn);
    } else if (f > row.fadeOut) {
        alpha = std::round((1 - f) * 255 / (1 - row.fadeOut));
    }
    // The top byte is replaced, so the alpha in the create record has no lasting effect. The clamp
    // precedes the cast because converting a negative float to an unsigned integer is undefined.
    m_colour = (m_colour & 0x00FFFFFF) | (uint32_t)std::clamp(alpha, 0.0f, 255.0f) << 24;
    if (const uint32_t text = FrameGetChild(m_frameId, AT_CHILD_TEXT)) CtlTextSetColor(text, m_colour);
    if (Layout()) Move();
}

void AtFloat::Measure(MathVec2* size) {
    *size = {0, 0};
    if (const uint32_t text = FrameGetChild(m_frameId, AT_CHILD_TEXT)) FrameGetPreferredSize(size, text);
}

// ---- AtModelFloat

AtModelFloat::~AtModelFloat() {
    if (m_model) HandleClose(m_model);
}

// The size follows m_factor, not the animated scale, so a number that swells keeps the same
// rectangle for the overlap test.
bool AtModelFloat::Layout() {
    if (!UpdateAnchor()) return false;
    SetSize(m_width * m_factor, m_height * m_factor);
    return true;
}

void AtModelFloat::Measure(MathVec2* size) {
    *size = {m_width * m_factor, m_height * m_factor};
}

// The last step of creation for both model kinds: width, height, starting offset and, if it could
// be built, the model must be set by then. The size factor is fixed here for the floater's life;
// later camera moves do not change it.
void AtModelFloat::Start() {
    const AtCalls& calls = AtCallsGet();
    if (m_model) AtSetModelScale(m_model, 1);
    const float uiScale = FrameGetUiScaleFactor();
    const float pref = (float)std::min(calls.floaterScalePref(), 100u);
    // The UI scale can shrink but not enlarge; the preference spans 0.7 to 1.5. UI scale 2 with
    // preference 50 gives 0.5 * (0.4 + 0.7) = 0.55.
    m_factor = (uiScale > 0 ? std::min(1 / uiScale, 1.0f) : 1.0f) * (pref / 100 * 0.8f + 0.7f);
    if (calls.avValidate(m_agent)) {
        const MathVec3 eye = calls.camEye(), at = calls.avGetPosition(m_agent);
        const float dx = eye.x - at.x, dy = eye.y - at.y, dz = eye.z - at.z;
        // Why: beyond the far distance a floater keeps 0.8 of its near size instead of shrinking on; a
        // position that is no number counts as far rather than making the size no number.
        float d2 = dx * dx + dy * dy + dz * dz;
        // A squared distance of 750000 is a quarter of the limit and gives 1.1 - 0.25 * 0.3 =
        // 1.025.
        d2 = d2 < AT_FAR_DISTANCE_SQ ? d2 : AT_FAR_DISTANCE_SQ;
        m_factor *= AT_NEAR_GROWTH - d2 / AT_FAR_DISTANCE_SQ * AT_FAR_SHRINK;
    }
    m_factor = std::max(m_factor, AT_MIN_FACTOR);
    m_flags |= AT_FLAG_THREE_QUARTERS;
    if (Layout()) Move();
    // A lone floater whose rectangle is still all zero is never reported by AtFloatHits, so Spread
    // would not part the two. The new one steps right by its own width plus the margin instead: 48
    // wide at factor 1 moves by 58.
    if (s_atFloats.count == 1 && s_atFloats.head != this) {
        const MathRect& r = s_atFloats.head->m_rect;
        if (r.x0 == 0 && r.y0 == 0 && r.x1 == 0 && r.y1 == 0) {
            const float shift = m_width * m_factor + AT_MODEL_MARGIN;
            m_offset.x += shift, m_rect.x0 += shift, m_rect.x1 += shift, m_position.x += shift;
            Move();
        } else {
            Spread(AT_MODEL_MARGIN);
        }
    } else if (s_atFloats.count) {
        Spread(AT_MODEL_MARGIN);
    }
    // Taken after the sideways move; Advance sets the height anew from it each time, so heights do
    // not add up.
    m_baseOffset = m_offset;
    Hide();
    FrameSubscribeMsg(m_frameId, FRAME_MSG_UPDATE);
    LinkFloat();
    FrameEnable(m_frameId, 0);
}

void AtModelFloat::Advance(float seconds) {
    // Why: a floater whose model could not be built has nothing to show and must not stay for ever.
    if (!m_model) {
        AtFloatFinish(this);
        return;
    }
    ASSERT(m_spline < FLOATER_SPLINES);
    m_time += seconds;
    const float rawScale = AtSplineEval(m_spline, 0, m_time), rawOpacity = AtSplineEval(m_spline, 1, m_time);
    // At exactly 1.25 s the opacity curves return their last key's 0, so the floater ends although
    // the time is not yet past the duration.
    if (m_time > AtSplineDuration(m_spline) || rawScale == 0 || rawOpacity == 0) {
        AtFloatFinish(this);
        return;
    }
    const float scale = std::max(rawScale * m_factor, 0.0f);
    m_opacity = std::clamp(rawOpacity, 0.0f, 1.0f);
    // Spline 0 at 0.625 s is half way, at 96.05; a number that starts at -20 with factor 1 then
    // stands at 76.05.
    m_offset.y = m_baseOffset.y + AtSplineEval(m_spline, 2, m_time) * m_factor;
    FrameSetOpacity(m_frameId, m_opacity);
    AtSetModelScale(m_model, scale);
    if (Layout()) Move();
}

// ---- AtModelNumber

AtModelNumber::~AtModelNumber() {
    // The index is -1 unless BuildModel took one, and the list is null once AtFloatShutdown has
    // run.
    if (m_skillImage >= 0 && s_atSkillImages) FrameImageListReleaseIndex(s_atSkillImages, (unsigned)m_skillImage);
}

// Runs once per object, as a second run would lose the held image index and model. For -25, three
// glyphs give width 48 and left -24, so the quads start at -24, -8 and 8.
void AtModelNumber::BuildModel(uint32_t sourceAgent) {
    ASSERT(m_skillImage == -1);
    uint32_t glyphs[6];
    const unsigned n = AtNumberGlyphs(m_value, glyphs);
    m_width = AT_GLYPH_ADVANCE * (float)n;
    m_height = AT_NUMBER_HEIGHT;
    const float left = -AT_GLYPH_ADVANCE / 2 * (float)n;
    AtVertex vertices[6 * 4];
    uint16_t indices[6 * 6];
    for (unsigned k = 0; k < n; ++k) {
        ASSERT(glyphs[k] < FLOATER_CHARACTERS);
        // The texture is a grid of four by four cells: the minus glyph, 10, lies in column 2, row
        // 2, so its corner is at 0.5, 0.5.
        const float u0 = (float)(glyphs[k] % 4) * 0.25f, v0 = (float)(glyphs[k] / 4) * 0.25f;
        const float x = left + AT_GLYPH_ADVANCE * (float)k;
        AtQuad(vertices + 4 * k, indices + 6 * k, 4 * k, x, x + AT_GLYPH_SIZE, 0, AT_GLYPH_SIZE, u0, v0, u0 + 0.25f,
               v0 + 0.25f);
    }
    HGrGeoset geosets[2] = {GrGeosetCreate(4 * n, AT_VERTEX_FORMAT, vertices, 6 * n, indices, 0), nullptr};
    // Slot 0 is borrowed from the shared table; slot 1, if filled below, is this method's own
    // handle. That is why the end closes the second alone.
    HGrMaterial materials[2] = {AtDigitMaterial(m_kind, m_value, sourceAgent), nullptr};
    unsigned count = 1;
    if (m_displayMode == 1 && m_icon && s_atSkillImages) {
        m_skillImage = (int32_t)FrameImageListAllocIndex(s_atSkillImages);
        AtCallsGet().iconSetImage(s_atSkillImages, (unsigned)m_skillImage, m_icon);
        MathVec2 dims = {1, 1}, pos = {0, 0};
        materials[1] = FrameImageListGetImage(s_atSkillImages, (unsigned)m_skillImage, &dims, &pos);
        AtVertex icon[4];
        uint16_t iconIndices[6];
        // For three glyphs this is 48 - 24 + 10 = 34, so the icon covers 34 to 66. It must be
        // computed before m_width grows by 42, the gap and the icon together.
        const float x = m_width - AT_GLYPH_ADVANCE / 2 * (float)n + AT_ICON_GAP;
        AtQuad(icon, iconIndices, 0, x, x + AT_ICON_SIZE, 0, AT_ICON_SIZE, pos.x, pos.y, pos.x + dims.x, pos.y + dims.y);
        geosets[1] = GrGeosetCreate(4, AT_VERTEX_FORMAT, icon, 6, iconIndices, 0);
        m_width += AT_ICON_GROWTH;
        count = 2;
    }
    // All or nothing: if the icon's geoset or material is lacking, the number is not shown without
    // it. m_model stays null and the first Advance ends the floater.
    if (geosets[0] && materials[0] && (count == 1 || (geosets[1] && materials[1])))
        m_model = GrModelCreate(count, geosets, materials, nullptr, nullptr);
    for (unsigned i = 0; i < 2; ++i) {
        if (geosets[i]) HandleClose(geosets[i]);
    }
    if (materials[1]) HandleClose(materials[1]);
}

void AtModelNumber::Init(uintptr_t record) {
    const AtNumberCreate& create = *(const AtNumberCreate*)record;
    m_kind = create.kind;
    m_icon = create.icon;
    m_displayMode = create.displayMode;
    m_value = create.value;
    m_offset.y = AT_NUMBER_START_Y;
    m_spline = m_value > 0 ? 0 : 1;
    // BuildModel reads the kind, value, icon and display mode, so they must be set first.
    BuildModel(create.sourceAgent);
    if (m_displayMode == 2 && m_icon) {
        const uint32_t text = FrameCreate(m_frameId, AT_NUMBER_NAME_STYLE, AT_CHILD_TEXT, CtlTextProc, 0, nullptr);
        if (text) {
            const AtCalls& calls = AtCallsGet();
            const bool friendly = calls.avValidate(create.sourceAgent) &&
                                  calls.avGetAllegiance(create.sourceAgent) != AT_ALLEGIANCE_HOSTILE;
            CtlTextSetColor(text, friendly ? AT_NAME_FRIEND : AT_NAME_FOE);
            if (create.skillNameText) CtlTextSetText(text, TextGet(create.skillNameText));
            CtlTextSetTextFlags(text, AT_TEXT_FLAGS);
            AtApplyTextStyle(text, create.textStyle);
            MathVec2 size;
            FrameGetPreferredSize(&size, text);
            // Centres the name on the number, so it needs m_width before the next line widens it:
            // a name 100 wide over a number 48 wide starts at -(100 - 48) / 2 = -26.
            FrameSetRect(text, {-(size.x - m_width) / 2, AT_NUMBER_START_Y}, size);
            m_width = std::max(m_width, size.x);
            m_height += size.y;
        }
    }
    Start();
}

// ---- AtModelText

void AtModelText::Init(uintptr_t record) {
    const AtModelTextCreate& create = *(const AtModelTextCreate*)record;
    m_kind = create.kind;
    m_sourceAgent = create.sourceAgent;
    m_colour = create.colour;
    m_textStyle = create.textStyle;
    m_value = 0;
    m_spline = 2;
    // Start waits for Decoded, since the size is unknown until the text arrives; until then the
    // floater is neither linked nor updated. Colour and style are stored first because Decoded
    // uses them.
    if (create.text) {
        FrameDecodeText(m_frameId, 0, TextGet(create.text));
    } else {
        LogMsg(LOG_ERROR, "AtModelText::Init: agent %u: a model text without text is not shown", m_agent);
    }
    Hide();
}

// Once a model exists, later messages are ignored. A null piece appends nothing and lets the
// latest one be tried again; an empty one stops at the length test.
void AtModelText::Decoded(const wchar* piece) {
    if (m_model) return;
    if (piece) {
        m_lastPiece = m_text.Count();
        for (const wchar* c = piece; *c; ++c) m_text.Add(*c);
    }
    // The text service hands the whole text in one piece: it is built at once.
    const unsigned length = m_text.Count() - m_lastPiece;
    if (!length) return;
    const wchar* text = m_text.Ptr() + m_lastPiece;
    // Set on the frame first, because both text calls below pass the default style.
    AtApplyTextStyle(m_frameId, m_textStyle);
    // One cell of 32 units per character in a single row: ten characters get a box of 320 by 32.
    // m_text holds no terminator, so the length goes along with the pointer.
    const MathRect box = {0, 0, AT_TEXT_CELL * (float)length, AT_TEXT_CELL};
    MathVec2 size;
    FrameMeasureText(&size, m_frameId, text, length, box, 0, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    TArray<HGrModel> models;
    FrameTextLayout(m_frameId, text, length, box, 0, FRAME_TEXT_STYLE_DEFAULT, 0, m_colour, nullptr, &models);
    // The handles in the array become this object's: the first is kept until the destructor closes
    // it, the others are closed at once.
    for (unsigned i = 0; i < models.Count(); ++i) {
        if (!m_model) {
            m_model = models[i];
        } else {
            HandleClose(models[i]);
        }
    }
    if (!m_model) return;
    m_width = size.x;
    m_height = size.y;
    Start();
}

// ---- Frame procedures

int32_t AtFloatFrameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    AtFloat* floater = AtFloatObject(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const uintptr_t record = msg ? *(const uintptr_t*)msg : 0;
        if (!record) {
            LogMsg(LOG_ERROR, "AtFloatFrameProc: frame %u made without a create record; it stays empty", hdr->frameId);
            FrameShow(hdr->frameId, 0);
            break;
        }
        // The object goes into the frame's slot before Init, so messages raised while Init runs
        // find it.
        floater = new AtFloat(hdr->frameId, ((const AtFloatCreate*)record)->agent);
        *hdr->param = (uintptr_t)floater;
        floater->Init(record);
        break;
    }
    case FRAME_MSG_DESTROY:
        // The slot is cleared before the delete, so a message sent during destruction finds no
        // half-destroyed object.
        if (floater) {
            *hdr->param = 0;
            delete floater;
        }
        break;
    case FRAME_MSG_MEASURE:
        if (floater) {
            const FrameMsgMeasure* measure = (const FrameMsgMeasure*)msg;
            if (measure->result) floater->Measure(measure->result);
            return 1;
        }
        break;
    case FRAME_MSG_UPDATE:
        // An unlinked floater has finished or still waits for its text, and its motion must not
        // run.
        if (floater && floater->m_linked) floater->Advance(((const FrameMsgUpdate*)msg)->smoothed);
        break;
    default:
        return AtBaseFrameProc(hdr, msg, result);
    }
    return FrameCallBaseProc(hdr, msg, result);
}

namespace {

// Shared by both model kinds: it makes the right type at creation and hands over the model for
// drawing. Measuring, updates and destruction go on to AtFloatFrameProc, where virtual calls reach
// the derived class.
template <class T, class Create>
int32_t AtModelFrameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result, const char* name) {
    T* floater = (T*)AtFloatObject(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const uintptr_t record = msg ? *(const uintptr_t*)msg : 0;
        if (!record) {
            LogMsg(LOG_ERROR, "%s: frame %u made without a create record; it stays empty", name, hdr->frameId);
            FrameShow(hdr->frameId, 0);
            return FrameCallBaseProc(hdr, msg, result);
        }
        floater = new T(hdr->frameId, ((const Create*)record)->agent);
        *hdr->param = (uintptr_t)floater;
        floater->Init(record);
        return FrameCallBaseProc(hdr, msg, result);
    }
    case FRAME_MSG_CONTENT:
        // The model is drawn in layer 8 alone, so the bit tested in the mask and the layer passed
        // on must stay the same number.
        if (floater && floater->m_model && (((const FrameMsgContent*)msg)->layerMask & (1u << 8)))
            FrameContentAddModels(hdr->frameId, 1, &floater->m_model, 8);
        return AtBaseFrameProc(hdr, msg, result);
    default:
        return AtFloatFrameProc(hdr, msg, result);
    }
}

} // namespace

int32_t AtModelNumberFrameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return AtModelFrameProc<AtModelNumber, AtNumberCreate>(hdr, msg, result, "AtModelNumberFrameProc");
}

int32_t AtModelTextFrameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // Handled ahead of the template, which does not know Decoded. With an empty slot the message
    // takes the ordinary path instead.
    if (hdr->msgId == FRAME_MSG_TEXT_DECODED && hdr->param && *hdr->param) {
        const FrameMsgTextDecoded* decoded = (const FrameMsgTextDecoded*)msg;
        ((AtModelText*)*hdr->param)->Decoded(decoded ? decoded->text : nullptr);
        return FrameCallBaseProc(hdr, msg, result);
    }
    return AtModelFrameProc<AtModelText, AtModelTextCreate>(hdr, msg, result, "AtModelTextFrameProc");
}
