// UiChModel.cpp: the pregame character model: its composite and model, the idle animations, the opacity
// fade and the render list it hands to the scene, the selector and character creation.
#include "Vq/Ui/Char/UiChModel.h"
#include "Vq/Ui/Char/UiChModelLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Vq/Char/CharData.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Ui/UiCharModel.h"

#include <cmath>

namespace {

// Holds one composite and the model created with it, and replaces the pair together when the
// composite refuses a new appearance word. Once a frame Update moves the opacity, advances the
// animation clock and refills the render list with duplicated handles, which the object owns until
// the next update, rebuild or destruction. Items, links, placement and height queries work on that
// pair, so SetAppearance has to succeed before they have something to act on. Most outside calls
// go through a replaceable table, and one pointer shared by all objects names the one whose
// composite is registered as controlled.
constexpr unsigned UI_CH_MODEL_ANIM_CHUNK = 64;
constexpr unsigned UI_CH_MODEL_IDLE_KIND = 1;
constexpr uint32_t UI_CH_MODEL_PLAY_CONTINUE = 2; // a rebuilt model picks up the pose without a fade-in
constexpr unsigned UI_CH_MODEL_RESTART_STEPS = 50; // a restart lands in one of 50 points of the first half
constexpr float UI_CH_MODEL_RESTART_STEP = 0.01f;
constexpr int32_t UI_CH_MODEL_BODY_SMALLEST = -8, UI_CH_MODEL_BODY_LARGEST = 7;
// A figure for the user interface, from the second skeleton list, at full texture resolution.
constexpr uint32_t UI_CH_MODEL_CREATE_FLAGS = CPS_CREATE_SKELETON_LIST_2 | CPS_CREATE_UI;
constexpr uint32_t UI_CH_MODEL_RESOLUTION = 0;
constexpr unsigned UI_CH_MODEL_PRESETS = 8; // ConstCharGetModelPreset's indexes
constexpr unsigned UI_CH_MODEL_STARTER_CHAPTERS = 5; // the starter table's chapters 1 to 5

struct UiChModelDefaultKind {
    unsigned kind;
    uint32_t id;
};
// Kinds 0 and 2 have no row and start empty, so playing them falls back to kind 1's first id. The
// kind is used directly as an index into m_animations and must stay below UI_CH_MODEL_KINDS.
constexpr UiChModelDefaultKind UI_CH_MODEL_DEFAULT_ANIMATIONS[] = {
    {1, UI_CH_MODEL_IDLE}, {3, 0x7F6FAA22}, {4, 0xC2420D5A}, {5, 0xD0EB63A4}, {6, 0x372E7A83},
};

// A plain pointer that holds no reference. The destructor clears it when it names the dying
// object, so it does not dangle.
UiChModel* s_controlledPreview;

// ---- The real calls

HComposite UiChModelRealCreatePlayer(uint32_t appearance, const MathVec3* position, HModel* model) {
    *model = nullptr;
    return CpsCreatePlayer(UI_CH_MODEL_CREATE_FLAGS, UI_CH_MODEL_RESOLUTION, appearance, position, model, nullptr);
}

unsigned UiChModelRealUpdateAppearance(HComposite composite, uint32_t appearance, float* size) {
    return CpsUpdateAppearance(composite, appearance, size);
}

void UiChModelRealCloseComposite(HComposite composite) {
    HandleClose(composite);
}

HModel UiChModelRealOpenModel(uint32_t fileId) {
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    const MathVec3 origin = {0, 0, 0};
    HModel model = ModelCreate(path, &origin, 0, nullptr);
    // A model that was created but did not load is closed here, so callers have only null or a
    // loaded model to deal with.
    if (model && !ModelIsLoaded(model)) {
        HandleClose(model);
        return nullptr;
    }
    return model;
}

void UiChModelRealCloseModel(HModel model) {
    HandleClose(model);
}

float UiChModelRealSequenceSeconds(HModel model, unsigned index) {
    // Zeroed first, so a query that fills in nothing yields a length of 0 seconds.
    ModelSequenceInfo info = {};
    ModelGetSequenceInfo(model, index, &info);
    return info.seconds;
}

void UiChModelRealAnimate(HModel model, float seconds, TArray<HGrModel>* list) {
    ModelAnimate(model, seconds, list, 0);
}

void UiChModelRealSetPosition(HModel model, const MathVec3* position, const MathVec3* forward) {
    ModelSetPosition(model, position, forward);
}

float UiChModelRealHeight(HModel model) {
    float radius = 0, maximum = 0, minimum = 0;
    ModelGetBounds(model, 0, &radius, &maximum, &minimum);
    // The absolute value keeps the height from going negative, whichever of the two bounds is
    // larger.
    return std::fabs(maximum - minimum);
}

unsigned UiChModelRealRandom() {
    return RandomUnsigned();
}

// The entries are matched to the fields of UiChModelCalls by position alone. Some neighbours, such
// as CpsIsItem and CpsGetKind, have the same signature, so swapping them would still compile.
const UiChModelCalls s_chModelRealCalls = {
    UiChModelRealCreatePlayer,
    UiChModelRealUpdateAppearance,
    CpsSetItem,
    CpsClearItems,
    CpsSetControlled,
    UiChModelRealCloseComposite,
    UiChModelRealOpenModel,
    UiChModelRealCloseModel,
    ModelFindSequences,
    UiChModelRealSequenceSeconds,
    ModelPlaySequenceIndex,
    UiChModelRealAnimate,
    UiChModelRealSetPosition,
    ModelSetAlpha,
    ModelIsLoaded,
    UiChModelRealHeight,
    ConstItemGetStarter,
    UiChModelRealRandom,
    CpsIsItem,
    CpsGetKind,
    CpsItemMatches,
    CpsGetManifestFiles,
    CpsUpdatePending,
};
// Not null at any time, because UiChModelSetCallsForTest turns null into the real table; callers
// use it without a check.
const UiChModelCalls* s_chModelCalls = &s_chModelRealCalls;

// An appearance word with its body-size property replaced by size.
uint32_t UiChModelWithBody(uint32_t appearance, int32_t size) {
    // Packing all ones gives the bits of the body property, which are cleared before the new size
    // goes in. This relies on the pack function keeping a value inside its field: a size of -8
    // arrives as 0xFFFFFFF8.
    const uint32_t mask = CharDataAppearancePack(UI_CH_MODEL_PROPERTY_BODY, 0xFFFFFFFFu);
    return (appearance & ~mask) | CharDataAppearancePack(UI_CH_MODEL_PROPERTY_BODY, (uint32_t)size);
}

// Counts the presets up to the first zero entry and looks for preset among them. The scan goes on
// after a match because the caller also needs the full count; a preset of 0 is not found, since
// zero ends the list.
bool UiChModelPresetListed(unsigned preset, unsigned* listed) {
    unsigned count = 0;
    bool found = false;
    for (unsigned i = 0; i < UI_CH_MODEL_PRESETS; ++i) {
        const unsigned value = ConstCharGetModelPreset(i);
        if (!value) break;
        ++count;
        if (value == preset) found = true;
    }
    *listed = count;
    return found;
}

} // namespace

UiChModel::UiChModel() {
    m_renderList.SetChunk(UI_CH_MODEL_ANIM_CHUNK);
    for (TArray<uint32_t>& kind : m_animations) kind.SetChunk(UI_CH_MODEL_ANIM_CHUNK);
    for (const UiChModelDefaultKind& entry : UI_CH_MODEL_DEFAULT_ANIMATIONS) m_animations[entry.kind].Add(entry.id);
}

// Teardown runs from the outside in: the controlled registration is withdrawn while the composite
// still exists, and the linked model is unlinked while both models are open. Only then are the
// handles closed.
UiChModel::~UiChModel() {
    if (s_controlledPreview == this) {
        s_chModelCalls->setControlled(nullptr);
        s_controlledPreview = nullptr;
    }
    ClearRenderList();
    if (m_linked && m_model) ModelUnlink(m_model, ModelGetFileValue(m_linked), m_linked);
    if (m_composite) s_chModelCalls->closeComposite(m_composite);
    if (m_model) s_chModelCalls->closeModel(m_model);
    if (m_linked) s_chModelCalls->closeModel(m_linked);
}

UiChModel* UiChModel::ControlledPreview() {
    return s_controlledPreview;
}

// Closes the duplicates taken by Update. Trim(0) then forgets them, so a second call has nothing
// left to close.
void UiChModel::ClearRenderList() {
    for (unsigned i = 0; i < m_renderList.Count(); ++i) HandleClose(m_renderList[i]);
    m_renderList.Trim(0);
}

// Tries the cheap way first: when the composite takes the word in place, model, animation and
// render list stay as they are. Otherwise a new pair is built. The word is stored before either
// attempt, so Appearance() returns it even when no model could be made.
void UiChModel::SetAppearance(uint32_t appearance) {
    m_appearance = appearance;
    if (m_composite && s_chModelCalls->updateAppearance(m_composite, appearance, nullptr)) return;
    // Only the composite goes now. The old model stays until the outcome of the build is known,
    // because its presence decides whether the new one continues a pose or starts afresh.
    if (m_composite) {
        s_chModelCalls->closeComposite(m_composite);
        m_composite = nullptr;
    }
    HModel model = nullptr;
    HComposite composite = s_chModelCalls->createPlayer(appearance, &m_position, &model);
    // Both halves are needed, so a lone composite or model is closed again. The old model is
    // dropped as well: its composite is already gone and it shows the previous appearance.
    if (!composite || !model) {
        // Why not an assertion: the word comes from a stored summary; the slot stays without a model.
        LogMsg(LOG_ERROR, "UiChModel::SetAppearance: no composite for appearance 0x%08X; the model is not shown",
               appearance);
        if (composite) s_chModelCalls->closeComposite(composite);
        if (model) s_chModelCalls->closeModel(model);
        ClearRenderList();
        if (m_model) {
            if (m_linked) {
                ModelUnlink(m_model, ModelGetFileValue(m_linked), m_linked);
                s_chModelCalls->closeModel(m_linked);
                m_linked = nullptr;
            }
            s_chModelCalls->closeModel(m_model);
            m_model = nullptr;
        }
        return;
    }
    m_composite = composite;
    // The registration named the composite closed above, so it has to move to the new one.
    if (s_controlledPreview == this) s_chModelCalls->setControlled(m_composite);
    if (m_model) {
        // Saved now because PlayRandomAnimation sets m_animTime to 0.
        const float time = m_animTime;
        // The link belongs to the old model and ends with it. LinkModel has to be called again to
        // give the new model one.
        if (m_linked) {
            ModelUnlink(m_model, ModelGetFileValue(m_linked), m_linked);
            s_chModelCalls->closeModel(m_linked);
            m_linked = nullptr;
        }
        s_chModelCalls->closeModel(m_model);
        m_model = model;
        PlayRandomAnimation(UI_CH_MODEL_IDLE_KIND, UI_CH_MODEL_PLAY_CONTINUE);
        // With a null list the model advances without collecting parts to draw. A clock of 1.5
        // seconds moves the new model on by 1.5 seconds.
        s_chModelCalls->animate(m_model, time, nullptr);
        // Why: the pose continues where the old model stood, so its animation clock does too.
        m_animTime = time;
    } else {
        m_model = model;
        PlayRandomAnimation(UI_CH_MODEL_IDLE_KIND, 0);
    }
    // Creation was given only the position; the facing reaches the new model here.
    s_chModelCalls->setPosition(m_model, &m_position, &m_forward);
    // The list still holds parts of the replaced model, which must not be handed out by
    // CollectRenderList.
    ClearRenderList();
}

void UiChModel::SetItem(uint32_t compositeId, uint32_t colour, uint32_t extra) {
    if (!m_composite || !compositeId) return;
    // Why: the ids come from stored summaries and the starter table; the composite module asserts on an id
    // that is no item of its data.
    if (!s_chModelCalls->isItem(compositeId)) {
        LogMsg(LOG_ERROR, "UiChModel::SetItem: %u is no composite item; not put on", compositeId);
        return;
    }
    s_chModelCalls->setItem(m_composite, compositeId, colour, extra);
}

void UiChModel::ClearItems() {
    if (m_composite) s_chModelCalls->clearItems(m_composite);
}

void UiChModel::SetEquipment(uint32_t item, unsigned slot) {
    if (slot >= UI_CH_MODEL_SLOTS) {
        LogMsg(LOG_ERROR, "UiChModel::SetEquipment: slot %u of %u; ignored", slot, UI_CH_MODEL_SLOTS);
        return;
    }
    // Stored before the model check, so the slot keeps its item even when there is nothing to
    // dress yet.
    m_equipment[slot] = item;
    if (!m_composite || !m_model) return;
    UiCharModelApplySlot(m_composite, m_model, m_equipment, nullptr, slot, 0);
}

void UiChModel::DressStarter(unsigned chapter, unsigned preset) {
    if (!m_composite) return;
    ClearItems();
    unsigned listed = 0;
    // With three presets listed and a random number of 7, index 7 % 3 = 1 is taken. An empty list
    // gives preset 0, which also avoids a modulo by zero.
    if (!UiChModelPresetListed(preset, &listed))
        preset = listed ? ConstCharGetModelPreset(s_chModelCalls->random() % listed) : 0;
    const unsigned profession = CharDataAppearanceUnpack(UI_CH_MODEL_PROPERTY_PROFESSION, m_appearance);
    // Why the bounds: chapter and profession come from a stored summary; the starter table asserts past its
    // ends.
    if (!chapter || chapter > UI_CH_MODEL_STARTER_CHAPTERS || profession >= CHAR_PROFESSIONS) {
        LogMsg(LOG_ERROR, "UiChModel::DressStarter: no starter outfit for chapter %u, profession %u", chapter,
               profession);
        return;
    }
    for (unsigned type = 0; type < UI_CH_MODEL_STARTER_TYPES; ++type) {
        uint32_t second = 0;
        const uint32_t item = s_chModelCalls->starterItem(chapter, profession, type, &second);
        // An item type for which the table returns 0 is skipped. The preset serves as the item's
        // colour.
        if (item) SetItem(item, preset, second);
    }
}

void UiChModel::LinkModel(uint32_t fileId) {
    if (m_linked || !m_model) return;
    HModel linked = s_chModelCalls->openModel(fileId);
    if (!linked) return;
    m_linked = linked;
    // The linked model's file value is the key of the link, and each ModelUnlink call has to pass
    // the same value.
    ModelLink(m_model, ModelGetFileValue(m_linked), m_linked, 0);
}

// Both vectors are kept even without a model, since SetAppearance applies them to the next one it
// builds.
void UiChModel::SetPlacement(const MathVec3& position, const MathVec3& forward) {
    m_position = position;
    m_forward = forward;
    if (m_model) s_chModelCalls->setPosition(m_model, &m_position, &m_forward);
}

void UiChModel::SetHighlight(uint32_t highlight) {
    m_highlight = highlight;
    if (!m_model) return;
    if (m_highlight)
        ModelAddRenderMode(m_model, UI_CH_MODEL_RENDER_MODE_HIGHLIGHT);
    else
        ModelRemoveRenderMode(m_model, UI_CH_MODEL_RENDER_MODE_HIGHLIGHT);
}

// May be called before there is a composite: null is registered then, and SetAppearance registers
// the real one once it is built. The previous preview is not told; its destructor sees that the
// pointer names another object and leaves the registration alone.
void UiChModel::MakeControlledPreview() {
    s_chModelCalls->setControlled(m_composite);
    s_controlledPreview = this;
}

// Changes only the list. The sequence now playing goes on until the next PlayRandomAnimation.
void UiChModel::SetAnimations(unsigned kind, unsigned count, const uint32_t* ids) {
    ASSERT(kind < UI_CH_MODEL_KINDS);
    ASSERT(!count || ids);
    m_animations[kind].Trim(0);
    if (count) m_animations[kind].Add(ids, count);
}

// Picks twice: first an id from the kind's list, then one of the consecutive sequences that carry
// this id. With first 10, count 3 and a random number of 7, the index is 10 + 7 % 3 = 11. An id
// without sequences falls back to index 0. A model is required.
void UiChModel::PlayRandomAnimation(unsigned kind, uint32_t flags) {
    ASSERT(kind < UI_CH_MODEL_KINDS);
    if (!m_model) ASSERT_TEXT("m_model");
    const TArray<uint32_t>& ids = m_animations[kind];
    uint32_t id = UI_CH_MODEL_IDLE;
    if (ids.Count())
        id = ids[s_chModelCalls->random() % ids.Count()];
    else if (m_animations[UI_CH_MODEL_IDLE_KIND].Count())
        id = m_animations[UI_CH_MODEL_IDLE_KIND][0];
    unsigned count = 0, first = 0;
    s_chModelCalls->findSequences(m_model, id, &count, &first);
    m_sequence = count ? first + s_chModelCalls->random() % count : 0;
    m_sequenceSeconds = s_chModelCalls->sequenceSeconds(m_model, m_sequence);
    m_animTime = 0;
    s_chModelCalls->playSequenceIndex(m_model, m_sequence, flags);
}

void UiChModel::Update(float elapsed, TArray<HGrModel>* list) {
    // Emptied before the early returns, so a missing or fully faded model leaves nothing to draw.
    ClearRenderList();
    if (!m_model) return;
    if (m_opacity != m_targetOpacity) {
        // At 4 per second, 0.05 seconds moves the opacity by 0.2. Clamping lands it exactly on the
        // target, so the comparison above turns false and the alpha calls stop.
        const float step = UI_CH_MODEL_FADE_PER_SECOND * elapsed;
        if (m_opacity < m_targetOpacity)
            m_opacity = std::fmin(m_opacity + step, m_targetOpacity);
        else
            m_opacity = std::fmax(m_opacity - step, m_targetOpacity);
        s_chModelCalls->setAlpha(m_model, (uint32_t)std::lround(m_opacity * 255.0f));
    }
    m_animTime += elapsed;
    // An invisible model is not animated, though its clock has moved on. A requested restart stays
    // pending, because its bit is cleared only below.
    if (m_opacity == 0) return;
    float step = elapsed;
    if (m_state & STATE_RESTART) {
        m_state &= ~STATE_RESTART;
        // The random step gives a fraction from 0.00 to 0.49 of the sequence: 25 in a 4-second
        // sequence starts at 1 second. That offset then replaces the elapsed time as the animation
        // step.
        m_animTime =
            (float)(s_chModelCalls->random() % UI_CH_MODEL_RESTART_STEPS) * UI_CH_MODEL_RESTART_STEP * m_sequenceSeconds;
        step = m_animTime;
    }
    s_chModelCalls->animate(m_model, step, &m_renderList);
    // Each collected handle is swapped for a duplicate, so that ClearRenderList closes references
    // this object really owns.
    for (unsigned i = 0; i < m_renderList.Count(); ++i)
        m_renderList[i] = HandleCast<HGrModel>(HandleDuplicate(m_renderList[i]));
    if (list) CollectRenderList(list);
}

// The handles are appended without duplicating them. This object releases its references at the
// next update, rebuild or destruction, so a caller that needs them longer must take its own.
void UiChModel::CollectRenderList(TArray<HGrModel>* list) const {
    ASSERT(list);
    if (m_renderList.Count()) list->Add(m_renderList.Ptr(), m_renderList.Count());
}

void UiChModel::GetActionPoints(uint32_t id, TArray<MathVec3>* positions, TArray<MathVec3>* orientations) const {
    if (m_model && s_chModelCalls->isLoaded(m_model)) ModelGetActionPoints(m_model, id, positions, orientations);
}

float UiChModel::GetScale() const {
    return m_model ? ModelGetScale(m_model) : 1.0f;
}

// Sets the composite to the smallest and then the largest body to read its size for each, and
// restores the real word before measuring. With sizes 0.9 and 1.1, an extent of 2.1 and a scale of
// 1.05, one unit of scale is 2.0 high and the range becomes 1.8 to 2.2.
void UiChModel::GetHeightRange(float range[2], float* height) {
    range[0] = range[1] = 0;
    if (height) *height = 0;
    if (!m_composite || !m_model || !s_chModelCalls->isLoaded(m_model) || !m_renderList.Count()) return;
    float sizes[2] = {0, 0};
    s_chModelCalls->updateAppearance(m_composite, UiChModelWithBody(m_appearance, UI_CH_MODEL_BODY_SMALLEST), &sizes[0]);
    s_chModelCalls->updateAppearance(m_composite, UiChModelWithBody(m_appearance, UI_CH_MODEL_BODY_LARGEST), &sizes[1]);
    s_chModelCalls->updateAppearance(m_composite, m_appearance, nullptr);
    const float extent = s_chModelCalls->modelHeight(m_model);
    const float scale = GetScale();
    // Why the check: a scale of 0 would give infinite heights to the camera's framing.
    const float perScale = scale > 0 ? extent / scale : 0;
    range[0] = sizes[0] * perScale;
    range[1] = sizes[1] * perScale;
    if (height) *height = extent;
}

void UiChModelSetCallsForTest(const UiChModelCalls* calls) {
    s_chModelCalls = calls ? calls : &s_chModelRealCalls;
}

const UiChModelCalls& UiChModelCallsInUse() {
    return *s_chModelCalls;
}

const UiChModelCalls& UiChModelRealCalls() {
    return s_chModelRealCalls;
}
