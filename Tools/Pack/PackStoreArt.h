// PackStoreArt.h: the store's own art, drawn: its logo plaque, the stripe across its top and the translucent
// shade laid over its backdrop, so that the local run's store reads as a shop window.
#pragma once

#include "Tools/Pack/PackUiDrawn.h"

#include <cstdint>
#include <vector>

// The logo: a 512 x 128 plaque (a dark panel inside a gold border, its ends rounded) under the store's
// caption, which the client writes over it.
constexpr uint32_t PACK_STORE_LOGO = 134737;
constexpr unsigned PACK_STORE_LOGO_WIDTH = 512, PACK_STORE_LOGO_HEIGHT = 128;
constexpr uint32_t PACK_STORE_LOGO_FILL_ARGB = 0xE01C2436, PACK_STORE_LOGO_BORDER_ARGB = 0xFFD8B060;
// The top bar: 256 x 8, a dark band ending in a gold line (its rows from PACK_STORE_TOP_BAR_GOLD_ROW down),
// stretched across the store's width.
constexpr uint32_t PACK_STORE_TOP_BAR = 200563;
constexpr unsigned PACK_STORE_TOP_BAR_WIDTH = 256, PACK_STORE_TOP_BAR_HEIGHT = 8, PACK_STORE_TOP_BAR_GOLD_ROW = 5;
// The backdrop's shade: 64 x 256, a dark blue whose opacity grows from the top (rows 0) to the bottom.
constexpr uint32_t PACK_STORE_OVERLAY = 200556;
constexpr unsigned PACK_STORE_OVERLAY_WIDTH = 64, PACK_STORE_OVERLAY_HEIGHT = 256;
constexpr uint32_t PACK_STORE_OVERLAY_RGB = 0x0A1020;
constexpr uint32_t PACK_STORE_OVERLAY_TOP_ALPHA = 0x10, PACK_STORE_OVERLAY_BOTTOM_ALPHA = 0xC0;

// The three files, by file id ascending.
std::vector<PackUiDrawnFile> PackStoreArt();
