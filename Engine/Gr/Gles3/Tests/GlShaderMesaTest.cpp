// GlShaderMesaTest.cpp: translated generated programs on Mesa: a table of keys compiles and links (and
// passes the reference GLSL validator when it is installed), and transform feedback of random vertices
// equals the reference interpreter.
#include "Engine/Gr/Gles3/Tests/GlTestSupport.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/Tests/ShaderInterp.h"
#include "Tools/Shader/ShaderAsm.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

// Translated programs are judged here by what the GL driver makes of them, not by their text. Keys
// lists inputs for the vertex generator, and Program::Make carries one of them through generation,
// the constant table and translation; the tests then compile, link or draw the result. Drawn
// passes are read back and compared with the source texels, while transform feedback is compared
// with ShaderInterpRun on the same vertices and constants. The fixture needs a running device
// before any of this, and Entry looks up GL functions by name in the loaded library.
extern char** environ;

namespace {

// The simplest partner for a vertex program. It reads v_fog, which the vertex text must declare as
// an output, or the link fails.
const char FRAGMENT[] = "#version 300 es\nprecision highp float;\nin vec4 v_fog;\nout vec4 fragColor;\n"
                        "void main () {\n  fragColor = v_fog;\n}\n";

// One input of the generator: the flag bits, the stream's format, and one texGen word per
// generated coordinate set.
struct Key {
    uint32_t flags, fvf;
    std::vector<uint32_t> texGen;
};

// Generator keys across the formats, light mixes, haze modes and texture words.
std::vector<Key> Keys() {
    const uint32_t formats[] = {
        GR_FVF_POSITION,
        GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1),
        GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(2),
        GR_FVF_POSITION | GR_FVF_TANGENT_FRAME | GR_FVF_TEXCOORDS(2),
        GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT | GR_FVF_TEXCOORDS(2),
        GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORDS(1),
    };
    const uint32_t flags[] = {0x80,
                              0x100,
                              0x100 | 3,
                              0x100 | (3 << 3) | 0x40,
                              0x300 | 2 | (1 << 3),
                              0x200 | 2 | 0x1000,
                              0x100 | 0x400 | 0x800 | 2 | (2 << 3),
                              0x100 | 1 | 0x1000 | 0x80};
    // The position in this list matters: entry t is used only with formats that satisfy needs[t]
    // below.
    const std::vector<uint32_t> texGens[] = {
        {},
        {0},
        {0x13 | 0x2000, 0x39 | 0x400, 13 | 0x8000},
        {0x3B | 0x20000, 0xFFFFFFFF, 1 | 0x10000 | 0x100, 0x1A, 0x2C | 0x100, 0x28, 0x0B | 0x20000 | 0x40000},
    };
    // Words that read the normal (and N.E scaling) need a lit format, tangent space a tangent and binormal
    // too: a program reading an input the stream does not declare is refused, as the device refuses it.
    const uint32_t needs[] = {0, 0, 0x4, 0x4 | 0x10};
    std::vector<Key> keys;
    for (uint32_t fvf : formats) {
        // Collects what the format can feed, in the bits used by needs: 0x4 for a normal, 0x10 for
        // a tangent or binormal. The packed frame, 0x40, supplies both, hence 0x14.
        const uint32_t has = (fvf & 0x40 ? 0x14 : 0) | (fvf & 0x4) | (fvf & 0x30 ? 0x10 : 0);
        // Flag 0x400 needs the normal as well. For a position alone, has is 0: the one flag word
        // with 0x400 drops out, as do texGens 2 and 3, which leaves 7 * 2 = 14 keys.
        for (uint32_t f : flags)
            for (unsigned t = 0; t < 4; ++t)
                if (((needs[t] | (f & 0x400 ? 0x4 : 0)) & has) == (needs[t] | (f & 0x400 ? 0x4 : 0)))
                    keys.push_back({f, fvf, texGens[t]});
    }
    return keys;
}

// A generated program with its constant table, translated.
struct Program {
    // map is a flat list of pairs, a constant's id followed by its register word.
    TArray<uint32_t> tokens, map;
    std::vector<const char*> names;
    std::vector<uint32_t> words;
    std::string text;
    // Generates, names the constants and translates, stopping with false at the first step that
    // fails. names and words are appended to and not cleared, so a Program serves one key.
    bool Make(const Key& key, uint32_t bones) {
        if (!IGles3::IGlShaderGenVertex(&tokens, &map, key.flags, key.fvf, (uint32_t)key.texGen.size(),
                                        key.texGen.data(), bones))
            return false;
        // Steps over whole pairs; the i + 1 bound keeps map[i + 1] inside the array.
        for (unsigned i = 0; i + 1 < map.Count(); i += 2) {
            names.push_back(ShaderConstName(map[i]));
            words.push_back(map[i + 1]);
        }
        // The format is the one given to the generator, so attribute locations in the text agree
        // with the inputs the program declares.
        return IGles3::IGlShaderGlslTranslate(tokens.Ptr(), tokens.Count(),
                                              {(uint32_t)names.size(), names.data(), words.data()}, key.fvf,
                                              0, 0, &text);
    }
};

class GlShaderMesa : public GlDeviceFixture {
protected:
    // The device comes up first: without it the GL library may not be loaded, and the lookup below
    // opens nothing by itself.
    void SetUp() override {
        GlDeviceFixture::SetUp();
        ASSERT_EQ(Update(0x2b8d), DDI_STATUS_OK);
        // With RTLD_NOLOAD, dlopen only finds a library that is already loaded, so Entry resolves
        // to the functions behind the current context.
        m_gles = dlopen("libGLESv2.so.2", RTLD_NOW | RTLD_NOLOAD);
        ASSERT_TRUE(m_gles);
    }
    void TearDown() override {
        // The handle is null if SetUp stopped early, and TearDown runs even then.
        if (m_gles) dlclose(m_gles);
        GlDeviceFixture::TearDown();
    }
    // dlsym returns null for a name the library lacks. The cast checks nothing, so T has to match
    // the GL signature exactly.
    template <typename T> T Entry(const char* name) { return (T)dlsym(m_gles, name); }
    std::string ShaderLog(GLuint shader) {
        char log[4096] = {};
        Entry<void (*)(GLuint, GLsizei, GLsizei*, char*)>("glGetShaderInfoLog")(shader, sizeof(log), nullptr,
                                                                                log);
        return log;
    }
    void* m_gles = nullptr;
};

TEST_F(GlShaderMesa, GeneratedKeysCompileAndLink) {
    // Shared by all the keys, so it is compiled once and deleted after the loop.
    const GLuint fragment = IGles3::GlShaderCompile(GL_FRAGMENT_SHADER, (GLint)strlen(FRAGMENT), FRAGMENT);
    ASSERT_NE(fragment, 0u);
    std::vector<std::string> files;
    // mkdtemp writes the chosen name over the Xs, so this must be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/GlShaderMesaXXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    const std::vector<Key> keys = Keys();
    for (size_t k = 0; k < keys.size(); ++k) {
        Program p;
        ASSERT_TRUE(p.Make(keys[k], 8)) << k;
        // Prints the whole GLSL text next to a failure; the key number alone would not show what
        // the compiler saw.
        SCOPED_TRACE(p.text);
        const GLuint vertex = IGles3::GlShaderCompile(GL_VERTEX_SHADER, (GLint)p.text.size(), p.text.c_str());
        ASSERT_NE(vertex, 0u) << "key " << k;
        const GLuint program = IGles3::GlProgramLink(vertex, fragment);
        EXPECT_NE(program, 0u) << "key " << k;
        // GL ignores name 0 here, so a failed link needs no special case.
        g_glApi.glDeleteProgram(program);
        g_glApi.glDeleteShader(vertex);
        // The validator takes the shader stage from the .vert ending.
        files.push_back(std::string(folder) + "/key" + std::to_string(k) + ".vert");
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the validator starts.
        std::ofstream(files.back()) << p.text;
    }
    g_glApi.glDeleteShader(fragment);

    // The reference validator, when installed, on every program in one run (no shell: a fixed argument list).
    if (access("/usr/bin/glslangValidator", X_OK) == 0) {
        std::vector<char*> argv = {(char*)"glslangValidator"};
        // These pointers lead into the strings of files, which must not change until the process
        // has been spawned.
        for (std::string& f : files) argv.push_back(f.data());
        // posix_spawn finds the end of the arguments by this null.
        argv.push_back(nullptr);
        pid_t pid;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Descriptor 1 is standard output, so the validator's listing is dropped while its error
        // stream stays visible.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        // posix_spawn returns the error number itself instead of setting errno, so 0 is the only
        // success.
        ASSERT_EQ(posix_spawn(&pid, "/usr/bin/glslangValidator", &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        // Waiting comes before the files are unlinked, since the validator may still be reading
        // them.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // An exit status has meaning only for a process that exited by itself; one ended by a
        // signal fails the first half.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "glslangValidator refused a program";
    }
    for (const std::string& f : files) unlink(f.c_str());
    // rmdir removes only an empty folder, so the files go first.
    rmdir(folder);
}

TEST_F(GlShaderMesa, TranslateEntriesGiveAShaderOrZero) {
    const char* names[] = {"grWorldViewProj"};
    // Four registers from c0, as the m4x4 below reads them.
    const uint32_t words[] = {4 << 16};
    // m4x4 oPos, v0, c0; mov oT0, v0 meets tex t0; mov r0, t0.
    const uint32_t vertex[] = {0xFFFE0101,     SHADER_OP_DCL, 0x80000000, 0x900F0000,
                               SHADER_OP_M4X4, 0xC00F0000,    0x90E40000, 0xA0E40000,
                               SHADER_OP_MOV,  0xE00F0000,    0x90E40000, SHADER_END};
    const uint32_t pixel[] = {0xFFFF0101, SHADER_OP_TEX, 0xB00F0000, SHADER_OP_MOV,
                              0x800F0000, 0xB0E40000,    SHADER_END};
    const uint32_t unknown[] = {0xFFFF0101, 0x77, SHADER_END};
    const uint32_t notTranslated[] = {0xFFFE0101, SHADER_OP_LIT, 0x800F0000, 0xA0E40000, SHADER_END};
    GrLogCapture log;
    const GLuint vs =
        IGles3::GlShaderGlslTranslateVertex(m_context, vertex, 12, 1, names, words, GR_FVF_POSITION);
    // The last two arguments are stage masks: 1 and 1 have stage 0 both flipped and projected.
    const GLuint fs = IGles3::GlShaderGlslTranslatePixel(m_context, pixel, 7, 0, nullptr, nullptr, 1, 1);
    EXPECT_NE(vs, 0u);
    EXPECT_NE(fs, 0u);
    // Both kinds of failure must give 0: opcode 0x77 is refused while translating, whereas the lit
    // program yields text that the compiler rejects.
    EXPECT_EQ(IGles3::GlShaderGlslTranslatePixel(m_context, unknown, 3, 0, nullptr, nullptr, 0, 0), 0u);
    EXPECT_EQ(IGles3::GlShaderGlslTranslateVertex(m_context, notTranslated, 5, 0, nullptr, nullptr, 1), 0u);
    EXPECT_EQ(log.Count(LOG_ERROR, "IGlShaderGlslTranslate"), 1u); // the #error program compiles to nothing
    // The link shows that oT0 on one side and t0 on the other were given the same varying name.
    const GLuint program = IGles3::GlProgramLink(vs, fs);
    EXPECT_NE(program, 0u);
    g_glApi.glDeleteProgram(program);
    g_glApi.glDeleteShader(vs);
    g_glApi.glDeleteShader(fs);
}

TEST_F(GlShaderMesa, CorpusPixelProgramsCompile) {
    for (const char* name : {"ps11.asm", "ps14.asm", "ps20.asm", "ps30.asm"}) {
        SCOPED_TRACE(name);
        std::ifstream in(std::string(SHADER_TEST_DATA) + "/" + name);
        std::stringstream source;
        source << in.rdbuf();
        std::vector<uint32_t> tokens;
        std::string error, text;
        ASSERT_TRUE(ShaderAssemble(source.str(), &tokens, &error)) << error;
        // The material's two constants; stage 0 flipped (a render target), stage 1 projected (model 1.x).
        const char* names[] = {"matFactor", "matBias"};
        // matFactor is c0 and matBias is c1, one register each.
        const uint32_t words[] = {0 | (1 << 16), 1 | (1 << 16)};
        ASSERT_TRUE(IGles3::IGlShaderGlslTranslate(tokens.data(), (uint32_t)tokens.size(), {2, names, words},
                                                   0, 0x1, 0x2, &text));
        const GLuint shader = IGles3::GlShaderCompile(GL_FRAGMENT_SHADER, (GLint)text.size(), text.c_str());
        EXPECT_NE(shader, 0u) << text;
        g_glApi.glDeleteShader(shader);
    }
}

// Vertex and pixel programs as a material pairs them, translated through the device's entries and linked:
// the post-processing passes (a model 3.0 pair passes texture 0 from output o1 to input v0) and small pairs
// whose usages sit in other registers on each side.
TEST_F(GlShaderMesa, ProgramPairsLink) {
    // A source without a line break is taken as a file name, so a program written inline needs at
    // least one. names are in register order.
    struct Stage {
        std::string source; // a file of the post-processing shaders, or the program itself
        std::vector<const char*> names;
    };
    struct Pair {
        const char* name;
        Stage vertex, pixel;
    };
    // In the model 3.0 pair with colours, texcoord1 leaves through o1 and arrives in v3, color0
    // goes from o2 to v0, and texcoord0 from o3 to v1. Matching by register number would cross
    // them. In the last pair, o3 has to meet t1 of a model that names its varyings by register.
    const Pair pairs[] = {
        {"fxaa", {"Quad30Vs.asm", {"ScreenDimsInv"}}, {"FxaaPs.asm", {"ScreenDimsInv"}}},
        {"ambient occlusion",
         {"Quad30Vs.asm", {"ScreenDimsInv"}},
         {"SsaoPs.asm",
          {"ScreenDimsInv", "SsaoParams", "ProjInv0", "ProjInv1", "ProjInv2", "ProjInv3", "ProjScale"}}},
        {"copy", {"QuadVs.asm", {"ScreenDimsInv"}}, {"CopyPs.asm", {}}},
        {"occlusion applied", {"QuadVs.asm", {"ScreenDimsInv"}}, {"ApplyAoPs.asm", {"TransferAmount"}}},
        {"model 3.0 colours and coordinates",
         {"vs_3_0\ndcl_position v0\ndcl_position o0\ndcl_texcoord1 o1\ndcl_color0 o2\ndcl_texcoord0 o3\n"
          "mov o0, v0\nmov o1, v0\nmov o2, v0\nmov o3, v0",
          {}},
         {"ps_3_0\ndcl_color0 v0\ndcl_texcoord0 v1\ndcl_texcoord1 v3\nadd r0, v0, v1\nadd oC0, r0, v3", {}}},
        {"model 3.0 coordinates into model 2.0",
         {"vs_3_0\ndcl_position v0\ndcl_position o0\ndcl_texcoord1 o3\nmov o0, v0\nmov o3, v0", {}},
         {"ps_2_0\ndcl t1\nmov oC0, t1", {}}},
    };
    auto assemble = [](const std::string& source, std::vector<uint32_t>* tokens) {
        std::string text = source, error;
        if (source.find('\n') == std::string::npos) {
            std::ifstream in(std::string(POSTPROC_SHADER_DIR) + "/" + source);
            std::stringstream file;
            file << in.rdbuf();
            text = file.str();
        }
        // An error here is recorded without ending the test, so a program that does not assemble
        // still reaches the assertions on the shaders below.
        EXPECT_TRUE(ShaderAssemble(text, tokens, &error)) << source << ": " << error;
    };
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.name);
        std::vector<uint32_t> vertexTokens, pixelTokens;
        assemble(pair.vertex.source, &vertexTokens);
        assemble(pair.pixel.source, &pixelTokens);
        // One register per constant, from c0 on, as the passes' materials give them.
        std::vector<uint32_t> vertexWords, pixelWords;
        // The shift binds tighter than the or, so r = 2 gives 0x10002: one register, c2. The
        // seventh name of the ambient occlusion pass, ProjScale, thus sits in c6.
        for (uint32_t r = 0; r < pair.vertex.names.size(); ++r) vertexWords.push_back(r | 1u << 16);
        for (uint32_t r = 0; r < pair.pixel.names.size(); ++r) pixelWords.push_back(r | 1u << 16);
        const GLuint vertex = IGles3::GlShaderGlslTranslateVertex(
            m_context, vertexTokens.data(), (uint32_t)vertexTokens.size(), (uint32_t)pair.vertex.names.size(),
            pair.vertex.names.data(), vertexWords.data(), GR_FVF_POSITION);
        // Texture 0 is a render target, sampled upside down.
        const GLuint pixel = IGles3::GlShaderGlslTranslatePixel(
            m_context, pixelTokens.data(), (uint32_t)pixelTokens.size(), (uint32_t)pair.pixel.names.size(),
            pair.pixel.names.data(), pixelWords.data(), 0x1, 0);
        ASSERT_NE(vertex, 0u);
        ASSERT_NE(pixel, 0u);
        // Linking is the real check: each stage compiles alone even if the varying names on the
        // two sides differ.
        const GLuint program = IGles3::GlProgramLink(vertex, pixel);
        EXPECT_NE(program, 0u);
        g_glApi.glDeleteProgram(program);
        g_glApi.glDeleteShader(vertex);
        g_glApi.glDeleteShader(pixel);
    }
}

// A full-screen pass that copies a render target into one of the same size through the screen quad, which
// samples half a texel further on as Direct3D 9's pixel centres want, with the vertex program moved by half a
// pixel as the device moves it: every pixel must get its own texel, whether the pixel program samples with
// texld or with texldl, not the mean of four mirrored ones. FXAA, drawn the same way into a target that keeps
// alpha, writes each pixel's own green as its alpha.
TEST_F(GlShaderMesa, ScreenPassesCopyRenderTargetsTexelForTexel) {
    auto glUniform4fv = Entry<void (*)(GLint, GLsizei, const GLfloat*)>("glUniform4fv");
    auto glDrawArrays = Entry<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
    ASSERT_TRUE(glUniform4fv && glDrawArrays);
    struct Pass {
        const char *name, *vertex, *pixel; // pixel: the program's text, or a file of the passes
        bool alphaIsGreen;                 // only the alpha is compared, with the texel's green
    };
    // texldl takes its mip level from w, so that program clears r0.zw from c10 to sample level 0.
    // Without this, w would hold whatever the register had.
    const Pass passes[] = {
        {"texld", "QuadVs.asm", "ps_2_0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0", false},
        {"texldl", "Quad30Vs.asm",
         "ps_3_0\ndcl_texcoord0 v0.xy\ndcl_2d s0\ndef c10, 0, 0, 0, 0\nmov r0.xy, v0.xy\nmov r0.zw, c10.x\n"
         "texldl r1, r0, s0\nmov oC0, r1",
         false},
        {"fxaa", "Quad30Vs.asm", "FxaaPs.asm", true},
    };
    auto read = [](const std::string& file) {
        std::ifstream in(std::string(POSTPROC_SHADER_DIR) + "/" + file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    constexpr int SIZE = 4;
    // The source as the device leaves a render target: rows from the bottom, each texel its own colour.
    uint8_t texels[SIZE][SIZE][4];
    // Red tells the column and green the row, in steps of 50: 40, 90, 140, 190. A mirrored row or
    // a mean of neighbours, such as 65, is therefore far outside the tolerance of 1.
    for (int y = 0; y < SIZE; ++y)
        for (int x = 0; x < SIZE; ++x)
            texels[y][x][0] = (uint8_t)(40 + 50 * x), texels[y][x][1] = (uint8_t)(40 + 50 * y),
            texels[y][x][2] = 0, texels[y][x][3] = 255;
    // textures[0] is the source that is sampled, textures[1] the target that is drawn into.
    GLuint textures[2], framebuffer, sampler, buffers[2], array;
    g_glApi.glGenTextures(2, textures);
    for (GLuint texture : textures) {
        g_glApi.glBindTexture(GL_TEXTURE_2D, texture);
        g_glApi.glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, SIZE, SIZE);
    }
    // The loop left textures[1] bound, so the source has to be bound again before its upload.
    g_glApi.glBindTexture(GL_TEXTURE_2D, textures[0]);
    g_glApi.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, SIZE, SIZE, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    g_glApi.glGenFramebuffers(1, &framebuffer);
    g_glApi.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    g_glApi.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[1], 0);
    ASSERT_EQ(g_glApi.glCheckFramebufferStatus(GL_FRAMEBUFFER), (GLenum)GL_FRAMEBUFFER_COMPLETE);
    g_glApi.glViewport(0, 0, SIZE, SIZE);
    // Any of these left on by the device could drop or change pixels of the quad, which would look
    // like a sampling error.
    for (GLenum state : {GL_CULL_FACE, GL_BLEND, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_SCISSOR_TEST})
        g_glApi.glDisable(state);
    // Filtered, so a sample between texels shows as a mean.
    g_glApi.glGenSamplers(1, &sampler);
    g_glApi.glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    g_glApi.glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Clamping keeps samples at the border from blending with the opposite edge.
    g_glApi.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    g_glApi.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    g_glApi.glActiveTexture(GL_TEXTURE0);
    g_glApi.glBindTexture(GL_TEXTURE_2D, textures[0]);
    // A bound sampler object overrides the texture's own parameters, so these filters hold
    // whatever the texture was created with.
    g_glApi.glBindSampler(0, sampler);
    // The quad in 0..1 as two triangles, and the fragment block with fog off (a negative fog colour).
    const float quad[6][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    float block[52] = {};
    block[4] = -1;
    g_glApi.glGenBuffers(2, buffers);
    g_glApi.glGenVertexArrays(1, &array);
    g_glApi.glBindVertexArray(array);
    g_glApi.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    g_glApi.glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
    g_glApi.glEnableVertexAttribArray(0);
    // Location 0 is where a_position sits in this format; three tightly packed floats give the
    // stride of 12.
    g_glApi.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    g_glApi.glBindBuffer(GL_UNIFORM_BUFFER, buffers[1]);
    g_glApi.glBufferData(GL_UNIFORM_BUFFER, sizeof(block), block, GL_STATIC_DRAW);
    g_glApi.glBindBufferBase(GL_UNIFORM_BUFFER, 0, buffers[1]);

    for (const Pass& pass : passes) {
        SCOPED_TRACE(pass.name);
        // Inline programs contain no ".asm", which tells them from file names.
        const std::string pixelText = strstr(pass.pixel, ".asm") ? read(pass.pixel) : pass.pixel;
        std::vector<uint32_t> vertexTokens, pixelTokens;
        std::string error;
        ASSERT_TRUE(ShaderAssemble(read(pass.vertex), &vertexTokens, &error)) << error;
        ASSERT_TRUE(ShaderAssemble(pixelText, &pixelTokens, &error)) << error;
        const char* names[] = {"ScreenDimsInv"};
        // One register, c0, for both stages.
        const uint32_t words[] = {1u << 16};
        const GLuint vertex = IGles3::GlShaderGlslTranslateVertex(
            m_context, vertexTokens.data(), (uint32_t)vertexTokens.size(), 1, names, words, GR_FVF_POSITION);
        // Texture 0 is a render target: the device samples it upside down.
        const GLuint pixel = IGles3::GlShaderGlslTranslatePixel(
            m_context, pixelTokens.data(), (uint32_t)pixelTokens.size(), 1, names, words, 0x1, 0);
        const GLuint program = IGles3::GlProgramLink(vertex, pixel);
        ASSERT_NE(program, 0u);
        g_glApi.glUseProgram(program);
        g_glApi.glUniform1i(g_glApi.glGetUniformLocation(program, "s_tex0"), 0);
        // Sampler uniforms start at unit 0, which s_tex0 uses, so this one is moved to another
        // unit.
        g_glApi.glUniform1i(g_glApi.glGetUniformLocation(program, "s_fragmentDepth"), 8);
        // Points the block at binding 0, where the buffer was bound above. A program without the
        // block would raise a GL error here, and the check after the loop would catch it.
        g_glApi.glUniformBlockBinding(program,
                                      g_glApi.glGetUniformBlockIndex(program, "GlFragmentRenderState"), 0);
        const float dimsInverse[4] = {1.0f / SIZE, 1.0f / SIZE, 0, 0};
        glUniform4fv(g_glApi.glGetUniformLocation(program, "ScreenDimsInv"), 1, dimsInverse);
        float halfPixel[2];
        // Clip space is 2 wide for 4 pixels, so half a pixel is 0.25 there, while half a texel is
        // 0.125 in coordinates. Without this move to balance the quad's half texel, samples would
        // fall between texels and the linear filter would return means.
        IGles3::IGlDeviceHalfPixel(SIZE, SIZE, halfPixel);
        g_glApi.glUniform2fv(g_glApi.glGetUniformLocation(program, "grHalfPixel"), 1, halfPixel);
        g_glApi.glClearColor(0, 0, 0, 0);
        // Cleared for each pass, so a pixel the quad misses reads as 0. The compared alphas are at
        // least 40, so it cannot pass, nor can the result of the pass before.
        g_glApi.glClear(GL_COLOR_BUFFER_BIT);
        glDrawArrays(GL_TRIANGLES, 0, 6);
        uint8_t pixels[SIZE][SIZE][4] = {};
        // glReadPixels starts at the bottom row, the same order as texels, so both arrays are
        // indexed alike.
        g_glApi.glReadPixels(0, 0, SIZE, SIZE, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        // For FXAA, c starts at 3 and is compared with the texel's channel 1, its green; the other
        // passes compare all four channels.
        for (int y = 0; y < SIZE; ++y)
            for (int x = 0; x < SIZE; ++x)
                for (int c = pass.alphaIsGreen ? 3 : 0; c < 4; ++c)
                    EXPECT_NEAR(pixels[y][x][c], texels[y][x][pass.alphaIsGreen ? 1 : c], 1)
                        << "pixel " << x << ", " << y << " channel " << c;
        // GL keeps a program that is still in use alive after its deletion, so it is released
        // first.
        g_glApi.glUseProgram(0);
        g_glApi.glDeleteProgram(program);
        g_glApi.glDeleteShader(vertex);
        g_glApi.glDeleteShader(pixel);
    }
    // GL holds an error until it is asked for, so one query covers the setup and the passes.
    EXPECT_EQ(g_glApi.glGetError(), (GLenum)GL_NO_ERROR);
    // The bindings go back to 0 before the objects behind them are deleted.
    g_glApi.glBindSampler(0, 0);
    g_glApi.glDeleteSamplers(1, &sampler);
    g_glApi.glBindVertexArray(0);
    g_glApi.glDeleteVertexArrays(1, &array);
    g_glApi.glDeleteBuffers(2, buffers);
    g_glApi.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g_glApi.glDeleteFramebuffers(1, &framebuffer);
    g_glApi.glDeleteTextures(2, textures);
}

TEST_F(GlShaderMesa, TransformFeedbackEqualsTheInterpreter) {
    auto glTransformFeedbackVaryings =
        Entry<void (*)(GLuint, GLsizei, const char* const*, GLenum)>("glTransformFeedbackVaryings");
    auto glBeginTransformFeedback = Entry<void (*)(GLenum)>("glBeginTransformFeedback");
    auto glEndTransformFeedback = Entry<void (*)()>("glEndTransformFeedback");
    auto glBindBufferBase = Entry<void (*)(GLenum, GLuint, GLuint)>("glBindBufferBase");
    auto glUseProgram = Entry<void (*)(GLuint)>("glUseProgram");
    auto glGetUniformLocation = Entry<GLint (*)(GLuint, const char*)>("glGetUniformLocation");
    auto glUniform4fv = Entry<void (*)(GLint, GLsizei, const GLfloat*)>("glUniform4fv");
    auto glDrawArrays = Entry<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
    ASSERT_TRUE(glTransformFeedbackVaryings && glDrawArrays && glUniform4fv);

    const uint32_t fvf = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(2);
    // The vertex loop below writes a normal without testing for it, so each format used here must
    // include one.
    const Key keys[] = {
        {0x100 | 2 | (2 << 3), fvf, {0, 0x13 | 0x2000}},
        {0x40 | 0x300 | 0x400 | 2 | (1 << 3), fvf, {0x39 | 0x400, 13 | 0x8000, 1}},
        {0x100 | 0x800 | 0x1000 | 3, fvf, {0x3B | 0x20000, 0x3A | 0x10000 | 0x100, 0x0B}},
        {0x100 | (2 << 3), GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1), {0x2C | 0x100, 0x28}},
    };
    constexpr unsigned VERTICES = 256, BONES = 4;
    // A fixed seed makes a failing vertex come back on the next run.
    std::mt19937 random(99);
    auto R = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    // Indexed by register number and read by both sides. The bones start at c53 and take three
    // registers each, so four of them end at c64, the last of the 65 rows.
    float constants[53 + 3 * BONES][4];
    for (auto& c : constants)
        for (float& f : c) f = R(-1, 1);
    for (unsigned i = 23; i < 31; ++i)
        constants[i][3] = R(1, 6); // the point lights' ranges, wherever they land

    for (const Key& key : keys) {
        Program p;
        ASSERT_TRUE(p.Make(key, BONES)) << key.flags;
        SCOPED_TRACE(p.text);
        // Vertices in the core's layout.
        const unsigned stride = GrFvfGetVertexSize(key.fvf);
        std::vector<uint8_t> bytes(stride * VERTICES);
        std::vector<ShaderMachine> machines(VERTICES);
        // Each vertex is written twice: packed into bytes for GL, and spread over the
        // interpreter's input registers with the defaults that GL would fill in.
        for (unsigned v = 0; v < VERTICES; ++v) {
            ShaderMachine& m = machines[v];
            memset(&m, 0, sizeof(m));
            uint8_t* at = bytes.data() + v * stride;
            float position[3] = {R(-2, 2), R(-2, 2), R(-2, 2)}, normal[3] = {R(-1, 1), R(-1, 1), R(-1, 1)};
            // at moves on by the size of each part, in the order of the layout. With a bone index
            // and two coordinate sets a vertex takes 12 + 4 + 12 + 16 = 44 bytes.
            memcpy(at, position, 12), at += 12;
            m.input[0] = {{position[0], position[1], position[2], 1}};
            if (key.fvf & GR_FVF_GROUP) {
                const uint32_t index = random() % BONES;
                memcpy(at, &index, 4), at += 4;
                // GL reads the index as normalised bytes, so index 3 arrives as 3 / 255. It goes
                // into z because the translated text swaps x and z of this attribute.
                m.input[1] = {{0, 0, index / 255.0f, 0}};
            }
            memcpy(at, normal, 12), at += 12;
            m.input[2] = {{normal[0], normal[1], normal[2], 1}};
            for (unsigned set = 0; set < GR_FVF_TEXCOORD_COUNT(key.fvf); ++set) {
                float uv[2] = {R(-1, 1), R(-1, 1)};
                memcpy(at, uv, 8), at += 8;
                // Coordinate set 0 is input register 7. The stream has two components, and the
                // missing ones read as 0 and 1.
                m.input[7 + set] = {{uv[0], uv[1], 0, 1}};
            }
            // Copies only the registers named in the map, so a program that reads a constant it
            // does not list sees zeros in the interpreter.
            for (unsigned i = 0; i + 1 < p.map.Count(); i += 2)
                for (uint32_t r = 0; r < (p.map[i + 1] >> 16); ++r)
                    memcpy(m.constant[(p.map[i + 1] & 0xFFFF) + r].v, constants[(p.map[i + 1] & 0xFFFF) + r],
                           16);
            std::string error;
            // Besides the outputs, this records in written and components what the program wrote,
            // which decides what is captured and compared below.
            ASSERT_TRUE(ShaderInterpRun(p.tokens.Ptr(), p.tokens.Count(), &m, &error)) << error;
        }
        // The outputs to capture, in order.
        std::vector<std::string> varyings = {"gl_Position", "v_fog"};
        // A slot is an index into slotValues and also the bit number in written: 0 position, 1
        // fog, 2 and 3 the colours, 4 to 11 the coordinates. For v_texcoord1, 16u << 1 is bit 5,
        // slot 5. Vertex 0 stands for the others here.
        std::vector<unsigned> slots = {0, 1};
        for (unsigned k = 0; k < 2; ++k)
            if (machines[0].written & (4u << k))
                varyings.push_back("v_output" + std::to_string(k)), slots.push_back(2 + k);
        for (unsigned k = 0; k < 8; ++k)
            if (machines[0].written & (16u << k))
                varyings.push_back("v_texcoord" + std::to_string(k)), slots.push_back(4 + k);
        std::vector<const char*> varyingNames;
        // The pointers are taken only once varyings is complete, since a later push_back could
        // move the strings.
        for (const std::string& name : varyings) varyingNames.push_back(name.c_str());

        const GLuint vertex = IGles3::GlShaderCompile(GL_VERTEX_SHADER, (GLint)p.text.size(), p.text.c_str());
        ASSERT_NE(vertex, 0u);
        const GLuint fragment =
            IGles3::GlShaderCompile(GL_FRAGMENT_SHADER, (GLint)strlen(FRAGMENT), FRAGMENT);
        const GLuint program = g_glApi.glCreateProgram();
        g_glApi.glAttachShader(program, vertex);
        g_glApi.glAttachShader(program, fragment);
        // The list of captured varyings takes effect at the next link, so the program is put
        // together by hand and this call comes before glLinkProgram.
        glTransformFeedbackVaryings(program, (GLsizei)varyingNames.size(), varyingNames.data(),
                                    GL_INTERLEAVED_ATTRIBS);
        g_glApi.glLinkProgram(program);
        GLint linked = 0;
        g_glApi.glGetProgramiv(program, GL_LINK_STATUS, &linked);
        ASSERT_TRUE(linked);
        glUseProgram(program);
        for (unsigned i = 0; i < p.names.size(); ++i) {
            // The location is -1 if the driver dropped the uniform as unused, which is not an
            // error.
            const GLint location = glGetUniformLocation(program, p.names[i]);
            if (location >= 0)
                glUniform4fv(location, (GLsizei)(p.words[i] >> 16), constants[p.words[i] & 0xFFFF]);
        }
        GLuint buffers[2], array;
        g_glApi.glGenBuffers(2, buffers);
        g_glApi.glGenVertexArrays(1, &array);
        g_glApi.glBindVertexArray(array);
        g_glApi.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        g_glApi.glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)bytes.size(), bytes.data(), GL_STATIC_DRAW);
        // The vertex array and buffer are bound beforehand because GL records an attribute pointer
        // in the bound array, against the bound buffer.
        IGles3::IGlFvfBind(m_context, key.fvf, 0);
        // Counted in floats, four per varying: with 4 varyings and 256 vertices, 4096 floats or
        // 16384 bytes.
        const size_t captured = varyings.size() * 4 * VERTICES;
        g_glApi.glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, buffers[1]);
        g_glApi.glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, (GLsizeiptr)(captured * 4), nullptr,
                             GL_STATIC_READ);
        glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buffers[1]);
        // Only the vertex outputs matter, so nothing is rasterised.
        g_glApi.glEnable(GL_RASTERIZER_DISCARD);
        // Must match the mode of the draw. With points each vertex is captured once, in order, so
        // record v belongs to machines[v].
        glBeginTransformFeedback(GL_POINTS);
        glDrawArrays(GL_POINTS, 0, VERTICES);
        glEndTransformFeedback();
        g_glApi.glDisable(GL_RASTERIZER_DISCARD);
        // Mapping for reading waits until the capture has finished.
        const float* out = (const float*)g_glApi.glMapBufferRange(
            GL_TRANSFORM_FEEDBACK_BUFFER, 0, (GLsizeiptr)(captured * 4), GL_MAP_READ_BIT);
        ASSERT_TRUE(out);
        unsigned mismatches = 0;
        for (unsigned v = 0; v < VERTICES; ++v) {
            const ShaderMachine& m = machines[v];
            const ShaderVec* slotValues[12] = {&m.position, &m.fog, &m.colour[0], &m.colour[1]};
            for (unsigned k = 0; k < 8; ++k) slotValues[4 + k] = &m.texCoord[k];
            for (size_t s = 0; s < slots.size(); ++s) {
                // Only written components are compared. Fog counts as x alone, and not at all if
                // the program left it out: the GLSL then sets its default of 1, which the
                // interpreter does not have.
                const unsigned mask = slots[s] == 1 ? (m.written & 2 ? 1u : 0u) : m.components[slots[s]];
                for (unsigned c = 0; c < 4; ++c) {
                    if (!(mask & (1u << c))) continue;
                    // Captured data is laid out vertex, varying, component: with 4 varyings, w of
                    // slot entry 1 for vertex 2 is float (2 * 4 + 1) * 4 + 3 = 39.
                    const float want = slotValues[slots[s]]->v[c], got = out[(v * slots.size() + s) * 4 + c];
                    // The tolerance is relative above 1 and absolute below: 0.005 for a value of
                    // 50, 0.0001 for 0.1. The mismatch counter rises for each difference, but only
                    // the first five are printed.
                    if (std::fabs(got - want) > 1e-4 * std::fmax(1.0f, std::fabs(want)) && mismatches++ < 5)
                        ADD_FAILURE() << varyings[s] << "."
                                      << "xyzw"[c] << " of vertex " << v << ": " << got << " != " << want;
                }
            }
        }
        EXPECT_EQ(mismatches, 0u);
        // The pointer out ends here, so the comparison has to be over.
        g_glApi.glUnmapBuffer(GL_TRANSFORM_FEEDBACK_BUFFER);
        g_glApi.glBindVertexArray(0);
        g_glApi.glDeleteVertexArrays(1, &array);
        g_glApi.glDeleteBuffers(2, buffers);
        glUseProgram(0);
        g_glApi.glDeleteProgram(program);
        g_glApi.glDeleteShader(vertex);
        g_glApi.glDeleteShader(fragment);
        EXPECT_EQ(g_glApi.glGetError(), (GLenum)GL_NO_ERROR);
    }
}

} // namespace
