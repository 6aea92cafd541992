// AvFilter.cpp: the agent filter of a character view: which characters an enumeration mask selects (by
// player, class, marker and allegiance, then by death), and the weight some masks give.
#include "Vq/AgentView/AvChar.h"

#include "Vq/AgentView/AvManager.h"

using namespace IAgentView;

namespace {

// Bits of a filter mask.
constexpr uint32_t FILTER_PLAYERS = 0x100;
constexpr uint32_t FILTER_NPC_CLASS = 0x20;
constexpr uint32_t FILTER_MARKED = 0x4;
constexpr uint32_t FILTER_DEAD_ANY = 0x1F800;        // the six "no dead of allegiance n" bits
constexpr uint32_t FILTER_DEAD_FIRST = 0x800;        // ... from allegiance 1 upward
constexpr uint32_t FILTER_ALIVE_FIRST = 0x40000;     // the six "no living of allegiance n" bits
constexpr uint32_t FILTER_NO_STATUS_4_DEAD = 0x20000; // no dead showing status 0x4
constexpr uint32_t FILTER_NOT_FOCUS = 0x2000000;
constexpr uint32_t FILTER_WEIGH_DEAD = 0x4000000;
constexpr uint32_t FILTER_WEIGH_6 = 0x8000000;

// Class flags.
constexpr uint32_t FILTER_CLASS_NEVER_SELECTED = 0x10000;
constexpr uint32_t FILTER_CLASS_SELECTABLE_DEAD = 0x8;
constexpr uint32_t FILTER_CLASS_NPC = 0x10;

constexpr uint32_t FILTER_STATUS_4 = 0x4;
constexpr uint32_t FILTER_ALLEGIANCES = 6;
constexpr uint32_t FILTER_ALLEGIANCE_WEIGHED = 6; // FILTER_WEIGH_6

// The type-field bit of each allegiance 1..6 (AV_VIEW_CHAR is their union).
constexpr uint32_t FILTER_ALLEGIANCE_BITS[FILTER_ALLEGIANCES] = {0x1, 0x2, 0x8, 0x10, 0x40, 0x80};
static_assert((0x1 | 0x2 | 0x8 | 0x10 | 0x40 | 0x80) == AV_VIEW_CHAR);

} // namespace

namespace IAgentView {

uint32_t CChar::Filter(uint32_t mask, unsigned* weight) {
    *weight = 0;
    const uint32_t classFlags = GetClassFlags();
    if (classFlags & FILTER_CLASS_NEVER_SELECTED) return 0;
    // Allegiance 1..6 as an index; another value has no bits.
    const uint32_t index = m_allegiance >= 1 && m_allegiance <= FILTER_ALLEGIANCES ? m_allegiance - 1u : FILTER_ALLEGIANCES;
    const uint32_t allegianceBit = index < FILTER_ALLEGIANCES ? FILTER_ALLEGIANCE_BITS[index] : 0;
    const bool selected = ((mask & FILTER_PLAYERS) && m_playerId) ||
                          ((mask & FILTER_NPC_CLASS) && (classFlags & FILTER_CLASS_NPC)) ||
                          ((mask & FILTER_MARKED) && (m_viewFlags & AV_CHAR_MARKER)) ||
                          ((mask & m_type) && (mask & allegianceBit));
    if (!selected) return 0;
    if (m_viewFlags & AV_CHAR_DEAD) {
        if (!(classFlags & FILTER_CLASS_SELECTABLE_DEAD)) return 0;
        if ((mask & FILTER_DEAD_ANY) && index < FILTER_ALLEGIANCES && (mask & (FILTER_DEAD_FIRST << index))) return 0;
        if ((m_dataVisible.status & FILTER_STATUS_4) && (mask & FILTER_NO_STATUS_4_DEAD)) return 0;
        if (mask & FILTER_WEIGH_DEAD) *weight = 1;
    } else if (index < FILTER_ALLEGIANCES && (mask & (FILTER_ALIVE_FIRST << index))) {
        return 0;
    }
    if ((mask & FILTER_NOT_FOCUS) && m_agentId == AvManagerGetFocusAgent()) return 0;
    if ((mask & FILTER_WEIGH_6) && m_allegiance == FILTER_ALLEGIANCE_WEIGHED) *weight = 1;
    return 1;
}

} // namespace IAgentView
