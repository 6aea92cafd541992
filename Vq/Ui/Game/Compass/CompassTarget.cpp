// CompassTarget.cpp: the compass's agent dots, target ring, player arrow and quest marker: their models, the
// agents collected by group each frame, and the quest marker's spin, fade and rim arrow.
#include "Vq/Ui/Game/Compass/CompassTarget.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrProcGeo.h"
#include "Vq/Char/Cli/ChCliQuest.h"
#include "Vq/Ui/Game/Compass/CompassCanvasLocal.h"
#include "Vq/Ui/Game/Compass/CompassProject.h"
#include "Vq/Ui/UiArt.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The first three values go unchanged to the engine calls that build the models; the dot flags
// must agree with CompassVertex and the arrow flags below with CompassArrowVertex.
constexpr uint32_t COMPASS_MATERIAL_FLAGS = 0x020003E0;
constexpr unsigned COMPASS_CATEGORY = 6;
constexpr uint32_t COMPASS_DOT_FVF = 0x109;
constexpr uint32_t COMPASS_ARROW_FVF = 0x101;
constexpr float COMPASS_TWO_PI = 6.2831855f;
constexpr float COMPASS_QUEST_FADE = 0.1015625f; // the quest marker is opaque from this distance on
constexpr uint32_t COMPASS_QUEST_SOUND = 122702;
constexpr float COMPASS_EFFECT_SIZE = 65.0f;
constexpr float COMPASS_EFFECT_SCALE = 65.0f;

// Dot styles: bit 1 dimmed (colour halved), bit 2 the second shape (the texture's right half).
constexpr unsigned COMPASS_STYLE_DIM = 1, COMPASS_STYLE_SHAPE = 2;
// The mask selects agents in avEnumAgents, and the style is stored with each dot that the group
// adds.
struct CompassAgentGroup {
    uint32_t mask;
    unsigned style;
};
// In drawing order: later groups are drawn over earlier ones.
constexpr CompassAgentGroup COMPASS_GROUPS[COMPASS_AGENT_GROUPS] = {
    {0xFC0008, COMPASS_STYLE_DIM}, {0x140900, COMPASS_STYLE_DIM}, {0x40001, COMPASS_STYLE_DIM},
    {0x1F8D0, COMPASS_STYLE_SHAPE}, {0x1F808, 0}, {0x5F900, 0}, {0x801, 0},
};

struct CompassArrowVertex {
    float x, y, z, u, v;
};

// The caller owns the returned material; the texture handle is closed here.
HGrMaterial CompassTargetMaterial(uint32_t fileId, uint32_t textureFlags, uint32_t op, uint32_t layerFlags,
                                  uint32_t sortOrder) {
    HGrTexture texture = GrTextureCreateFromFile(UiArtPath(fileId).text, textureFlags);
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, COMPASS_MATERIAL_FLAGS, sortOrder);
    HandleClose(texture);
    return material;
}

// Takes over the material and closes it, so a caller can pass a freshly made one straight in and
// must not use it afterwards. The quad is centred on the origin, so scaling and turning keep it on
// its point.
HGrModel CompassTargetQuad(HGrMaterial material) {
    const MathRect quad = {-0.5f, -0.5f, 0.5f, 0.5f};
    HGrModel model = GrBuildModelRect(&quad, 0, 1, material);
    HandleClose(material);
    GrModelSetCategory(model, COMPASS_CATEGORY);
    return model;
}

// Replaces the colour's alpha. alpha must be 0 to 255, as higher bits would be shifted out.
uint32_t CompassTargetAlpha(uint32_t colour, unsigned alpha) {
    return (colour & 0xFFFFFF) | (uint32_t)alpha << 24;
}

} // namespace

CompassTarget::CompassTarget(uint32_t frameId, const MathRect& rect, FrameProc questEffectProc)
    : m_frameId(frameId), m_rect(rect), m_questEffectProc(questEffectProc) {
    m_agents.SetChunk(64);
    m_enumeration.SetChunk(64);
    m_points.SetChunk(32);
    m_dynaset = GrDynasetCreate(COMPASS_DOT_FVF, 0);
    HGrMaterial dotMaterial = CompassTargetMaterial(50465, 0x20, 7, 0x1E2, 10);
    // The dynamic vertex set itself serves as the model's geometry, so what BuildDots writes into
    // it is what the model draws. The cast handle is not closed here; the destructor closes
    // m_dynaset.
    HGrGeoset geometry = HandleCast<HGrGeoset>((HHandle)m_dynaset);
    m_dotsModel = GrModelCreate(1, &geometry, &dotMaterial, nullptr, nullptr);
    HandleClose(dotMaterial);
    // The dots' vertices are written in frame units, so this identity transform is set once and
    // stays.
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(m_dotsModel, 0);
    GrModelSetCategory(m_dotsModel, COMPASS_CATEGORY);

    m_ringModel = CompassTargetQuad(CompassTargetMaterial(50466, 0x20, 4, 0x99A, 11));
    const uint32_t yellow = 0xFFFFFF00;
    GrModelSetColor(m_ringModel, &yellow);
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    const MathVec3 half = {0.5f, 0.5f, 1};
    GrTransformScale(GR_TRANSFORM_TEXTURE, &half);
    GrModelSetTextureTransform(m_ringModel, 0);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    // The lower bound keeps the scale above zero when the rectangle is empty. EmitDot replaces
    // this transform when the target has a dot.
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, std::max(Side() * 6 / 256, 1e-6f));
    GrModelSetTransform(m_ringModel, 0);
    GrModelSetVisible(m_ringModel, 0);

    // The arrow's art is chosen once, at construction; a later change of observer state does not
    // alter it.
    const uint32_t arrowArt = CompassCanvasCallsGet().isObserver() ? 158487 : 23867;
    HGrMaterial arrowMaterial = CompassTargetMaterial(arrowArt, 0x10, 7, 0x192, 0);
    // The square is 32 units wide, but its origin lies 4.5 units below its middle (y runs from
    // -11.5 to 20.5). The arrow turns about that origin, which UpdateArrow puts on the agent's
    // point.
    const CompassArrowVertex arrow[4] = {{-16, 20.5f, 0, 0.015625f, 0.015625f},
                                         {16, 20.5f, 0, 0.984375f, 0.015625f},
                                         {-16, -11.5f, 0, 0.015625f, 0.984375f},
                                         {16, -11.5f, 0, 0.984375f, 0.984375f}};
    const uint16_t arrowIndices[6] = {0, 1, 2, 2, 1, 3};
    HGrGeoset arrowGeoset = GrGeosetCreate(4, COMPASS_ARROW_FVF, arrow, 6, arrowIndices, 0);
    m_arrowModel = GrModelCreate(1, &arrowGeoset, &arrowMaterial, nullptr, nullptr);
    HandleClose(arrowGeoset);
    HandleClose(arrowMaterial);
    GrModelSetCategory(m_arrowModel, COMPASS_CATEGORY);
    GrModelSetVisible(m_arrowModel, 0);

    m_questModel = CompassTargetQuad(CompassTargetMaterial(111829, 0x10, 7, 0x99A, 11));
    uint32_t activeQuest = 0;
    MathVec2 activeQuestPosition = {COMPASS_QUEST_NONE, COMPASS_QUEST_NONE};
    // A quest that is already active appears without effect or sound, since animate is false.
    if (CompassCanvasCallsGet().activeQuest(&activeQuest, &activeQuestPosition)) {
        SetQuestMarker((int32_t)activeQuest, activeQuestPosition, false);
    } else {
        HideQuestMarker();
    }
}

CompassTarget::~CompassTarget() {
    HandleClose(m_dotsModel);
    HandleClose(m_dynaset);
    HandleClose(m_ringModel);
    HandleClose(m_arrowModel);
    HandleClose(m_questModel);
}

// The smaller side, so pieces fit a rectangle that is not square. Sizes are given in 256ths of it:
// at a side of 256 a dot reaches 6 units from its centre.
float CompassTarget::Side() const {
    return std::min(m_rect.x1 - m_rect.x0, m_rect.y1 - m_rect.y0);
}

// Stores the rectangle only; the models take it up at the next Update.
void CompassTarget::SetRect(const MathRect& rect) {
    m_rect = rect;
}

void CompassTarget::AddContent() {
    FrameContentAddModels(m_frameId, 1, &m_dotsModel, 4);
    FrameContentAddModels(m_frameId, 1, &m_questModel, 8);
    FrameContentAddModels(m_frameId, 1, &m_ringModel, 4);
    FrameContentAddModels(m_frameId, 1, &m_arrowModel, 8);
}

// The effect is the compass frame's child with code 0. It may have destroyed itself already, so a
// missing child is normal.
void CompassTarget::EndQuestEffect() {
    if (const uint32_t effect = FrameGetChild(m_frameId, 0)) FrameDestroy(effect);
}

void CompassTarget::SetQuestMarker(int32_t questId, MathVec2 position, bool animate) {
    // Why: (+inf, +inf) means none; any other position that is not finite would turn the marker's transform
    // into garbage, so it counts as none too.
    if (!std::isfinite(position.x) || !std::isfinite(position.y)) {
        HideQuestMarker();
        return;
    }
    m_questId = questId;
    m_questPosition = position;
    GrModelSetVisible(m_questModel, 1);
    if (!animate) return;
    // A running effect ends first, so that child code 0 is free for the new one and the animation
    // restarts from its beginning.
    EndQuestEffect();
    if (m_questEffectProc) {
        // The create parameter points at the effect's scale.
        static const float s_scale = COMPASS_EFFECT_SCALE;
        const uint32_t effect = FrameCreate(m_frameId, 0, 0, m_questEffectProc, (uintptr_t)&s_scale, nullptr);
        if (effect) {
            FrameSetDepthLayer(effect, 1);
            FrameSetSize(effect, {COMPASS_EFFECT_SIZE, COMPASS_EFFECT_SIZE});
        }
    }
    // The sound plays even when there is no effect procedure or the frame could not be made.
    CompassCanvasCallsGet().uiPlaySound(COMPASS_QUEST_SOUND);
}

void CompassTarget::HideQuestMarker() {
    // The infinite position is what QuestShown tests. m_questId keeps its old value, so an id
    // alone does not tell whether a marker is shown.
    m_questPosition = {COMPASS_QUEST_NONE, COMPASS_QUEST_NONE};
    GrModelSetVisible(m_questModel, 0);
    EndQuestEffect();
}

bool CompassTarget::OnQuestMsg(uint32_t msgId, const void* record) {
    switch (msgId) {
    case CHAR_UI_QUEST_ADD:
    case CHAR_UI_QUEST_MARKER:
    case CHAR_UI_QUEST_ACTIVE:
    case CHAR_UI_QUEST_MARKER_FLAGGED: {
        if (!record) return true;
        const CharUiQuest& quest = *(const CharUiQuest*)record;
        uint32_t active = 0;
        MathVec2 marker;
        // A message about another quest than the active one is dropped, yet still counts as
        // handled. While no quest is active, any quest's marker is accepted.
        if (CompassCanvasCallsGet().activeQuest(&active, &marker) && active != quest.id) return true;
        SetQuestMarker((int32_t)quest.id, {quest.marker.x, quest.marker.y}, true);
        return true;
    }
    case CHAR_UI_QUEST_ACTIVE_CLEAR: HideQuestMarker(); return true;
    case CHAR_UI_QUEST_REMOVE:
        // This record is a bare quest id, not a CharUiQuest. QuestShown comes first because
        // m_questId outlives a hidden marker.
        if (record && QuestShown() && (uint32_t)m_questId == *(const uint32_t*)record) HideQuestMarker();
        return true;
    default: return false;
    }
}

// The order matters: the target, centre and view direction are stored before the steps that read
// them, and the ring is hidden before BuildDots, which shows it again if the target gets a dot.
// UpdateQuest is skipped without a marker, as its position would be infinite.
void CompassTarget::Update(MathVec2 centre, MathVec2 r, MathVec2 rawView, float dt) {
    const CompassCanvasCalls& calls = CompassCanvasCallsGet();
    m_target = calls.isObserver() ? calls.avFocusAgent() : calls.avSelectTarget();
    m_centre = centre;
    m_viewDirection = rawView;
    m_ringShown = false;
    GrModelSetVisible(m_ringModel, 0);
    BuildDots(centre, r);
    UpdateArrow(r);
    if (QuestShown()) UpdateQuest(centre, r, dt);
}

// Appends to m_agents and m_points in step and returns how many it added, so that BuildDots can
// add as many styles. Agents are not compared between groups: one that the enumeration returns for
// two masks gets two dots.
unsigned CompassTarget::CollectAgents(MathVec2 centre, MathVec2 r, uint32_t mask, uint32_t excluded) {
    const CompassCanvasCalls& calls = CompassCanvasCallsGet();
    m_enumeration.Clear();
    calls.avEnumAgents(mask, &m_enumeration);
    unsigned added = 0;
    // The limit counts the dots of all groups together, so when it is reached the later groups
    // lose theirs.
    for (unsigned i = 0; i < m_enumeration.Count() && m_agents.Count() < COMPASS_DOTS_MAX; ++i) {
        const uint32_t agent = m_enumeration[i];
        // An excluded value of 0 means that nobody is left out.
        if (agent == excluded && excluded) continue;
        const MathVec2 position = calls.agentPosition(agent);
        const float dx = (position.x - centre.x) * COMPASS_SCALE, dy = (position.y - centre.y) * COMPASS_SCALE;
        // Written as a negated comparison so that a position that is not a number is rejected too.
        if (!(dx * dx + dy * dy <= COMPASS_RADIUS_SQ)) continue;
        // The same turn as CompassTurn. With r = (0, 1) and a square of 256, an agent 2,250 units
        // along +x has u = 0.203125 and lands at x = 180, y = 128.
        const float u = r.y * dx - r.x * dy, v = r.y * dy + r.x * dx;
        m_agents.Add(agent);
        m_points.Add({(u + 0.5f) * (m_rect.x1 - m_rect.x0), (v + 0.5f) * (m_rect.y1 - m_rect.y0)});
        ++added;
    }
    return added;
}

void CompassTarget::EmitDot(uint32_t agent, unsigned style, MathVec2 point, CompassVertex* out) {
    const float s = Side() * 6 / 256;
    uint32_t colour = CompassCanvasCallsGet().avAgentColor(agent);
    // The shift halves three channels at once, and the mask removes the bit that each passes to
    // its neighbour; alpha is kept. 0xFFFF8040 becomes 0xFF7F4020.
    if (style & COMPASS_STYLE_DIM) colour = (colour & 0xFF000000) | ((colour >> 1) & 0x7F7F7F);
    const float u0 = (style & COMPASS_STYLE_SHAPE) ? 0.5f : 0.0f, u1 = u0 + 0.5f;
    // The collected points lack y0, so it is added here, once.
    const float x = point.x, y = point.y + m_rect.y0;
    out[0] = {x - s, y + s, 0, colour, u0, 0};
    out[1] = {x + s, y + s, 0, colour, u1, 0};
    out[2] = {x - s, y - s, 0, colour, u0, 0.484375f};
    out[3] = {x + s, y - s, 0, colour, u1, 0.484375f};
    // A target of 0 means none. If the target has several dots, the ring ends up on the last one
    // drawn.
    if (agent != m_target || !m_target) return;
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    const MathVec3 at = {x, y, 0};
    GrTransformTranslate(GR_TRANSFORM_WORLD, &at);
    // The ring's quad reaches half a unit from its centre, so 3 * s makes it reach 1.5 * s: 9
    // units round a dot of 6.
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, std::max(3 * s, 1e-6f));
    GrModelSetTransform(m_ringModel, 0);
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    // The ring takes the same half of its texture as the dot does, so its outline follows the
    // dot's shape. The coordinates are halved first and then shifted by u0.
    const MathVec3 shift = {u0, 0, 0}, half = {0.5f, 0.5f, 1};
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, &shift);
    GrTransformScale(GR_TRANSFORM_TEXTURE, &half);
    GrModelSetTextureTransform(m_ringModel, 0);
    GrModelSetVisible(m_ringModel, 1);
    m_ringShown = true;
    m_ringPoint = {x, y};
}

// Refills the parallel arrays of agents, points and styles, where index k means the same dot in
// each, then writes four vertices and six indices a dot. The dots follow the order of
// COMPASS_GROUPS.
void CompassTarget::BuildDots(MathVec2 centre, MathVec2 r) {
    const CompassCanvasCalls& calls = CompassCanvasCallsGet();
    m_agents.Clear();
    m_points.Clear();
    m_styles.Clear();
    // While the compass is locked the focused agent is drawn as the arrow, so it gets no dot.
    const uint32_t excluded = calls.compassLocked() ? calls.avFocusAgent() : 0;
    for (const CompassAgentGroup& group : COMPASS_GROUPS) {
        const unsigned added = CollectAgents(centre, r, group.mask, excluded);
        for (unsigned i = 0; i < added; ++i) m_styles.Add((uint8_t)group.style);
    }
    const unsigned count = m_agents.Count();
    m_vertices.SetCount(4 * count);
    for (unsigned k = 0; k < count; ++k) EmitDot(m_agents[k], m_styles[k], m_points[k], &m_vertices[4 * k]);
    void* vertices = GrDynasetLockVertices(m_dynaset, 4 * count);
    // With no dots the copy is skipped, since an empty array need not have a valid pointer.
    if (count) std::memcpy(vertices, m_vertices.Ptr(), 4 * count * sizeof(CompassVertex));
    const MathVec3 low = {0, 0, 0}, high = {256, 256, 256};
    GrDynasetUnlockVertices(m_dynaset, &low, &high);
    uint16_t* indices = GrDynasetLockIndices(m_dynaset, 6 * count);
    for (unsigned k = 0; k < count; ++k) {
        // The cast loses nothing: the last possible dot, k = 16382, uses vertices 65528 to 65531.
        const uint16_t base = (uint16_t)(4 * k);
        const uint16_t quad[6] = {base, (uint16_t)(base + 1), (uint16_t)(base + 2), (uint16_t)(base + 2),
                                  (uint16_t)(base + 1), (uint16_t)(base + 3)};
        std::memcpy(indices + 6 * k, quad, sizeof(quad));
    }
    GrDynasetUnlockIndices(m_dynaset);
}

void CompassTarget::UpdateArrow(MathVec2 r) {
    const CompassCanvasCalls& calls = CompassCanvasCallsGet();
    const uint32_t focus = calls.avFocusAgent();
    m_arrowShown = calls.compassLocked() && focus && calls.avValidate(focus);
    GrModelSetVisible(m_arrowModel, m_arrowShown ? 1 : 0);
    if (!m_arrowShown) return;
    // Unlike the dots, the arrow is not tested against the range, so it follows the agent even
    // beyond the rim.
    const MathVec2 uv = CompassTurn(calls.agentPosition(focus), m_centre, r);
    m_arrowPoint = {(uv.x + 0.5f) * (m_rect.x1 - m_rect.x0), (uv.y + 0.5f) * (m_rect.y1 - m_rect.y0) + m_rect.y0};
    MathVec2 v = m_viewDirection;
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    // Why: the basis must be orthonormal; a raw direction that is not a unit vector is made one, and one
    // without length points up.
    v = length > 1e-6f ? MathVec2{v.x / length, v.y / length} : MathVec2{0, 1};
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    const MathVec3 at = {m_arrowPoint.x, m_arrowPoint.y, 0};
    GrTransformTranslate(GR_TRANSFORM_WORLD, &at);
    // Turns the arrow's up direction (0, 1) onto v: for v = (1, 0) it points along +x. v is not
    // turned by r.
    const float row0[4] = {v.y, v.x, 0, 0}, row1[4] = {-v.x, v.y, 0, 0}, row2[4] = {0, 0, 1, 0};
    GrTransformMultiplyBasis(GR_TRANSFORM_WORLD, row0, row1, row2);
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, std::max(Side() * 0.6f / 256, 1e-6f));
    GrModelSetTransform(m_arrowModel, 0);
}

void CompassTarget::UpdateQuest(MathVec2 centre, MathVec2 r, float dt) {
    // The marker makes one turn in 16 seconds. A single wrap is enough for normal steps; a longer
    // step, or a value that is not a number, fails the range test below and restarts at 0.
    m_spin -= dt * 0.0625f * COMPASS_TWO_PI;
    if (m_spin < 0) m_spin += COMPASS_TWO_PI;
    if (!(m_spin >= 0 && m_spin <= COMPASS_TWO_PI)) m_spin = 0;
    float dx = (m_questPosition.x - centre.x) * COMPASS_SCALE, dy = (m_questPosition.y - centre.y) * COMPASS_SCALE;
    // The angle is taken after turning by r and before dx and dy are shortened, which would not
    // change it.
    float angle = std::atan2(r.y * dy + r.x * dx, r.y * dx - r.x * dy);
    const float distanceSq = dx * dx + dy * dy;
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    const MathVec3 halfWidth = {0.5f, 1, 1};
    m_questInside = distanceSq <= COMPASS_RADIUS_SQ;
    if (m_questInside) {
        const float distance = std::sqrt(distanceSq);
        // Close to the centre the marker fades, so it does not cover what lies there. A distance
        // of 0.05 gives alpha 125; from a quarter of the radius on, 1,125 world units, it is
        // opaque.
        const unsigned alpha = distance >= COMPASS_QUEST_FADE ? 255 : (unsigned)(distance * 255 / COMPASS_QUEST_FADE);
        m_questColour = CompassTargetAlpha(0xFFFFFF, alpha);
        angle += m_spin;
        // Whole multiples of the spin keep the pulse continuous when m_spin wraps. This one swings
        // between 0.8 and 1.2 every two seconds.
        m_questPulse = 1.0f + 0.2f * std::sin(8 * m_spin);
    } else {
        // Beyond the range the right half of the texture is used, and the angle stays without spin
        // so that the marker keeps pointing towards the quest.
        const MathVec3 right = {0.5f, 0, 0};
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, &right);
        // The distance is above the radius here, so the divisor is not zero; scaling both offsets
        // puts the marker exactly on the rim.
        const float scale = COMPASS_RADIUS / std::sqrt(distanceSq);
        dx *= scale;
        dy *= scale;
        m_questColour = 0xFFFFFFFF;
        m_questPulse = 1.5f + 0.1f * std::sin(12 * m_spin);
    }
    GrTransformScale(GR_TRANSFORM_TEXTURE, &halfWidth);
    GrModelSetTextureTransform(m_questModel, 0);
    GrModelSetColor(m_questModel, &m_questColour);
    const float u = r.y * dx - r.x * dy, v = r.y * dy + r.x * dx;
    m_questPoint = {(u + 0.5f) * (m_rect.x1 - m_rect.x0), (v + 0.5f) * (m_rect.y1 - m_rect.y0) + m_rect.y0};
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    const MathVec3 at = {m_questPoint.x, m_questPoint.y, 0};
    GrTransformTranslate(GR_TRANSFORM_WORLD, &at);
    // At a pulse of 1 and a side of 256 the marker is 16 units wide.
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, std::max(m_questPulse * 16 * Side() / 256, 1e-6f));
    const MathVec3 axis = {0, 0, -1};
    GrTransformRotate(GR_TRANSFORM_WORLD, angle, &axis);
    GrModelSetTransform(m_questModel, 0);
    if (const uint32_t effect = FrameGetChild(m_frameId, 0)) {
        // Moves a running effect along with the marker. The position is the frame's corner, hence
        // half its size is taken off to centre it.
        FrameMove(effect, {m_questPoint.x - COMPASS_EFFECT_SIZE / 2, m_questPoint.y - COMPASS_EFFECT_SIZE / 2});
    }
}
