// GmCtlSkImage.cpp: the skill image control: the class-wide art (frame atlas, fallback texture, empty-skill
// materials, the twelve frame-kind quads) and its share of the icon texture cache, the icon model under the
// frame, the overlay children and the rules that show them (visibility, requirements, ready mark), and the
// broadcasts that rerun those rules.
#include "Vq/Ui/Game/Controls/GmCtlSkImage.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrModel.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Game/Controls/GmCtlSkCapture.h"
#include "Vq/Ui/Game/Controls/GmCtlSkImageLocal.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cmath>

namespace Controls::SkillImage {
namespace {

// Draws a skill's icon under a frame from a shared atlas and manages the overlay children laid
// over it. The art common to all controls is made on class register and released on class
// unregister, while each control holds its own model, material and one reference in the icon
// cache. Messages reach AnswerMsg, which updates a field or a child; a change of icon drops the
// model, and the next content pass builds it again. Children that hide one another are settled in
// UpdateOverlayVisibility, and GetRequirements decides what the requirement marks show.
constexpr uint32_t SK_IMAGE_CHILD_STYLE = 0x80, SK_IMAGE_HOTKEY_STYLE = 0x100;
constexpr uint32_t SK_IMAGE_ALL_BITS = 0xFFFFFFFF;
constexpr uint32_t SK_IMAGE_ICON_LAYER = 5, SK_IMAGE_ICON_LAYER_MASK = 1u << SK_IMAGE_ICON_LAYER;
constexpr uint32_t SK_IMAGE_MATERIAL_FLAGS = 0x020003E2;
constexpr unsigned SK_IMAGE_CATEGORY = 6;
constexpr uint32_t SK_IMAGE_QUAD_FVF = 0x301, SK_IMAGE_SOLID_FVF = 0x101;
// Why: one level: the atlas's smaller levels would blend neighbouring cells' colours into every frame.
constexpr uint32_t SK_IMAGE_FRAMES_TEXTURE_FLAGS = GR_TEXTURE_SINGLE_LEVEL | GR_TEXTURE_NO_MIP_LEVELS;
// Layer operations: each layer blends over what lies below it by its own alpha, so the frame art shows over
// the icon and, in the grey material, the fallback colour over the icon below the frame.
constexpr uint32_t SK_IMAGE_OP_BASE = 7, SK_IMAGE_OP_OVER = 7;
constexpr uint32_t SK_IMAGE_DXT1 = 15, SK_IMAGE_CONVERSION_SIDE = 64;
constexpr unsigned SK_IMAGE_METRIC_CONVERSION = 19;
constexpr uint32_t SK_IMAGE_METRIC_MASK = 0x8200, SK_IMAGE_METRIC_NO_CONVERSION = 0x8000;
constexpr uint32_t SK_IMAGE_WEAPON_NONE = SKILL_STIPULATIONS_WEAPON_TYPES;
constexpr uint32_t SK_IMAGE_FAILED_BIT = 0x10;

// Quad index to atlas cell.
constexpr unsigned SK_IMAGE_QUAD_CELLS[ICON_QUADS] = {4, 5, 6, 7, 8, 9, 2, 3, 0, 1, 10, 11};

// One set serves every control: SkImageClassRegister fills it, the controls borrow from it, and
// SkImageClassUnregister closes it. The registered flag turns an unregister without a register
// into a no-op.
struct SkImageClass {
    HGrTexture fallback = nullptr;
    HGrTexture frames = nullptr;
    HGrMaterial emptySkill = nullptr;
    HGrMaterial emptySkillGrey = nullptr;
    HGrGeoset quads[ICON_QUADS] = {};
    bool registered = false;
};
SkImageClass s_skImage;

// The first texture pair samples the icon and the fallback colour, the second the frame atlas; the
// set arrays in SkImageCreateIconMaterial pick between them.
struct SkImageQuadVertex {
    float x, y, z;
    float u0, v0, u1, v1;
};
static_assert(sizeof(SkImageQuadVertex) == 28);

// Builds a unit square whose second texture pair covers one cell of a four-column grid of 56-pixel
// cells in a 256-pixel atlas.
HGrGeoset SkImageBuildQuad(unsigned quad) {
    const unsigned cell = SK_IMAGE_QUAD_CELLS[quad];
    const float column = (float)(cell % 4), row = (float)(cell / 4);
    // Quad 0 uses cell 4, so column 0, row 1: left is 1/512 and top 56/256 + 1/512. The inset of
    // 1/512 is half a pixel and keeps filtering from reaching into the next cell.
    const float left = column * 56 / 256 + 1.0f / 512, top = row * 56 / 256 + 1.0f / 512;
    const float right = (column * 56 + 56) / 256 - 1.0f / 512, bottom = (row * 56 + 56) / 256 - 1.0f / 512;
    // The icon is sampled from 1/16 to 15/16, which cuts off its outer edge. Position y 0 is the
    // bottom, so it takes the larger v.
    const SkImageQuadVertex vertices[4] = {
        {0, 0, 0, 1.0f / 16, 15.0f / 16, left, bottom},
        {1, 0, 0, 15.0f / 16, 15.0f / 16, right, bottom},
        {0, 1, 0, 1.0f / 16, 1.0f / 16, left, top},
        {1, 1, 0, 15.0f / 16, 1.0f / 16, right, top},
    };
    static constexpr uint16_t INDICES[6] = {0, 2, 1, 1, 2, 3};
    return GrGeosetCreate(4, SK_IMAGE_QUAD_FVF, vertices, 6, INDICES, 0);
}

// The icon material: the icon under the frame atlas; grey adds the fallback colour over the icon.
HGrMaterial SkImageCreateIconMaterial(HGrTexture icon, bool grey) {
    // Layer order is drawing order: icon, then the fallback colour in grey, then the frame, which
    // therefore keeps its own colours.
    if (grey) {
        const HGrTexture textures[3] = {icon, s_skImage.fallback, s_skImage.frames};
        const uint32_t ops[3] = {SK_IMAGE_OP_BASE, SK_IMAGE_OP_OVER, SK_IMAGE_OP_OVER};
        const int32_t sets[3] = {0, 0, 1};
        return GrMaterialCreate(3, textures, ops, nullptr, sets, nullptr, SK_IMAGE_MATERIAL_FLAGS, 0);
    }
    const HGrTexture textures[2] = {icon, s_skImage.frames};
    const uint32_t ops[2] = {SK_IMAGE_OP_BASE, SK_IMAGE_OP_OVER};
    const int32_t sets[2] = {0, 1};
    return GrMaterialCreate(2, textures, ops, nullptr, sets, nullptr, SK_IMAGE_MATERIAL_FLAGS, 0);
}

void SkImageClassRegister() {
    // Comes first, because s_iconTextureCache is used further down.
    AddCacheReference();
    if (s_skImage.fallback) ASSERT_TEXT("!sm_desaturationFallbackTexture");
    if (s_skImage.frames) ASSERT_TEXT("!sm_framesTexture");
    // The fallback and the atlas must exist before any icon material is made, since
    // SkImageCreateIconMaterial reads both from s_skImage.
    s_skImage.fallback = GrTextureCreateColor(&DESATURATION_FALLBACK_COLOUR);
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(FRAMES_ART, path);
    s_skImage.frames = GrTextureCreateFromFile(path, SK_IMAGE_FRAMES_TEXTURE_FLAGS);
    const uint32_t metric = GmCtlSkImageCallsGet().deviceMetric(SK_IMAGE_METRIC_CONVERSION);
    // Conversion is skipped only when bit 0x8000 is set and 0x200 is clear: 0x8000 skips it, while
    // 0x8200 and 0 both turn it on.
    if ((metric & SK_IMAGE_METRIC_MASK) != SK_IMAGE_METRIC_NO_CONVERSION) {
        const GmCtlTextureConversion conversion = {SK_IMAGE_DXT1, SK_IMAGE_CONVERSION_SIDE,
                                                   SK_IMAGE_CONVERSION_SIDE};
        // Set before the empty art below becomes the first icon this function asks the cache for.
        s_iconTextureCache->SetConversion(&conversion);
    }
    if (s_skImage.emptySkill) ASSERT_TEXT("!sm_emptySkillMaterial");
    HGrTexture empty = nullptr;
    // The cache reference lasts until the class is unregistered; the texture handle is needed only
    // to make the two materials and is closed after them.
    s_iconTextureCache->AddReference(EMPTY_SKILL_ART, &empty);
    s_skImage.emptySkillGrey = SkImageCreateIconMaterial(empty, true);
    s_skImage.emptySkill = SkImageCreateIconMaterial(empty, false);
    HandleClose(empty);
    for (unsigned i = ICON_QUADS; i > 0; --i) {
        if (s_skImage.quads[i - 1]) ASSERT_TEXT("!sm_iconGeosets[i]");
        s_skImage.quads[i - 1] = SkImageBuildQuad(i - 1);
    }
    s_skImage.registered = true;
}

void SkImageClassUnregister() {
    if (!s_skImage.registered) return;
    HandleClose(s_skImage.fallback);
    // Must come before ReleaseCacheReference, after which the cache may no longer exist.
    s_iconTextureCache->Release(EMPTY_SKILL_ART);
    HandleClose(s_skImage.emptySkill);
    HandleClose(s_skImage.emptySkillGrey);
    HandleClose(s_skImage.frames);
    for (HGrGeoset& quad : s_skImage.quads) HandleClose(quad);
    // Clearing the handles lets a later register pass its asserts and makes a second unregister do
    // nothing.
    s_skImage = SkImageClass();
    ReleaseCacheReference();
}

const ConstSkillData* SkImageSkill(unsigned skill) {
    // Skill 0 means no skill and gives null. Other ids are not checked here, so callers must pass
    // ids below SKILLS, as SetSkill makes sure.
    return skill ? ConstSkillGetData(skill) : nullptr;
}

// Item type to the weapon-mask bit it satisfies.
uint32_t SkImageWeaponBit(uint32_t itemType) {
    switch (itemType) {
    case 2:
        return 0x1;
    case 5:
        return 0x2;
    // Two item types satisfy the same bit, so either one meets a mask of 0x4.
    case 22:
    case 26:
        return 0x4;
    case 32:
        return 0x8;
    case 15:
        return 0x10;
    case 35:
        return 0x20;
    case 36:
        return 0x40;
    case 27:
        return 0x80;
    // An unlisted type gives no bit and so fails any mask. That includes type 0, which stands in
    // when the agent has no inventory.
    default:
        return 0;
    }
}

// The combo link the skill provides (6 none).
uint32_t SkImageProvidedLink(unsigned skill) {
    const ConstSkillData* data = SkImageSkill(skill);
    if (!data) return COMBO_LINK_NONE;
    // The combo state is asked first, and the skill type counts only when the state is none of 1
    // to 3: state 1 with type 6 gives link 1, not 3.
    switch (data->comboState) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 3:
        return 0;
    default:
        break;
    }
    switch (data->type) {
    case 4:
        return 4;
    case 6:
        return 3;
    case 25:
        return 5;
    default:
        return COMBO_LINK_NONE;
    }
}

// The combo link the skill needs of the target (6 none) for the controlled character, and whether the
// current target fails it.
void SkImageRequiredComboLink(unsigned skill, uint32_t agent, uint32_t* link, bool* failed) {
    *link = COMBO_LINK_NONE;
    *failed = false;
    const ConstSkillData* data = SkImageSkill(skill);
    const GmCtlSkImageCalls& calls = GmCtlSkImageCallsGet();
    // Only the controlled character is measured against the current target; for another agent no
    // link is reported.
    if (!data || !agent || agent != calls.controlledAgent()) return;
    const uint32_t m = data->flags2 & 0x1F;
    if (!m) return;
    // Starts with nothing met, so having no target, or one whose allegiance is neither 2 nor 3,
    // fails whatever the skill asks.
    uint32_t met = 0;
    if (const uint32_t target = calls.target()) {
        const uint32_t allegiance = calls.allegiance(target);
        if (allegiance == 2 || allegiance == 3) {
            const uint32_t combo = calls.comboState(target), flags = calls.charFlags(target);
            if (combo == 3) met |= 0x1;
            if (combo == 1) met |= 0x2;
            if (combo == 2) met |= 0x4;
            if (flags & 0x80) met |= 0x8;
            if (flags & 0x800) met |= 0x10;
        }
    }
    // Only one link can be shown, so the first match in this order is taken, but failure looks at
    // all the bits: with m 0x1 and a target in combo state 3, met is 0x1 and the link is 0, not
    // failed.
    if (m & 0x2)
        *link = 1;
    else if (m & 0x4)
        *link = 2;
    else if (m & 0x1)
        *link = 0;
    else if (m & 0x8)
        *link = 3;
    else
        *link = 4;
    *failed = (m & ~met) != 0;
}

// The weapon kind the skill needs (9 none), and whether the agent's main-hand item fails it.
void SkImageRequiredWeaponType(unsigned skill, uint32_t agent, uint32_t* weapon, bool* failed) {
    *weapon = SK_IMAGE_WEAPON_NONE;
    *failed = false;
    const ConstSkillData* data = SkImageSkill(skill);
    // A mask of 0 means the skill asks for no weapon.
    if (!data || !agent || !data->attackCompat) return;
    const uint32_t mask = data->attackCompat;
    // The two groups stand before the single bits, since the first row whose bits are all in the
    // mask wins. Mask 0xB9 gives kind 4 rather than kind 0, and mask 0x2 falls through to kind 1.
    static constexpr struct {
        uint32_t bits, kind;
    } KINDS[] = {{0xB9, 4}, {0x46, 5}, {0x1, 0},  {0x2, 1}, {0x8, 2},
                 {0x10, 3}, {0x20, 6}, {0x40, 7}, {0x80, 8}};
    for (const auto& k : KINDS) {
        if ((mask & k.bits) == k.bits) {
            *weapon = k.kind;
            break;
        }
    }
    const GmCtlSkImageCalls& calls = GmCtlSkImageCallsGet();
    // The kind found is still reported to an observer, but the equipped item is not judged. A mask
    // that matches no row is not judged either.
    if (*weapon == SK_IMAGE_WEAPON_NONE || calls.isObserver()) return;
    const uint32_t inventory = calls.agentInventory(agent);
    // Without an inventory the type is 0, which satisfies no bit, so the requirement counts as
    // failed.
    const uint32_t type = inventory ? calls.equippedType(inventory, 0) : 0;
    *failed = (mask & SkImageWeaponBit(type)) == 0;
}

// One skill icon frame. The model and material are built on demand and may be null at any time;
// the overlays are child frames looked up by code, so a child's existence is itself the state.
class SkImage : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        UpdateRequirements();
        FrameSubscribeMsg(frameId, PREF_MSG_FLAG);
        // The style is read once, here, so it has to be set at creation; a control without it
        // hears only the preference broadcast.
        if (Warns()) {
            for (uint32_t id :
                 {UI_MSG_AGENT_009, UI_MSG_AGENT_00A, UI_MSG_AGENT_020, UI_MSG_ITEM_0EF, UI_MSG_ITEM_0F2})
                FrameSubscribeMsg(frameId, id);
        }
    }

    void OnDestroy() override {
        // The model and material go before the cache reference of the icon they use.
        DropIconModel();
        ReleaseIcon();
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer);

    void OnContent(uintptr_t record) override {
        const FrameMsgContent* content = (const FrameMsgContent*)record;
        if (!(content->layerMask & SK_IMAGE_ICON_LAYER_MASK)) return;
        // Building here means that several changes between two content passes cost one rebuild.
        BuildIconModel();
        if (m_model) {
            GrTransformSetIdentity(GR_TRANSFORM_WORLD);
            // The quads are unit squares, so the content size is the scale.
            const MathVec3 scale = {content->width, content->height, 1};
            GrTransformScale(GR_TRANSFORM_WORLD, &scale);
            GrModelSetTransform(m_model, 0);
            FrameContentAddModels(frameId, 1, &m_model, SK_IMAGE_ICON_LAYER);
        }
        // While the icon's file is absent, a loading picture covers the gap. The child test keeps
        // each further content pass from adding another.
        if (m_iconFileId && !FileExists(nullptr, m_iconFileId, 0) && !Child(GM_CTL_SKILL_IMAGE_CHILD_LOADING))
            CreateChild(GM_CTL_SKILL_IMAGE_CHILD_LOADING, LoadingPictureProc, 0, m_iconFileId);
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.childCode == GM_CTL_SKILL_IMAGE_CHILD_RECHARGE &&
            notify.notifyId == GM_CTL_SK_RECHARGE_NOTIFY_DONE) {
            FrameDestroy(notify.childId);
            // The clock may have been hiding the active mark or the ready mark, so the rules run
            // again once it is gone.
            UpdateOverlayVisibility();
        }
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout* layout = (const FrameMsgLayout*)record;
        // Only the hotkey label is placed by hand, within the whole frame, each time the layout
        // runs.
        if (const uint32_t hotkey = Child(GM_CTL_SKILL_IMAGE_CHILD_HOTKEY)) {
            MathRect margins = {0, 0, layout->width, layout->height};
            FrameMarginsPlace(hotkey, 9, &margins, nullptr);
        }
    }

private:
    bool Warns() const {
        return FrameTestStyles(frameId, GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS) != 0;
    }
    uint32_t Styles() const { return FrameTestStyles(frameId, SK_IMAGE_ALL_BITS); }
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }

    uint32_t CreateChild(uint32_t code, FrameProc proc, int32_t depth, uintptr_t createParam = 0) {
        // The hotkey label is the one child made with a different style.
        const uint32_t style =
            code == GM_CTL_SKILL_IMAGE_CHILD_HOTKEY ? SK_IMAGE_HOTKEY_STYLE : SK_IMAGE_CHILD_STYLE;
        const uint32_t child = FrameCreate(frameId, style, code, proc, createParam, nullptr);
        if (!child) return 0;
        FrameSetDepthLayer(child, depth);
        // The capture flare sets its own mouse mask in its OnCreate, so it is left out here.
        if (code != GM_CTL_SKILL_IMAGE_CHILD_CAPTURE) FrameSetMouseMask(child, 0, SK_IMAGE_ALL_BITS);
        return child;
    }
    // Creates (show) or destroys the child; true when something changed.
    bool Toggle(uint32_t code, FrameProc proc, int32_t depth, bool show) {
        const uint32_t child = Child(code);
        // Nothing to do when the child's presence already matches. The false result lets callers
        // skip UpdateOverlayVisibility.
        if (show == (child != 0)) return false;
        if (show)
            CreateChild(code, proc, depth);
        else
            FrameDestroy(child);
        return true;
    }

    void DropIconModel() {
        HandleCloseIfValid(m_model);
        HandleCloseIfValid(m_material);
        m_model = nullptr;
        m_material = nullptr;
        // Without this the layer would not be asked for again and OnContent would have no chance
        // to rebuild the model.
        FrameContentInvalidateLayers(frameId, SK_IMAGE_ICON_LAYER_MASK);
    }
    void ReleaseIcon() {
        // The cache is tested because it may already be gone when a control is destroyed. Clearing
        // the id keeps the same reference from being released twice.
        if (m_iconFileId && s_iconTextureCache) s_iconTextureCache->Release(m_iconFileId);
        m_iconFileId = 0;
    }
    void DestroyLoading() {
        if (const uint32_t loading = Child(GM_CTL_SKILL_IMAGE_CHILD_LOADING)) FrameDestroy(loading);
    }

    // Fills in whichever of material and model is missing, so repeated calls are cheap. OnContent
    // and the icon model message both rely on it.
    void BuildIconModel() {
        if (!m_material) {
            if (m_skill && m_iconFileId) {
                HGrTexture icon = nullptr;
                // The handle is needed only while the material is made; the cache reference in
                // m_iconFileId is held separately.
                s_iconTextureCache->GetTexture(m_iconFileId, &icon);
                m_material = SkImageCreateIconMaterial(icon, m_desaturated);
                HandleClose(icon);
            } else {
                // A duplicate, because DropIconModel closes m_material and must not close the
                // material shared by the class.
                m_material = HandleCast<HGrMaterial>(
                    HandleDuplicate(m_desaturated ? s_skImage.emptySkillGrey : s_skImage.emptySkill));
            }
        }
        if (!m_model && m_material) {
            // The quad belongs to the class and is not closed here. Skill 0 has frame kind 8, so
            // an empty slot also gets a frame.
            HGrGeoset quad = s_skImage.quads[GetFrameKind(m_skill, Styles())];
            m_model = GrModelCreate(1, &quad, &m_material, nullptr, nullptr);
            GrModelSetCategory(m_model, SK_IMAGE_CATEGORY);
        }
    }

    void SetSkill(uint32_t skill) {
        if (skill >= SKILLS) {
            // Why: skill ids reach here from server data; an unknown one shows as no skill instead of ending
            // the client.
            LogMsg(LOG_ERROR, "Controls::SkillImage::SetSkill: skill %u is not below %u; no skill is shown",
                   skill, SKILLS);
            skill = 0;
        }
        // Setting the same skill again keeps the model, the loading picture and the cache
        // reference.
        if (skill == m_skill) return;
        m_skill = skill;
        // The old icon is let go in full before m_iconFileId changes, because ReleaseIcon releases
        // whatever id that field holds.
        DropIconModel();
        DestroyLoading();
        ReleaseIcon();
        if (skill) {
            m_iconFileId = GmCtlSkImageCallsGet().iconFile(skill);
            // Only a reference is taken now; the texture is fetched in BuildIconModel. An icon
            // file of 0 takes none and shows the empty-skill art.
            if (m_iconFileId) s_iconTextureCache->AddReference(m_iconFileId, nullptr);
        }
        // A running duration bar outlives the change of skill, so it needs the new skill's colour.
        if (const uint32_t duration = Child(GM_CTL_SKILL_IMAGE_CHILD_DURATION))
            FrameSendMsg(duration, GM_CTL_SK_DURATION_MSG_SET_COLOR, GetDurationBarColor(m_skill, Styles()),
                         nullptr);
        UpdateRequirements();
    }

    void OnHdPreference() {
        if (!m_skill) return;
        const uint32_t icon = GmCtlSkImageCallsGet().iconFile(m_skill);
        // The preference may not change this skill's file, and then the model stays. Otherwise the
        // steps are those of SetSkill for the icon alone.
        if (icon == m_iconFileId) return;
        DropIconModel();
        DestroyLoading();
        ReleaseIcon();
        m_iconFileId = icon;
        if (m_iconFileId) s_iconTextureCache->AddReference(m_iconFileId, nullptr);
    }

    // Settles which overlays are seen: cover before clock before active mark. With all three
    // present, shown becomes 2 and the other two are hidden, though they go on existing.
    void UpdateOverlayVisibility() {
        uint32_t shown = 0;
        if (const uint32_t cover = Child(GM_CTL_SKILL_IMAGE_CHILD_UNAVAILABLE)) {
            FrameShow(cover, 1);
            shown = 2;
        }
        if (const uint32_t clock = Child(GM_CTL_SKILL_IMAGE_CHILD_RECHARGE)) {
            FrameShow(clock, shown ? 0 : 1);
            if (!shown) shown = 8;
        }
        if (const uint32_t active = Child(GM_CTL_SKILL_IMAGE_CHILD_ACTIVE)) {
            FrameShow(active, shown ? 0 : 1);
            if (!shown) shown = 4;
        }
        if (const uint32_t fill = Child(GM_CTL_SKILL_IMAGE_CHILD_ADRENALINE)) {
            // The clock's bit 8 does not hide the adrenaline fill, but the cover and the active
            // mark do: clock and fill together give shown 9, both visible.
            const bool hide = (shown & ~8u) != 0;
            FrameShow(fill, hide ? 0 : 1);
            if (!hide) shown |= 1;
        }
        // A failed requirement hides nothing; its bit only keeps the ready mark away.
        if (const uint32_t marks = Child(GM_CTL_SKILL_IMAGE_CHILD_REQUIREMENTS))
            if (FrameSendMsg(marks, GM_CTL_SK_REQUIREMENT_MSG_GET_FAILED, 0, nullptr))
                shown |= SK_IMAGE_FAILED_BIT;
        // The ready mark needs permission and a completely clear icon, so any overlay counted
        // above removes it.
        Toggle(GM_CTL_SKILL_IMAGE_CHILD_READY, ReadyMarkProc, 7, m_readyAllowed && shown == 0);
    }

    void UpdateRequirements() {
        // The state is worked out afresh from skill, agent and styles, so callers need not say
        // what changed.
        const RequirementState state = GetRequirements(m_skill, m_agent, Styles());
        const uint32_t marks = Child(GM_CTL_SKILL_IMAGE_CHILD_REQUIREMENTS);
        // With nothing to show, the marks child is removed rather than left empty, and the ready
        // mark is judged again without it.
        if (state.provided == COMBO_LINK_NONE && state.required == COMBO_LINK_NONE &&
            state.weapon == SK_IMAGE_WEAPON_NONE) {
            if (marks) {
                FrameDestroy(marks);
                UpdateOverlayVisibility();
            }
            return;
        }
        const uint32_t child =
            marks ? marks : CreateChild(GM_CTL_SKILL_IMAGE_CHILD_REQUIREMENTS, RequirementProc, 1);
        // A nonzero reply or a newly made child can change the result of the visibility rules;
        // otherwise they need not run.
        if (FrameSendMsg(child, GM_CTL_SK_REQUIREMENT_MSG_SET, (uintptr_t)&state, nullptr) || !marks)
            UpdateOverlayVisibility();
    }

    void SetAdrenaline(const GmCtlSkImageAdrenaline* record) {
        // A null record counts as 0 of 0, which takes the removing branch below.
        const GmCtlSkImageAdrenaline value = record ? *record : GmCtlSkImageAdrenaline{0, 0};
        uint32_t fill = Child(GM_CTL_SKILL_IMAGE_CHILD_ADRENALINE);
        if (value.current < value.required) {
            if (!fill) {
                fill = CreateChild(GM_CTL_SKILL_IMAGE_CHILD_ADRENALINE, AdrenalineProc, 3);
                UpdateOverlayVisibility();
            }
            // Current is below required here, so the fraction stays under 1: 2 of 8 gives 0.25.
            // Equal counts, 0 of 0 included, do not reach this division.
            const float fraction = (float)value.current / (float)value.required;
            FrameSendMsg(fill, GM_CTL_SK_ADRENALINE_MSG_SET_FRACTION, (uintptr_t)&fraction, nullptr);
        } else if (fill) {
            FrameDestroy(fill);
            UpdateOverlayVisibility();
        }
    }

    void SetDuration(const TimePair* record) {
        const TimePair time = record ? *record : TimePair{0, 0};
        uint32_t bar = Child(GM_CTL_SKILL_IMAGE_CHILD_DURATION);
        // Written as a negation so that a NaN time also removes the bar. The duration bar takes no
        // part in the visibility rules, so they are not rerun here.
        if (!(time.remaining > 0)) {
            if (bar) FrameDestroy(bar);
            return;
        }
        if (!bar) {
            bar = CreateChild(GM_CTL_SKILL_IMAGE_CHILD_DURATION, DurationBarProc, 2);
            // The colour is sent only when the bar is new; later changes of skill send it from
            // SetSkill.
            FrameSendMsg(bar, GM_CTL_SK_DURATION_MSG_SET_COLOR, GetDurationBarColor(m_skill, Styles()),
                         nullptr);
        }
        FrameSendMsg(bar, GM_CTL_SK_DURATION_MSG_SET_TIME, (uintptr_t)&time, nullptr);
    }

    void SetRecharge(const TimePair* record) {
        const TimePair time = record ? *record : TimePair{0, 0};
        uint32_t clock = Child(GM_CTL_SKILL_IMAGE_CHILD_RECHARGE);
        if (!(time.remaining > 0)) {
            if (clock) {
                FrameDestroy(clock);
                UpdateOverlayVisibility();
            }
            return;
        }
        // An existing clock is kept and given the new time. It goes either through a time of 0
        // here or through its own notification in OnNotify.
        if (!clock) {
            clock = CreateChild(GM_CTL_SKILL_IMAGE_CHILD_RECHARGE, RechargeClockProc, 4);
            UpdateOverlayVisibility();
        }
        FrameSendMsg(clock, GM_CTL_SK_RECHARGE_MSG_SET_TIME, (uintptr_t)&time, nullptr);
    }

    void OnBroadcast(uint32_t msgId, uintptr_t msg) {
        // Only controls created with the style subscribe to these messages, so the style must not
        // be taken away later.
        if (!Warns())
            ASSERT_TEXT("FrameTestStyles(m_frameId, GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS)");
        const uint32_t* words = (const uint32_t*)msg;
        switch (msgId) {
        case UI_MSG_AGENT_009:
            // The first word is compared with the current target, since only the target's state
            // affects the combo link. Without a first word, an absent target of 0 would match.
            if (words && words[0] && words[0] == GmCtlSkImageCallsGet().target()) UpdateRequirements();
            break;
        case UI_MSG_AGENT_00A:
        case UI_MSG_AGENT_020:
            UpdateRequirements();
            break;
        default:
            // Both item messages matter only for the agent's own inventory and index 0, the one
            // SkImageRequiredWeaponType asks about.
            if (m_agent && words && words[0] == GmCtlSkImageCallsGet().agentInventory(m_agent) &&
                words[2] == 0)
                UpdateRequirements();
            break;
        }
    }

    // Kept as 0 or 1, so it can be compared with a message's on value.
    uint32_t m_desaturated = 0;
    HGrMaterial m_material = nullptr;
    HGrModel m_model = nullptr;
    uint32_t m_skill = 0;
    // While nonzero, this control holds one cache reference for the id, which ReleaseIcon gives
    // back.
    uint32_t m_iconFileId = 0;
    // Permission only: whether the ready mark shows is decided in UpdateOverlayVisibility.
    uint32_t m_readyAllowed = 0;
    uint32_t m_agent = 0;
};

bool SkImage::AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
    *answer = 0;
    const bool on = msg != 0;
    switch (hdr->msgId) {
    case GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE:
        // The flare is not tracked here, as it destroys its own frame when its three seconds are
        // over.
        CreateChild(GM_CTL_SKILL_IMAGE_CHILD_CAPTURE, GmCtlSkCaptureProc, 14);
        return true;
    case GM_CTL_SKILL_IMAGE_MSG_GET_ICON_MODEL: {
        if (!result) ASSERT_TEXT("iconModel");
        // Built here because the caller may ask before the first content pass. It gets a clone, so
        // a later DropIconModel does not take its model away.
        BuildIconModel();
        *(GmCtlSkImageIconModel*)result = {m_model ? GrModelClone(m_model) : nullptr, 0, 0, 1, 1};
        return true;
    }
    case GM_CTL_SKILL_IMAGE_MSG_SET_AGENT:
        if ((uint32_t)msg != m_agent) {
            m_agent = (uint32_t)msg;
            UpdateRequirements();
        }
        return true;
    case GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE:
        SetAdrenaline((const GmCtlSkImageAdrenaline*)msg);
        return true;
    case GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE_TIMER:
        if (!msg) ASSERT_TEXT("timer");
        // The blink timer belongs to the adrenaline fill and is dropped when there is no such
        // child.
        if (const uint32_t fill = Child(GM_CTL_SKILL_IMAGE_CHILD_ADRENALINE))
            FrameSendMsg(fill, GM_CTL_SK_ADRENALINE_MSG_SET_BLINK, msg, nullptr);
        return true;
    case GM_CTL_SKILL_IMAGE_MSG_SHOW_DISABLED_MARK:
        Toggle(GM_CTL_SKILL_IMAGE_CHILD_DISABLED, DisabledMarkProc, 8, on);
        return true;
    case GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED:
        // The grey look is a different material, so the model is dropped and built again. The same
        // value twice causes no rebuild.
        if ((uint32_t)on != m_desaturated) {
            m_desaturated = on;
            DropIconModel();
        }
        return true;
    case GM_CTL_SKILL_IMAGE_MSG_SET_DURATION:
        SetDuration((const TimePair*)msg);
        return true;
    case GM_CTL_SKILL_IMAGE_MSG_SHOW_UNAVAILABLE:
        // The cover and the active mark can hide other children, so these two toggles rerun the
        // rules; the plain marks do not.
        if (Toggle(GM_CTL_SKILL_IMAGE_CHILD_UNAVAILABLE, UnavailableCoverProc, 11, on))
            UpdateOverlayVisibility();
        return true;
    case GM_CTL_SKILL_IMAGE_MSG_SHOW_OVERLAY_5:
        Toggle(GM_CTL_SKILL_IMAGE_CHILD_MARK_5, Mark5Proc, 12, on);
        return true;
    case GM_CTL_SKILL_IMAGE_MSG_SET_HOTKEY: {
        const uint32_t action = (uint32_t)msg;
        if (action != 0 && !(action >= CONST_KEY_FIRST && action < CONST_KEY_TERM))
            ASSERT_TEXT("(actionId >= CONST_KEY_FIRST && actionId < CONST_KEY_TERM) || actionId == 0");
        uint32_t label = Child(GM_CTL_SKILL_IMAGE_CHILD_HOTKEY);
        // Action 0 removes the label; any other must lie from CONST_KEY_FIRST up to, but not
        // including, CONST_KEY_TERM.
        if (!action) {
            if (label) FrameDestroy(label);
            return true;
        }
        // An existing label is kept and only told its new action.
        if (!label) label = CreateChild(GM_CTL_SKILL_IMAGE_CHILD_HOTKEY, HotkeyLabelProc, 10);
        FrameSendMsg(label, GM_CTL_SK_HOTKEY_MSG_SET_ACTION, action, nullptr);
        return true;
    }
    case GM_CTL_SKILL_IMAGE_MSG_SHOW_HIGHLIGHT:
        Toggle(GM_CTL_SKILL_IMAGE_CHILD_HIGHLIGHT, HighlightProc, 13, on);
        return true;
    case GM_CTL_SKILL_IMAGE_MSG_SHOW_ACTIVE:
        if (Toggle(GM_CTL_SKILL_IMAGE_CHILD_ACTIVE, ActivityProc, 6, on)) UpdateOverlayVisibility();
        return true;
    case GM_CTL_SKILL_IMAGE_MSG_SHOW_ORDERED_MARK:
        Toggle(GM_CTL_SKILL_IMAGE_CHILD_ORDERED, OrderedMarkProc, 9, on);
        return true;
    case GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE:
        SetRecharge((const TimePair*)msg);
        return true;
    case GM_CTL_SKILL_IMAGE_MSG_SHOW_DROP_TARGET:
        Toggle(GM_CTL_SKILL_IMAGE_CHILD_DROP_TARGET, DropTargetProc, 5, on);
        return true;
    case GM_CTL_SKILL_IMAGE_MSG_ALLOW_READY_MARK:
        if ((uint32_t)on != m_readyAllowed) {
            m_readyAllowed = on;
            UpdateOverlayVisibility();
        }
        return true;
    case GM_CTL_SKILL_IMAGE_MSG_SET_SKILL:
        SetSkill((uint32_t)msg);
        return true;
    case PREF_MSG_FLAG:
        if (msg && ((const PrefMsg*)msg)->pref == PREF_FLAG_HD_UI) OnHdPreference();
        return true;
    case UI_MSG_AGENT_009:
    case UI_MSG_AGENT_00A:
    case UI_MSG_AGENT_020:
    case UI_MSG_ITEM_0EF:
    case UI_MSG_ITEM_0F2:
        OnBroadcast(hdr->msgId, msg);
        return true;
    default:
        return false;
    }
}

} // namespace

// Picks the frame quad: an even base for the kind, plus 1 for an elite skill. An elite skill of
// type 6 and profession 10 gives 11 with type frames, and 9 without them.
unsigned GetFrameKind(unsigned skill, uint32_t styles) {
    const ConstSkillData* data = SkImageSkill(skill);
    if (!data) return 8;
    const unsigned elite = (data->flags & SKILLFLAG_ELITE) ? 1 : 0;
    if (!(styles & GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAMES)) return 8 + elite;
    switch (data->type) {
    case 8:
        return 0 + elite;
    case 6:
        return (data->profession == 10 ? 10 : 2) + elite;
    case 4:
        return 4 + elite;
    default:
        return 6 + elite;
    }
}

unsigned GetAtlasCell(unsigned frameKind) {
    // The kind indexes an array of ICON_QUADS cells, so a larger value must stop here. Kind 8, the
    // plain frame, maps to cell 0.
    ASSERT(frameKind < ICON_QUADS);
    return SK_IMAGE_QUAD_CELLS[frameKind];
}

// Follows the same split by type as GetFrameKind but ignores elite. White stands for no skill, and
// one neutral colour serves controls without type frames.
uint32_t GetDurationBarColor(unsigned skill, uint32_t styles) {
    const ConstSkillData* data = SkImageSkill(skill);
    if (!data) return 0xFFFFFFFF;
    if (!(styles & GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAMES)) return 0xFFC3C1BB;
    switch (data->type) {
    case 4:
        return 0xFFE93DB5;
    case 6:
        return data->profession == 10 ? 0xFFBE9F49 : 0xFFA8D438;
    case 8:
        return 0xFFDFB13E;
    default:
        return 0xFF4E9C49;
    }
}

RequirementState GetRequirements(unsigned skill, uint32_t agent, uint32_t styles) {
    // The provided link depends on the skill alone, so it is shown whatever the agent or target.
    RequirementState state = {SkImageProvidedLink(skill), COMBO_LINK_NONE, SK_IMAGE_WEAPON_NONE, 0};
    bool comboFailed = false, weaponFailed = false;
    SkImageRequiredComboLink(skill, agent, &state.required, &comboFailed);
    uint32_t weapon = SK_IMAGE_WEAPON_NONE;
    SkImageRequiredWeaponType(skill, agent, &weapon, &weaponFailed);
    // With the warning style, a needed link or weapon is kept only if it fails, so a met
    // requirement leaves no mark. Without it, the needed link is shown but never marked failed,
    // and the weapon stays none.
    if (styles & GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS) {
        if (!comboFailed) state.required = COMBO_LINK_NONE;
        state.weapon = weaponFailed ? weapon : SK_IMAGE_WEAPON_NONE;
        state.failed = comboFailed || weaponFailed;
    }
    return state;
}

HGrModel BuildSolidQuadModel(const MathRect& uvRect, HGrMaterial material, const MathVec2& position,
                             const MathVec2& extent) {
    if (!material) ASSERT_TEXT("material");
    struct Vertex {
        float x, y, z, u, v;
    };
    // Position is the corner with the smallest x and y: position 2, 3 with extent 10, 20 spans x 2
    // to 12 and y 3 to 23. The lower edge takes uvRect.y1.
    const float x0 = position.x, y0 = position.y, x1 = position.x + extent.x, y1 = position.y + extent.y;
    const Vertex vertices[4] = {
        {x0, y0, 0, uvRect.x0, uvRect.y1},
        {x1, y0, 0, uvRect.x1, uvRect.y1},
        {x0, y1, 0, uvRect.x0, uvRect.y0},
        {x1, y1, 0, uvRect.x1, uvRect.y0},
    };
    static constexpr uint16_t INDICES[6] = {0, 2, 1, 1, 2, 3};
    HGrGeoset geoset = GrGeosetCreate(4, SK_IMAGE_SOLID_FVF, vertices, 6, INDICES, 0);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    GrModelSetCategory(model, SK_IMAGE_CATEGORY);
    // The model stays usable without this handle. The material remains the caller's to close, and
    // so does the returned model.
    HandleClose(geoset);
    return model;
}

int32_t Proc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // The two class messages concern the shared art and not a single frame, so they are handled
    // before UiCtlInstance takes the message.
    if (hdr->msgId == FRAME_MSG_CLASS_REGISTER) {
        SkImageClassRegister();
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_CLASS_UNREGISTER) {
        SkImageClassUnregister();
        return 0;
    }
    return UiCtlInstance<SkImage>::Proc(hdr, msg, result);
}

} // namespace Controls::SkillImage
