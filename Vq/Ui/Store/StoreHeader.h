// StoreHeader.h: the store's fixed header art: the logo (its plaque under the store's caption; a click on it
// asks for the start page) and the stripe across the store's top. Game thread only.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr uint32_t STORE_LOGO_ART = 134737;    // 512 x 128
constexpr uint32_t STORE_TOP_BAR_ART = 200563; // 256 x 8
enum : uint32_t {
    STORE_TEXT_LOGO = 33141,
    STORE_LOGO_NOTIFY_CLICK = 7,
    STORE_LOGO_CHILD_CAPTION = 0,
};
constexpr MathVec2 STORE_LOGO_SIZE = {512, 128};
constexpr float STORE_TOP_BAR_HEIGHT = 8;

// The logo: the plaque at 512 x 128 with the caption (text 33141 in text style 7) centred on it; measures
// 512 x 128. A left press anywhere on it notifies the parent with 7.
int32_t StoreLogoProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The top bar: the stripe stretched over the frame's whole client; it takes no mouse input. Measures its
// available width by 8.
int32_t StoreTopBarProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// Places the logo (at the top left, below the top bar) and the top bar (across the top) in a store frame of
// width by height; either may be 0 (not made yet).
void StoreHeaderLayout(uint32_t logo, uint32_t topBar, float width, float height);
