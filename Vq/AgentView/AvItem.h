// AvItem.h: the view of an item lying on the ground (type 1024, AvItem.cpp) and the view of a gadget (type
// 512, AvGadget.cpp), and the item lists they share: the items awaiting a dropper's reveal, the pick-ups being
// shown and the items gadgets dropped. The game thread, from AvStartup to AvShutdown.
#pragma once

#include "Base/Rtl/List.h"
#include "Vq/AgentView/AvAgent.h"
#include "Vq/AgentView/AvTrigger.h"

#include <cstdint>

// Flags of the item and gadget views beside the base's (CAgent::m_flags).
enum : uint32_t {
    AV_ITEM_SHOWN = 0x8000,     // an item draws nothing until set
    AV_ITEM_PICKING = 0x10000,  // a pick-up is being shown; the API's removal waits for it
    AV_GADGET_OPEN = 0x8000,    // the gadget shows its open animation
    AV_GADGET_HIDDEN = 0x20000, // never passes a filter
};

// Content files of the item view.
constexpr uint32_t AV_ITEM_GLOW_FILE = 23098;
constexpr uint32_t AV_ITEM_REVEAL_FILE = 84584;
constexpr uint32_t AV_ITEM_IDLE_SEQUENCE = 0x303E5306;
constexpr uint32_t AV_ITEM_REVEAL_LINK = 36543;
constexpr uint32_t AV_ITEM_DATA_RESERVED = 0x8; // item data flag: reserved for its owner
constexpr uint32_t AV_ITEM_DATA_NO_GLOW = 0x2000;
constexpr uint32_t AV_ITEM_DATA_COMPOSITE = 0x4;
// The UI message of a pick-up the focus agent finished: {item id}.
constexpr unsigned AV_MSG_ITEM_PICKED_UP = 0x100000F6;
// The filter bit that refuses items reserved for a living agent other than the focus.
constexpr uint32_t AV_FILTER_TAKEABLE = 0x1000000;

// Trigger types of the item and gadget views.
enum : int32_t {
    AV_GADGET_TRIGGER_OPEN = 0,       // carries AV_GADGET_SEQ_OPEN
    AV_GADGET_TRIGGER_CALLBACK = 14,  // completes the world character's callback points
    AV_GADGET_TRIGGER_LAUNCH = 15,    // launches the queued projectiles
    AV_ITEM_TRIGGER_REVEAL_END = 20,
};

// Model sequence ids of a gadget's animations, and the point projectiles leave from.
constexpr uint32_t AV_GADGET_SEQ_OPEN = 0x35E6AE29;
constexpr uint32_t AV_GADGET_SEQ_CLOSED = 0x36F05E31;
constexpr uint32_t AV_GADGET_SEQ_LAUNCH = 0x6EBF21C4;
constexpr uint32_t AV_GADGET_LAUNCH_POINT = 34894;
constexpr uint32_t AV_GADGET_EVENT_EXECUTE = 1; // the sequence event a launch and an opening fire at
constexpr unsigned AV_GADGET_NAME_CHARS = 64;     // a name tag shows at most this much of a gadget's name

// The drop and pick-up sound files of an item type (the pick-up sound only for types that have a drop sound).
struct AvItemSounds {
    uint32_t drop, pickUp;
};
AvItemSounds AvItemGetSounds(uint32_t itemType);

namespace IAgentView {

class CItem : public CAgent {
public:
    // Builds the model; an item awaiting its dropper's reveal stays hidden until Reveal.
    CItem(uint32_t agentId, uint32_t itemId);
    ~CItem() override;

    int GetRingStyle(bool highlighted, AvRingStyle* style) override;
    void GetNameTag(AvNameTag* first, AvNameTag* second) override;
    void Update(float elapsed) override; // nothing while a pick-up is shown
    unsigned HitTest(const MathVec3& origin, const MathVec3& direction, float* distance) override;
    unsigned Render(bool notVisible, float elapsed, TArray<HGrModel>* models) override;
    uint32_t Filter(uint32_t mask, unsigned* priority) override;
    void OnTrigger(CTrigger* trigger) override;

    void Rebuild();                 // the model again (the item's data changed)
    void SetOwner(uint32_t owner);  // 0: anyone
    void Reveal(bool effect);       // shown; with effect the reveal model plays first
    void RefreshReserved();         // AV_FLAG_RESERVED from the item's data and the owner
    void QueuePickUp(uint32_t picker);
    void RemoveUnlessPicking();     // removes (deletes) the view unless a pick-up is shown

    uint32_t m_owner = 0; // the agent the item is reserved for; 0: anyone
    uint32_t m_itemId;
    HModel m_revealModel = nullptr;
    HModel m_glowModel = nullptr;

private:
    void BuildModel();
    void FinishAppearance(); // glow, drop sound, reserved flag
    bool MayBeTaken() const; // no living owner, or the owner is the focus agent
};

// The gadget view: the kind's model, its open, closed and launch animations, and the projectiles and callback
// points the server times on it (AvGadget.cpp).
class CGadget : public CAgent {
public:
    CGadget(uint32_t agentId, uint32_t gadgetKind); // a kind the gadget module lacks: no model (logged)
    ~CGadget() override;

    int GetRingStyle(bool highlighted, AvRingStyle* style) override;
    void GetNameTag(AvNameTag* first, AvNameTag* second) override;
    void Flush() override;
    unsigned Render(bool notVisible, float elapsed, TArray<HGrModel>* models) override;
    uint32_t Filter(uint32_t mask, unsigned* priority) override;
    void OnTrigger(CTrigger* trigger) override;

    // Flags 8: play once; 2 (open) / 4 (close): do not restart.
    void Open(uint32_t flags);
    void Close(uint32_t flags);
    // Plays the launch sequence; trigger 15 launches the queued projectiles at its execute event.
    void Launch();
    // A projectile to {x, y, plane} in seconds of effect's model; it lands the callback points queued after it.
    void QueueProjectile(const MathVec3& target, float seconds, uint32_t effect, uint32_t source);
    void QueueCallbackPoint(uint32_t key, uint32_t value);
    void SetTint(uint32_t colorId);            // 0: the file's own colours
    void ApplyTeamEmblem(uint32_t teamToken);  // the match team's emblem or colour
    void SetHidden(bool on);

    bool IsOpen() const { return (m_flags & AV_GADGET_OPEN) != 0; }
    bool IsHidden() const { return (m_flags & AV_GADGET_HIDDEN) != 0; }

    uint32_t m_value;          // index into the gadget module's kind table
    uint32_t m_kindValue = 0;  // the kind's value (its flags): bits 0x2 and 0x4 let filters find it
    uint32_t m_color = 0;      // the colour id last applied; 0: the file's own
    uint32_t m_teamToken = 0;  // the match team last applied; 0: none
    uint32_t m_animFlags = 0;  // the flags of the last opening or closing
    wchar m_tagText[AV_GADGET_NAME_CHARS + 4] = {}; // the name as the literal of a coded text
    TList<ActionChar> m_actionQueue;  // through ActionChar::m_link
    TList<CTrigger> m_triggerList;    // through CTrigger::m_ownerLink

private:
    CTrigger* AddTrigger(int32_t type, float delay);
    CTrigger* FindTrigger(int32_t type) const; // a pending one of type in the list
    ActionChar* QueueAction(int32_t code);
    void ReleaseAction(ActionChar* action);
    void LaunchProjectile(ActionChar* action, CTrigger** landing);
};

} // namespace IAgentView

// ---- The item lists (AvItem.cpp)
// The item agent awaits its dropper's reveal (AvItemDrop).
void AvItemAwaitReveal(uint32_t itemAgent);
// The pair joins the gadgets' drop list; the gadget's open trigger reveals its items.
void AvGadgetAddDrop(uint32_t itemAgent, uint32_t gadgetAgent);
// Reveals (with the effect) every item the gadget dropped and forgets the pairs.
void AvGadgetRevealDrops(uint32_t gadgetAgent);
// The item view's Reveal with the effect when the agent has an item view (a dropper died or opened).
void AvItemReveal(uint32_t itemAgent);
// Finishes the pick-ups the character shows (its pick-up trigger): the items go, with their sound and UI
// message when the picker is the focus agent.
void AvItemCompletePickUps(uint32_t picker);
// Empties the lists (the agent view's shut-down).
void AvItemListsShutdown();
