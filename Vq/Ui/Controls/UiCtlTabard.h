// UiCtlTabard.h: guild tabard images: the control that shows a guild's tabard, and the cache through which
// every control showing the same tabard shares one entry and one material. The game thread.
#pragma once

#include "Vq/Composite/CpsApi.h"

#include "Base/Rtl/Hash.h"
#include "Base/Rtl/IdMgr.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

// The control's message: msg a const UiCtlTabardSet*.
constexpr unsigned UI_CTL_TABARD_MSG_SET = 85;
struct UiCtlTabardSet {
    uint32_t value;       // 0 for the player's own guild
    const uint32_t* cape; // CPS_TABARD_CAPE_WORDS words, or null: the default look
};

// Styles of the control's frame.
enum : uint32_t {
    UI_CTL_TABARD_STYLE_OWN_GUILD = 0x1000, // follows the player's own guild
    UI_CTL_TABARD_STYLE_REDUCED = 0x2000,   // composed at the reduced resolution
    UI_CTL_TABARD_STYLE_OVERLAY = 0x4000,   // with the overlay texture
};

// The frame procedure; the create parameter is a const UiCtlTabardSet* or null. The tabard is drawn 1:2
// (width to height), centred, and measures at most 64 x 128.
int32_t UiCtlTabardProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// ---- The cache ----

// Description flags.
enum : uint32_t {
    UI_TABARD_FLAG_NO_CAPE = 0x1,
    UI_TABARD_FLAG_REDUCED = 0x2,
    UI_TABARD_FLAG_OVERLAY = 0x4,
};
// A tabard: equal descriptions (all 36 bytes) share one entry.
struct UiTabardDesc {
    uint32_t value;
    uint32_t flags;
    uint32_t cape[CPS_TABARD_CAPE_WORDS]; // zero when absent
};
static_assert(sizeof(UiTabardDesc) == 36, "a tabard description is 36 bytes, hashed whole");

struct UiTabardEntry {
    UiTabardDesc desc;
    CHashLink hashLink;
    unsigned m_refCount = 0;
    uint32_t tabardId = 0;
    HGrMaterial material = nullptr; // built on the first draw
};

class UiTabardCache {
public:
    UiTabardCache();
    ~UiTabardCache();
    UiTabardCache(const UiTabardCache&) = delete;
    UiTabardCache& operator=(const UiTabardCache&) = delete;

    // The id of desc's entry (made when new) with one more reference.
    uint32_t Acquire(const UiTabardDesc& desc);
    // The entry of an id in use; asserts "m_idMgr.Validate(tabardId)" for any other.
    UiTabardEntry* Get(uint32_t tabardId) const;
    // One reference less; at none the entry goes with its material and its id is free for reuse.
    void Release(uint32_t tabardId);
    unsigned EntryCount() const; // entries alive

private:
    THashTable<UiTabardEntry> m_hash;
    TIdMgr<UiTabardEntry> m_idMgr;
};
// The one cache of the process.
UiTabardCache& UiTabardGetCache();
