// VnGuildLocal.h: what the guild pages ask of the guild and character modules, as one table that tests
// replace. The game thread.
#pragma once

#include <cstdint>

constexpr unsigned VN_GUILD_CAPE_WORDS = 7;

struct VnGuildCalls {
    uint32_t (*ownGuild)(); // the own guild's index; 0 outside a guild
    uint32_t (*ownRank)();  // 0..5
    // The own guild's cape (VN_GUILD_CAPE_WORDS words) into cape: false when it has none yet.
    bool (*ownCape)(uint32_t* cape);
    // Game message 56 with the price and the cape: true when it went out; false while the character module
    // refuses it (no controlled character, or one in its blocked state).
    bool (*sendTabard)(uint32_t price, const uint32_t* cape);
    uint32_t (*random)();
};
VnGuildCalls VnGuildDefaultCalls();
// Replaces the table; null restores the real calls.
void VnGuildSetCallsForTest(const VnGuildCalls* calls);
const VnGuildCalls& VnGuildCallsGet();
