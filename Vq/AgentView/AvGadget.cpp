// AvGadget.cpp: the gadget view (its kind's model, the open, closed and launch animations, the projectiles and
// callback points timed by its triggers, its tint and team emblem, the hidden switch) and the API's gadget
// operations.
#include "Vq/AgentView/AgentView.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Map/MapQuery.h"
#include "Engine/Model/ModelApi.h"
#include "Engine/Text/Text.h"
#include "Vq/AgentView/AvChar.h"
#include "Vq/AgentView/AvCharAction.h"
#include "Vq/AgentView/AvItem.h"
#include "Vq/AgentView/AvManager.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/AgentView/AvProj.h"
#include "Vq/AgentView/AvSeq.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstSkill.h"

#include <cmath>
#include <cstdint>

using IAgentView::ActionChar;
using IAgentView::CGadget;
using IAgentView::CTrigger;

namespace {

constexpr uint32_t GADGET_MODEL_FLAGS = 2, GADGET_DRAW_GROUP = 3;
constexpr uint32_t GADGET_FILTER_KINDS = 0x2 | 0x4; // kind values a filter can find
constexpr uint32_t GADGET_TAG_COLOR = 0xFFFFFF00, GADGET_TAG_PROXIMITY_ALPHA = 192;
// The text the tag's name fills: its one literal parameter ("%str1%").
constexpr wchar GADGET_TAG_TEXT = 1;
constexpr float GADGET_STEP_HEIGHT = 5;
constexpr unsigned GADGET_FLUSH_PASSES = 4; // a launch, its landings, and room to spare
constexpr uint32_t GADGET_FLAG_ONCE = 0x8, GADGET_FLAG_OPEN_KEEP = 0x2, GADGET_FLAG_CLOSE_KEEP = 0x4;

// The agent's gadget view; null without one (the gadget module also tells gadgets whose kind has none).
CGadget* AvGadgetFind(uint32_t agent) {
    return static_cast<CGadget*>(AvManagerFindGadget(agent));
}

// The view an operation of the server's names; a missing one is logged (the server may name any agent).
CGadget* AvGadgetFindLogged(const char* operation, uint32_t agent) {
    CGadget* view = AvGadgetFind(agent);
    if (!view) LogMsg(LOG_ERROR, "%s: agent %u has no gadget view; nothing changes", operation, agent);
    return view;
}

// The play flags of an opening or closing: 4 unless it plays once, 3 unless it keeps its place.
uint32_t GadgetPlayFlags(uint32_t flags, uint32_t keepFlag) {
    return ((flags & GADGET_FLAG_ONCE) ? 0 : 4) + ((flags & keepFlag) ? 0 : 3);
}

// The index of the model's first sequence of id; -1 without one.
int GadgetFindSequence(HModel model, uint32_t id) {
    unsigned count = 0, first = 0;
    if (model) ModelFindSequences(model, id, &count, &first);
    return count ? (int)first : -1;
}

// The time of the sequence's execute event; 0 (and *found false) when it has none.
float GadgetExecuteTime(HModel model, int sequence, bool* found) {
    const float time = model && sequence >= 0 ? AvSeqGetEventTime(model, sequence, AV_GADGET_EVENT_EXECUTE)
                                              : INFINITY;
    *found = std::isfinite(time);
    return *found ? time : 0;
}

} // namespace

namespace IAgentView {

// ---- Life

CGadget::CGadget(uint32_t agentId, uint32_t gadgetKind) : CAgent(agentId, AV_VIEW_GADGET), m_value(gadgetKind) {
    m_actionQueue.SetLinkOffset(AV_ACTION_LINK_OFFSET);
    AvTriggerInitOwnerList(&m_triggerList);
    m_flags &= ~(AV_GADGET_OPEN | AV_ITEM_PICKING);
    AvGadgetKind kind;
    if (!AvModGadgetGetKind(gadgetKind, &kind)) {
        LogMsg(LOG_ERROR, "CGadget::CGadget: gadget %u of kind %u, which the gadget module lacks; no model",
               agentId, gadgetKind);
        return;
    }
    m_kindValue = kind.value;
    if (!kind.model) return;
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(kind.model, path);
    HModel model = ModelCreate(path, &m_position, GADGET_MODEL_FLAGS, nullptr);
    if (!model) return;
    SetModel(model);
    HandleClose(model);
    ModelSetDrawGroup(m_model, GADGET_DRAW_GROUP);
    if (kind.percent != 100) SetScale((float)kind.percent / 100.0f, true);
    ModelPlaySequence(m_model, AV_GADGET_SEQ_CLOSED, 7);
}

CGadget::~CGadget() {
    // The manager flushed the view before deleting it; what a shut-down left goes here.
    while (CTrigger* trigger = m_triggerList.Head()) AvTriggerRelease(trigger);
    while (ActionChar* action = m_actionQueue.Head()) AvActionRelease(action);
}

// ---- What the view answers

int CGadget::GetRingStyle(bool highlighted, AvRingStyle* style) {
    style->color = highlighted ? 0xFF00FF00 : 0x6000FF00;
    style->kind = 1;
    return 1;
}

void CGadget::GetNameTag(AvNameTag* first, AvNameTag* second) {
    *first = {};
    if (second) *second = {};
    const wchar* name = AvModGadgetGetName(m_agentId);
    if (!name || !name[0]) return;
    // Why: the name is the server's plain text; it enters the tag only as a literal, never as coded words. The
    // label shows only a whole coded text, which opens with a text's id: here the text its literal fills.
    m_tagText[0] = WORD_VALUE_BASE + GADGET_TAG_TEXT;
    m_tagText[1] = WORD_VALUE_BASE + TEXT_PARAM_STR1;
    const unsigned chars = TextCopyLiteral(m_tagText + 2, name, AV_GADGET_NAME_CHARS + 1);
    m_tagText[2 + chars] = TERM_INTERMEDIATE;
    m_tagText[3 + chars] = TERM_FINAL;
    first->text = m_tagText;
    first->color = GADGET_TAG_COLOR;
    first->proximityColor = (GADGET_TAG_COLOR & 0x00FFFFFF) | GADGET_TAG_PROXIMITY_ALPHA << 24;
}

unsigned CGadget::Render(bool notVisible, float elapsed, TArray<HGrModel>* models) {
    if (notVisible) return 0;
    UpdateFade();
    if (!m_opacity || !m_model) return 0;
    ModelAnimate(m_model, elapsed, models, 0);
    SetFlags(AV_FLAG_ANIMATED, true);
    return 1;
}

uint32_t CGadget::Filter(uint32_t mask, unsigned* priority) {
    *priority = 0;
    if (!(mask & AV_VIEW_GADGET) || !(m_kindValue & GADGET_FILTER_KINDS) || IsHidden()) return 0;
    return AV_VIEW_GADGET;
}

// ---- Triggers and actions

CTrigger* CGadget::AddTrigger(int32_t type, float delay) {
    CTrigger* trigger = AvTriggerCreateForAgent(type, delay, 0, nullptr, m_agentId);
    if (!trigger) ASSERT_TEXT("node != existingNode");
    m_triggerList.LinkTail(trigger);
    return trigger;
}

CTrigger* CGadget::FindTrigger(int32_t type) const {
    for (CTrigger* t = m_triggerList.Head(); t; t = m_triggerList.Next(t))
        if (t->GetType() == type && !t->m_firing) return t;
    return nullptr;
}

ActionChar* CGadget::QueueAction(int32_t code) {
    ActionChar* action = AvActionNewSequenced(code, m_agentId);
    m_actionQueue.LinkTail(action);
    return action;
}

void CGadget::ReleaseAction(ActionChar* action) {
    AvActionRelease(action);
}

void CGadget::Flush() {
    // Why passes: a launch fired here adds the landing of its callback points, which must fire too, or the
    // world character keeps them (and the effects bound to them) until the map is left.
    for (unsigned pass = 0; pass < GADGET_FLUSH_PASSES; ++pass) {
        CTrigger* last = m_triggerList.Tail();
        if (!last) break;
        for (CTrigger* trigger = m_triggerList.Head(); trigger;) {
            CTrigger* next = trigger == last ? nullptr : m_triggerList.Next(trigger);
            if (AvTriggerGetCodeInfo(trigger->GetType()).fireOnFlush)
                AvTriggerFireNow(trigger);
            else
                AvTriggerRelease(trigger);
            trigger = next;
        }
    }
    while (ActionChar* action = m_actionQueue.Head()) ReleaseAction(action);
    while (CTrigger* trigger = m_triggerList.Head()) AvTriggerRelease(trigger);
}

void CGadget::OnTrigger(CTrigger* trigger) {
    switch (trigger->GetType()) {
    case AV_GADGET_TRIGGER_CALLBACK:
        // Why every action: callback points queued while one was pending joined its trigger, and each must
        // reach the world character or its effects never show.
        while (ActionChar* action = trigger->m_actions.Head()) {
            if (action->code == AV_ACTION_CALLBACK_POINT)
                AvCharCompleteCallbackPoint(AvActionGetData(action)->payload[0]);
            ReleaseAction(action);
        }
        break;
    case AV_GADGET_TRIGGER_LAUNCH: {
        // Projectiles launch in order; the callback points queued behind one land with it.
        CTrigger* landing = nullptr;
        while (ActionChar* action = trigger->m_actions.Head()) {
            if (action->code == AV_ACTION_PROJECTILE) {
                LaunchProjectile(action, &landing);
                ReleaseAction(action);
            } else if (landing) {
                landing->m_actions.LinkTail(action);
            } else {
                if (action->code == AV_ACTION_CALLBACK_POINT)
                    AvCharCompleteCallbackPoint(AvActionGetData(action)->payload[0]);
                ReleaseAction(action);
            }
        }
        break;
    }
    case AV_GADGET_TRIGGER_OPEN:
        if (trigger->m_data == AV_GADGET_SEQ_OPEN) AvGadgetRevealDrops(m_agentId);
        break;
    default: break;
    }
}

void CGadget::LaunchProjectile(ActionChar* action, CTrigger** landing) {
    const AvActionData* data = AvActionGetData(action);
    float seconds = AvActionPayloadFloat(action, 1);
    const uint32_t effect = data->payload[2];
    const float x = AvActionPayloadFloat(action, 3), y = AvActionPayloadFloat(action, 4);
    const uint32_t plane = data->payload[5];
    // Why: the target and flight time come from the server; a NaN would reach the arc solver and the
    // trigger clock. The callback points still land, at once.
    if (!std::isfinite(seconds) || seconds < 0 || !std::isfinite(x) || !std::isfinite(y)) {
        LogMsg(LOG_ERROR, "CGadget::LaunchProjectile: gadget %u target %g,%g in %g s refused", m_agentId,
               (double)x, (double)y, (double)seconds);
        seconds = 0;
    } else {
        MathVec3 start = m_position;
        MathVec3 atPoint;
        if (GetActionPoint(AV_GADGET_LAUNCH_POINT, &atPoint)) start = atPoint;
        const MathVec3 end = {x, y, MapGetAltitude({x, y, plane, 0}, GADGET_STEP_HEIGHT)};
        wchar path[FILE_ID_PATH_CHARS] = {};
        const uint32_t file = effect < CONST_EFFECTS ? ConstEffectGetData(effect)->fileId : 0;
        if (file) FileIdToPath(file, path);
        // Why the world character: a view flushed while the agent view shuts down launches after the
        // projectiles went.
        if (file && AvCharGetWorld()) AvProjCreate(path, &start, &end, seconds, 0);
    }
    *landing = AddTrigger(AV_GADGET_TRIGGER_CALLBACK, seconds);
}

// ---- Operations

void CGadget::Open(uint32_t flags) {
    m_animFlags = flags;
    const int sequence = GadgetFindSequence(m_model, AV_GADGET_SEQ_OPEN);
    bool found = false;
    float delay = 0;
    if (sequence >= 0) {
        ModelPlaySequenceIndex(m_model, (unsigned)sequence, GadgetPlayFlags(flags, GADGET_FLAG_OPEN_KEEP));
        delay = GadgetExecuteTime(m_model, sequence, &found);
    }
    AvTriggerCreateForAgent(AV_GADGET_TRIGGER_OPEN, delay, AV_GADGET_SEQ_OPEN, nullptr, m_agentId);
    m_flags |= AV_GADGET_OPEN;
}

void CGadget::Close(uint32_t flags) {
    m_animFlags = flags;
    int sequence = GadgetFindSequence(m_model, AV_GADGET_SEQ_CLOSED);
    if (sequence < 0) sequence = GadgetFindSequence(m_model, 0);
    if (sequence >= 0)
        ModelPlaySequenceIndex(m_model, (unsigned)sequence, GadgetPlayFlags(flags, GADGET_FLAG_CLOSE_KEEP));
    m_flags &= ~AV_GADGET_OPEN;
}

void CGadget::Launch() {
    int sequence = GadgetFindSequence(m_model, AV_GADGET_SEQ_LAUNCH);
    if (sequence >= 0) {
        ModelPlaySequence(m_model, AV_GADGET_SEQ_LAUNCH, 4);
    } else {
        LogMsg(LOG_ERROR, "Gadget lacks launch animation");
        sequence = 0;
        if (m_model) ModelPlaySequenceIndex(m_model, 0, 4);
    }
    bool found = false;
    const float delay = GadgetExecuteTime(m_model, sequence, &found);
    if (!found) LogMsg(LOG_ERROR, "Gadget launch animation lacks execute trigger");
    AddTrigger(AV_GADGET_TRIGGER_LAUNCH, delay);
}

void CGadget::QueueProjectile(const MathVec3& target, float seconds, uint32_t effect, uint32_t source) {
    CTrigger* trigger = FindTrigger(AV_GADGET_TRIGGER_LAUNCH);
    if (!trigger) trigger = AddTrigger(AV_GADGET_TRIGGER_LAUNCH, 0);
    ActionChar* action = QueueAction(AV_ACTION_PROJECTILE);
    // The plane travels as a whole number; a value no plane can have becomes plane 0.
    const float plane = target.z;
    const uint32_t planeWord = plane >= 0 && plane < 65536.0f ? (uint32_t)plane : 0;
    const uint32_t payload[AV_ACTION_PAYLOAD] = {source,          AvFloatBits(seconds), effect,
                                                 AvFloatBits(target.x), AvFloatBits(target.y), planeWord};
    AvActionData* data = AvActionGetData(action);
    for (unsigned i = 0; i < AV_ACTION_PAYLOAD; ++i) data->payload[i] = payload[i];
    trigger->m_actions.LinkTail(action);
}

void CGadget::QueueCallbackPoint(uint32_t key, uint32_t value) {
    // Why the newest pending landing or launch: a callback point queued behind a projectile lands with it,
    // not before.
    CTrigger* trigger = nullptr;
    for (CTrigger* t = m_triggerList.Tail(); t && !trigger; t = m_triggerList.Prev(t))
        if (!t->m_firing && (t->GetType() == AV_GADGET_TRIGGER_CALLBACK || t->GetType() == AV_GADGET_TRIGGER_LAUNCH))
            trigger = t;
    if (!trigger) trigger = AddTrigger(AV_GADGET_TRIGGER_CALLBACK, 0);
    ActionChar* action = QueueAction(AV_ACTION_CALLBACK_POINT);
    AvActionData* data = AvActionGetData(action);
    data->payload[0] = key;
    data->payload[1] = value;
    trigger->m_actions.LinkTail(action);
    if (CChar* world = AvCharGetWorld()) {
        const uint32_t words[2] = {key, value};
        world->QueueActionWith(AV_ACTION_CALLBACK_POINT, words, 2);
    }
}

void CGadget::SetTint(uint32_t colorId) {
    m_color = colorId;
    if (!m_model) return;
    unsigned slot = 2;
    HGrTexture texture = nullptr;
    ModelGetTexture(m_model, slot, &texture, nullptr);
    if (!texture) ModelGetTexture(m_model, slot = 1, &texture, nullptr);
    if (!texture) return;
    ModelBlitTexture(m_model, slot);
    if (colorId) {
        const ConstColorTint tint = ConstColorGetTint(colorId);
        GrTextureAdjustColor(texture, tint.brightness, tint.contrast, tint.hue, tint.saturation, tint.lightness);
    }
    HandleClose(texture);
}

void CGadget::ApplyTeamEmblem(uint32_t teamToken) {
    // Why: the match teams are kept on game maps only, and the token comes from the server.
    const uint32_t party = AvModMissionGetMap() == MISSION_MAP_GAME ? AvModMissionFindTeam(teamToken, 0) : 0;
    if (!party) {
        LogMsg(LOG_ERROR, "CGadget::ApplyTeamEmblem: gadget %u: team %u is not in the match; nothing changes",
               m_agentId, teamToken);
        return;
    }
    m_teamToken = teamToken;
    const uint32_t value = AvModMissionGetTeamValue(party);
    HGrTexture texture = nullptr;
    if (m_model) ModelGetTexture(m_model, 2, &texture, nullptr);
    if (!texture) {
        SetTint(value);
        return;
    }
    ModelBlitTexture(m_model, 2);
    const uint32_t* cape = AvModMissionGetTeamCape(party);
    if (cape) AvModCpsComposeEmblem(texture, cape, value);
    HandleClose(texture);
    if (!cape) SetTint(value); // slot 2 restored again, then tinted
}

void CGadget::SetHidden(bool on) {
    SetFlags(AV_GADGET_HIDDEN, on);
    if (!on) return;
    SetHighlighted(false);
    SetEmphasised(false);
}

} // namespace IAgentView

// ---- The API

void AvGadgetLaunch(uint32_t agent) {
    if (CGadget* view = AvGadgetFind(agent)) view->Launch();
}

void AvGadgetSetColor(uint32_t agent, uint32_t color) {
    if (CGadget* view = AvGadgetFindLogged(__func__, agent)) view->SetTint(color);
}

void AvGadgetSetTeam(uint32_t agent, uint32_t teamToken) {
    if (CGadget* view = AvGadgetFindLogged(__func__, agent)) view->ApplyTeamEmblem(teamToken);
}

void AvGadgetSetActive(uint32_t agent, uint32_t flags) {
    if (CGadget* view = AvGadgetFindLogged(__func__, agent)) view->Open(flags);
}

void AvGadgetSetIdle(uint32_t agent, uint32_t flags) {
    if (CGadget* view = AvGadgetFindLogged(__func__, agent)) view->Close(flags);
}

uint32_t AvGadgetGetValue(uint32_t agent) {
    const CGadget* view = AvGadgetFind(agent);
    if (!view) ASSERT_TEXT("ptr");
    return view->m_kindValue;
}

// The gadget module tells the marked state of gadgets without a view too.
void AvGadgetSetMarked(uint32_t agent, uint32_t marked) {
    if (CGadget* view = AvGadgetFind(agent)) view->SetHidden(marked != 0);
}

void AvGadgetQueueProjectile(uint32_t agent, const MathVec3& target, float seconds, uint32_t effect,
                             uint32_t source) {
    if (CGadget* view = AvGadgetFind(agent)) view->QueueProjectile(target, seconds, effect, source);
}

void AvGadgetQueueCallbackPoint(uint32_t agent, uint32_t key, uint32_t value) {
    if (CGadget* view = AvGadgetFind(agent)) view->QueueCallbackPoint(key, value);
}
