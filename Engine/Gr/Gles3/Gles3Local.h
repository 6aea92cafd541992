// Gles3Local.h: the GL ES 3 back end's per-context record and the handlers its files share.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/List.h"
#include "Engine/Gr/DdiBuffer.h"
#include "Engine/Gr/DdiDrawBatch.h"
#include "Engine/Gr/DdiDrawConst.h"
#include "Engine/Gr/DdiShaderBinary.h"
#include "Engine/Gr/DdiShaderGen.h"
#include "Engine/Gr/Gles3/GlBind.h"
#include "Engine/Gr/Gles3/GlDdi.h"
#include "Engine/Gr/Img/Img.h"
#include "Engine/Gr/Window/Win32/GrWindow.h"

#include <string>
#include <vector>

namespace IGles3 {

// The capability word GL ES 3 reports for its one adapter and as metric 19.
constexpr uint32_t CAPS = 0x07B3C1F1;
// Video memory reported as metric 25.
constexpr int32_t VIDEO_MEMORY = 0x4000000;
constexpr unsigned LIGHT_SLOTS = DDI_LIGHT_SLOTS;
// Change bits of DDI_CMD_UPDATE_DEVICE.
constexpr uint32_t CHANGE_RESET = 0x2b8d, CHANGE_PLACE = 0x400, CHANGE_CLIP_PLANES = 0x2082;
constexpr uint32_t CHANGE_CURSOR = 0x2080, CHANGE_VIEWPORT = 0x42080, CHANGE_TRILINEAR = 0x24000;
constexpr uint32_t CHANGE_SHADER = 0x1000, CHANGE_DETAIL = 0x8000, CHANGE_TITLE = 0x10000;
constexpr uint32_t CHANGE_FIT_SECOND = 0x80000, CHANGE_DISPLAY = 0x2005;

using Light = DdiLight;

// The hardware skins blend groups below this; a geoset with a larger one is skinned on the CPU.
constexpr uint32_t BLEND_GROUP_LIMIT = 67;

using GlBufferAlloc = DdiBufferAlloc;

// A geoset's or dynaset's vertex array object and the allocations bound in it.
struct GlArrayEntry {
    GLuint array; // 0 until generated
    GlBufferAlloc* vertex;
    GlBufferAlloc* index;
    // A geoset's line list for wireframe, kept while its triangles stay: made from wireCount indices of
    // wireSource (null: unindexed) from wireFirst; wireCount 0 when there is none to reuse.
    GLuint wireIndices;
    const GlBufferAlloc* wireSource;
    uint32_t wireFirst, wireCount;
};

// A vertex array object shared by the unindexed draws from one vertex buffer in one format: its attributes
// start at the buffer's byte 0, so a draw names its allocation's first vertex instead of having its own
// array.
struct GlSharedArray {
    GLuint buffer; // the vertex buffer's name
    uint32_t fvf;
    GLuint array;
};

struct Plane {
    float v[4];
};

struct CContext;

// A depth texture shared by the render targets of one size (GlTexture.cpp).
struct GlDepthTexture {
    uint32_t width, height;
    uint32_t m_refCount;
    GLuint name; // one level of GL_DEPTH24_STENCIL8
};

// The texture of one DDI texture id in a context (GlTexture.cpp).
struct GlTexture {
    GLuint name;       // 0 when its storage could not be allocated
    uint8_t* m_buffer; // every level's texels, one after the other, for the 2D textures that change
    CContext* context;
    float metric; // smallest texture value it was bound with in the frame of lastUsedFrame
    GlDepthTexture* depth;
    GrImageDims dims;
    uint32_t flags;
    uint32_t m_format; // engine format; GR_FORMATS for the placeholder of a texture with no usable format
    uint32_t bitCount;
    uint32_t lastUsedFrame;
    uint32_t levels;
    uint32_t lod; // only the memory estimate follows it
    uint32_t m_textureId;
    uint32_t m_type;
    uint32_t memBytes;
    TLink<GlTexture> link;
};
constexpr unsigned SHADER_MAX_STAGES = 7;

// The fragment programs' uniform block of fixed-function state (std140, binding point 0).
struct GlFragmentRenderState {
    float textureFactor[4];
    float fogColor[4]; // -1 each while fog is off
    float samplerBiases[2][4];
    float bumpEnvMat[8][4];
    float discardSettings[4]; // alpha test on, reference or -1, fragment depth test
};
static_assert(sizeof(GlFragmentRenderState) == 208);

// The states the device holds as far as the shaders know (GlShaderState.cpp): a set mask bit means the
// cached value is the device's. deviceOwned names the render states the device sets and no block returns
// to a default.
struct GlStateCache {
    uint32_t renderMask[2];
    uint32_t render[64];
    uint32_t deviceOwned[2];
    uint32_t samplerMask[SHADER_MAX_STAGES];
    uint32_t sampler[SHADER_MAX_STAGES][32];
    GlFragmentRenderState fragment;
    uint32_t fragmentDirty;
    GLuint uniformBuffer;
    GLuint boundUniformBuffer;
    GLuint samplers[8];
    GLuint depthSampler; // unit 8
    uint32_t wireframe;  // the fill mode asks for edges: triangles are drawn as their outlines
    GLuint wireIndices;  // the line list of a dynaset's draw in wireframe, made on first use
};

class GlShader;
struct GlProgram;
struct GlShaderCache;

// What the draw code set last, so that unchanged states and programs are not set again (GlDraw.cpp; reset
// when the surface is made).
struct GlDrawSelection {
    const DdiCmdBatchSetTextures* textures; // last bound, for texturesPass
    uint32_t texturesPass;
    const DdiCmdBatchSetState* state; // whose pass is current
    const DdiCmdBatchDraw* item;
    DrawLightList lights;
    uint32_t depthFunc, depthTest, depthBias; // EDrawDepthFunc; writes are the context's depthWrite
    uint32_t colourMask, textureFactor;       // 0xFFFFFFFF: not sent yet
    uint32_t fogWord;
    uint32_t fragmentDepth; // discardSettings.z: the surface's draws test against targetDepth
    DrawCamera camera;
    // The current pass.
    GlShader* shader;
    ShaderPassOutputs pass;
    uint32_t locations[SC_BUILTIN_COUNT]; // of the current vertex program; 0xFFFFFFFF unused
    GLuint vertexShader, fragmentShader;
    GlProgram* program;
};

struct CContext {
    // Shared with the later draw, buffer, texture and shader code.
    uint32_t clipPlanes;
    uint32_t contextIndex;
    uint32_t depthDisabled;
    uint32_t caps;
    EGLSurface devSurface;
    EGLContext devContext;
    EGLConfig devConfig;
    int32_t surfaceWidth, surfaceHeight;
    uint32_t frameCount;
    uint32_t frameResourceBytes;
    float hazeColor[4];
    uint32_t hazeArgb;
    uint32_t hazeOn;
    float haze[4]; // start, end, 1 / (end - start), end / (end - start)
    uint32_t heightHazeOn;
    float heightHaze[4]; // min, 1 / (2 (max - min)), 1 / (max - min), max / (max - min)
    Light lights[LIGHT_SLOTS];
    float viewport[4]; // x0, y0, x1, y1 in 0..1, y from the bottom
    // The vertex programs' grHalfPixel: where pixel centres go for the viewport GL draws into.
    float halfPixel[2];
    uint32_t devRenderTarget;
    uint32_t cursorTexture;
    int32_t cursorHotX, cursorHotY;
    TArray<Plane> planes;
    uint32_t frustumId;
    uint32_t devMode;
    CWin32Window* devWindow;
    PlatRect clientRect;
    PlatRect monitor;
    uint32_t pendingMask;
    // GL ES 3's own.
    uint32_t skinningMatrices;
    uint32_t shaderSetting;
    uint32_t trilinear;
    uint32_t textureDetail;
    float maxAnisotropy;
    uint32_t depthWrite;                  // the cached depth-write state
    uint32_t surfaceMissingLogged;        // a command found no surface since the last one was made
    CDdiBufferAllocator* bufferAllocator; // from the first build until the buffers are destroyed
    TArray<GlArrayEntry> geosetArrays, dynasetArrays;
    TArray<GlSharedArray> sharedArrays; // until their buffer is destroyed
    GLuint bufferActiveArray;           // the vertex array object bound now
    GLuint bufferPendingArray;          // the array of the entry being built, bound at its first buffer use
    // Textures (GlTexture.cpp).
    TArray<GlTexture*> texArray;
    LIST_DECLARE(GlTexture, link) textures;                  // least recently used first
    uint32_t texSupportedFormats, texSupportedRenderTargets; // bit n: engine format n
    uint32_t quality, overReducedCount;
    uint32_t stageCount;
    uint32_t stageIds[SHADER_MAX_STAGES];
    uint32_t activeUnit; // the unit glActiveTexture made active last
    TArray<GlDepthTexture*> depthTextures;
    GLuint targetFramebuffer; // the framebuffer object render targets are drawn through, made on first use
    GLuint boundFramebuffer;  // 0: the surface
    // Shaders (GlShader.h).
    GlStateCache stateCache;
    TArray<GlShader*> shaderArray; // by DDI shader id
    GlShaderCache* shaderCache;    // from the first state reset until the context's destruction
    GLuint drawFragment;           // the fragment program the last pass made current
    GlProgram* currentProgram;
    GlDrawSelection drawSelected;
    uint32_t drawBatchOpen;
    // The depth texture of the last render target drawn with depth, which the surface's draws test against.
    GLuint targetDepth;
    uint32_t targetDepthWidth, targetDepthHeight;
};

// The service table of the last DDI_CMD_CREATE_CONTEXT.
extern DdiServiceTable g_services;
// The context of an index, or null (tests read the record through it).
CContext* IGlDdiGetContext(uint32_t contextIndex);

// Handlers: (context, record) -> status.
uint32_t IGlDeviceCreate(CContext* context, const DdiCmdCreateContext& cmd);
uint32_t IGlDeviceDestroy(CContext* context);
uint32_t IGlDeviceDestroyWindow(CContext* context);
uint32_t IGlDeviceGetWindow(CContext* context, const DdiCmdGetWindow& cmd);
uint32_t IGlDeviceIme(CContext* context, const DdiCmdIme& cmd);
uint32_t IGlDeviceRecreate(CContext* context);
uint32_t IGlDeviceUpdate(CContext* context, uint32_t changeMask);
uint32_t IGlDeviceClear(CContext* context, const DdiCmdClear& cmd);
uint32_t IGlDeviceSetClipPlanes(CContext* context, const DdiCmdSetClipPlanes& cmd);
uint32_t IGlDeviceSetViewport(CContext* context, const DdiCmdSetViewport& cmd);
uint32_t IGlDeviceSetRenderTarget(CContext* context, const DdiCmdSetRenderTarget& cmd);
// The surface's picture into the render-target texture cmd.id of the surface's size (what post-processing
// drew into the surface, kept for its later passes); DDI_STATUS_NOT_POSSIBLE for another size or a texture
// that is no render target. Only while the surface is the target.
uint32_t IGlDeviceCopyBackBuffer(CContext* context, const DdiCmdId& cmd);
uint32_t IGlDeviceSetCursor(CContext* context, const DdiCmdSetCursor& cmd);
uint32_t IGlDeviceSetHazeHeight(CContext* context, const DdiCmdSetHazeHeight& cmd);
uint32_t IGlDevicePresent(CContext* context, const DdiCmdValue& cmd);
uint32_t IGlDeviceReadBack(CContext* context, const DdiCmdReadBackBuffer& cmd);
uint32_t IGlDeviceGetAdapter(const DdiCmdGetAdapter& cmd);
void IGlDeviceWindowEvent(const GrWindowEvent* event, void* context);
// The vertex programs' grHalfPixel for a viewport of width x height pixels (0 for a side of 0): Direct3D 9
// puts a pixel's centre on the geometry half a pixel left of and above where GL does, so the programs move
// their output right and down by GL_PIXEL_CENTRE_SHIFT of a pixel (2 / size in clip space is one pixel).
// Why a hair under half: a quad placed on pixel boundaries, as every full-screen pass is, would otherwise
// have its top and left edges run exactly through pixel centres, which GL's tie rule leaves out where
// Direct3D 9's takes them in; samples land 1/128 texel beyond the centres, well inside a colour step.
constexpr float GL_PIXEL_CENTRE_SHIFT = 63.0f / 128.0f;
void IGlDeviceHalfPixel(int32_t width, int32_t height, float* out);

// GlDraw.cpp: draw batches.
uint32_t IGlDrawBatch(CContext* context, const DdiCmdDrawBatch& batch);
// Back to the template when the surface was made: the initial state of a GL context.
void IGlDrawReset(CContext* context);

// GlFvf.cpp: the attribute arrays of a vertex format on the bound vertex array object.
void IGlFvfBind(CContext* context, uint32_t fvf, uint32_t baseOffset);
// The attribute location IGlFvfBind gives an element (GR_FVF_POSITION, a flag of one element, index 0-2 of
// GR_FVF_TANGENT_FRAME, or GR_FVF_TEXCOORD_MASK with the set's index); -1 when the format lacks it.
int IGlFvfLocation(uint32_t fvf, uint32_t element, unsigned index);
// The locations a format uses (0 up to this count, exclusive).
unsigned IGlFvfLocationCount(uint32_t fvf);

// GlBuffer.cpp: vertex and index buffers, geosets and dynasets (DdiBuffer.h's allocator on GL buffers).
GlBufferAlloc* IGlBufferAllocate(CContext* context, bool isVertex, uint32_t stride, uint32_t count,
                                 bool dynamic);
void* IGlBufferWrite(CContext* context, GlBufferAlloc* alloc); // the CPU copy at the allocation
void IGlBufferUpload(CContext* context, GlBufferAlloc* alloc);
void IGlBufferTouch(CContext* context, GlBufferAlloc* alloc);
void IGlBufferRelease(CContext* context, GlBufferAlloc* alloc);
void IGlBufferFrame(CContext* context);
void IGlBufferDestroyAll(CContext* context);
void IGlBufferGetRange(const GlBufferAlloc* alloc, uint32_t* first, uint32_t* count);
// Binds the item's vertex array object and, where they changed, the allocations in it.
void IGlBufferBind(CContext* context, const DdiCmdBatchDraw& item, GlBufferAlloc* vertexAlloc,
                   GlBufferAlloc* indexAlloc);
// For an unindexed draw from vertexAlloc (which has a buffer): binds the array its buffer and format share
// and returns the allocation's first vertex in it, the first vertex glDrawArrays is given.
uint32_t IGlBufferBindShared(CContext* context, GlBufferAlloc* vertexAlloc);
void IGlBufferBuildDynaset(CContext* context, const DdiCmdBatchDraw& item, DdiDrawBuffers* out);
void IGlBufferBuildGeoset(CContext* context, uint32_t stateFlags, const DdiCmdBatchDraw& item,
                          DdiDrawBuffers* out);
void IGlBufferReleaseGeoset(CContext* context, uint32_t geosetId);

// GlTexture.cpp: textures and render targets.
GlTexture* IGlTextureCreate(CContext* context, uint32_t textureId);
void IGlTextureDestroy(GlTexture* texture);
void IGlTextureSetupFormats(CContext* context); // with the GL context current
uint32_t IGlTextureTouch(CContext* context, const DdiCmdTouchTextures& cmd);
void IGlTextureSetStages(CContext* context, uint32_t count, const uint32_t* textureIds, float metric);
void IGlTextureUnbindStages(CContext* context);
void IGlTextureBindUnit(CContext* context, uint32_t unit, uint32_t type, GLuint name);
uint32_t IGlTextureGetDims(CContext* context, uint32_t textureId, GrImageDims* dims); // 1 when it exists
// Status 0, 7 not a render target or read back, 8 no storage; depthName may be null.
uint32_t IGlTextureGetRenderTarget(CContext* context, uint32_t textureId, bool readBack,
                                   bool requireRenderTarget, uint32_t* format, GrImageDims* dims,
                                   GLuint* textureName, GLuint* depthName);
uint32_t IGlTextureRelease(CContext* context, uint32_t textureId);
void IGlTextureReleaseAll(CContext* context, bool all); // all = false does nothing
void IGlTextureSetQuality(CContext* context, uint32_t quality);
uint32_t IGlTextureUpdateRect(CContext* context, const DdiCmdUpdateTextureRect& cmd);
// GlShaderGenVertex.cpp: generated vertex programs (DdiShaderGen.h) for GR_FVF flags.
ShaderGenInputs IGlShaderGenInputs(uint32_t fvf);
bool IGlShaderGenVertex(TArray<uint32_t>* tokens, TArray<uint32_t>* constMap, uint32_t shaderFlags,
                        uint32_t fvf, uint32_t texGenCount, const uint32_t* texGen, uint32_t boneCount);

// GlShaderGlsl.cpp: shader bytecode to GLSL ES 3.00, compile and link.
// A program's constant table: names and register words (first register | register count << 16).
struct GlslConstants {
    uint32_t count;
    const char* const* names;
    const uint32_t* registerWords;
};
// Translates count tokens (a vertex or pixel program) into text. False, with an Error line and text
// unspecified, for malformed input: a read past count, an opcode or declaration outside the table, a
// register beyond the name arrays, a modifier, shift, sampler type or comparison without a form, a
// declaration of a model above 3, unbalanced blocks or no end token.
bool IGlShaderGlslTranslate(const uint32_t* tokens, uint32_t count, const GlslConstants& constants,
                            uint32_t vertexFormat, uint32_t flipMask, uint32_t projectionMask,
                            std::string* text);
GLuint GlShaderGlslTranslateVertex(CContext* context, const uint32_t* tokens, uint32_t tokenCount,
                                   uint32_t constantCount, const char* const* names,
                                   const uint32_t* registerWords, uint32_t vertexFormat); // 0 on failure
GLuint GlShaderGlslTranslatePixel(CContext* context, const uint32_t* tokens, uint32_t tokenCount,
                                  uint32_t constantCount, const char* const* names,
                                  const uint32_t* registerWords, uint32_t flipMask,
                                  uint32_t projectionMask);          // 0 on failure
GLuint GlShaderCompile(GLenum type, GLint length, const char* text); // 0 when it does not compile
GLuint GlProgramLink(GLuint vertexShader, GLuint fragmentShader);    // 0 when it does not link
const char* GlShaderGetFragmentRenderStateBlock();
const char* GlShaderGetFragmentEpilogue();

// GlShaderStageProgram.cpp: the fragment program of a fixed-function stage pass. words are the pass's blocks,
// for each stage record a texture-stage block then a sampler block. False, with an Error line, for blocks
// that do not fit their words, more than 7 drawn stages or a stage that disables a channel it draws. The
// pass's half-texel flag adds nothing: the vertex programs already put pixel centres where Direct3D 9 has
// them (IGlDeviceHalfPixel), which is what the flag made up for.
bool IGlShaderStageProgramWrite(uint32_t flipMask, uint32_t projectionMask, uint32_t keyInfo, uint32_t count,
                                const uint32_t* words, std::string* text);
GLuint GlShaderStageProgramCompile(uint32_t flipMask, uint32_t projectionMask, uint32_t keyInfo,
                                   uint32_t count,
                                   const uint32_t* words); // 0 on failure

// GlShaderCache.cpp: the fragment programs of stage passes, and the default shaders that draw in magenta.
struct GlStageShader {
    uint32_t key[4]; // flip mask, projection mask, key info, pass flags
    std::vector<uint32_t> words;
    GLuint shader; // the cache's default fragment shader when the program did not compile
    CHashLink link;
};
struct GlShaderCache;
// context: the one whose programs are translated (null: a cache of stage programs only).
GlShaderCache* GlShaderCacheCreate(CContext* context = nullptr);
void GlShaderCacheDestroy(GlShaderCache* cache); // null is ignored; deletes every shader it made
// The program of a stage pass's blocks under the four key words, compiled on the first request.
GLuint GlShaderCacheGetStageShader(GlShaderCache* cache, uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3,
                                   uint32_t count, const uint32_t* words);
GLuint GlShaderCacheGetDefaultFragment(GlShaderCache* cache);
GLuint GlShaderCacheGetDefaultVertex(GlShaderCache* cache);
GLuint GlShaderCacheGetDefaultProgram(GlShaderCache* cache);

// GlShaderBinary.cpp: binary material shaders. The device's quality and anisotropy (no shader-version test);
// a shader's passes read from the block the core hands out, marked created when it has passes.
ShaderBinaryDevice IGlShaderBinaryDevice(const CContext* context);
void IGlShaderBinaryCreate(CContext* context, uint32_t shaderId, ShaderBinary* shader,
                           const ShaderBinaryPrograms& programs);

} // namespace IGles3
