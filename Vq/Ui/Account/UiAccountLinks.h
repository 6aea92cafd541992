// UiAccountLinks.h: what the account screens answer for the UI services: the texts of their link (id 42).
// A stand-in until the account screens are built: it records the call and answers nothing. The game thread.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdint>

// The link's coded text (theirs, valid until the next call) and value; both left as the caller set them
// when the screens have none.
void UiAccountGetLinkTexts(uint32_t linkId, const wchar** text, uint32_t* value);
