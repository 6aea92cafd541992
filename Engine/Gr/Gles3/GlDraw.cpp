// GlDraw.cpp: draw batches on GL ES 3: the items regrouped by vertex format (Engine/Gr's DdiDrawBatch.h),
// each run of one state drawn pass by pass, and per item its textures, lights, the linked program of its
// vertex and fragment programs with their uniforms, colour writes, texture factor, fog, depth and the
// indexed or plain draw. Uniforms go through the program's shadows, states through the draw selection and
// the state cache, so that what GL holds is not sent again.
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Gr/DdiDrawBatch.h"
#include "Engine/Gr/Gles3/GlShader.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrFvf.h"

#include <cstring>
#include <vector>

using namespace IGles3;

namespace {

constexpr uint32_t UNUSED = 0xFFFFFFFF;
constexpr uint32_t FRAGMENT_DEPTH_UNIT = 8;

TArray<DdiBatchItem> s_batchItems;

void Build(void* backEnd, uint32_t stateFlags, const DdiCmdBatchDraw& draw, DdiDrawBuffers* out) {
    CContext* context = (CContext*)backEnd;
    if (draw.type == DDI_CMD_BATCH_DRAW_DYNAMIC)
        IGlBufferBuildDynaset(context, draw, out);
    else
        IGlBufferBuildGeoset(context, stateFlags, draw, out);
}

// The vec4 count GL gives a built-in constant's uniform.
uint32_t UniformCount(uint32_t id, uint32_t boneLimit) {
    switch (id) {
    case SC_PROJECTION:
    case SC_VIEW_PROJ:
    case SC_WORLD_VIEW_PROJ:
        return 4;
    case SC_VIEW:
    case SC_WORLD:
    case SC_WORLD_VIEW:
        return 3;
    case SC_BONES:
        return 3 * boneLimit;
    default:
        return id >= SC_TEX_TRANS0 && id < SC_TEX_TRANS0 + 8 ? 3 : 1;
    }
}

GLint Locate(const GlProgram* program, uint32_t constantId) {
    const char* name = constantId < SC_BUILTIN_COUNT
                           ? ShaderConstName(constantId)
                           : g_services.matConstGetName(constantId - SC_BUILTIN_COUNT);
    return g_glApi.glGetUniformLocation(program->program, name);
}

uint32_t LocateForSink(void* target, uint32_t constantId, uint32_t) {
    const GLint location = Locate((const GlProgram*)target, constantId);
    return location < 0 ? UNUSED : (uint32_t)location;
}

void WriteUniform(void*, uint32_t location, const float* values, uint32_t count) {
    g_glApi.glUniform4fv((GLint)location, (GLsizei)count, values);
}

DrawMaterialSource MaterialSource(CContext* context, const DdiCmdBatchDraw& draw) {
    DrawMaterialSource source = {DdiAddrTo<const DrawItemConst>(draw.constants), draw.constantCount, nullptr,
                                 0};
    g_services.deviceGetConstants(context->contextIndex, &source.deviceCount, &source.device);
    return source;
}

void Enable(GLenum capability, bool on) {
    if (on)
        g_glApi.glEnable(capability);
    else
        g_glApi.glDisable(capability);
}

// What an item's built-in constants are computed from when nothing else feeds them: an unlit item with at
// most one bone (bones 0 for a pre-transformed item), drawn by a program whose built-ins all lie inside its
// shadow. No padding, so that two compare bytewise.
struct BuiltinsKey {
    const GlProgram* program;
    uint32_t cameraId, colour, bones, unused;
    float bone[12];
};
static_assert(sizeof(BuiltinsKey) == 72);

class Walker {
public:
    // Why one clock reading for the batch: its items belong to one frame, and a reading per item cost about
    // as much as the rest of the item's constants.
    explicit Walker(CContext* context)
        : m_context(context), m_selected(context->drawSelected), m_fileTime(TimeGetFileTime()) {}
    // GL neither loses its device nor fails a resource in a draw.
    bool Stop() const { return false; }
    bool ApplyPass(const DdiCmdBatchSetState& state, uint32_t pass, bool* isLast);
    void Draw(const DdiBatchItem& item, uint32_t pass, bool changed, DdiBatchCounts* counts);

private:
    void BindTextures(const DdiBatchItem& item);
    bool SelectProgram(const DdiBatchItem& item);
    bool FindProgram(uint32_t format, uint32_t shaderFlags);
    void SetOutputStates(const DdiBatchItem& item, uint32_t pass);
    void WriteConstants(const DdiBatchItem& item);
    void WriteStageMatrices(const DdiCmdBatchDraw& draw);
    bool KeyOf(const DrawItemInputs& inputs, BuiltinsKey* key) const;
    void Issue(const DdiBatchItem& item);
    DrawConstShadow VertexShadow() const { return {m_selected.program->vertexUniforms, 256}; }

    CContext* m_context;
    GlDrawSelection& m_selected;
    const uint64_t m_fileTime;
    bool m_lit = false;
    // The current pass, its vertex-program key, and the vertex program last found for it (null: none yet)
    // with the format and flags it was found for.
    uint32_t m_pass = 0;
    ShaderKeyInfo m_key = {};
    const VertexShaderEntry* m_entry = nullptr;
    uint32_t m_entryFormat = 0, m_entryFlags = 0;
    bool m_builtinsShadowed = false; // every built-in of the current program lies inside its shadow
    // The key the built-ins of the item before were written from; valid false when they had none.
    BuiltinsKey m_written = {};
    bool m_writtenValid = false;
};

bool Walker::ApplyPass(const DdiCmdBatchSetState& state, uint32_t pass, bool* isLast) {
    ShaderPassOutputs out = {};
    // Why: the core draws a shader it never asked to validate; its object is made on this first use.
    IGlShaderGet(m_context, state.shaderId);
    GlShader* shader = IGlShaderApplyPass(m_context, state.shaderId, pass, &out, isLast);
    m_selected.state = shader ? &state : nullptr;
    m_selected.shader = shader;
    if (!shader) return false;
    m_selected.fragmentShader = m_context->drawFragment;
    m_selected.pass = out;
    m_pass = pass;
    shader->GetKeyInfo(pass, &m_key);
    m_entry = nullptr;
    return true;
}

void Walker::BindTextures(const DdiBatchItem& item) {
    uint32_t ids[SHADER_MAX_STAGES];
    DdiDrawStageTextures(g_services, m_selected.pass, item.textures, ids, SHADER_MAX_STAGES);
    IGlTextureSetStages(m_context, m_selected.pass.stageCount, ids,
                        item.textures ? item.textures->depth : 0.0f);
}

bool Walker::SelectProgram(const DdiBatchItem& item) {
    const DdiCmdBatchDraw& draw = *item.draw;
    const uint32_t shaderFlags = DdiDrawVertexShaderFlags(m_key, draw.materialFlags, m_context->hazeOn,
                                                          m_context->heightHazeOn, m_selected.lights);
    // Why: the items of a pass mostly share their format and flags; the programs the item before found are
    // then current already, and the two look-ups would find them again.
    if ((!m_entry || item.format != m_entryFormat || shaderFlags != m_entryFlags) &&
        !FindProgram(item.format, shaderFlags))
        return false;
    GlProgram* program = m_selected.program;
    const float* halfPixel = m_context->halfPixel;
    if (program->halfPixelLocation >= 0 && memcmp(program->halfPixel, halfPixel, sizeof program->halfPixel)) {
        g_glApi.glUniform2fv(program->halfPixelLocation, 1, halfPixel);
        memcpy(program->halfPixel, halfPixel, sizeof program->halfPixel);
    }
    const TArray<uint32_t>& map = m_entry->constMap;
    DrawConstWriteMaterial(map.Ptr(), map.Count() / 2, MaterialSource(m_context, draw), VertexShadow(),
                           {program, WriteUniform, LocateForSink});
    return true;
}

// The vertex program of the pass's key for format and shaderFlags, and its linked program with the
// fragment program made current, its uniforms located; false when the cache could make no vertex program.
bool Walker::FindProgram(uint32_t format, uint32_t shaderFlags) {
    VertexShaderEntry* entry = nullptr;
    m_entry = nullptr;
    GlShaderCacheGetVertexShader(m_context->shaderCache, &entry, m_key.vertexProgramId, shaderFlags, format,
                                 m_key.texGenCount, m_key.texGen, m_context->skinningMatrices);
    // The cache logged why no program could be made; the item is not drawn.
    if (!entry || !entry->shader) return false;
    m_selected.vertexShader = (GLuint)entry->shader;
    if (!m_selected.fragmentShader) ASSERT_TEXT("drawSelected.fragmentShader");
    GlProgram* program =
        m_selected.shader->GetProgram(m_pass, m_selected.vertexShader, m_selected.fragmentShader);
    m_selected.program = program;
    const TArray<uint32_t>& map = entry->constMap;
    if (!program->located) {
        for (uint32_t& location : program->locations) location = UNUSED;
        for (unsigned i = 0; i + 1 < map.Count(); i += 2) {
            if (map[i] >= SC_BUILTIN_COUNT) continue;
            const GLint location = Locate(program, map[i]);
            if (location >= 0)
                program->locations[map[i]] =
                    (uint32_t)location | UniformCount(map[i], m_context->skinningMatrices) << 16;
        }
        program->located = true;
    }
    memcpy(m_selected.locations, program->locations, sizeof program->locations);
    m_builtinsShadowed = true;
    for (uint32_t word : m_selected.locations)
        if (word != UNUSED && (word & 0xFFFF) + (word >> 16) > 256) m_builtinsShadowed = false;
    m_entry = entry;
    m_entryFormat = format;
    m_entryFlags = shaderFlags;
    return true;
}

void Walker::SetOutputStates(const DdiBatchItem& item, uint32_t pass) {
    const DdiCmdBatchDraw& draw = *item.draw;
    const uint32_t stateFlags = item.state->shaderFlags;
    const uint32_t mask = DdiDrawColourMask(m_selected.pass.passFlags);
    if (mask != m_selected.colourMask) {
        g_glApi.glColorMask(mask & 1, (mask >> 1) & 1, (mask >> 2) & 1, (mask >> 3) & 1);
        m_selected.colourMask = mask;
    }
    uint32_t factor = m_selected.textureFactor;
    if (stateFlags & DRAW_STATE_FACTOR_ZERO)
        factor = 0;
    else if (stateFlags & DRAW_STATE_FACTOR_COLOUR)
        factor = draw.colour;
    if (factor != m_selected.textureFactor) {
        IGlShaderSetRenderState(m_context, D3DRS_TEXTUREFACTOR, factor);
        m_selected.textureFactor = factor;
    }
    const uint32_t fogWord = DdiDrawFogWord(draw.materialFlags, m_context->hazeOn);
    if ((fogWord ^ m_selected.fogWord) & DRAW_ITEM_NO_HAZE)
        IGlShaderSetRenderState(m_context, D3DRS_FOGENABLE, !(fogWord & DRAW_ITEM_NO_HAZE));
    m_selected.fogWord = fogWord;
    const DrawDepth depth = DdiDrawDepthRule(m_context->depthDisabled, pass, m_selected.pass.passFlags,
                                             stateFlags, draw.materialFlags);
    if (depth.func != m_selected.depthFunc) {
        static const GLenum functions[] = {GL_ALWAYS, GL_LEQUAL, GL_EQUAL};
        g_glApi.glDepthFunc(functions[depth.func]);
        m_selected.depthFunc = depth.func;
    }
    if (depth.write != m_context->depthWrite) {
        g_glApi.glDepthMask(depth.write ? GL_TRUE : GL_FALSE);
        m_context->depthWrite = depth.write;
    }
    if (depth.test != m_selected.depthTest) {
        Enable(GL_DEPTH_TEST, depth.test);
        m_selected.depthTest = depth.test;
    }
    if (depth.bias != m_selected.depthBias) {
        Enable(GL_POLYGON_OFFSET_FILL, depth.bias != 0);
        if (depth.bias) g_glApi.glPolygonOffset(1.0f, -(float)depth.bias);
        m_selected.depthBias = depth.bias;
    }
    // The fragment programs test against the depth a render target left, when the surface is drawn on.
    const uint32_t fragmentDepth = depth.test && !m_context->boundFramebuffer && m_context->targetDepth;
    if (fragmentDepth != m_selected.fragmentDepth) {
        m_context->stateCache.fragment.discardSettings[2] = (float)fragmentDepth;
        m_context->stateCache.fragmentDirty = 1;
        IGlTextureBindUnit(m_context, FRAGMENT_DEPTH_UNIT, DDI_TEXTURE_2D,
                           fragmentDepth ? m_context->targetDepth : 0);
        m_selected.fragmentDepth = fragmentDepth;
    }
}

void Walker::WriteConstants(const DdiBatchItem& item) {
    const DdiCmdBatchDraw& draw = *item.draw;
    const float* clipPlane = nullptr;
    if (m_context->clipPlanes) {
        if (m_context->clipPlanes != 1) ASSERT_TEXT("context->clipPlanes == 1");
        clipPlane = m_context->planes[0].v;
    }
    DrawCameraLoad(&m_selected.camera, draw.cameraId, g_services, clipPlane, true);
    DrawItemInputs inputs = {};
    inputs.camera = &m_selected.camera;
    if (!item.preTransformed) {
        g_drawModelGetMatrices(draw.modelId, draw.submodel, &inputs.boneCount, &inputs.bones);
        if (!inputs.boneCount) ASSERT_TEXT("groupCount");
    }
    inputs.colour = draw.colour;
    inputs.lights = m_lit ? &m_selected.lights : nullptr;
    inputs.hazeColor = m_context->hazeColor;
    inputs.haze = m_context->haze;
    inputs.heightHaze = m_context->heightHaze;
    inputs.fileTime = m_fileTime;
    GlProgram* program = m_selected.program;
    // Why: the geosets of one model share its matrix, colour and camera; the built-ins the item before wrote
    // from the same key are in the program's shadow already, so computing them again would send nothing.
    BuiltinsKey key;
    const bool keyed = KeyOf(inputs, &key);
    if (!keyed || !m_writtenValid || memcmp(&key, &m_written, sizeof key))
        DrawConstWriteBuiltins(inputs, m_selected.locations, VertexShadow(), {program, WriteUniform});
    m_written = key;
    m_writtenValid = keyed;
    if (const TArray<uint32_t>* map = m_selected.pass.constMap) {
        DrawConstValues values = {};
        DrawPassConstants(m_selected.lights, draw.materialFlags, draw.colour, m_context->hazeColor, &values);
        DrawConstWritePass(map->Ptr(), map->Count() / 2, values, MaterialSource(m_context, draw),
                           {program->pixelUniforms, 256}, {program, WriteUniform, LocateForSink});
    }
    WriteStageMatrices(draw);
}

bool Walker::KeyOf(const DrawItemInputs& inputs, BuiltinsKey* key) const {
    memset(key, 0, sizeof *key);
    if (m_lit || inputs.boneCount > 1 || !m_builtinsShadowed) return false;
    key->program = m_selected.program;
    key->cameraId = inputs.camera->id;
    key->colour = inputs.colour;
    key->bones = inputs.bones ? 1 : 0;
    if (inputs.bones) memcpy(key->bone, inputs.bones, sizeof key->bone);
    return true;
}

void Walker::WriteStageMatrices(const DdiCmdBatchDraw& draw) {
    const uint32_t stages = m_selected.pass.stageCount;
    if (stages > SHADER_MAX_STAGES) ASSERT_TEXT("selected->texCoordCount <= arrsize(sourceCoords3d)");
    const uint32_t* transforms = m_selected.pass.transforms;
    if (m_selected.pass.passFlags & DRAW_PASS_TEX_TRANSFORM) {
        uint32_t full = 0;
        for (uint32_t s = 0; s < stages; ++s)
            if (m_selected.pass.texGen[s] != UNUSED && (m_selected.pass.texGen[s] & 0x10000)) full |= 1u << s;
        float matrices[SHADER_MAX_STAGES][16];
        g_services.modelGetTransformsEx(draw.modelId, stages, transforms, full, &matrices[0][0]);
        for (uint32_t s = 0; s < stages; ++s)
            if (transforms[s] != UNUSED)
                DrawConstWriteMatrix(m_selected.locations[SC_TEX_TRANS0 + s], matrices[s], VertexShadow(),
                                     {m_selected.program, WriteUniform});
    }
    if (m_selected.pass.passFlags & DRAW_PASS_BUMP) {
        float matrices[SHADER_MAX_STAGES][4];
        memset(matrices, 0xFF, sizeof matrices);
        g_services.modelGetTransforms(draw.modelId, stages, transforms, &matrices[0][0]);
        float(*bump)[4] = m_context->stateCache.fragment.bumpEnvMat;
        for (uint32_t s = 0; s < stages; ++s) {
            if (transforms[s] == UNUSED || !(transforms[s] & 0x100) || !DrawBumpMatrixValid(matrices[s]))
                continue;
            if (memcmp(bump[s], matrices[s], 16)) {
                memcpy(bump[s], matrices[s], 16);
                m_context->stateCache.fragmentDirty = 1;
            }
        }
    }
    IGlShaderUploadFragment(m_context);
}

// The lines of the edges of count triangle indices (the bound index buffer's from first, or 0..count-1
// without one); false, with an Error line, when the indices cannot be read.
bool BuildWireLines(const GlBufferAlloc* index, uint32_t first, uint32_t count,
                    std::vector<uint16_t>* lines) {
    std::vector<uint16_t> triangles(count);
    if (index) {
        const void* mapped = g_glApi.glMapBufferRange(GL_ELEMENT_ARRAY_BUFFER, (GLintptr)first * 2,
                                                      (GLsizeiptr)count * 2, GL_MAP_READ_BIT);
        if (!mapped) {
            LogMsg(LOG_ERROR, "DrawWireframe: the index buffer could not be read (%u indices)", count);
            return false;
        }
        memcpy(triangles.data(), mapped, (size_t)count * 2);
        g_glApi.glUnmapBuffer(GL_ELEMENT_ARRAY_BUFFER);
    } else {
        if (count > 0x10000) {
            LogMsg(LOG_ERROR, "DrawWireframe: %u vertices are past 16-bit indices", count);
            return false;
        }
        for (uint32_t i = 0; i < count; ++i) triangles[i] = (uint16_t)i;
    }
    lines->clear();
    lines->reserve((size_t)count * 2);
    for (uint32_t t = 0; t < count; t += 3)
        for (uint32_t e = 0; e < 3; ++e) {
            lines->push_back(triangles[t + e]);
            lines->push_back(triangles[t + (e + 1) % 3]);
        }
    return true;
}

// Draws the triangle list of count indices as the lines of its edges. GL ES has no fill mode, so the line
// list is made from the indices read back: once per geoset (geoset: its array entry, which keeps the list
// until its triangles change), on every draw for a dynaset (null), whose indices change from frame to frame.
// The index buffer the vertex array held is bound again after.
void DrawWireframe(CContext* context, const GlBufferAlloc* index, uint32_t first, uint32_t count,
                   GlArrayEntry* geoset) {
    count -= count % 3;
    if (!count) return;
    GLint held = 0;
    g_glApi.glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &held);
    if (geoset && geoset->wireIndices && geoset->wireCount == count && geoset->wireSource == index &&
        geoset->wireFirst == first) {
        g_glApi.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, geoset->wireIndices);
    } else {
        std::vector<uint16_t> lines;
        if (!BuildWireLines(index, first, count, &lines)) return;
        GLuint& buffer = geoset ? geoset->wireIndices : context->stateCache.wireIndices;
        if (!buffer) g_glApi.glGenBuffers(1, &buffer);
        g_glApi.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
        g_glApi.glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)(lines.size() * 2), lines.data(),
                             geoset ? GL_STATIC_DRAW : GL_STREAM_DRAW);
        if (geoset) {
            geoset->wireSource = index;
            geoset->wireFirst = first;
            geoset->wireCount = count;
        }
    }
    g_glApi.glDrawElements(GL_LINES, (GLsizei)count * 2, GL_UNSIGNED_SHORT, nullptr);
    g_glApi.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, (GLuint)held);
}

void Walker::Issue(const DdiBatchItem& item) {
    // Why: an unindexed item draws through the array its buffer and format share with the items before it,
    // so a run of them switches no array; GL ES 3 has no base vertex for an indexed draw to do the same.
    if (!item.index && !m_context->stateCache.wireframe && item.vertex->buffer) {
        const uint32_t first = IGlBufferBindShared(m_context, item.vertex);
        g_glApi.glDrawArrays(GL_TRIANGLES, (GLint)first, (GLsizei)item.vertexCount);
        return;
    }
    IGlBufferBind(m_context, *item.draw, item.vertex, item.index);
    if (m_context->stateCache.wireframe) {
        uint32_t firstIndex = 0, indices = item.vertexCount;
        if (item.index) IGlBufferGetRange(item.index, &firstIndex, &indices);
        GlArrayEntry* geoset = item.draw->type == DDI_CMD_BATCH_DRAW_DYNAMIC
                                   ? nullptr
                                   : &m_context->geosetArrays[item.draw->geometryId];
        DrawWireframe(m_context, item.index, firstIndex, indices, geoset);
        return;
    }
    if (item.index) {
        uint32_t firstIndex = 0, indices = 0;
        IGlBufferGetRange(item.index, &firstIndex, &indices);
        g_glApi.glDrawElements(GL_TRIANGLES, (GLsizei)indices, GL_UNSIGNED_SHORT,
                               (const void*)((uintptr_t)firstIndex * 2));
    } else {
        g_glApi.glDrawArrays(GL_TRIANGLES, 0, (GLsizei)item.vertexCount);
    }
}

void Walker::Draw(const DdiBatchItem& item, uint32_t pass, bool changed, DdiBatchCounts* counts) {
    if (!item.state) ASSERT_TEXT("!curr || curr->shader");
    m_selected.item = item.draw;
    if (changed || item.textures != m_selected.textures || pass != m_selected.texturesPass) {
        m_selected.textures = item.textures;
        m_selected.texturesPass = pass;
        BindTextures(item);
        ++counts->passes;
        if (!pass) ++counts->materials;
    }
    m_lit = (item.state->shaderFlags & DRAW_STATE_LIT) && !(item.format & GR_FVF_DIFFUSE);
    if (m_lit)
        DdiDrawCollectLights(m_context->lights, item.draw->lightMask, item.draw->materialFlags,
                             &m_selected.lights);
    else
        m_selected.lights = DrawLightList{};
    if (!SelectProgram(item)) return;
    SetOutputStates(item, pass);
    WriteConstants(item);
    Issue(item);
    ++counts->draws;
}

} // namespace

uint32_t IGles3::IGlDrawBatch(CContext* context, const DdiCmdDrawBatch& batch) {
    context->drawBatchOpen = 1;
    int32_t head = -1;
    const bool built = DdiBatchBuild(batch, Build, context, &s_batchItems, &head);
    if (!built || !s_batchItems.Count()) {
        context->drawBatchOpen = 0;
        return built ? DDI_STATUS_OK : DDI_STATUS_UNKNOWN_COMMAND;
    }
    Walker walker(context);
    DdiBatchCounts counts = {};
    DdiBatchWalk(walker, s_batchItems, head, &counts);
    GlDrawSelection& selected = context->drawSelected;
    context->drawBatchOpen = 0;
    IGlTextureUnbindStages(context);
    selected.textures = nullptr;
    selected.camera.id = DDI_INVALID_ID;
    selected.state = nullptr;
    selected.shader = nullptr;
    g_services.perfAddCounter(GR_COUNTER_DRAW_CALLS, counts.draws);
    g_services.perfAddCounter(GR_COUNTER_MATERIALS, counts.materials);
    g_services.perfAddCounter(GR_COUNTER_MATERIAL_PASSES, counts.passes);
    return DDI_STATUS_OK;
}

void IGles3::IGlDrawReset(CContext* context) {
    GlDrawSelection& selected = context->drawSelected;
    selected = GlDrawSelection{};
    selected.camera.id = DDI_INVALID_ID;
    selected.colourMask = selected.textureFactor = UNUSED;
    // The initial state of a GL context: depth test off, less, writes on; fog off in the state cache.
    selected.depthFunc = DRAW_DEPTH_LESS;
    context->depthWrite = 1;
    selected.fogWord = DRAW_ITEM_NO_HAZE;
    for (uint32_t& location : selected.locations) location = UNUSED;
}
