// CrSex.cpp: the sex pane "Sex": two cards on the pregame card carousel, one per sex. Where the device draws
// into render-target textures each card shows its sex's portrait texture (made again after a device reset);
// elsewhere it shows the sex's fallback card art.
#include "Vq/Ui/Game/CharCreate/CharCreate.h"
#include "Vq/Ui/Game/CharCreate/CrContext.h"
#include "Vq/Ui/Game/CharCreate/CrPanes.h"

#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCardSelect.h"
#include "Vq/Ui/UiCtlHandler.h"

#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Log.h"

namespace {

constexpr uint32_t CR_SEX_CARDS_CHILD = 0;
constexpr int32_t CR_SEX_CARDS_TEXT_STYLE = 9;
constexpr unsigned CR_SEX_METRIC_CAPS = 19;
constexpr uint32_t CR_SEX_CAPS_RENDER_TARGETS = 1u << 20;
constexpr uint32_t CR_SEX_TARGET_SIDE = 256;
const uint32_t s_crSexLabels[CR_SEXES] = {421, 420};
const uint32_t s_crSexFallback[CR_SEXES] = {164467, 164465};

// Shared by every sex pane of the process: the portrait targets and their materials.
struct CrSexTargets {
    HGrTexture textures[CR_SEXES] = {};
    HGrMaterial materials[CR_SEXES] = {};
    unsigned recreateCount = 0;
    unsigned users = 0;
};
CrSexTargets s_crSexTargets;

void CrSexReleaseTargets() {
    for (unsigned sex = 0; sex < CR_SEXES; ++sex) {
        if (s_crSexTargets.materials[sex]) HandleClose(s_crSexTargets.materials[sex]);
        if (s_crSexTargets.textures[sex]) HandleClose(s_crSexTargets.textures[sex]);
        s_crSexTargets.materials[sex] = nullptr;
        s_crSexTargets.textures[sex] = nullptr;
    }
}

HGrMaterial CrSexMaterial(HGrTexture texture) {
    const uint32_t operation = 0, layerFlags = 0;
    return GrMaterialCreate(1, &texture, &operation, &layerFlags, nullptr, nullptr, 0, 0);
}

// Makes both targets with their materials; on any refusal releases both and answers false.
bool CrSexMakeTargets() {
    const GrImageDims dims = {CR_SEX_TARGET_SIDE, CR_SEX_TARGET_SIDE};
    for (unsigned sex = 0; sex < CR_SEXES; ++sex) {
        HGrTexture texture = GrTextureCreateRenderTarget(&dims, 1);
        if (!texture) break;
        s_crSexTargets.textures[sex] = texture;
        GrDeviceSetRenderTarget(nullptr, texture, 1, nullptr);
        GrDeviceFlush(nullptr);
        s_crSexTargets.materials[sex] = CrSexMaterial(texture);
        if (!s_crSexTargets.materials[sex] || !GrDeviceValidateMaterial(nullptr, s_crSexTargets.materials[sex])) break;
    }
    GrDeviceSetRenderTarget(nullptr, nullptr, 1, nullptr);
    const bool made = s_crSexTargets.materials[CR_SEXES - 1] && GrDeviceValidate(nullptr);
    if (!made) {
        LogMsg(LOG_ERROR, "CrSexMakeTargets: the device refused the portrait targets; the cards show their art");
        CrSexReleaseTargets();
    }
    s_crSexTargets.recreateCount = GrDeviceGetRecreateCount(nullptr);
    return made;
}

class CrSexPane : public UiCtlHandler {
public:
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t, void*, int32_t* answer) {
        if (hdr->msgId != CR_MSG_SEX_CHANGED && hdr->msgId != CR_MSG_PROFESSION_CHANGED &&
            hdr->msgId != CR_MSG_CHAPTER_CHANGED)
            return false;
        *answer = 0;
        RefreshCards();
        return true;
    }
    void OnCreate(uintptr_t record) override {
        const uintptr_t* param = (const uintptr_t*)record;
        m_context = param ? (CrContext*)*param : nullptr;
        if (!m_context) {
            LogMsg(LOG_ERROR, "CrSexPane::OnCreate: no creation context; the pane stays empty");
            return;
        }
        ++s_crSexTargets.users;
        m_portraits = GrDeviceIsCreated() &&
                      (GrDeviceGetMetric(nullptr, CR_SEX_METRIC_CAPS) & CR_SEX_CAPS_RENDER_TARGETS) != 0;
        if (m_portraits && !s_crSexTargets.materials[0]) m_portraits = CrSexMakeTargets();
        for (unsigned sex = 0; sex < CR_SEXES; ++sex) {
            HGrTexture texture = GrTextureCreateFromFile(UiArtPath(s_crSexFallback[sex]).text, 0);
            if (texture) {
                m_fallback[sex] = CrSexMaterial(texture);
                HandleClose(texture);
            }
        }
        const UiCardSelectParams params = {0.4f, 0.4f, -0.2f, 0.0f, 1.0f, 4};
        const uint32_t cards = FrameCreate(frameId, 0, CR_SEX_CARDS_CHILD, UiCardSelectProc, (uintptr_t)&params, nullptr);
        FrameSetTextStyle(cards, CR_SEX_CARDS_TEXT_STYLE);
        for (unsigned sex = 0; sex < CR_SEXES; ++sex) {
            const UiCardSelectAdd add = {1, CardMaterial(sex), {0, 0, 1, 1}};
            FrameSendMsg(cards, CARD_SELECT_MSG_ADD, (uintptr_t)&add, nullptr);
            const UiCardSelectCaption caption = {sex, 0, cards, TextGet(s_crSexLabels[sex])};
            FrameSendMsg(cards, CARD_SELECT_MSG_SET_CAPTION, (uintptr_t)&caption, nullptr);
        }
        FrameSendMsg(cards, CARD_SELECT_MSG_SELECT, m_context->GetSex(), nullptr);
        RefreshCards();
        FrameSubscribeMsg(frameId, FRAME_MSG_PREPARE);
        FrameSubscribeMsg(frameId, CR_MSG_CHAPTER_CHANGED);
        FrameSubscribeMsg(frameId, CR_MSG_PROFESSION_CHANGED);
        FrameSubscribeMsg(frameId, CR_MSG_SEX_CHANGED);
    }
    void OnDestroy() override {
        for (HGrMaterial& material : m_fallback)
            if (material) HandleClose(material);
        if (m_context && --s_crSexTargets.users == 0) CrSexReleaseTargets();
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord* notify = (const FrameNotifyRecord*)record;
        if (!m_context || !notify || notify->childCode != CR_SEX_CARDS_CHILD ||
            notify->notifyId != CARD_SELECT_NOTIFY_SELECT || notify->lparam >= CR_SEXES)
            return;
        m_context->SetSex((unsigned)notify->lparam);
        if (notify->wparam) FrameNotify(frameId, CR_NOTIFY_NEXT, 0, 0);
    }
    void OnShow(uintptr_t record) override {
        if (record)
            if (const uint32_t cards = FrameGetChild(frameId, CR_SEX_CARDS_CHILD))
                FrameSendMsg(cards, CARD_SELECT_MSG_RESTART_INTRO, 0, nullptr);
    }
    // Every frame while shown: after a device reset the portraits are made again and the cards take them.
    void OnPrepare(uintptr_t) override {
        if (!m_context || !m_portraits || !FrameIsVisible(frameId)) return;
        if (GrDeviceGetRecreateCount(nullptr) == s_crSexTargets.recreateCount && s_crSexTargets.materials[0]) return;
        // Why the old ones last: the cards hold them until they take the new materials.
        CrSexTargets old = s_crSexTargets;
        for (unsigned sex = 0; sex < CR_SEXES; ++sex) s_crSexTargets.textures[sex] = nullptr, s_crSexTargets.materials[sex] = nullptr;
        m_portraits = CrSexMakeTargets();
        const uint32_t cards = FrameGetChild(frameId, CR_SEX_CARDS_CHILD);
        for (unsigned sex = 0; sex < CR_SEXES && cards; ++sex) {
            const UiCardSelectMaterial material = {sex, CardMaterial(sex)};
            FrameSendMsg(cards, CARD_SELECT_MSG_SET_MATERIAL, (uintptr_t)&material, nullptr);
        }
        for (unsigned sex = 0; sex < CR_SEXES; ++sex) {
            if (old.materials[sex]) HandleClose(old.materials[sex]);
            if (old.textures[sex]) HandleClose(old.textures[sex]);
        }
    }
    bool ShowsPortraits() const { return m_portraits; }

private:
    HGrMaterial CardMaterial(unsigned sex) const {
        return m_portraits && s_crSexTargets.materials[sex] ? s_crSexTargets.materials[sex] : m_fallback[sex];
    }
    void RefreshCards() {
        if (const uint32_t cards = FrameGetChild(frameId, CR_SEX_CARDS_CHILD))
            for (unsigned sex = 0; sex < CR_SEXES; ++sex) FrameSendMsg(cards, CARD_SELECT_MSG_ENABLE, sex, nullptr);
    }

    CrContext* m_context = nullptr;
    HGrMaterial m_fallback[CR_SEXES] = {};
    bool m_portraits = false;
};

} // namespace

int32_t CrSexProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CrSexPane>::Proc(hdr, msg, result);
}

HGrMaterial CrSexPortraitMaterial(unsigned sex) {
    return sex < CR_SEXES ? s_crSexTargets.materials[sex] : nullptr;
}
