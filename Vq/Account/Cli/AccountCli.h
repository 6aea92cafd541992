// AccountCli.h: the account client: what the game server says about the player's account as a whole, as
// opposed to the character: numbered account counters, running account timers with their countdown
// warnings, the account flag bits, the unlocked PvP item upgrades with their data words and the unlocked
// skills. State in property-context slot 10 (PROP_SLOT_ACCOUNT); the game thread. The interface learns of
// every change through UI messages (Vq/UiMsg/UiMsg.h). With no account state in the current property context
// every getter answers "none" and every handler drops its message.
#pragma once

#include "Base/Rtl/BitArray.h"
#include "Base/Rtl/Types.h"
#include "Net/Msg/Msg.h"

#include "Vq/Account/AcctCliTemplate.h"
#include "Vq/Item/Cli/ItemCli.h"

#include <cstdint>

// The leading timer's type when no timer runs.
constexpr uint32_t ACCOUNT_TIMER_TYPE_NONE = 10;
// The countdown warnings, seconds, by warning bit j.
constexpr unsigned ACCOUNT_TIMER_WARNINGS = 6;
inline constexpr uint32_t ACCOUNT_TIMER_WARNING_SECONDS[ACCOUNT_TIMER_WARNINGS] = {2700, 1800, 600,
                                                                                   300,  60,   30};

// Bit 0 of the unlock flags: a complete item unlock list has arrived.
constexpr uint32_t ACCOUNT_UNLOCK_FLAG_LOADED = 0x1;

// UI_MSG_ITEM_UNLOCK_SET: a newly announced item unlock, with the text the item module built for it from the
// unlock record's default data words.
struct AccountCliUiUnlock {
    uint32_t unlockIndex;
    const wchar* name;        // the item module's texts; valid during the broadcast (null when it built none)
    const wchar* description;
    uint32_t iconFileId; // the unlock record's first field
};
// UI_MSG_ACCOUNT_TEXT: a text from the game server.
struct AccountCliUiText {
    const wchar* text; // terminated; valid during the broadcast
};

// ---- Counters and timers (AcctCliApi.cpp)

// Empties the counters, the pending item unlock list and the timers; the live unlock lists, the flag and
// skill bits stay. The mission module calls it when the client leaves a game server.
void AccountCliReset();
uint32_t AccountCliGetCounterTotal(uint32_t counterId);     // 0 when the id is absent
uint32_t AccountCliGetCounterAvailable(uint32_t counterId); // total - used when used < total, else 0
uint32_t AccountCliGetTimerType(); // the leading timer's type; ACCOUNT_TIMER_TYPE_NONE without one

// ---- Unlocks (AcctCliUnlock.cpp)

// The name and description of PvP unlock unlockIndex (below ITEM_PVP_UNLOCK_COUNT) as the item module builds
// them from the account's data words for it, or from the unlock record's default words when the account does
// not own it; flags are the item texts' flags. *name and *description (the item module's, valid until its
// next build) are set, null when nothing was built; the name is returned too. An index out of range is an
// Error, with both null.
const wchar* AccountCliGetUnlockText(uint32_t unlockIndex, uint32_t flags, const wchar** name,
                                     const wchar** description);
// The bit arrays the windows read, valid until the next account message (null with no state): bit i set when
// the account owns item unlock i / skill i.
const TBitArray* AccountCliGetUnlockedItems();
const TBitArray* AccountCliGetUnlockedSkills();
bool AccountCliUnlocksAreLoaded(); // a complete item unlock list has arrived

// ---- Message table

// The receive rows of server messages 15 to 29, in ACCOUNT_SRV_MSGS's order (Vq/Account/Cli/AccountCliMsg.h);
// every handler returns 1.
extern const MsgRecvDesc ACCOUNT_SRV_RECV[];
extern const unsigned ACCOUNT_SRV_RECV_COUNT;

// The skill and equipment template store of the account state (Vq/Account/AcctCliTemplate.h's operations take
// it); null without account state. Its templates end with the state.
AcctCliTemplateStore* AccountCliGetTemplates();
