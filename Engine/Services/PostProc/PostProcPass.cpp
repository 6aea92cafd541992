// PostProcPass.cpp: the full-screen passes: the screen quad and distortion grid, the cache of one-submodel
// pass models, the binding of surfaces, and one routine per pass.
#include "Engine/Services/PostProc/PostProcPass.h"

#include "Engine/Services/PostProc/PostProcMaterials.h"
#include "Engine/Services/PostProc/PostProcTargets.h"

#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"

namespace {

// Draws full-screen effects by sampling one or two surfaces and covering another with a quad or
// grid. A pass routine usually turns its parameters into four-float shader constants, takes its
// slot's model from GetPassModel, binds the destination, draws and flushes. Two pieces of static
// state link the calls: s_passes keeps the last model of a slot, and s_active records the bound
// surfaces so that repeated binds are skipped. PostProcInit must run before the passes because it
// fills s_constants. Within a frame the order is PostProcPrepareTargets, scene and passes, then
// PostProcEndPasses.
constexpr uint32_t kMaterialFlags = 0x3E0;
constexpr uint32_t kDrawPass = 1;
constexpr uint32_t kClearDepthFlag = 2;

// The shader constants the pass materials read, looked up once.
enum EConstant : unsigned {
    // The order must match kConstantNames, because PostProcInit fills s_constants by index.
    // C_PROJ_INV0 to C_PROJ_INV3 must also stay consecutive: PostProcPassSsao reaches them as
    // C_PROJ_INV0 + row.
    C_BLOOM_AMOUNT,
    C_BLOOM_DIMS_INV,
    C_BLUR_PARAMS,
    C_DISTORT_AFT,
    C_MOTION_BLUR,
    C_SATURATION,
    C_SCREEN_DIMS_INV,
    C_SCREEN_VIEWPORT,
    C_TINT_COLOR,
    C_TINT_COLOR_COMP,
    C_TRANSFER_AMOUNT,
    C_PROJ_INV0,
    C_PROJ_INV1,
    C_PROJ_INV2,
    C_PROJ_INV3,
    C_PROJ_SCALE,
    C_SSAO_PARAMS,
    CONSTANTS,
};
const char* const kConstantNames[CONSTANTS] = {
    "BloomAmount",        "BloomDimsInv",  "BlurParams",     "DistortAFT",        "MotionBlur",
    "PostProcSaturation", "ScreenDimsInv", "ScreenViewport", "PostProcTintColor", "PostProcTintColorComp",
    "TransferAmount",     "ProjInv0",      "ProjInv1",       "ProjInv2",          "ProjInv3",
    "ProjScale",          "SsaoParams"};

// Cache slots of the pass models.
enum EPassSlot : unsigned {
    // Values index s_passes, so they must stay below POSTPROC_PASS_SLOTS. The four bloom
    // composites share slot 0 and the three downsample materials share slot 8; going from one to
    // another swaps the material inside the slot's one model.
    SLOT_COMPOSITE = 0,
    SLOT_DISTORT = 1,
    SLOT_BLUR_H = 2,
    SLOT_BLUR_V = 3,
    SLOT_COPY = 6,
    SLOT_DOWNSAMPLE = 8,
    SLOT_UPSAMPLE = 9,
    SLOT_FXAA = 10,
    SLOT_MOTION_BLUR = 12,
    SLOT_APPLY_AO = 14,
    SLOT_SSAO = 15,
};

// Everything but model is the cache key that GetPassModel compares. The texture handles are kept
// for that comparison and are not closed here; textures[1] is null for a pass with one texture.
struct PassModel {
    unsigned material; // EPostProcMaterial: the image the model draws with
    HGrModel model;
    bool useGrid;
    HGrTexture textures[2];
};

// A separate bound flag is needed because a null target is a real binding, the back buffer, and
// could not also mean that nothing is bound.
struct Binding {
    bool bound;
    HGrTexture target; // null: the back buffer
    HGrTexture depth;  // null: none or the device's depth buffer
};

HGrGeoset s_quad, s_grid;
PassModel s_passes[POSTPROC_PASS_SLOTS];
unsigned s_constants[CONSTANTS];
Binding s_active;

// Two triangles, 0-1-2 and 2-1-3, share the edge between corners 1 and 2 and cover the unit
// square. The arrays are static, so no adopt flag is passed: the geoset must not take ownership of
// them.
HGrGeoset MakeQuad() {
    static const float kVertices[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    static const uint16_t kIndices[] = {0, 1, 2, 2, 1, 3};
    return GrGeosetCreate(4, GR_FVF_POSITION, kVertices, 6, kIndices, 0);
}

// The geoset takes both blocks.
HGrGeoset MakeGrid() {
    float* vertices = static_cast<float*>(MEM_ALLOC(POSTPROC_GRID_VERTICES * 3 * sizeof(float)));
    uint16_t* indices = static_cast<uint16_t*>(MEM_ALLOC(POSTPROC_GRID_INDICES * sizeof(uint16_t)));
    PostProcBuildGridGeometry(vertices, indices);
    return GrGeosetCreate(POSTPROC_GRID_VERTICES, GR_FVF_POSITION, vertices, POSTPROC_GRID_INDICES, indices,
                          GR_GEOSET_ADOPT_INDICES | GR_GEOSET_ADOPT_VERTICES);
}

void ReleasePassModels() {
    for (PassModel& pass : s_passes) {
        HandleCloseIfValid(pass.model);
        // Blanking the whole entry also drops the remembered texture handles, so a stale key
        // cannot match a surface made later.
        pass = PassModel{};
    }
}

// The slot's model drawing material m over textures; a new material only when the material, the geoset
// or a texture changed.
HGrModel GetPassModel(unsigned slot, unsigned m, unsigned texCount, const HGrTexture* textures,
                      bool useGrid) {
    // Geosets are made on first need. The grid does not exist until the first distortion pass asks
    // for it.
    if (!useGrid && !s_quad) s_quad = MakeQuad();
    if (useGrid && !s_grid) s_grid = MakeGrid();
    if (!texCount) ASSERT_TEXT("texCount");
    const PostProcMaterialImage& image = PostProcGetMaterialImage(m);
    PassModel& pass = s_passes[slot];
    // The model is tested first because a blank slot has material 0, which equals
    // POSTPROC_MATERIAL_COPY. The second texture counts only when the pass has two. A slot
    // remembers one combination, so alternating between two sources makes a new material at each
    // change.
    if (pass.model && pass.material == m && pass.useGrid == useGrid && pass.textures[0] == textures[0] &&
        (texCount < 2 || pass.textures[1] == textures[1]))
        return pass.model;
    HGrMaterial material =
        GrMaterialCreateFromMemory(image.bytes, image.data, texCount, textures, 0, nullptr, kMaterialFlags);
    HGrGeoset geoset = useGrid ? s_grid : s_quad;
    // An existing model stays and takes the new material, so the transform and camera set in the
    // other branch are needed once per model.
    if (pass.model) {
        GrModelSetMaterial(pass.model, material);
        if (pass.useGrid != useGrid) GrModelSetSubmodelGeoset(pass.model, 0, geoset);
    } else {
        pass.model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
        // This overwrites the current world, view and projection transforms. It happens when a
        // slot makes its first model, so a caller that needs the scene's transforms must read them
        // before asking for a model.
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrModelSetTransform(pass.model, 0);
        GrModelSetCamera(pass.model);
    }
    // The model goes on drawing with the material; this closes the handle made above, which would
    // otherwise leak at every change of material.
    HandleClose(material);
    pass.material = m;
    pass.useGrid = useGrid;
    pass.textures[0] = textures[0];
    pass.textures[1] = texCount > 1 ? textures[1] : nullptr;
    return pass.model;
}

PostProcDims Dims(unsigned slot) {
    return PostProcGetTargets().GetDims(slot);
}

void SetDimsInv(HGrDevice device, unsigned constant, unsigned slot) {
    float value[4];
    PostProcDimsInv(Dims(slot), value);
    GrDeviceSetConstant(device, s_constants[constant], value);
}

void Set(HGrDevice device, unsigned constant, const float* value) {
    GrDeviceSetConstant(device, s_constants[constant], value);
}

// A pass draws into dest alone: the back buffer keeps its depth buffer, a surface gets none.
void BindPassTarget(HGrDevice device, unsigned dest) {
    const HGrTexture target = PostProcGetRenderTarget(dest);
    // A target last bound together with a depth texture does not match and is bound again without
    // it.
    if (s_active.bound && s_active.target == target && !s_active.depth) return;
    // Flushing before the switch keeps draws issued so far on the surface they were meant for.
    GrDeviceFlush(device);
    GrDeviceSetRenderTarget(device, target, dest == POST_SURFACE_BACK_BUFFER, nullptr);
    s_active = Binding{true, target, nullptr};
}

void Draw(HGrDevice device, unsigned dest, HGrModel model) {
    BindPassTarget(device, dest);
    GrDeviceDrawModels(device, 1, &model, kDrawPass);
    // Passes reuse the same constants, C_SCREEN_DIMS_INV for one, so the draw is flushed before
    // the next pass can overwrite them.
    GrDeviceFlush(device);
}

void DrawPass(HGrDevice device, unsigned slot, unsigned m, unsigned source, unsigned dest) {
    const HGrTexture texture = PostProcGetRenderTarget(source);
    Draw(device, dest, GetPassModel(slot, m, 1, &texture, false));
}

// The step size comes from the source, the surface being sampled, not from dest. Horizontal and
// vertical blurs use separate slots, so a pair that goes from A to B and back to A can reuse both
// models on the next frame.
void Blur(HGrDevice device, unsigned slot, unsigned m, unsigned source, unsigned dest, float scale) {
    float params[4];
    PostProcBlurParams(Dims(source), scale, params);
    Set(device, C_BLUR_PARAMS, params);
    DrawPass(device, slot, m, source, dest);
}

// Scene and bloom may differ in size, so each gets its own inverse dimensions. The amount is
// encoded on the way: 0 reaches the shader as 0.008 and 1 as 0.988.
void SetCompositeConstants(HGrDevice device, unsigned scene, unsigned bloom, float amount) {
    SetDimsInv(device, C_SCREEN_DIMS_INV, scene);
    SetDimsInv(device, C_BLOOM_DIMS_INV, bloom);
    float value[4];
    PostProcBloomAmount(amount, value);
    Set(device, C_BLOOM_AMOUNT, value);
}

// Uploads the saturation before value is reused for the tint colour; swapping those steps would
// send the wrong numbers.
void SetTintConstants(HGrDevice device, float tintAmount, float saturation, const float* tintColour) {
    float value[4], complement[4];
    PostProcSaturation(saturation, value);
    Set(device, C_SATURATION, value);
    PostProcTintColour(tintColour, tintAmount, value, complement);
    Set(device, C_TINT_COLOR, value);
    Set(device, C_TINT_COLOR_COMP, complement);
}

void DrawComposite(HGrDevice device, unsigned slot, unsigned m, unsigned scene, unsigned bloom,
                   unsigned dest) {
    // The order is fixed: scene first, bloom second, as the material samples its textures in
    // order. The grid is chosen for the distortion slot alone; the other composites draw the quad.
    const HGrTexture textures[2] = {PostProcGetRenderTarget(scene), PostProcGetRenderTarget(bloom)};
    Draw(device, dest, GetPassModel(slot, m, 2, textures, slot == SLOT_DISTORT));
}

// One level of the pyramid, drawn into the bottom-left part of dest that the level needs.
void DrawPyramidLevel(HGrDevice device, unsigned slot, unsigned m, unsigned source, unsigned dest,
                      const float* sourceRect, const float* destRect) {
    Set(device, C_SCREEN_VIEWPORT, sourceRect);
    SetDimsInv(device, C_SCREEN_DIMS_INV, source);
    const HGrTexture texture = PostProcGetRenderTarget(source);
    const HGrModel model = GetPassModel(slot, m, 1, &texture, false);
    BindPassTarget(device, dest);
    const MathRect viewport = {destRect[0], destRect[1], destRect[2], destRect[3]};
    // The viewport is set after the target is bound and put back to the full surface after the
    // draw. Without the reset, the next pass would fill just this level's corner.
    GrDeviceSetViewport(device, &viewport);
    GrDeviceDrawModels(device, 1, &model, kDrawPass);
    const MathRect full = {0.0f, 0.0f, 1.0f, 1.0f};
    GrDeviceSetViewport(device, &full);
    GrDeviceFlush(device);
}

} // namespace

// May be called again: an existing quad is kept, while the surfaces are requested and the
// constants looked up anew. The lookup runs even when the surfaces are not usable.
unsigned PostProcInit(HGrDevice device, uint32_t request) {
    if (!s_quad) s_quad = MakeQuad();
    const unsigned usable = PostProcTargetsInit(device, request);
    for (unsigned i = 0; i < CONSTANTS; ++i) s_constants[i] = GrMatConstFind(kConstantNames[i]);
    return usable;
}

void PostProcRelease() {
    HandleCloseIfValid(s_quad);
    HandleCloseIfValid(s_grid);
    s_quad = s_grid = nullptr;
    // The pass models go before the surfaces because their materials hold them.
    ReleasePassModels();
    PostProcTargetsRelease();
}

unsigned PostProcPrepareTargets(HGrDevice device) {
    // A binding still recorded here means PostProcEndPasses did not run, and the surfaces could be
    // remade while one of them is the render target.
    if (s_active.bound) ASSERT_TEXT("!s_activeRenderTarget");
    const unsigned usable = PostProcTargetsPrepare(device);
    // Why: the pass materials hold the surfaces; released with them, their memory really goes, and no
    // later surface can be mistaken for one of them.
    if (PostProcGetTargets().failed) ReleasePassModels();
    return usable;
}

void PostProcBeginScene(HGrDevice device, unsigned target, unsigned depthSlot, uint32_t clearFlags,
                        uint32_t colour) {
    const HGrTexture texture = PostProcGetRenderTarget(target);
    const HGrTexture depth = PostProcGetRenderTarget(depthSlot);
    if (!(s_active.bound && s_active.target == texture && s_active.depth == depth)) {
        GrDeviceFlush(device);
        const bool withDepth = clearFlags & kClearDepthFlag;
        GrDeviceSetRenderTarget(device, texture, withDepth || target == POST_SURFACE_BACK_BUFFER,
                                withDepth ? depth : nullptr);
        s_active = Binding{true, texture, depth};
    }
    // The clear stands outside the test, so beginning again on surfaces already bound still clears
    // them.
    GrDeviceClear(device, clearFlags, &colour);
}

void PostProcDrawModels(HGrDevice device, unsigned target, unsigned depthSlot, unsigned count,
                        const HGrModel* models, uint32_t flags) {
    const HGrTexture texture = PostProcGetRenderTarget(target);
    const HGrTexture depth = PostProcGetRenderTarget(depthSlot);
    if (!(s_active.bound && s_active.target == texture && s_active.depth == depth)) {
        GrDeviceFlush(device);
        GrDeviceSetRenderTarget(device, texture, 1, depth);
        s_active = Binding{true, texture, depth};
    }
    // An empty list still binds the target above; just the draw is skipped. Unlike Draw, nothing
    // is flushed here, so the models can stay queued until a later flush.
    if (count) GrDeviceDrawModels(device, count, models, flags);
}

void PostProcEndPasses(HGrDevice device) {
    // With nothing bound there is nothing to undo, so a second call has no effect. Clearing
    // s_active below is what PostProcPrepareTargets checks on the next frame.
    if (!s_active.bound) return;
    GrDeviceSetRenderTarget(device, nullptr, 1, nullptr);
    s_active = Binding{};
}

void PostProcPassCopy(HGrDevice device, unsigned source, unsigned dest) {
    if (source == POST_SURFACE_BACK_BUFFER_DEPTH) ASSERT_TEXT("source != POST_SURFACE_BACK_BUFFER_DEPTH");
    // The back buffer is copied by the device instead of being sampled by a material. That copy
    // does not scale, so a 1280x720 back buffer and a 640x360 dest trip the assertion. Copies from
    // other surfaces go through a drawn pass and have no size check.
    if (source == POST_SURFACE_BACK_BUFFER) {
        const PostProcDims from = Dims(source), to = Dims(dest);
        if (from.width != to.width || from.height != to.height)
            ASSERT_TEXT("s_renderTargets.GetDims(source) == s_renderTargets.GetDims(dest)");
        GrDeviceFlush(device);
        GrDeviceCopyBackBuffer(device, PostProcGetRenderTarget(dest));
        return;
    }
    SetDimsInv(device, C_SCREEN_DIMS_INV, source);
    DrawPass(device, SLOT_COPY, POSTPROC_MATERIAL_COPY, source, dest);
}

void PostProcPassBlurH(HGrDevice device, unsigned source, unsigned dest, float scale) {
    Blur(device, SLOT_BLUR_H, POSTPROC_MATERIAL_BLUR_H, source, dest, scale);
}

void PostProcPassBlurV(HGrDevice device, unsigned source, unsigned dest, float scale) {
    Blur(device, SLOT_BLUR_V, POSTPROC_MATERIAL_BLUR_V, source, dest, scale);
}

void PostProcPassDownsample4(HGrDevice device, unsigned source, unsigned dest) {
    SetDimsInv(device, C_SCREEN_DIMS_INV, source);
    DrawPass(device, SLOT_DOWNSAMPLE, POSTPROC_MATERIAL_DOWNSAMPLE4, source, dest);
}

void PostProcPassBloom(HGrDevice device, unsigned scene, unsigned bloom, unsigned dest, float amount) {
    SetCompositeConstants(device, scene, bloom, amount);
    DrawComposite(device, SLOT_COMPOSITE, POSTPROC_MATERIAL_BLOOM, scene, bloom, dest);
}

void PostProcPassBloomScreen(HGrDevice device, unsigned scene, unsigned bloom, unsigned dest, float amount) {
    SetCompositeConstants(device, scene, bloom, amount);
    DrawComposite(device, SLOT_COMPOSITE, POSTPROC_MATERIAL_BLOOM_SCREEN, scene, bloom, dest);
}

void PostProcPassBloomSaturate(HGrDevice device, unsigned scene, unsigned bloom, unsigned dest, float amount,
                               float saturation) {
    SetCompositeConstants(device, scene, bloom, amount);
    float value[4];
    PostProcSaturation(saturation, value);
    Set(device, C_SATURATION, value);
    DrawComposite(device, SLOT_COMPOSITE, POSTPROC_MATERIAL_BLOOM_SATURATE, scene, bloom, dest);
}

void PostProcPassBloomTint(HGrDevice device, unsigned scene, unsigned bloom, unsigned dest, float amount,
                           float tintAmount, float saturation, const float* tintColour) {
    SetCompositeConstants(device, scene, bloom, amount);
    SetTintConstants(device, tintAmount, saturation, tintColour);
    DrawComposite(device, SLOT_COMPOSITE, POSTPROC_MATERIAL_BLOOM_TINT, scene, bloom, dest);
}

void PostProcPassDistort(HGrDevice device, unsigned scene, unsigned bloom, unsigned dest, float amount,
                         float tintAmount, float saturation, const float* tintColour, float amplitude,
                         float frequency, float phase) {
    // Takes the same constants as the tint composite and adds the wave parameters, so a change to
    // SetTintConstants affects both passes.
    SetCompositeConstants(device, scene, bloom, amount);
    SetTintConstants(device, tintAmount, saturation, tintColour);
    float value[4];
    PostProcDistortParams(amplitude, frequency, phase, value);
    Set(device, C_DISTORT_AFT, value);
    DrawComposite(device, SLOT_DISTORT, POSTPROC_MATERIAL_DISTORT, scene, bloom, dest);
}

void PostProcPassMotionBlur(HGrDevice device, unsigned source, unsigned dest, float amount, float zoom) {
    SetDimsInv(device, C_SCREEN_DIMS_INV, source);
    float value[4];
    PostProcMotionBlurParams(amount, zoom, value);
    Set(device, C_MOTION_BLUR, value);
    DrawPass(device, SLOT_MOTION_BLUR, POSTPROC_MATERIAL_MOTION_BLUR, source, dest);
}

void PostProcPassFxaa(HGrDevice device, unsigned source, unsigned dest) {
    SetDimsInv(device, C_SCREEN_DIMS_INV, source);
    DrawPass(device, SLOT_FXAA, POSTPROC_MATERIAL_FXAA, source, dest);
}

void PostProcPassHdDownsample(HGrDevice device, unsigned source, unsigned dest, unsigned usedWidth,
                              unsigned usedHeight, bool first) {
    float sourceRect[4], destRect[4];
    PostProcHdSourceViewport(Dims(source), usedWidth, usedHeight, sourceRect);
    PostProcHdDownViewport(Dims(dest), usedWidth, usedHeight, destRect);
    // Both pyramid materials share the slot with PostProcPassDownsample4. Levels that read
    // different sources therefore each get a new material in the same model.
    DrawPyramidLevel(device, SLOT_DOWNSAMPLE,
                     first ? POSTPROC_MATERIAL_HD_DOWNSAMPLE_FIRST : POSTPROC_MATERIAL_HD_DOWNSAMPLE, source,
                     dest, sourceRect, destRect);
}

void PostProcPassHdUpsample(HGrDevice device, unsigned source, unsigned dest, unsigned usedWidth,
                            unsigned usedHeight) {
    float sourceRect[4], destRect[4];
    PostProcHdSourceViewport(Dims(source), usedWidth, usedHeight, sourceRect);
    PostProcHdUpViewport(Dims(dest), usedWidth, usedHeight, destRect);
    DrawPyramidLevel(device, SLOT_UPSAMPLE, POSTPROC_MATERIAL_HD_UPSAMPLE, source, dest, sourceRect,
                     destRect);
}

void PostProcPassSsao(HGrDevice device, unsigned depthSource, unsigned dest) {
    float value[4];
    PostProcSsaoParams(value);
    Set(device, C_SSAO_PARAMS, value);
    SetDimsInv(device, C_SCREEN_DIMS_INV, depthSource);
    float view[16], projection[16], inverse[16];
    // The projection must be read before DrawPass: making this slot's model sets the projection
    // transform to identity, and the inverse would then be that of the identity.
    GrTransformGetViewProjection(view, projection);
    PostProcInvertMatrix(projection, inverse);
    // A projection that PostProcInvertMatrix cannot invert arrives here as sixteen zeros and is
    // uploaded like any other result.
    for (unsigned row = 0; row < 4; ++row) Set(device, C_PROJ_INV0 + row, inverse + 4 * row);
    const float scale[4] = {projection[0], projection[5], projection[6], projection[10]};
    Set(device, C_PROJ_SCALE, scale);
    DrawPass(device, SLOT_SSAO, POSTPROC_MATERIAL_SSAO, depthSource, dest);
}

void PostProcPassApplyAo(HGrDevice device, unsigned source, unsigned dest, float amount) {
    SetDimsInv(device, C_SCREEN_DIMS_INV, source);
    // The amount goes out as given, without the encoding that PostProcBloomAmount applies, so 0
    // stays exactly 0.
    const float value[4] = {amount, amount, amount, amount};
    Set(device, C_TRANSFER_AMOUNT, value);
    DrawPass(device, SLOT_APPLY_AO, POSTPROC_MATERIAL_APPLY_AO, source, dest);
}

PostProcPassSlot PostProcGetPassSlot(unsigned cacheSlot) {
    ASSERT(cacheSlot < POSTPROC_PASS_SLOTS);
    const PassModel& pass = s_passes[cacheSlot];
    // An unused slot has material 0, which would read as POSTPROC_MATERIAL_COPY, so the missing
    // model is reported as POSTPROC_MATERIALS instead.
    return {pass.model, pass.model ? pass.material : unsigned(POSTPROC_MATERIALS)};
}
