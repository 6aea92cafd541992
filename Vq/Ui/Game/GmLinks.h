// GmLinks.h: what the game windows answer for the UI services: the texts of a link by its id. A stand-in
// until the skill, attribute, item and build windows are built: it records the call and answers nothing.
// The game thread.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdint>

// The link's coded text (theirs, valid until the next call) and value; both left as the caller set them
// when the windows have none.
void GmGetLinkTexts(uint32_t linkId, const wchar** text, uint32_t* value);
