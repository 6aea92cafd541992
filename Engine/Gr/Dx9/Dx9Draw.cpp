// Dx9Draw.cpp: draw batches on the device: the items regrouped by vertex format (Engine/Gr's
// DdiDrawBatch.h), each run of one state drawn pass by pass, and per item its textures, lights, vertex
// program and constants, colour writes, texture factor, fog, depth and the indexed or plain draw. Every
// state and constant goes through the draw selection or a shadow so that what the device holds is not sent
// again.
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Gr/DdiDrawBatch.h"
#include "Engine/Gr/Dx9/Dx9Shader.h"
#include "Engine/Gr/Gr.h"

#include <cstring>

using namespace IDx9;

namespace {

// Draws one batch in two steps: DdiBatchBuild turns the commands into items, calling Build for
// their buffers, and DdiBatchWalk then takes a Walker through them. The walker makes a pass
// current with ApplyPass before Draw uses it. Within Draw the order matters: lights decide the
// vertex program, the program decides the constant registers, and the constants must be in place
// before the draw call. The context's DrawSelection outlives the batch and mirrors the device, so
// a state set behind its back must also be forgotten there, as IDxDrawReset and IDxDrawForgetFvf
// do.
constexpr uint32_t UNUSED = 0xFFFFFFFF;
constexpr uint32_t FVF_DIFFUSE = 0x40; // the code's per-vertex colour
constexpr uint32_t TRIANGLE_LIST = 4;

// The items of the batch being drawn; reused by every batch of the bound thread.
TArray<DdiBatchItem> s_batchItems;

// Sends without comparing or remembering. Callers first test the value against the draw selection
// and must store it there afterwards, or a later item would wrongly skip or repeat the change.
void SetState(CContext* context, uint32_t state, uint32_t value) {
    IDX_CHECK(context->device->SetRenderState(state, value));
}

// Direct3D 9 takes float-valued states as a 32-bit word, so the bits are copied rather than the
// value converted: 1.0f gives 0x3F800000, not 1.
uint32_t FloatBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

// Callback for DdiBatchBuild; backEnd is the context that IDxDrawBatch hands over with it. Every
// draw type other than the dynamic one is built as a geoset, and stateFlags matter only there.
void Build(void* backEnd, uint32_t stateFlags, const DdiCmdBatchDraw& draw, DdiDrawBuffers* out) {
    CContext* context = (CContext*)backEnd;
    if (draw.type == DDI_CMD_BATCH_DRAW_DYNAMIC)
        IDxBufferBuildDynaset(context, draw, out);
    else
        IDxBufferBuildGeoset(context, stateFlags, draw, out);
}

// Writer half of the {context, function} pairs given to the constant writers, so target must be a
// CContext. The count is in registers of four floats: a count of 4 reads 16 floats.
void WriteVertex(void* target, uint32_t location, const float* values, uint32_t count) {
    IDX_CHECK(((CContext*)target)->device->SetVertexShaderConstantF(location, values, count));
}
void WritePixel(void* target, uint32_t location, const float* values, uint32_t count) {
    IDX_CHECK(((CContext*)target)->device->SetPixelShaderConstantF(location, values, count));
}

// Built-in constants, material constants and stage matrices all use this one shadow, because they
// land in the same register file; a separate shadow for each would miss what another had
// overwritten.
DrawConstShadow VertexShadow(DrawSelection& selected) {
    return {selected.vertexShadow, SHADER_MAX_VS_CONST};
}

// Pairs the draw's own constants with those the core holds for this context. The first pointer
// goes straight into the command's memory, so the result is built where it is needed and not kept.
DrawMaterialSource MaterialSource(CContext* context, const DdiCmdBatchDraw& draw) {
    DrawMaterialSource source = {DdiAddrTo<const DrawItemConst>(draw.constants), draw.constantCount, nullptr,
                                 0};
    g_services.deviceGetConstants(context->contextIndex, &source.deviceCount, &source.device);
    return source;
}

// Lives for one batch. What has to survive until the next batch is kept in the context's
// selection, not here.
class Walker {
public:
    explicit Walker(CContext* context) : m_context(context), m_selected(context->drawSelected) {}
    // Both flags sit in the context, so a failure raised deep inside a draw is seen here although
    // Draw returns nothing.
    bool Stop() const { return m_context->devLost || m_context->resourceFailed; }
    bool ApplyPass(const DdiCmdBatchSetState& state, uint32_t pass, bool* isLast);
    void Draw(const DdiBatchItem& item, uint32_t pass, bool changed, DdiBatchCounts* counts);

private:
    void BindTextures(const DdiBatchItem& item);
    bool SelectVertexProgram(const DdiBatchItem& item, uint32_t pass);
    void SetOutputStates(const DdiBatchItem& item, uint32_t pass);
    void WriteConstants(const DdiBatchItem& item);
    void WriteStageMatrices(const DdiCmdBatchDraw& draw);
    void Issue(const DdiBatchItem& item);

    CContext* m_context;
    // A reference and not a copy: states sent for one batch are thereby still known to the next.
    DrawSelection& m_selected;
    bool m_lit = false; // the item being drawn
};

// Must succeed before Draw, which reads the shader and pass outputs stored here. On failure state
// and shader become null and false is returned, while the outputs of the earlier pass stay as they
// were.
bool Walker::ApplyPass(const DdiCmdBatchSetState& state, uint32_t pass, bool* isLast) {
    ShaderPassOutputs out = {};
    // Why: the core draws a shader it never asked to validate; its object is made on this first use.
    IDxShaderGet(m_context, state.shaderId);
    DxShader* shader = IDxShaderApplyPass(m_context, state.shaderId, pass, &out, isLast);
    m_selected.state = shader ? &state : nullptr;
    m_selected.shader = shader;
    if (!shader) return false;
    m_selected.pass = out;
    return true;
}

// Identifiers are resolved into an array of the greatest stage count, but only the pass's own
// stageCount is handed on for binding. An item without textures is legal and binds with depth 0.
void Walker::BindTextures(const DdiBatchItem& item) {
    uint32_t ids[SHADER_MAX_STAGES];
    DdiDrawStageTextures(g_services, m_selected.pass, item.textures, ids, SHADER_MAX_STAGES);
    IDxTextureSetStages(m_context, m_selected.pass.stageCount, ids,
                        item.textures ? item.textures->depth : 0.0f);
}

// Needs the lights of this item already collected, since they feed the shader flags that pick the
// program. False means the item must be skipped: no usable program or constant registers were set
// up for it.
bool Walker::SelectVertexProgram(const DdiBatchItem& item, uint32_t pass) {
    const DdiCmdBatchDraw& draw = *item.draw;
    ShaderKeyInfo key = {};
    m_selected.shader->GetKeyInfo(pass, &key);
    const uint32_t shaderFlags = DdiDrawVertexShaderFlags(key, draw.materialFlags, m_context->hazeOn,
                                                          m_context->heightHazeOn, m_selected.lights);
    VertexShaderEntry* entry = nullptr;
    Dx9ShaderCacheGetVertexShader(m_context->shaderCache, &entry, key.vertexProgramId, shaderFlags,
                                  item.format, key.texGenCount, key.texGen, m_context->skinningMatrices);
    // The cache logged why no program could be made; the item is not drawn.
    if (!entry || !entry->shader) return false;
    CPlatD3d9Shader* vertexShader = (CPlatD3d9Shader*)entry->shader;
    if (vertexShader != m_selected.vertexShader) {
        IDX_CHECK(m_context->device->SetVertexShader(vertexShader));
        m_selected.vertexShader = vertexShader;
    }
    if (item.format != m_selected.fvf) {
        IDxFvfSet(m_context, item.format);
        m_selected.fvf = item.format;
    }
    // Registers belong to one program. Without this reset, a built-in the new program does not use
    // would keep the old program's register and overwrite something else there.
    for (uint32_t& location : m_selected.locations) location = UNUSED;
    const TArray<uint32_t>& map = entry->constMap;
    // The map holds pairs of constant id and register: with {2, 7}, and 2 being a built-in,
    // locations[2] becomes 7. Testing i + 1 keeps an empty map or an odd last word from being read
    // past its end. Ids outside the built-in range get no location.
    for (unsigned i = 0; i + 1 < map.Count(); i += 2)
        if (map[i] < SC_BUILTIN_COUNT) m_selected.locations[map[i]] = map[i + 1];
    DrawConstWriteMaterial(map.Ptr(), map.Count() / 2, MaterialSource(m_context, draw),
                           VertexShadow(m_selected), {m_context, WriteVertex});
    return true;
}

// Each state is compared with the selection, sent only if it differs, and then stored.
void Walker::SetOutputStates(const DdiBatchItem& item, uint32_t pass) {
    const DdiCmdBatchDraw& draw = *item.draw;
    const uint32_t stateFlags = item.state->shaderFlags;
    const uint32_t mask = DdiDrawColourMask(m_selected.pass.passFlags);
    if (mask != m_selected.colourMask) {
        SetState(m_context, DRAW_RS_COLORWRITEENABLE, mask);
        m_selected.colourMask = mask;
    }
    // Starting from the value the device holds means that a state with neither flag leaves the
    // factor alone. If both flags are set, zero wins over the draw's colour.
    uint32_t factor = m_selected.textureFactor;
    if (stateFlags & DRAW_STATE_FACTOR_ZERO)
        factor = 0;
    else if (stateFlags & DRAW_STATE_FACTOR_COLOUR)
        factor = draw.colour;
    if (factor != m_selected.textureFactor) {
        SetState(m_context, DRAW_RS_TEXTUREFACTOR, factor);
        m_selected.textureFactor = factor;
    }
    const uint32_t fogWord = DdiDrawFogWord(draw.materialFlags, m_context->hazeOn);
    // The exclusive-or leaves just the bits that changed. Going from DRAW_ITEM_NO_HAZE to 0 leaves
    // that bit set in flipped, and fog is then enabled because the new word lacks it. Both bits
    // are negative, hence the negations when sending.
    const uint32_t flipped = fogWord ^ m_selected.fogWord;
    if (flipped & DRAW_ITEM_NO_HAZE) SetState(m_context, DRAW_RS_FOGENABLE, !(fogWord & DRAW_ITEM_NO_HAZE));
    if ((flipped & DRAW_ITEM_NO_MULTISAMPLE) && m_context->multiSampleType != PLAT_D3DMULTISAMPLE_NONE)
        SetState(m_context, DRAW_RS_MULTISAMPLEANTIALIAS, !(fogWord & DRAW_ITEM_NO_MULTISAMPLE));
    m_selected.fogWord = fogWord;
    const DrawDepth depth = DdiDrawDepthRule(m_context->depthDisabled, pass, m_selected.pass.passFlags,
                                             stateFlags, draw.materialFlags);
    if (depth.func != m_selected.depthFunc) {
        // The depth rule's func is used as an index here, so the order of the entries must stay in
        // step with the DRAW_DEPTH_ values.
        static const uint32_t functions[] = {DRAW_CMP_ALWAYS, DRAW_CMP_LESSEQUAL, DRAW_CMP_EQUAL};
        SetState(m_context, DRAW_RS_ZFUNC, functions[depth.func]);
        m_selected.depthFunc = depth.func;
    }
    if (depth.write != m_selected.depthWrite) {
        SetState(m_context, DRAW_RS_ZWRITEENABLE, depth.write);
        m_selected.depthWrite = depth.write;
    }
    if (depth.test != m_selected.depthTest) {
        SetState(m_context, DRAW_RS_ZENABLE, depth.test);
        m_selected.depthTest = depth.test;
    }
    // The bias counts steps of 1/65535 and is sent negative: 2 becomes about -0.00003, which
    // brings the surface nearer under a less-or-equal test.
    if (depth.bias != m_selected.depthBias) {
        // Why: no bias is +0.0; negating 0 would send -0.0, whose bits differ from the device's default.
        SetState(m_context, DRAW_RS_DEPTHBIAS, depth.bias ? FloatBits(-(float)depth.bias / 65535.0f) : 0);
        m_selected.depthBias = depth.bias;
    }
}

// Runs after SelectVertexProgram, whose register locations it writes to. The camera comes first
// because the built-in constants are computed from it.
void Walker::WriteConstants(const DdiBatchItem& item) {
    const DdiCmdBatchDraw& draw = *item.draw;
    DrawCamera& camera = m_selected.camera;
    // Taken before DrawCameraLoad brings in the draw's camera, after which the two ids could no
    // longer show that it changed.
    const bool reload = camera.id != draw.cameraId;
    const float* clipPlane = nullptr;
    // Where user clip planes cannot be used, the plane is passed into the camera load instead of
    // being set on the device. This route handles clipPlanes equal to 1 only.
    const bool foldPlane = m_context->clipPlanes && (m_context->info.compatFlags & COMPAT_NO_USER_CLIP);
    if (foldPlane) {
        if (m_context->clipPlanes != 1) ASSERT_TEXT("context->clipPlanes == 1");
        clipPlane = m_context->planes.Ptr();
    }
    DrawCameraLoad(&camera, draw.cameraId, g_services, clipPlane, false);
    // With vertex shaders Direct3D 9 expects user clip planes in clip space, and planes are
    // carried there by the inverse transpose of the view-projection matrix. The work is skipped if
    // the frustum was already set for this camera; a matrix with no inverse leaves the earlier
    // planes in force.
    if (reload && m_context->clipPlanes && !foldPlane && m_context->frustumId != draw.cameraId) {
        float inverse[16], inverseT[16];
        if (DrawMatInvert(camera.viewProj, inverse)) {
            DrawMatTranspose(inverse, inverseT);
            IDxDeviceSetFrustum(m_context, inverseT, draw.cameraId);
        }
    }
    DrawItemInputs inputs = {};
    inputs.camera = &camera;
    // Pre-transformed vertices need no model matrices and leave the bone count at 0. Any other
    // item must have at least one matrix, even if it is rigid.
    if (!item.preTransformed) {
        g_drawModelGetMatrices(draw.modelId, draw.submodel, &inputs.boneCount, &inputs.bones);
        if (!inputs.boneCount) ASSERT_TEXT("groupCount");
    }
    inputs.colour = draw.colour;
    inputs.lights = m_lit ? &m_selected.lights : nullptr;
    inputs.hazeColor = m_context->hazeColor;
    inputs.haze = m_context->haze;
    inputs.heightHaze = m_context->heightHaze;
    inputs.fileTime = TimeGetFileTime();
    DrawConstWriteBuiltins(inputs, m_selected.locations, VertexShadow(m_selected), {m_context, WriteVertex});
    // Pixel constants are written only for a pass that brings a map; its words are pairs, hence
    // the halved count.
    if (const TArray<uint32_t>* map = m_selected.pass.constMap) {
        DrawConstValues values = {};
        DrawPassConstants(m_selected.lights, draw.materialFlags, draw.colour, m_context->hazeColor, &values);
        DrawConstWritePass(map->Ptr(), map->Count() / 2, values, MaterialSource(m_context, draw),
                           {m_selected.pixelShadow, 8}, {m_context, WritePixel});
    }
    WriteStageMatrices(draw);
}

// Serves two separate uses of the stage transforms: texture matrices go to vertex shader
// registers, bump matrices to texture stage states. A pass may ask for either, both or neither.
void Walker::WriteStageMatrices(const DdiCmdBatchDraw& draw) {
    const uint32_t stages = m_selected.pass.stageCount;
    if (stages > SHADER_MAX_STAGES) ASSERT_TEXT("selected->texCoordCount <= arrsize(sourceCoords3d)");
    const uint32_t* transforms = m_selected.pass.transforms;
    if (m_selected.pass.passFlags & DRAW_PASS_TEX_TRANSFORM) {
        uint32_t full = 0;
        // Gathers one bit per stage whose texGen has 0x10000 set: stages 0 and 2 give full = 5.
        // UNUSED must be ruled out first, because with all bits set it would pass the test too.
        for (uint32_t s = 0; s < stages; ++s)
            if (m_selected.pass.texGen[s] != UNUSED && (m_selected.pass.texGen[s] & 0x10000)) full |= 1u << s;
        float matrices[SHADER_MAX_STAGES][16];
        g_services.modelGetTransformsEx(draw.modelId, stages, transforms, full, &matrices[0][0]);
        for (uint32_t s = 0; s < stages; ++s)
            if (transforms[s] != UNUSED)
                DrawConstWriteMatrix(m_selected.locations[SC_TEX_TRANS0 + s], matrices[s],
                                     VertexShadow(m_selected), {m_context, WriteVertex});
    }
    if (m_selected.pass.passFlags & DRAW_PASS_BUMP) {
        float matrices[SHADER_MAX_STAGES][4];
        // Bytes of 0xFF make NaN floats, so an entry the core does not fill holds no plausible
        // number when DrawBumpMatrixValid looks at it.
        memset(matrices, 0xFF, sizeof matrices);
        g_services.modelGetTransforms(draw.modelId, stages, transforms, &matrices[0][0]);
        for (uint32_t s = 0; s < stages; ++s) {
            // UNUSED also contains the bit 0x100, so the mask alone would let an unused stage
            // through.
            if (transforms[s] == UNUSED || !(transforms[s] & 0x100)) continue;
            if (!DrawBumpMatrixValid(matrices[s])) continue;
            // The four matrix states have consecutive numbers, so k runs through them. They have
            // no shadow and are sent again for each item.
            for (uint32_t k = 0; k < 4; ++k)
                IDX_CHECK(m_context->device->SetTextureStageState(s, DRAW_TSS_BUMPENVMAT00 + k,
                                                                  FloatBits(matrices[s][k])));
        }
    }
}

// Both buffers are addressed by range, as an item may occupy just part of one. Stream and indices
// are set through the selection, which remembers what is bound.
void Walker::Issue(const DdiBatchItem& item) {
    IDxBufferSetStream(m_context, &m_selected, item.vertex);
    uint32_t firstVertex = 0, vertices = 0;
    IDxBufferGetRange(item.vertex, &firstVertex, &vertices);
    int32_t result;
    if (item.index) {
        IDxBufferSetIndices(m_context, &m_selected, item.index);
        uint32_t firstIndex = 0, indices = 0;
        IDxBufferGetRange(item.index, &firstIndex, &indices);
        // Indices count from the item's own first vertex, which the device adds: index 5 with
        // firstVertex 100 fetches vertex 105. The call wants triangles, so 36 indices are passed
        // as 12.
        result = m_context->device->DrawIndexedPrimitive(TRIANGLE_LIST, (int32_t)firstVertex, 0,
                                                         item.vertexCount, firstIndex, indices / 3);
    } else {
        result = m_context->device->DrawPrimitive(TRIANGLE_LIST, firstVertex, item.vertexCount / 3);
    }
    // Why: the driver gives up on a resource it cannot place; the batch stops and the core is told.
    if (result == PLAT_D3DERR_DRIVERINTERNALERROR)
        IDxDeviceMarkFailed(m_context);
    else
        IDX_CHECK(result);
}

// Draws one item in the pass that ApplyPass made current. An item whose program cannot be had is
// left out without ending the batch.
void Walker::Draw(const DdiBatchItem& item, uint32_t pass, bool changed, DdiBatchCounts* counts) {
    if (!item.state) ASSERT_TEXT("!curr || curr->shader");
    m_selected.item = item.draw;
    // Textures are bound again if the walk reports a change, or if the texture set or pass differs
    // from the last binding. The pass counter therefore counts bindings, not draws, and materials
    // are counted on pass 0 only.
    if (changed || item.textures != m_selected.textures || pass != m_selected.texturesPass) {
        m_selected.textures = item.textures;
        m_selected.texturesPass = pass;
        BindTextures(item);
        ++counts->passes;
        if (!pass) ++counts->materials;
    }
    // A vertex format with its own diffuse colour switches lighting off, even if the state asks
    // for it.
    m_lit = (item.state->shaderFlags & DRAW_STATE_LIT) && !(item.format & FVF_DIFFUSE);
    // The list is emptied for unlit items because the shader flags and pass constants read it
    // without looking at m_lit; lights left from the last item would otherwise leak into this one.
    if (m_lit)
        DdiDrawCollectLights(m_context->lights, item.draw->lightMask, item.draw->materialFlags,
                             &m_selected.lights);
    else
        m_selected.lights = DrawLightList{};
    if (!SelectVertexProgram(item, pass)) return;
    SetOutputStates(item, pass);
    WriteConstants(item);
    Issue(item);
    ++counts->draws;
}

// After the walk: nothing of the batch stays bound, and the counts reach the core.
void Close(CContext* context, const DdiBatchCounts& counts) {
    DrawSelection& selected = context->drawSelected;
    context->drawBatchOpen = 0;
    IDxTextureUnbindStages(context);
    selected.textures = nullptr;
    // Makes the next batch load its camera anew, even if it uses the same id, since the matrices
    // behind an id may have changed by then.
    selected.camera.id = DDI_INVALID_ID;
    selected.state = nullptr;
    selected.shader = nullptr;
    g_services.perfAddCounter(GR_COUNTER_DRAW_CALLS, counts.draws);
    g_services.perfAddCounter(GR_COUNTER_MATERIALS, counts.materials);
    g_services.perfAddCounter(GR_COUNTER_MATERIAL_PASSES, counts.passes);
    CPlatD3d9Device* device = context->device;
    // From here on, device bindings and their mirror entries are cleared together. If only the
    // device were cleared, the next batch would find its buffer or program apparently still bound
    // and skip setting it.
    IDX_CHECK(device->SetStreamSource(0, nullptr, 0, 0));
    IDX_CHECK(device->SetIndices(nullptr));
    IDxShaderClearPixelShader(context);
    IDX_CHECK(device->SetVertexShader(nullptr));
    selected.vertexShader = nullptr;
    selected.indexBuffer = selected.vertexBuffer = nullptr;
    selected.stride = 0;
}

} // namespace

// Returns early, with nothing to undo, if there is no device, the scene cannot begin or the device
// is lost. Once drawBatchOpen is set, every way out must clear it, either in the branch below or
// through Close.
uint32_t IDx9::IDxDrawBatch(CContext* context, const DdiCmdDrawBatch& batch) {
    if (!context->device) return IDxDeviceMissing(context, "DRAW_BATCH");
    if (const uint32_t status = IDxDeviceBeginScene(context)) return status;
    if (context->devLost) return DDI_STATUS_DEVICE_LOST;
    DrawSelection& selected = context->drawSelected;
    if (batch.ambient != selected.ambient) {
        SetState(context, DRAW_RS_AMBIENT, batch.ambient);
        selected.ambient = batch.ambient;
    }
    context->drawBatchOpen = 1;
    int32_t head = -1;
    const bool built = DdiBatchBuild(batch, Build, context, &s_batchItems, &head);
    // An empty batch is a success and skips the walk. A resource failure during building gives
    // DDI_STATUS_NOT_READY before anything is drawn.
    if (!built || !s_batchItems.Count() || context->resourceFailed) {
        context->drawBatchOpen = 0;
        if (!built) return DDI_STATUS_UNKNOWN_COMMAND;
        return context->resourceFailed ? DDI_STATUS_NOT_READY : DDI_STATUS_OK;
    }
    Walker walker(context);
    DdiBatchCounts counts = {};
    DdiBatchWalk(walker, s_batchItems, head, &counts);
    Close(context, counts);
    // Asked again because a failure may also arise during the walk, after some items were drawn.
    return context->resourceFailed ? DDI_STATUS_NOT_READY : DDI_STATUS_OK;
}

// Must run whenever the device is new or has been reset, so that the mirror agrees with the
// device's defaults. A wrong entry here would suppress the first real change of that state.
void IDx9::IDxDrawReset(CContext* context) {
    DrawSelection& selected = context->drawSelected;
    selected = DrawSelection{};
    selected.camera.id = DDI_INVALID_ID;
    // No colour write mask has this value, so the first item sends its own. As a texture factor it
    // is opaque white, which is Direct3D's default.
    selected.colourMask = selected.textureFactor = UNUSED;
    selected.depthFunc = DRAW_DEPTH_LESS_EQUAL;
    selected.depthWrite = selected.depthTest = 1;
    // A new device has fog off and multisampling on: the word that says so.
    selected.fogWord = DRAW_ITEM_NO_HAZE;
    for (uint32_t& location : selected.locations) location = UNUSED;
    // Why: a reset device holds no constants we sent; NaN patterns match no value, so everything goes again.
    memset(selected.vertexShadow, 0xFF, sizeof selected.vertexShadow);
    memset(selected.pixelShadow, 0xFF, sizeof selected.pixelShadow);
}

// For code that changes the vertex format without going through the selection: the next item no
// longer finds its format recorded and sets it again.
void IDx9::IDxDrawForgetFvf(CContext* context) {
    context->drawSelected.fvf = 0;
}
