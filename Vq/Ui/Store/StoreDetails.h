// StoreDetails.h: the product details panel of the store's product page: one store entry's description
// with its pictures embedded, its badges, and for skill products a picture and the button that opens the
// list of skills the product unlocks. It follows the cart and re-localisation so that it shows the entry of
// the account's store region. Also the badge tile it shows. Game thread only.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

enum : uint32_t {
    STORE_DETAILS_CHILD_PICTURE = 0,
    STORE_DETAILS_CHILD_BADGE_A = 1,
    STORE_DETAILS_CHILD_BADGE_B = 2,
    STORE_DETAILS_CHILD_TEXT = 3,
    STORE_DETAILS_CHILD_SKILL_BUTTON = 4,
    STORE_DETAILS_CHILD_SKILL_LIST = 5,
};
enum : uint32_t {
    STORE_DETAILS_MSG_SHOW = 85,     // wparam: the store entry to show
    STORE_DETAILS_MSG_GET_VIEW = 86, // result: StoreDetailsView*
};
constexpr uint32_t STORE_DETAILS_NONE = UINT32_MAX; // no entry shown yet

// What the panel shows, for tests.
struct StoreDetailsView {
    uint32_t entry;     // STORE_DETAILS_NONE before the first
    uint32_t resident;  // bit i: content file i of the entry is resident
    float textureOffset; // the shared horizontal offset of kind 1 pictures
};

// The URL a description link opens (0: none): link 1 by the account's territory (URL 49 in territory 2,
// else 48), links 2 and 3 by the shown entry.
uint32_t StoreDetailsLinkUrl(uint32_t entry, uint32_t link, uint32_t territory);

// The panel; no create parameter.
int32_t StoreDetailsProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// A 128 x 128 badge with its text: create parameter nonzero text 80522, else 88096.
int32_t StoreBadgeTileProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
