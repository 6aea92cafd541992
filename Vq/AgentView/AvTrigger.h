// AvTrigger.h: the agent view's timed triggers and the pooled action and effect records of character views.
// A trigger fires after a delay on the agent view's own clock, into the OnTrigger operation of an agent's
// view or into a callback; it may carry a list of actions, which are freed with it. Module globals from
// AvStartup (the clock restarts at 0) to AvShutdown. The game thread.
#pragma once

#include "Base/Rtl/List.h"
#include "Base/Rtl/PriQ.h"

#include <cstdint>
#include <type_traits>

namespace IAgentView {
class CTrigger;
}

// Trigger types the ghosts handle; the character view owns the other values.
enum : int32_t {
    TRIGGER_TYPE_GHOST_DESTROY_FINAL = 11,
    TRIGGER_TYPE_GHOST_DESTROY_START = 12,
    TRIGGER_TYPE_SEQUENCE_CHANGE = 17,
};
// The action a sequence-change trigger carries: play the animation id stored in the action's data (word 0).
constexpr int32_t ACTION_GHOST_CHANGE_SEQUENCE = 28;

typedef void (*FAvTriggerProc)(IAgentView::CTrigger* trigger);

namespace IAgentView {

// Bytes of an action's or an effect's own data: the character view lays its records for each code over
// them (Data<T>()).
constexpr unsigned AV_ACTION_DATA_BYTES = 96, AV_EFFECT_DATA_BYTES = 96;

// A character view's action. The three links belong to the character view's lists (m_link: its queue;
// m_triggerLink: the action list of the trigger that carries it; m_subLink: the sub-list of another action);
// m_subList holds further actions through their m_subLink.
struct EffectChar;
struct ActionChar {
    int32_t code;
    TLink<ActionChar> m_link;
    TLink<ActionChar> m_triggerLink;
    TLink<ActionChar> m_subLink;
    TList<ActionChar> m_subList;
    // The effects bound to the action (through EffectChar::m_link2); the character view's action queue
    // sets the offset and empties it before the action is freed.
    TList<EffectChar> m_effects;
    alignas(8) unsigned char m_data[AV_ACTION_DATA_BYTES];

    template <class T> T* Data() {
        static_assert(sizeof(T) <= AV_ACTION_DATA_BYTES && alignof(T) <= 8 && std::is_trivially_copyable_v<T>);
        return reinterpret_cast<T*>(m_data);
    }
    uint32_t& AnimationId() { return *Data<uint32_t>(); } // of ACTION_GHOST_CHANGE_SEQUENCE
};

// A character view's effect: two links into the character view's lists and the effect's data.
struct EffectChar {
    TLink<EffectChar> m_link;
    TLink<EffectChar> m_link2;
    alignas(8) unsigned char m_data[AV_EFFECT_DATA_BYTES];

    template <class T> T* Data() {
        static_assert(sizeof(T) <= AV_EFFECT_DATA_BYTES && alignof(T) <= 8 && std::is_trivially_copyable_v<T>);
        return reinterpret_cast<T*>(m_data);
    }
};

// A pending trigger. Made only by AvTriggerCreate / AvTriggerCreateForAgent and freed by the queue (after
// it fired, by AvTriggerRelease or at shut-down); never deleted by its users.
class CTrigger {
public:
    CTrigger();
    ~CTrigger(); // frees its actions
    CTrigger(const CTrigger&) = delete;
    CTrigger& operator=(const CTrigger&) = delete;

    int32_t GetType() const { return m_type; }

    CPriority m_priority;          // the queue's record: the fire time's ordered bits
    float m_fireTime = 0;          // seconds on the trigger clock
    TLink<CTrigger> m_ownerLink;   // in one owner's list (a ghost's or a character view's): OwnerList()
    uint32_t m_agentId = 0;        // nonzero: delivered to this agent's view
    uint32_t m_firing = 0;         // set while being delivered
    int32_t m_type = 0;
    FAvTriggerProc m_callback = nullptr; // with agent id 0; may be null
    uintptr_t m_data = 0;                // the creator's datum (the ghost of a ghost trigger)
    void* m_object = nullptr;            // the creator's second datum
    TList<ActionChar> m_actions;         // through ActionChar::m_triggerLink; freed with the trigger
};

} // namespace IAgentView

// Why: the records hold intrusive lists, which makes them non-standard-layout for the language although none
// has a virtual base, so the offsets of their members are fixed.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
inline constexpr unsigned_ptr AV_TRIGGER_PRIORITY_OFFSET = offsetof(IAgentView::CTrigger, m_priority);
inline constexpr unsigned_ptr AV_TRIGGER_OWNER_LINK_OFFSET = offsetof(IAgentView::CTrigger, m_ownerLink);
inline constexpr unsigned_ptr AV_ACTION_LINK_OFFSET = offsetof(IAgentView::ActionChar, m_link);
inline constexpr unsigned_ptr AV_ACTION_TRIGGER_LINK_OFFSET = offsetof(IAgentView::ActionChar, m_triggerLink);
inline constexpr unsigned_ptr AV_ACTION_SUB_LINK_OFFSET = offsetof(IAgentView::ActionChar, m_subLink);
inline constexpr unsigned_ptr AV_EFFECT_LINK_OFFSET = offsetof(IAgentView::EffectChar, m_link);
inline constexpr unsigned_ptr AV_EFFECT_LINK2_OFFSET = offsetof(IAgentView::EffectChar, m_link2);
#pragma GCC diagnostic pop

// An empty owner list of triggers (through CTrigger::m_ownerLink).
inline void AvTriggerInitOwnerList(TList<IAgentView::CTrigger>* list) {
    list->SetLinkOffset(AV_TRIGGER_OWNER_LINK_OFFSET);
}

// ---- Triggers
// Fire time = (float)clock + delay, queued at once. A delay that is not a number is logged at Error and taken
// as 0; +infinity never fires. For the agent's view's OnTrigger / for callback (agent id 0).
IAgentView::CTrigger* AvTriggerCreateForAgent(int32_t type, float delay, uintptr_t data, void* object,
                                              uint32_t agentId);
IAgentView::CTrigger* AvTriggerCreate(int32_t type, float delay, uintptr_t data, void* object,
                                      FAvTriggerProc callback);
// Delivers the trigger now and frees it.
void AvTriggerFireNow(IAgentView::CTrigger* trigger);
// Cancels: detaches it, and frees it unless it is being delivered (the delivery frees it then).
void AvTriggerRelease(IAgentView::CTrigger* trigger);
// Out of the queue and out of its owner's list (each only when in it).
void AvTriggerDetach(IAgentView::CTrigger* trigger);
// Adds to the clock, then fires every trigger whose fire time is not after it, earliest first (triggers
// created while firing fire in the same call when already due).
void AvTriggerAdvance(double elapsedSeconds);
void AvTriggerResetClock();
double AvTriggerGetClock();
unsigned AvTriggerQueueCount();
// Frees every queued trigger, the pool and the queue.
void AvTriggerShutdown();

// ---- Action and effect records (pooled)
IAgentView::ActionChar* AvActionCharNew(); // code 0, links and sub-list empty, data zeroed
// Unlinks every member of its sub-list and its own three links; back to the pool.
void AvActionCharDelete(IAgentView::ActionChar* action);
IAgentView::EffectChar* AvEffectCharNew(); // links empty, data zeroed
void AvEffectCharDelete(IAgentView::EffectChar* effect);
// Records handed out and not deleted: a test's count of leaks.
unsigned AvCharRecordLiveCount();
// Frees both pools (shut-down; records still handed out become invalid).
void AvCharRecordPoolsClear();
