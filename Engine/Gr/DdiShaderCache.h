// DdiShaderCache.h: what the shader caches of both back ends share: the program records materials carry,
// shared as reference-counted shader data with small ids, their device shaders made on first use, and the
// table of vertex programs (generated or material) by vertex-shader key with their constant maps. The back
// end makes and releases device shaders behind CDdiShaderCacheHooks.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Hash.h"
#include "Engine/Gr/DdiShaderGen.h"

#include <atomic>
#include <cstdint>

// The id, 0-53, of a built-in constant name; SC_BUILTIN_COUNT (54) for any other name.
uint32_t BuiltinConstFind(const char* name);

// A program record read in place: tokens, one register word per constant (first register | count << 16)
// and the constants' zero-terminated names.
struct ShaderProgram {
    uint32_t bytes; // the whole record
    uint32_t tokenCount;
    const uint32_t* tokens;
    uint32_t constantCount;
    const uint32_t* registerWords;
    TArray<const char*> names;
    bool isPixelShader; // the version token's high half is 0xFFFF
};
// Reads a record: its size word at byte 4 counts the bytes after the first 8; the token count at 8 with a
// self-relative offset at 12; the constant count at 16, self-relative offsets at 20 (register words) and 24
// (a table of self-relative offsets to the names). False, with an Error line, when anything lies outside the
// record, a name is not terminated inside it, or the tokens are empty or lack their end token.
bool ShaderProgramRead(const void* record, ShaderProgram* program);

// A device shader as the back end names it: an object pointer or a GL name; 0 for none.
using DdiDeviceShader = uintptr_t;

class CDdiShaderCacheHooks {
public:
    virtual DdiDeviceShader CreatePixel(const ShaderProgram& program, uint32_t flipMask,
                                        uint32_t projectionMask) = 0;
    virtual DdiDeviceShader CreateVertex(const ShaderProgram& program, uint32_t vertexFormat,
                                         uint32_t id) = 0;
    // Writes a generated program (false when the key does not fit), then makes its shader (0 when refused).
    virtual bool Generate(TArray<uint32_t>* tokens, TArray<uint32_t>* constMap, uint32_t shaderFlags,
                          uint32_t vertexFormat, uint32_t texGenCount, const uint32_t* texGen,
                          uint32_t boneCount) = 0;
    virtual DdiDeviceShader CreateGenerated(const TArray<uint32_t>& tokens, const TArray<uint32_t>& constMap,
                                            uint32_t vertexFormat) = 0;
    virtual void Release(DdiDeviceShader shader) = 0;
    // The core's id of a material constant, registered with its register count when new.
    virtual uint32_t MaterialConstant(const char* name, uint32_t registers) = 0;

protected:
    ~CDdiShaderCacheHooks() = default;
};

struct ShaderData;

// One vertex program per distinct key.
struct VertexShaderEntry {
    VertexShaderKey key;
    TArray<uint32_t> constMap; // pairs {constant id, register word}
    DdiDeviceShader shader;    // 0 when it could not be made
    ShaderData* data;          // the material program it was made from; null for a generated one
    CHashLink link;
};

// Program records shared by every pass that carries an identical program.
struct ShaderData {
    std::atomic<uint32_t> refCount;
    TArray<uint8_t> copy; // the cache's own copy of the record
    ShaderProgram program;
    uint32_t id;
    bool isPixelShader;
    TArray<uint32_t> constMap;          // pixel programs: made with the device shader
    DdiDeviceShader deviceShader;       // pixel programs: 0 until first use
    bool made;                          // pixel programs: the device shader was asked for
    TArray<VertexShaderEntry*> entries; // vertex programs: the entries made from it
    CHashLink link;
};

constexpr uint32_t SHADER_DATA_NONE = 0xFFFFFFFF;

class CDdiShaderCache {
public:
    explicit CDdiShaderCache(CDdiShaderCacheHooks* hooks);
    ~CDdiShaderCache(); // every entry, record and device shader
    CDdiShaderCache(const CDdiShaderCache&) = delete;
    CDdiShaderCache& operator=(const CDdiShaderCache&) = delete;

    // The id of a record equal to program (one more reference), or of a new copy of it; SHADER_DATA_NONE,
    // with an Error line, for a malformed record.
    uint32_t AcquireData(const void* program);
    void ReleaseData(uint32_t id);
    // The device shader of a pixel program's id, made on first use, and its constant map.
    DdiDeviceShader GetPixelShader(const TArray<uint32_t>** constMap, uint32_t id, uint32_t flipMask,
                                   uint32_t projectionMask);
    // The entry of a key: vertexShaderId 0xFFFFFFFF for a generated program from the other fields, else a
    // material vertex program's id. A generated program the device refuses is made again with fewer lights,
    // then without haze; the entry stays filed under the key asked for.
    VertexShaderEntry* GetVertexShader(uint32_t vertexShaderId, uint32_t shaderFlags, uint32_t vertexFormat,
                                       uint32_t texGenCount, const uint32_t* texGen, uint32_t boneCount);
    unsigned DataCount() const { return m_shaderData.Count(); }
    const ShaderData* Data(uint32_t id) const {
        return id < m_shaderData.Count() ? m_shaderData[id] : nullptr;
    }

private:
    void BuildConstMap(const ShaderProgram& program, TArray<uint32_t>* constMap);
    void MakeGenerated(VertexShaderEntry* entry, uint32_t boneCount);
    void DestroyEntry(VertexShaderEntry* entry);
    void DestroyData(ShaderData* data);

    CDdiShaderCacheHooks* m_hooks;
    TArray<uint32_t> m_tokens;
    THashTable<VertexShaderEntry> m_vertexShaders;
    TArray<ShaderData*> m_shaderData;
    TArray<uint32_t> m_freeIds;
    THashTable<ShaderData> m_pixelData, m_vertexData;
};
