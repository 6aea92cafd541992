// UiCtlTabard.cpp: the guild tabard control and the tabard cache: shared entries by description, the
// material composed once per entry, the centred 1:2 quad and the measure.
#include "Vq/Ui/Controls/UiCtlTabard.h"

#include "Vq/Guild/Cli/GuildCli.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"

#include "Base/Rtl/Exe/File.h"

#include <cstring>

static_assert(GUILD_CAPE_VALUES == CPS_TABARD_CAPE_WORDS,
              "a tabard's cape is the guild module's cape record");

namespace {

constexpr uint32_t UI_TABARD_HASH_SEED_SLOTS = 8;
constexpr uint32_t UI_TABARD_OVERLAY_FILE = 107270;
constexpr uint32_t UI_TABARD_OVERLAY_TEXTURE_FLAGS = 16;
constexpr uint32_t UI_TABARD_MATERIAL_FLAGS = 0x20003e0;
constexpr uint32_t UI_TABARD_OPERATION = 7;
constexpr uint32_t UI_TABARD_OVERLAY_OPERATION = 13;
constexpr uint32_t UI_TABARD_PASS_OPERATION = 7;
constexpr uint32_t UI_TABARD_STAGE_ARGS = 3;
constexpr uint32_t UI_TABARD_LAYER_FLAGS = GR_TEXFLAG_TRANSFORM;
constexpr unsigned UI_TABARD_UNPACK_MODE = 1;
constexpr uint32_t UI_TABARD_CONTENT_BIT = 0x20;
constexpr unsigned UI_TABARD_CONTENT_LAYER = 5;
constexpr float UI_TABARD_MAX_WIDTH = 64, UI_TABARD_MAX_HEIGHT = 128;

// A material whose layers use their texture transform: the tabard alone, or with the overlay in one pass of
// two stages where the device runs it, else as two fixed-function layers.
HGrMaterial UiTabardBuildMaterial(HGrTexture tabard, bool overlay) {
    if (!overlay)
        return GrMaterialCreate(1, &tabard, &UI_TABARD_OPERATION, &UI_TABARD_LAYER_FLAGS, nullptr, nullptr,
                                UI_TABARD_MATERIAL_FLAGS, 0);
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(UI_TABARD_OVERLAY_FILE, path);
    HGrTexture overlayTexture = GrTextureCreateFromFile(path, UI_TABARD_OVERLAY_TEXTURE_FLAGS);
    const HGrTexture textures[2] = {tabard, overlayTexture};
    const uint32_t stageCount = 2;
    const uint32_t argFlags[2] = {UI_TABARD_STAGE_ARGS, UI_TABARD_STAGE_ARGS};
    const uint32_t ops[2] = {GR_TEXOP_LOAD, UI_TABARD_OVERLAY_OPERATION};
    const uint32_t texFlags[2] = {UI_TABARD_LAYER_FLAGS, UI_TABARD_LAYER_FLAGS};
    HGrMaterial material =
        GrMaterialCreateMultiPass(1, &UI_TABARD_PASS_OPERATION, &stageCount, 2, argFlags, textures, ops, ops,
                                  texFlags, nullptr, nullptr, UI_TABARD_MATERIAL_FLAGS, 0);
    if (!GrDeviceValidateMaterial(nullptr, material)) {
        HandleClose(material);
        const uint32_t layerOps[2] = {UI_TABARD_OPERATION, UI_TABARD_OVERLAY_OPERATION};
        material =
            GrMaterialCreate(2, textures, layerOps, texFlags, nullptr, nullptr, UI_TABARD_MATERIAL_FLAGS, 0);
    }
    HandleClose(overlayTexture);
    return material;
}

} // namespace

// ---- The cache ----

UiTabardCache::UiTabardCache() {
    m_hash.Initialize(offsetof(UiTabardEntry, hashLink), UI_TABARD_HASH_SEED_SLOTS);
}

UiTabardCache::~UiTabardCache() {
    // Why: controls still alive at exit (a shut-down that skipped the UI) must not leave the table's links
    // pointing into freed entries.
    while (UiTabardEntry* entry = m_hash.Head()) {
        m_hash.Unlink(entry);
        HandleCloseIfValid(entry->material);
        delete entry;
    }
}

uint32_t UiTabardCache::Acquire(const UiTabardDesc& desc) {
    const uint32_t hash = HashData(&desc, sizeof(desc));
    for (UiTabardEntry* entry = m_hash.FindHash(hash); entry; entry = m_hash.FindHashNext(entry)) {
        if (memcmp(&entry->desc, &desc, sizeof(desc))) continue;
        ++entry->m_refCount;
        return entry->tabardId;
    }
    UiTabardEntry* entry = new UiTabardEntry;
    entry->desc = desc;
    m_hash.Add(entry, hash);
    entry->tabardId = m_idMgr.Add(entry);
    ++entry->m_refCount;
    return entry->tabardId;
}

UiTabardEntry* UiTabardCache::Get(uint32_t tabardId) const {
    if (!m_idMgr.IsValid(tabardId)) ASSERT_TEXT("m_idMgr.Validate(tabardId)");
    return m_idMgr.Get(tabardId);
}

void UiTabardCache::Release(uint32_t tabardId) {
    UiTabardEntry* entry = Get(tabardId);
    if (!entry->m_refCount) ASSERT_TEXT("m_refCount");
    if (--entry->m_refCount) return;
    m_idMgr.Remove(tabardId);
    m_hash.Unlink(entry);
    HandleCloseIfValid(entry->material);
    delete entry;
}

unsigned UiTabardCache::EntryCount() const {
    unsigned count = 0;
    for (UiTabardEntry* entry = m_hash.Head(); entry; entry = m_hash.Next(entry)) ++count;
    return count;
}

UiTabardCache& UiTabardGetCache() {
    static UiTabardCache s_cache;
    return s_cache;
}

// ---- The control ----

class UiCtlTabard : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override;
    void OnContent(uintptr_t record) override;
    void OnMeasure(uintptr_t record) override;
    void OnDestroy() override;
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer);

private:
    void SetTabard(uint32_t value, const uint32_t* cape);
    void SetOwnGuild();
    HGrMaterial GetMaterial();

    uint32_t m_tabardId = 0;
};

void UiCtlTabard::OnCreate(uintptr_t record) {
    const UiCtlTabardSet* set = (const UiCtlTabardSet*)*(const uintptr_t*)record;
    if (FrameTestStyles(frameId, UI_CTL_TABARD_STYLE_OWN_GUILD)) {
        FrameSubscribeMsg(frameId, UI_MSG_GUILD_CAPE_CHANGED);
        SetOwnGuild();
    } else if (set) {
        SetTabard(set->value, set->cape);
    }
    FrameSetMouseMask(frameId, 0, 0xFFFFFFFF);
}

void UiCtlTabard::OnDestroy() {
    if (m_tabardId) UiTabardGetCache().Release(m_tabardId);
    m_tabardId = 0;
}

bool UiCtlTabard::AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
    if (hdr->msgId == UI_CTL_TABARD_MSG_SET) {
        const UiCtlTabardSet* set = (const UiCtlTabardSet*)msg;
        ASSERT(set);
        SetTabard(set->value, set->cape);
    } else if (hdr->msgId == UI_MSG_GUILD_CAPE_CHANGED) {
        SetOwnGuild();
    } else {
        return false;
    }
    *answer = 0;
    return true;
}

void UiCtlTabard::SetOwnGuild() {
    // The own guild is guild index 0; without its cape yet the tabard stays as it is.
    if (const GuildCape* cape = GuildCliGetGuildCape(0)) SetTabard(0, cape->values);
}

void UiCtlTabard::SetTabard(uint32_t value, const uint32_t* cape) {
    UiTabardDesc desc = {};
    desc.value = value;
    if (cape)
        memcpy(desc.cape, cape, sizeof(desc.cape));
    else
        desc.flags |= UI_TABARD_FLAG_NO_CAPE;
    if (FrameTestStyles(frameId, UI_CTL_TABARD_STYLE_OVERLAY)) desc.flags |= UI_TABARD_FLAG_OVERLAY;
    if (FrameTestStyles(frameId, UI_CTL_TABARD_STYLE_REDUCED)) desc.flags |= UI_TABARD_FLAG_REDUCED;
    // Acquired before the old one goes, so that an unchanged tabard keeps its entry and material.
    const uint32_t tabardId = UiTabardGetCache().Acquire(desc);
    if (m_tabardId) UiTabardGetCache().Release(m_tabardId);
    m_tabardId = tabardId;
    FrameContentInvalidate(frameId);
}

HGrMaterial UiCtlTabard::GetMaterial() {
    if (!m_tabardId) ASSERT_TEXT("m_tabardId");
    UiTabardEntry* entry = UiTabardGetCache().Get(m_tabardId);
    if (entry->material) return HandleCast<HGrMaterial>(HandleDuplicate(entry->material));
    const unsigned resolution = (entry->desc.flags & UI_TABARD_FLAG_REDUCED) ? 1 : 0;
    HGrTexture texture = CpsCreateEmblemTexture(resolution);
    // Why: the cape record is a tabard word for word; without one the default look is the all-zero tabard
    // (shape 0, no trim, emblem 0), or the team colour alone when a value names one.
    CompositeTabard tabard = {};
    const bool hasCape = !(entry->desc.flags & UI_TABARD_FLAG_NO_CAPE);
    if (hasCape) memcpy(&tabard, entry->desc.cape, sizeof(tabard));
    CpsTexComposeEmblem(texture, resolution, hasCape || !entry->desc.value ? &tabard : nullptr,
                        entry->desc.value);
    GrTextureUnpack(texture, UI_TABARD_UNPACK_MODE);
    HGrMaterial material = UiTabardBuildMaterial(texture, entry->desc.flags & UI_TABARD_FLAG_OVERLAY);
    HandleClose(texture);
    if (!material) ASSERT_TEXT("material");
    HandleCloseIfValid(entry->material);
    entry->material = HandleCast<HGrMaterial>(HandleDuplicate(material));
    return material;
}

void UiCtlTabard::OnContent(uintptr_t record) {
    const FrameMsgContent* content = (const FrameMsgContent*)record;
    if (!(content->layerMask & UI_TABARD_CONTENT_BIT) || !m_tabardId) return;
    const float w = content->width, h = content->height;
    // Why: a frame without height (or width) has no aspect to fit; it draws nothing instead of dividing by 0.
    if (!(w > 0) || !(h > 0)) return;
    const float aspect = w / h;
    const float widthFraction = aspect > 0.5f ? 0.5f / aspect : 1;
    const float heightFraction = aspect > 0.5f ? 1 : 2 * aspect;
    const float x0 = (w / 2) * (1 - widthFraction), y0 = (h / 2) * (1 - heightFraction);
    const MathRect rect = {x0, y0, x0 + widthFraction * w, y0 + heightFraction * h};
    HGrMaterial material = GetMaterial();
    HGrModel model = nullptr;
    FrameContentAddMaterial(frameId, rect, material, {0, 0}, {1, 1}, UI_TABARD_CONTENT_LAYER, &model);
    if (model) {
        // The composed tabard lies on its side in the texture: a quarter turn stands it up.
        static const float row0[4] = {0, -1, 0, 0}, row1[4] = {1, 0, 0, 0}, row2[4] = {0, 0, 1, 0};
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformMultiplyBasis(GR_TRANSFORM_TEXTURE, row0, row1, row2);
        GrModelSetTextureTransform(model, 0);
        HandleClose(model);
    }
    HandleClose(material);
}

void UiCtlTabard::OnMeasure(uintptr_t record) {
    const FrameMsgMeasure* measure = (const FrameMsgMeasure*)record;
    float w = measure->width, h = UI_TABARD_MAX_HEIGHT;
    if (w < UI_TABARD_MAX_WIDTH)
        h = 2 * w;
    else
        w = UI_TABARD_MAX_WIDTH;
    // Why: an offer of no height gives no size, rather than a division by a zero preferred height.
    if (measure->height < h) {
        w = h > 0 ? w * measure->height / h : 0;
        h = measure->height;
    }
    *measure->result = {w, h};
}

int32_t UiCtlTabardProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_CLASS_REGISTER || hdr->msgId == FRAME_MSG_CLASS_UNREGISTER) return 0;
    return UiCtlInstance<UiCtlTabard>::Proc(hdr, msg, result);
}
