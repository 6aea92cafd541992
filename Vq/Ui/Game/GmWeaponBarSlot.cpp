// GmWeaponBarSlot.cpp: the weapon-set slot (one set drawn as one model of a background, the two item icons
// and a key label, faded and scaled down while the set is not active), the active-set display the mobile
// controls show, and the slots' shared background art.
#include "Vq/Ui/Game/GmWeaponBar.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrModel.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Game/GmTipItem.h"
#include "Vq/Ui/Game/GmTradeCart.h"
#include "Vq/Ui/Game/GmViewNotify.h"
#include "Vq/Ui/Game/GmWeaponBarLocal.h"
#include "Vq/Ui/Game/Inventory/InvMsg.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>

namespace {

// Draws a weapon set as one two-part model and gives the slot its mouse, tooltip, drop and fade
// behaviour. Both frame classes keep a GmWeaponSetHolder: content messages fix its size and build
// the model, and later item or icon changes swap the material. In a slot, a set message updates
// m_active and subscribes to the time step, which moves the fade to its target and then
// unsubscribes. A click or a weapon dropped on an inactive slot notifies the parent; the bar
// answers with the set message. The counted background texture must be acquired before a material
// is built.
constexpr uint32_t GM_WS_BG_ART = 144758;
constexpr uint32_t GM_WS_KEY_ART = 143032;
constexpr uint32_t GM_WS_TEXTURE_FLAGS = 16;
constexpr uint32_t GM_WS_MATERIAL_FLAGS = 0x20003E0;
constexpr uint32_t GM_WS_SET_SORT = 11, GM_WS_KEY_SORT = 15;
constexpr uint32_t GM_WS_OPERATION = 7;
constexpr uint32_t GM_WS_LAYER_FLAGS = 0x980, GM_WS_HIGHLIGHT_FLAGS = 0x99A;
constexpr unsigned GM_WS_CATEGORY = 6;
constexpr unsigned GM_WS_CONTENT_LAYER = 4;
constexpr unsigned GM_WS_VERTEX_FORMAT = 257; // position and one set of texture coordinates
constexpr float GM_WS_QUAD = 52, GM_WS_KEY_QUAD = 24;
constexpr unsigned GM_WS_MAX_LAYERS = 6;
// Inactive slots shrink to 0.75 of their size, the same fraction as the bar's step, so inactive
// neighbours just touch: at size 100 one covers 12.5 to 87.5 and the next 87.5 to 162.5.
constexpr float GM_WS_FADE_ACTIVE = 1.0f, GM_WS_FADE_INACTIVE = 0.75f, GM_WS_FADE_DISPLAY = 0.9f;
// The 0.25 between inactive and active takes 0.125 seconds.
constexpr float GM_WS_FADE_RATE = 2.0f; // fade units a second
// PREF_KEYS is one past the last index of the remap table, so it cannot be mistaken for a key that
// was found.
constexpr uint32_t GM_WS_KEY_NONE = PREF_KEYS;
constexpr uint32_t GM_WS_CONTROL_KEY_FIRST = 129; // the key of set 0; the others follow
constexpr unsigned GM_WS_PICTURE_NONE = 24;
// The key art is read as 5 by 5 cells, each 0.1875 of the texture wide and high; the inset is
// counted in cells, not in texture units.
constexpr float GM_WS_KEY_CELL = 0.1875f, GM_WS_KEY_INSET = 0.0390625f;
constexpr float GM_WS_ICON_SHIFT = -0.09375f;
constexpr uint32_t GM_WS_MOUSE_MASK = 1u << 8;
constexpr uint32_t GM_WS_TIP_ANCHOR = 10, GM_WS_TIP_ALIGN = 3;
constexpr uint32_t GM_WS_TIP_STYLE_ONE = 8, GM_WS_TIP_STYLE_BOTH = 12;
constexpr uint32_t GM_WS_TIP_TEXT_FLAGS = 255;
constexpr unsigned GM_WS_NOTIFY_SELECT = 7;
constexpr int32_t GM_WS_ACCEPT_WEAPON = 6;
constexpr uint32_t GM_WS_HAND_SLOTS = 0x3; // equipment slots 0 and 1
// Texture transforms of the model.
enum : unsigned { GM_WS_TT_BG = 0, GM_WS_TT_HIGHLIGHT = 1, GM_WS_TT_KEY = 2, GM_WS_TT_ICON = 3 };

HGrTexture s_bgTex = nullptr;
int s_bgUses = 0;

// The model and the content size it belongs to. There is no destructor that closes the model, so
// the owner has to call GmWsRelease.
struct GmWeaponSetHolder {
    HGrModel model = nullptr;
    float width = 0, height = 0;
};

// A quad from (0, 0) to (side, side) whose texture v is 1 at y = 0.
HGrGeoset GmWsQuad(float side) {
    struct Vertex {
        float x, y, z, u, v;
    };
    static_assert(sizeof(Vertex) == 20);
    const Vertex vertices[4] = {{0, 0, 0, 0, 1}, {side, 0, 0, 1, 1}, {side, side, 0, 1, 0}, {0, side, 0, 0, 0}};
    static const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    return GrGeosetCreate(4, GM_WS_VERTEX_FORMAT, vertices, 6, indices, 0);
}

// The layered material of a set: the background's two halves, then the secondary and primary icons.
HGrMaterial GmWsSetMaterial(uint32_t primary, uint32_t secondary) {
    const GmWeaponBarCalls& calls = GmWeaponBarCallsGet();
    HGrTexture textures[GM_WS_MAX_LAYERS] = {s_bgTex, s_bgTex};
    uint32_t operations[GM_WS_MAX_LAYERS] = {GM_WS_OPERATION, GM_WS_OPERATION};
    uint32_t flags[GM_WS_MAX_LAYERS] = {GM_WS_LAYER_FLAGS, GM_WS_HIGHLIGHT_FLAGS};
    int32_t transforms[GM_WS_MAX_LAYERS] = {GM_WS_TT_BG, GM_WS_TT_HIGHLIGHT};
    unsigned layers = 2;
    HGrTexture icons[2] = {};
    // The primary comes last so that its layer is applied after the secondary's. An empty hand or
    // a missing icon takes no layer, so the count runs from 2 to 4.
    for (uint32_t item : {secondary, primary}) {
        if (!item) continue;
        HGrTexture icon = calls.itemTexture(item);
        if (!icon) continue;
        // Kept apart from textures because s_bgTex is only borrowed here; the loop below must
        // close the icon references alone.
        icons[layers - 2] = icon;
        textures[layers] = icon;
        operations[layers] = GM_WS_OPERATION;
        flags[layers] = GM_WS_LAYER_FLAGS;
        transforms[layers] = GM_WS_TT_ICON;
        ++layers;
    }
    ASSERT(layers <= GM_WS_MAX_LAYERS);
    const HGrMaterial material =
        GrMaterialCreate(layers, textures, operations, flags, nullptr, transforms, GM_WS_MATERIAL_FLAGS, GM_WS_SET_SORT);
    // The material holds its own references.
    for (HGrTexture icon : icons) HandleCloseIfValid(icon);
    return material;
}

void GmWsSetTextureTransform(HGrModel model, unsigned index, MathVec3 scale, MathVec3 offset) {
    // The later call acts on the coordinates first, so the offset counts in scaled units. Scale
    // 0.5 with offset 1 maps u to (u + 1) * 0.5, which is the right half of the texture.
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformScale(GR_TRANSFORM_TEXTURE, &scale);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, &offset);
    GrModelSetTextureTransform(model, index);
}

// Builds the model on the first call, else replaces the set's material.
void GmWsSetMaterial(GmWeaponSetHolder* holder, uint32_t primary, uint32_t secondary) {
    const HGrMaterial material = GmWsSetMaterial(primary, secondary);
    // The key part is built once, together with the model. Afterwards only submodel 0, the set's
    // quad, gets a new material, so the label's transform survives item changes.
    if (!holder->model) {
        const HGrTexture key = GrTextureCreateFromFile(UiArtPath(GM_WS_KEY_ART).text, GM_WS_TEXTURE_FLAGS);
        const uint32_t operation = GM_WS_OPERATION, keyFlags = GM_WS_LAYER_FLAGS;
        const int32_t keyTransform = GM_WS_TT_KEY;
        const HGrMaterial keyMaterial = GrMaterialCreate(1, &key, &operation, &keyFlags, nullptr, &keyTransform,
                                                         GM_WS_MATERIAL_FLAGS, GM_WS_KEY_SORT);
        const HGrGeoset geosets[2] = {GmWsQuad(GM_WS_QUAD), GmWsQuad(GM_WS_KEY_QUAD)};
        const HGrMaterial materials[2] = {material, keyMaterial};
        holder->model = GrModelCreate(2, geosets, materials, nullptr, nullptr);
        GrModelSetCategory(holder->model, GM_WS_CATEGORY);
        // These creation references belong to this function and are given up once the model
        // exists; the set material is closed further down, for both branches.
        for (HGrGeoset geoset : geosets) HandleClose(geoset);
        HandleClose(keyMaterial);
        HandleCloseIfValid(key);
    } else {
        GrModelSetSubmodelMaterial(holder->model, 0, material);
    }
    HandleClose(material);
    GmWsSetTextureTransform(holder->model, GM_WS_TT_BG, {0.5f, 1, 1}, {0, 0, 0});
    GmWsSetTextureTransform(holder->model, GM_WS_TT_HIGHLIGHT, {0.5f, 1, 1}, {1, 0, 0});
    if (primary || secondary) {
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        // Both icons share this transform. Shifting u by -0.09375 moves the picture to the right
        // by 0.09375 * 52 = 4.875 units of the quad.
        const MathVec3 shift = {GM_WS_ICON_SHIFT, 0, 0};
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, &shift);
        GrModelSetTextureTransform(holder->model, GM_WS_TT_ICON);
    }
}

void GmWsRelease(GmWeaponSetHolder* holder) {
    HandleCloseIfValid(holder->model);
    *holder = {};
}

// Follows a content size: a new size drops the model; a nonzero one gets a holder. true when the holder is
// new (its model is built by the first material).
bool GmWsFollowSize(GmWeaponSetHolder* holder, float width, float height) {
    if (holder->width != width || holder->height != height) {
        // Release clears the whole holder, so the new size has to be stored after it.
        GmWsRelease(holder);
        holder->width = width, holder->height = height;
        return true;
    }
    return !holder->model;
}

void GmWsApplyFade(const GmWeaponSetHolder& holder, float fade, bool colour) {
    if (!holder.model) return;
    const float w = holder.width, h = holder.height;
    // For square content this keeps the shrunken quad centred: 52 by 52 at fade 0.75 gives an
    // offset of 6.5 and a scale of 0.75, so it covers 6.5 to 45.5.
    const MathVec3 offset = {(1 - fade) * w / 2, (1 - fade) * h / 2, 0};
    const float s = fade * std::min(w, h) / GM_WS_QUAD;
    const MathVec3 scale = {s, s, s};
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    // Translate comes before scale so that the offset stays in content units and is not shrunk
    // too.
    GrTransformTranslate(GR_TRANSFORM_WORLD, &offset);
    GrTransformScale(GR_TRANSFORM_WORLD, &scale);
    GrModelSetTransform(holder.model, 0);
    if (!colour) return;
    // Turns the fade range 0.75 to 1 into alpha 0 to 255; fade 0.875 gives 127.5, cut to 127.
    const float lit = std::clamp((fade - GM_WS_FADE_INACTIVE) * 4 * 255, 0.0f, 255.0f);
    const uint32_t argb = (uint32_t)lit << 24 | 0xFFFFFF;
    GrModelSetColor(holder.model, &argb);
}

// The key art's cell for OS key index (0 in gamepad mode).
uint32_t GmWsKeyPicture(uint32_t index) {
    // Index 0 matches none of the ranges below, so gamepad mode ends at GM_WS_PICTURE_NONE.
    if (GmWeaponBarCallsGet().gamepad()) index = 0;
    if (index >= 49 && index <= 57) return index - 49;
    if (index >= 96 && index <= 104) return index - 96;
    if (index == 48 || index == 95) return 9;
    // Indices 32 to 43 take cells 10 to 21, after the ten cells above; 34 gives 12, which
    // SetKeyLabel places in column 2 of row 2.
    if (index >= 32 && index <= 43) return index - 22;
    return GM_WS_PICTURE_NONE;
}

bool GmWsSetValid(uint32_t set, const char* where) {
    if (set < GM_WEAPON_BAR_SETS) return true;
    // Why: the set numbers come from the server's records; one out of range is not drawn.
    LogMsg(LOG_ERROR, "%s: weapon set %u is out of range; ignored", where, set);
    return false;
}

// ---- Slot

class GmWeaponSlot : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // The record points at the create parameter, which is the set number MakeSlot passed.
        m_set = (uint32_t)*(const uintptr_t*)record;
        ASSERT(m_set < GM_WEAPON_BAR_SETS);
        FrameSetMouseMask(frameId, GM_WS_MOUSE_MASK, 0);
        FrameSetTooltipPlacement(frameId, GM_WS_TIP_ANCHOR, GM_WS_TIP_ALIGN, {0, 0});
        RefreshTooltip();
        // UI_MSG_WEAPON_SET_CHANGED is not subscribed to: the bar sends it to its slots directly,
        // so a slot can light up before the switch is confirmed.
        for (unsigned msg : {UI_MSG_ITEM_ICON_CHANGED, UI_MSG_WEAPON_SET_ITEMS_CHANGED, (uint32_t)FRAME_MSG_KEY_REMAP,
                             (uint32_t)FRAME_MSG_INPUT_DEVICE})
            FrameSubscribeMsg(frameId, msg);
        LookUpKey();
    }
    void OnDestroy() override { GmWsRelease(&m_holder); }

    void OnContent(uintptr_t record) override {
        const FrameMsgContent* content = (const FrameMsgContent*)record;
        if (!content) return;
        // The result is not needed, since the material is set anew on every content that has a
        // size.
        GmWsFollowSize(&m_holder, content->width, content->height);
        // What a slot of size 0 shows is nothing: no model can be built for it.
        const bool sized = m_holder.width != 0 && m_holder.height != 0;
        ReadItems();
        if (sized) GmWsSetMaterial(&m_holder, m_primary, m_secondary);
        m_active = GmWeaponBarCallsGet().activeSet() == m_set;
        // New content jumps straight to the end of the fade. If a time-step subscription is still
        // open, the next Step finds the target reached and closes it.
        m_fade = m_active ? GM_WS_FADE_ACTIVE : GM_WS_FADE_INACTIVE;
        // The bar's slots overlap by a quarter, so the active one is raised above its neighbours.
        FrameSetDepthLayer(frameId, m_active ? 1 : 0);
        GmWsApplyFade(m_holder, m_fade, true);
        SetKeyLabel();
        RefreshTooltip();
        if (m_holder.model) FrameContentAddModels(frameId, 1, &m_holder.model, GM_WS_CONTENT_LAYER);
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout* layout = (const FrameMsgLayout*)record;
        if (layout) m_scale = std::min(layout->width, layout->height) / GM_WS_QUAD;
    }
    void OnMouseDown(uintptr_t record) override {
        const FrameMsgMouse* mouse = (const FrameMsgMouse*)record;
        if (mouse && mouse->button == 0) FrameNotify(frameId, GM_WS_NOTIFY_SELECT, m_set, 0);
    }
    void OnTimeStep(uintptr_t record) override {
        const FrameMsgTimeStep* step = (const FrameMsgTimeStep*)record;
        if (step) Step(step->smoothed);
    }
    void OnKeyRemap() override { LookUpKey(); }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        const uint32_t* words = (const uint32_t*)msg;
        switch (hdr->msgId) {
        case UI_MSG_WEAPON_SET_CHANGED:
            if (words && GmWsSetValid(words[1], "GmWeaponSlot")) {
                m_active = words[1] == m_set;
                FrameSetDepthLayer(frameId, m_active ? 1 : 0);
                // This only starts the time steps. Step moves m_fade from wherever it stands, so a
                // change of direction halfway does not jump.
                Fading(true);
            }
            return true;
        case UI_MSG_WEAPON_SET_ITEMS_CHANGED:
            if (words && words[1] == m_set) {
                ReadItems();
                if (m_holder.model) GmWsSetMaterial(&m_holder, m_primary, m_secondary);
                RefreshTooltip();
            }
            return true;
        case UI_MSG_ITEM_ICON_CHANGED:
            // An empty hand is stored as 0, so without the test for a nonzero id a record with 0
            // would match it.
            if (words && words[0] && (words[0] == m_primary || words[0] == m_secondary) && m_holder.model)
                GmWsSetMaterial(&m_holder, m_primary, m_secondary);
            return true;
        case GM_WEAPON_SLOT_MSG_GET_STATE:
            if (result)
                *(GmWeaponSlotState*)result = {m_set,    m_active,    m_fading, m_fade,         m_scale,
                                               m_key,    GmWsKeyPicture(m_key), m_primary, m_secondary,
                                               m_holder.model ? 1u : 0u};
            return true;
        default: return false;
        }
    }

    // The toolkit's messages the handler base does not map.
    bool Toolkit(const FrameMsgHdr* hdr, uintptr_t msg, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        // The label depends on the input device; returning false lets the message go on to the
        // handler base as well.
        case FRAME_MSG_INPUT_DEVICE: SetKeyLabel(); return false;
        case FRAME_MSG_HIT_TEST_CLIENT:
            if (msg) HitTest(*(const FrameMsgHitTest*)msg);
            return true;
        case FRAME_MSG_DRAG_QUERY:
        case FRAME_MSG_DROP:
            if (msg) *answer = Drag(hdr->msgId, *(const FrameMsgDrag*)msg);
            return true;
        default: return false;
        }
    }

    // One fade step of dt seconds; what the fade benchmark drives.
    void Step(float dt) {
        const float target = m_active ? GM_WS_FADE_ACTIVE : GM_WS_FADE_INACTIVE;
        // The exact comparison works because min and max below stop on the target itself. At 60
        // steps a second a full fade takes 8 steps of 2 / 60, and the ninth ends the subscription.
        if (m_fade == target) {
            Fading(false);
            return;
        }
        m_fade = m_active ? std::min(m_fade + GM_WS_FADE_RATE * dt, target) : std::max(m_fade - GM_WS_FADE_RATE * dt, target);
        GmWsApplyFade(m_holder, m_fade, true);
    }

private:
    void Fading(bool on) {
        // Keeps subscribing and unsubscribing paired, however often the same state is asked for.
        if (on == m_fading) return;
        m_fading = on;
        if (on)
            FrameSubscribeMsg(frameId, FRAME_MSG_TIME_STEP);
        else
            FrameUnsubscribeMsg(frameId, FRAME_MSG_TIME_STEP);
    }

    void ReadItems() {
        uint32_t pair[2] = {};
        GmWeaponBarCallsGet().weaponSet(m_set, pair);
        m_primary = pair[0], m_secondary = pair[1];
    }

    void LookUpKey() {
        uint32_t table[PREF_KEYS];
        FrameGetKeyRemapTable(PREF_KEYS, table);
        uint32_t key = GM_WS_KEY_NONE;
        // The lowest index bound to the set's code wins; set 2 looks for 131.
        for (uint32_t i = 0; i < PREF_KEYS && key == GM_WS_KEY_NONE; ++i)
            if (table[i] == GM_WS_CONTROL_KEY_FIRST + m_set) key = i;
        if (key == m_key) return;
        m_key = key;
        SetKeyLabel();
    }

    void SetKeyLabel() {
        if (!m_holder.model) return;
        const uint32_t b = GmWsKeyPicture(m_key);
        // Cell 12 gives (2 + 0.0390625) * 0.1875, about 0.382, as the start in both directions.
        GmWsSetTextureTransform(m_holder.model, GM_WS_TT_KEY, {GM_WS_KEY_CELL, GM_WS_KEY_CELL, 1},
                                {(float)(b % 5) + GM_WS_KEY_INSET, (float)(b / 5) + GM_WS_KEY_INSET, 0});
    }

    void RefreshTooltip() {
        // m_tipShown lets the first call through, when the cached ids are still 0 and would equal
        // those of an empty set.
        if (m_tipShown && m_tipPrimary == m_primary && m_tipSecondary == m_secondary) return;
        m_tipShown = true, m_tipPrimary = m_primary, m_tipSecondary = m_secondary;
        if (!m_primary && !m_secondary) {
            FrameClearTooltip(frameId);
        } else if (m_primary && m_secondary) {
            const GmTipItemCompareCreate tip = {m_primary, m_secondary, GM_WS_TIP_TEXT_FLAGS};
            FrameSetTooltip(frameId, GM_WS_TIP_STYLE_BOTH, GmTipItemCompareProc, (uintptr_t)&tip, sizeof tip);
        } else {
            const GmTipItemCreate tip = {m_primary ? m_primary : m_secondary, GM_WS_TIP_TEXT_FLAGS};
            FrameSetTooltip(frameId, GM_WS_TIP_STYLE_ONE, GmTipItemProc, (uintptr_t)&tip, sizeof tip);
        }
    }

    // Only the drawn square takes the mouse.
    void HitTest(const FrameMsgHitTest& hit) {
        if (!hit.result) return;
        // Same margin as the drawn model in square content: at scale 1 and fade 0.75 the points
        // strictly between 6.5 and 45.5 are accepted and the border is refused.
        const float w = GM_WS_QUAD * m_scale, margin = (1 - m_fade) * w / 2;
        const float x = hit.point.x - margin, y = hit.point.y - margin;
        *hit.result = x > 0 && x < m_fade * w && y > 0 && y < m_fade * w ? 1 : 0;
    }

    // A weapon for a hand: an equippable item whose slots include a hand.
    uint32_t DroppedWeapon(const FrameMsgDrag& drag) const {
        if (drag.value != MOUSE_OP_DRAG_ITEM || !drag.data) return 0;
        const uint32_t item = ((const GmDragSource*)drag.data)->value;
        const GmWeaponBarCalls& calls = GmWeaponBarCallsGet();
        return item && calls.itemEquippable(item) && (calls.itemEquipMask(item) & GM_WS_HAND_SLOTS) ? item : 0;
    }

    int32_t Drag(unsigned msgId, const FrameMsgDrag& drag) {
        const uint32_t item = DroppedWeapon(drag);
        const int32_t accept = item ? GM_WS_ACCEPT_WEAPON : 0;
        if (drag.acceptWord) *drag.acceptWord = accept;
        // A query and a drop both report acceptance, but only a drop goes on to equip.
        if (!item || msgId != FRAME_MSG_DROP) return accept;
        if (!m_active) {
            // The notification may destroy this slot, so the id is copied and checked before a
            // member is read. In the bar it runs Select, whose message sets m_active before
            // FrameNotify returns; when Select refuses, as during a pending switch, m_active stays
            // false and nothing is equipped.
            const uint32_t frame = frameId;
            FrameNotify(frameId, GM_WS_NOTIFY_SELECT, m_set, 0);
            // Why: the weapon goes into the set only once its switch has started.
            if (!FrameIsValid(frame) || !m_active) return accept;
        }
        const InvEquipRequest request = {item, GmWeaponBarCallsGet().controlledAgent()};
        FrameBroadcastMsg(UI_MSG_EQUIP_REQUEST, (uintptr_t)&request, nullptr);
        return accept;
    }

    uint32_t m_set = 0;
    bool m_active = false;
    bool m_fading = false;
    float m_scale = 1;
    float m_fade = GM_WS_FADE_INACTIVE;
    GmWeaponSetHolder m_holder;
    uint32_t m_primary = 0, m_secondary = 0;
    uint32_t m_key = UINT32_MAX; // looked up at creation
    bool m_tipShown = false;
    uint32_t m_tipPrimary = 0, m_tipSecondary = 0;
};

// ---- Active-set display

class GmWeaponSetDisplay : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        m_shown = GmWeaponBarCallsGet().activeSet();
        // Why a use of its own: the display may stand without a bar or cluster holding the art.
        GmWeaponSlotAcquireArt();
        for (unsigned msg : {UI_MSG_ITEM_ICON_CHANGED, UI_MSG_WEAPON_SET_CHANGED, UI_MSG_WEAPON_SET_ITEMS_CHANGED})
            FrameSubscribeMsg(frameId, msg);
        FrameSetMouseMask(frameId, 0, ~0u);
    }
    void OnDestroy() override {
        GmWsRelease(&m_holder);
        GmWeaponSlotReleaseArt();
    }

    void OnContent(uintptr_t record) override {
        const FrameMsgContent* content = (const FrameMsgContent*)record;
        if (!content) return;
        const bool fresh = GmWsFollowSize(&m_holder, content->width, content->height);
        if (m_holder.width == 0 || m_holder.height == 0) return;
        uint32_t pair[2] = {};
        GmWeaponBarCallsGet().weaponSet(m_shown, pair);
        // A missing model also counts as fresh, so the calls below have a model to work on.
        if (fresh || pair[0] != m_primary || pair[1] != m_secondary) {
            m_primary = pair[0], m_secondary = pair[1];
            GmWsSetMaterial(&m_holder, m_primary, m_secondary);
        }
        // The colour is left out because fade 0.9 would give alpha 153, while the display is drawn
        // in full white.
        GmWsApplyFade(m_holder, GM_WS_FADE_DISPLAY, false);
        const uint32_t white = 0xFFFFFFFF;
        GrModelSetColor(m_holder.model, &white);
        FrameContentAddModels(frameId, 1, &m_holder.model, GM_WS_CONTENT_LAYER);
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        const uint32_t* words = (const uint32_t*)msg;
        switch (hdr->msgId) {
        case UI_MSG_WEAPON_SET_CHANGED:
            if (words && words[1] != m_shown && GmWsSetValid(words[1], "GmWeaponSetDisplay")) Show(words[1]);
            return true;
        case UI_MSG_WEAPON_SET_ITEMS_CHANGED:
            if (words && words[1] == m_shown) Show(words[1]);
            return true;
        case UI_MSG_ITEM_ICON_CHANGED:
            if (words && words[0] && (words[0] == m_primary || words[0] == m_secondary) && m_holder.model)
                GmWsSetMaterial(&m_holder, m_primary, m_secondary);
            return true;
        default: return false;
        }
    }

private:
    void Show(uint32_t set) {
        m_shown = set;
        uint32_t pair[2] = {};
        GmWeaponBarCallsGet().weaponSet(set, pair);
        // Two sets holding the same pair look the same, so m_shown changes without a new material.
        if (pair[0] == m_primary && pair[1] == m_secondary) return;
        m_primary = pair[0], m_secondary = pair[1];
        // Without a model the pair is only stored; OnContent builds one at the next content that
        // has a size, because GmWsFollowSize reports a missing model as new.
        if (m_holder.model) GmWsSetMaterial(&m_holder, m_primary, m_secondary);
    }

    uint32_t m_shown = 0;
    GmWeaponSetHolder m_holder;
    // Why all ones: the first content always builds the material.
    uint32_t m_primary = UINT32_MAX, m_secondary = UINT32_MAX;
};

} // namespace

int32_t GmWeaponSlotProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    int32_t answer = 0;
    // Toolkit needs an instance, so it runs only once the frame's parameter holds one. Messages it
    // does not finish, and those that come earlier, take the normal handler path.
    if (hdr->param && *hdr->param && UiCtlInstance<GmWeaponSlot>::Get(hdr)->Toolkit(hdr, msg, &answer)) return answer;
    return UiCtlInstance<GmWeaponSlot>::Proc(hdr, msg, result);
}

int32_t GmWeaponSetDisplayProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmWeaponSetDisplay>::Proc(hdr, msg, result);
}

void GmWeaponSlotAcquireArt() {
    // Only the step up from 0 loads the texture. A load that fails is not tried again until the
    // count has fallen back to 0.
    if (s_bgUses++ == 0) {
        if (s_bgTex) ASSERT_TEXT("!s_bgTex");
        s_bgTex = GrTextureCreateFromFile(UiArtPath(GM_WS_BG_ART).text, GM_WS_TEXTURE_FLAGS);
    }
}

void GmWeaponSlotReleaseArt() {
    ASSERT(s_bgUses > 0);
    if (--s_bgUses == 0) {
        HandleCloseIfValid(s_bgTex);
        // Cleared so that the next first use passes its assertion and loads the art again.
        s_bgTex = nullptr;
    }
}

int GmWeaponSlotArtUses() {
    return s_bgUses;
}
