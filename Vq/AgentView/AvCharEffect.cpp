// AvCharEffect.cpp: what a character view attaches to its model (held props, auras, markers), their fading
// removal, the character's voice with its lip sync, and the attack speed the fight is timed by.
#include "Vq/AgentView/AvChar.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Map/MapQuery.h"
#include "Engine/Text/Text.h"
#include "Vq/AgentView/AvCharAction.h"
#include "Vq/AgentView/AvGhost.h"
#include "Vq/AgentView/AvManager.h"
#include "Vq/AgentView/AvMap.h"
#include "Vq/AgentView/AvPending.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Const/ConstSkill.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using IAgentView::CChar;
using IAgentView::EffectChar;
using IAgentView::LinkObject;

namespace {

constexpr uint32_t AV_LIP_SYNC_SEQUENCE = 0x339EC012;
constexpr unsigned AV_LINK_DRAW_GROUP = 2;
// Why: the scale comes from model content; the model engine asserts outside 0..10000, and a scale this far
// off is a broken file, not a wish.
constexpr float AV_LINK_SCALE_MIN = 0.05f, AV_LINK_SCALE_MAX = 20;

// Unlinking needs the same parent and point the model was linked with, which is why the object
// stores its points. The object itself stays in the list; the caller deletes it.
void EffectFreeLinkObject(HModel parent, LinkObject* object) {
    for (unsigned i = 0; i < 2; ++i) {
        if (!object->models[i]) continue;
        if (parent) ModelUnlink(parent, object->points[i], object->models[i]);
        HandleClose(object->models[i]);
    }
}

// Placement flags of a ghost a character starts.
constexpr uint32_t GHOST_PLACE_LINK = 0x1, GHOST_PLACE_SCALE = 0x2, GHOST_PLACE_FOLLOW = 0x4,
                   GHOST_PLACE_AT_POINT = 0x8;
constexpr uint32_t GHOST_FILE_SPANS = 0x200; // the model file's flags: spans from its owner to the target
constexpr uint32_t EFFECT_LEVEL_UP_GHOST = 9190;
constexpr uint32_t EFFECT_MSG_FLASH = 0x10000073;
constexpr uint32_t EFFECT_FOCUS_BUILD_FLAGS = 8;

// A ghost a character starts, kept while its model file is read. The owner is held by agent id: a view
// removed while its ghost waits must not be reached again.
struct GhostRequest {
    uint32_t ownerAgent;
    float duration;
    // Set when the request is queued; the path can then be rebuilt from it once the caller's name
    // buffer is gone.
    uint32_t fileId;
    uint32_t placement;
    uint32_t animation;
    uint32_t tint;
    uint32_t ghostFlags;
    uint32_t buildFlags;
    MathVec3 position;
    uint32_t targetAgent;
};
struct PendingGhost {
    GhostRequest request;
    TLink<PendingGhost> link;
};
LIST_DECLARE(PendingGhost, link) s_pendingGhosts;

IAgentView::CAgent* EffectFindView(uint32_t agent) {
    if (!agent) return AvCharGetWorld();
    return AvManagerFindChar(agent);
}

// Starts the ghost now; false when its file is not loaded yet.
bool EffectStartGhostNow(const GhostRequest& pending, const wchar* fileName) {
    CChar* owner = pending.ownerAgent ? AvManagerFindChar(pending.ownerAgent) : AvCharGetWorld();
    if (!owner) return true; // the owner went while the file was read: nothing to show
    // Why: the views still held finish their effects while the agent view shuts down, after the ghosts and the
    // world character went; a ghost started then would outlive it.
    if (!AvCharGetWorld()) return true;
    // The one place that returns false, which asks for another try. The other ways out return true
    // because the request is finished, also when the effect was left out.
    if (!ModelPreload(fileName)) return false;
    // The bits are combined with the request's. When that carries the focus bit, 8 | 2 is 10, the
    // same as 8 | 10, so GHOST_FLAG_MODEL_EXTRA makes no difference to the build.
    const uint32_t build = pending.buildFlags | ((pending.ghostFlags & GHOST_FLAG_MODEL_EXTRA) ? 10 : 2);
    HModel model = ModelCreate(fileName, &pending.position, build, nullptr);
    // Why: an effect whose file is missing or broken would stand over its owner as the model engine's
    // stand-in box for as long as the ghost lives (a stand-in has no sequence that ends); it is left out.
    if (!ModelIsLoaded(model)) {
        if (const uint32_t fileId = ExtractArchiveFileId(fileName, nullptr))
            LogMsg(LOG_ERROR, "EffectStartGhostNow: effect file 0x%x did not load; the effect is left out",
                   fileId);
        else
            LogMsg(LOG_ERROR, u"EffectStartGhostNow: effect file '%s' did not load; the effect is left out",
                   fileName);
        HandleClose(model);
        return true;
    }
    ModelSetDrawGroup(model, AV_LINK_DRAW_GROUP);
    const uint32_t point = ModelGetFileValue(model), fileFlags = ModelGetFileFlags(model);
    // Two outcomes: a ghost that lives on its own, or a model linked straight to the owner's
    // model. The link needs a placement that asks for it, a point named by the file, a file that
    // does not span and an owner with a model. A linked model takes no duration, tint, target or
    // scale from the request.
    if (!(pending.placement & GHOST_PLACE_LINK) || !point || (fileFlags & GHOST_FILE_SPANS) || !owner->m_model) {
        Ghost* ghost = (pending.placement & GHOST_PLACE_AT_POINT)
                           ? AvGhostCreateAtPoint(model, pending.animation, pending.duration, &pending.position,
                                                  pending.ghostFlags)
                           : AvGhostCreateAtAgent(model, pending.animation, pending.duration, owner->m_agentId,
                                                  pending.ghostFlags);
        ASSERT(ghost);
        if (!(pending.placement & GHOST_PLACE_AT_POINT) &&
            ((pending.placement & GHOST_PLACE_FOLLOW) || (ModelGetFlags(model) & MODEL_CLASS_FOLLOW_AGENT) ||
             (pending.ghostFlags & GHOST_FLAG_WATER_EFFECT) || (fileFlags & GHOST_FILE_SPANS)))
            AvGhostFollowAgent(ghost, owner->m_agentId);
        // The target may have gone while the file was read; the ghost then starts without one.
        // Spanning to the target wins over turning to face it.
        if (pending.targetAgent && EffectFindView(pending.targetAgent)) {
            if (fileFlags & GHOST_FILE_SPANS)
                AvGhostLinkAgent(ghost, pending.targetAgent);
            else if (ModelGetFlags(model) & MODEL_CLASS_FACE_TARGET)
                AvGhostFaceAgent(ghost, pending.targetAgent);
        }
        if (pending.tint) AvGhostSetTint(ghost, pending.tint);
        // A radius of 14 gives scale 1, a radius of 21 gives 1.5.
        if (pending.placement & GHOST_PLACE_SCALE) AvGhostSetScale(ghost, owner->Radius() / 14);
    } else if (point == AV_POINT_BOTH_HANDS) {
        // One model sits at one point, so the second hand needs a model of its own.
        HModel second = ModelCreate(fileName, &pending.position, build, nullptr);
        ModelSetDrawGroup(second, AV_LINK_DRAW_GROUP);
        ModelLink(owner->m_model, AV_POINT_HAND_A, second, MODEL_LINK_MUST_BE_BUILT | MODEL_LINK_NO_ALPHA);
        // The handle is given up after linking, so nothing here can unlink the model later, unlike
        // the objects of AttachObject.
        HandleClose(second);
        ModelLink(owner->m_model, AV_POINT_HAND_B, model, MODEL_LINK_MUST_BE_BUILT | MODEL_LINK_NO_ALPHA);
    } else {
        ModelLink(owner->m_model, point, model, MODEL_LINK_MUST_BE_BUILT | MODEL_LINK_NO_ALPHA);
    }
    HandleClose(model);
    return true;
}

void EffectStartGhost(const GhostRequest& pending, const wchar* fileName) {
    if (!fileName) return;
    // Starting is tried at once; a request is queued when the file is not ready, and
    // AvCharLoadPendingGhosts tries it again.
    if (EffectStartGhostNow(pending, fileName)) return;
    unsigned stream = 0;
    const uint32_t fileId = ExtractArchiveFileId(fileName, &stream);
    if (!fileId) return; // a file outside the archive is never read later
    PendingGhost* waiting = s_pendingGhosts.New();
    waiting->request = pending;
    waiting->request.fileId = fileId;
}

GhostRequest EffectGhostOf(const CChar* owner, uint32_t placement, uint32_t targetAgent) {
    GhostRequest pending = {};
    pending.ownerAgent = owner->m_agentId;
    pending.placement = placement;
    // This is the owner's position at the time of the request and it is not refreshed while the
    // ghost waits. Fields not set here stay 0, so there is no tint or duration unless the caller
    // adds one.
    pending.position = owner->m_position;
    pending.targetAgent = targetAgent;
    const uint32_t focus = AvManagerGetFocusAgent();
    // Without the test for 0, having no focus agent would match an owner whose id is 0.
    pending.buildFlags = (focus && focus == owner->m_agentId) ? EFFECT_FOCUS_BUILD_FLAGS : 0;
    return pending;
}

bool EffectFile(uint32_t effect, wchar path[FILE_ID_PATH_CHARS]) {
    // The id may come straight from an effect's payload, so it is bounded before the table is
    // read. The path is written only when the result is true.
    if (effect >= CONST_EFFECTS) return false;
    const uint32_t file = ConstEffectGetData(effect)->fileId;
    if (!file) return false;
    FileIdToPath(file, path);
    return true;
}

} // namespace

void AvCharLoadPendingGhosts() {
    PendingGhost* next;
    for (PendingGhost* pending = s_pendingGhosts.Head(); pending; pending = next) {
        next = s_pendingGhosts.Next(pending);
        if (!pending->request.fileId) ASSERT_TEXT("curr->fileId");
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(pending->request.fileId, path);
        const uint32_t agent = pending->request.ownerAgent;
        CChar* owner = agent ? AvManagerFindChar(agent) : AvCharGetWorld();
        // Three cases: a living owner whose file is not ready waits for the next call, one whose
        // file is ready gets its ghost, and a request without an owner is dropped without asking
        // for its file.
        if (owner && !ModelPreload(path)) continue;
        if (owner) EffectStartGhostNow(pending->request, path);
        s_pendingGhosts.Delete(pending);
    }
}

void AvCharPendingGhostsShutdown() {
    s_pendingGhosts.DeleteAll();
}

unsigned AvCharPendingGhostCount() {
    unsigned count = 0;
    for (PendingGhost* pending = s_pendingGhosts.Head(); pending; pending = s_pendingGhosts.Next(pending)) ++count;
    return count;
}

void AvCharStartGhostAt(CChar* owner, const wchar* fileName, const MathVec3& point, uint32_t ghostFlags) {
    GhostRequest pending = EffectGhostOf(owner, GHOST_PLACE_AT_POINT, 0);
    pending.buildFlags = 0;
    pending.position = point;
    pending.ghostFlags = ghostFlags;
    EffectStartGhost(pending, fileName);
}

unsigned AvLinkModelCount(uint32_t type) {
    // These types must match the two-handed cases of AvLinkFixedPoint, or the second model could
    // share the first one's point.
    return (type == 4 || type == 5 || type == 7) ? 2 : 1;
}

uint32_t AvLinkFixedPoint(uint32_t type, unsigned index) {
    // The 0 of the default case leaves the choice to GetAttachPoint, which asks the model file.
    // For the two-model types index 0 goes to hand B and index 1 to hand A.
    switch (type) {
    case 0:
    case 9: return AV_POINT_HAND_A;
    case 2: return AV_POINT_MAP_MARKER;
    case 3: return AV_POINT_DEFAULT;
    case 4:
    case 5:
    case 7: return index ? AV_POINT_HAND_A : AV_POINT_HAND_B;
    case 8: return AV_POINT_HAND_B;
    case 10: return AV_POINT_OVERRIDE_D;
    default: return 0;
    }
}

uint32_t AvEffectNumberColour(uint32_t kind) {
    static const uint32_t s_colours[] = {0xFF0000FF, 0xFFFF0000, 0xFFFADC46, 0xFF7D6E96};
    return kind < std::size(s_colours) ? s_colours[kind] : 0xFFFFFFFF;
}

uint32_t AvEffectAvoidedText(uint32_t reason) {
    static const uint32_t s_texts[] = {471, 473, 475, 476, 478};
    return reason < std::size(s_texts) ? s_texts[reason] : 480;
}

namespace IAgentView {

bool CChar::SetAttackSpeed(float interval, float modifier) {
    // Why: both come from a server message and divide and scale every attack's timing; a zero, negative
    // or NaN value would stall or stretch the fight without end.
    if (!(std::isfinite(interval) && interval > 0 && std::isfinite(modifier) && modifier > 0)) {
        LogMsg(LOG_ERROR, "CChar::SetAttackSpeed: interval %g modifier %g of agent %u ignored", (double)interval,
               (double)modifier, m_agentId);
        return false;
    }
    // Both values are checked before either is stored, so a refused message leaves the old pair in
    // force.
    m_attackInterval = interval;
    m_attackModifier = modifier;
    return true;
}

// ---- Attached objects

uint32_t CChar::GetAttachPoint(uint32_t type, HModel model, unsigned index) const {
    // The fixed point of the type comes first, then the one in the file. A point the character's
    // animation set lacks falls back to the default, and so does a character without an animation
    // set.
    uint32_t point = AvLinkFixedPoint(type, index);
    if (!point && model) point = ModelGetFileValue(model);
    if (!point || !m_animSet || !AvCharAnimHasActionPoint(m_animSet, point)) return AV_POINT_DEFAULT;
    return point;
}

LinkObject* CChar::AttachObject(uint32_t type, uint32_t key, const wchar* fileName, float scale,
                                uint32_t flags) {
    if (m_viewFlags & AV_CHAR_DEAD) return nullptr;
    if (!m_model || !fileName) return nullptr;
    // An unloaded file gives null and is not queued, unlike a ghost, so the caller has to ask
    // again. AV_ATTACH_NOT_LOADED skips the test and creates the model anyway.
    if (!(flags & AV_ATTACH_NOT_LOADED) && !ModelPreload(fileName)) return nullptr;
    // An object that is fading is not reused: its emitters are stopped and its removal is due.
    if (flags & AV_ATTACH_REUSE) {
        for (LinkObject* object = m_linkObjects.Head(); object; object = m_linkObjects.Next(object))
            if (object->type == type && object->key == key && !object->fading) return object;
    }
    // The scale in the character's own model file replaces the caller's unless it is 1: an aura
    // asked for at 1.5 on a model with file scale 2 gets 2.
    const float fileScale = ModelGetFileScale(m_model);
    if (fileScale != 1) scale = fileScale;
    // 0 and 1 both mean unscaled and pass. The range test is negated so that NaN ends up as 1.
    if (scale != 0 && scale != 1 && !(scale >= AV_LINK_SCALE_MIN && scale <= AV_LINK_SCALE_MAX)) {
        LogMsg(LOG_ERROR, "CChar::AttachObject: scale %g of agent %u outside %g..%g, using 1", (double)scale,
               m_agentId, (double)AV_LINK_SCALE_MIN, (double)AV_LINK_SCALE_MAX);
        scale = 1;
    }
    LinkObject* object = m_linkObjects.New();
    object->type = type;
    object->key = key;
    object->fading = 0;
    const MathVec3 origin = {0, 0, 0};
    for (unsigned i = 0; i < 2; ++i) {
        // Both slots are cleared before a one-model type skips the second, since detaching and
        // freeing test them for null.
        object->models[i] = nullptr;
        object->points[i] = 0;
        if (i >= AvLinkModelCount(type)) continue;
        HModel model = ModelCreate(fileName, &origin, MODEL_CREATE_NO_IMPOSTOR, nullptr);
        if (scale != 1 && scale != 0) ModelSetScale(model, scale);
        ModelSetDrawGroup(model, AV_LINK_DRAW_GROUP);
        object->points[i] = GetAttachPoint(type, model, i);
        ModelLink(m_model, object->points[i], model, MODEL_LINK_NO_ALPHA);
        object->models[i] = model;
    }
    return object;
}

// Objects whose emitters still need time fade instead of vanishing. The result is the longest such
// time, so fades of 0.5 and 2 return 2, and 0 means nothing was left to fade. After that time
// RemoveFadedObjects has to be called, or the faded objects stay linked.
float CChar::DetachObject(uint32_t type, uint32_t key) {
    float longest = 0;
    LinkObject* next;
    for (LinkObject* object = m_linkObjects.Head(); object; object = next) {
        next = m_linkObjects.Next(object);
        // Objects already fading are skipped, so a second call does not prolong the fade or report
        // it again.
        if (object->type != type || object->key != key || object->fading) continue;
        float time = 0;
        for (HModel model : object->models)
            if (model) time = std::max(time, AvStopEmitters(model, true));
        if (time > 0) {
            object->fading = 1;
            longest = std::max(longest, time);
            continue;
        }
        EffectFreeLinkObject(m_model, object);
        m_linkObjects.Delete(object);
    }
    return longest;
}

// Lets go of the objects except those of one type. With atOnce they are freed even in the middle
// of a fade and the result is 0; without it the result is the longest new fade, as in
// DetachObject.
float CChar::DetachObjectsExcept(bool atOnce, uint32_t keptType) {
    float longest = 0;
    LinkObject* next;
    for (LinkObject* object = m_linkObjects.Head(); object; object = next) {
        next = m_linkObjects.Next(object);
        if (object->type == keptType) continue;
        float time = 0;
        if (!object->fading)
            for (HModel model : object->models)
                if (model) time = std::max(time, AvStopEmitters(model, true));
        if (time > 0 && !atOnce) {
            object->fading = 1;
            longest = std::max(longest, time);
            continue;
        }
        // A fading object reaches this with time 0 because its emitters were not asked again;
        // without this test it would be freed too early.
        if (object->fading && !atOnce) continue; // its removal is already on its way
        EffectFreeLinkObject(m_model, object);
        m_linkObjects.Delete(object);
    }
    return longest;
}

void CChar::RemoveFadedObjects(uint32_t type, uint32_t key) {
    LinkObject* next;
    for (LinkObject* object = m_linkObjects.Head(); object; object = next) {
        next = m_linkObjects.Next(object);
        // The test for fading spares an object of the same type and key that was attached after
        // the old one began to fade.
        if (object->type != type || object->key != key || !object->fading) continue;
        EffectFreeLinkObject(m_model, object);
        m_linkObjects.Delete(object);
    }
}

// ---- Voice and lip sync

void CChar::PlayVoice(const wchar* fileName, uint32_t soundFlags) {
    if (m_loopSound && SndIsPlaying(m_loopSound)) return;
    HandleCloseIfValid(m_loopSound);
    m_loopSound = nullptr;
    if (!fileName) return;
    soundFlags &= ~SND_FLAG_NO_HANDLE; // the voice is followed, so it needs its handle
    if (m_playerId) soundFlags |= SND_FLAG_PRIORITY;
    const float position[3] = {m_position.x, m_position.y, m_position.z};
    m_loopSound = SndPlay3d(fileName, soundFlags, position, 0);
    // The mouth follows the sound's measured level, so a sound without SND_FLAG_MEASURE starts no
    // lip sync.
    if (m_loopSound && (soundFlags & SND_FLAG_MEASURE)) StartLipSync(m_loopSound);
}

void CChar::StartLipSync(HSound sound) {
    StopLipSync();
    ASSERT(!m_lipSyncSound);
    // The duplicate gives the lip sync a handle of its own, so it and m_loopSound can be closed in
    // either order.
    m_lipSyncSound = HandleCast<HSound>(HandleDuplicate(sound));
    if (m_model) ModelPlayOverlay(m_model, AV_LIP_SYNC_SEQUENCE, 1, 0);
}

void CChar::StopLipSync() {
    if (!m_lipSyncSound) return;
    // Ending the lip sync also silences the voice if it is still playing, because both handles
    // refer to the same sound.
    if (SndIsPlaying(m_lipSyncSound)) SndStop(m_lipSyncSound, 0);
    HandleClose(m_lipSyncSound);
    m_lipSyncSound = nullptr;
    if (m_model) ModelStopOverlay(m_model, AV_LIP_SYNC_SEQUENCE);
}

void CChar::UpdateVoice() {
    if (m_loopSound) {
        const float position[3] = {m_position.x, m_position.y, m_position.z};
        if (SndIsPlaying(m_loopSound)) {
            SndSetPosition(m_loopSound, position);
        } else {
            HandleClose(m_loopSound);
            m_loopSound = nullptr;
        }
    }
    if (m_lipSyncSound) {
        if (!SndIsPlaying(m_lipSyncSound))
            StopLipSync();
        else if (m_model)
            ModelSetDeformerWeight(m_model, AV_LIP_SYNC_SEQUENCE, std::min(SndGetLevel(m_lipSyncSound), 1.0f));
    }
}

void CChar::FreeAttachments() {
    // Nothing fades here. The character's model has to be open still, because stopping the overlay
    // and unlinking the objects both use it.
    StopLipSync();
    HandleCloseIfValid(m_loopSound);
    m_loopSound = nullptr;
    while (LinkObject* object = m_linkObjects.Head()) {
        EffectFreeLinkObject(m_model, object);
        m_linkObjects.Delete(object);
    }
}

} // namespace IAgentView

// ---- Effects

namespace {

float EffectFloat(const AvEffectHead* head, unsigned index) {
    float value;
    // The payload is an array of 32-bit words, some of which hold float bits: 0x3F800000 reads as
    // 1.0. Copying the bytes avoids a pointer cast that would break the aliasing rules. The index
    // is not checked.
    std::memcpy(&value, &head->payload[index], sizeof value);
    return value;
}

bool EffectStatValid(uint32_t stat) {
    if (stat < AV_CHAR_STATS) return true;
    LogMsg(LOG_ERROR, "CChar::ApplyEffect: stat %u ignored", stat);
    return false;
}

} // namespace

namespace IAgentView {

EffectChar* CChar::QueueEffect(uint32_t code) {
    EffectChar* effect = AvEffectCharNew();
    AvEffectHead* head = AvEffectGetHead(effect);
    head->code = code;
    head->agentId = m_agentId;
    // Linking at the tail keeps effects in order of arrival. One that is bound to an action stops
    // ApplyUnboundEffects, and the effects behind it, until it has left the queue.
    m_effectQueue.LinkTail(effect);
    if (ActionChar* action = AvCharFindBindTarget()) {
        head->action = action;
        AvActionBindEffect(action, effect);
    }
    return effect;
}

EffectChar* CChar::QueueEffectWith(uint32_t code, const uint32_t* payload, unsigned count) {
    EffectChar* effect = QueueEffect(code);
    AvEffectHead* head = AvEffectGetHead(effect);
    // The count is in payload words, and a larger one would write past the array. Words beyond the
    // count keep what AvEffectCharNew gave them.
    if (count > sizeof(head->payload) / sizeof(head->payload[0])) ASSERT_TEXT("count <= 12");
    for (unsigned i = 0; i < count; ++i) head->payload[i] = payload[i];
    return effect;
}

void CChar::StartGhost(uint32_t fileId, uint32_t targetAgent) {
    if (!fileId) return;
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    EffectStartGhost(EffectGhostOf(this, GHOST_PLACE_LINK, targetAgent), path);
}

void CChar::StartFollowGhost(uint32_t fileId, uint32_t ghostFlags) {
    if (!fileId) return; // the content has none
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    GhostRequest pending = EffectGhostOf(this, GHOST_PLACE_SCALE | GHOST_PLACE_FOLLOW, 0);
    pending.ghostFlags = ghostFlags;
    EffectStartGhost(pending, path);
}

void CChar::StartEffectGhost(uint32_t effect, uint32_t targetAgent) {
    wchar path[FILE_ID_PATH_CHARS];
    if (!EffectFile(effect, path)) return;
    EffectStartGhost(EffectGhostOf(this, GHOST_PLACE_LINK, targetAgent), path);
}

void CChar::ApplyEffect(EffectChar* effect) {
    // The effect must be in this character's queue. It is consumed: after its case has run it is
    // unlinked, unbound and deleted, so the caller must not use it again. A refused payload takes
    // the same path.
    AvEffectHead* head = AvEffectGetHead(effect);
    const uint32_t* p = head->payload;
    const uint32_t focus = AvManagerGetFocusAgent();
    switch (head->code) {
    case 0: // aura on or off
        if (p[1]) {
            if (p[0] < CONST_AURAS && ConstAuraGetData(p[0])->fileId) {
                wchar path[FILE_ID_PATH_CHARS];
                FileIdToPath(ConstAuraGetData(p[0])->fileId, path);
                AttachObject(AV_LINK_AURA, p[0], path, Radius() / 14, 0);
            }
        } else {
            // The trigger carries the same type and key that RemoveFadedObjects asks for, so the
            // fading aura can be found when its time is up.
            const float fade = DetachObject(AV_LINK_AURA, p[0]);
            if (fade > 0) AddTrigger(fade, AV_TRIGGER_FADE_END, AV_LINK_AURA, p[0]);
        }
        break;
    case 1: { // flash
        // The message record is three words: two floats stored as their bits, then the agent id.
        const float values[2] = {16.0f, 0.25f};
        uint32_t record[3] = {0, 0, m_agentId};
        std::memcpy(record, values, sizeof values);
        FrameBroadcastMsg(EFFECT_MSG_FLASH, (uintptr_t)record, nullptr);
        break;
    }
    case 3: { // combo state
        m_comboState = (uint8_t)p[0];
        const uint32_t record[2] = {m_agentId, p[0]};
        FrameBroadcastMsg(AV_MSG_CHAR_COMBO, (uintptr_t)record, nullptr);
        break;
    }
    case 4: { // green number
        const uint32_t colour = AV_COLOUR_GREEN_NUMBER;
        ShowText(2, TextFormat(AV_TEXT_GREEN_NUMBER, TEXT_PARAM_NUM1, p[0]), &colour, 8, 0);
        break;
    }
    case 5: { // coloured number
        const uint32_t colour = AvEffectNumberColour(p[0]);
        ShowText(2, TextFormat(AV_TEXT_COLOURED_NUMBER, TEXT_PARAM_NUM1, p[1]), &colour, 8, 0);
        break;
    }
    case 6: { // level up
        m_dataVisible.level = (uint8_t)p[0];
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(EFFECT_LEVEL_UP_GHOST, path);
        // Placement 0 asks for no link, so the ghost stands alone even if its file names a point.
        GhostRequest pending = EffectGhostOf(this, 0, 0);
        pending.ghostFlags = (focus && focus == m_agentId) ? 5 : 1;
        EffectStartGhost(pending, path);
        const uint32_t record[2] = {m_agentId, p[0]};
        FrameBroadcastMsg(AV_MSG_CHAR_LEVEL, (uintptr_t)record, nullptr);
        break;
    }
    case 7: { // avoided attack
        EnterAlert();
        const uint32_t source = p[0], reason = p[1];
        CChar* attacker = nullptr;
        // The attacker is known through the bound action. Without one the alert and the text still
        // happen, but there is no weapon sound or spark.
        if (head->action) attacker = AvManagerFindChar(AvActionGetData(head->action)->agentId);
        if (attacker) {
            attacker->EnterAlert();
            const bool eitherFocus = focus && (focus == m_agentId || focus == attacker->m_agentId);
            // The table weights the armour slot: of 8 equal draws slot 2 takes three, slot 3 two,
            // and slots 4, 5 and 6 one each.
            static const uint8_t s_slots[8] = {2, 2, 2, 3, 3, 4, 5, 6};
            AvSoundPlayScript(attacker->m_weaponSound, GetArmourSound(s_slots[RandomUnsigned() & 7]), reason,
                              &m_position, eitherFocus);
            if (reason == 0) ShowHitSpark(source, 1);
        }
        if (focus && source == focus) ShowEffectText(AvEffectAvoidedText(reason), AV_COLOUR_AVOIDED, 9, 2);
        break;
    }
    case 8: // allegiance; the selection art and name colour follow with the display
        m_allegiance = (uint8_t)p[0];
        break;
    case 9: // effect ghost
        StartEffectGhost(p[1], p[0]);
        break;
    case 10: { // ground effect
        const float x = EffectFloat(head, 0), y = EffectFloat(head, 1);
        // A NaN or infinite coordinate would carry into the altitude query and the ghost's
        // position.
        if (!std::isfinite(x) || !std::isfinite(y)) {
            LogMsg(LOG_ERROR, "CChar::ApplyEffect: ground effect at %g,%g refused", (double)x, (double)y);
            break;
        }
        wchar path[FILE_ID_PATH_CHARS];
        if (!EffectFile(p[4], path)) break;
        GhostRequest pending = EffectGhostOf(this, GHOST_PLACE_AT_POINT, 0);
        pending.buildFlags = 0;
        pending.position = {x, y, MapGetAltitude({x, y, p[2] & 0xFFFF, 0}, 0)};
        // The duration is limited while still an integer: 1000 gives 255, 20 stays 20.
        pending.duration = (float)std::min<uint32_t>(p[5], 255);
        pending.tint = p[6];
        EffectStartGhost(pending, path);
        break;
    }
    case AV_EFFECT_DAMAGE: // numbers, the shown health, the hit flash and the attacker's hit (AvCharDamage.cpp)
        ApplyDamage(effect);
        break;
    case AV_EFFECT_STAT_CHANGE:
        ApplyStatChange(effect);
        break;
    case 12: // stat cap
        if (EffectStatValid(p[0])) {
            m_dataVisible.stats[p[0]].cap = EffectFloat(head, 1);
            m_dataVisible.stats[p[0]].capRate = EffectFloat(head, 2);
        }
        break;
    case 13: // number over the agent
        ShowNumber(p[1], m_agentId, 1);
        break;
    case 14: // stat maximum
        if (EffectStatValid(p[0])) {
            CharStat& stat = m_dataVisible.stats[p[0]];
            if (m_dataVisible.status & 0x10) stat.maximum = p[1];
            else CharStatSetMax(&stat, p[1]);
            if (AvMapGetKind() == MISSION_MAP_OUTPOST) stat.value = 1;
        }
        break;
    case 15: // stat rate
        if (EffectStatValid(p[0])) m_dataVisible.stats[p[0]].rate = EffectFloat(head, 1);
        break;
    case 16: // energy change
        if (EffectStatValid(p[0])) {
            CharStat& stat = m_dataVisible.stats[p[0]];
            // The change starts from the amount that is visible, not the raw value: with cap 0.6
            // and value 0.9 a change of 0.1 is added to 0.6.
            CharStatAdd(std::min(stat.cap, stat.value), EffectFloat(head, 1), &stat.value, nullptr);
        }
        break;
    case 17: // status set
    case 18: // status change
        ApplyStatus(p[0]);
        break;
    case AV_EFFECT_KNOCK_DOWN:
        KnockDown(EffectFloat(head, 0));
        break;
    default: // the shown stats follow when the queue empties
        break;
    }
    if (!m_effectQueue.IsLinked(effect)) ASSERT_TEXT("effect->queueLink.IsLinked()");
    // Both links have to go before the delete; one left in the queue or the action would point to
    // freed memory.
    m_effectQueue.Unlink(effect);
    if (head->action) {
        if (!effect->m_link2.IsLinked()) ASSERT_TEXT("effect->effectLink.IsLinked()");
        AvActionUnbindEffect(effect);
    }
    AvEffectCharDelete(effect);
}

void CChar::ApplyUnboundEffects() {
    // Why: the copy marks the moment the last queued change became visible; on a queue that was empty
    // already it would overwrite, every frame, the shown stats that advance on their own.
    if (m_effectQueue.Empty()) return;
    // Stops at the first effect bound to an action, so later unbound ones wait behind it and the
    // order is kept. That return skips ShowServerStats, because changes are still outstanding.
    // ApplyEffect removes the head, which lets the loop end.
    while (EffectChar* head = m_effectQueue.Head()) {
        if (AvEffectGetHead(head)->action) return;
        ApplyEffect(head);
    }
    ShowServerStats();
}

void CChar::ShowServerStats() {
    // The dead show empty stats whatever the server's record holds.
    if (!m_data || (m_viewFlags & AV_CHAR_DEAD) || (m_dataVisible.status & CHAR_STATUS_DEAD)) return;
    // Why the table: the records go before the views the agent view's shut-down still flushes.
    const CCharData* data = AvCharFindData(m_agentId);
    if (!data) return;
    // The cap limits what is shown: cap 0.7 and value 0.9 give 0.7.
    for (unsigned stat = 0; stat < AV_CHAR_STATS; ++stat)
        m_dataVisible.stats[stat].value = std::min(data->stats[stat].cap, data->stats[stat].value);
}

} // namespace IAgentView

// ---- The API's operations

void AvCharSetAttackSpeed(uint32_t agent, float interval, float modifier) {
    // An agent without a view is ignored, and a refused pair is logged but not reported to the
    // caller.
    if (CChar* view = AvManagerFindChar(agent)) view->SetAttackSpeed(interval, modifier);
}

void AvCharSpeak(uint32_t agent, const wchar* soundFile, uint32_t flags) {
    if (CChar* view = AvManagerFindChar(agent)) view->PlayVoice(soundFile, flags);
}
