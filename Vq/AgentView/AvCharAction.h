// AvCharAction.h: the character view's action queue: the action codes and records, the per-character
// triggers (their codes, masks and flush marks), the sequence target that binds effects to actions, and the
// global sequence list that orders deferred callbacks behind every character's earlier actions. The game
// thread.
#pragma once

#include "Base/Rtl/Types.h"
#include "Vq/AgentView/AvTrigger.h"

#include <cstdint>

namespace IAgentView {
class CChar;
}

// Action codes (the server's order of character actions).
enum : int32_t {
    AV_ACTION_ATTACK_BEGIN = 0,
    AV_ACTION_ATTACK_FOLLOW_UP = 1,
    AV_ACTION_ATTACK_END = 2,
    AV_ACTION_ATTACK = 3,
    AV_ACTION_EMOTE = 5,
    AV_ACTION_GESTURE = 6,
    AV_ACTION_INTENSITY = 7, // one-shot sequence with an intensity ghost
    AV_ACTION_GRADE = 8,     // one-shot sequence with a graded ghost
    AV_ACTION_EQUIP = 9,
    AV_ACTION_PROJECTILE = 11,
    AV_ACTION_CALLBACK_POINT = 12,
    AV_ACTION_PICK_UP = 13,
    AV_ACTION_COMPOSITE = 15,
    AV_ACTION_DEFERRED = 16, // a deferred callback: in the global sequence list only
    AV_ACTION_SKILL_BEGIN = 17,
    AV_ACTION_SKILL_FOLLOW_UP = 18,
    AV_ACTION_SKILL_FINISHED = 19,
    AV_ACTION_KNOCKED = 20, // handled at once, never queued
    AV_ACTION_SKILL_USE = 21,
    AV_ACTION_SKILL_RELEASE = 22,
    AV_ACTION_SKILL_INTERRUPTED = 23,
    AV_ACTION_CAST_TIME = 24,
    AV_ACTION_SKILL_ACTIVATION = 25,
    AV_ACTION_UNEQUIP = 27,
    AV_ACTION_CODES = 28,
};

// Trigger codes of a character view (CChar::AddTrigger).
enum : int32_t {
    AV_TRIGGER_LEAVE_ALERT = 1,
    AV_TRIGGER_HELD_PROP = 2,
    AV_TRIGGER_SEQUENCE_END = 3,
    AV_TRIGGER_ATTACK_START = 4, // second value packed: AvTriggerPackAttack
    AV_TRIGGER_CAST_START = 5,   // second value packed: AvTriggerPackSequence
    AV_TRIGGER_RELEASE = 6,
    AV_TRIGGER_SECOND_STRIKE = 7,
    AV_TRIGGER_IMPACT = 8,
    AV_TRIGGER_FIDGET = 9,
    AV_TRIGGER_FOOTSTEP = 10,
    AV_TRIGGER_HIT_FLASH_END = 13,
    AV_TRIGGER_CALLBACK_POINT = 14,
    AV_TRIGGER_PICK_UP = 16,
    AV_TRIGGER_SWING = 18,
    AV_TRIGGER_STANCE_END = 19,
    AV_TRIGGER_FADE_END = 21, // value: link object type, second value: its key
    AV_TRIGGER_CODES = 22,
};

// m_animFlags bits the action queue reads and sets.
constexpr uint32_t AV_ANIM_BUSY = 0x400;
// View flags (m_viewFlags) the action queue reads.
constexpr uint32_t AV_CHAR_DEATH_PENDING = 0x10000;

constexpr unsigned AV_ACTION_PAYLOAD = 6;
constexpr unsigned AV_ACTIONS_PER_CALL = 500;       // the rest waits for the next frame
constexpr double AV_ACTION_CONGESTION = 6;          // seconds busy before the queue is forced on
constexpr double AV_ACTION_CATCH_UP = 2;            // a head this old is worked off in one frame
constexpr double AV_ACTION_CATCH_UP_TO = 0.05;      // ... down to entries younger than this
constexpr double AV_SEQUENCE_CONGESTION = 5;        // the global list's oldest entry, in seconds
constexpr double AV_SEQUENCE_CONGESTION_AFTER = 30; // of the clock, before congestion is checked

typedef void (*FAvCharDeferred)();

// What a character view keeps in an action record's data (ActionChar::Data<AvActionData>()). The record's
// links: m_link in m_actionQueue or m_actionSidelineQueue, m_triggerLink in a trigger's actions, m_subLink
// in the global sequence list; m_effects holds the bound effects (EffectChar::m_link2).
struct AvActionData {
    uint32_t agentId;
    uint32_t reserved;
    double queued; // the agent-view clock when queued, seconds
    uint32_t payload[AV_ACTION_PAYLOAD];
    FAvCharDeferred function; // code 16
};
AvActionData* AvActionGetData(IAgentView::ActionChar* action);
// A payload word read as the float whose bits it holds.
float AvActionPayloadFloat(const IAgentView::ActionChar* action, unsigned index);
uint32_t AvFloatBits(float value);
// The head of what a character view keeps in an effect record's data (EffectChar::Data<AvEffectHead>()); the
// effect code's payload follows it. The record's links: m_link in the view's m_effectQueue, m_link2 in the
// bound action's m_effects.
struct AvEffectHead {
    uint32_t code;
    uint32_t agentId;
    IAgentView::ActionChar* action; // bound to; null when unbound
    uint32_t flags;                 // AV_EFFECT_KILLING_BLOW, AV_EFFECT_REACTION_SHOWN
    uint32_t payload[12];           // the code's words in the order of its queuing call (floats as bits)
};
enum : uint32_t {
    AV_EFFECT_DAMAGE = 2,
    AV_EFFECT_COMBO = 3,
    AV_EFFECT_LEVEL_UP = 6,
    AV_EFFECT_STAT_CHANGE = 11,
    AV_EFFECT_STAT_CAP = 12,
    AV_EFFECT_STAT_MAX = 14,
    AV_EFFECT_STAT_RATE = 15,
    AV_EFFECT_ENERGY = 16,
    AV_EFFECT_STATUS_SET = 17,
    AV_EFFECT_STATUS_CHANGE = 18,
    AV_EFFECT_KNOCK_DOWN = 19,
};
constexpr uint32_t AV_EFFECT_KILLING_BLOW = 0x10000, AV_EFFECT_REACTION_SHOWN = 0x20000;
constexpr uint32_t AV_STATUS_DEAD_BIT = 0x10; // a status change holding it kills
AvEffectHead* AvEffectGetHead(IAgentView::EffectChar* effect);
// A death (status change holding AV_STATUS_DEAD_BIT, its bits the first payload word) or a knock-down.
bool AvEffectIsFatal(IAgentView::EffectChar* effect);
// Binds effect to action (m_link2 into action's m_effects); AvActionUnbindEffect undoes it (an unbound
// effect is left alone).
void AvActionBindEffect(IAgentView::ActionChar* action, IAgentView::EffectChar* effect);
void AvActionUnbindEffect(IAgentView::EffectChar* effect);

// Per trigger code: the sequence event key a trigger of it is timed from, the m_animFlags bits set while one
// is pending, and whether a flush fires it (else it is discarded). Codes from AV_TRIGGER_CODES on: none.
struct AvTriggerCodeInfo {
    uint32_t eventKey;
    uint32_t mask;
    bool fireOnFlush;
};
const AvTriggerCodeInfo& AvTriggerGetCodeInfo(int32_t code);

// Packed second values of triggers 4 and 5.
uint32_t AvTriggerPackAttack(uint32_t sequenceIndex, uint32_t streakClass, bool transformed, uint32_t animation);
uint32_t AvTriggerPackSequence(uint32_t sequenceIndex, uint32_t animation, bool transformed);

// ---- Global state (from AvStartup to AvShutdown)
// The sequence target: {agent, action code} of the last action queued that accepts bound effects; agent 0:
// none. Effects queued next bind to the newest action of that code in the agent's queue.
void AvCharGetSequenceTarget(uint32_t* agent, int32_t* code);
void AvCharSetSequenceTarget(uint32_t agent, int32_t code);
// The effect's newest matching action of the sequence target, or null (no target, or no such action).
IAgentView::ActionChar* AvCharFindBindTarget();
// Marks the next attack or skill use queued for agent (which must have a character view) as a follow-up.
void AvCharMarkNextAction(uint32_t agent);
// Calls function at once when no action is pending anywhere; otherwise after every action queued before it
// has been released.
void AvCharDefer(FAvCharDeferred function);
// On the world character: the newest code-12 action with key gets its effects applied and is released.
void AvCharCompleteCallbackPoint(uint32_t key);
// Runs the deferred callbacks at the head of the global sequence list.
void AvCharRunDeferred();
// For views other than characters (gadgets): a pooled action of code for agentId with the clock's time, at
// the tail of the global sequence list (the caller links m_link into its own queue); its release unlinks it
// everywhere, frees it and runs the deferred callbacks it held back.
IAgentView::ActionChar* AvActionNewSequenced(int32_t code, uint32_t agentId);
void AvActionRelease(IAgentView::ActionChar* action);
// Frees the deferred entries and forgets the target (agent-view shut-down, after every view is gone).
void AvCharActionShutdown();
