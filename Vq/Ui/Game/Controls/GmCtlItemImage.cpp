// GmCtlItemImage.cpp: the item image control: the class art (seven one-layer materials, ten quads, the
// loading picture's image list), the look a content rebuild draws, the per-control models, the tooltip it
// attaches to itself and the loading child that polls the archive for the icon file.
#include "Vq/Ui/Game/Controls/GmCtlItemImage.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrModel.h"
#include "Vq/Ui/Game/Controls/GmCtlItemImageLocal.h"
#include "Vq/Ui/Game/GmTipItem.h"
#include "Vq/Ui/UiCtlHandler.h"

namespace {

// Draws one item slot from shared textured quads and keeps polling until its icon file arrives.
// Messages that change the item, count, flags or key store the new state and invalidate the
// content; the next content pass runs Rebuild, which renews the icon, gets the pictures from
// GmCtlItemImageGetLook and places them through Add. If the icon is not ready, Rebuild starts an
// ItemLoading child, whose notification later invalidates the control for another Rebuild.
// Materials and quads are shared by the controls in s_itemImage, filled at class registration and
// released at unregistration; a null entry there means that picture is not drawn.
constexpr uint32_t ITEM_IMAGE_TEXTURE_FLAGS = 48;
constexpr uint32_t ITEM_IMAGE_OP = 7;
constexpr uint32_t ITEM_IMAGE_MATERIAL_FLAGS = 0x020003E2;
// The second word goes with the arts whose picture Add picks by texture translation (background,
// keys, frame, digits). The first goes with quads that show one fixed picture, where a translation
// would have no effect.
constexpr uint32_t ITEM_IMAGE_LAYER_PLAIN = 0x19A, ITEM_IMAGE_LAYER_CLAMP = 0x99A;
constexpr unsigned ITEM_IMAGE_CATEGORY = 6;
constexpr unsigned ITEM_IMAGE_FVF = 257;
// The same layer number as GM_CTL_ITEM_LAYER_MARKS. OnContent uses its bit as the trigger for the
// whole rebuild.
constexpr uint32_t ITEM_IMAGE_CONTENT_LAYER = 5;
constexpr float ITEM_IMAGE_UNIT_SCALE = 1.1111112f;
constexpr uint32_t ITEM_IMAGE_TIP_TEXT_FLAGS = 255;
constexpr uint32_t ITEM_IMAGE_TIP_STYLE = 0x1000;
constexpr uint32_t ITEM_IMAGE_LOADING_STYLE = 0x80;
constexpr float ITEM_IMAGE_LOADING_POLL = 0.1f, ITEM_IMAGE_LOADING_FADE = 0.75f;
constexpr uint32_t ITEM_IMAGE_ALL_BITS = 0xFFFFFFFF;

// The class materials, in the order of their art table.
enum : unsigned {
    // These values index both ITEM_IMAGE_ARTS and ItemImageClass::materials, so a new material
    // needs its art row at the same position.
    MAT_BACKGROUND,
    MAT_MARK_A,
    MAT_KEYS,
    MAT_PLACEHOLDER,
    MAT_MARK_B,
    MAT_FRAME,
    MAT_DIGITS,
    ITEM_IMAGE_MATERIALS,
};
struct ItemImageArt {
    uint32_t fileId, layerWord;
};
// The digit file appears twice because mark A and the digits need different layer words: mark A is
// cut from a fixed cell, while one digit quad must be able to show any of the ten digits.
constexpr ItemImageArt ITEM_IMAGE_ARTS[ITEM_IMAGE_MATERIALS] = {
    {GM_CTL_ITEM_ART_BACKGROUND, ITEM_IMAGE_LAYER_CLAMP}, {GM_CTL_ITEM_ART_DIGITS, ITEM_IMAGE_LAYER_PLAIN},
    {GM_CTL_ITEM_ART_KEYS, ITEM_IMAGE_LAYER_CLAMP},       {GM_CTL_ITEM_ART_PLACEHOLDER, ITEM_IMAGE_LAYER_PLAIN},
    {GM_CTL_ITEM_ART_MARK_B, ITEM_IMAGE_LAYER_PLAIN},     {GM_CTL_ITEM_ART_FRAME, ITEM_IMAGE_LAYER_CLAMP},
    {GM_CTL_ITEM_ART_DIGITS, ITEM_IMAGE_LAYER_CLAMP},
};

// Model slots.
enum : unsigned {
    // The slot order must match the rows of ITEM_IMAGE_QUADS. The two mark values also leave this
    // file as GmCtlItemImageLook::mark, so renumbering them changes what that field means.
    MODEL_BACKGROUND,
    MODEL_KEY,
    MODEL_ICON,
    MODEL_FRAME,
    MODEL_MARK_A,
    MODEL_MARK_B,
    // The four digit slots must come last: BuildModels loops from here to the end of the models,
    // and digit i of a look goes to slot MODEL_DIGIT_FIRST + i.
    MODEL_DIGIT_FIRST,
};
static_assert(MODEL_DIGIT_FIRST + 4 == GM_CTL_ITEM_MODELS);

// Per model slot: its position rectangle, the art and cell its texture rectangle is cut from (cell 0;
// pictures are chosen by a texture translation), and its class material (none for the icon).
struct ItemImageQuad {
    // In units that Rebuild scales by the control's height, with y growing upwards from the bottom
    // edge.
    MathRect position;
    unsigned artW, artH, cellW, cellH; // 0 cells: the texture rectangle below as it stands
    MathRect uv;
    unsigned material;
    // The cell the quad itself shows. Why mark A takes its picture here: its layer (0x19A) has no texture
    // transform, so a translation could not choose it.
    unsigned cell = 0;
};
constexpr unsigned ITEM_IMAGE_NO_MATERIAL = ITEM_IMAGE_MATERIALS;
// Neighbouring digits overlap because the step is smaller than the width: digit 0 spans 0 to
// 0.3125 and digit 1 spans 0.1875 to 0.5.
constexpr float DIGIT_STEP = 0.1875f, DIGIT_WIDTH = 0.3125f;
constexpr ItemImageQuad ITEM_IMAGE_QUADS[GM_CTL_ITEM_MODELS] = {
    {{0, 0, 0.734375f, 1.0f}, 128, 128, 52, 64, {}, MAT_BACKGROUND},
    {{0.34375f, -0.03125f, 0.84375f, 0.46875f}, 128, 128, 24, 24, {}, MAT_KEYS},
    {{0, 0, 0.8125f, 1.0f}, 0, 0, 0, 0, {0, 0, 0.8125f, 1.0f}, ITEM_IMAGE_NO_MATERIAL},
    {{0, 0, 0.734375f, 1.0f}, 128, 128, 52, 64, {}, MAT_FRAME},
    {{0.4375f, 0.0625f, 0.75f, 0.375f}, 128, 64, 20, 20, {}, MAT_MARK_A, 11},
    {{0.3125f, 0, 0.8125f, 0.5f}, 0, 0, 0, 0, {0, 0, 1, 1}, MAT_MARK_B},
    {{0 * DIGIT_STEP, 0.625f, 0 * DIGIT_STEP + DIGIT_WIDTH, 0.9375f}, 128, 64, 20, 20, {}, MAT_DIGITS},
    {{1 * DIGIT_STEP, 0.625f, 1 * DIGIT_STEP + DIGIT_WIDTH, 0.9375f}, 128, 64, 20, 20, {}, MAT_DIGITS},
    {{2 * DIGIT_STEP, 0.625f, 2 * DIGIT_STEP + DIGIT_WIDTH, 0.9375f}, 128, 64, 20, 20, {}, MAT_DIGITS},
    {{3 * DIGIT_STEP, 0.625f, 3 * DIGIT_STEP + DIGIT_WIDTH, 0.9375f}, 128, 64, 20, 20, {}, MAT_DIGITS},
};

// Owns one handle for each entry. Controls that keep a class material for themselves duplicate the
// handle first.
struct ItemImageClass {
    HGrMaterial materials[ITEM_IMAGE_MATERIALS] = {};
    HGrGeoset geosets[GM_CTL_ITEM_MODELS] = {};
    HFrameImageList loading = nullptr;
};
ItemImageClass s_itemImage;

struct ItemImageVertex {
    float x, y, z, u, v;
};
// The vertices are handed over as raw memory together with ITEM_IMAGE_FVF, so the five floats must
// stay packed without padding.
static_assert(sizeof(ItemImageVertex) == 20);

// Builds the two-triangle quad of one model slot. Rows without cells use their own texture
// rectangle, which also keeps the zero cell sizes away from the divisions in
// GmCtlItemImageCellRect.
HGrGeoset ItemImageBuildQuad(const ItemImageQuad& quad) {
    const MathRect uv =
        quad.cellW ? GmCtlItemImageCellRect(quad.artW, quad.artH, quad.cellW, quad.cellH, quad.cell) : quad.uv;
    const MathRect& p = quad.position;
    // Position y grows upwards but texture v grows downwards, so the lower edge p.y0 takes the
    // larger v, uv.y1. Pairing y0 with y0 would turn the pictures upside down.
    const ItemImageVertex vertices[4] = {
        {p.x0, p.y0, 0, uv.x0, uv.y1},
        {p.x1, p.y0, 0, uv.x1, uv.y1},
        {p.x0, p.y1, 0, uv.x0, uv.y0},
        {p.x1, p.y1, 0, uv.x1, uv.y0},
    };
    static constexpr uint16_t INDICES[6] = {0, 2, 1, 1, 2, 3};
    return GrGeosetCreate(4, ITEM_IMAGE_FVF, vertices, 6, INDICES, 0);
}

HGrMaterial ItemImageMaterial(HGrTexture texture, uint32_t layerWord) {
    // The material takes its per-layer values as arrays. With a single layer, the address of one
    // value serves as the array, and the op needs a local to have an address.
    const uint32_t op = ITEM_IMAGE_OP;
    return GrMaterialCreate(1, &texture, &op, &layerWord, nullptr, nullptr, ITEM_IMAGE_MATERIAL_FLAGS, 0);
}

// Fills the shared art once for the class. A texture that fails leaves its material null, and
// BuildModel later skips the slots that use it, while the quads are still built for all slots.
void ItemImageClassRegister() {
    for (unsigned i = 0; i < ITEM_IMAGE_MATERIALS; ++i) {
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(ITEM_IMAGE_ARTS[i].fileId, path);
        HGrTexture texture = GrTextureCreateFromFile(path, ITEM_IMAGE_TEXTURE_FLAGS);
        if (!texture) {
            // Why: art is content; a picture whose file cannot be had is left out instead of ending the client.
            LogMsg(LOG_ERROR, "GmCtlItemImageProc: art %u cannot be loaded; its picture is left out",
                   ITEM_IMAGE_ARTS[i].fileId);
            continue;
        }
        s_itemImage.materials[i] = ItemImageMaterial(texture, ITEM_IMAGE_ARTS[i].layerWord);
        // The local texture handle is released once the material has been created from it; only
        // the material is kept.
        HandleClose(texture);
    }
    for (unsigned i = 0; i < GM_CTL_ITEM_MODELS; ++i) {
        if (s_itemImage.geosets[i]) ASSERT_TEXT("!sm_iconGeosets[modelIndex]");
        s_itemImage.geosets[i] = ItemImageBuildQuad(ITEM_IMAGE_QUADS[i]);
    }
    if (s_itemImage.loading) ASSERT_TEXT("!sm_imageList");
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(GM_CTL_ITEM_ART_LOADING, path);
    s_itemImage.loading = FrameImageListCreate(19, ITEM_IMAGE_OP, ITEM_IMAGE_LAYER_PLAIN, {56, 56}, {64, 64}, path, 1);
}

// Releases the shared art, then resets the struct to nulls so that a later registration passes its
// checks for empty geosets and image list.
void ItemImageClassUnregister() {
    for (HGrMaterial& material : s_itemImage.materials) HandleCloseIfValid(material);
    for (HGrGeoset& geoset : s_itemImage.geosets) HandleCloseIfValid(geoset);
    HandleCloseIfValid(s_itemImage.loading);
    s_itemImage = ItemImageClass();
}

// The icon's file id after resolving a composite entry; 0 when unknown or none.
uint32_t ItemImageIconFile(uint32_t itemId, uint32_t type) {
    const GmCtlItemImageCalls& calls = GmCtlItemImageCallsGet();
    uint32_t fileId = 0, tint = 0;
    bool composite = false;
    // A composite entry's file id is not the icon itself and is exchanged through
    // compositeGeometry. A zero id skips that lookup and is returned as none.
    if (!calls.iconRecord(type, itemId, &fileId, &tint, &composite)) return 0;
    if (composite && fileId) fileId = calls.compositeGeometry(fileId);
    return fileId;
}

// ---- The loading child ----

struct ItemLoadingCreate {
    // Rebuild passes this as a local variable, so the child's OnCreate copies the plain values and
    // takes its own handle to the material.
    uint32_t itemId;
    HGrMaterial material;
    uint32_t type;
};

// Shows the loading picture over the slot and checks for the icon file on a timer. It ends itself
// by fading out when the file is there, or is destroyed earlier by SetItem when the item changes.
class ItemLoading : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // The message record's first word is the create parameter, hence the extra dereference
        // before the cast.
        const ItemLoadingCreate* create = (const ItemLoadingCreate*)*(const uintptr_t*)record;
        if (!create) ASSERT_TEXT("msg.createParam");
        if (!create->itemId) ASSERT_TEXT("m_itemId");
        if (create->type >= GM_CTL_ITEM_TYPES) ASSERT_TEXT("m_type < GM_CTL_ITEM_TYPES");
        if (!create->material) ASSERT_TEXT("m_material");
        m_itemId = create->itemId;
        m_type = create->type;
        // A handle of its own is needed because the parent closes its m_material on each Rebuild,
        // which can happen while this child is still alive. OnDestroy releases it.
        m_material = HandleCast<HGrMaterial>(HandleDuplicate(create->material));
        FrameSetTimer(frameId, 0, ITEM_IMAGE_LOADING_POLL);
    }
    void OnDestroy() override {
        HandleCloseIfValid(m_material);
        m_material = nullptr;
    }
    void OnContent(uintptr_t record) override {
        const FrameMsgContent* content = (const FrameMsgContent*)record;
        // The picture goes into layer 0 and is added only when that layer is being rebuilt and the
        // shared image list exists.
        if ((content->layerMask & 1u) && s_itemImage.loading)
            FrameContentAddImage(frameId, content->client, s_itemImage.loading, 0, 0, nullptr);
    }
    void OnTimer(uintptr_t) override {
        if (!GmCtlItemImageIsIconReady(m_itemId, m_type)) {
            // The timer is armed again after each failed check, so polling goes on every 0.1
            // seconds until the file exists. The ready path does not arm it, which ends the
            // polling.
            FrameSetTimer(frameId, 0, ITEM_IMAGE_LOADING_POLL);
            return;
        }
        // The fade from 1 to 0 takes 0.75 seconds and then destroys the frame. The parent is told
        // right away, so the finished icon is drawn underneath while this picture is still fading.
        FrameFadeOpacity(frameId, 1, 0, ITEM_IMAGE_LOADING_FADE, FRAME_FADE_DESTROY);
        FrameNotify(frameId, GM_CTL_ITEM_IMAGE_NOTIFY_ICON_READY, 0, 0);
    }

private:
    uint32_t m_itemId = 0;
    uint32_t m_type = GM_CTL_ITEM_TYPES;
    HGrMaterial m_material = nullptr;
};

int32_t ItemLoadingProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<ItemLoading>::Proc(hdr, msg, result);
}

// ---- The control ----

class ItemImage : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        const GmCtlItemImageCreate* create = (const GmCtlItemImageCreate*)*(const uintptr_t*)record;
        if (!create) return;
        // The flags must be stored before SetItem, which updates the tooltip and reads them to
        // decide whether and where to attach it.
        m_flags = create->flags;
        const GmCtlItemImageItem item = {create->variant, create->itemId, create->type};
        SetItem(item);
    }
    void OnDestroy() override {
        for (HGrModel& model : m_models) HandleCloseIfValid(model);
        HandleCloseIfValid(m_material);
        m_material = nullptr;
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        // Both the child code and the notification id are checked, so other notifications do not
        // cause a rebuild. The rebuild fetches the icon texture again now that its file has
        // arrived.
        if (notify.childCode == GM_CTL_ITEM_IMAGE_CHILD_LOADING &&
            notify.notifyId == GM_CTL_ITEM_IMAGE_NOTIFY_ICON_READY)
            FrameContentInvalidate(frameId);
    }
    void OnContent(uintptr_t record) override {
        const FrameMsgContent* content = (const FrameMsgContent*)record;
        // A pass without layer 5 in its mask draws nothing here. When the bit is set, the full
        // mask is handed on so that Add can leave out layers not being rebuilt.
        if (content->layerMask & (1u << ITEM_IMAGE_CONTENT_LAYER)) Rebuild(content->height, content->layerMask);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer);
    void Measure(const FrameMsgMeasure* measure) const {
        if (measure && measure->result) *measure->result = m_size;
    }

private:
    // The override wins even for an empty slot. Without one, only kind 0 has a quantity; both PvP
    // kinds and an empty slot count as 0.
    uint32_t Count() const {
        if (m_override != GM_CTL_ITEM_STACK_DEFAULT) return m_override;
        if (!m_itemId || m_type != GM_CTL_ITEM_TYPE_ITEM) return 0;
        return GmCtlItemImageCallsGet().quantity(m_itemId);
    }

    // Sets the slot's content and keeps item id 0 and kind GM_CTL_ITEM_TYPES together: one never
    // holds without the other. The count override is left alone, so it also applies to the new
    // item until it is set again.
    void SetItem(const GmCtlItemImageItem& item) {
        if (item.itemId && item.type >= GM_CTL_ITEM_TYPES) ASSERT_TEXT("type < GM_CTL_ITEM_TYPES");
        m_variant = item.variant;
        m_itemId = item.itemId;
        m_type = item.itemId ? item.type : GM_CTL_ITEM_TYPES;
        // A PvP item whose icon file cannot be resolved is shown as an empty slot, so GET_ITEM
        // then answers 0 instead of the id that was passed in.
        if (m_type == GM_CTL_ITEM_TYPE_PVP_ITEM && !ItemImageIconFile(m_itemId, m_type)) {
            m_itemId = 0;
            m_type = GM_CTL_ITEM_TYPES;
        }
        FrameContentInvalidate(frameId);
        // A running loading child still polls for the previous item, so it is removed here. The
        // next Rebuild starts a new one if the new icon is not ready.
        if (const uint32_t loading = FrameGetChild(frameId, GM_CTL_ITEM_IMAGE_CHILD_LOADING)) FrameDestroy(loading);
        UpdateTooltip();
    }

    // Attaches the tooltip that fits the current item, or clears it for an empty slot. The dimmed
    // and keep-tooltip flags return before either, so an existing tooltip stays as it is.
    void UpdateTooltip() {
        if (m_flags & (GM_CTL_ITEM_FLAG_KEEP_TOOLTIP | GM_CTL_ITEM_FLAG_DIMMED)) return;
        if (!m_itemId) {
            FrameClearTooltip(frameId);
            return;
        }
        // With a count override on an ordinary item, the tooltip gets that count too, so picture
        // and tooltip agree. PvP kinds take the other branch even when an override is set.
        if (m_type == GM_CTL_ITEM_TYPE_ITEM && m_override != GM_CTL_ITEM_STACK_DEFAULT) {
            const GmTipItemCountCreate tip = {m_itemId, m_override, ITEM_IMAGE_TIP_TEXT_FLAGS};
            FrameSetTooltip(frameId, ITEM_IMAGE_TIP_STYLE, GmTipItemCountProc, (uintptr_t)&tip, sizeof(tip));
        } else {
            // Indexed by item kind, so the order must follow the kind values 0, 1, 2. An empty
            // slot, whose kind is 3, has already returned above.
            static constexpr FrameProc PROCS[GM_CTL_ITEM_TYPES] = {GmTipItemProc, GmTipItemPvpProc,
                                                                   GmTipItemUnlockProc};
            const GmTipItemCreate tip = {m_itemId, ITEM_IMAGE_TIP_TEXT_FLAGS};
            FrameSetTooltip(frameId, ITEM_IMAGE_TIP_STYLE, PROCS[m_type], (uintptr_t)&tip, sizeof(tip));
        }
        if (m_flags & GM_CTL_ITEM_FLAG_TIP_ABOVE)
            FrameSetTooltipPlacement(frameId, 10, 5, {0, 0});
        else
            FrameSetTooltipPlacement(frameId, 12, 3, {0, 0});
    }

    // Sets m_material, which Rebuild has just cleared, to the placeholder or the item's own icon.
    // On failure it stays null, which leaves out both the icon model and the loading child.
    void BuildIconMaterial() {
        if (m_flags & GM_CTL_ITEM_FLAG_PLACEHOLDER) {
            if (s_itemImage.materials[MAT_PLACEHOLDER])
                m_material = HandleCast<HGrMaterial>(HandleDuplicate(s_itemImage.materials[MAT_PLACEHOLDER]));
            return;
        }
        HGrTexture icon = GmCtlItemImageCallsGet().iconTexture(m_type, m_itemId, m_variant);
        if (!icon) {
            LogMsg(LOG_ERROR, "GmCtlItemImageProc: no icon texture for item %u of kind %u; the icon is left out",
                   m_itemId, m_type);
            return;
        }
        m_material = ItemImageMaterial(icon, ITEM_IMAGE_LAYER_PLAIN);
        HandleClose(icon);
    }

    // Creates a slot's model on first need and keeps it afterwards. A filled slot is not touched,
    // so a model that needs a new material must be closed and set to null first, as Rebuild does
    // for the icon.
    void BuildModel(unsigned slot, HGrMaterial material) {
        if (m_models[slot] || !material || !s_itemImage.geosets[slot]) return;
        m_models[slot] = GrModelCreate(1, &s_itemImage.geosets[slot], &material, nullptr, nullptr);
        GrModelSetCategory(m_models[slot], ITEM_IMAGE_CATEGORY);
    }

    void BuildModels() {
        BuildModel(MODEL_BACKGROUND, s_itemImage.materials[MAT_BACKGROUND]);
        BuildModel(MODEL_FRAME, s_itemImage.materials[MAT_FRAME]);
        // An empty slot needs only background and frame. Models left from an earlier item may
        // still exist, but Rebuild returns before adding them.
        if (!m_itemId) return;
        BuildIconMaterial();
        BuildModel(MODEL_ICON, m_material);
        BuildModel(MODEL_KEY, s_itemImage.materials[MAT_KEYS]);
        BuildModel(MODEL_MARK_A, s_itemImage.materials[MAT_MARK_A]);
        BuildModel(MODEL_MARK_B, s_itemImage.materials[MAT_MARK_B]);
        for (unsigned slot = MODEL_DIGIT_FIRST; slot < GM_CTL_ITEM_MODELS; ++slot)
            BuildModel(slot, s_itemImage.materials[MAT_DIGITS]);
    }

    // Picture `picture` of the slot's cells through the texture transform, the colour, into layer.
    void Add(unsigned slot, int32_t picture, uint32_t colour, unsigned layer) {
        HGrModel model = m_models[slot];
        // Why: the toolkit takes models only into layers it is rebuilding.
        if (!model || picture < 0 || !(m_rebuilding & (1u << layer))) return;
        const ItemImageQuad& quad = ITEM_IMAGE_QUADS[slot];
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        if (quad.cellW) {
            const MathRect cell = GmCtlItemImageCellRect(quad.artW, quad.artH, quad.cellW, quad.cellH, picture);
            const MathRect first = GmCtlItemImageCellRect(quad.artW, quad.artH, quad.cellW, quad.cellH, 0);
            // The quad already shows cell 0, so only the distance to the wanted cell is added.
            // Digit 7 in the 128 x 64 art lies in column 1, row 1 of 20 x 20 cells, giving an
            // offset of 20/128 = 0.15625 and 20/64 = 0.3125; the half-texel insets cancel out.
            const MathVec3 offset = {cell.x0 - first.x0, cell.y0 - first.y0, 0};
            GrTransformTranslate(GR_TRANSFORM_TEXTURE, &offset);
        }
        GrModelSetTextureTransform(model, 0);
        GrModelSetColor(model, &colour);
        FrameContentAddModels(frameId, 1, &model, layer);
    }

    void Rebuild(float height, uint32_t layerMask) {
        // Must be set before the first Add, which tests each layer against it.
        m_rebuilding = layerMask;
        // Item, variant or placeholder flag may have changed, or the file may have arrived, so
        // icon model and material are renewed each time. The slot must be null before BuildModels,
        // or BuildModel would keep the old picture.
        HandleCloseIfValid(m_models[MODEL_ICON]);
        HandleCloseIfValid(m_material);
        m_models[MODEL_ICON] = nullptr;
        m_material = nullptr;
        BuildModels();
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        // Both axes scale with the height alone, so the proportions hold whatever the width. At a
        // height of 90 the scale is about 100, which makes a digit quad of 0.3125 about 31 units
        // wide.
        const MathVec3 scale = {ITEM_IMAGE_UNIT_SCALE * height, ITEM_IMAGE_UNIT_SCALE * height, 1};
        GrTransformScale(GR_TRANSFORM_WORLD, &scale);
        for (HGrModel model : m_models)
            if (model) GrModelSetTransform(model, 0);

        const GmCtlItemImageCalls& calls = GmCtlItemImageCallsGet();
        GmCtlItemImageState state = {m_flags, m_itemId != 0, 0, false, m_key, 0};
        if (m_itemId) {
            // PvP unlocks skip the lookup and keep item flags of 0, so their background is never
            // tinted.
            if (m_type != GM_CTL_ITEM_TYPE_PVP_UNLOCK) {
                uint32_t fileId = 0;
                bool composite = false;
                calls.iconRecord(m_type, m_itemId, &fileId, &state.itemFlags, &composite);
            }
            state.tintPreference = calls.tintPreference() != 0;
            if (m_flags & GM_CTL_ITEM_FLAG_COUNT) state.count = Count();
        }
        const GmCtlItemImageLook look = GmCtlItemImageGetLook(state);
        Add(MODEL_BACKGROUND, look.background, look.tint, GM_CTL_ITEM_LAYER_BACKGROUND);
        Add(MODEL_FRAME, look.frame, 0xFFFFFFFF, GM_CTL_ITEM_LAYER_FRAME);
        if (!m_itemId) return;
        // The alpha goes into the top byte over white: 192 gives 0xC0FFFFFF, which fades the icon
        // without changing its colours.
        Add(MODEL_ICON, 0, (look.iconAlpha << 24) | 0xFFFFFF, GM_CTL_ITEM_LAYER_ICON);
        if (look.mark == (int32_t)MODEL_MARK_B) Add(MODEL_MARK_B, 0, 0xFFFFFFFF, GM_CTL_ITEM_LAYER_MARKS);
        if (look.mark == (int32_t)MODEL_MARK_A) Add(MODEL_MARK_A, 0, 0xFFFFFFFF, GM_CTL_ITEM_LAYER_MARKS);
        Add(MODEL_KEY, look.keyPicture, 0xFFFFFFFF, GM_CTL_ITEM_LAYER_MARKS);
        for (unsigned i = 0; i < look.digitCount; ++i)
            Add(MODEL_DIGIT_FIRST + i, look.digits[i], 0xFFFFFFFF, GM_CTL_ITEM_LAYER_DIGITS);
        // The loading picture needs an icon material, no child already present and a file that is
        // not ready. The child check stops repeated rebuilds from stacking up loading frames
        // during one wait.
        if (m_material && !FrameGetChild(frameId, GM_CTL_ITEM_IMAGE_CHILD_LOADING) &&
            !GmCtlItemImageIsIconReady(m_itemId, m_type)) {
            const ItemLoadingCreate create = {m_itemId, m_material, m_type};
            const uint32_t child = FrameCreate(frameId, ITEM_IMAGE_LOADING_STYLE, GM_CTL_ITEM_IMAGE_CHILD_LOADING,
                                               ItemLoadingProc, (uintptr_t)&create, nullptr);
            if (child) {
                FrameSetDepthLayer(child, 1);
                FrameSetMouseMask(child, 0, ITEM_IMAGE_ALL_BITS);
            }
        }
    }

    uint32_t m_flags = 0;
    uint32_t m_key = 0;
    uint32_t m_rebuilding = 0; // the layers of the content pass under way
    HGrMaterial m_material = nullptr;
    HGrModel m_models[GM_CTL_ITEM_MODELS] = {};
    uint32_t m_itemId = 0;
    MathVec2 m_size = {1.0f, 1.0f};
    uint32_t m_variant = 0;
    uint32_t m_override = GM_CTL_ITEM_STACK_DEFAULT;
    uint32_t m_type = GM_CTL_ITEM_TYPES;
};

// Returns true when the message was handled here, with the answer set to 0 for the setters. False
// marks a message this control does not know.
bool ItemImage::AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
    *answer = 0;
    switch (hdr->msgId) {
    case GM_CTL_ITEM_IMAGE_MSG_GET_ITEM:
        *answer = (int32_t)m_itemId;
        return true;
    case GM_CTL_ITEM_IMAGE_MSG_GET_COUNT:
        *answer = (int32_t)Count();
        return true;
    case GM_CTL_ITEM_IMAGE_MSG_SET_COUNT: {
        const uint32_t count = (uint32_t)msg;
        if (count != GM_CTL_ITEM_STACK_DEFAULT && count > GM_CTL_ITEM_STACK_SIZE_MAX)
            ASSERT_TEXT("stackCount <= ITEM_STACK_SIZE_MAX || stackCount == (unsigned)-1");
        m_override = count;
        FrameContentInvalidate(frameId);
        // The tooltip type depends on whether an override is set, so it must be chosen again along
        // with the redraw.
        UpdateTooltip();
        return true;
    }
    case GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS:
        m_flags = (uint32_t)msg;
        // Only the drawing is refreshed. The tooltip takes up changed flags at the next item or
        // count message.
        FrameContentInvalidate(frameId);
        return true;
    case GM_CTL_ITEM_IMAGE_MSG_SET_KEY:
        m_key = (uint32_t)msg;
        FrameContentInvalidate(frameId);
        return true;
    case GM_CTL_ITEM_IMAGE_MSG_SET_ITEM:
        if (!msg) ASSERT_TEXT("data");
        SetItem(*(const GmCtlItemImageItem*)msg);
        return true;
    case GM_CTL_ITEM_IMAGE_MSG_SET_SIZE:
        if (!msg) ASSERT_TEXT("size");
        m_size = *(const MathVec2*)msg;
        FrameInvalidateSize(frameId);
        return true;
    default:
        return false;
    }
}

} // namespace

// Works from its argument alone, without touching frames or models. The zeroed start gives icon
// alpha 0 and no digits, and -1 marks pictures that Add will skip.
GmCtlItemImageLook GmCtlItemImageGetLook(const GmCtlItemImageState& s) {
    GmCtlItemImageLook look = {};
    look.background = -1;
    look.mark = -1;
    look.keyPicture = -1;
    look.tint = 0xFFFFFFFF;
    if (!(s.flags & (GM_CTL_ITEM_FLAG_NO_BACKGROUND | GM_CTL_ITEM_FLAG_NO_BACKGROUND_2))) {
        // Dragging beats look 3 here, but the frame ignores dragging: flags 0x1004 give background
        // picture 2 with frame picture 3.
        look.background = (s.flags & GM_CTL_ITEM_FLAG_DRAGGED) ? 2 : (s.flags & GM_CTL_ITEM_FLAG_LOOK_3) ? 3 : 0;
        // Only the plain background is tinted, and the first matching bit wins. Item flags
        // 0x400010 give 0xFF00FF00, because 0x10 is tested before 0x400000.
        if (look.background == 0 && s.hasItem && s.tintPreference) {
            if (s.itemFlags & 0x10)
                look.tint = (s.itemFlags & 0x10000000) ? 0xFFED1C24 : 0xFF00FF00;
            else if (s.itemFlags & 0x400000)
                look.tint = 0xFFAF78FF;
            else if (s.itemFlags & 0x20000)
                look.tint = 0xFFFFD232;
        }
    }
    // Order of precedence when several flags are set: 0x808, dimmed and drop target together,
    // gives frame picture 2.
    look.frame = (s.flags & GM_CTL_ITEM_FLAG_LOOK_3)        ? 3
                 : (s.flags & GM_CTL_ITEM_FLAG_DIMMED)      ? 2
                 : (s.flags & GM_CTL_ITEM_FLAG_DROP_TARGET) ? 1
                                                            : 0;
    if (!s.hasItem) return look;
    look.iconAlpha = (s.flags & GM_CTL_ITEM_FLAG_DIMMED) ? 192 : 255;
    if (s.flags & GM_CTL_ITEM_FLAG_MARK_B)
        look.mark = MODEL_MARK_B;
    else if (s.flags & GM_CTL_ITEM_FLAG_MARK_A)
        look.mark = MODEL_MARK_A;
    if (s.key) look.keyPicture = GmCtlItemImageKeyPicture(s.key);
    if (s.flags & GM_CTL_ITEM_FLAG_COUNT) {
        const uint32_t count = s.count > GM_CTL_ITEM_COUNT_SHOWN_MAX ? GM_CTL_ITEM_COUNT_SHOWN_MAX : s.count;
        // Counts of 0 and 1 draw no digits, so a number appears only from 2 upwards. The cap keeps
        // the result within the four digit slots.
        const unsigned places = count >= 1000 ? 4 : count >= 100 ? 3 : count >= 10 ? 2 : count >= 2 ? 1 : 0;
        uint32_t rest = count;
        // Fills from the last place backwards, since the remainder yields the lowest digit first.
        // 250 has three places and sets digits[2] = 0, digits[1] = 5, digits[0] = 2.
        for (unsigned i = places; i > 0; --i) {
            look.digits[i - 1] = (uint8_t)(rest % 10);
            rest /= 10;
        }
        look.digitCount = places;
    }
    return look;
}

int32_t GmCtlItemImageKeyPicture(uint32_t key) {
    // In the second group key 0 is 0x5F, just below key 1 at 0x60, so 0x63 is key 4 and gives
    // picture 3. The third group starts at picture 10: 0x20 - 0x16 = 10 and 0x2B - 0x16 = 21.
    if (key >= 0x31 && key <= 0x39) return (int32_t)(key - 0x31);
    if (key >= 0x60 && key <= 0x68) return (int32_t)(key - 0x60);
    if (key == 0x30 || key == 0x5F) return 9;
    if (key >= 0x20 && key <= 0x2B) return (int32_t)(key - 0x16);
    return -1;
}

MathRect GmCtlItemImageCellRect(unsigned artW, unsigned artH, unsigned cellW, unsigned cellH, unsigned index) {
    // Whole cells only; a remainder at the right or bottom edge is unused. A 128 x 64 art in 20 x
    // 20 cells has 6 columns and 3 rows, so valid indexes are 0 to 17. Cell sizes must not be
    // zero.
    const unsigned columns = artW / cellW, rows = artH / cellH;
    if (index >= columns * rows) ASSERT_TEXT("imageIndex < (imageCounts.x * imageCounts.y)");
    const float x = (float)(index % columns * cellW), y = (float)(index / columns * cellH);
    const float w = (float)artW, h = (float)artH;
    // Each edge is pulled in by half a texel so that filtering does not blend in the neighbouring
    // cell. Picture 11 of the 128 x 64 art starts at x 100, y 20 and spans 100.5/128 to 119.5/128
    // across and 20.5/64 to 39.5/64 down.
    return {x / w + 0.5f / w, y / h + 0.5f / h, (x + cellW) / w - 0.5f / w, (y + cellH) / h - 0.5f / h};
}

uint32_t GmCtlItemImageIsIconReady(uint32_t itemId, uint32_t type) {
    if (!itemId || type >= GM_CTL_ITEM_TYPES) ASSERT_TEXT("itemId && type < GM_CTL_ITEM_TYPES");
    const uint32_t fileId = ItemImageIconFile(itemId, type);
    // Without a resolved file id the archive is not asked and the answer is not ready, so a
    // loading child for such an item keeps polling.
    return fileId ? GmCtlItemImageCallsGet().fileExists(fileId) : 0;
}

// Class registration and unregistration work on the shared art and are answered here, without
// reaching a control instance. Other messages go through the UiCtlInstance handler.
int32_t GmCtlItemImageProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        ItemImageClassRegister();
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        ItemImageClassUnregister();
        return 0;
    case FRAME_MSG_MEASURE: {
        // Why: the stored size is reported after the base class measured.
        const int32_t answer = UiCtlInstance<ItemImage>::Proc(hdr, msg, result);
        // The instance pointer is checked first, since a measure message without an instance has
        // no stored size to report.
        if (hdr->param && *hdr->param) UiCtlInstance<ItemImage>::Get(hdr)->Measure((const FrameMsgMeasure*)msg);
        return answer;
    }
    default:
        return UiCtlInstance<ItemImage>::Proc(hdr, msg, result);
    }
}
