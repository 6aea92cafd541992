// VnGuildLocal.h: what the guild pages ask of the guild and character modules, as one table that tests
// replace. The game thread.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdint>

constexpr unsigned VN_GUILD_CAPE_WORDS = 7;
constexpr uint32_t VN_GUILD_DONATION = 5000; // the faction points one donation gives

struct VnGuildCalls {
    uint32_t (*ownGuild)(); // the own guild's index; 0 outside a guild
    uint32_t (*ownRank)();  // 0..5
    // The own guild's cape (VN_GUILD_CAPE_WORDS words) into cape: false when it has none yet.
    bool (*ownCape)(uint32_t* cape);
    // Game message 56 with the price and the cape: true when it went out; false while the character module
    // refuses it (no controlled character, or one in its blocked state).
    bool (*sendTabard)(uint32_t price, const uint32_t* cape);
    uint32_t (*random)();
    // ---- Faction donation
    uint32_t (*allegiance)(); // the character's faction allegiance: 0, 1, or 4 for either
    // The alliance's faction (4 when unknown) and points.
    void (*allianceFaction)(uint32_t* faction, uint32_t* points);
    const wchar* (*allianceLeaderName)(); // the alliance's leading guild's name; null when unknown
    // Game message 53 donating 5000 points of the faction: true when it went out; false while the character
    // module refuses it.
    bool (*sendFaction)(uint32_t faction);
    // ---- Registration and services
    const wchar* (*ownGuildName)(); // null outside a guild
    // Game message 52 buying the service, and 54 founding a guild: true when it went out.
    bool (*sendService)(uint32_t service, uint32_t price);
    bool (*sendRegister)(uint32_t price, const wchar* name, const wchar* tag);
};
VnGuildCalls VnGuildDefaultCalls();
// Replaces the table; null restores the real calls.
void VnGuildSetCallsForTest(const VnGuildCalls* calls);
const VnGuildCalls& VnGuildCallsGet();
