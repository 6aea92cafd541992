// GmCtlColorPick.cpp: the colour swatch picker and its swatches: the shared swatch art, each colour's tinted
// copy of the swatch base in the picker's own image list, the grid, the picked index and the swatches'
// springy scale.
#include "Vq/Ui/Game/Controls/GmCtlColorPick.h"

#include "Vq/Ui/Game/Controls/GmCtlSelection.h"
#include "Vq/Ui/UiCtlHandler.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Gr/GrTexture.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstItem.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr GrImageDims GM_COLOR_SWATCH_DIMS = {32, 32};
// The strip is 128 by 32 and each cell 32 by 32, so it yields the four images declared below; the
// three constants have to change together.
constexpr GrImageDims GM_COLOR_SWATCH_ART_DIMS = {128, 32};
constexpr unsigned GM_COLOR_SWATCH_ART_IMAGES = 4;
constexpr unsigned GM_COLOR_SWATCH_FRAME_IDLE = 0, GM_COLOR_SWATCH_FRAME_LIT = 2;
constexpr float GM_COLOR_SWATCH_REST = 0.85f, GM_COLOR_SWATCH_FULL = 1.0f;
constexpr float GM_COLOR_SWATCH_SMOOTHING = 0.075f;
// Above the button's own layers.
constexpr unsigned GM_COLOR_SWATCH_FRAME_LAYER = 3, GM_COLOR_SWATCH_COLOR_LAYER = 4;
constexpr uint32_t GM_COLOR_SWATCH_CHILD_HIGHLIGHT = 0;

// Class messages beyond the control's own: the swatch's set-up, and what the accessors read.
enum : unsigned {
    GM_COLOR_PICK_MSG_GET_IMAGE_LIST = 88, // result: HFrameImageList*
    GM_COLOR_SWATCH_MSG_SET = 96,          // msg: const GmColorSwatchSet*
    GM_COLOR_SWATCH_MSG_GET_SCALE = 97,    // result: float*
};

// The picker fills this on its stack for each swatch, and the swatch copies it while handling the
// message. Both lists are borrowed: the swatch draws from them and never closes them.
struct GmColorSwatchSet {
    HFrameImageList shared, own;
    unsigned imageIndex;
    uint32_t firstSwatchMark;
};

// One list serves every picker. It lives from class registration to unregistration, and supplies
// both the frames the swatches draw and the base texture that Build clones.
HFrameImageList s_sharedList = nullptr;

// A swatch polls its button state on each time step, turns it into a Look, and lets the spring
// carry the scale towards the look's target. Drawing reads the same Look, so frame, highlight and
// size agree.
class GmColorSwatch : public UiCtlHandler {
public:
    // The button base is what lets the picker call CtlBtnSetChecked on a swatch and receive its
    // clicks in OnNotify.
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = CtlBtnProc; }

    void OnCreate(uintptr_t) override {
        m_highlight = FrameCreate(frameId, FRAME_STYLE_FILL_PARENT, GM_COLOR_SWATCH_CHILD_HIGHLIGHT,
                                  GmCtlSelectionProc, 0, nullptr);
        FrameSendMsg(m_highlight, GM_CTL_SELECTION_MSG_SELECT, 1, nullptr);
        // Starts hidden to match m_shownPressed being false; ApplyLook acts only on a change, so a
        // highlight left visible here would stay up on an unpicked swatch.
        FrameShow(m_highlight, 0);
        FrameSetDepthLayer(m_highlight, 2);
        FrameSetMouseMask(m_highlight, 0, ~0u);
        FrameSubscribeMsg(frameId, FRAME_MSG_TIME_STEP);
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        switch (hdr->msgId) {
        case GM_COLOR_SWATCH_MSG_SET: {
            const GmColorSwatchSet* set = (const GmColorSwatchSet*)msg;
            // A null set keeps the previous images and still asks for a redraw.
            if (set) m_set = *set;
            FrameContentInvalidate(frameId);
            break;
        }
        case GM_COLOR_SWATCH_MSG_GET_SCALE:
            if (result) *(float*)result = m_scale;
            break;
        default: return false;
        }
        *answer = 0;
        return true;
    }

    void OnTimeStep(uintptr_t record) override {
        const FrameMsgTimeStep* step = (const FrameMsgTimeStep*)record;
        const Look look = CurrentLook();
        ApplyLook(look);
        m_target = look.target;
        const float before = m_scale;
        // A missing record counts as a zero step, which SmoothDamp ignores.
        SmoothDamp(step ? step->smoothed : 0.0f);
        // Once the spring settles, no more redraws are asked for. A switch between idle and lit
        // frames needs no request of its own, because it also moves the target and so changes the
        // scale.
        if (m_scale != before) FrameContentInvalidate(frameId);
    }

    void OnContent(uintptr_t record) override {
        const FrameMsgContent* content = (const FrameMsgContent*)record;
        const Look look = CurrentLook();
        ApplyLook(look);
        // Until the picker has sent its set there are no images to draw from.
        if (!m_set.shared) return;
        const MathRect& c = content->client;
        const float cx = 0.5f * (c.x0 + c.x1), cy = 0.5f * (c.y0 + c.y1);
        // The image shrinks about the centre of the client area. A 32 wide client at scale 0.85
        // gives a half width of 13.6, so the image runs from 2.4 to 29.6.
        const float hw = 0.5f * (c.x1 - c.x0) * m_scale, hh = 0.5f * (c.y1 - c.y0) * m_scale;
        const MathRect rect = {cx - hw, cy - hh, cx + hw, cy + hh};
        if (content->layerMask & (1u << GM_COLOR_SWATCH_FRAME_LAYER))
            FrameContentAddImage(frameId, rect, m_set.shared, look.frameImage, GM_COLOR_SWATCH_FRAME_LAYER,
                                 nullptr);
        // Why: the first-swatch mark stands for "no colour": that swatch is the bare frame.
        if (m_set.own && !m_set.firstSwatchMark && (content->layerMask & (1u << GM_COLOR_SWATCH_COLOR_LAYER)))
            FrameContentAddImage(frameId, rect, m_set.own, m_set.imageIndex, GM_COLOR_SWATCH_COLOR_LAYER,
                                 nullptr);
    }

    float Scale() const { return m_scale; }

private:
    struct Look {
        bool pressed;
        unsigned frameImage;
        int32_t depthLayer;
        float target;
    };

    // Pressed covers both a checked button and one being held down. Lit is wider: mouse or key
    // focus also brings the bright frame, full size and depth layer 1, but not the highlight.
    Look CurrentLook() const {
        const bool pressed = CtlBtnIsChecked(frameId) || CtlBtnIsPushed(frameId);
        const bool lit = pressed || FrameHasMouseFocus(frameId) || FrameHasKeyFocus(frameId);
        return {pressed, lit ? GM_COLOR_SWATCH_FRAME_LIT : GM_COLOR_SWATCH_FRAME_IDLE, lit ? 1 : 0,
                lit ? GM_COLOR_SWATCH_FULL : GM_COLOR_SWATCH_REST};
    }

    // Runs from both the time step and drawing, so it compares with what was last applied and
    // touches the frames only on a difference.
    void ApplyLook(const Look& look) {
        if (look.pressed != m_shownPressed) {
            m_shownPressed = look.pressed;
            FrameShow(m_highlight, look.pressed ? 1 : 0);
        }
        if (look.depthLayer != m_depthLayer) {
            m_depthLayer = look.depthLayer;
            FrameSetDepthLayer(frameId, look.depthLayer);
        }
    }

    // A critically damped spring towards the target; the cubic keeps large steps stable.
    void SmoothDamp(float dt) {
        // Written as a negated test so that a NaN step is turned away along with zero and negative
        // ones.
        if (!(dt > 0)) return;
        const float omega = 2.0f / GM_COLOR_SWATCH_SMOOTHING;
        const float x = omega * dt;
        // Approximates exp(-x) by the reciprocal of a cubic. With dt 0.0375, omega is 26.67, x is
        // 1 and k is 0.375. Starting at rest at 0.85 with target 1, d and t are both -0.15, so the
        // scale becomes 0.8875 and the velocity 1.5 per second.
        const float k = 1.0f / (1.0f + x + x * x / 2.0f + x * x * x / 6.0f);
        const float d = m_scale - m_target;
        const float t = (m_velocity + omega * d) * dt;
        m_scale = m_target + k * (d + t);
        m_velocity = k * (m_velocity - omega * t);
    }

    GmColorSwatchSet m_set = {};
    uint32_t m_highlight = 0;
    float m_scale = GM_COLOR_SWATCH_REST, m_target = GM_COLOR_SWATCH_REST, m_velocity = 0;
    bool m_shownPressed = false;
    int32_t m_depthLayer = 0;
};

int32_t GmColorSwatchProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmColorSwatch>::Proc(hdr, msg, result);
}

// Colour i, child frame i and m_images[i] belong together throughout. OnCreate makes the children
// and image slots once; Build then tints the art into those slots and can run again for new
// colours. Clicks and select messages both end in Press, which moves the check mark.
class GmColorPick : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // The record points at a pointer to the creation data. Without either, the picker stays
        // empty with nothing selected.
        const GmCtlColorPickCreate* create =
            record ? (const GmCtlColorPickCreate*)*(const uintptr_t*)record : nullptr;
        if (create) {
            m_guild = create->guildColors != 0;
            m_firstSwatchMark = create->firstSwatchMark != 0;
            // At least one row, since OnLayout divides by it.
            m_rows = std::max(create->rows, 1u);
            if (create->colors) m_colors.assign(create->colors, create->colors + create->count);
        }
        m_own = FrameImageListCreateEmpty(0, 0, 0, GM_COLOR_SWATCH_DIMS);
        for (unsigned i = 0; i < m_colors.size(); ++i) {
            m_images.push_back(FrameImageListAllocIndex(m_own));
            FrameCreate(frameId, 0, i, GmColorSwatchProc, 0, nullptr);
        }
        // Has to follow the loop, because Build writes to the slots and messages the children made
        // there.
        Build(create ? create->selected : -1);
    }

    void OnDestroy() override {
        if (m_own) HandleClose(m_own);
        m_own = nullptr;
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        // Answers -1 while nothing is picked.
        case GM_CTL_COLOR_PICK_MSG_GET_SELECTED:
            if (result) *(int32_t*)result = m_selected;
            return true;
        case GM_CTL_COLOR_PICK_MSG_SELECT:
            // The parameter is unsigned, so a negative index arrives as a huge value and is
            // refused here too.
            if (msg >= m_colors.size()) {
                LogMsg(LOG_ERROR, "GmCtlColorPick: swatch %u asked of %u; the selection stays", (unsigned)msg,
                       (unsigned)m_colors.size());
                *answer = -1;
                return true;
            }
            Press((int32_t)msg);
            return true;
        case GM_CTL_COLOR_PICK_MSG_BUILD: {
            const GmCtlColorPickBuild* build = (const GmCtlColorPickBuild*)msg;
            if (!build || !build->colors) return true;
            // The swatch count is fixed at creation, so this reads exactly that many entries; the
            // caller's array must be at least as long.
            m_colors.assign(build->colors, build->colors + m_colors.size());
            Build(build->selected);
            return true;
        }
        case GM_COLOR_PICK_MSG_GET_IMAGE_LIST:
            if (result) *(HFrameImageList*)result = m_own;
            return true;
        default: return false;
        }
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord* notify = (const FrameNotifyRecord*)record;
        // The child code is the index given to FrameCreate, so it doubles as the colour index.
        if (notify->notifyId != CTL_BTN_NOTIFY_CLICKED || notify->childCode >= m_colors.size()) return;
        // Why: the tick follows the pick, or the old swatch would still look chosen.
        Press((int32_t)notify->childCode);
        // Sent after Press, so a listener that asks for the selection already gets the new one.
        // Selecting by message sends no such notice.
        FrameNotify(frameId, GM_CTL_COLOR_PICK_NOTIFY_PICKED, (uintptr_t)m_selected, 0);
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout* layout = (const FrameMsgLayout*)record;
        const unsigned count = (unsigned)m_colors.size();
        if (!count) return;
        // Rounds up: 7 colours in 2 rows make (7 + 2 - 1) / 2 = 4 columns, with 3 swatches in the
        // last row.
        const unsigned columns = (count + m_rows - 1) / m_rows;
        // The tighter direction decides, which keeps cells square. For 4 columns and 2 rows in 200
        // by 60, the cell is min(50, 30) = 30.
        const float cell = std::min(layout->width / (float)columns, layout->height / (float)m_rows);
        for (unsigned i = 0; i < count; ++i) {
            const float x = cell * (float)(i % columns);
            // The first row takes the highest y. In that 200 by 60 example, swatches 0 to 3 sit at
            // y 30 and 4 to 6 at y 0.
            const float y = layout->height - cell * (float)(i / columns + 1);
            FrameSetRect(FrameGetChild(frameId, i), {x, y}, {cell, cell});
        }
    }

private:
    // Unchecks the old swatch before checking the new one, so pressing the current pick again
    // leaves it checked. The index is not tested here; both callers have already bounded it.
    void Press(int32_t index) {
        if (m_selected >= 0 && (size_t)m_selected < m_colors.size())
            CtlBtnSetChecked(FrameGetChild(frameId, (uint32_t)m_selected), 0);
        CtlBtnSetChecked(FrameGetChild(frameId, (uint32_t)index), 1);
        m_selected = index;
    }

    // Fills adjust in the order GrTextureAdjustColor takes it: brightness, contrast, hue,
    // saturation, lightness.
    void Decode(uint32_t color, float adjust[5]) const {
        if (!m_guild) {
            ConstItemColorDecode(color, ITEM_COLOR_FLAG_MIXED, 0, adjust);
            return;
        }
        // Why: a guild colour is one byte; a wider value cannot name one and keeps the swatch untinted.
        if (color > 0xFF) {
            LogMsg(LOG_ERROR, "GmCtlColorPick: guild colour %u is not a colour byte; shown untinted", color);
            const float plain[5] = {0, 1, 0, 1, 1};
            std::copy(plain, plain + 5, adjust);
            return;
        }
        ConstColorTint tint;
        ConstColorGuildGetTint((unsigned)color, &tint);
        const float values[5] = {tint.brightness, tint.contrast, tint.hue, tint.saturation, tint.lightness};
        std::copy(values, values + 5, adjust);
    }

    void Build(int32_t selected) {
        MathVec2 dims, position;
        HGrTexture base = FrameImageListNewImage(s_sharedList, GM_CTL_COLOR_PICK_BASE_IMAGE, &dims, &position);
        // Clears the old pick before the loop sets the new one, so a rebuild that keeps the same
        // index still ends with it checked.
        if (m_selected >= 0 && (size_t)m_selected < m_colors.size())
            CtlBtnSetChecked(FrameGetChild(frameId, (uint32_t)m_selected), 0);
        for (unsigned i = 0; i < m_colors.size(); ++i) {
            // Each colour needs a fresh clone, since the adjustment alters the texture it is
            // given; tinting the base directly would pile one colour on another.
            HGrTexture swatch = GrTextureClone(base);
            float adjust[5];
            Decode(m_colors[i], adjust);
            GrTextureAdjustColor(swatch, adjust[0], adjust[1], adjust[2], adjust[3], adjust[4]);
            FrameImageListSetImage(m_own, m_images[i], swatch, {0, 0}, 0, 0);
            HandleClose(swatch);
            const uint32_t child = FrameGetChild(frameId, i);
            const GmColorSwatchSet set = {s_sharedList, m_own, m_images[i], i == 0 && m_firstSwatchMark};
            FrameSendMsg(child, GM_COLOR_SWATCH_MSG_SET, (uintptr_t)&set, nullptr);
            if ((int32_t)i == selected) CtlBtnSetChecked(child, 1);
        }
        HandleClose(base);
        // An index outside the colours matched no swatch in the loop, so recording -1 agrees with
        // what is shown.
        m_selected = selected >= 0 && (size_t)selected < m_colors.size() ? selected : -1;
    }

    std::vector<uint32_t> m_colors;
    std::vector<unsigned> m_images;
    HFrameImageList m_own = nullptr;
    bool m_guild = false, m_firstSwatchMark = false;
    unsigned m_rows = 1;
    int32_t m_selected = -1;
};

void GmColorPickRegister() {
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(GM_CTL_COLOR_PICK_ART, path);
    if (!s_sharedList)
        s_sharedList = FrameImageListCreate(0, 0, 0, GM_COLOR_SWATCH_DIMS, GM_COLOR_SWATCH_ART_DIMS, path,
                                            GM_COLOR_SWATCH_ART_IMAGES);
}

void GmColorPickUnregister() {
    if (s_sharedList) HandleClose(s_sharedList);
    // Reset to null so that a later registration loads the art again.
    s_sharedList = nullptr;
}

} // namespace

int32_t GmCtlColorPickProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER: GmColorPickRegister(); return 0;
    case FRAME_MSG_CLASS_UNREGISTER: GmColorPickUnregister(); return 0;
    default: return UiCtlInstance<GmColorPick>::Proc(hdr, msg, result);
    }
}

// The picker still owns the list and closes it in OnDestroy, so the caller must neither close it
// nor keep it longer than the picker. The result stays null if the frame does not answer.
HFrameImageList GmCtlColorPickGetImageList(uint32_t pickerId) {
    HFrameImageList list = nullptr;
    FrameSendMsg(pickerId, GM_COLOR_PICK_MSG_GET_IMAGE_LIST, 0, &list);
    return list;
}

// Null before the class is registered and after it is unregistered.
HFrameImageList GmCtlColorPickGetSharedList() {
    return s_sharedList;
}

float GmCtlColorPickGetSwatchScale(uint32_t swatchId) {
    float scale = 0;
    FrameSendMsg(swatchId, GM_COLOR_SWATCH_MSG_GET_SCALE, 0, &scale);
    return scale;
}
