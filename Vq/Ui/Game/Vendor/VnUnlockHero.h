// VnUnlockHero.h: the hero unlock page (`VnUnlockHeroProc`, service 14): the heroes the account can have in a
// list with a preview, the selected hero's price in reward points (stat 11) and the unlock button, which
// sends game message 59 with 0x0E000000 | hero and waits for the vendor outcome. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Vq/Ui/Game/Vendor/VnHeroPreview.h"

#include <cstdint>

enum : uint32_t {
    VN_UNLOCK_HERO_CHILD_INTRO = 0,
    VN_UNLOCK_HERO_CHILD_POINTS = 1,
    VN_UNLOCK_HERO_CHILD_PRICE = 2,
    VN_UNLOCK_HERO_CHILD_LIST = 3,
    VN_UNLOCK_HERO_CHILD_UNLOCK = 4,
    VN_UNLOCK_HERO_CHILD_CLOSE = 5,
    VN_UNLOCK_HERO_CHILD_MESSAGE = 6, // the failure box
};
constexpr uint32_t VN_UNLOCK_HERO_REQUEST_TAG = 0x0E000000; // or-ed to the hero id of game message 59
constexpr uint32_t VN_UNLOCK_HERO_COLOR_POINTS = 0xFFFFEAB8, VN_UNLOCK_HERO_COLOR_NORMAL = 0xFFF0F0F0,
                   VN_UNLOCK_HERO_COLOR_UNAFFORDABLE = 0xFFFC423B, VN_UNLOCK_HERO_COLOR_UNLOCKED = 0xFFA0A0A0;

// The hero list (child 3).
enum : unsigned {
    VN_UNLOCK_HERO_LIST_MSG_ADD = 85,           // msg: const VnHeroDef* (cost and flags as the entry starts)
    VN_UNLOCK_HERO_LIST_MSG_GET = 86,           // msg: the hero id; result: VnHeroDef* (required)
    VN_UNLOCK_HERO_LIST_MSG_MARK_UNLOCKED = 87, // msg: the hero id
};
enum : unsigned {
    VN_UNLOCK_HERO_LIST_NOTIFY_DOUBLE_CLICK = 7,
    VN_UNLOCK_HERO_LIST_NOTIFY_SELECTION = 8, // wparam: the hero id, 0 for none
};
enum : uint32_t { VN_UNLOCK_HERO_LIST_CHILD_PREVIEW = 0, VN_UNLOCK_HERO_LIST_CHILD_VIEW = 1 };
// An entry (list item, code = hero id).
enum : uint32_t { VN_UNLOCK_HERO_ENTRY_CHILD_NAME = 0, VN_UNLOCK_HERO_ENTRY_CHILD_PRICE = 2,
                  VN_UNLOCK_HERO_ENTRY_CHILD_SELECTION = 3 };
constexpr uint32_t VN_HERO_FLAG_UNLOCKED = 0x2;

// A hero as an entry holds it; the first four words are the preview's record.
struct VnHeroDef {
    VnHeroRecord record;
    uint32_t cost;
    uint32_t flags; // VN_HERO_FLAG_UNLOCKED
};
static_assert(sizeof(VnHeroDef) == 24);

int32_t VnUnlockHeroProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t VnUnlockHeroListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t VnUnlockHeroEntryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
