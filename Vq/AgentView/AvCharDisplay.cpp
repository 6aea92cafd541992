// AvCharDisplay.cpp: what a character view gives the picture and the interface: the name colour and the
// ring's colour, the name tag, the ray test of picking, and the render step with the model's animation, the
// floating health bar and the target pointer.
#include "Vq/AgentView/AvChar.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrMath.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Text/Text.h"
#include "Vq/AgentView/AvManager.h"
#include "Vq/AgentView/AvMap.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/AgentView/AvUtil.h"
#include "Vq/Const/ConstChar.h"

#include <algorithm>
#include <cmath>

using namespace IAgentView;

namespace {

// Name colours.
constexpr uint32_t DISPLAY_NAME_DEAD = 0xFFA0A0A0, DISPLAY_NAME_HOSTILE = 0xFFFF0000, DISPLAY_NAME_ALLEGIANCE_6 = 0xFFA0FF00,
                   DISPLAY_NAME_OTHER = 0xFF00FF00;
constexpr uint32_t DISPLAY_NAME_OUTPOST_OWN = 0xFF40FF40, DISPLAY_NAME_OUTPOST_ALONE = 0xFF9BBEFF, DISPLAY_NAME_OUTPOST_GROUP = 0xFF6060FF;
constexpr uint32_t DISPLAY_MISSION_FLAG_TEAM_COLOURS = 0x40000;
constexpr uint32_t DISPLAY_TEAM_COLOUR_LAST = 7;
constexpr uint32_t DISPLAY_ALLEGIANCE_HOSTILE = 3, DISPLAY_ALLEGIANCE_6 = 6;
constexpr uint32_t DISPLAY_RING_ALPHA_HIGHLIGHTED = 192, DISPLAY_RING_ALPHA = 96, DISPLAY_TAG_PROXIMITY_ALPHA = 192;

// Texts of the name.
constexpr unsigned DISPLAY_TEXT_NAME_TAG = 2067, DISPLAY_TEXT_NAME_TAG_OWN_GUILD = 2068, DISPLAY_TEXT_NAME_TAG_ALLIANCE = 32577,
                   DISPLAY_TEXT_NAME_DEAD = 2027;
constexpr unsigned DISPLAY_CHAR_APPEARANCE_SEX_SLOT = 6;

// Hit cylinder tops: a fraction of the height above the feet.
constexpr float DISPLAY_HIT_TOP_ALIVE = 0.8f, DISPLAY_HIT_TOP_DEAD = 0.2f;

// Render.
constexpr float DISPLAY_STEP_LIMIT = 10000; // seconds of sequence time one render may step
// One of these flags is enough both to show the bar at full health, in Render, and to choose the
// larger second style, in DrawHealthBar.
constexpr uint32_t DISPLAY_BAR_FLAGS = AV_FLAG_TARGETED | AV_FLAG_HIGHLIGHTED | AV_FLAG_EMPHASISED;
constexpr float DISPLAY_BAR_NEAR = 100, DISPLAY_BAR_FAR = 3000;
constexpr uint32_t DISPLAY_FILE_NO_SHADOW = 0x20;    // model file flag
constexpr uint32_t DISPLAY_STATUS_NO_SHADOW = 0x1000; // status bit
// Z falls going up, so these are subtracted. A styled bar spans about 12.6 to 19.4 units over the
// head (16 plus or minus 1.5 * 2.25), and the bobbing pointer's origin stays between 26.5 and
// 31.5, above it.
constexpr float DISPLAY_BAR_RAISE = 16, DISPLAY_POINTER_RAISE = 29, DISPLAY_POINTER_BOB = 2.5f;
constexpr float DISPLAY_BAR_SCALE_STYLED = 2.25f, DISPLAY_POINTER_SCALE = 1.5f;

// Bar geometry: 27 units wide, 3 high; texture rows of 32 texels in a 128-texel picture, 252 texels wide in
// 256.
constexpr float DISPLAY_BAR_WIDTH = 27, DISPLAY_BAR_HALF_WIDTH = 13.5f, DISPLAY_BAR_HALF_HEIGHT = 1.5f;
constexpr unsigned DISPLAY_BAR_QUADS = 4, DISPLAY_BAR_VERTICES = 4 * DISPLAY_BAR_QUADS, DISPLAY_BAR_INDICES = 6 * DISPLAY_BAR_QUADS;
constexpr unsigned DISPLAY_BAR_ROW_FULL = 2, DISPLAY_BAR_ROW_EMPTY = 3;

struct DISPLAY_BarVertex {
    float x, y, z;
    float u0, v0;
    float u1, v1;
};
static_assert(sizeof(DISPLAY_BarVertex) == 28);

// Alpha passes unchanged and the colour bytes are scaled with truncation: 3/4 of 0xFF is 765 / 4 =
// 191, so 0xFFFF0000 becomes 0xFFBF0000. A ratio above one could wrap a byte rather than saturate
// it.
uint32_t DisplayScaleRgb(uint32_t argb, unsigned numerator, unsigned denominator) {
    uint32_t out = argb & 0xFF000000;
    for (unsigned shift = 0; shift < 24; shift += 8)
        out |= ((((argb >> shift) & 0xFF) * numerator / denominator) & 0xFF) << shift;
    return out;
}

uint32_t DisplayWithAlpha(uint32_t argb, uint32_t alpha) {
    return (argb & 0x00FFFFFF) | alpha << 24;
}

float DisplayBarU(float f) {
    return (f * 252 + 2) / 256;
}

// Starts two texels into the row. Row 2 begins at texel 66 and the 28 texels used end at 94,
// inside the row's 64..96, so filtering does not pick up a neighbouring row.
float DisplayBarV(unsigned row) {
    return ((float)row * 32 + 2) / 128;
}

// One quad of the bar: along the bar from f0 to f1, texture u from u0 to u1 in row (first set) and the style's
// row (second set).
void DisplayBarQuad(DISPLAY_BarVertex* v, float f0, float f1, float u0, float u1, unsigned row, unsigned styleRow) {
    const float y0 = f0 * DISPLAY_BAR_WIDTH - DISPLAY_BAR_HALF_WIDTH, y1 = f1 * DISPLAY_BAR_WIDTH - DISPLAY_BAR_HALF_WIDTH;
    const float top = DisplayBarV(row), bottom = top + 28.0f / 128;
    const float styleTop = DisplayBarV(styleRow), styleBottom = styleTop + 28.0f / 128;
    // The style picture follows the position along the bar, not the caller's u range, so it runs
    // on unbroken across the quads.
    const float su0 = DisplayBarU(f0), su1 = DisplayBarU(f1);
    v[0] = {0, y0, DISPLAY_BAR_HALF_HEIGHT, u0, top, su0, styleTop};
    v[1] = {0, y1, DISPLAY_BAR_HALF_HEIGHT, u1, top, su1, styleTop};
    v[2] = {0, y0, -DISPLAY_BAR_HALF_HEIGHT, u0, bottom, su0, styleBottom};
    v[3] = {0, y1, -DISPLAY_BAR_HALF_HEIGHT, u1, bottom, su1, styleBottom};
}

// The world transform that turns the bar to face the camera at point, scaled.
void DisplayFacingMatrix(const MathVec3& point, float scale, GrMatrix* matrix) {
    // The camera direction enters without its height, so the bar turns with the camera but stays
    // upright when the camera looks up or down.
    const MathVec2 dir = AvManagerGetCameraDirection2d();
    const float row0[4] = {-dir.x * scale, dir.y * scale, 0, point.x};
    const float row1[4] = {-dir.y * scale, -dir.x * scale, 0, point.y};
    const float row2[4] = {0, 0, -scale, point.z};
    GrMatrixFromRows(matrix, row0, row1, row2);
}

void DisplayAddModel(HGrModel model, const MathVec3& point, float scale, TArray<HGrModel>* models) {
    GrMatrix matrix;
    DisplayFacingMatrix(point, scale, &matrix);
    // GrModelSetTransform has to run between setting the matrix and the pop, while the world
    // transform is this model's. The pop then restores the one the caller had.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetMatrix(GR_TRANSFORM_WORLD, &matrix);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrModelSetCamera(model);
    models->Add(model);
}

} // namespace

namespace IAgentView {

// ---- Colours and names

uint32_t CChar::GetNameColor(bool light) const {
    // The choices are ordered: outpost players first, then team colours, then the base colour from
    // death and allegiance. A dead player on an outpost map therefore keeps its outpost colour.
    const bool dead = (m_viewFlags & AV_CHAR_DEAD) != 0;
    const uint32_t base = dead                                   ? DISPLAY_NAME_DEAD
                          : m_allegiance == DISPLAY_ALLEGIANCE_HOSTILE ? DISPLAY_NAME_HOSTILE
                          : m_allegiance == DISPLAY_ALLEGIANCE_6       ? DISPLAY_NAME_ALLEGIANCE_6
                                                               : DISPLAY_NAME_OTHER;
    const uint32_t kind = AvMapGetKind();
    if (m_playerId && kind == MISSION_MAP_OUTPOST) {
        if (m_viewFlags & AV_CHAR_OWN) return DISPLAY_NAME_OUTPOST_OWN;
        return AvModCharPlayerGetGroupSize(m_playerId) < 2 ? DISPLAY_NAME_OUTPOST_ALONE : DISPLAY_NAME_OUTPOST_GROUP;
    }
    if (kind == MISSION_MAP_GAME && (AvModMissionGetFlags() & DISPLAY_MISSION_FLAG_TEAM_COLOURS)) {
        const uint32_t team = m_dataVisible.teamColor;
        // Why the range: the colour id is a server byte; the colour table asserts outside 1..7.
        if (team >= 1 && team <= DISPLAY_TEAM_COLOUR_LAST) {
            const uint32_t colour = light ? ConstColorGetArgbLight(team) : ConstColorGetArgb(team);
            // A dead team member keeps its team's hue at three quarters of the brightness instead
            // of turning grey.
            return dead ? DisplayScaleRgb(colour, 3, 4) : colour;
        }
        // Reached when the team id is outside 1..7: such a hostile is shown in the grey of the
        // dead, although it may be alive.
        if (m_allegiance == DISPLAY_ALLEGIANCE_HOSTILE && AvModMissionGetGameMapValue() >= 2) return DISPLAY_NAME_DEAD;
    }
    return base;
}

void CChar::RefreshBarColor() {
    // The colour is stored in the two models and DrawHealthBar does not set it, so this has to run
    // again after a change of allegiance, death or team.
    const uint32_t colour = GetNameColor(false);
    if (m_healthBar.bar) GrModelSetColor(m_healthBar.bar, &colour);
    if (m_healthBar.pointer) GrModelSetColor(m_healthBar.pointer, &colour);
}

const wchar* CChar::GetName() const {
    const wchar* name = AvModCharAgentGetName(m_agentId);
    if (!name) return nullptr;
    if (!m_playerId) {
        if (m_viewFlags & AV_CHAR_DEAD) return TextFormat(DISPLAY_TEXT_NAME_DEAD, TEXT_PARAM_SEGMENT1, name);
        return name;
    }
    if ((m_viewFlags & AV_CHAR_OWN) && AvModCharGetPlayerNameOverride()) return name;
    const uint32_t guild = m_dataVisible.guild;
    // Why a literal: the tag is player-written; as a literal parameter it can never be read as codes. Why the
    // second string: the name is the first, and two parameters of one place would show only the name.
    const wchar* tag = AvModGuildGetTag(guild);
    if (!tag) return name;
    unsigned text = DISPLAY_TEXT_NAME_TAG;
    if (AvMapGetKind() == MISSION_MAP_OUTPOST) {
        // The own guild is tested first, so its members get the own-guild text even when it is in
        // an alliance. An allied guild of rank 1 or lower keeps the ordinary tag.
        if (guild == AvModGuildGetOwnIndex())
            text = DISPLAY_TEXT_NAME_TAG_OWN_GUILD;
        else if (AvModGuildIsInAlliance(guild) && AvModGuildGetAllianceRank(guild) > 1)
            text = DISPLAY_TEXT_NAME_TAG_ALLIANCE;
    }
    return TextFormat(text, TEXT_PARAM_SEGMENT1, name, TEXT_PARAM_STR1 + 1, tag);
}

int CChar::GetRingStyle(bool highlighted, AvRingStyle* style) {
    style->color = DisplayWithAlpha(GetNameColor(false), highlighted ? DISPLAY_RING_ALPHA_HIGHLIGHTED : DISPLAY_RING_ALPHA);
    const bool teamMap =
        AvMapGetKind() == MISSION_MAP_GAME && (AvModMissionGetFlags() & DISPLAY_MISSION_FLAG_TEAM_COLOURS);
    style->kind = (m_allegiance == DISPLAY_ALLEGIANCE_HOSTILE && teamMap) ? 0 : 1;
    return 1;
}

void CChar::GetNameTag(AvNameTag* first, AvNameTag* second) {
    // The first tag is written unconditionally, so it must not be null. The second is optional and
    // is cleared before the tests, so a caller finds no text in it when there is nothing to show.
    const uint32_t light = GetNameColor(true);
    *first = {GetName(), 0, light, DisplayWithAlpha(light, DISPLAY_TAG_PROXIMITY_ALPHA), 0};
    if (!second) return;
    *second = {};
    if (!m_playerId || AvMapGetKind() != MISSION_MAP_OUTPOST) return;
    const uint32_t value = AvModCharPlayerGetValue(m_playerId);
    if (!value) return;
    const uint32_t appearance = AvModCharClassGetData(m_classId)[CHAR_DATA_APPEARANCE];
    const uint32_t sex = AvModCharAppearanceUnpack(DISPLAY_CHAR_APPEARANCE_SEX_SLOT, appearance);
    second->text = AvModCharPlayerValueText(value, sex);
    second->color = DisplayScaleRgb(light, 3, 4);
}

// ---- Picking

unsigned CChar::HitTest(const MathVec3& origin, const MathVec3& direction, float* distance) {
    if (!m_opacity) return 0;
    // The top is the feet minus the reach, as z falls going up. With feet at 0 and a height of 70
    // the cylinder spans -56 to 0 when alive and -14 to 0 when dead.
    const float reach = (m_viewFlags & AV_CHAR_DEAD) ? DISPLAY_HIT_TOP_DEAD : DISPLAY_HIT_TOP_ALIVE;
    const AvCylinder cylinder = {m_position.x, m_position.y, Radius(), m_position.z - reach * Height(),
                                 m_position.z};
    return AvRayCylinderTest(cylinder, origin, direction, distance);
}

// ---- Render

unsigned CChar::Render(bool notVisible, float elapsed, TArray<HGrModel>* models) {
    if (!m_model) return 0;
    // Runs before the visibility test, so a fade goes on out of sight.
    UpdateFade();
    // A zero scale means normal speed, not a freeze; 0.05 seconds at scale 2 step 0.1.
    float step = elapsed * (m_animScale != 0 ? m_animScale : 1);
    // The test is written negated so that NaN fails it too.
    if (!(step >= 0 && step < DISPLAY_STEP_LIMIT)) {
        // Why no assertion: a long stall of the game thread reaches this; the sequence jumps instead.
        LogMsg(LOG_ERROR, "CChar::Render: scale=%g elapsed=%g", (double)m_animScale, (double)elapsed);
        // A step at or over the limit becomes the largest float below it; negative and NaN steps
        // become 0.
        step = step >= DISPLAY_STEP_LIMIT ? std::nextafter(DISPLAY_STEP_LIMIT, 0.0f) : 0;
    }
    ApplySequence();
    if (notVisible) {
        // The sequences go on while the character is out of sight.
        HandleCloseIfValid(m_shadow);
        m_shadow = nullptr;
        ModelAnimate(m_model, step, nullptr, 0);
        return 0;
    }
    const float distance = AvManagerGetCameraDistance(m_position);
    // The shadow update is handed the same step. When it reports true the step is spent, and
    // ModelAnimate gets 0 so that the sequences do not advance twice.
    if (UpdateShadow(elapsed, step, distance)) step = 0;
    ModelAnimate(m_model, step, models, 0);
    // Health counts as the smaller of cap and value: cap 0.8 with value 1 is 0.8, so the bar can
    // appear without a flag. At 1 it needs one of the bar flags.
    const CharStat& health = m_dataVisible.stats[AV_CHAR_STAT_HEALTH];
    if (!(m_viewFlags & (AV_CHAR_DEAD | AV_CHAR_OWN)) && AvMapGetKind() != MISSION_MAP_OUTPOST &&
        distance >= DISPLAY_BAR_NEAR && distance <= DISPLAY_BAR_FAR && AvManagerSelectionIsEnabled() &&
        ((m_flags & DISPLAY_BAR_FLAGS) || std::min(health.cap, health.value) < 1))
        DrawHealthBar({m_position.x, m_position.y, m_position.z - Height()}, models);
    // Capes and colours wait for the model's first animated frame.
    if (!(m_flags & AV_FLAG_ANIMATED)) {
        SetFlags(AV_FLAG_ANIMATED, true);
        RefreshCape();
    }
    return 1;
}

bool CChar::UpdateShadow(float elapsed, float step, float distance) {
    if ((ModelGetFileFlags(m_model) & DISPLAY_FILE_NO_SHADOW) || !m_modelCount ||
        !(distance < AvShadowGetDistanceLimit()) || (m_dataVisible.status & DISPLAY_STATUS_NO_SHADOW)) {
        HandleCloseIfValid(m_shadow);
        m_shadow = nullptr;
        return false;
    }
    // Made on demand. If creation fails the member stays null, and the next visible frame tries
    // again.
    if (!m_shadow) m_shadow = AvShadowCreate(m_model, &m_position, (m_viewFlags & AV_CHAR_FOCUS) != 0);
    if (!m_shadow) return false;
    return AvShadowUpdate(m_shadow, m_model, &m_position, m_plane, elapsed, step, distance) != 0;
}

void CChar::BuildHealthBarGeometry() {
    CharHealthBar& bar = m_healthBar;
    if (!bar.dynaset) return;
    const float fill = std::clamp(bar.fill, 0.0f, 1.0f);
    // The caps are 1/63 of the bar, 4 of its 252 texels. At fill 0.5 the quads meet at 0.016,
    // 0.484 and 0.5. Below 2/63 the caps share the fill: 0.02 gives two caps of 0.01 and a middle
    // of no width.
    const float w = fill < 1 / 31.5f ? fill / 2 : 1 / 63.0f;
    const unsigned styleRow = bar.style;
    DISPLAY_BarVertex* v = static_cast<DISPLAY_BarVertex*>(GrDynasetLockVertices(bar.dynaset, DISPLAY_BAR_VERTICES));
    DisplayBarQuad(v + 0, 0, w, DisplayBarU(0), DisplayBarU(w), DISPLAY_BAR_ROW_FULL, styleRow);
    DisplayBarQuad(v + 4, w, fill - w, DisplayBarU(w), DisplayBarU(fill - w), DISPLAY_BAR_ROW_FULL, styleRow);
    // The right cap samples the picture's right end wherever the fill stops, so a part-filled bar
    // keeps its finished edge.
    DisplayBarQuad(v + 8, fill - w, fill, DisplayBarU(1 - w), DisplayBarU(1), DISPLAY_BAR_ROW_FULL, styleRow);
    DisplayBarQuad(v + 12, fill, 1, DisplayBarU(fill), DisplayBarU(1), DISPLAY_BAR_ROW_EMPTY, styleRow);
    const MathVec3 boxMin = {0, -DISPLAY_BAR_HALF_WIDTH, -DISPLAY_BAR_HALF_HEIGHT}, boxMax = {0, DISPLAY_BAR_HALF_WIDTH, DISPLAY_BAR_HALF_HEIGHT};
    GrDynasetUnlockVertices(bar.dynaset, &boxMin, &boxMax);
    uint16_t indices[DISPLAY_BAR_INDICES];
    // Two triangles share the diagonal between the second and third corner; the second quad gets
    // 4, 5, 6 and 6, 5, 7.
    for (unsigned q = 0; q < DISPLAY_BAR_QUADS; ++q) {
        const uint16_t b = (uint16_t)(4 * q);
        const uint16_t quad[6] = {b, (uint16_t)(b + 1), (uint16_t)(b + 2), (uint16_t)(b + 2), (uint16_t)(b + 1),
                                  (uint16_t)(b + 3)};
        std::copy(quad, quad + 6, indices + 6 * q);
    }
    GrDynasetSetIndices(bar.dynaset, DISPLAY_BAR_INDICES, indices);
    // The unclamped fill is kept because DrawHealthBar compares it with the unclamped one; storing
    // 1 for a fill of 1.2 would rebuild the bar at every draw.
    bar.builtFill = bar.fill;
}

void CChar::DrawHealthBar(const MathVec3& position, TArray<HGrModel>* models) {
    CharHealthBar& bar = m_healthBar;
    if (!bar.bar) return;
    const uint32_t style = (m_flags & DISPLAY_BAR_FLAGS) ? 1 : 0;
    if (style != bar.style || bar.builtFill != bar.fill) {
        bar.style = style;
        BuildHealthBarGeometry();
    }
    DisplayAddModel(bar.bar, {position.x, position.y, position.z - DISPLAY_BAR_RAISE}, style ? DISPLAY_BAR_SCALE_STYLED : 1,
                    models);
    // The bar has already been added by now; this leaves out just the pointer, which needs a
    // highlight and no active gamepad.
    if (!(m_flags & AV_FLAG_HIGHLIGHTED) || FrameIsGamepadActive() || !bar.pointer) return;
    const float bob = DISPLAY_POINTER_BOB * std::sin(AvManagerGetPulsePhase());
    DisplayAddModel(bar.pointer, {position.x, position.y, position.z - DISPLAY_POINTER_RAISE + bob}, DISPLAY_POINTER_SCALE,
                    models);
}

} // namespace IAgentView

uint32_t AvGetMarkerColor(uint32_t agent, bool light) {
    // The agent must have a view. An id without one is a caller's error here, whereas AvCharSpeak
    // ignores it.
    const CChar* view = AvManagerFindChar(agent);
    if (!view) ASSERT_TEXT("agent");
    return view->GetNameColor(light);
}
