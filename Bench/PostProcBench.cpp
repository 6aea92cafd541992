// PostProcBench.cpp: a fully post-processed frame (occlusion, high-definition bloom with tint, FXAA and an
// overlay). On the recording back end at 1920 x 1080 (with motion blur too), the game thread's share: the
// frame's pass list planned and walked by PostProcRender, against its target of 0.2 ms (the recording back
// end does nothing a peer could do the same way). On GL ES 3, headless on Mesa at 640 x 360: PostProcRender
// through the back end beside the same frame issued as plain GL calls from a list prepared once: the same
// pass programs (the passes' shader text, translated once), surfaces, viewports, constants, blends and draws,
// with a framebuffer of its own per target (the scene and overlay rectangles in a plain colour program). Both
// finish the frame on the GPU (glFinish); the figures are the game thread's CPU time, so the difference is
// what the passes, the device and the back end cost on it.
#include "Bench/BenchRatio.h"
#include "Engine/Gr/Gles3/Gles3Local.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrNull.h"
#include "Engine/Gr/GrProcGeo.h"
#include "Engine/Services/PostProc/PostProc.h"
#include "Engine/Services/PostProc/PostProcFrame.h"
#include "Engine/Services/PostProc/PostProcMaterials.h"
#include "Engine/Services/PostProc/PostProcPassMath.h"
#include "Tools/Pack/PackPostProc.h"
#include "Tools/Shader/ShaderAsm.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Three timed loops share one effect state and one pair of models. The first two hand the frame to
// PostProcRender, on the recording device and on the GL device. The third turns the step list that
// PlanGlesFrame gets from the same planner into ready GL names and values in PlainGles::Prepare,
// then replays it with PlainGles::Run. UseDevice has to settle the effect state before a frame is
// rendered or planned, because the plan and the pass constants are read from it. Devices, models
// and the prepared list are function statics, so repeated calls of a benchmark reuse them.
constexpr uint32_t kClearColour = 0xFF203040;
constexpr unsigned kGlWidth = 640, kGlHeight = 360;

// Why: the GL device draws headless whatever display the machine has, as the tests do.
const bool s_headless = setenv("SDL_VIDEODRIVER", "dummy", 0) == 0;

// Declared ahead of its definition because the constructor of Models calls it.
HGrDevice RecordingDevice();

// The scene and overlay: a white rectangle each, opaque and blended, on an orthographic camera (made once a
// device exists).
struct Models {
    // The call for the recording device comes first so that a device exists before the texture,
    // materials and models are created. The GL benchmark goes through here too, so the recording
    // device is made before the GL one.
    Models() {
        RecordingDevice();
        const uint32_t white = 0xFFFFFFFF;
        texture = GrTextureCreateColor(&white);
        const uint32_t load = 0, blend = 7;
        HGrMaterial opaque = GrMaterialCreate(1, &texture, &load, nullptr, nullptr, nullptr, 0, 2);
        HGrMaterial over = GrMaterialCreate(1, &texture, &blend, nullptr, nullptr, nullptr, 0, 16);
        const MathRect rect = {0.25f, 0.25f, 0.75f, 0.75f}, screen = {0, 0, 1, 1};
        // The view is identity and the projection maps the unit square to the screen, so the
        // rectangle from 0.25 to 0.75 covers the middle half of the width and height. Both are in
        // place before the models are given their camera.
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformOrthoOffCenter(GR_TRANSFORM_PROJECTION, &screen, 1.0f);
        scene.Add(GrBuildModelRect(&rect, 0.5f, 1, opaque));
        overlay.Add(GrBuildModelRect(&rect, 0.5f, 1, over));
        GrModelSetCamera(scene[0]);
        GrModelSetCamera(overlay[0]);
        // Only this constructor's own material handles are dropped, and only after both models
        // have been built with them. The texture handle stays in the struct.
        HandleClose(opaque);
        HandleClose(over);
    }
    HGrTexture texture;
    TArray<HGrModel> scene, overlay;
};

// Built on the first call rather than at program start, and shared by both benchmarks that go
// through PostProcRender.
Models& SharedModels() {
    static Models s_models;
    return s_models;
}

// The post-processing state is the program's one: it is set up again for the device a benchmark draws on.
void UseDevice(HGrDevice device, bool motionBlur) {
    // The last device set up is the only key. A further call with the same device returns at once,
    // whatever motionBlur says, so each device has to be used with one setting throughout.
    static HGrDevice s_device = nullptr;
    if (s_device == device) return;
    s_device = device;
    PostProcReset();
    PostProcSetEffects(device, 0x7F);
    PostProcSetBloom(1.0f, 0);
    const uint32_t red = 0xFFFF0000;
    PostProcSetBaseTint(0.5f, &red, 0.8f);
    if (motionBlur) PostProcSetMotionBlur(0.5f, 1.05f);
    PostProcFadeIn(0.1f);
    // Thirty updates of 1/60 add up to 0.5, five times the 0.1 given to the fade, so the measured
    // frames do not start in the middle of the fade.
    for (int i = 0; i < 30; ++i) PostProcUpdate(1.0f / 60);
}

HGrDevice RecordingDevice() {
    // The lambda runs once, on the first call, and later calls return the same device.
    static HGrDevice s_device = [] {
        HGrDevice device = GrNullDeviceCreate();
        GrDeviceSetMode(device, GR_MODE_FULLSCREEN);
        // These capabilities are declared by hand so that the planner sees a device able to run
        // the effects; no hardware is asked.
        const uint32_t caps =
            POSTPROC_CAPS_NONPOW2 | POSTPROC_CAPS_RT_DEPTH | POSTPROC_CAPS_PS30 | POSTPROC_CAPS_INTZ;
        for (const auto& [metric, value] : {std::pair{POSTPROC_METRIC_CAPS, caps},
                                            {POSTPROC_METRIC_VIDEO_MEMORY, 256u << 20},
                                            {9u, 3u}, // shader quality
                                            {10u, 1920u},
                                            {11u, 1080u}})
            GrDeviceSetMetric(device, GR_MODE_FULLSCREEN, metric, value);
        return device;
    }();
    return s_device;
}

// A window of 640 x 360, headless.
HGrDevice GlesDevice() {
    // Created once and kept for both GL benchmarks, so they draw in the same context and window. A
    // device that cannot be created or validated ends the program, since no figure could be given
    // without it.
    static HGrDevice s_device = [] {
        (void)s_headless;
        HGrDevice device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, nullptr);
        if (!device) abort();
        constexpr unsigned WINDOWED = 2;
        GrDeviceSetMode(device, WINDOWED);
        // Metrics 10 and 11 carry the window's width and height. They must agree with kGlWidth and
        // kGlHeight, from which the plain side sizes its surfaces and viewports.
        for (const auto& [metric, value] :
             {std::pair{6u, 0u}, {7u, 0u}, {9u, 3u}, {10u, kGlWidth}, {11u, kGlHeight}})
            GrDeviceSetMetric(device, WINDOWED, metric, value);
        if (GrDeviceValidate(device) != 1) abort();
        // Why: the back end reports no model 3.0 pixel programs, which would leave FXAA and the occlusion
        // out; it runs them (the pass tests draw them), and the frame is meant to have every effect.
        const uint32_t caps = (uint32_t)GrDeviceGetMetric(device, POSTPROC_METRIC_CAPS);
        // The extra bits are joined to the reported ones with OR, so nothing the back end reported
        // is lost. This happens before UseDevice sets the effects for this device.
        GrDeviceSetMetric(device, WINDOWED, POSTPROC_METRIC_CAPS,
                          caps | POSTPROC_CAPS_NONPOW2 | POSTPROC_CAPS_RT_DEPTH | POSTPROC_CAPS_PS30 |
                              POSTPROC_CAPS_INTZ);
        const MathRect full = {0.0f, 0.0f, 1.0f, 1.0f};
        GrDeviceSetViewport(device, &full);
        return device;
    }();
    return s_device;
}

void BM_PostProcFrame(benchmark::State& state) {
    Models& m = SharedModels();
    const HGrDevice device = RecordingDevice();
    UseDevice(device, true);
    for (auto _ : state) {
        PostProcRender(device, &m.scene, &m.overlay, 1, &kClearColour);
        GrDeviceFlush(device);
        // The recorded draws are dropped on every iteration so that they do not pile up over a
        // long run. The clearing lies inside the timed loop and is part of the figure.
        GrNullDeviceClearDraws(device);
    }
    // The 0.2 ms target in microseconds, printed beside the time in the same unit. Nothing here
    // fails when it is exceeded.
    state.counters["target_us"] = 200;
}
BENCHMARK(BM_PostProcFrame)->Unit(benchmark::kMicrosecond);

// ---- The frame as plain GL ES 3 calls -------------------------------------------------------------------

unsigned MaterialOf(const PostProcStep& step) {
    switch (step.op) {
    case POSTPROC_OP_SSAO:
        return POSTPROC_MATERIAL_SSAO;
    case POSTPROC_OP_BLUR_H:
        return POSTPROC_MATERIAL_BLUR_H;
    case POSTPROC_OP_BLUR_V:
        return POSTPROC_MATERIAL_BLUR_V;
    case POSTPROC_OP_APPLY_AO:
        return POSTPROC_MATERIAL_APPLY_AO;
    case POSTPROC_OP_MOTION_BLUR:
        return POSTPROC_MATERIAL_MOTION_BLUR;
    case POSTPROC_OP_COPY:
        return POSTPROC_MATERIAL_COPY;
    case POSTPROC_OP_DOWNSAMPLE4:
        return POSTPROC_MATERIAL_DOWNSAMPLE4;
    case POSTPROC_OP_HD_DOWNSAMPLE:
        // The one op with two materials: the first level of the downsampling chain uses its own
        // program, the later ones share another.
        return step.first ? POSTPROC_MATERIAL_HD_DOWNSAMPLE_FIRST : POSTPROC_MATERIAL_HD_DOWNSAMPLE;
    case POSTPROC_OP_HD_UPSAMPLE:
        return POSTPROC_MATERIAL_HD_UPSAMPLE;
    case POSTPROC_OP_DISTORT:
        return POSTPROC_MATERIAL_DISTORT;
    case POSTPROC_OP_BLOOM_TINT:
        return POSTPROC_MATERIAL_BLOOM_TINT;
    case POSTPROC_OP_BLOOM_SATURATE:
        return POSTPROC_MATERIAL_BLOOM_SATURATE;
    case POSTPROC_OP_BLOOM_SCREEN:
        return POSTPROC_MATERIAL_BLOOM_SCREEN;
    case POSTPROC_OP_BLOOM:
        return POSTPROC_MATERIAL_BLOOM;
    default:
        return POSTPROC_MATERIAL_FXAA;
    }
}

// Returns the whole file as text. A file that cannot be opened gives an empty string, so the
// caller's assembling step is where a wrong path would have to show.
std::string ReadShader(const char* file) {
    std::ifstream in(std::string(POSTPROC_SHADER_DIR) + "/" + file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

GLuint Compile(GLenum type, const std::string& text) {
    const GLuint shader = glCreateShader(type);
    const char* source = text.c_str();
    // A null length array tells GL that the source ends at its zero byte, which c_str guarantees.
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    // A failed compile stops the run; a missing program would otherwise make the plain side look
    // faster than it is.
    if (!ok) abort();
    return shader;
}

GLuint Link(GLuint vertex, GLuint fragment) {
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) abort();
    return program;
}

// A pass program: the material's two programs assembled and translated as the back end translates them,
// its render-target samplers read upside down.
GLuint TranslatedProgram(const PackPostProcMaterial& m) {
    GLuint shaders[2];
    const PackPostProcProgram* programs[2] = {&m.vertex, &m.pixel};
    // Index 0 is the vertex program and index 1 the pixel program; the uses of i below as a
    // condition rest on this order.
    for (int i = 0; i < 2; ++i) {
        std::vector<uint32_t> tokens;
        std::string error, text;
        if (!ShaderAssemble(ReadShader(programs[i]->file), &tokens, &error)) abort();
        std::vector<const char*> names;
        std::vector<uint32_t> words;
        for (const PackPostProcConstant& c : programs[i]->constants) {
            names.push_back(c.name);
            // The register goes in the low 16 bits and a 1 above them, so register 5 becomes
            // 0x00010005. Names and words are parallel arrays and must stay in the same order.
            words.push_back(c.reg | 1u << 16);
        }
        // One bit for each texture of the material, for the pixel program only: two textures give
        // (1 << 2) - 1 = 3, which is samplers 0 and 1. The vertex program gets 0.
        const uint32_t flip = i ? (1u << m.textureCount) - 1 : 0;
        if (!IGles3::IGlShaderGlslTranslate(tokens.data(), (uint32_t)tokens.size(),
                                            {(uint32_t)names.size(), names.data(), words.data()},
                                            i ? 0u : (uint32_t)GR_FVF_POSITION, flip, 0, &text))
            abort();
        shaders[i] = Compile(i ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER, text);
    }
    const GLuint program = Link(shaders[0], shaders[1]);
    // glUniform1i writes to the program in use, so this has to precede the sampler assignments.
    // They stay stored in the program, which is why Run only binds textures and never sets sampler
    // units.
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "s_tex0"), 0);
    glUniform1i(glGetUniformLocation(program, "s_tex1"), 1);
    // Unit 8 keeps this sampler apart from units 0 and 1, which Run binds for the pass textures.
    glUniform1i(glGetUniformLocation(program, "s_fragmentDepth"), 8);
    // Block binding 0 is the point at which Prepare binds the shared state buffer; the two numbers
    // must match.
    glUniformBlockBinding(program, glGetUniformBlockIndex(program, "GlFragmentRenderState"), 0);
    return program;
}

// The rectangle of the scene and the overlay, in clip space, white.
const char kSceneVertex[] = "#version 300 es\nlayout(location = 0) in vec3 a_position;\n"
                            "void main() { gl_Position = vec4(a_position.xy * 2.0 - 1.0, 0.5, 1.0); }\n";
const char kSceneFragment[] = "#version 300 es\nprecision highp float;\nuniform vec4 u_colour;\n"
                              "out vec4 fragColor;\nvoid main() { fragColor = u_colour; }\n";

// Prepare does all lookups, allocation and arithmetic beforehand and leaves a flat list of steps.
// Run then only issues GL calls from that list, so its cost is a floor for the same work. The GL
// names are not released here, and the one instance lives until the program ends.
struct PlainGles {
    struct Uniform {
        GLint location;
        float value[4];
    };
    // One entry of the list, holding GL names and final values rather than slots or material ids.
    // Which fields matter depends on kind: clear for CLEAR, blend for SCENE, and the program,
    // uniforms, textures and sampler for PASS.
    struct Step {
        enum Kind { CLEAR, SCENE, PASS } kind;
        GLuint framebuffer;
        GLint viewport[4];
        // The mask for glClear; 0 means the step only binds its framebuffer and viewport.
        GLbitfield clear;
        bool blend, grid, depthTest;
        GLuint program;
        std::vector<Uniform> uniforms;
        GLint halfPixelLocation;
        float halfPixel[2];
        // How many entries of textures are bound, at most the two the array holds.
        unsigned textureCount;
        GLuint textures[2];
        // One sampler object serves every texture unit of the step.
        GLuint sampler;
    };

    // Empty until Prepare has run; the benchmark uses this to tell whether preparation is still
    // needed.
    std::vector<Step> steps;
    // Indexed by surface slot. Slots below POST_SURFACE_HALF_A get no texture here and stay 0.
    GLuint surfaces[POST_SURFACES] = {};
    std::map<std::pair<GLuint, GLuint>, GLuint> framebuffers; // by (colour, depth) texture
    GLuint programs[POSTPROC_MATERIALS] = {};
    GLuint sceneProgram = 0;
    GLint sceneColour = -1;
    GLuint arrays[3] = {}; // the quad, the grid, the scene's rectangle
    // Vertex and index buffers in pairs, 2 * i and 2 * i + 1 for array i, which takes up 0 to 5.
    // Number 6 is the uniform buffer with the fragment state.
    GLuint buffers[7] = {};
    GLuint samplers[2] = {}; // filtered, point
    GLsizei gridIndices = 0;

    // The order matters: Add copies texture, sampler and program names into the steps, so all of
    // them must exist before the plan is walked. MakeGeometry also generates buffers[6], which is
    // filled further down. It needs the GL context to be current and is meant to run once.
    void Prepare(const PostProcStep* plan, unsigned count) {
        MakeSurfaces();
        MakeGeometry();
        glGenSamplers(2, samplers);
        for (int i = 0; i < 2; ++i) {
            const GLint filter = i ? GL_NEAREST : GL_LINEAR;
            glSamplerParameteri(samplers[i], GL_TEXTURE_MIN_FILTER, filter);
            glSamplerParameteri(samplers[i], GL_TEXTURE_MAG_FILTER, filter);
            glSamplerParameteri(samplers[i], GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glSamplerParameteri(samplers[i], GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
        // The fragment programs' state block: no alpha or depth test, no fog.
        float block[52] = {};
        block[4] = -1;
        glBindBuffer(GL_UNIFORM_BUFFER, buffers[6]);
        glBufferData(GL_UNIFORM_BUFFER, sizeof block, block, GL_STATIC_DRAW);
        glBindBufferBase(GL_UNIFORM_BUFFER, 0, buffers[6]);
        sceneProgram =
            Link(Compile(GL_VERTEX_SHADER, kSceneVertex), Compile(GL_FRAGMENT_SHADER, kSceneFragment));
        sceneColour = glGetUniformLocation(sceneProgram, "u_colour");
        // Every packed material is translated, whether or not the plan uses it, so AddPass can
        // index programs by any material id.
        for (const PackPostProcMaterial& m : g_packPostProcMaterials) programs[m.id] = TranslatedProgram(m);
        for (unsigned i = 0; i < count; ++i) Add(plan[i]);
    }

    void MakeSurfaces() {
        for (unsigned slot = POST_SURFACE_HALF_A; slot < POST_SURFACES; ++slot) {
            const PostProcDims dims = PostProcGetDims(kGlWidth, kGlHeight, slot);
            glGenTextures(1, &surfaces[slot]);
            glBindTexture(GL_TEXTURE_2D, surfaces[slot]);
            // Immutable storage with a single level, which suits the samplers, as neither of their
            // minifying filters uses mipmaps.
            glTexStorage2D(GL_TEXTURE_2D, 1, slot == POST_SURFACE_DEPTH ? GL_DEPTH24_STENCIL8 : GL_RGB8,
                           (GLsizei)dims.width, (GLsizei)dims.height);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    void MakeGeometry() {
        static const float kQuad[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
        // Two triangles sharing the edge between corners 1 and 2. The scene rectangle lists its
        // corners in the same order, so it reuses these indices.
        static const uint16_t kQuadIndices[] = {0, 1, 2, 2, 1, 3};
        static const float kRect[] = {0.25f, 0.25f, 0, 0.75f, 0.25f, 0, 0.25f, 0.75f, 0, 0.75f, 0.75f, 0};
        // Three floats per vertex. Both arrays are sized beforehand because the geometry builder
        // writes through bare pointers.
        std::vector<float> grid(POSTPROC_GRID_VERTICES * 3);
        std::vector<uint16_t> gridIndexData(POSTPROC_GRID_INDICES);
        PostProcBuildGridGeometry(grid.data(), gridIndexData.data());
        gridIndices = (GLsizei)gridIndexData.size();
        glGenVertexArrays(3, arrays);
        glGenBuffers(7, buffers);
        const struct {
            const void* vertices;
            size_t vertexBytes;
            const void* indices;
            size_t indexBytes;
        } shapes[3] = {{kQuad, sizeof kQuad, kQuadIndices, sizeof kQuadIndices},
                       {grid.data(), grid.size() * 4, gridIndexData.data(), gridIndexData.size() * 2},
                       {kRect, sizeof kRect, kQuadIndices, sizeof kQuadIndices}};
        for (int i = 0; i < 3; ++i) {
            // The array has to be bound first: the index buffer binding and the attribute layout
            // are recorded in whichever vertex array is current.
            glBindVertexArray(arrays[i]);
            glBindBuffer(GL_ARRAY_BUFFER, buffers[2 * i]);
            glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)shapes[i].vertexBytes, shapes[i].vertices,
                         GL_STATIC_DRAW);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[2 * i + 1]);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)shapes[i].indexBytes, shapes[i].indices,
                         GL_STATIC_DRAW);
            glEnableVertexAttribArray(0);
            // Tightly packed positions: three floats make the stride of 12 bytes, starting at
            // offset 0 of the bound vertex buffer.
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
        }
        // Unbinding keeps a later index buffer binding from changing the last array made.
        glBindVertexArray(0);
    }

    // The framebuffer of a colour slot with a depth slot (1: none), 0 for the back buffer.
    GLuint Framebuffer(unsigned colour, unsigned depth) {
        if (colour == POST_SURFACE_BACK_BUFFER) return 0;
        // Any depth slot other than POST_SURFACE_DEPTH counts as none. As this value is part of
        // the key, one colour surface can have two framebuffers, with and without depth.
        const GLuint depthTexture = depth == POST_SURFACE_DEPTH ? surfaces[POST_SURFACE_DEPTH] : 0;
        // The lookup inserts a 0 for a new pair, and the reference lets glGenFramebuffers write
        // the new name straight into the map. GL never generates the name 0, so 0 can stand for
        // not made yet.
        GLuint& framebuffer = framebuffers[{surfaces[colour], depthTexture}];
        if (framebuffer) return framebuffer;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, surfaces[colour], 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, depthTexture, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return framebuffer;
    }

    // Turns a rectangle of fractions into pixels as x, y, width and height. The edges are rounded
    // and the size is their difference, so neighbours meet without gap or overlap: at width 45, 0
    // to 0.5 gives x 0 and width 23, and 0.5 to 1 gives x 23 and width 22. Adding 0.5 and
    // truncating rounds properly only for values that are not negative.
    static void Viewport(const PostProcDims& dims, const float* rect, GLint* out) {
        out[0] = (GLint)(rect[0] * dims.width + 0.5f);
        out[1] = (GLint)(rect[1] * dims.height + 0.5f);
        out[2] = (GLint)(rect[2] * dims.width + 0.5f) - out[0];
        out[3] = (GLint)(rect[3] * dims.height + 0.5f) - out[1];
    }

    // The value a pass gives one of its constants, as the pass routines compute it.
    static void ConstantValue(const char* name, const PostProcStep& step, float* out) {
        const PostProcState& state = PostProcGetState();
        const PostProcOutputs& o = state.out;
        const PostProcDims source = PostProcGetDims(kGlWidth, kGlHeight, step.source);
        const std::string n = name;
        // Takes the half that is not wanted from the tint routine, which gives the colour and its
        // complement constant in one call.
        float unused[4];
        // Clears all four floats first, so a name not listed below yields zeros, as do components
        // a routine might not write.
        memset(out, 0, 16);
        if (n == "ScreenDimsInv")
            PostProcDimsInv(source, out);
        else if (n == "BloomDimsInv")
            PostProcDimsInv(PostProcGetDims(kGlWidth, kGlHeight, step.bloom), out);
        else if (n == "BlurParams")
            PostProcBlurParams(source, 1.0f, out);
        else if (n == "BloomAmount")
            PostProcBloomAmount(o.bloom, out);
        else if (n == "PostProcSaturation")
            PostProcSaturation(o.saturation, out);
        else if (n == "PostProcTintColor")
            PostProcTintColour(o.tintColour, o.tintAmount, out, unused);
        else if (n == "PostProcTintColorComp")
            PostProcTintColour(o.tintColour, o.tintAmount, unused, out);
        else if (n == "DistortAFT")
            PostProcDistortParams(state.distort.value[0] * state.fade.value, state.distort.value[1],
                                  o.distortPhase, out);
        else if (n == "MotionBlur")
            PostProcMotionBlurParams(o.motionBlur, o.motionZoom, out);
        else if (n == "ScreenViewport")
            PostProcHdSourceViewport(source, step.usedWidth, step.usedHeight, out);
        else if (n == "TransferAmount")
            out[0] = out[1] = out[2] = out[3] = 1.0f;
        else if (n == "SsaoParams")
            PostProcSsaoParams(out);
        else if (n == "ProjScale")
            out[0] = out[1] = out[2] = out[3] = 1.0f;
    }

    void Add(const PostProcStep& p) {
        // Value initialisation zeroes every field, so each case below sets only what it needs.
        Step step = {};
        const PostProcDims dest = PostProcGetDims(kGlWidth, kGlHeight, p.dest);
        const float full[4] = {0, 0, 1, 1};
        // The whole target is the default; AddPass replaces it for the high-definition
        // downsampling and upsampling steps.
        Viewport(dest, full, step.viewport);
        switch (p.op) {
        case POSTPROC_OP_BEGIN_SCENE:
            step.kind = Step::CLEAR;
            // Flag bit 1 asks for a colour clear and bit 2 for a depth clear. The depth surface is
            // attached only when bit 2 is set, so flags of 3 clear both, while 1 clears colour on
            // a framebuffer without depth.
            step.framebuffer =
                Framebuffer(p.dest, (p.flags & 2) ? p.depth : (unsigned)POST_SURFACE_BACK_BUFFER_DEPTH);
            step.clear =
                ((p.flags & 1) ? GL_COLOR_BUFFER_BIT : 0) | ((p.flags & 2) ? GL_DEPTH_BUFFER_BIT : 0);
            break;
        case POSTPROC_OP_DRAW_SCENE:
        case POSTPROC_OP_DRAW_OVERLAY:
            step.kind = Step::SCENE;
            step.framebuffer = Framebuffer(p.dest, p.depth);
            step.blend = p.op == POSTPROC_OP_DRAW_OVERLAY;
            step.depthTest = true;
            break;
        case POSTPROC_OP_END_PASSES:
            // The clear mask is still 0 here, so this step merely returns to the back buffer.
            step.kind = Step::CLEAR;
            step.framebuffer = 0;
            break;
        default:
            AddPass(p, dest, &step);
            break;
        }
        steps.push_back(step);
    }

    void AddPass(const PostProcStep& p, const PostProcDims& dest, Step* step) {
        const unsigned materialId = MaterialOf(p);
        const PackPostProcMaterial* material = nullptr;
        // The packed table is searched by id instead of being indexed by it. The id must be
        // present, since the entry is used below without a test.
        for (const PackPostProcMaterial& m : g_packPostProcMaterials)
            if (m.id == materialId) material = &m;
        step->kind = Step::PASS;
        step->framebuffer = Framebuffer(p.dest, POST_SURFACE_BACK_BUFFER_DEPTH);
        float rect[4];
        // These two ops draw to only part of their surface, worked out from the used width and
        // height of the step.
        if (p.op == POSTPROC_OP_HD_DOWNSAMPLE) {
            PostProcHdDownViewport(dest, p.usedWidth, p.usedHeight, rect);
            Viewport(dest, rect, step->viewport);
        } else if (p.op == POSTPROC_OP_HD_UPSAMPLE) {
            PostProcHdUpViewport(dest, p.usedWidth, p.usedHeight, rect);
            Viewport(dest, rect, step->viewport);
        }
        step->program = programs[materialId];
        for (const PackPostProcProgram* program : {&material->vertex, &material->pixel})
            for (const PackPostProcConstant& c : program->constants) {
                // The location is -1 for a constant that the linked program does not keep; GL
                // silently ignores uniform calls with that location, so such an entry is harmless
                // in Run.
                Uniform u = {glGetUniformLocation(step->program, c.name), {}};
                ConstantValue(c.name, p, u.value);
                step->uniforms.push_back(u);
            }
        step->halfPixelLocation = glGetUniformLocation(step->program, "grHalfPixel");
        // Depends on the viewport's final width and height, so it must follow the viewport choice
        // above.
        IGles3::IGlDeviceHalfPixel(step->viewport[2], step->viewport[3], step->halfPixel);
        step->textureCount = material->textureCount;
        // Both names are stored for every pass, but Run binds only the first textureCount of them.
        step->textures[0] = surfaces[p.source];
        step->textures[1] = surfaces[p.bloom];
        step->sampler = samplers[material->point ? 1 : 0];
        step->blend = material->blend;
        // The distortion pass draws the tessellated grid; the other passes draw the two-triangle
        // quad.
        step->grid = p.op == POSTPROC_OP_DISTORT;
    }

    // Replays the list in order. Each drawing step sets its blend and depth-test state explicitly,
    // so nothing depends on what the step before left behind. It is const and changes only GL
    // state, so it can be repeated for every frame.
    void Run() const {
        for (const Step& s : steps) {
            glBindFramebuffer(GL_FRAMEBUFFER, s.framebuffer);
            glViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
            if (s.kind == Step::CLEAR) {
                if (s.clear) {
                    glClearColor(0.25f, 0.125f, 0.19f, 1.0f);
                    // glClear obeys the depth mask, so a mask left off would keep the depth buffer
                    // from being cleared.
                    glDepthMask(GL_TRUE);
                    glClear(s.clear);
                }
                continue;
            }
            if (s.blend) {
                glEnable(GL_BLEND);
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            } else {
                glDisable(GL_BLEND);
            }
            if (s.kind == Step::SCENE) {
                glEnable(GL_DEPTH_TEST);
                glUseProgram(sceneProgram);
                const float white[4] = {1, 1, 1, 1};
                glUniform4fv(sceneColour, 1, white);
                glBindVertexArray(arrays[2]);
                glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
                continue;
            }
            glDisable(GL_DEPTH_TEST);
            glUseProgram(s.program);
            for (const Uniform& u : s.uniforms) glUniform4fv(u.location, 1, u.value);
            glUniform2fv(s.halfPixelLocation, 1, s.halfPixel);
            for (unsigned t = 0; t < s.textureCount; ++t) {
                glActiveTexture(GL_TEXTURE0 + t);
                glBindTexture(GL_TEXTURE_2D, s.textures[t]);
                // A sampler object overrides the texture's own filter and wrap settings, so a
                // surface can be read filtered in one pass and by nearest point in another.
                glBindSampler(t, s.sampler);
            }
            glBindVertexArray(arrays[s.grid ? 1 : 0]);
            glDrawElements(GL_TRIANGLES, s.grid ? gridIndices : 6, GL_UNSIGNED_SHORT, nullptr);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
};

// The frame the GL device draws, planned as PostProcRender plans it.
unsigned PlanGlesFrame(PostProcStep* steps) {
    const PostProcState& state = PostProcGetState();
    PostProcFrameInput in = {};
    // Takes the effects now active plus the overlay, then removes what was not enabled for the
    // device.
    in.mask = (state.out.activeMask | POSTPROC_OVERLAY) & state.effectMask;
    in.activeMask = state.out.activeMask;
    in.fadeFlags = state.fadeFlags;
    in.bloomAddSmooth = state.bloomAddSmooth;
    in.tintAmount = state.out.tintAmount;
    in.clearFlags = 3;
    in.width = kGlWidth;
    in.height = kGlHeight;
    in.overlay = true;
    return PostProcPlanFrame(in, steps);
}

// Why no motion blur on GL: its frame copies the back buffer, which the GL ES 3 back end does not do.
void BM_PostProcFrameGles(benchmark::State& state) {
    Models& m = SharedModels();
    const HGrDevice device = GlesDevice();
    UseDevice(device, false);
    // The first frame makes the surfaces and translates the programs; the peer prepares its own beforehand.
    PostProcRender(device, &m.scene, &m.overlay, 1, &kClearColour);
    GrDeviceFlush(device);
    // Waits for the work of the first frame, so none of it runs on into the measured iterations.
    glFinish();
    for (auto _ : state) {
        PostProcRender(device, &m.scene, &m.overlay, 1, &kClearColour);
        GrDeviceFlush(device);
        glFinish();
    }
    PostProcStep steps[POSTPROC_MAX_STEPS];
    // The plan is made again after the timing, only to report its length. The plain benchmark
    // reports the same counter, so a difference in the step counts would show.
    state.counters["steps"] = PlanGlesFrame(steps);
    state.counters["effects"] = PostProcGetState().effectMask;
}
BENCHMARK(BM_PostProcFrameGles)->Unit(benchmark::kMicrosecond);

// Runs after the GL device's benchmark: its plain calls change GL state behind the back end's caches.
void BM_PlainGlesFrame(benchmark::State& state) {
    const HGrDevice device = GlesDevice();
    UseDevice(device, false);
    // The library may call this function several times while it looks for an iteration count; the
    // static keeps the preparation to the first call.
    static PlainGles s_peer;
    PostProcStep steps[POSTPROC_MAX_STEPS];
    const unsigned count = PlanGlesFrame(steps);
    if (s_peer.steps.empty()) {
        // Sends off what the back end still holds before plain calls are made in the same context.
        GrDeviceFlush(device);
        s_peer.Prepare(steps, count);
        // As on the other side, the first frame is not measured: the driver readies its programs on it.
        s_peer.Run();
        glFinish();
    }
    for (auto _ : state) {
        s_peer.Run();
        glFinish();
    }
    state.counters["steps"] = count;
}
BENCHMARK(BM_PlainGlesFrame)->Unit(benchmark::kMicrosecond);

// The entries are the registered benchmark names, so renaming either function means changing its
// string too.
const BenchPair kPairs[] = {{"BM_PostProcFrameGles", "BM_PlainGlesFrame"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(kPairs)
