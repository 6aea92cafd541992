// GmDoll.cpp: the doll control: its composites and model, the camera springs and view presets, the two
// lights, the scrolling background cylinder and the draw of one frame.
#include "Vq/Ui/Game/GmDoll.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/RtlMath.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrLight.h"
#include "Engine/Gr/GrModel.h"
#include "Vq/Ui/Game/GmDollLocal.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Ui/UiCharModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float GM_DOLL_PI = 3.1415927f;
// Angles are in radians: 0.9076 is 52 degrees, the field of view at zoom 0, and 0.1745 is 10
// degrees.
constexpr float GM_DOLL_FOV = 0.90757126f;
constexpr float GM_DOLL_FOV_NARROW = 0.17453294f;
constexpr float GM_DOLL_FOV_MIN = 0.17453294f;
constexpr float GM_DOLL_YAW = 1.5707964f;
constexpr float GM_DOLL_EYE_DISTANCE = 110;
// Together these tilt the rest camera by 7 degrees without changing its distance: 110 * 0.9925 =
// 109.18 back and 13.41 up is again 110 from the look-at point.
constexpr float GM_DOLL_EYE_HIGH_SCALE = 0.99254614f;
constexpr float GM_DOLL_EYE_HIGH_RISE = 13.405627f;
constexpr float GM_DOLL_FAR = 250;
// Height of the look-at point at zoom 0, the second value for dolls with DOLL_STYLE_FIT. Both are
// negated in use because z grows downwards here (the camera's up is 0, 0, -1).
constexpr float GM_DOLL_HEIGHT = 40.12f;
constexpr float GM_DOLL_HEIGHT_FIT = 34;
// A fitted model is scaled until its height is this many units.
constexpr float GM_DOLL_FIT_UNITS = 72;
constexpr float GM_DOLL_SPRING = 0.25f;
constexpr float GM_DOLL_ZOOM_SPRING = 0.5f;
constexpr uint32_t GM_DOLL_CLASS_STYLE = 0x40;
// Composite ids from this value on are refused by SetItem.
constexpr uint32_t GM_DOLL_COMPOSITE_ID_TERM = 3803;
constexpr uint32_t GM_DOLL_CURSOR_ART = 122693;
constexpr uint32_t GM_DOLL_BACKGROUND_ART[2] = {122669, 122670};
constexpr uint32_t GM_DOLL_ANIMATE_ONCE = 4;
// With every hide bit set the model is neither animated nor drawn.
constexpr uint32_t GM_DOLL_HIDE_ALL = 0xFFFFFFFF;
constexpr unsigned GM_DOLL_APPEARANCE_FIGURE = 3, GM_DOLL_APPEARANCE_FACE = 5;

// Mouse masks: without a view preset, with one; each with and without turning.
constexpr uint32_t GM_DOLL_MASK_ROTATE = 85, GM_DOLL_MASK_FIXED = 81;
constexpr uint32_t GM_DOLL_MASK_VIEW_ROTATE = 119, GM_DOLL_MASK_VIEW_FIXED = 115;
constexpr uint32_t GM_DOLL_MOUSE_NO_TURN = 0x4; // captured movement flag: the drag does not turn the doll

// One camera framing. heightOffset is subtracted from the z of the model's action point, so a
// positive value looks above the point; turn makes the doll take its yaw from the point's
// direction.
struct GmDollPreset {
    uint32_t key;
    float heightOffset;
    float fov; // 0: computed from the model
    float eyeHeight;
    bool turn;
};
// Indexed by view number, so the order of the rows matters; the assertion below ties their count
// to DOLL_VIEWS.
constexpr GmDollPreset s_dollViewPreset[] = {
    {0x8EBF, 8.7f, 0.22f, 0, false},      {0x8EBF, -13.5f, 0.51f, 0, true},    {0x9A20, -9.5f, 0.53f, 0, false},
    {0x9A20, 0.1f, 0, 0, false},          {0x9A20, 0, 0.09f, 0, false},        {0x9A20, 0.1f, 0.18f, -27.7f, false},
    {0x2483CC, 34, 0.9076f, 0, false},    {0x5F19EA9B, 3.7f, 0.42f, 0, false}, {0x932B878, 3.7f, 0.42f, 0, false},
    {0x8EBF, 0, 0.33f, 0, false},         {0x8EBF, -20, 0.5f, 0, false},       {0x9A20, 0, 0.22f, 0, false},
    {0x932A411, 12, 0.4f, 0, false},      {0x932B878, 0, 0.25f, 0, false},
};
static_assert(sizeof(s_dollViewPreset) / sizeof(s_dollViewPreset[0]) == DOLL_VIEWS);
// Positions in the table above: row 3 has a field of view of 0 and gets one from the model, and
// row 6 makes SetView zoom out instead of moving to a new framing.
constexpr uint32_t GM_DOLL_VIEW_COMPUTED = 3, GM_DOLL_VIEW_OVERVIEW = 6;

// turn is added to the doll's yaw and tilt raises or lowers the beam, both in radians.
struct GmDollLight {
    uint32_t diffuse;
    float diffuseIntensity;
    uint32_t ambient;
    float ambientIntensity;
    float turn, tilt;
};
constexpr GmDollLight s_dollLights[2] = {
    {0xFFD1A486, 0.347f, 0xFF626270, 1.0f, 0.2538660f, 0.5077320f},
    {0xFF7DCDFF, 0.3232f, 0, 0, 0, 0},
};

// The background cylinder.
constexpr float GM_DOLL_BG_RADIUS = 184.36874f;
constexpr float GM_DOLL_BG_HALF = 131.26253f;
constexpr unsigned GM_DOLL_BG_SEGMENTS = 32;
constexpr unsigned GM_DOLL_BG_RING = GM_DOLL_BG_SEGMENTS + 1; // the seam is doubled for the texture
// 33 columns of two vertices plus one centre for each cap: 68.
constexpr unsigned GM_DOLL_BG_VERTICES = GM_DOLL_BG_RING * 2 + 2;
// Each segment has two side triangles and one in each cap: 4 * 3 = 12 indices, 384 in all.
constexpr unsigned GM_DOLL_BG_INDICES = GM_DOLL_BG_SEGMENTS * 12;
// Must describe GmDollVertex exactly: three position floats and two pairs of texture coordinates,
// 28 bytes.
constexpr uint32_t GM_DOLL_BG_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORDS(2);
constexpr uint32_t GM_DOLL_BG_MATERIAL_FLAGS = 0x20003E0;
constexpr uint32_t GM_DOLL_BG_SORT = 1;
constexpr float GM_DOLL_BG_EYE = 220.22021f;
constexpr float GM_DOLL_BG_DEPTH = 48000;
// The scroll wraps here so that the float stays small enough to keep its precision.
constexpr float GM_DOLL_BG_SCROLL_TERM = 4096;
constexpr float GM_DOLL_BG_SCALE[2] = {6.141414f, 3.878788f};
constexpr float GM_DOLL_BG_SPEED[2] = {0.4f, -0.6f};

struct GmDollVertex {
    float x, y, z, u0, v0, u1, v1;
};
static_assert(sizeof(GmDollVertex) == 28);

void GmDollSpringSet(MathSpring* spring, float smooth, float value) {
    *spring = {smooth, value, value, 0};
}

// Shifts angle by whole turns until it lies within half a turn of reference. For angle 0.1 and
// reference 6.2 the difference is 0.97 turns, rounds to 1 and gives 6.38, a step of 0.18 instead
// of 6.1.
float GmDollNearestTurn(float angle, float reference) {
    const float turn = 2 * GM_DOLL_PI;
    return angle + std::round((reference - angle) / turn) * turn;
}

// Messages change the stored look and set spring targets; Render moves the springs, derives the
// camera from them and draws. The look (appearance, slots, dyes, hide flags) is kept apart from
// the composites, so those can be dropped and built again from it.
class CGmDoll : public CtlInstance {
public:
    explicit CGmDoll(uint32_t frameId);
    ~CGmDoll() override;

    void OnCreate();
    bool OnMessage(const FrameMsgHdr* hdr, uintptr_t msg);
    void Render(float dt);
    void Info(GmDollInfo* info) const;
    HGrModel BackgroundModel() const { return m_bgModel; }
    uint32_t Frame() const { return m_frame; }

private:
    // True while the doll shows a copy of someone else's composite. Appearance, hide and dye
    // changes are then just stored, and reach the doll's own composite when it is next built.
    bool Plain() const { return m_compositeBasic && !m_compositePlayer; }
    void CreateComposite();
    void DropAll();
    void ApplyDyes();
    void SetSlot(unsigned slot, uint32_t item, uint32_t dye);
    void ApplySlot(unsigned slot);
    void ApplySlots();
    void SetAppearance(uint32_t appearance);
    void SetHide(uint32_t flags);
    void Show(const HComposite* composite, bool narrow);
    void SetMouse(const GmDollMouse& mouse);
    void SetOpacity(float opacity);
    void SetOptions(const GmDollOptions& options);
    void SetItem(const GmDollItem& item);
    void SetBackground(const GmDollBackgroundColour& colour);
    void SetView(uint32_t view, bool jump);
    void FollowView();
    void Zoom(float delta);
    bool GetViewFrame(uint32_t view, MathVec3* lookAt, float* fov, float* yaw);
    void SetLookAtTarget(const MathVec3& point);
    void JumpAll();
    void ModelChanged(HModel model);
    void CreateBackground();
    void UpdateBackground(float dt);
    void ApplyLights();
    void Draw(TArray<HGrModel>* batch);

    uint32_t m_frame;
    uint32_t m_style = 0;
    // 0 means the default appearance, asked for when a composite is created.
    uint32_t m_appearance = 0;
    uint32_t m_hide = 0;
    uint32_t m_slotItems[UI_CHAR_MODEL_SLOTS] = {};
    uint32_t m_slotDyes[UI_CHAR_MODEL_SLOTS] = {};
    // False during the first pass over all slots, which makes ApplySlot add UI_CHAR_STANCE_CUT;
    // later single changes go without it.
    bool m_slotsApplied = false;
    // The composite that takes the equipment slots: a duplicate of m_compositePlayer or of a shown
    // one.
    HComposite m_compositeBasic = nullptr;
    // Carries appearance, dyes, hidden parts and items; null while a shown composite is on
    // display.
    HComposite m_compositePlayer = nullptr;
    HModel m_model = nullptr;
    GmDollDyeRecord m_dye = {};
    bool m_hasDye = false;
    // The bare pointer, compared by address: sending the same one again does nothing, even if the
    // data behind it has changed.
    const void* m_dyeSource = nullptr;
    uint32_t m_options = 0;
    bool m_narrow = false;

    MathSpring m_lookAt[3];
    // The zoom runs from 0, the whole figure, to 1, the framing of m_view.
    MathSpring m_fov, m_yaw, m_zoom;
    // Set by GetViewFrame as a side effect and read by Render for the level camera.
    float m_eyeHeight = 0;
    // m_view is the view the mouse zooms into (SetMouse), m_lastView the one SetView last
    // accepted, and m_pendingView a request waiting for the model to load.
    uint32_t m_view = DOLL_VIEW_NONE, m_lastView = DOLL_VIEW_NONE, m_pendingView = DOLL_VIEW_NONE;
    bool m_pendingJump = false;
    // Set by Render once the current model reports ready; cleared whenever the model changes.
    bool m_loaded = false;
    bool m_rotate = true;
    uint32_t m_mouseMask = GM_DOLL_MASK_ROTATE;
    // Seconds for which the animation still stands still.
    float m_freeze = 0;
    float m_opacity = 1;

    HGrLightZone m_zone = nullptr;
    HGrLight m_lights[2] = {};
    float m_lightDiffuse[2] = {}, m_lightAmbient[2] = {};

    HGrModel m_bgModel = nullptr;
    HGrDynaset m_bgDynaset = nullptr;
    MathSpring m_bgColour[4];
    float m_bgScroll = 0;
    TArray<HGrModel> m_batch;
};

// The live dolls, for the read-back of tests and diagnostics.
TArray<CGmDoll*> s_dolls;

// All springs start at rest with value equal to target, so a new doll does not swing into place.
CGmDoll::CGmDoll(uint32_t frameId) : m_frame(frameId) {
    const float lookAt[3] = {0, 0, -GM_DOLL_HEIGHT_FIT};
    for (unsigned i = 0; i < 3; ++i) GmDollSpringSet(&m_lookAt[i], GM_DOLL_SPRING, lookAt[i]);
    GmDollSpringSet(&m_fov, GM_DOLL_SPRING, GM_DOLL_FOV);
    GmDollSpringSet(&m_yaw, GM_DOLL_SPRING, GM_DOLL_YAW);
    GmDollSpringSet(&m_zoom, GM_DOLL_ZOOM_SPRING, 0);
    for (MathSpring& channel : m_bgColour) GmDollSpringSet(&channel, GM_DOLL_SPRING, 0);
}

// Takes itself off the live list by moving the last entry into its place, as the order there has
// no meaning. The background handles are null without DOLL_STYLE_BACKGROUND, hence the checked
// closes.
CGmDoll::~CGmDoll() {
    for (unsigned i = 0; i < s_dolls.Count(); ++i)
        if (s_dolls[i] == this) {
            s_dolls[i] = s_dolls[s_dolls.Count() - 1];
            s_dolls.Trim(s_dolls.Count() - 1);
            break;
        }
    DropAll();
    for (HGrLight& light : m_lights) HandleCloseIfValid(light);
    HandleCloseIfValid(m_zone);
    HandleCloseIfValid(m_bgModel);
    HandleCloseIfValid(m_bgDynaset);
}

// The style is read once here and kept. No composite is made yet; the first message that needs one
// creates it.
void CGmDoll::OnCreate() {
    m_style = FrameTestStyles(m_frame, ~0u);
    s_dolls.Add(this);
    m_zone = GrLightZoneCreate(GR_LIGHTZONE_EXCLUSIVE);
    for (unsigned i = 0; i < 2; ++i) {
        const uint32_t c = s_dollLights[i].diffuse;
        const uint8_t rgb[3] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
        m_lights[i] = GrLightCreate(m_zone, GR_LIGHT_DIRECTIONAL, rgb, s_dollLights[i].diffuseIntensity);
        // The lights stay off except during this doll's own draw, where Render enables them and
        // disables them again.
        GrLightDisable(m_lights[i]);
    }
    if (m_style & DOLL_STYLE_BACKGROUND) CreateBackground();
    FrameSetMouseMask(m_frame, m_mouseMask, ~0u);
    FrameSubscribeMsg(m_frame, FRAME_MSG_RENDER_3D);
}

// Does not close the previous model: callers reach it after DropAll or with no model held. A new
// model knows nothing of the current opacity, so the alpha is sent again.
void CGmDoll::ModelChanged(HModel model) {
    m_model = model;
    m_loaded = false;
    if (m_model) GmDollCallsGet().setAlpha(m_model, uint32_t(m_opacity * 255));
}

// Closes the model and composites but keeps the stored look, from which CreateComposite can build
// again.
void CGmDoll::DropAll() {
    const GmDollCalls& calls = GmDollCallsGet();
    if (m_model) calls.closeModel(m_model);
    if (m_compositePlayer) calls.closeComposite(m_compositePlayer);
    if (m_compositeBasic) calls.closeComposite(m_compositeBasic);
    m_model = nullptr;
    m_compositePlayer = m_compositeBasic = nullptr;
    m_loaded = false;
}

// Must start with no composite or model held. Dyes and hidden parts go onto the player composite
// before it is duplicated, so the copy that takes the slots starts out with them.
void CGmDoll::CreateComposite() {
    if (m_compositeBasic) ASSERT_TEXT("!m_compositeBasic");
    if (m_compositePlayer) ASSERT_TEXT("!m_compositePlayer");
    if (m_model) ASSERT_TEXT("!m_model");
    const GmDollCalls& calls = GmDollCallsGet();
    const uint32_t kind = (m_style & DOLL_STYLE_KIND7) ? 7 : 6;
    const uint32_t appearance = m_appearance ? m_appearance : calls.defaultAppearance();
    HModel model = nullptr;
    m_compositePlayer = calls.createPlayer(kind, m_style & DOLL_STYLE_CREATE_FLAG, appearance, &model);
    if (!m_compositePlayer) {
        LogMsg(LOG_ERROR, "GmDoll::CreateComposite: no player composite for appearance 0x%x; the doll stays empty",
               appearance);
        // A model may come back even without a composite; it was not yet stored in m_model, so it
        // is closed here.
        if (model) calls.closeModel(model);
        return;
    }
    ModelChanged(model);
    ApplyDyes();
    if (m_hide) calls.hideBasic(m_compositePlayer, m_hide);
    m_compositeBasic = calls.duplicate(m_compositePlayer);
    ApplySlots();
}

// Nulls take the dyes off. The record itself stays in m_dye, so clearing DOLL_OPTION_NO_DYES
// brings the colours back.
void CGmDoll::ApplyDyes() {
    if (!m_compositePlayer) ASSERT_TEXT("m_compositePlayer");
    const GmDollCalls& calls = GmDollCallsGet();
    if (m_options & DOLL_OPTION_NO_DYES)
        calls.applyDyes(m_compositePlayer, nullptr, nullptr);
    else
        calls.applyDyes(m_compositePlayer, m_hasDye ? &m_dye : nullptr, m_dyeSource);
}

// Works on a copy of the items, so an item refused here is left out of this call but remains in
// m_slotItems.
void CGmDoll::ApplySlot(unsigned slot) {
    if (!m_compositeBasic) return;
    uint32_t items[UI_CHAR_MODEL_SLOTS];
    std::memcpy(items, m_slotItems, sizeof(items));
    const GmDollCalls& calls = GmDollCallsGet();
    // Why: a shown creature takes only the items the item module accepts; the others stay empty.
    if (Plain() && items[slot] && !calls.itemValidate(items[slot])) items[slot] = 0;
    // The slot 4 option is translated to its own flag, while the bits for slots 7 and 8 are handed
    // on unchanged.
    uint32_t options = (m_options & DOLL_OPTION_HIDE_SLOT4) ? uint32_t(UI_CHAR_HIDE_SLOT4) : 0u;
    options |= m_options & (DOLL_OPTION_HIDE_SLOT7 | DOLL_OPTION_HIDE_SLOT8);
    if (!m_slotsApplied) options |= UI_CHAR_STANCE_CUT;
    calls.applySlot(m_compositeBasic, m_model, items, m_slotDyes, slot, options);
}

// The values are stored even when there is no composite; ApplySlots puts them on once one exists.
void CGmDoll::SetSlot(unsigned slot, uint32_t item, uint32_t dye) {
    if (m_style & DOLL_STYLE_NO_SLOTS) return;
    if (slot >= UI_CHAR_MODEL_SLOTS) {
        LogMsg(LOG_ERROR, "GmDoll::SetSlot: slot %u is beyond the nine equipment slots; ignored", slot);
        return;
    }
    m_slotItems[slot] = item;
    m_slotDyes[slot] = dye;
    ApplySlot(slot);
}

// Puts the whole stored equipment on a fresh composite. Unlike ApplySlot, it clears items that
// fail validation from the stored table too, before the first slot is applied.
void CGmDoll::ApplySlots() {
    const GmDollCalls& calls = GmDollCallsGet();
    for (unsigned slot = 0; slot < UI_CHAR_MODEL_SLOTS; ++slot)
        if (m_slotItems[slot] && !calls.itemValidate(m_slotItems[slot])) m_slotItems[slot] = 0;
    m_slotsApplied = false;
    for (unsigned slot = 0; slot < UI_CHAR_MODEL_SLOTS; ++slot) ApplySlot(slot);
    m_slotsApplied = m_compositeBasic != nullptr;
    if ((m_style & DOLL_STYLE_FIT) && m_model) {
        const float height = calls.modelHeight(m_model);
        // Why: a model without bounds yet keeps its scale rather than taking an infinite one.
        if (height > 0) calls.setScale(m_model, GM_DOLL_FIT_UNITS / height);
    }
}

// Tries the change on the existing composite first. If that is refused, everything is dropped and
// rebuilt, which also puts the slots, dyes and hide flags back on.
void CGmDoll::SetAppearance(uint32_t appearance) {
    const uint32_t previous = m_appearance;
    m_appearance = appearance;
    if (Plain()) return;
    const GmDollCalls& calls = GmDollCallsGet();
    if (!m_compositePlayer) {
        CreateComposite();
    } else if (!calls.setAppearance(m_compositePlayer, appearance)) {
        DropAll();
        CreateComposite();
    }
    const uint32_t figure = CharCliAppearancePack(GM_DOLL_APPEARANCE_FIGURE, ~0u);
    const uint32_t face = CharCliAppearancePack(GM_DOLL_APPEARANCE_FACE, ~0u);
    // The exclusive-or leaves the differing bits, and the two masks pick one field each: the
    // figure is unchanged but the face differs. A rebuilt model is not loaded yet and skips this.
    if (((previous ^ appearance) & figure) == 0 && ((previous ^ appearance) & face) != 0 && m_loaded && m_model) {
        m_batch.Trim(0);
        // A step of zero time brings the model's points up to date, and FollowView then reads
        // them. The batch is emptied again because these models are not meant to be drawn.
        calls.animate(m_model, 0, GM_DOLL_ANIMATE_ONCE, &m_batch);
        m_batch.Trim(0);
        FollowView();
        // The camera goes straight to the new face instead of gliding to it.
        m_fov.value = m_fov.target;
        for (MathSpring& axis : m_lookAt) axis.value = axis.target;
    }
}

// When the composite is created here, CreateComposite has already applied the new flags; the call
// below repeats them.
void CGmDoll::SetHide(uint32_t flags) {
    if (flags == m_hide) return;
    m_hide = flags;
    if (Plain()) return;
    if (!m_compositePlayer) CreateComposite();
    if (m_compositePlayer) GmDollCallsGet().hideBasic(m_compositePlayer, m_hide);
}

void CGmDoll::Show(const HComposite* composite, bool narrow) {
    m_narrow = narrow;
    // Must be read before DropAll, since without composites Plain() is false.
    const bool wasPlain = Plain();
    DropAll();
    if (composite && *composite) {
        const GmDollCalls& calls = GmDollCallsGet();
        // The doll works on a duplicate, so its slots and its closing do not touch the caller's
        // composite.
        m_compositeBasic = calls.duplicate(*composite);
        ModelChanged(calls.compositeModel(m_compositeBasic));
        // Comes after ModelChanged because the slots and the fitted scale are applied to m_model.
        ApplySlots();
    } else if (wasPlain) {
        CreateComposite();
    }
}

// An unknown view number counts as none. With a view set, the mouse also zooms (see OnMessage),
// and the mask comes from the other pair.
void CGmDoll::SetMouse(const GmDollMouse& mouse) {
    m_rotate = mouse.rotate != 0;
    m_view = mouse.view < DOLL_VIEWS ? mouse.view : DOLL_VIEW_NONE;
    if (m_view == DOLL_VIEW_NONE)
        m_mouseMask = m_rotate ? GM_DOLL_MASK_ROTATE : GM_DOLL_MASK_FIXED;
    else
        m_mouseMask = m_rotate ? GM_DOLL_MASK_VIEW_ROTATE : GM_DOLL_MASK_VIEW_FIXED;
    FrameSetMouseMask(m_frame, m_mouseMask, ~0u);
    if (mouse.customCursor) {
        FrameSetCursorArt(m_frame, UiArtPath(GM_DOLL_CURSOR_ART).text, {16, 16});
    } else {
        FrameSetCursor(m_frame, 0);
    }
}

void CGmDoll::SetOpacity(float opacity) {
    // Why: the opacity comes from fades and callers; a value outside 0..1 must not wrap the alpha byte.
    m_opacity = std::isfinite(opacity) ? std::clamp(opacity, 0.0f, 1.0f) : 1.0f;
    // 0.5 gives an alpha of 127. The background picks up the new opacity in UpdateBackground on
    // the next frame.
    if (m_model) GmDollCallsGet().setAlpha(m_model, uint32_t(m_opacity * 255));
}

void CGmDoll::SetOptions(const GmDollOptions& options) {
    const uint32_t before = m_options;
    // Clearing comes before setting, so a bit named in both ends up set.
    m_options = (m_options & ~options.clear) | options.set;
    const uint32_t changed = before ^ m_options;
    if (!changed) return;
    // Without a player composite nothing is done: CreateComposite reads m_options when it builds
    // one.
    if ((changed & DOLL_OPTION_NO_DYES) && m_compositePlayer) ApplyDyes();
    if (changed & DOLL_OPTION_HIDE_SLOT4) ApplySlot(4);
    if (changed & DOLL_OPTION_HIDE_SLOT7) ApplySlot(7);
    if (changed & DOLL_OPTION_HIDE_SLOT8) ApplySlot(8);
}

// The item is handed straight on and not remembered, so it is dropped while a shown composite is
// up, and a rebuilt composite starts without it.
void CGmDoll::SetItem(const GmDollItem& item) {
    if (item.compositeId >= GM_DOLL_COMPOSITE_ID_TERM || Plain()) return;
    if (!m_compositePlayer) CreateComposite();
    if (m_compositePlayer) GmDollCallsGet().setItem(m_compositePlayer, item.compositeId, item.dye, item.extra);
}

// Channels run from 0 to 255. Without jump they glide there in UpdateBackground; with it the value
// is set and the spring stopped.
void CGmDoll::SetBackground(const GmDollBackgroundColour& colour) {
    if (!(m_style & DOLL_STYLE_BACKGROUND)) ASSERT_TEXT("m_style & DOLL_STYLE_BACKGROUND");
    for (unsigned i = 0; i < 4; ++i) {
        m_bgColour[i].target = colour.rgba[i];
        if (colour.jump) m_bgColour[i].value = colour.rgba[i], m_bgColour[i].velocity = 0;
    }
}

// Works out where a view looks and how wide. False means the view is unknown or the model is not
// loaded, and the outputs are then not set. A camera stored in the model wins over the preset's
// action point.
bool CGmDoll::GetViewFrame(uint32_t view, MathVec3* lookAt, float* fov, float* yaw) {
    if (view >= DOLL_VIEWS || !m_model || !m_loaded) return false;
    const GmDollCalls& calls = GmDollCallsGet();
    const GmDollPreset& preset = s_dollViewPreset[view];
    MathVec3 camera = {0, 0, 0};
    float size = 0;
    const bool hasCamera = calls.modelCamera(m_model, &camera, &size);
    // The default direction gives a yaw of 90 degrees, the same as GM_DOLL_YAW, should the point
    // supply none.
    MathVec3 position = {0, 0, 0}, direction = {0, 1, 0};
    if (!hasCamera || preset.turn) calls.actionPoint(m_model, preset.key, &position, &direction);
    *lookAt = hasCamera ? camera : MathVec3{position.x, position.y, position.z - preset.heightOffset};
    *fov = m_narrow ? GM_DOLL_FOV_NARROW : preset.fov;
    const float scale = calls.modelScale(m_model);
    if (view == GM_DOLL_VIEW_COMPUTED) {
        // s is half the height to be seen at 110 units. For a model 72 high at scale 1 with the
        // look-at z at -50, s = 0.7 * 22 = 15.4, and 2 * atan(15.4 / 110) is 0.28, about 16
        // degrees. Anything under 10 degrees is raised to 10.
        const float s = hasCamera ? size * scale : 0.7f * std::fabs(scale * calls.modelHeight(m_model) + lookAt->z);
        *fov = std::max(2 * std::atan2(s, GM_DOLL_EYE_DISTANCE), GM_DOLL_FOV_MIN);
    }
    // NAN stands for "no yaw of its own" and is tested by SetView.
    if (yaw) *yaw = preset.turn ? std::atan2(direction.y, direction.x) : NAN;
    m_eyeHeight = preset.eyeHeight;
    return true;
}

// Moves just the targets; the springs carry the values there over the next frames.
void CGmDoll::SetLookAtTarget(const MathVec3& point) {
    m_lookAt[0].target = point.x;
    m_lookAt[1].target = point.y;
    m_lookAt[2].target = point.z;
}

// Clearing the velocities matters: a spring still moving would overshoot the place it was just
// put.
void CGmDoll::JumpAll() {
    for (MathSpring* spring : {&m_fov, &m_yaw, &m_zoom, &m_lookAt[0], &m_lookAt[1], &m_lookAt[2]}) {
        spring->value = spring->target;
        spring->velocity = 0;
    }
}

// Before the model is loaded the request is only kept, a later one replacing an earlier one, and
// Render repeats it when the model is ready.
void CGmDoll::SetView(uint32_t view, bool jump) {
    MathVec3 lookAt;
    float fov, yaw;
    if (!GetViewFrame(view, &lookAt, &fov, &yaw)) {
        m_pendingView = view;
        m_pendingJump = jump;
        return;
    }
    m_lastView = view;
    // Takes the framing unless the overview is asked for while the mouse view is another one. The
    // zoom goes to 1 when the view is the mouse view itself, otherwise to 0.
    if (view == m_view || view != GM_DOLL_VIEW_OVERVIEW || m_view == DOLL_VIEW_NONE) {
        m_zoom.target = view == m_view ? 1.0f : 0.0f;
        SetLookAtTarget(lookAt);
        m_fov.target = fov;
        // Views without a yaw leave the doll turned the way the user left it.
        if (!std::isnan(yaw)) {
            const float previous = m_yaw.value;
            m_yaw.value = yaw;
            m_yaw.target = GmDollNearestTurn(yaw, previous);
        }
    } else if (m_zoom.target > 0.9f) {
        m_zoom.target = 0;
    }
    if (jump) JumpAll();
}

// Runs on each frame because the points a view looks at move with the animation. It writes
// targets, so the camera trails the model through the springs.
void CGmDoll::FollowView() {
    MathVec3 lookAt;
    float fov;
    if (m_view != DOLL_VIEW_NONE) {
        if (!GetViewFrame(m_view, &lookAt, &fov, nullptr)) return;
        const float zoom = m_zoom.value;
        const float h = (m_style & DOLL_STYLE_FIT) ? GM_DOLL_HEIGHT_FIT : GM_DOLL_HEIGHT;
        m_fov.target = zoom * (fov - GM_DOLL_FOV) + GM_DOLL_FOV;
        // Blends between the rest point and the view's point. With h = 40.12, a view z of -60 and
        // zoom 0.5, z is -40.12 + (-19.88 * 0.5) = -50.06.
        SetLookAtTarget({lookAt.x * zoom, lookAt.y * zoom, -h + (lookAt.z + h) * zoom});
    } else if (m_lastView == GM_DOLL_VIEW_COMPUTED && GetViewFrame(m_lastView, &lookAt, &fov, nullptr)) {
        SetLookAtTarget(lookAt);
    }
}

// Zooming by mouse. Value and target move together and the spring is stopped, so the picture
// follows the hand at once. A delta of 0.1 changes the zoom by 0.2, within 0 to 1.
void CGmDoll::Zoom(float delta) {
    if (!std::isfinite(delta)) return;
    m_zoom.value = m_zoom.target = std::clamp(m_zoom.value + 2 * delta, 0.0f, 1.0f);
    m_zoom.velocity = 0;
    MathVec3 lookAt;
    float fov;
    if (!GetViewFrame(m_view, &lookAt, &fov, nullptr)) return;
    const float zoom = m_zoom.value;
    const float h = (m_style & DOLL_STYLE_FIT) ? GM_DOLL_HEIGHT_FIT : GM_DOLL_HEIGHT;
    // The same blend as in FollowView, but written to the values too; the formulas must stay alike
    // or the camera would drift back on the next frame.
    m_fov.value = m_fov.target = zoom * (fov - GM_DOLL_FOV) + GM_DOLL_FOV;
    SetLookAtTarget({lookAt.x * zoom, lookAt.y * zoom, -h + (lookAt.z + h) * zoom});
    for (MathSpring& axis : m_lookAt) axis.value = axis.target, axis.velocity = 0;
}

// Builds the cylinder once: material, fixed indices and a dynamic vertex set that UpdateBackground
// refills on each rendered frame.
void CGmDoll::CreateBackground() {
    HGrTexture textures[3];
    for (unsigned i = 0; i < 2; ++i)
        textures[i] = GrTextureCreateFromFile(UiArtPath(GM_DOLL_BACKGROUND_ART[i]).text, 0);
    textures[2] = textures[1];
    // Layer 0 scrolls the first texture on coordinate set 0; layers 1 and 2 the second one on set 1.
    const uint32_t operations[3] = {0, 2, 2};
    const int32_t sets[3] = {0, 1, 1};
    HGrMaterial material =
        GrMaterialCreate(3, textures, operations, nullptr, sets, nullptr, GM_DOLL_BG_MATERIAL_FLAGS, GM_DOLL_BG_SORT);
    // The third entry is the same handle as the second, so two closes are enough.
    HandleClose(textures[0]);
    HandleClose(textures[1]);
    m_bgDynaset = GrDynasetCreate(GM_DOLL_BG_FVF, 0);
    uint16_t indices[GM_DOLL_BG_INDICES];
    unsigned n = 0;
    // The cap centres are the last two vertices, 66 and 67. "Top" is the one at negative z,
    // because z grows downwards.
    const uint16_t top = GM_DOLL_BG_RING * 2, bottom = top + 1;
    for (uint16_t s = 0; s < GM_DOLL_BG_SEGMENTS; ++s) {
        // a and b are the two ends of this column, c and d those of the next: 0, 1, 2, 3 for the
        // first segment. The last one uses 64 and 65, the doubled seam, instead of going back to
        // 0.
        const uint16_t a = s * 2, b = a + 1, c = a + 2, d = a + 3;
        for (uint16_t index : {a, c, b, b, c, d, top, c, a, bottom, b, d}) indices[n++] = index;
    }
    GrDynasetSetIndices(m_bgDynaset, n, indices);
    // Fills the vertices before the model is made from them. m_bgModel is still null, so the
    // colour step is skipped.
    UpdateBackground(0);
    HGrGeoset geoset = HandleCast<HGrGeoset>((HHandle)m_bgDynaset);
    m_bgModel = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleClose(material);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(m_bgModel, 0);
}

// Advances the colour and the scroll, then writes all 68 vertices again, since the movement lies
// in their texture coordinates.
void CGmDoll::UpdateBackground(float dt) {
    for (MathSpring& channel : m_bgColour) channel.Update(dt);
    // The scroll grows by 0.1 a second. After ten seconds it is 1, and the first texture has moved
    // by 0.4 * 6.14 = 2.46 repeats, the second the other way.
    m_bgScroll = std::fmod(m_bgScroll + dt / 10, GM_DOLL_BG_SCROLL_TERM);
    GmDollVertex* vertices = (GmDollVertex*)GrDynasetLockVertices(m_bgDynaset, GM_DOLL_BG_VERTICES);
    for (unsigned i = 0; i < GM_DOLL_BG_RING; ++i) {
        // Column 32 falls on the same place as column 0 but has u = 1 instead of 0, so the last
        // segment does not run the whole texture backwards.
        const float angle = 2 * GM_DOLL_PI * i / GM_DOLL_BG_SEGMENTS;
        const float x = GM_DOLL_BG_RADIUS * std::cos(angle), y = GM_DOLL_BG_RADIUS * std::sin(angle);
        const float u = float(i) / GM_DOLL_BG_SEGMENTS;
        for (unsigned end = 0; end < 2; ++end) {
            const float v = float(end);
            vertices[i * 2 + end] = {x,
                                     y,
                                     end ? GM_DOLL_BG_HALF : -GM_DOLL_BG_HALF,
                                     (u + GM_DOLL_BG_SPEED[0] * m_bgScroll) * GM_DOLL_BG_SCALE[0],
                                     v * GM_DOLL_BG_SCALE[0],
                                     (u + GM_DOLL_BG_SPEED[1] * m_bgScroll) * GM_DOLL_BG_SCALE[1],
                                     v * GM_DOLL_BG_SCALE[1]};
        }
    }
    vertices[GM_DOLL_BG_RING * 2] = {0, 0, -GM_DOLL_BG_HALF, 0, 0, 0, 0};
    vertices[GM_DOLL_BG_RING * 2 + 1] = {0, 0, GM_DOLL_BG_HALF, 0, 0, 0, 0};
    const MathVec3 low = {-GM_DOLL_BG_RADIUS, -GM_DOLL_BG_RADIUS, -GM_DOLL_BG_HALF};
    const MathVec3 high = {GM_DOLL_BG_RADIUS, GM_DOLL_BG_RADIUS, GM_DOLL_BG_HALF};
    GrDynasetUnlockVertices(m_bgDynaset, &low, &high);
    if (m_bgModel) {
        // The alpha comes from the doll's opacity, so doll and background fade together. Red,
        // green and blue go to bits 16, 8 and 0; the clamp keeps a spring that overshoots from
        // spilling into the next byte.
        uint32_t argb = uint32_t(m_opacity * 255) << 24;
        for (unsigned i = 0; i < 3; ++i)
            argb |= uint32_t(std::clamp(m_bgColour[i].value, 0.0f, 255.0f)) << (16 - 8 * i);
        GrModelSetColor(m_bgModel, &argb);
    }
}

// Turns both lights with the yaw so that they stay fixed to the camera while it circles the model.
// The second light, with turn and tilt 0, shines exactly along the level view direction.
void CGmDoll::ApplyLights() {
    const float scale = GmDollCallsGet().texMode() ? 0.5f : 1.0f;
    const float yaw = m_yaw.value;
    for (unsigned i = 0; i < 2; ++i) {
        const GmDollLight& row = s_dollLights[i];
        const uint8_t diffuse[3] = {uint8_t(row.diffuse >> 16), uint8_t(row.diffuse >> 8), uint8_t(row.diffuse)};
        const uint8_t ambient[3] = {uint8_t(row.ambient >> 16), uint8_t(row.ambient >> 8), uint8_t(row.ambient)};
        // The first light gets 0.347 * 1.5 = 0.52, or 0.26 when texMode halves it. The values are
        // kept for Info.
        m_lightDiffuse[i] = row.diffuseIntensity * 1.5f * scale;
        m_lightAmbient[i] = row.ambientIntensity * scale;
        GrLightSetDiffuse(m_lights[i], diffuse, m_lightDiffuse[i]);
        GrLightSetAmbient(m_lights[i], ambient, m_lightAmbient[i]);
        const float turned = yaw + row.turn;
        const MathVec3 direction = {-std::cos(turned) * std::cos(row.tilt), -std::sin(turned) * std::cos(row.tilt),
                                    std::sin(row.tilt)};
        GrLightSetDirection(m_lights[i], &direction, 0);
    }
}

// Expects the doll's models in batch with camera and light zone already set. The background is
// appended after that, so it takes neither from the doll.
void CGmDoll::Draw(TArray<HGrModel>* batch) {
    const GmDollCalls& calls = GmDollCallsGet();
    // The number of doll models, and also the index at which the background will stand.
    const unsigned own = batch->Count();
    const bool background = m_bgModel && !calls.debugMode();
    if (background) {
        // The background has a camera of its own, fixed in front of the cylinder.
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_VIEW);
        const MathVec3 eye = {0, GM_DOLL_BG_EYE, 0}, origin = {0, 0, 0}, up = {0, 0, -1};
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &origin, &up);
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspectiveViewport(GR_TRANSFORM_PROJECTION, GM_DOLL_FOV, GM_DOLL_BG_DEPTH, 0);
        GrModelsSetCamera(1, &m_bgModel);
        // Back to the doll's own camera, which Render has pushed and set.
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
        batch->Add(m_bgModel);
    }
    if (m_style & DOLL_STYLE_BACKGROUND_PASS) {
        // The background alone first, then the doll over it whatever the depths say.
        calls.clearDepth();
        // With three doll models the background is entry 3: it is drawn first, then entries 0 to
        // 2.
        if (background) calls.drawModels(1, batch->Ptr() + own);
        if (own) calls.drawModels(own, batch->Ptr());
    } else {
        calls.clearDepth();
        if (batch->Count()) calls.drawModels(batch->Count(), batch->Ptr());
    }
}

// One frame: springs, loading, targets, camera, lights, animation, drawing. Without a model
// nothing is drawn, the background included. The springs move before FollowView sets new targets,
// so those take effect on the next frame.
void CGmDoll::Render(float dt) {
    if (!m_model) return;
    // A bad or negative time step counts as no time, as it would otherwise spread through all the
    // springs.
    if (!std::isfinite(dt) || dt < 0) dt = 0;
    const GmDollCalls& calls = GmDollCallsGet();
    for (MathSpring* spring : {&m_fov, &m_yaw, &m_zoom, &m_lookAt[0], &m_lookAt[1], &m_lookAt[2]})
        spring->Update(dt);
    if (m_bgModel) UpdateBackground(dt);
    if (!m_loaded && calls.modelReady(m_model)) {
        m_loaded = true;
        if (m_pendingView != DOLL_VIEW_NONE) {
            const uint32_t view = m_pendingView;
            // Cleared before the call because SetView stores the request again if it cannot be
            // met.
            m_pendingView = DOLL_VIEW_NONE;
            SetView(view, m_pendingJump);
        }
    }
    FollowView();

    // Camera: the eye 110 units back along the yaw, blended from 7 degrees above (zoom 0) to level (zoom 1).
    const float yaw = m_yaw.value;
    const MathVec3 d = {-std::cos(yaw), -std::sin(yaw), 0};
    const MathVec3 at = {m_lookAt[0].value, m_lookAt[1].value, m_lookAt[2].value};
    const MathVec3 a = {at.x - GM_DOLL_EYE_DISTANCE * d.x, at.y - GM_DOLL_EYE_DISTANCE * d.y, at.z + m_eyeHeight};
    const float far = GM_DOLL_EYE_DISTANCE * GM_DOLL_EYE_HIGH_SCALE;
    const MathVec3 b = {at.x - far * d.x, at.y - far * d.y, at.z - GM_DOLL_EYE_HIGH_RISE};
    const float zoom = m_zoom.value;
    const MathVec3 eye = {b.x + zoom * (a.x - b.x), b.y + zoom * (a.y - b.y), b.z + zoom * (a.z - b.z)};
    const MathVec3 up = {0, 0, -1};
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &at, &up);
    FrameSetProjection(m_frame, m_fov.value, GM_DOLL_FAR, 0);
    ApplyLights();

    m_batch.Trim(0);
    if (m_hide != GM_DOLL_HIDE_ALL) {
        // A frame that starts frozen stands still as a whole. With 0.05 seconds of freeze and
        // frames of 0.03, two frames hold and the third moves.
        const float step = m_freeze > 0 ? 0 : dt;
        m_freeze = std::max(m_freeze - dt, 0.0f);
        calls.animate(m_model, step, 0, &m_batch);
    }
    if (m_batch.Count()) {
        // Must run while the doll's view and projection are on the stack, and before Draw adds the
        // background.
        GrModelsSetCamera(m_batch.Count(), m_batch.Ptr());
        GrModelsSetLightZone(m_batch.Count(), m_batch.Ptr(), m_zone);
    }
    const uint32_t black = 0;
    for (HGrLight light : m_lights) GrLightEnable(light);
    // The haze is pushed and zeroed so that the scene's own does not colour the doll; the pop
    // after Draw restores it.
    GrDevicePushHaze(nullptr);
    GrDeviceSetHaze(nullptr, &black, 0, 0);
    GrDeviceSetHazeHeight(nullptr, 0, 0);
    Draw(&m_batch);
    GrDevicePopHaze(nullptr);
    for (HGrLight light : m_lights) GrLightDisable(light);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    m_batch.Trim(0);
}

// Handlers that read arg without a check rely on GmDollProc, which stops those messages when they
// come without a record.
bool CGmDoll::OnMessage(const FrameMsgHdr* hdr, uintptr_t msg) {
    const void* arg = (const void*)msg;
    switch (hdr->msgId) {
    case FRAME_MSG_RENDER_3D:
        if (arg) Render(((const FrameMsgRender3D*)arg)->elapsed);
        return true;
    case FRAME_MSG_MOUSE_RELATIVE: {
        const FrameMsgMouse& mouse = *(const FrameMsgMouse*)arg;
        if (!(mouse.flags & GM_DOLL_MOUSE_NO_TURN) && std::isfinite(mouse.x)) {
            // Value and target move by the same amount, so the doll follows the drag directly and
            // a turn already under way still ends correctly. 100 units are 0.2 radians, about 11
            // degrees.
            m_yaw.value -= mouse.x * 0.002f;
            m_yaw.target -= mouse.x * 0.002f;
        }
        if (m_view != DOLL_VIEW_NONE) Zoom(mouse.y * 0.001f);
        return true;
    }
    case FRAME_MSG_MOUSE_WHEEL:
        if (m_view != DOLL_VIEW_NONE) Zoom(((const FrameMsgMouse*)arg)->amount * 0.001f);
        return true;
    case FRAME_MSG_MOUSE_HWHEEL: {
        const float dx = ((const FrameMsgMouse*)arg)->x;
        if (std::isfinite(dx)) m_yaw.value -= dx * 0.005f, m_yaw.target -= dx * 0.005f;
        return true;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMsgMouse& mouse = *(const FrameMsgMouse*)arg;
        // The button is captured only when turning is allowed, but the owner is told of the press
        // in either case.
        if (mouse.button <= 2 && m_rotate) FrameCaptureMouse(mouse.button);
        FrameNotify(m_frame, DOLL_NOTIFY_MOUSE_DOWN, 0, msg);
        return true;
    }
    case FRAME_MSG_MOUSE_HOVER:
        FrameNotify(m_frame, DOLL_NOTIFY_HOVER, 0, msg);
        return true;
    case DOLL_MSG_FREEZE:
        // A negative time counts as 0, which ends a freeze.
        if (arg && std::isfinite(*(const float*)arg)) m_freeze = std::max(*(const float*)arg, 0.0f);
        return true;
    case DOLL_MSG_APPEARANCE:
        SetAppearance(*(const uint32_t*)arg);
        return true;
    case DOLL_MSG_BACKGROUND:
        SetBackground(*(const GmDollBackgroundColour*)arg);
        return true;
    case DOLL_MSG_HIDE:
        SetHide(*(const uint32_t*)arg);
        return true;
    // Null is a valid argument here: it ends the showing of another composite.
    case DOLL_MSG_SHOW:
    case DOLL_MSG_SHOW_NARROW:
        Show((const HComposite*)arg, hdr->msgId == DOLL_MSG_SHOW_NARROW);
        return true;
    case DOLL_MSG_SLOT: {
        const GmDollSlot& slot = *(const GmDollSlot*)arg;
        SetSlot(slot.slot, slot.item, slot.dye);
        return true;
    }
    case DOLL_MSG_MOUSE:
        SetMouse(*(const GmDollMouse*)arg);
        return true;
    case DOLL_MSG_OPACITY:
        SetOpacity(*(const float*)arg);
        return true;
    case DOLL_MSG_DYE:
        // Null takes the dye away; a record is copied, so the sender need not keep it.
        m_hasDye = arg != nullptr;
        if (arg) m_dye = *(const GmDollDyeRecord*)arg;
        // The new dye is already stored; it is put on when the doll's own composite is built or
        // dyes are allowed again.
        if (Plain() || (m_options & DOLL_OPTION_NO_DYES)) return true;
        if (!m_compositePlayer) CreateComposite();
        if (m_compositePlayer) ApplyDyes();
        return true;
    case DOLL_MSG_DYE_SOURCE:
        if (arg == m_dyeSource) return true;
        m_dyeSource = arg;
        if (Plain() || (m_options & DOLL_OPTION_NO_DYES)) return true;
        if (!m_compositePlayer) CreateComposite();
        if (m_compositePlayer) ApplyDyes();
        return true;
    case DOLL_MSG_OPTIONS:
        SetOptions(*(const GmDollOptions*)arg);
        return true;
    case DOLL_MSG_VIEW: {
        const GmDollView& view = *(const GmDollView*)arg;
        SetView(view.view, view.jump != 0);
        return true;
    }
    case DOLL_MSG_ITEM:
        SetItem(*(const GmDollItem*)arg);
        return true;
    default:
        return false;
    }
}

// A plain copy of the current state for the reader; it changes nothing in the doll.
void CGmDoll::Info(GmDollInfo* info) const {
    *info = {};
    info->yaw = m_yaw.value, info->yawTarget = m_yaw.target;
    info->fov = m_fov.value, info->fovTarget = m_fov.target;
    info->zoom = m_zoom.value, info->zoomTarget = m_zoom.target;
    for (unsigned i = 0; i < 3; ++i) info->lookAt[i] = m_lookAt[i].value, info->lookAtTarget[i] = m_lookAt[i].target;
    info->view = m_view, info->lastView = m_lastView, info->pendingView = m_pendingView;
    info->mouseMask = m_mouseMask;
    info->rotate = m_rotate, info->loaded = m_loaded;
    info->hasModel = m_model != nullptr, info->hasPlayer = m_compositePlayer != nullptr;
    info->hasBasic = m_compositeBasic != nullptr;
    std::memcpy(info->slotItems, m_slotItems, sizeof(m_slotItems));
    std::memcpy(info->slotDyes, m_slotDyes, sizeof(m_slotDyes));
    for (unsigned i = 0; i < 2; ++i) info->lightDiffuse[i] = m_lightDiffuse[i], info->lightAmbient[i] = m_lightAmbient[i];
    for (unsigned i = 0; i < 4; ++i) info->backgroundColour[i] = m_bgColour[i].value;
    info->opacity = m_opacity;
}

// A linear search through the live dolls; null for a frame that has none.
const CGmDoll* GmDollFind(uint32_t frame) {
    for (unsigned i = 0; i < s_dolls.Count(); ++i)
        if (s_dolls[i]->Frame() == frame) return s_dolls[i];
    return nullptr;
}

// Lists the messages whose handlers read their record unchecked. A new message of that kind must
// be added here; those for which null has a meaning, such as DOLL_MSG_SHOW and DOLL_MSG_DYE, must
// stay out.
bool GmDollMessageNeedsArg(uint32_t msgId) {
    switch (msgId) {
    case DOLL_MSG_APPEARANCE:
    case DOLL_MSG_BACKGROUND:
    case DOLL_MSG_HIDE:
    case DOLL_MSG_SLOT:
    case DOLL_MSG_MOUSE:
    case DOLL_MSG_OPACITY:
    case DOLL_MSG_OPTIONS:
    case DOLL_MSG_VIEW:
    case DOLL_MSG_ITEM:
    case FRAME_MSG_MOUSE_RELATIVE:
    case FRAME_MSG_MOUSE_WHEEL:
    case FRAME_MSG_MOUSE_HWHEEL:
    case FRAME_MSG_MOUSE_DOWN:
        return true;
    default:
        return false;
    }
}

} // namespace

// The doll object lives from FRAME_MSG_CREATE to FRAME_MSG_DESTROY. The class messages are
// answered before the lookup because they concern the class and have no doll behind them. Each
// path ends in the base procedure.
int32_t GmDollProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        *((FrameClassCreate*)msg)->style |= GM_DOLL_CLASS_STYLE;
        return FrameCallBaseProc(hdr, msg, result);
    case FRAME_MSG_CLASS_REGISTER:
    case FRAME_MSG_CLASS_UNREGISTER:
        return FrameCallBaseProc(hdr, msg, result);
    case FRAME_MSG_CREATE:
        CtlInstance::Create<CGmDoll>(hdr)->OnCreate();
        return FrameCallBaseProc(hdr, msg, result);
    case FRAME_MSG_DESTROY:
        CtlInstance::Destroy<CGmDoll>(hdr);
        return FrameCallBaseProc(hdr, msg, result);
    default:
        break;
    }
    if (GmDollMessageNeedsArg(hdr->msgId) && !msg) {
        LogMsg(LOG_ERROR, "GmDollProc: message %u without its record is ignored", hdr->msgId);
        return FrameCallBaseProc(hdr, msg, result);
    }
    CtlInstance::Get<CGmDoll>(hdr)->OnMessage(hdr, msg);
    return FrameCallBaseProc(hdr, msg, result);
}

// When the frame has no doll, info is left untouched and the result is false.
bool GmDollGetInfo(uint32_t frame, GmDollInfo* info) {
    const CGmDoll* doll = GmDollFind(frame);
    if (doll) doll->Info(info);
    return doll != nullptr;
}

// The handle still belongs to the doll, which closes it when destroyed; the caller must not close
// it.
HGrModel GmDollGetBackgroundModelForTest(uint32_t frame) {
    const CGmDoll* doll = GmDollFind(frame);
    return doll ? doll->BackgroundModel() : nullptr;
}
