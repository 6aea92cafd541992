// PostProcFallback.h: the bloom imitation drawn when post-processing cannot run: one screen quad whose grey
// brightens the scene (128 leaves it unchanged). The game thread.
#pragma once

#include "Engine/Gr/Gr.h"

#include "Base/Rtl/Array.h"

// Appends the quad, in the grey of bloom and the bloom mode, to the scene models (made on first use; the
// list holds no reference of its own).
void PostProcAddFallbackBloom(TArray<HGrModel>* scene, float bloom, uint32_t addSmooth);
// Closes the quad; the next use makes it again.
void PostProcReleaseFallback();
