// Space.h: the process-wide cache of scratch blocks: memory lent out briefly and often in similar sizes.
#pragma once

#include "Base/Rtl/Types.h"

// Blocks of up to this many bytes are kept when given back and lent out again; larger ones are freed.
constexpr unsigned SPACE_MAX_KEPT_BYTES = 0x10000;

// A block of at least bytes (> 0) bytes, any thread; never null (running out of memory ends the process).
// A request of up to SPACE_MAX_KEPT_BYTES gets the largest free block, grown when it is too small, so it may
// be much larger than asked. With zero nonzero the first bytes bytes are cleared.
void* SpaceAlloc(unsigned bytes, int zero);

// Gives back a block that SpaceAlloc lent out, any thread. Any other pointer, or a block given back twice,
// asserts. Every block must be given back before the process exits ("spaceReleased").
void SpaceFree(void* data);
