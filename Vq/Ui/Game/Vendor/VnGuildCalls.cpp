// VnGuildCalls.cpp: the guild pages' real calls into the guild and character modules.
#include "Vq/Ui/Game/Vendor/VnGuildLocal.h"

#include "Base/Rtl/Random.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Char/Cli/CharCliRequest.h"
#include "Vq/Guild/Cli/GuildCli.h"

namespace {

const VnGuildCalls* s_vnGuildTestCalls;

static_assert(VN_GUILD_CAPE_WORDS == GUILD_CAPE_VALUES);

bool VnGuildRealOwnCape(uint32_t* cape) {
    const uint32_t guild = GuildCliGetOwnGuildIndex();
    const GuildCape* own = guild ? GuildCliGetGuildCape(guild) : nullptr;
    if (!own) return false;
    for (unsigned i = 0; i < VN_GUILD_CAPE_WORDS; ++i) cape[i] = own->values[i];
    return true;
}

bool VnGuildRealSendTabard(uint32_t price, const uint32_t* cape) {
    // Why: the character module sends nothing without a controlled character and says nothing about it.
    if (!CharCliAgentGetControlled()) return false;
    CharCliTabard tabard = {};
    for (unsigned i = 0; i < 5; ++i) tabard.values[i] = (uint8_t)cape[i];
    tabard.value6 = (uint16_t)cape[5];
    tabard.value7 = (uint8_t)cape[6];
    CharCliTransactGuildTabard(price, tabard);
    return true;
}

// Why: the character module keeps no faction allegiance of the character yet; either faction is his.
uint32_t VnGuildRealAllegiance() {
    return 4;
}

const wchar* VnGuildRealAllianceLeaderName() {
    const uint32_t leader = GuildCliGetAllianceLeader();
    return leader ? GuildCliGetGuildName(leader) : nullptr;
}

bool VnGuildRealSendFaction(uint32_t faction) {
    // Why: the character module sends nothing without a controlled character and says nothing about it.
    if (!CharCliAgentGetControlled()) return false;
    CharCliTransactGuildFaction(0, (uint8_t)faction, VN_GUILD_DONATION);
    return true;
}

const wchar* VnGuildRealOwnGuildName() {
    const uint32_t guild = GuildCliGetOwnGuildIndex();
    return guild ? GuildCliGetGuildName(guild) : nullptr;
}

bool VnGuildRealSendService(uint32_t service, uint32_t price) {
    if (!CharCliAgentGetControlled()) return false;
    // Why: the message carries the price in its word and the service in its byte.
    CharCliTransactGuildService(price, (uint8_t)service, 0, nullptr);
    return true;
}

bool VnGuildRealSendRegister(uint32_t price, const wchar* name, const wchar* tag) {
    if (!CharCliAgentGetControlled()) return false;
    CharCliTransactGuildRegister(price, name, tag);
    return true;
}

} // namespace

VnGuildCalls VnGuildDefaultCalls() {
    return {GuildCliGetOwnGuildIndex,
            GuildCliGetOwnRank,
            VnGuildRealOwnCape,
            VnGuildRealSendTabard,
            RandomUnsigned,
            VnGuildRealAllegiance,
            GuildCliGetAllianceFaction,
            VnGuildRealAllianceLeaderName,
            VnGuildRealSendFaction,
            VnGuildRealOwnGuildName,
            VnGuildRealSendService,
            VnGuildRealSendRegister};
}

void VnGuildSetCallsForTest(const VnGuildCalls* calls) {
    s_vnGuildTestCalls = calls;
}

const VnGuildCalls& VnGuildCallsGet() {
    static const VnGuildCalls s_real = VnGuildDefaultCalls();
    return s_vnGuildTestCalls ? *s_vnGuildTestCalls : s_real;
}
