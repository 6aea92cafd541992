// GmCtlItemImageLocal.h: what the item image asks of the modules around it (item records and quantities,
// the PvP tables, composites, icon textures, flag preference 88, the archive), as one table that tests
// replace. The game thread.
#pragma once

#include "Engine/Gr/Gr.h"

#include <cstdint>

struct GmCtlItemImageCalls {
    // The icon file id and tint flags of an item of a kind; false when the item, entry or kind is unknown.
    // composite: the entry's composite flag (4), whose file id is a composite to resolve.
    bool (*iconRecord)(uint32_t type, uint32_t itemId, uint32_t* fileId, uint32_t* tintFlags, bool* composite);
    uint32_t (*compositeGeometry)(uint32_t compositeId);
    uint32_t (*quantity)(uint32_t itemId); // 0 for an item the module does not hold
    // A new reference to the kind's icon texture; null when none can be made.
    HGrTexture (*iconTexture)(uint32_t type, uint32_t itemId, uint32_t variant);
    uint32_t (*tintPreference)(); // flag preference 88
    uint32_t (*fileExists)(uint32_t fileId);
};
GmCtlItemImageCalls GmCtlItemImageDefaultCalls();
// Replaces the table; null restores the real calls.
void GmCtlItemImageSetCallsForTest(const GmCtlItemImageCalls* calls);
const GmCtlItemImageCalls& GmCtlItemImageCallsGet();
