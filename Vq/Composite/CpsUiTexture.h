// CpsUiTexture.h: pictures of composite items and models for the user interface: a model file's UI picture
// (archive stream 1, its mask stream 12, or chunk 4003 of a model file on disk), dyed like the item. The
// game thread.
#pragma once

#include "Engine/Gr/Gr.h"

#include <cstdint>

// Fixed pictures shown in place of a missing one: the texture and its mask.
constexpr uint32_t CPS_UI_MISSING_TEXTURE_ID = 54560, CPS_UI_MISSING_MASK_ID = 54561;
constexpr uint32_t CPS_UI_TEXTURE_FLAGS = 0x70;

// The picture (a new texture the caller closes) of file id, or of composite item id with ITEM_FLAG_COMPOSITE
// in itemFlags (its geometry for the controlled player's sex), dyed with (dyeColor, itemFlags, dyeByte)
// unless the dye is the default. A composite without geometry gives a white 4 x 4 texture, a model without
// a picture the fixed pictures; each with an Error line.
HGrTexture LoadUiTexture(uint32_t id, uint32_t itemFlags, uint32_t dyeColor, uint32_t dyeByte);
// The picture of path into *texture (not null) with textureFlags, and, from an archive path, its mask into
// *mask (may be null) with maskFlags. An archive path takes streams 1 and 12 (the model engine makes them
// when it can); a disk path a model file's chunk 4003. Both outputs stay null when there is no picture.
void UiImageLoad(const wchar* path, HGrTexture* texture, uint32_t textureFlags, HGrTexture* mask,
                 uint32_t maskFlags);
