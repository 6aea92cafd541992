// CrSex.cpp: the sex pane "Sex": two cards on the pregame card carousel, one per sex. Where the device draws
// into render-target textures each card shows its sex's portrait texture (made again after a device reset): a
// model of that sex, looking and dressed like the character being made, drawn into it every frame while the
// pane shows; elsewhere it shows the sex's fallback card art.
#include "Vq/Ui/Game/CharCreate/CharCreate.h"
#include "Vq/Ui/Game/CharCreate/CrContext.h"
#include "Vq/Ui/Game/CharCreate/CrPanes.h"

#include "Vq/Ui/Char/UiChModel.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCardSelect.h"
#include "Vq/Ui/UiCtlHandler.h"

#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Model/ModelApi.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Log.h"

namespace {

constexpr uint32_t CR_SEX_CARDS_CHILD = 0;
constexpr int32_t CR_SEX_CARDS_TEXT_STYLE = 9;
constexpr unsigned CR_SEX_METRIC_CAPS = 19;
constexpr uint32_t CR_SEX_CAPS_RENDER_TARGETS = 1u << 20;
constexpr uint32_t CR_SEX_TARGET_SIDE = 256;
// The portrait's camera: in front of the model's head point and a little below it, a head-and-shoulders view.
constexpr uint32_t CR_SEX_HEAD_POINT = 36543;
constexpr MathVec3 CR_SEX_NO_HEAD = {0, 0, -60}; // a head's height above the origin, for a model without one
constexpr float CR_SEX_EYE_FRONT = 80.0f, CR_SEX_EYE_BELOW = 20.0f;
constexpr float CR_SEX_FOV = 0.5f, CR_SEX_DEPTH = 1000.0f;
constexpr uint32_t CR_SEX_CLEAR_DEPTH = 2;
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
        RefreshModels();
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
        // Why only with targets: without them nothing is drawn per frame and the cards keep their art.
        for (unsigned sex = 0; sex < CR_SEXES && m_portraits; ++sex) {
            m_models[sex] = new UiChModel();
            m_models[sex]->IncRef();
        }
        for (unsigned sex = 0; sex < CR_SEXES; ++sex) {
            HGrTexture texture = GrTextureCreateFromFile(UiArtPath(s_crSexFallback[sex]).text, 0);
            if (texture) {
                m_fallback[sex] = CrSexMaterial(texture);
                HandleClose(texture);
            }
        }
        const UiCardSelectParams params = {0.4f, 0.4f, -0.2f, 0.0f, 1.0f, 4};
        // Why fill the pane: no form places the pane's children, and a carousel without a size shows nothing.
        const uint32_t cards = FrameCreate(frameId, FRAME_STYLE_FILL_PARENT, CR_SEX_CARDS_CHILD, UiCardSelectProc,
                                           (uintptr_t)&params, nullptr);
        FrameSetTextStyle(cards, CR_SEX_CARDS_TEXT_STYLE);
        for (unsigned sex = 0; sex < CR_SEXES; ++sex) {
            const UiCardSelectAdd add = {1, CardMaterial(sex), {0, 0, 1, 1}};
            FrameSendMsg(cards, CARD_SELECT_MSG_ADD, (uintptr_t)&add, nullptr);
            const UiCardSelectCaption caption = {sex, 0, cards, TextGet(s_crSexLabels[sex])};
            FrameSendMsg(cards, CARD_SELECT_MSG_SET_CAPTION, (uintptr_t)&caption, nullptr);
        }
        FrameSendMsg(cards, CARD_SELECT_MSG_SELECT, m_context->GetSex(), nullptr);
        RefreshModels();
        FrameSubscribeMsg(frameId, FRAME_MSG_PREPARE);
        FrameSubscribeMsg(frameId, FRAME_MSG_TIME_STEP);
        FrameSubscribeMsg(frameId, CR_MSG_CHAPTER_CHANGED);
        FrameSubscribeMsg(frameId, CR_MSG_PROFESSION_CHANGED);
        FrameSubscribeMsg(frameId, CR_MSG_SEX_CHANGED);
    }
    void OnDestroy() override {
        for (UiChModel*& model : m_models) {
            if (model) model->DecRef();
            model = nullptr;
        }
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
    void OnTimeStep(uintptr_t record) override {
        if (const FrameMsgTimeStep* step = (const FrameMsgTimeStep*)record) m_elapsed += step->smoothed;
    }
    // Every frame while shown: after a device reset the portraits are made again and the cards take them;
    // then each sex's model steps its animation and is drawn into its target.
    void OnPrepare(uintptr_t) override {
        if (!m_context || !m_portraits || !FrameIsVisible(frameId)) return;
        if (GrDeviceGetRecreateCount(nullptr) != s_crSexTargets.recreateCount || !s_crSexTargets.materials[0])
            RemakeTargets();
        const float elapsed = m_elapsed;
        m_elapsed = 0;
        for (unsigned sex = 0; sex < CR_SEXES && m_portraits; ++sex) {
            if (!m_models[sex] || !s_crSexTargets.textures[sex]) continue;
            m_models[sex]->Update(elapsed, nullptr);
            CrSexRenderPortrait(*m_models[sex], s_crSexTargets.textures[sex], &m_drawList, &m_points);
        }
    }
    bool ShowsPortraits() const { return m_portraits; }

private:
    void RemakeTargets() {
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
    HGrMaterial CardMaterial(unsigned sex) const {
        return m_portraits && s_crSexTargets.materials[sex] ? s_crSexTargets.materials[sex] : m_fallback[sex];
    }
    // Each sex's model takes the context's word for that sex and the starter outfit of the chosen chapter (a PvP
    // character's: of the chapter index + 1; 1 when none) in colour slot 0's dye; both cards stay selectable.
    void RefreshModels() {
        if (!m_context) return;
        const unsigned chapter = m_context->IsPvp() ? m_context->GetChapterIndex() + 1
                                 : m_context->GetChosenChapter() ? m_context->GetChosenChapter()
                                                                 : 1;
        for (unsigned sex = 0; sex < CR_SEXES; ++sex) {
            if (!m_models[sex]) continue;
            m_models[sex]->SetAppearance(m_context->WordOf(sex));
            m_models[sex]->DressStarter(chapter, m_context->GetSlotColour(0));
        }
        if (const uint32_t cards = FrameGetChild(frameId, CR_SEX_CARDS_CHILD))
            for (unsigned sex = 0; sex < CR_SEXES; ++sex) FrameSendMsg(cards, CARD_SELECT_MSG_ENABLE, sex, nullptr);
    }

    CrContext* m_context = nullptr;
    UiChModel* m_models[CR_SEXES] = {};
    TArray<HGrModel> m_drawList;
    TArray<MathVec3> m_points;
    float m_elapsed = 0;
    HGrMaterial m_fallback[CR_SEXES] = {};
    bool m_portraits = false;
};

} // namespace

int32_t CrSexProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CrSexPane>::Proc(hdr, msg, result);
}

void CrSexRenderPortrait(const UiChModel& model, HGrTexture target, TArray<HGrModel>* drawList,
                         TArray<MathVec3>* points) {
    points->Trim(0);
    model.GetActionPoints(CR_SEX_HEAD_POINT, points, nullptr);
    const MathVec3 head = points->Count() ? (*points)[0] : CR_SEX_NO_HEAD;
    const MathVec3 eye = {head.x, head.y + CR_SEX_EYE_FRONT, head.z + CR_SEX_EYE_BELOW};
    const MathVec3 up = {0, 0, -1};
    for (unsigned t : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW, GR_TRANSFORM_WORLD}) {
        GrTransformPush(t);
        // Why: the transform calls compose with the current matrix, which is the scene's camera.
        GrTransformSetIdentity(t);
    }
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &head, &up);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, CR_SEX_FOV, CR_SEX_DEPTH, 1.0f, GR_PERSPECTIVE_VERTICAL);
    MathVec3 ray, origin;
    GrTransformScreenRay(&ray, 0, 0);
    GrTransformUnproject(&origin, 0, 0, 0);
    ModelSetView(origin.x, origin.y, origin.z, ray.x, ray.y, ray.z);
    drawList->Trim(0);
    model.CollectRenderList(drawList);
    if (drawList->Count()) GrModelsSetCamera(drawList->Count(), drawList->Ptr());
    GrDeviceFlush(nullptr);
    GrDeviceSetRenderTarget(nullptr, target, 1, nullptr);
    const uint32_t colour = 0;
    GrDeviceClear(nullptr, CR_SEX_CLEAR_DEPTH, &colour);
    if (drawList->Count()) GrDeviceDrawModels(nullptr, drawList->Count(), drawList->Ptr(), 0);
    GrDeviceSetRenderTarget(nullptr, nullptr, 1, nullptr);
    GrDeviceFlush(nullptr);
    for (unsigned t : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW, GR_TRANSFORM_WORLD}) GrTransformPop(t, 1);
}

HGrMaterial CrSexPortraitMaterial(unsigned sex) {
    return sex < CR_SEXES ? s_crSexTargets.materials[sex] : nullptr;
}
