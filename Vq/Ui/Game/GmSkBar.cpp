// GmSkBar.cpp: the skill bar: the mode table, the grid of its eight slots, the edge it docks to, its border
// and the gamepad modifier labels.
#include "Vq/Ui/Game/GmSkBar.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Vq/Ui/Game/GmSkLocal.h"
#include "Vq/Ui/Game/GmSkSlot.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiInput.h"

#include <algorithm>
#include <cmath>

namespace {

// Arranges eight skill slots in a grid and keeps them in step with the bar's agent and docking
// edge. The bar's state is allocated on create, hangs in the frame's parameter word and is freed
// on destroy. Changes of mode or agent are compared with that state first, and only a real change
// is sent on to the slots. Layout and measuring share one grid calculation, so they agree on the
// shape. The modifier labels are child frames that come and go with the gamepad and look up their
// key art when drawn.
constexpr uint32_t SKBAR_SLOT_STYLE_MASK = 0x7000;
constexpr float SKBAR_GAMEPAD_GAP = 6;
constexpr uint32_t SKBAR_GRID_BLEND = 7, SKBAR_GRID_FLAGS = 26;
constexpr uint32_t SKBAR_MODIFIER_ART = 382148;
constexpr float SKBAR_MODIFIER_ART_SIZE = 64;
constexpr int32_t SKBAR_MODIFIER_DEPTH = 1;

const wchar SKBAR_LOCKED_HORZ[] = u"/Art/Ui/Game/SkillBar/SkillBarLockedHorz.tga";
const wchar SKBAR_LOCKED_VERT[] = u"/Art/Ui/Game/SkillBar/SkillBarLockedVert.tga";
const wchar SKBAR_UNLOCKED_HORZ[] = u"/Art/Ui/Game/SkillBar/SkillBarUnlockedHorz.tga";
const wchar SKBAR_UNLOCKED_VERT[] = u"/Art/Ui/Game/SkillBar/SkillBarUnlockedVert.tga";

// Indexed by mode type, then by edge. Edges 0 and 3 are the wide forms, 1 and 2 the tall ones.
// Edges 2 and 3 reuse the art of 1 and 0, with a flag that mirrors it and with the opposite
// margins exchanged (11 and 7 trade places), so a change to one edge usually needs the same change
// in its partner.
const GmSkillBarMode SKBAR_MODES[SKILL_BAR_MODE_TYPES][SKILL_BAR_MODE_EDGES] = {
    {
        {143021, SKBAR_LOCKED_HORZ, 64, 64, 16, 11, 16, 7, 0, 10, 3, {0, 18}},
        {143022, SKBAR_LOCKED_VERT, 64, 64, 11, 16, 7, 16, 0, 12, 10, {18, 0}},
        {143022, SKBAR_LOCKED_VERT, 64, 64, 7, 16, 11, 16, 0x1, 10, 12, {-18, 0}},
        {143021, SKBAR_LOCKED_HORZ, 64, 64, 16, 7, 16, 11, 0x2, 3, 10, {0, -18}},
    },
    {
        {143023, SKBAR_UNLOCKED_HORZ, 64, 64, 16, 11, 16, 7, 0, 10, 3, {0, 18}},
        {143024, SKBAR_UNLOCKED_VERT, 64, 64, 11, 16, 7, 16, 0, 12, 10, {18, 0}},
        {143024, SKBAR_UNLOCKED_VERT, 64, 64, 7, 16, 11, 16, 0x1, 10, 12, {-18, 0}},
        {143023, SKBAR_UNLOCKED_HORZ, 64, 64, 16, 7, 16, 11, 0x2, 3, 10, {0, -18}},
    },
};

struct GmSkBarState {
    uint32_t frameId;
    uint32_t agentId;
    uint32_t modeEdge;
    uint32_t modeType;
};

struct GmSkBarLabelState {
    uint32_t frameId;
    uint32_t modifier;
};

// Does nothing when neither value changes, so it can be called on each rect change. Slots that do
// not exist are skipped and are not told later, so they must be created before the first call.
void SkBarSetMode(GmSkBarState* s, uint32_t edge, uint32_t type) {
    if (edge == s->modeEdge && type == s->modeType) return;
    s->modeEdge = edge;
    s->modeType = type;
    const GmSkSlotMode mode = {edge, type};
    for (uint32_t i = 0; i < SKILL_BAR_SLOTS; ++i)
        if (const uint32_t slot = FrameGetChild(s->frameId, i))
            FrameSendMsg(slot, GM_SKILL_SLOT_MSG_SET_MODE, (uintptr_t)&mode, nullptr);
    // The border art depends on the mode, so the bar's own content has to be drawn again.
    FrameContentInvalidate(s->frameId);
}

// Can be called repeatedly: labels that exist are kept, and missing ones are added or removed to
// suit the input device. The code is computed from the modifier number, so the two child codes
// must stay consecutive.
void SkBarUpdateLabels(uint32_t bar) {
    if (FrameIsGamepadActive()) {
        bool created = false;
        for (uint32_t modifier = 1; modifier <= 2; ++modifier) {
            const uint32_t code = GM_SKILL_BAR_CHILD_MODIFIER_1 + modifier - 1;
            if (FrameGetChild(bar, code)) continue;
            const uint32_t label = FrameCreate(bar, 0, code, GmSkillBarModifierLabelProc, modifier, nullptr);
            FrameSetDepthLayer(label, SKBAR_MODIFIER_DEPTH);
            // The label covers a slot, so it has to let the mouse through to it.
            FrameSetMouseMask(label, 0, 0xFFFFFFFF);
            created = true;
        }
        // New labels have no rect until SkBarLayout gives them one.
        if (created) FrameInvalidateLayout(bar);
    } else {
        for (uint32_t code : {GM_SKILL_BAR_CHILD_MODIFIER_1, GM_SKILL_BAR_CHILD_MODIFIER_2})
            if (const uint32_t label = FrameGetChild(bar, code)) FrameDestroy(label);
    }
}

void SkBarCreate(const FrameMsgHdr* hdr) {
    if (*hdr->param) ASSERT_TEXT("!*hdr.param");
    // Edge and type start one past their last valid values, so the first SkBarSetMode cannot be
    // mistaken for no change and does reach the slots.
    GmSkBarState* s = new GmSkBarState{hdr->frameId, 0, SKILL_BAR_MODE_EDGES, SKILL_BAR_MODE_TYPES};
    *hdr->param = (uintptr_t)s;
    const uint32_t slotStyle = hdr->styles & SKBAR_SLOT_STYLE_MASK;
    for (uint32_t i = 0; i < SKILL_BAR_SLOTS; ++i) FrameCreate(hdr->frameId, slotStyle, i, GmSkillSlotProc, i, nullptr);
    const uint32_t type = GmSkCallsGet().mapKind() == GM_SK_MAP_OUTPOST ? 1 : 0;
    // Edge 0 is a starting value; the first rect change replaces it with the edge the bar really
    // lies at. The type is set only here and then kept.
    SkBarSetMode(s, 0, type);
    FrameSubscribeMsg(hdr->frameId, FRAME_MSG_INPUT_DEVICE);
}

void SkBarLayout(const FrameMsgHdr* hdr, const FrameMsgLayout& layout) {
    const GmSkillBarGrid grid = GmSkillBarComputeGrid(layout.width, layout.height,
                                                      (hdr->styles & SKILL_BAR_STYLE_SINGLE_ROW) != 0,
                                                      FrameIsGamepadActive() != 0);
    // The first row lies at the top, and y falls by one cell for each further row.
    float x = 0, y = layout.height - grid.cell;
    for (uint32_t i = 0; i < SKILL_BAR_SLOTS; ++i) {
        const MathVec2 position = {x, y}, size = {grid.cell, grid.cell};
        if (const uint32_t slot = FrameGetChild(hdr->frameId, i)) FrameSetRect(slot, position, size);
        // The labels share the rects of slots 0 and 4, the first slot of each group of four.
        if (i == 0 || i == 4) {
            const uint32_t code = i == 0 ? GM_SKILL_BAR_CHILD_MODIFIER_1 : GM_SKILL_BAR_CHILD_MODIFIER_2;
            if (const uint32_t label = FrameGetChild(hdr->frameId, code)) FrameSetRect(label, position, size);
        }
        x += grid.cell;
        if ((i + 1) % grid.cols == 0) {
            x = 0;
            y -= grid.cell;
        }
        // The gap splits the bar into two groups of four, and only when all slots are in one line.
        // In a single row with cells of 49.25 and a gap of 6, slot 3 starts at 147.75 and slot 4
        // at 203.
        if (i == 3) {
            if (grid.cols == 1) y -= grid.gap;
            else if (grid.rows == 1) x += grid.gap;
        }
    }
}

void SkBarContent(const FrameMsgHdr* hdr, const GmSkBarState& s, const FrameMsgContent& content) {
    if (hdr->styles & SKILL_BAR_STYLE_BORDER) {
        if (const GmSkillBarMode* mode = GmSkillBarGetMode(s.modeType, s.modeEdge)) {
            MathRect rect = {content.client.x0 - mode->outsetLeft, content.client.y0 - mode->outsetY0,
                             content.client.x1 + mode->outsetRight, content.client.y1 + mode->outsetY1};
            // Swapping two opposite sides of the rect mirrors the art, so one picture serves both
            // edges. This must come after the margins are added, because they belong to the
            // unswapped sides.
            if (mode->flags & 0x1) std::swap(rect.x0, rect.x1);
            if (mode->flags & 0x2) std::swap(rect.y0, rect.y1);
            FrameContentAddArtGrid(hdr->frameId, rect, UiArtPath(mode->artFileId).text,
                                   {mode->artWidth, mode->artHeight}, SKBAR_GRID_BLEND, SKBAR_GRID_FLAGS, 0, nullptr);
        }
    }
    // Checking here as well gives a bar created while the gamepad is already active its labels at
    // the first draw, without waiting for a device message.
    SkBarUpdateLabels(hdr->frameId);
}

void SkBarSetAgent(GmSkBarState* s, uint32_t agent) {
    // A new bar has agent 0, so setting 0 first sends nothing to the slots.
    if (agent == s->agentId) return;
    s->agentId = agent;
    for (uint32_t i = 0; i < SKILL_BAR_SLOTS; ++i)
        if (const uint32_t slot = FrameGetChild(s->frameId, i))
            FrameSendMsg(slot, GM_SKILL_SLOT_MSG_SET_AGENT, (uintptr_t)&agent, nullptr);
}

} // namespace

// Null means out of range, and SkBarContent then draws no border.
const GmSkillBarMode* GmSkillBarGetMode(uint32_t modeType, uint32_t modeEdge) {
    if (modeType >= SKILL_BAR_MODE_TYPES || modeEdge >= SKILL_BAR_MODE_EDGES) {
        LogMsg(LOG_ERROR, "GmSkillBarGetMode: mode {type %u, edge %u} out of range", modeType, modeEdge);
        return nullptr;
    }
    return &SKBAR_MODES[modeType][modeEdge];
}

GmSkillBarGrid GmSkillBarComputeGrid(float w, float h, bool singleRow, bool gamepad) {
    // Written as negated comparisons so that a NaN size ends up here too, along with zero and
    // negative ones.
    if (!(h > 0) || !(w > 0)) return {8, 1, 0, 0};
    const float g = gamepad ? SKBAR_GAMEPAD_GAP : 0;
    if (singleRow) return {8, 1, std::max(0.0f, std::min(h, (w - g) / 8)), g};
    // A grid of c columns has 8 / c rows, so its ideal aspect is c * c / 8: 0.125, 0.5, 2 and 8
    // for 1, 2, 4 and 8 columns. The nearest one wins, and a tie keeps the fewer columns. An area
    // of 200 by 100 has aspect 2, which gives 4 columns, 2 rows and cells of 50.
    const float aspect = w / h;
    unsigned cols = 1;
    float best = std::fabs(aspect - 1.0f / 8);
    for (unsigned c : {2u, 4u, 8u}) {
        const float d = std::fabs(aspect - (float)(c * c) / 8);
        if (d < best) {
            best = d;
            cols = c;
        }
    }
    const unsigned rows = SKILL_BAR_SLOTS / cols;
    // Room for the gap is set aside only along a single row or column. The full gap is still
    // returned, and SkBarLayout ignores it for the other shapes.
    const float gx = rows == 1 ? g : 0, gy = cols == 1 ? g : 0;
    return {cols, rows, std::max(0.0f, std::min((h - gy) / rows, (w - gx) / cols)), g};
}

// The bar's shape picks the pair of edges and its centre picks the side. A bar of 50 by 400 at x
// 900 in a parent 1000 wide has its centre at 925, beyond 500, so it gets edge 2. A square bar
// counts as wide, and a centre exactly in the middle gives edge 1 or 0.
uint32_t GmSkillBarEdgeFromRect(const FrameMsgRectChanged& r) {
    if (r.size.x < r.size.y) return r.position.x + r.size.x / 2 > r.parentSize.x / 2 ? 2 : 1;
    return r.position.y + r.size.y / 2 > r.parentSize.y / 2 ? 3 : 0;
}

int32_t GmSkillBarProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // Null before create and after destroy, so the cases that use the state test it first.
    GmSkBarState* s = hdr->param ? (GmSkBarState*)*hdr->param : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        SkBarCreate(hdr);
        break;
    case FRAME_MSG_DESTROY:
        delete s;
        *hdr->param = 0;
        break;
    case FRAME_MSG_CONTENT:
        if (s) SkBarContent(hdr, *s, *(const FrameMsgContent*)msg);
        break;
    case FRAME_MSG_INPUT_DEVICE:
        SkBarUpdateLabels(hdr->frameId);
        break;
    case FRAME_MSG_RECT_CHANGED:
        if (s) SkBarSetMode(s, GmSkillBarEdgeFromRect(*(const FrameMsgRectChanged*)msg), s->modeType);
        break;
    case FRAME_MSG_LAYOUT:
        SkBarLayout(hdr, *(const FrameMsgLayout*)msg);
        break;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure& m = *(const FrameMsgMeasure*)msg;
        const GmSkillBarGrid grid = GmSkillBarComputeGrid(m.width, m.height, (hdr->styles & SKILL_BAR_STYLE_SINGLE_ROW) != 0,
                                                          FrameIsGamepadActive() != 0);
        *m.result = {grid.cols * grid.cell, grid.rows * grid.cell};
        return 0;
    }
    case GM_SKILL_BAR_MSG_GET_ICON_DIMS:
        if (!result) ASSERT_TEXT("iconDims");
        // The slots are all given the same cell size, so slot 0 can answer for the whole bar.
        FrameGetGeometry(FrameGetChild(hdr->frameId, 0), nullptr, (MathVec2*)result, nullptr, nullptr);
        return 0;
    case GM_SKILL_BAR_MSG_SET_AGENT:
        if (s && msg) SkBarSetAgent(s, *(const uint32_t*)msg);
        return 0;
    default:
        break;
    }
    // Cases that break also reach the base procedure; those that return 0 are fully answered here.
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t GmSkillBarModifierLabelProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        if (*hdr->param) ASSERT_TEXT("!*hdr.param");
        *hdr->param = (uintptr_t) new GmSkBarLabelState{hdr->frameId, (uint32_t) * (const uintptr_t*)msg};
        break;
    case FRAME_MSG_DESTROY:
        delete (GmSkBarLabelState*)*hdr->param;
        *hdr->param = 0;
        break;
    case FRAME_MSG_CONTENT: {
        const GmSkBarLabelState* s = (const GmSkBarLabelState*)*hdr->param;
        const FrameMsgContent& content = *(const FrameMsgContent*)msg;
        if (!s) break;
        if (content.layerMask & 0x1) {
            // The plate stays square and shrinks with the label: 50 wide gives 50 by 50, and above
            // 64 it stops growing.
            const float e = std::min(SKBAR_MODIFIER_ART_SIZE, content.width);
            FrameContentAddArt(hdr->frameId, {0, 0, e, e}, UiArtPath(SKBAR_MODIFIER_ART).text, {64, 64}, {0, 0},
                               {64, 64}, 0, 0, 0, nullptr);
        }
        if (content.layerMask & 0x4) {
            HFrameImageList list = nullptr;
            unsigned index = 0;
            uint8_t kind = UI_BINDING_ART_NONE;
            // The key is looked up on each draw and not stored. The image appears only if the key
            // has gamepad art; otherwise this layer stays empty.
            const uint32_t key = FrameGetGamepadModifierKey(s->modifier);
            if (key && UiInputGetBindingArt(key, &list, &index, nullptr, nullptr, &kind) && kind == UI_BINDING_ART_GAMEPAD)
                FrameContentAddImage(hdr->frameId, {-2, -2, 26, 26}, list, index, 2, nullptr);
        }
        break;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
