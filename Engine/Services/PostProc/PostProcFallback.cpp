// PostProcFallback.cpp: the bloom imitation drawn when post-processing cannot run.
#include "Engine/Services/PostProc/PostProcFallback.h"

#include "Engine/Services/PostProc/PostProc.h"

#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrProcGeo.h"

namespace {

// A frame-buffer operation that scales the scene by twice the quad's colour.
constexpr uint32_t kOperation = 14;
constexpr uint32_t kLayerFlags = 26;
constexpr uint32_t kQuadMaterialFlags = 0x3E0;
constexpr uint32_t kSortOrder = 15;

// Shared by all frames: each use recolours this one model, so two entries in a list would both
// show the latest colour.
HGrModel s_bloomQuad;

HGrModel MakeBloomQuad() {
    const uint32_t white = 0xFFFFFFFF;
    HGrTexture texture = GrTextureCreateColor(&white);
    HGrMaterial material = GrMaterialCreate(1, &texture, &kOperation, &kLayerFlags, nullptr, nullptr,
                                            kQuadMaterialFlags, kSortOrder);
    const MathRect screen = {0.0f, 0.0f, 1.0f, 1.0f};
    HGrModel quad = GrBuildModelRect(&screen, 0.0f, 1, material);
    HandleClose(material);
    HandleClose(texture);
    // Overwrites the current world, view and projection transforms and does not restore them. This
    // happens only when the quad is made, not on each use.
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformOrthoOffCenter(GR_TRANSFORM_PROJECTION, &screen, 1.0f);
    GrModelSetCamera(quad);
    GrModelSetTransform(quad, 0);
    return quad;
}

} // namespace

void PostProcAddFallbackBloom(TArray<HGrModel>* scene, float bloom, uint32_t addSmooth) {
    if (!s_bloomQuad) s_bloomQuad = MakeBloomQuad();
    const uint32_t g = PostProcFallbackGrey(bloom, addSmooth);
    // The grey fills all four channels, alpha included: 191 becomes 0xBFBFBFBF, which scales the
    // scene by about 1.5.
    const uint32_t colour = g << 24 | g << 16 | g << 8 | g;
    GrModelSetColor(s_bloomQuad, &colour);
    scene->Add(s_bloomQuad);
}

void PostProcReleaseFallback() {
    HandleCloseIfValid(s_bloomQuad);
    // PostProcAddFallbackBloom makes a quad only when this is null; otherwise it would add a
    // closed handle to the scene.
    s_bloomQuad = nullptr;
}
