// InvAccountLocal.h: what the account storage window, the material storage page and the all-bags window ask
// of the modules beyond the item places' table (InvLocal.h): the account's chapters and bought storage pages,
// the storage bag count, the gold move, the crafting elements, the preferences they read. One table tests
// replace. The game thread.
#pragma once

#include <cstdint>

struct InvAccountCalls {
    uint32_t (*chapterMask)();                            // chapters open to the account (bit n: chapter n)
    uint32_t (*boughtPages)();                            // total of account counter 100
    uint32_t (*storageBagCount)();                        // storage bags of the account
    bool (*moveGold)(uint32_t carried, uint32_t storage); // game message 124; true when it went out
    // An element's flags and place; false for an element past the table.
    bool (*element)(uint32_t element, uint32_t* flags, uint32_t* place);
    uint32_t (*itemElement)(uint32_t item); // property 592; 41 (none) when unknown
    bool (*prefFlag)(uint32_t pref);
};
InvAccountCalls InvAccountDefaultCalls();
// Replaces the table; null restores the real calls.
void InvAccountSetCallsForTest(const InvAccountCalls* calls);
const InvAccountCalls& InvAccountCallsGet();
