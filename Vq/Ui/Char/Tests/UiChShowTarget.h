// UiChShowTarget.h: what the selector's capture tests look at: a card's render target drawn over the whole
// screen of the headless device, its 0..1 as a card maps it, and read back.
#pragma once

#include "Engine/Gr/GrProcGeo.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Gles3/Tests/GlHeadless.h"

inline GlPicture UiChShowTarget(GlHeadless& gl, HGrTexture target) {
    const uint32_t op = 0, layer = 384;
    HGrMaterial material = GrMaterialCreate(1, &target, &op, &layer, nullptr, nullptr, 384, 0);
    const MathRect rect = {-1, -1, 1, 1};
    HGrModel quad = GrBuildModelRect(&rect, 0, 1, material);
    for (unsigned t : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW, GR_TRANSFORM_WORLD}) GrTransformSetIdentity(t);
    GrTransformOrthoOffCenter(GR_TRANSFORM_PROJECTION, &rect, 1);
    GrModelSetTransform(quad, 0);
    GrModelSetCamera(quad);
    gl.Clear(0xFF000000);
    gl.Draw(1, &quad);
    GlPicture picture = gl.Capture();
    HandleClose(quad);
    HandleClose(material);
    return picture;
}
