// Dx9SameDrawTest.cpp: both back ends given the same draw batches draw the same items in the same order
// with the same blending, depth, colour writes and culling (the stand-in's journal replayed for Direct3D 9,
// glGet at each draw call on Mesa), count the same draws, materials and passes, and put each vertex at the
// same clip position (the stand-in's program run by the interpreter, GL's by transform feedback).
#include "Engine/Gr/DdiDrawBatch.h"
#include "Engine/Gr/Dx9/Tests/Dx9TestSupport.h"
#include "Engine/Gr/Gles3/Tests/GlTestSupport.h"
#include "Engine/Gr/Tests/DdiBatchWriter.h"
#include "Engine/Gr/Tests/DdiDrawFake.h"
#include "Engine/Gr/Tests/ShaderInterp.h"

#include <dlfcn.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>

namespace {

constexpr uint32_t P = GR_FVF_POSITION, PN = GR_FVF_POSITION | GR_FVF_NORMAL;
constexpr uint32_t ABGR = 24;

// The Direct3D 9 blend values run from 1, so slot 0 only holds a place and 5 gives "srcalpha".
// Values past the table give "other".
std::string BlendName(uint32_t d3d) {
    static const char* const names[] = {"?",           "zero",     "one",        "srccolor",
                                        "invsrccolor", "srcalpha", "invsrcalpha"};
    return d3d < std::size(names) ? names[d3d] : "other";
}
// Must use the same words as BlendName, since the log lines of the two back ends are compared as
// text.
std::string BlendNameGl(GLint gl) {
    const std::map<GLint, const char*> names = {
        {GL_ZERO, "zero"},          {GL_ONE, "one"},
        {GL_SRC_COLOR, "srccolor"}, {GL_ONE_MINUS_SRC_COLOR, "invsrccolor"},
        {GL_SRC_ALPHA, "srcalpha"}, {GL_ONE_MINUS_SRC_ALPHA, "invsrcalpha"}};
    auto it = names.find(gl);
    return it == names.end() ? "other" : it->second;
}

// One draw: its triangles and the state it drew with.
std::string Entry(unsigned triangles, const std::string& blend, const char* func, bool write, bool test,
                  unsigned mask, const char* cull) {
    // A line reads like "1 tris, blend off one/zero, depth lequal write test, mask 15, cull
    // front". The tests search for parts of this text, so a change of wording here has to be made
    // there as well.
    char text[160];
    snprintf(text, sizeof text, "%u tris, blend %s, depth %s%s%s, mask %u, cull %s", triangles, blend.c_str(),
             func, write ? " write" : "", test ? " test" : "", mask, cull);
    return text;
}

// The draws GL was asked for, with its state read at each.
std::vector<std::string> s_glLog;
// The real entry, saved in SetUp before the hook replaces it. The hook and CaptureClip draw
// through this pointer, because going through g_glApi would call the hook again.
decltype(GlApi::glDrawArrays) s_drawArrays;
// Only for names that answer a single value. The colour write mask answers four and would write
// past this variable, so RecordDrawArrays reads it into an array.
GLint GlGet(GLenum name) {
    GLint value = 0;
    g_glApi.glGetIntegerv(name, &value);
    return value;
}

using Clip = std::vector<std::array<float, 4>>;
// Per draw while s_capture is set: the clip position of each vertex the draw read.
bool s_capture = false;
// In draw order, so the last element belongs to the batch's last draw.
std::vector<Clip> s_glClips;

// The entries transform feedback needs beyond the back end's table.
struct FeedbackApi {
    // None of these pointers may be called before Load has returned true, which is why s_capture
    // is only set in the test that loads them.
    void (*glTransformFeedbackVaryings)(GLuint, GLsizei, const char* const*, GLenum);
    void (*glBeginTransformFeedback)(GLenum);
    void (*glEndTransformFeedback)();
    void (*glGetAttachedShaders)(GLuint, GLsizei, GLsizei*, GLuint*);
    void (*glGetActiveUniform)(GLuint, GLuint, GLsizei, GLsizei*, GLint*, GLenum*, char*);
    void (*glGetUniformfv)(GLuint, GLint, GLfloat*);
    bool Load() {
        // RTLD_NOLOAD finds the library only if it is already in the process, so Load has to run
        // after the GL back end has started. It also ensures the entries come from the copy in
        // use.
        void* gles = dlopen("libGLESv2.so.2", RTLD_NOW | RTLD_NOLOAD);
        if (!gles) return false;
        glTransformFeedbackVaryings =
            (decltype(glTransformFeedbackVaryings))dlsym(gles, "glTransformFeedbackVaryings");
        glBeginTransformFeedback =
            (decltype(glBeginTransformFeedback))dlsym(gles, "glBeginTransformFeedback");
        glEndTransformFeedback = (decltype(glEndTransformFeedback))dlsym(gles, "glEndTransformFeedback");
        glGetAttachedShaders = (decltype(glGetAttachedShaders))dlsym(gles, "glGetAttachedShaders");
        glGetActiveUniform = (decltype(glGetActiveUniform))dlsym(gles, "glGetActiveUniform");
        glGetUniformfv = (decltype(glGetUniformfv))dlsym(gles, "glGetUniformfv");
        dlclose(gles); // the back end keeps the library loaded
        return glTransformFeedbackVaryings && glBeginTransformFeedback && glEndTransformFeedback &&
               glGetAttachedShaders && glGetActiveUniform && glGetUniformfv;
    }
};
FeedbackApi s_feedback;

// Runs the vertices first .. first + count - 1 of the current draw through a copy of the current program that
// captures gl_Position: its vertex shader, a plain fragment shader and the vec4 uniforms as they are now.
// Everything it changes is put back, so the draw goes on as the back end set it up.
Clip CaptureClip(GLint first, GLsizei count) {
    static const char FRAGMENT[] = "#version 300 es\nprecision highp float;\nout vec4 fragColor;\n"
                                   "void main () {\n  fragColor = vec4(1.0);\n}\n";
    // Taken from the GL state, so this only works from inside a draw call, while the back end's
    // program is still bound.
    const GLuint program = (GLuint)GlGet(GL_CURRENT_PROGRAM);
    GLuint shaders[2] = {}, vertex = 0;
    GLsizei attached = 0;
    s_feedback.glGetAttachedShaders(program, 2, &attached, shaders);
    for (GLsizei i = 0; i < attached; ++i) {
        GLint type = 0;
        g_glApi.glGetShaderiv(shaders[i], GL_SHADER_TYPE, &type);
        if (type == GL_VERTEX_SHADER) vertex = shaders[i];
    }
    // An ES program needs a fragment shader to link, though this one's output is never seen. The
    // length passed leaves out the terminating zero.
    const GLuint fragment = IGles3::GlShaderCompile(GL_FRAGMENT_SHADER, sizeof FRAGMENT - 1, FRAGMENT);
    const GLuint copy = g_glApi.glCreateProgram();
    // A shader object may be attached to several programs, so the vertex shader is shared and not
    // compiled again.
    g_glApi.glAttachShader(copy, vertex);
    g_glApi.glAttachShader(copy, fragment);
    const char* position = "gl_Position";
    // Has to come before the link, since the list of captured outputs only takes effect when a
    // program is linked.
    s_feedback.glTransformFeedbackVaryings(copy, 1, &position, GL_INTERLEAVED_ATTRIBS);
    g_glApi.glLinkProgram(copy);
    GLint linked = 0;
    g_glApi.glGetProgramiv(copy, GL_LINK_STATUS, &linked);
    Clip clip;
    // A failure is reported but does not return early, so the copy and the fragment shader are
    // still deleted below and the caller gets an empty clip.
    if (!vertex || !linked) {
        ADD_FAILURE() << "the capturing copy of program " << program << " does not link";
    } else {
        // glUniform4fv writes to the program in use, so the copy must be bound before the values
        // are carried over. Reading names its program and works either way.
        g_glApi.glUseProgram(copy);
        GLint uniforms = 0;
        g_glApi.glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniforms);
        for (GLint u = 0; u < uniforms; ++u) {
            char name[128] = {};
            GLint size = 0;
            GLenum type = 0;
            s_feedback.glGetActiveUniform(program, (GLuint)u, sizeof name, nullptr, &size, &type, name);
            // Uniforms of other types are left at the copy's defaults, so a vertex shader whose
            // position depended on one would be captured wrongly.
            if (type != GL_FLOAT_VEC4) continue;
            std::string base = name;
            // GL reports an array by its first element. "c[0]" with size 3 is cut to "c" and then
            // read as c[0], c[1] and c[2], while a single vec4 keeps its bare name.
            if (base.size() > 3 && base.compare(base.size() - 3, 3, "[0]") == 0) base.resize(base.size() - 3);
            for (GLint e = 0; e < size; ++e) {
                const std::string element = size > 1 ? base + "[" + std::to_string(e) + "]" : base;
                // Each link assigns its own locations, so they are looked up by name in both
                // programs. A uniform that only the original fragment shader reads has none in the
                // copy and is skipped.
                const GLint from = g_glApi.glGetUniformLocation(program, element.c_str());
                const GLint to = g_glApi.glGetUniformLocation(copy, element.c_str());
                if (from < 0 || to < 0) continue;
                float value[4];
                s_feedback.glGetUniformfv(program, from, value);
                g_glApi.glUniform4fv(to, 1, value);
            }
        }
        GLuint buffer = 0;
        g_glApi.glGenBuffers(1, &buffer);
        g_glApi.glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, buffer);
        // Each vertex yields four floats, 16 bytes, so a draw of 9 vertices needs 144.
        g_glApi.glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, count * 16, nullptr, GL_STATIC_READ);
        g_glApi.glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buffer);
        // Stops the points before rasterization, so the extra draw leaves colour and depth as they
        // were for the real one.
        g_glApi.glEnable(GL_RASTERIZER_DISCARD);
        // Points give one captured record per vertex in the order read. The draw's mode must match
        // the mode named here.
        s_feedback.glBeginTransformFeedback(GL_POINTS);
        s_drawArrays(GL_POINTS, first, count);
        s_feedback.glEndTransformFeedback();
        g_glApi.glDisable(GL_RASTERIZER_DISCARD);
        // The mapping can fail and give null. The clip then stays empty, and the caller sees a
        // size that does not match.
        const float* out = (const float*)g_glApi.glMapBufferRange(GL_TRANSFORM_FEEDBACK_BUFFER, 0, count * 16,
                                                                  GL_MAP_READ_BIT);
        for (GLsizei v = 0; out && v < count; ++v)
            clip.push_back({out[4 * v], out[4 * v + 1], out[4 * v + 2], out[4 * v + 3]});
        if (out) g_glApi.glUnmapBuffer(GL_TRANSFORM_FEEDBACK_BUFFER);
        g_glApi.glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
        g_glApi.glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, 0);
        g_glApi.glDeleteBuffers(1, &buffer);
        g_glApi.glUseProgram(program);
    }
    // The copy goes first, which detaches its shaders. The vertex shader lives on because it still
    // belongs to the back end's program, and only the fragment shader made here is deleted.
    g_glApi.glDeleteProgram(copy);
    g_glApi.glDeleteShader(fragment);
    // Also catches an error left pending by the back end's own calls before this draw, as GL keeps
    // it until it is asked.
    EXPECT_EQ(g_glApi.glGetError(), (GLenum)GL_NO_ERROR);
    return clip;
}
// Stands in for glDrawArrays in the back end's table. It reads the state, captures if asked, logs,
// and then makes the real draw, so the log shows the state the draw is about to use.
void RecordDrawArrays(GLenum mode, GLint first, GLsizei count) {
    const GLint func = GlGet(GL_DEPTH_FUNC);
    GLint mask[4] = {};
    g_glApi.glGetIntegerv(GL_COLOR_WRITEMASK, mask);
    // The factors too when blending is off: a later pass must find them back at one/zero.
    const std::string blend = (GlGet(GL_BLEND) ? "" : "off ") + BlendNameGl(GlGet(GL_BLEND_SRC_RGB)) + "/" +
                              BlendNameGl(GlGet(GL_BLEND_DST_RGB));
    const char* cull = !GlGet(GL_CULL_FACE) ? "none" : GlGet(GL_CULL_FACE_MODE) == GL_BACK ? "back" : "front";
    // Runs before the real draw, while the program, its uniforms and the vertex arrays are those
    // of this draw.
    if (s_capture) s_glClips.push_back(CaptureClip(first, count));
    // GL is given vertices and Direct3D 9 triangles, so the count is divided by 3: 9 vertices log
    // as "3 tris". The mask packs red, green, blue and alpha into bits 0 to 3, as the Direct3D 9
    // state does, so all four give 15.
    s_glLog.push_back(Entry((unsigned)count / 3, blend,
                            func == GL_LEQUAL   ? "lequal"
                            : func == GL_EQUAL  ? "equal"
                            : func == GL_ALWAYS ? "always"
                                                : "other",
                            GlGet(GL_DEPTH_WRITEMASK), GlGet(GL_DEPTH_TEST),
                            (unsigned)(mask[0] | mask[1] << 1 | mask[2] << 2 | mask[3] << 3), cull));
    s_drawArrays(mode, first, count);
}
// Indexed draws only take part in the clip check: their vertices are the first s_indexedVertices of the
// item's vertex array.
unsigned s_indexedVertices = 0;
decltype(GlApi::glDrawElements) s_drawElements;
// Captures the vertices in array order and ignores the indices, because DxLastClip also walks the
// vertex range of an indexed draw and not its indices. Nothing is added to s_glLog.
void RecordDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    if (s_capture) s_glClips.push_back(CaptureClip(0, (GLsizei)s_indexedVertices));
    s_drawElements(mode, count, type, indices);
}

class BothDraws : public ::testing::Test {
protected:
    static constexpr uint32_t CONTEXT = 1;
    void SetUp() override {
        PlatD3d9FakeInstall(DxOneAdapterMachine());
        // Both cores start from fresh values, so nothing a previous test put there carries over.
        g_dxCore = DxFakeCore{};
        g_dxCore.metrics = {{10, 640}, {11, 480}, {6, 0}, {7, 0}};
        g_core = FakeCore{};
        g_core.metrics = {{10, 640}, {11, 480}, {6, 0}, {7, 0}};
        m_dxServices = DxFakeServices();
        m_glServices = FakeServices();
        DdiCmdCreateContext create = MakeDxCmd<DdiCmdCreateContext>(DDI_CMD_CREATE_CONTEXT);
        create.services = DdiAddrOf(&m_dxServices);
        ASSERT_EQ(SendDx(CONTEXT, create), DDI_STATUS_OK);
        // The same command goes to the second back end with only the service table changed, so the
        // two contexts are created alike.
        create.services = DdiAddrOf(&m_glServices);
        ASSERT_EQ(SendCmd(CONTEXT, create), DDI_STATUS_OK);
        DdiCmdValue update = MakeDxCmd<DdiCmdValue>(DDI_CMD_UPDATE_DEVICE);
        update.value = 0x2b8d;
        ASSERT_EQ(SendDx(CONTEXT, update), DDI_STATUS_OK);
        ASSERT_EQ(SendCmd(CONTEXT, update), DDI_STATUS_OK);
        // The draw slots of both tables: the same fakes; textures as each back end's tests describe them.
        DdiServiceTable& dx = IDx9::g_services;
        DdiServiceTable& gl = IGles3::g_services;
        DrawFakeServices(&dx);
        // A copy of the table just filled, from which the draw slots are taken one by one.
        // Assigning it whole would also replace the GL table's own device and texture entries.
        const DdiServiceTable draw = dx;
        gl.geosetGetIndices = draw.geosetGetIndices;
        gl.geosetGetVertices = draw.geosetGetVertices;
        gl.fvfConvert = draw.fvfConvert;
        gl.fvfTransformPositions = draw.fvfTransformPositions;
        gl.idMarkCreated = draw.idMarkCreated;
        gl.perfAddCounter = draw.perfAddCounter;
        gl.shaderGetPass = draw.shaderGetPass;
        gl.materialGetTextures = draw.materialGetTextures;
        gl.deviceGetConstants = draw.deviceGetConstants;
        gl.cameraGetView = draw.cameraGetView;
        gl.matConstGetName = draw.matConstGetName;
        gl.matConstGetId = draw.matConstGetId;
        gl.shaderIsBinary = draw.shaderIsBinary;
        gl.textureGetDesc = [](uint32_t, GrImageDims* dims, uint32_t* levels, uint32_t* flags) {
            *dims = {4, 4};
            *levels = 1;
            *flags = 0;
        };
        gl.textureGetType = [](uint32_t) -> uint32_t { return DDI_TEXTURE_2D; };
        // Attempt 0 offers 32-bit ABGR and returns 1. Later attempts return 0 with GR_FORMATS, so
        // a caller that goes on trying comes to an end.
        gl.textureGetFormat = [](uint32_t, uint32_t attempt, uint32_t* format, uint32_t* bits) -> uint32_t {
            *format = attempt ? GR_FORMATS : ABGR;
            *bits = 32;
            return attempt == 0;
        };
        gl.textureBlt = [](uint32_t, void*, uint32_t, uint32_t, uint32_t) {};
        gl.textureReleaseBits = [](uint32_t) {};
        g_dxCore.described[7] = DxFakeTexture{};
        // Texture set 1 is what the batches ask for with Textures(1). Its one texture is 7, the id
        // described to the Direct3D 9 fake just above.
        g_drawCore.textureSets[1] = {7};
        m_dx = IDx9::IDxDdiGetContext(CONTEXT);
        m_gl = IGles3::IGlDdiGetContext(CONTEXT);
        s_drawArrays = g_glApi.glDrawArrays;
        // The whole table is saved after the contexts are created and before either hook goes in,
        // so TearDown can put back the real entries with one assignment.
        m_api = g_glApi;
        g_glApi.glDrawArrays = RecordDrawArrays;
        s_drawElements = g_glApi.glDrawElements;
        g_glApi.glDrawElements = RecordDrawElements;
    }
    void TearDown() override {
        // The hooks come out before anything else. A hook still in the table when the next SetUp
        // saves the entries would be taken for the real one and call itself without end.
        g_glApi = m_api;
        EXPECT_EQ(SendDx(CONTEXT, MakeDxCmd<DdiCmd>(DDI_CMD_DESTROY_CONTEXT)), 0u);
        EXPECT_EQ(SendCmd(CONTEXT, MakeDxCmd<DdiCmd>(DDI_CMD_DESTROY_CONTEXT)), 0u);
        PlatD3d9FakeUninstall();
    }
    // Compares the two statuses with each other and not with DDI_STATUS_OK. The id in the message
    // tells which shader they disagreed on.
    void Validate(uint32_t shaderId) {
        DdiCmdId validate = MakeDxCmd<DdiCmdId>(DDI_CMD_VALIDATE_SHADER);
        validate.id = shaderId;
        EXPECT_EQ(SendDx(CONTEXT, validate), SendCmd(CONTEXT, validate)) << shaderId;
    }
    // The Direct3D 9 draws of the journal since the last call, the states replayed from the reset's.
    std::vector<std::string> DxLog() {
        // Walks the journal in order, so each draw is logged with the states set before it.
        // m_states outlives the call, and a state set in one batch still counts for the next
        // although the journal is emptied.
        std::vector<std::string> log;
        for (const std::string& line : PlatD3d9FakeJournal()) {
            unsigned state = 0, value = 0, first = 0, count = 0;
            if (sscanf(line.c_str(), "SetRenderState %u %u", &state, &value) == 2) m_states[state] = value;
            // Type 4 is a triangle list, and the second number is already a count of triangles.
            // Indexed draws have another name and do not match, just as they are missing from the
            // GL log.
            if (sscanf(line.c_str(), "DrawPrimitive 4 %u %u", &first, &count) != 2) continue;
            // State 27 switches blending, and 19 and 20 hold the two factors. The factors are
            // logged even when blending is off, as RecordDrawArrays does.
            const std::string blend =
                (m_states[27] ? "" : "off ") + BlendName(m_states[19]) + "/" + BlendName(m_states[20]);
            // Direct3D 9 names the winding it drops and GL the face, so 2 is logged as "back" and
            // anything other than 1 or 2 as "front" to meet the words of the GL log.
            const uint32_t func = m_states[23], cull = m_states[22];
            log.push_back(Entry(count, blend,
                                func == 4   ? "lequal"
                                : func == 3 ? "equal"
                                : func == 8 ? "always"
                                            : "other",
                                m_states[14], m_states[7], m_states[168],
                                cull == 1   ? "none"
                                : cull == 2 ? "back"
                                            : "front"));
        }
        // Emptied so that the next call returns only newer draws. DxLastClip reads the same
        // journal and would find no draw after this.
        PlatD3d9FakeClearJournal();
        return log;
    }
    // Sends the same batch to both back ends; the counters each added.
    void Send(DdiBatchWriter& writer, std::map<uint32_t, uint64_t>* dxCounters,
              std::map<uint32_t, uint64_t>* glCounters) {
        // Finished once, and both back ends then read the same bytes.
        const DdiCmdDrawBatch& batch = writer.Finish();
        // Both back ends add to the same counters, so they are cleared before each entry call and
        // copied after it.
        g_geometry.counters.clear();
        EXPECT_EQ(DdiDx9Entry(CONTEXT, writer.Bytes(), &batch), DDI_STATUS_OK);
        *dxCounters = g_geometry.counters;
        g_geometry.counters.clear();
        EXPECT_EQ(DdiGlEntry(CONTEXT, writer.Bytes(), &batch), DDI_STATUS_OK);
        *glCounters = g_geometry.counters;
    }
    // The clip positions of the last Direct3D 9 draw: its vertex program run by the interpreter on the
    // vertices the journal's last draw names, with the constants the stand-in holds.
    static Clip DxLastClip() {
        // Each matching line overwrites these, so the last draw wins. With no draw in the journal
        // the count stays 0 and the clip comes back empty.
        unsigned first = 0, count = 0;
        for (const std::string& line : PlatD3d9FakeJournal()) {
            unsigned start = 0, triangles = 0;
            unsigned lowest = 0, vertices = 0, firstIndex = 0;
            // A plain draw of 3 triangles from vertex 6 covers the 9 vertices 6 to 14.
            if (sscanf(line.c_str(), "DrawPrimitive 4 %u %u", &start, &triangles) == 2)
                first = start, count = 3 * triangles;
            // An indexed draw names its vertex range itself: the base vertex plus the lowest
            // index, and the number of vertices from there.
            if (sscanf(line.c_str(), "DrawIndexedPrimitive 4 %u %u %u %u %u", &start, &lowest, &vertices,
                       &firstIndex, &triangles) == 5)
                first = start + lowest, count = vertices;
        }
        const PlatD3d9FakeDrawInputs inputs = PlatD3d9FakeDraw();
        Clip clip;
        if (inputs.vertexShader.empty()) return clip;
        for (unsigned v = 0; v < count; ++v) {
            // A new machine per vertex, so no register keeps a value from the vertex before.
            ShaderMachine machine = {};
            for (unsigned c = 0; c < 256; ++c) memcpy(machine.constant[c].v, inputs.vertexConstants[c], 16);
            float position[3];
            // The position is taken from the first 12 bytes of the vertex. The cast widens the
            // product before it is multiplied out.
            memcpy(position, inputs.vertices.data() + (size_t)(first + v) * inputs.stride, 12);
            // A position of three floats gets 1 as its fourth part, as the device would supply.
            // Only input 0 is filled, so this suits programs whose position needs no other vertex
            // input.
            machine.input[0] = {{position[0], position[1], position[2], 1}};
            std::string error;
            EXPECT_TRUE(ShaderInterpRun(inputs.vertexShader.data(), (unsigned)inputs.vertexShader.size(),
                                        &machine, &error))
                << error;
            clip.push_back(
                {machine.position.v[0], machine.position.v[1], machine.position.v[2], machine.position.v[3]});
        }
        return clip;
    }
    // The reset's states as the Direct3D 9 device holds them.
    std::map<uint32_t, uint32_t> m_states = {{7, 1},  {14, 1}, {19, 2}, {20, 1},
                                             {22, 3}, {23, 4}, {27, 0}, {168, 15}};
    DdiServiceTable m_dxServices, m_glServices;
    IDx9::CContext* m_dx = nullptr;
    IGles3::CContext* m_gl = nullptr;
    GlApi m_api;
};

TEST_F(BothDraws, TheSameBatchesGiveTheSameDrawLog) {
    GrStageDef lit = StageModulate(0);
    lit.texFlags |= 0x60;
    // Shader 1 has a single pass. Shader 2 has two that differ only in what StageClose is given,
    // and shader 3 has one pass with the changed stage.
    g_stageCore.shaders[1] = {{{{StageModulate(0), StageClose(0)}}}};
    g_stageCore.shaders[2] = {{{{StageModulate(0), StageClose(0)}}}, {{{StageModulate(0), StageClose(3)}}}};
    g_stageCore.shaders[3] = {{{{lit, StageClose(7)}}}};
    for (uint32_t id = 1; id <= 3; ++id) Validate(id);
    // Geoset g gets 3 * g vertices, so the triangle count in a log line tells which geoset was
    // drawn. Odd ones hold positions only and even ones normals as well.
    for (uint32_t g = 1; g <= 6; ++g) {
        std::vector<float> xyz;
        for (unsigned v = 0; v < 3 * g; ++v) xyz.insert(xyz.end(), {(float)(v % 3), (float)(v % 2), 0.5f});
        DrawFakeGeoset(g, g % 2 ? P : PN, xyz);
    }
    DdiCmdSetLight light = MakeDxCmd<DdiCmdSetLight>(DDI_CMD_SET_LIGHT);
    light.slot = 2;
    light.vector[2] = 1;
    light.diffuse[0] = light.ambient[1] = 0.5f;
    light.farDist = 1;
    EXPECT_EQ(SendDx(CONTEXT, light), SendCmd(CONTEXT, light));
    // Drops what validation and the light command wrote, so the log starts with the batch.
    PlatD3d9FakeClearJournal();
    DdiBatchWriter writer;
    // Two formats under a two-pass shader, a lit item, an item of its own depth rule in the next group, and
    // one of a target's worth of no-writes.
    writer.State(2, DRAW_STATE_DEPTH_BIAS).Textures(1).Static(1).Static(2).Static(3).Static(4);
    // The light mask is bit 2, for the light put in slot 2 above.
    writer.State(3, DRAW_STATE_LIT).Draw(DDI_CMD_BATCH_DRAW_STATIC, 6, 1, 0, 0xFFFFFFFF, 1u << 2);
    writer.State(1, DRAW_STATE_NO_DEPTH_WRITE).Static(5, 2, DRAW_ITEM_DEPTH_EQUAL);
    std::map<uint32_t, uint64_t> dxCounters, glCounters;
    s_glLog.clear();
    Send(writer, &dxCounters, &glCounters);
    const std::vector<std::string> dxLog = DxLog();
    EXPECT_EQ(dxLog, s_glLog);
    // Four geosets in two passes make 8 draws, and the lit item and the last one add one each. The
    // size check is fatal because the lines below index the log.
    ASSERT_EQ(dxLog.size(), 10u);
    EXPECT_EQ(dxLog[0].substr(0, 6), "1 tris");
    // The second draw is geoset 3 and not 2: items of the same vertex format are drawn together,
    // so 1 and 3 come before the two with normals.
    EXPECT_EQ(dxLog[1].substr(0, 6), "3 tris");
    // Entry 4 is geoset 1 again. The first pass goes over all four geosets before the second pass
    // starts.
    EXPECT_EQ(dxLog[4].substr(0, 6), "1 tris");
    EXPECT_NE(dxLog[4].find("equal"), std::string::npos);
    for (uint32_t counter : {GR_COUNTER_DRAW_CALLS, GR_COUNTER_MATERIALS, GR_COUNTER_MATERIAL_PASSES})
        EXPECT_EQ(dxCounters[counter], glCounters[counter]) << counter;
    EXPECT_EQ(dxCounters[GR_COUNTER_DRAW_CALLS], 10u);
    // The same batch again leaves the same log on both.
    s_glLog.clear();
    // Sent while both back ends still hold the state of the first round, so a state wrongly
    // assumed to be set would show up as a difference.
    Send(writer, &dxCounters, &glCounters);
    EXPECT_EQ(DxLog(), s_glLog);
}

TEST_F(BothDraws, APassWithoutStatesAfterABlendedOneBlendsNoMore) {
    // Shader 2's second pass adds to the target; shader 1's only pass sets no render state at all.
    g_stageCore.shaders[1] = {{{{StageModulate(0), StageClose(0)}}}};
    g_stageCore.shaders[2] = {{{{StageModulate(0), StageClose(0)}}}, {{{StageModulate(0), StageClose(3)}}}};
    for (uint32_t id = 1; id <= 2; ++id) Validate(id);
    DrawFakeGeoset(1, P, {0, 0, 0.5f, 1, 0, 0.5f, 0, 1, 0.5f});
    PlatD3d9FakeClearJournal();
    DdiBatchWriter writer;
    // Gives three draws of the same triangle: the two passes of shader 2, then the only pass of
    // shader 1.
    writer.State(2).Textures(1).Static(1).State(1).Static(1);
    std::map<uint32_t, uint64_t> dxCounters, glCounters;
    s_glLog.clear();
    Send(writer, &dxCounters, &glCounters);
    const std::vector<std::string> dxLog = DxLog();
    EXPECT_EQ(dxLog, s_glLog);
    ASSERT_EQ(dxLog.size(), 3u);
    EXPECT_NE(dxLog[0].find("blend off one/zero"), std::string::npos) << dxLog[0];
    EXPECT_EQ(dxLog[1].find("blend off"), std::string::npos) << dxLog[1];
    // The blending of the draw before must be undone, factors included, although this pass asks
    // for nothing itself.
    EXPECT_NE(dxLog[2].find("blend off one/zero"), std::string::npos) << dxLog[2];
}

TEST_F(BothDraws, EachDrawPutsItsVerticesAtTheSameClipPositions) {
    // SetUp has started the GL back end by now, which Load depends on. Without the entries the
    // captures below would call null pointers, so a failure ends the test.
    ASSERT_TRUE(s_feedback.Load());
    GrStageDef lit = StageModulate(0);
    lit.texFlags |= 0x60;
    g_stageCore.shaders[1] = {{{{StageModulate(0), StageClose(0)}}}};
    g_stageCore.shaders[2] = {{{{StageModulate(0), StageClose(0)}}}, {{{StageModulate(0), StageClose(3)}}}};
    g_stageCore.shaders[3] = {{{{lit, StageClose(0)}}}};
    for (uint32_t id = 1; id <= 3; ++id) Validate(id);
    // Geoset g: 3 g vertices spread over the view, in front of the camera, of two formats.
    for (uint32_t g = 1; g <= 4; ++g) {
        std::vector<float> xyz;
        // The offset of 0.1 * g keeps the geosets apart. Vertex 2 of geoset 1 is at x = 2 - 1 +
        // 0.1 = 1.1, y = -0.3 and z = 0.5 + 0.1 = 0.6.
        for (unsigned v = 0; v < 3 * g; ++v)
            xyz.insert(xyz.end(), {(float)(v % 3) - 1.0f + 0.1f * (float)g, 0.5f * (float)(v % 2) - 0.3f,
                                   0.25f * (float)v + 0.1f * (float)g});
        DrawFakeGeoset(g, g % 2 ? P : PN, xyz);
    }
    // Geoset 5 skinned by bone 0, geoset 6 indexed.
    DrawFakeGeoset(5, P | GR_FVF_GROUP, {-1, -1, 1, 1, -1, 2, 0, 1, 3});
    DrawFakeGeoset(6, P, {-1, -1, 1, 1, -1, 2, 0, 1, 3, 1, 1, 4}, {0, 1, 2, 2, 1, 3});
    // Geoset 6 has four vertices shared by six indices, and the capture must cover the four.
    s_indexedVertices = 4;
    DdiCmdSetLight light = MakeDxCmd<DdiCmdSetLight>(DDI_CMD_SET_LIGHT);
    light.slot = 2;
    light.vector[2] = 1;
    light.diffuse[0] = 0.5f;
    light.farDist = 1;
    EXPECT_EQ(SendDx(CONTEXT, light), SendCmd(CONTEXT, light));
    // The second light reuses the command, so it keeps the vector and diffuse values of the first.
    // Slots 2 and 3 together make the mask 0xC of the lit row.
    light.slot = 3;
    light.lightType = 1;
    light.farDist = 8;
    EXPECT_EQ(SendDx(CONTEXT, light), SendCmd(CONTEXT, light));
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Bones are 3 by 4 with the translation in every fourth element, here (1, 2, 3), while the 4
    // by 4 matrices below keep it in elements 12 to 14.
    const float moved[12] = {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3},
                turned[12] = {0, -1, 0, 0.5f, 1, 0, 0, 0, 0, 0, 1, 1};
    // With row vectors, w becomes z and depth becomes 1.01 * z - 0.101. That is 0 at z = 0.1 and
    // equals w at z = 10.1, the range of Direct3D 9.
    const float perspective[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1.01f, 1, 0, 0, -0.101f, 0};
    // A rotation about x, as 0.8 and 0.6 squared add up to 1, then a shift of 5 along z that moves
    // the vertices away from the camera.
    const float tilted[16] = {1, 0, 0, 0, 0, 0.8f, 0.6f, 0, 0, -0.6f, 0.8f, 0, 0.25f, -0.5f, 5, 1};
    // Each batch's last draw is compared; the earlier draws of a batch leave their constants behind.
    const struct {
        const char* name;
        // Null stands for the identity bone, which the loop fills in.
        const float* bone;
        const float* view;
        const float* projection;
        uint32_t shader, stateFlags, lightMask;
        std::vector<uint32_t> geosets;
    } rows[] = {
        {"identity camera, identity bone", nullptr, identity, identity, 1, 0, 0, {1}},
        {"a moved bone, a perspective camera", moved, identity, perspective, 1, 0, 0, {1, 3}},
        {"the same camera, a turned bone", turned, identity, perspective, 1, 0, 0, {3}},
        {"a tilted view", turned, tilted, perspective, 1, 0, 0, {1, 2}},
        {"lit by a directional and a point light",
         moved,
         tilted,
         perspective,
         3,
         DRAW_STATE_LIT,
         0xC,
         {2, 4}},
        {"the second pass of a biased shader", moved, tilted, perspective, 2, DRAW_STATE_DEPTH_BIAS, 0, {3}},
        {"skinned by its bone", moved, tilted, perspective, 1, 0, 0, {5}},
        {"indexed", turned, tilted, perspective, 1, 0, 0, {1, 6}},
        {"back to the identity", nullptr, identity, identity, 1, 0, 0, {4}},
    };
    // All rows run in the same two contexts and their order matters: each starts with the
    // constants the previous one left, and the last goes back to the identity to show that nothing
    // stale remains.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const float bone[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
        // Written for every row, because the fake would otherwise keep the bone of the row before.
        memcpy(g_drawCore.bone, row.bone ? row.bone : bone, sizeof bone);
        memcpy(g_drawCore.view, row.view, 64);
        memcpy(g_drawCore.projection, row.projection, 64);
        DdiBatchWriter writer;
        writer.State(row.shader, row.stateFlags).Textures(1);
        for (uint32_t g : row.geosets)
            writer.Draw(DDI_CMD_BATCH_DRAW_STATIC, g, 0, 0, 0xFFFFFFFF, row.lightMask);
        std::map<uint32_t, uint64_t> dxCounters, glCounters;
        // Cleared per row, so the count of indexed draws and the last draw found below belong to
        // this batch alone.
        PlatD3d9FakeClearJournal();
        s_glClips.clear();
        s_capture = true;
        Send(writer, &dxCounters, &glCounters);
        s_capture = false;
        const Clip dx = DxLastClip();
        // Shows that geoset 6 really went through an indexed draw, and that no other row did.
        EXPECT_EQ(PlatD3d9FakeJournalCount("DrawIndexedPrimitive 4"), row.geosets.back() == 6 ? 1u : 0u);
        ASSERT_FALSE(dx.empty());
        ASSERT_FALSE(s_glClips.empty());
        // With a shader of two passes the last draw is the second pass, on this side as in
        // DxLastClip.
        const Clip& gl = s_glClips.back();
        ASSERT_EQ(gl.size(), dx.size());
        for (size_t v = 0; v < dx.size(); ++v) {
            // GL's clip depth runs from -w to w where Direct3D's runs from 0 to w.
            const float want[4] = {dx[v][0], dx[v][1], 2 * dx[v][2] - dx[v][3], dx[v][3]};
            // The tolerance grows with the value: 0.0001 up to a size of 1, and 0.0008 for an
            // expected 8.
            for (unsigned c = 0; c < 4; ++c)
                EXPECT_NEAR(gl[v][c], want[c], 1e-4 * std::fmax(1.0f, std::fabs(want[c])))
                    << "vertex " << v << "."
                    << "xyzw"[c];
        }
    }
}

} // namespace
