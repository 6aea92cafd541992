// StoreBanner.h: the promotion banners of the store's start page: a wide picture chosen by the banner's
// kind between two edge pictures, a title and a subtitle placed by the kind, and for some kinds a buy
// button. A click tells the parent the kind. Game thread only.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

enum : uint32_t {
    STORE_BANNER_CHILD_PICTURE = 0,
    STORE_BANNER_CHILD_BUY = 1,
    STORE_BANNER_CHILD_LEFT = 2,
    STORE_BANNER_CHILD_RIGHT = 3,
    STORE_BANNER_CHILD_TITLE = 4,
    STORE_BANNER_CHILD_SUBTITLE = 5,
};
constexpr uint32_t STORE_BANNER_NOTIFY_CLICK = 7; // wparam: the kind
constexpr uint32_t STORE_BANNER_KINDS = 23;       // 0..22; kinds above show empty texts and a buy button
constexpr uint32_t STORE_BANNER_TITLE_COLOUR = 0xFFFFFFFF;
constexpr uint32_t STORE_BANNER_GOLD_COLOUR = 0xFFFFB900;

// What a banner of a kind shows; a text id of 0 is no text.
struct StoreBannerLook {
    uint32_t art;      // the picture's content file, 0 none
    uint32_t title;
    uint32_t subtitle;
    uint32_t subtitleColour;
    int32_t subtitleStyle;
    bool texts;        // kinds 0 and 1 have no title, subtitle or button at all
    bool buy;
};
StoreBannerLook StoreBannerGetLook(uint32_t kind);

// The text block of a kind as fractions of the picture width w and height: block width g, right offset e,
// height fraction f. Kinds 0 and 1 (no text) and kinds above 22 give all 0.
struct StoreBannerBlock {
    float g, e, f;
};
StoreBannerBlock StoreBannerGetBlock(uint32_t kind, float w);

// The banner; create parameter = the kind.
int32_t StoreBannerProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// Its buy button: text 80950 over a nine-part art frame that lights while the mouse is over it.
int32_t StoreBannerBuyProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
