// PostProcTargets.h: the off-screen surfaces the full-screen passes draw with. They follow the back
// buffer's size and the device's recreate counter. The game thread.
#pragma once

#include "Engine/Services/PostProc/PostProcPassMath.h"

#include "Engine/Gr/Gr.h"

// Surface formats: colour without alpha, and the readable depth texture.
constexpr unsigned POSTPROC_FORMAT_XRGB8888 = 1;
constexpr unsigned POSTPROC_FORMAT_INTZ = 23;

struct PostRenderTargets {
    int failed;                         // a creation or test failed: nothing is made again until Init
    unsigned dims[2];                   // the back-buffer size the surfaces were made for
    HGrTexture surfaces[POST_SURFACES]; // slots 0 and 1 stay null: the device's own buffers
    int recreateCount;                  // the device's recreate counter when the set was last known good
    uint32_t surfaceFlags;              // bit n: slot n is wanted

    PostProcDims GetDims(unsigned index) const;
    // 1 when the surfaces are usable (made or re-made as needed), else 0.
    unsigned Update(HGrDevice device);
    // 1 when every colour surface can be bound; the default target is bound afterwards.
    unsigned Test(HGrDevice device);
    void Release();
};

// Wants the surfaces of request (bits 2-8), clears a past failure and brings the set up to date; the
// result of the update.
unsigned PostProcTargetsInit(HGrDevice device, uint32_t request);
// Re-validates or re-creates the surfaces for this frame; 1 when they are usable.
unsigned PostProcTargetsPrepare(HGrDevice device);
// The texture of a slot (null for 0 and 1 and for slots never made).
HGrTexture PostProcGetRenderTarget(unsigned slot);
void PostProcTargetsRelease();
const PostRenderTargets& PostProcGetTargets();
