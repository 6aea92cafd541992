// UiChSelector.cpp: the character selector: its cards, their portraits rendered into eight reused render
// targets, the backdrop strip under the carousel, and the messages between the select screen and the
// carousel.
#include "Vq/Ui/Char/UiChSelector.h"

#include "Vq/Const/ConstMission.h"
#include "Vq/Ui/Char/UiChModel.h"
#include "Vq/Ui/Char/UiChSelect.h"
#include "Vq/Ui/Char/UiChSelectLocal.h"
#include "Vq/Ui/Char/UiChSummary.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCardSelect.h"
#include "Vq/Ui/UiCtlHandler.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrProcGeo.h"
#include "Engine/Gr/GrTexture.h"

#include <cmath>
#include <vector>

// Shows the account's characters as cards of a carousel, each with a portrait over a picture
// chosen by the region of its map. Messages from the select screen add, remove, rename and select
// cards; m_cards and the carousel must keep the same numbering, because indexes pass between them
// unchanged. On each prepare message, the cards the carousel reports as shown are drawn into a
// ring of render targets, whose materials are handed back to the carousel. If the device cannot
// supply the targets, the cards keep one default image. A region number past the file table gets
// the default backdrop.
uint32_t UiChSelectorRegionFile(uint32_t region) {
    // Indexed by region number, and several regions share a file: 164400 serves regions 0, 25 and
    // 26. A list shorter than UI_CH_SELECTOR_REGIONS would still compile and leave zeros at the
    // end, which the range test below does not catch.
    static constexpr uint32_t REGION_FILES[UI_CH_SELECTOR_REGIONS] = {
        164400, 164406, 164414, 164418, 164410, 164402, 164422, 164404, 164420,
        164408, 164416, 164412, 256676, 256674, 256670, 256672, 256678, 283980,
        283986, 283982, 283984, 293931, 256674, 283984, 164412, 164400, 164400,
    };
    return region < UI_CH_SELECTOR_REGIONS ? REGION_FILES[region] : UI_CH_SELECTOR_BACKDROP_DEFAULT;
}

// Goes from the entry's summary to its map, and from the map to its region. The map number comes
// out of stored data, so it is checked against MISSIONS before it indexes the mission table. The
// outdated flag is not consulted: an outdated summary that still reads picks its own region's
// picture.
uint32_t UiChSelectorBackdropFile(const GcCharacterEntry& entry) {
    UiChSummary summary;
    uint32_t outdated = 0;
    if (!summary.ReadEntry(entry, &outdated) || summary.map >= MISSIONS) return UI_CH_SELECTOR_BACKDROP_DEFAULT;
    return UiChSelectorRegionFile(ConstMissionGetClientData(summary.map).region);
}

namespace {

constexpr float UI_CH_SELECTOR_CARD_SIZE = 0.4f;
constexpr uint32_t UI_CH_SELECTOR_CAROUSEL_STYLE = 0x80;
constexpr unsigned UI_CH_SELECTOR_VISIBLE_CARDS = 8;
constexpr unsigned UI_CH_SELECTOR_NAME_CHARS = 20;
constexpr unsigned UI_CH_SELECTOR_LIST_CHUNK = 64, UI_CH_SELECTOR_POINT_CHUNK = 21;
constexpr uint32_t UI_CH_SELECTOR_DEFAULT_IMAGE = 164398;
constexpr uint32_t UI_CH_SELECTOR_DEFAULT_TEXTURE_FLAGS = 0x20;
constexpr uint32_t UI_CH_SELECTOR_LAYER_VALUE = 384;
constexpr uint32_t UI_CH_SELECTOR_PICTURE_FLAGS = 384;
constexpr uint32_t UI_CH_SELECTOR_BACKDROP_FLAGS = 448;
constexpr uint32_t UI_CH_SELECTOR_BACKDROP_SORT = 1;
constexpr unsigned UI_CH_SELECTOR_BACKDROP_UV_SET = 1;
constexpr uint32_t UI_CH_SELECTOR_METRIC_TARGETS = 19;
constexpr uint32_t UI_CH_SELECTOR_METRIC_TARGETS_BIT = 0x100000;
// The portrait's camera: above and in front of the focus point, looking down at it, orthographic.
constexpr float UI_CH_SELECTOR_EYE_Y = 77.07708f, UI_CH_SELECTOR_EYE_Z = 27.727728f;
constexpr float UI_CH_SELECTOR_FOV = 0.21055f, UI_CH_SELECTOR_DEPTH = 1000.0f;
// The point looked at when the model supplies no focus point. The portrait camera's up direction
// is -z, so this lies 60 units above the origin.
constexpr MathVec3 UI_CH_SELECTOR_NO_FOCUS = {0, 0, -60};
constexpr uint32_t UI_CH_SELECTOR_CLEAR_DEPTH = 2;
// The backdrop strip along the bottom of the selector: the image's left part, its last column stretched
// across the middle, and the image mirrored at the right end.
constexpr uint32_t UI_CH_SELECTOR_STRIP_FILE = 200570;
constexpr uint32_t UI_CH_SELECTOR_STRIP_TEXTURE_FLAGS = 0x30;
constexpr uint32_t UI_CH_SELECTOR_STRIP_OPERATION = 7, UI_CH_SELECTOR_STRIP_LAYER_VALUE = 402;
constexpr uint32_t UI_CH_SELECTOR_STRIP_FLAGS = 0x20003E0;
constexpr float UI_CH_SELECTOR_STRIP_CAP = 502, UI_CH_SELECTOR_STRIP_HEIGHT = 256;
constexpr float UI_CH_SELECTOR_STRIP_U = 0.98046875f;
constexpr float UI_CH_SELECTOR_STRIP_V0 = 1.0f / 512, UI_CH_SELECTOR_STRIP_V1 = 0.998046875f;

// Read when a selector is created, so replacing it does not affect a selector that already has its
// carousel.
FrameProc s_carouselProc = UiCardSelectProc;

// What the selector keeps for one named character. The card owns the backdrop handle and one
// reference on the model. The two arrays are scratch space for rendering, kept here so that each
// portrait pass can refill them.
struct UiChSelectorCard {
    HGrModel backdrop = nullptr;
    UiChModel* model = nullptr;
    GcCharacterEntry entry = {};
    TArray<HGrModel> drawList;
    TArray<MathVec3> points;
};

// Makes a material of one texture layer. Callers differ only in texture, flags and sort: pictures
// and render targets use flags 384 with sort 0, the region backdrop 448 with sort 1.
HGrMaterial UiChSelectorMaterial(HGrTexture texture, uint32_t flags, uint32_t sort) {
    const uint32_t operation = 0, layerValue = UI_CH_SELECTOR_LAYER_VALUE;
    return GrMaterialCreate(1, &texture, &operation, &layerValue, nullptr, nullptr, flags, sort);
}

} // namespace

class UiChSelector : public UiCtlHandler {
public:
    ~UiChSelector() override;
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer);
    void OnCreate(uintptr_t record) override;
    void OnContent(uintptr_t record) override;
    void OnNotify(uintptr_t record) override;
    void OnPrepare(uintptr_t record) override;
    void OnShow(uintptr_t record) override;

private:
    uint32_t Carousel() const { return FrameGetChild(frameId, UI_CH_SELECTOR_CAROUSEL_CODE); }
    void SetUpTargets();
    void Add(const UiChSelectSlotAdded* slot);
    void Clear();
    int32_t FindCard(const wchar* name) const;
    void Remove(const wchar* name);
    void Rename(const UiChSelectRename* names);
    void RenderPortrait(UiChSelectorCard& card, unsigned target);
    static void FreeCard(UiChSelectorCard* card);

    // Indexes match the carousel's cards, so a removed character leaves a null behind instead of
    // moving the later ones down.
    std::vector<UiChSelectorCard*> m_cards; // by slot; null for an empty or removed slot
    HGrMaterial m_defaultImage = nullptr;
    // Starts on the last target because OnPrepare advances before it draws, so the first portrait
    // goes into target 0.
    unsigned m_nextTarget = UI_CH_SELECTOR_TARGETS - 1;
    HGrMaterial m_targetMaterials[UI_CH_SELECTOR_TARGETS] = {};
    HGrTexture m_targets[UI_CH_SELECTOR_TARGETS] = {};
    // Becomes 1 only once every target has passed its test in SetUpTargets; while it is 0,
    // OnPrepare draws nothing.
    uint32_t m_portraits = 0;
};

UiChSelector::~UiChSelector() {
    for (UiChSelectorCard* card : m_cards) FreeCard(card);
    HandleCloseIfValid(m_defaultImage);
    for (unsigned i = 0; i < UI_CH_SELECTOR_TARGETS; ++i) {
        HandleCloseIfValid(m_targetMaterials[i]);
        HandleCloseIfValid(m_targets[i]);
    }
}

// Gives back what Add took: the backdrop handle and the model reference. Null is accepted, since
// empty slots are stored as null.
void UiChSelector::FreeCard(UiChSelectorCard* card) {
    if (!card) return;
    HandleCloseIfValid(card->backdrop);
    if (card->model) card->model->DecRef();
    delete card;
}

// ---- Creation

void UiChSelector::OnCreate(uintptr_t) {
    const UiCardSelectParams params = {UI_CH_SELECTOR_CARD_SIZE, UI_CH_SELECTOR_CARD_SIZE, 0.0f, 1.0f, 1.0f,
                                       UI_CH_SELECTOR_VISIBLE_CARDS};
    // The parameters are passed by address and live on this stack frame, so the carousel must read
    // them during its creation and not keep the pointer.
    FrameCreate(frameId, UI_CH_SELECTOR_CAROUSEL_STYLE, UI_CH_SELECTOR_CAROUSEL_CODE, s_carouselProc,
                (uintptr_t)&params, nullptr);
    FrameSubscribeMsg(frameId, FRAME_MSG_PREPARE);
    HGrTexture image =
        GrTextureCreateFromFile(UiArtPath(UI_CH_SELECTOR_DEFAULT_IMAGE).text, UI_CH_SELECTOR_DEFAULT_TEXTURE_FLAGS);
    m_defaultImage = UiChSelectorMaterial(image, UI_CH_SELECTOR_PICTURE_FLAGS, 0);
    // Only the material is kept as a member; the local texture handle is given back here.
    HandleClose(image);
    SetUpTargets();
}

// Creates the render targets and tests each one by binding it and flushing the device. It is all
// or nothing: a single refusal releases the whole set, so OnPrepare never meets a partly filled
// ring. A missing device, or one without the needed metric bit, leaves portraits off without an
// error line.
void UiChSelector::SetUpTargets() {
    m_portraits = 0;
    if (!GrDeviceIsCreated()) return;
    if (!(GrDeviceGetMetric(nullptr, UI_CH_SELECTOR_METRIC_TARGETS) & UI_CH_SELECTOR_METRIC_TARGETS_BIT)) return;
    bool ok = GrDeviceFlush(nullptr) != 0;
    const GrImageDims dims = {UI_CH_SELECTOR_TARGET_SIZE, UI_CH_SELECTOR_TARGET_SIZE};
    for (unsigned i = 0; ok && i < UI_CH_SELECTOR_TARGETS; ++i) {
        m_targets[i] = GrTextureCreateRenderTarget(&dims, 0);
        GrDeviceSetRenderTarget(nullptr, m_targets[i], 0, nullptr);
        if (!GrDeviceFlush(nullptr)) {
            ok = false;
            break;
        }
        m_targetMaterials[i] = UiChSelectorMaterial(m_targets[i], UI_CH_SELECTOR_PICTURE_FLAGS, 0);
    }
    // Runs after a failure as well, so the device is not left bound to a target that is about to
    // be closed.
    GrDeviceSetRenderTarget(nullptr, nullptr, 1, nullptr);
    if (!GrDeviceFlush(nullptr)) ok = false;
    if (!ok) {
        LogMsg(LOG_ERROR, "UiChSelector::SetUpTargets: the device refused a render target; cards keep the default "
                          "image");
        // Covers the whole array, because the target that failed already has a texture but no
        // material. The members are set to null so that the destructor does not close the same
        // handles again.
        for (unsigned i = 0; i < UI_CH_SELECTOR_TARGETS; ++i) {
            HandleCloseIfValid(m_targetMaterials[i]);
            HandleCloseIfValid(m_targets[i]);
            m_targetMaterials[i] = nullptr;
            m_targets[i] = nullptr;
        }
        return;
    }
    m_portraits = 1;
}

// ---- Messages

bool UiChSelector::AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
    switch (hdr->msgId) {
    case UI_CH_SELECTOR_MSG_ADD:
        Add((const UiChSelectSlotAdded*)msg);
        break;
    case UI_CH_SELECTOR_MSG_CLEAR:
        Clear();
        break;
    case UI_CH_SELECTOR_MSG_SELECT: {
        const wchar* name = (const wchar*)msg;
        if (!name) {
            // A null name clears the selection by sending -1. A name that matches no card sends
            // nothing, so the current selection stays, yet the message still counts as answered.
            FrameSendMsg(Carousel(), CARD_SELECT_MSG_SELECT, (uintptr_t)(uint32_t)-1, nullptr);
        } else if (const int32_t index = FindCard(name); index >= 0) {
            FrameSendMsg(Carousel(), CARD_SELECT_MSG_SELECT, (uintptr_t)(uint32_t)index, nullptr);
        }
        break;
    }
    case UI_CH_SELECTOR_MSG_GET_SLOT: {
        // Stays -1 if the carousel writes no answer.
        int32_t selected = -1;
        FrameSendMsg(Carousel(), CARD_SELECT_MSG_GET_SELECTED, 0, &selected);
        if (result) *(int32_t*)result = selected;
        break;
    }
    case UI_CH_SELECTOR_MSG_REMOVE:
        Remove((const wchar*)msg);
        break;
    case UI_CH_SELECTOR_MSG_RENAME:
        Rename((const UiChSelectRename*)msg);
        break;
    default:
        return false;
    }
    *answer = 1;
    return true;
}

// Appends one slot. A missing slot, a missing entry or an empty name gives a null card, but the
// carousel still receives its card, which keeps both numberings in step. The entry is copied and
// the model gets a reference of its own, so the caller's record need not outlive the call.
void UiChSelector::Add(const UiChSelectSlotAdded* slot) {
    UiChSelectorCard* card = nullptr;
    if (slot && slot->entry && slot->entry->name[0]) {
        card = new UiChSelectorCard();
        card->drawList.SetChunk(UI_CH_SELECTOR_LIST_CHUNK);
        card->points.SetChunk(UI_CH_SELECTOR_POINT_CHUNK);
        card->model = (UiChModel*)slot->model;
        if (card->model) card->model->IncRef();
        card->entry = *slot->entry;
        card->backdrop = UiChSelectorBuildBackdrop(UiChSelectorBackdropFile(card->entry));
    }
    // Every slot is a card of the carousel, an empty one too (choosing it starts a new character there).
    m_cards.push_back(card);
    // Sent after the push, so an index the carousel reports while handling this message already
    // exists in m_cards. The card shows the default image until OnPrepare gives it a portrait.
    const UiCardSelectAdd add = {1, m_defaultImage, {0, 0, 1, 1}};
    FrameSendMsg(Carousel(), CARD_SELECT_MSG_ADD, (uintptr_t)&add, nullptr);
}

void UiChSelector::Clear() {
    // The carousel is emptied first, while m_cards still holds every index it might report.
    FrameSendMsg(Carousel(), CARD_SELECT_MSG_CLEAR, 0, nullptr);
    for (UiChSelectorCard* card : m_cards) FreeCard(card);
    m_cards.clear();
}

// Returns the first card whose name matches within 20 characters, or -1. Null cards are skipped,
// so an empty slot cannot be found by name.
int32_t UiChSelector::FindCard(const wchar* name) const {
    if (!name) return -1;
    for (size_t i = 0; i < m_cards.size(); ++i)
        if (m_cards[i] && StrCmp(m_cards[i]->entry.name, name, UI_CH_SELECTOR_NAME_CHARS) == 0) return (int32_t)i;
    return -1;
}

// Turns the character's slot into an empty one without removing the carousel's card. With cards A,
// B and C, removing B leaves C at index 2. An unknown name does nothing.
void UiChSelector::Remove(const wchar* name) {
    const int32_t index = FindCard(name);
    if (index < 0) return;
    FreeCard(m_cards[index]);
    m_cards[index] = nullptr;
    // The old picture is a shared render target that will soon show another character. OnPrepare
    // skips null cards, so the default image set here stays.
    const UiCardSelectMaterial picture = {(uint32_t)index, m_defaultImage};
    FrameSendMsg(Carousel(), CARD_SELECT_MSG_SET_MATERIAL, (uintptr_t)&picture, nullptr);
}

// Changes only the name in the card's copy of the entry, so later messages must use the new name.
// The model, backdrop and index stay as they are.
void UiChSelector::Rename(const UiChSelectRename* names) {
    if (!names) return;
    const int32_t index = FindCard(names->oldName);
    if (index < 0) return;
    StrCopy(m_cards[index]->entry.name, names->newName, UI_CH_SELECTOR_NAME_CHARS);
}

void UiChSelector::OnNotify(uintptr_t record) {
    const FrameNotifyRecord& note = *(const FrameNotifyRecord*)record;
    if (note.childCode != UI_CH_SELECTOR_CAROUSEL_CODE || note.notifyId != CARD_SELECT_NOTIFY_SELECT) return;
    const uintptr_t index = note.lparam;
    // Why not an assertion: the index comes from the carousel's own cards, which may outnumber the slots for a
    // moment while a rebuild runs.
    if (index >= m_cards.size()) {
        LogMsg(LOG_ERROR, "UiChSelector::OnNotify: card %u of %u slots; ignored", (unsigned)index,
               (unsigned)m_cards.size());
        return;
    }
    const UiChSelectorCard* card = m_cards[index];
    // The name points into the card and is null for an empty slot. A receiver that needs it after
    // the card is removed or cleared has to copy it.
    const UiChSelectorChoice out = {card ? card->entry.name : nullptr, (uint32_t)note.wparam, (int32_t)index};
    FrameNotify(frameId, UI_CH_SELECTOR_NOTIFY_CHOSEN, (uintptr_t)&out, 0);
}

void UiChSelector::OnShow(uintptr_t record) {
    // Only a show message restarts the intro; hiding passes zero and sends nothing.
    if (record) FrameSendMsg(Carousel(), CARD_SELECT_MSG_RESTART_INTRO, 0, nullptr);
}

// ---- Drawing

void UiChSelector::OnContent(uintptr_t record) {
    const FrameMsgContent& content = *(const FrameMsgContent*)record;
    if (!(content.layerMask & 1)) return;
    const float w = content.width, h = content.height;
    float s = UI_CH_SELECTOR_STRIP_CAP, u = UI_CH_SELECTOR_STRIP_U;
    // Below a width of 1004 the two end pieces would overlap, so each takes half. At 800, s is 400
    // and both inner edges lie at x = 400, which leaves the middle piece without width.
    if (w - UI_CH_SELECTOR_STRIP_CAP < UI_CH_SELECTOR_STRIP_CAP) {
        s = w / 2;
        u = s / UI_CH_SELECTOR_STRIP_CAP;
    }
    const float bottom = h - UI_CH_SELECTOR_STRIP_HEIGHT;
    const float xs[4] = {0, s, w - s, w};
    // The two inner edges share one u, which stretches a single column between them, and the last
    // value runs back to 0, which mirrors the right end.
    const float us[4] = {1.0f / 1024, u, u, 0};
    float vertices[8][5];
    for (unsigned i = 0; i < 4; ++i) {
        const float top[5] = {xs[i], h, 0, us[i], UI_CH_SELECTOR_STRIP_V0};
        const float low[5] = {xs[i], bottom, 0, us[i], UI_CH_SELECTOR_STRIP_V1};
        // Vertices alternate top and bottom: pair i lands at 2i and 2i + 1. The index list relies
        // on this, its first piece using vertices 0 to 3 and the next 2 to 5.
        MemCopy(vertices[2 * i], top, sizeof(top));
        MemCopy(vertices[2 * i + 1], low, sizeof(low));
    }
    static constexpr uint16_t INDICES[18] = {0, 2, 3, 0, 3, 1, 2, 4, 5, 2, 5, 3, 4, 6, 7, 4, 7, 5};
    HGrGeoset geoset = GrGeosetCreate(8, GR_VERTEX_XYZ_UV, vertices, 18, INDICES, 0);
    HGrTexture texture =
        GrTextureCreateFromFile(UiArtPath(UI_CH_SELECTOR_STRIP_FILE).text, UI_CH_SELECTOR_STRIP_TEXTURE_FLAGS);
    HGrMaterial material = GrMaterialCreate(1, &texture, &UI_CH_SELECTOR_STRIP_OPERATION,
                                            &UI_CH_SELECTOR_STRIP_LAYER_VALUE, nullptr, nullptr,
                                            UI_CH_SELECTOR_STRIP_FLAGS, 0);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    FrameContentAddModels(frameId, 1, &model, 0);
    // The local handles are given back once the model has been added to the frame's content; the
    // next content message builds the strip again for its own width.
    HandleClose(model);
    HandleClose(material);
    HandleClose(texture);
    HandleClose(geoset);
}

// Redraws the portrait of each shown character on every prepare message, and does nothing while
// the selector is hidden or has no targets. The ring position carries over between passes, so a
// card's target can change from one pass to the next and its material has to be sent each time.
void UiChSelector::OnPrepare(uintptr_t) {
    if (!m_portraits || !FrameIsVisible(frameId)) return;
    const uint32_t carousel = Carousel();
    for (size_t i = 0; i < m_cards.size(); ++i) {
        if (!m_cards[i]) continue;
        uint32_t wanted = 0;
        FrameSendMsg(carousel, CARD_SELECT_MSG_IS_SHOWN, (uintptr_t)i, &wanted);
        if (!wanted) continue;
        // Advances only for cards that are drawn. Within a pass, portraits have separate targets
        // as long as no more cards are shown than there are targets; beyond that, a later one
        // would overwrite an earlier one.
        m_nextTarget = (m_nextTarget + 1) % UI_CH_SELECTOR_TARGETS;
        RenderPortrait(*m_cards[i], m_nextTarget);
        const UiCardSelectMaterial picture = {(uint32_t)i, m_targetMaterials[m_nextTarget]};
        FrameSendMsg(carousel, CARD_SELECT_MSG_SET_MATERIAL, (uintptr_t)&picture, nullptr);
    }
}

void UiChSelector::RenderPortrait(UiChSelectorCard& card, unsigned target) {
    UiChSelectorRenderPortrait(card.model, card.backdrop, m_targets[target], &card.drawList, &card.points);
}

// Builds a quad showing the given picture, with its camera already attached, and returns a handle
// the caller must close. The transform stacks are restored before it returns.
HGrModel UiChSelectorBuildBackdrop(uint32_t fileId) {
    HGrTexture texture = GrTextureCreateFromFile(UiArtPath(fileId).text, 0);
    HGrMaterial material = UiChSelectorMaterial(texture, UI_CH_SELECTOR_BACKDROP_FLAGS, UI_CH_SELECTOR_BACKDROP_SORT);
    const MathRect rect = {-1, -1, 1, 1};
    HGrModel backdrop = GrBuildModelRect(&rect, 0, UI_CH_SELECTOR_BACKDROP_UV_SET, material);
    HandleClose(material);
    HandleClose(texture);
    // The quad keeps a camera of its own: the whole target, whatever the portrait's view.
    for (unsigned t : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW, GR_TRANSFORM_WORLD}) GrTransformPush(t);
    // Why the identities first: the transform calls compose with the current matrix.
    for (unsigned t : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW, GR_TRANSFORM_WORLD}) GrTransformSetIdentity(t);
    // The projection spans the same -1 to 1 rectangle as the quad, which makes the picture fill
    // the target exactly.
    GrTransformOrthoOffCenter(GR_TRANSFORM_PROJECTION, &rect, 1);
    GrModelSetTransform(backdrop, 0);
    GrModelSetCamera(backdrop);
    for (unsigned t : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW, GR_TRANSFORM_WORLD}) GrTransformPop(t, 1);
    return backdrop;
}

// Draws one model over its backdrop into target, then unbinds the target and restores the
// transforms. Model and backdrop may each be null; the target is still cleared, so no earlier
// portrait shows through. Both arrays are emptied and refilled here, so whatever the caller had in
// them is lost.
void UiChSelectorRenderPortrait(const UiChModel* model, HGrModel backdrop, HGrTexture target,
                                TArray<HGrModel>* drawList, TArray<MathVec3>* points) {
    points->Trim(0);
    if (model) model->GetActionPoints(UI_CH_SELECTOR_FOCUS_POINT, points, nullptr);
    const MathVec3 focus = points->Count() ? (*points)[0] : UI_CH_SELECTOR_NO_FOCUS;
    const MathVec3 eye = {focus.x, focus.y + UI_CH_SELECTOR_EYE_Y, focus.z + UI_CH_SELECTOR_EYE_Z};
    const MathVec3 up = {0, 0, -1};
    for (unsigned t : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW, GR_TRANSFORM_WORLD}) {
        GrTransformPush(t);
        // Why: the transform calls compose with the current matrix, which is the scene's camera.
        GrTransformSetIdentity(t);
    }
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &focus, &up);
    // Half the side of the square in view: 1000 * tan(0.105275) is about 105.7, so the portrait
    // covers about 211 units each way. The projection is orthographic, so moving the eye along its
    // line of sight would not change the character's size.
    const float e = UI_CH_SELECTOR_DEPTH * std::tan(UI_CH_SELECTOR_FOV / 2);
    const MathRect rect = {-e, -e, e, e};
    GrTransformOrthoOffCenter(GR_TRANSFORM_PROJECTION, &rect, UI_CH_SELECTOR_DEPTH);
    MathVec3 ray, origin;
    // Takes the view's origin and direction from the matrices just set, so it has to follow both
    // the look-at and the projection. The model code needs this view before the render list is
    // collected.
    GrTransformScreenRay(&ray, 0, 0);
    GrTransformUnproject(&origin, 0, 0, 0);
    ModelSetView(origin.x, origin.y, origin.z, ray.x, ray.y, ray.z);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    drawList->Trim(0);
    if (model) model->CollectRenderList(drawList);
    // Applied before the backdrop joins the list, so the portrait camera goes to the character's
    // models alone and the backdrop keeps the one it was built with.
    if (drawList->Count()) GrModelsSetCamera(drawList->Count(), drawList->Ptr());
    if (backdrop) drawList->Add(backdrop);
    // Flushes what was queued before the target changes; the flush after unbinding does the same
    // for the portrait.
    GrDeviceFlush(nullptr);
    GrDeviceSetRenderTarget(nullptr, target, 1, nullptr);
    const uint32_t colour = 0;
    GrDeviceClear(nullptr, UI_CH_SELECTOR_CLEAR_DEPTH, &colour);
    if (drawList->Count()) GrDeviceDrawModels(nullptr, drawList->Count(), drawList->Ptr(), 0);
    GrDeviceSetRenderTarget(nullptr, nullptr, 1, nullptr);
    GrDeviceFlush(nullptr);
    for (unsigned t : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW, GR_TRANSFORM_WORLD}) GrTransformPop(t, 1);
}

int32_t UiChSelectorProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<UiChSelector>::Proc(hdr, msg, result);
}

// Takes effect for selectors created afterwards; null brings back the normal carousel.
void UiChSelectorSetCarouselProcForTest(FrameProc proc) {
    s_carouselProc = proc ? proc : UiCardSelectProc;
}
