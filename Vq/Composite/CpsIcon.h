// CpsIcon.h: the icon textures of items, PvP items and PvP unlocks, built by the composite module from an
// item's icon file, flags and dye. Each call returns a new texture (one reference, the caller's). The game
// thread.
#pragma once

#include "Engine/Gr/Gr.h"

#include <cstdint>

// The icon of item itemId (not 0, asserted "itemId").
HGrTexture CpsGetItemIcon(uint32_t itemId);
// The icon of a PvP unlock from its record's icon file and item flags.
HGrTexture CpsGetUnlockIcon(uint32_t iconFileId, uint32_t itemFlags);
// The icon of a PvP item from its record's icon file, item flags, the dye value and the record's variant.
HGrTexture CpsGetPvpItemIcon(uint32_t iconFileId, uint32_t itemFlags, uint32_t dyeValue, uint32_t variant);
