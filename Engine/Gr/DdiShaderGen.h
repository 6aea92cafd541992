// DdiShaderGen.h: vertex programs written at run time from a vertex-shader key, shared by both back ends:
// the key, the built-in constants a program reads, and the generator that writes vs_1_1 bytecode.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Gr/DdiShaderCode.h"

// The key of a vertex program, compared and hashed word by word by the caches.
struct VertexShaderKey {
    uint32_t shaderFlags;
    uint32_t vertexFormat;   // in the back end's own encoding
    uint32_t vertexShaderId; // 0xFFFFFFFF for a generated program
    uint32_t texGenCount;    // 0 to 7
    uint32_t texGen[8];
};
static_assert(sizeof(VertexShaderKey) == 48);

// Bits of shaderFlags.
constexpr uint32_t SHADER_FLAG_DIR_MASK = 0x7, SHADER_FLAG_PT_SHIFT = 3, SHADER_FLAG_PT_MASK = 0x38;
constexpr uint32_t SHADER_FLAG_HAZE_SHIFT = 6, SHADER_FLAG_HAZE_MASK = 0xC0;
constexpr uint32_t SHADER_FLAG_DIFFUSE = 0x100, SHADER_FLAG_DUAL = 0x200, SHADER_FLAG_EYE_DOT_NORMAL = 0x400;
constexpr uint32_t SHADER_FLAG_WRAP = 0x800, SHADER_FLAG_HALVE = 0x1000;
enum EHazeMode : uint32_t { HAZE_DISTANCE = 0, HAZE_HEIGHT = 1, HAZE_NONE = 2 };

// Fields of a texGen word; 0xFFFFFFFF is an empty entry.
constexpr uint32_t TEXGEN_EMPTY = 0xFFFFFFFF;
constexpr uint32_t TEXGEN_COORD_MASK = 0xF, TEXGEN_SPACE_SHIFT = 4;
constexpr uint32_t TEXGEN_FOUR = 0x100, TEXGEN_THREE = 0x200, TEXGEN_SPHERE = 0x400, TEXGEN_REFLECT = 0x2000;
constexpr uint32_t TEXGEN_MATRIX_2D = 0x8000, TEXGEN_MATRIX_3D = 0x10000, TEXGEN_COLOR = 0x20000;
constexpr uint32_t TEXGEN_COLOR_WYZX = 0x40000;
enum ETexGenSource : uint32_t {
    TEXGEN_EYE = 8,
    TEXGEN_HALF_ANGLE = 9,
    TEXGEN_LIGHT = 10,
    TEXGEN_NORMAL = 11,
    TEXGEN_POSITION = 12,
    TEXGEN_DEPTH = 13,
};
enum ETexGenSpace : uint32_t { SPACE_OBJECT = 0, SPACE_TANGENT = 1, SPACE_VIEW = 2, SPACE_WORLD = 3 };

// The 54 built-in constants; ids from 54 up are material constants.
enum EShaderConst : uint32_t {
    SC_PROJECTION = 0,
    SC_VIEW = 1,
    SC_VIEW_PROJ = 2,
    SC_WORLD = 3,
    SC_WORLD_VIEW = 4,
    SC_WORLD_VIEW_PROJ = 5,
    SC_LIGHT_AMBIENT = 6,
    SC_LIGHT_DIR_DIFFUSE0 = 7,
    SC_LIGHT_DIR_DIR0 = 15,
    SC_LIGHT_PT_DIFFUSE0 = 23,
    SC_LIGHT_PT_POS0 = 31,
    SC_TEX_TRANS0 = 39,
    SC_CAMERA_POSITION = 47,
    SC_MODEL_COLOR = 48,
    SC_TIME = 49,
    SC_HAZE_COLOR = 50,
    SC_HAZE_HEIGHT = 51,
    SC_HAZE_PARAMS = 52,
    SC_BONES = 53,
    SC_BUILTIN_COUNT = 54,
};
// The constant's name as programs and uniforms name it ("grWorldViewProj"); null from 54 up.
const char* ShaderConstName(uint32_t id);

// The first constant register of the bones; named constants and literals stay below it.
constexpr uint32_t SHADER_MAX_VS_CONST = 53;

// What the vertex stream carries, read from the back end's vertex-format word.
struct ShaderGenInputs {
    bool skinned;     // one blend index per vertex (v1)
    bool normal;      // a normal or a packed frame: the vertex is lit (v2)
    bool tangent;     // v3
    bool binormal;    // v4
    bool colour;      // v5
    bool frame;       // normal, tangent and binormal packed as colours in v2, v3, v4
    unsigned texSets; // v7 + k, k below it
};

// Writes the vs_1_1 program of a generated key into tokens (emptied first) and appends its constant map
// pairs {constant id, register | count << 16} to constMap, in order of first use. False, with an Error line
// and tokens empty, when the key does not fit the constant registers (named constants past c52, literals
// reaching c53) or texGenCount is above 7; constMap then holds no pair of this call. The calling thread.
bool ShaderGenVertex(TArray<uint32_t>* tokens, TArray<uint32_t>* constMap, uint32_t shaderFlags,
                     const ShaderGenInputs& inputs, uint32_t texGenCount, const uint32_t* texGen,
                     uint32_t boneCount);
