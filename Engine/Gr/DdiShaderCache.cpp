// DdiShaderCache.cpp: shader data shared by id, device shaders made on first use, and vertex programs by key.
// Records come from material files, so every offset of one is checked before anything of it is read.
#include "Engine/Gr/DdiShaderCache.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"

#include <algorithm>
#include <cstring>

namespace {

// The built-in names sorted by name, made once.
struct BuiltinIndex {
    // name[i] and id[i] belong together. The names stand in strcmp order, which the binary search
    // in BuiltinConstFind depends on.
    const char* name[SC_BUILTIN_COUNT];
    uint32_t id[SC_BUILTIN_COUNT];
    BuiltinIndex() {
        // Indices are sorted instead of the names, so that each name keeps the id it had before
        // sorting.
        uint32_t order[SC_BUILTIN_COUNT];
        for (uint32_t i = 0; i < SC_BUILTIN_COUNT; ++i) order[i] = i;
        std::sort(order, order + SC_BUILTIN_COUNT,
                  [](uint32_t a, uint32_t b) { return strcmp(ShaderConstName(a), ShaderConstName(b)) < 0; });
        for (uint32_t i = 0; i < SC_BUILTIN_COUNT; ++i) {
            id[i] = order[i];
            name[i] = ShaderConstName(order[i]);
        }
    }
};

// Tests no bounds: the caller must know that the four bytes at `at` lie in the record.
uint32_t ReadWord(const uint8_t* record, uint32_t at) {
    uint32_t word;
    memcpy(&word, record + at, sizeof word);
    return word;
}

// The target of the self-relative offset stored at `at`, when [target, target + bytes) lies in the record.
bool Target(const uint8_t* record, uint32_t size, uint32_t at, uint64_t bytes, uint32_t* target) {
    const int64_t to = (int64_t)at + (int32_t)ReadWord(record, at);
    // An offset at 12 holding 16 leads to 28, just past the fixed fields. The multiple of four is
    // required because tokens and register words are later read through uint32_t pointers into the
    // record.
    if (to < 0 || (uint64_t)to + bytes > size || to % 4) return false;
    *target = (uint32_t)to;
    return true;
}

// Answers false in every case, so that a reader can log and fail in one return statement.
bool Malformed(const char* what) {
    LogMsg(LOG_ERROR, "ShaderProgramRead: the program record %s", what);
    return false;
}

// Hashes the same contents that SameProgram compares, so equal programs get equal hashes even if
// their records are laid out differently. Names are mixed in without their ends, so "ab", "c" and
// "a", "bc" add the same bytes; SameProgram tells them apart.
uint32_t ProgramHash(const ShaderProgram& program) {
    uint32_t h = HASH_DATA_SEED;
    auto mix = [&h](const void* data, size_t bytes) {
        for (size_t i = 0; i < bytes; ++i) h = HashStep(h, ((const uint8_t*)data)[i]);
    };
    mix(program.tokens, program.tokenCount * sizeof(uint32_t));
    mix(program.registerWords, program.constantCount * sizeof(uint32_t));
    for (uint32_t i = 0; i < program.constantCount; ++i) mix(program.names[i], strlen(program.names[i]));
    return h;
}

// Equal hashes do not prove equal programs, so the whole contents are compared. Offsets and
// padding in the records play no part.
bool SameProgram(const ShaderProgram& a, const ShaderProgram& b) {
    if (a.tokenCount != b.tokenCount || a.constantCount != b.constantCount) return false;
    if (memcmp(a.tokens, b.tokens, a.tokenCount * sizeof(uint32_t))) return false;
    if (a.constantCount && memcmp(a.registerWords, b.registerWords, a.constantCount * sizeof(uint32_t)))
        return false;
    for (uint32_t i = 0; i < a.constantCount; ++i)
        if (strcmp(a.names[i], b.names[i])) return false;
    return true;
}

// One step down for a program the device refused: a point light, else a directional light, else haze.
bool Lower(uint32_t* flags) {
    // With two point lights, one directional light and haze, four calls succeed: two for the
    // points, one for the directional and one for the haze. The fifth answers false, which is what
    // ends the loop in MakeGenerated.
    const uint32_t points = (*flags & SHADER_FLAG_PT_MASK) >> SHADER_FLAG_PT_SHIFT;
    const uint32_t directional = *flags & SHADER_FLAG_DIR_MASK;
    if (points) {
        *flags -= 1u << SHADER_FLAG_PT_SHIFT;
    } else if (directional) {
        *flags -= 1;
    } else if ((*flags & SHADER_FLAG_HAZE_MASK) >> SHADER_FLAG_HAZE_SHIFT == HAZE_NONE) {
        return false;
    } else {
        *flags = (*flags & ~0x7Fu & ~SHADER_FLAG_HAZE_MASK) | HAZE_NONE << SHADER_FLAG_HAZE_SHIFT;
    }
    return true;
}

uint32_t KeyHash(const VertexShaderKey& key) {
    // The exclusive or ignores the order of the texGen words, so {1, 2} and {2, 1} collide;
    // SameKey settles such cases.
    uint32_t h = key.vertexShaderId ^ key.vertexFormat ^ key.shaderFlags;
    for (uint32_t i = 0; i < key.texGenCount; ++i) h ^= key.texGen[i];
    return h;
}

bool SameKey(const VertexShaderKey& a, const VertexShaderKey& b) {
    // Only the first texGenCount words are compared; the count is compared first so that both
    // arrays hold that many.
    return a.shaderFlags == b.shaderFlags && a.vertexFormat == b.vertexFormat &&
           a.vertexShaderId == b.vertexShaderId && a.texGenCount == b.texGenCount &&
           !memcmp(a.texGen, b.texGen, a.texGenCount * sizeof(uint32_t));
}

} // namespace

uint32_t BuiltinConstFind(const char* name) {
    // Built on the first call and then shared by later ones; C++ makes the initialisation of a
    // local static happen once even with several threads.
    static const BuiltinIndex s_index;
    // Names without the "gr" prefix skip the search. An empty name fails on its first character,
    // so the second is not read. SC_BUILTIN_COUNT stands for "not found".
    if (!name || name[0] != 'g' || name[1] != 'r') return SC_BUILTIN_COUNT;
    const char* const* end = s_index.name + SC_BUILTIN_COUNT;
    const char* const* found = std::lower_bound(
        s_index.name, end, name, [](const char* a, const char* b) { return strcmp(a, b) < 0; });
    // lower_bound gives the first name that is not less, which may be a different one, so equality
    // is tested separately.
    if (found == end || strcmp(*found, name)) return SC_BUILTIN_COUNT;
    return s_index.id[found - s_index.name];
}

bool ShaderProgramRead(const void* record, ShaderProgram* program) {
    const uint8_t* bytes = (const uint8_t*)record;
    if (!bytes) return Malformed("is missing");
    // The stored size leaves out the first 8 bytes; adding them in 64 bits keeps a huge size from
    // wrapping to a small one.
    const uint64_t size = (uint64_t)ReadWord(bytes, 4) + 8;
    if (size < 28 || size > 0x10000000) return Malformed("is too short or too long");
    const uint32_t recordSize = (uint32_t)size;
    program->bytes = recordSize;
    program->tokenCount = ReadWord(bytes, 8);
    program->constantCount = ReadWord(bytes, 16);
    uint32_t tokensAt = 0, registersAt = 0, namesAt = 0;
    if (!program->tokenCount || !Target(bytes, recordSize, 12, (uint64_t)program->tokenCount * 4, &tokensAt))
        return Malformed("has its tokens outside it");
    if (!Target(bytes, recordSize, 20, (uint64_t)program->constantCount * 4, &registersAt) ||
        !Target(bytes, recordSize, 24, (uint64_t)program->constantCount * 4, &namesAt))
        return Malformed("has its constant table outside it");
    // These are pointers into the record and not copies, so the record must outlive the program
    // that was read from it.
    program->tokens = (const uint32_t*)(bytes + tokensAt);
    program->registerWords = (const uint32_t*)(bytes + registersAt);
    // The last token must be the Direct3D end token, so a reader that runs to the end token stops
    // inside the record.
    if (program->tokens[program->tokenCount - 1] != 0x0000FFFF) return Malformed("does not end its tokens");
    program->names.Clear();
    for (uint32_t i = 0; i < program->constantCount; ++i) {
        const uint32_t slot = namesAt + 4 * i;
        // A name's offset counts from its own slot in the table. Names may start at any byte,
        // unlike the word arrays that Target checks, but must end inside the record.
        const int64_t to = (int64_t)slot + (int32_t)ReadWord(bytes, slot);
        if (to < 0 || to >= recordSize || !memchr(bytes + to, 0, recordSize - (size_t)to))
            return Malformed("has a constant name outside it");
        program->names.Add((const char*)bytes + to);
    }
    // The version token's high half decides which of the cache's two data tables the program goes
    // into.
    program->isPixelShader = program->tokens[0] >> 16 == 0xFFFF;
    return true;
}

CDdiShaderCache::CDdiShaderCache(CDdiShaderCacheHooks* hooks) : m_hooks(hooks) {
    m_tokens.SetChunk(64);
    m_shaderData.SetChunk(64);
    m_freeIds.SetChunk(64);
    m_vertexShaders.Initialize(offsetof(VertexShaderEntry, link), 8);
    // Both data tables chain through the same link member, so a ShaderData can be in only one of
    // them at a time.
    m_pixelData.Initialize(offsetof(ShaderData, link), 8);
    m_vertexData.Initialize(offsetof(ShaderData, link), 8);
}

// Vertex shader entries go first, because DestroyEntry edits the list in the entry's ShaderData,
// which must still exist. Reference counts are not consulted here.
CDdiShaderCache::~CDdiShaderCache() {
    while (VertexShaderEntry* entry = m_vertexShaders.Head()) DestroyEntry(entry);
    for (THashTable<ShaderData>* table : {&m_pixelData, &m_vertexData})
        while (ShaderData* data = table->Head()) DestroyData(data);
}

uint32_t CDdiShaderCache::AcquireData(const void* record) {
    ShaderProgram program;
    if (!ShaderProgramRead(record, &program)) return SHADER_DATA_NONE;
    THashTable<ShaderData>& table = program.isPixelShader ? m_pixelData : m_vertexData;
    const uint32_t hash = ProgramHash(program);
    for (ShaderData* data = table.FindHash(hash); data; data = table.FindHashNext(data))
        if (SameProgram(data->program, program)) {
            // An equal program already in the table gains a reference and no second copy, so the
            // caller owes one ReleaseData for each successful call.
            data->refCount.fetch_add(1);
            return data->id;
        }
    ShaderData* data = new ShaderData;
    data->refCount = 0;
    data->copy.Add((const uint8_t*)record, program.bytes);
    // The first read left pointers into the caller's record. Reading the copy again makes the
    // stored program point into memory that ShaderData owns.
    ShaderProgramRead(data->copy.Ptr(), &data->program);
    data->isPixelShader = program.isPixelShader;
    data->deviceShader = 0;
    // No device shader is made yet; GetPixelShader does that on first use.
    data->made = false;
    data->constMap.SetChunk(64);
    // Freed ids are used again, latest first: if ids 0, 1 and 2 are in use and 1 is released, the
    // next new program gets 1.
    if (uint32_t* top = m_freeIds.Top()) {
        data->id = *top;
        m_freeIds.Trim(m_freeIds.Count() - 1);
    } else {
        data->id = m_shaderData.Add(nullptr);
    }
    m_shaderData[data->id] = data;
    table.Add(data, hash);
    data->refCount.fetch_add(1);
    return data->id;
}

void CDdiShaderCache::ReleaseData(uint32_t id) {
    if (id >= m_shaderData.Count()) ASSERT_TEXT("id < m_shaderData.Count()");
    ShaderData* data = m_shaderData[id];
    if (!data) ASSERT_TEXT("data");
    // The id is offered for reuse here, so the vertex shaders built from it must go too: their
    // keys hold the id, and a later program with the same id would otherwise find them.
    if (data->refCount.load() == 1) {
        m_shaderData[id] = nullptr;
        m_freeIds.Add(id);
        while (data->entries.Count()) DestroyEntry(*data->entries.Top());
    }
    // fetch_sub answers the count before the subtraction, so 1 means that this call gave back the
    // last reference.
    const uint32_t prevCount = data->refCount.fetch_sub(1);
    if (!prevCount) ASSERT_TEXT("prevCount");
    if (prevCount == 1) DestroyData(data);
}

// Reached from ReleaseData, where the entries and the slot are already cleared, and from the
// destructor, where they may not be; the steps here cover both cases.
void CDdiShaderCache::DestroyData(ShaderData* data) {
    (data->isPixelShader ? m_pixelData : m_vertexData).Unlink(data);
    while (data->entries.Count()) DestroyEntry(*data->entries.Top());
    if (data->deviceShader) m_hooks->Release(data->deviceShader);
    // The slot is cleared only if it still holds this data, so an id that has passed to another
    // program is left alone.
    if (data->id < m_shaderData.Count() && m_shaderData[data->id] == data) m_shaderData[data->id] = nullptr;
    delete data;
}

void CDdiShaderCache::DestroyEntry(VertexShaderEntry* entry) {
    m_vertexShaders.Unlink(entry);
    // Generated shaders have no data and so stand in no list. For the others, leaving the list is
    // also what lets the loops that destroy the top entry come to an end.
    if (entry->data) {
        TArray<VertexShaderEntry*>& list = entry->data->entries;
        for (unsigned i = 0; i < list.Count(); ++i)
            if (list[i] == entry) {
                // The last entry fills the gap, so the list's order is not kept. If the entry is
                // itself the last, it is copied onto itself and trimmed.
                list[i] = *list.Top();
                list.Trim(list.Count() - 1);
                break;
            }
    }
    if (entry->shader) m_hooks->Release(entry->shader);
    delete entry;
}

void CDdiShaderCache::BuildConstMap(const ShaderProgram& program, TArray<uint32_t>* constMap) {
    struct Pair {
        uint32_t id, word;
    };
    TArray<Pair> pairs;
    for (uint32_t i = 0; i < program.constantCount; ++i) {
        // Built-in constants keep their own ids and material constants are numbered after them: a
        // hook answer of 3 becomes SC_BUILTIN_COUNT + 3. The hook also receives the high half of
        // the register word.
        uint32_t id = BuiltinConstFind(program.names[i]);
        if (id == SC_BUILTIN_COUNT)
            id = SC_BUILTIN_COUNT +
                 m_hooks->MaterialConstant(program.names[i], program.registerWords[i] >> 16);
        pairs.Add({id, program.registerWords[i]});
    }
    // Sorting by id puts the built-ins ahead of the material constants, and equal ids keep the
    // record's order. The map is then written flat as id, word, id, word.
    std::stable_sort(pairs.Ptr(), pairs.Term(), [](const Pair& a, const Pair& b) { return a.id < b.id; });
    constMap->Clear();
    for (unsigned i = 0; i < pairs.Count(); ++i) {
        constMap->Add(pairs[i].id);
        constMap->Add(pairs[i].word);
    }
}

DdiDeviceShader CDdiShaderCache::GetPixelShader(const TArray<uint32_t>** constMap, uint32_t id,
                                                uint32_t flipMask, uint32_t projectionMask) {
    if (id >= m_shaderData.Count()) ASSERT_TEXT("pixelShaderId < m_shaderData.Count()");
    ShaderData* data = m_shaderData[id];
    if (!data || data->id != id) ASSERT_TEXT("ptr->id == pixelShaderId");
    if (!data->isPixelShader) ASSERT_TEXT("ptr->isPixelShader");
    if (!data->made) {
        // Set before the hook runs, so a creation that answers 0 is remembered and not tried again
        // on every call. The two masks are read on this first call only.
        data->made = true;
        data->deviceShader = m_hooks->CreatePixel(data->program, flipMask, projectionMask);
        BuildConstMap(data->program, &data->constMap);
    }
    *constMap = &data->constMap;
    return data->deviceShader;
}

void CDdiShaderCache::MakeGenerated(VertexShaderEntry* entry, uint32_t boneCount) {
    const VertexShaderKey& key = entry->key;
    // Only this copy is reduced. The entry's key keeps the flags that were asked for, so the next
    // request with them finds the simpler shader at once.
    uint32_t flags = key.shaderFlags;
    for (;;) {
        // Both outputs are emptied before each attempt so that nothing from a refused one stays in
        // them. m_tokens is a member reused as scratch space between calls.
        m_tokens.Clear();
        entry->constMap.Clear();
        // A failed Generate leaves entry->shader at 0, so it is handled like a program the device
        // refused: one step down and another try.
        if (m_hooks->Generate(&m_tokens, &entry->constMap, flags, key.vertexFormat, key.texGenCount,
                              key.texGen, boneCount))
            entry->shader = m_hooks->CreateGenerated(m_tokens, entry->constMap, key.vertexFormat);
        if (entry->shader) return;
        LogMsg(LOG_ERROR, "Failed to create vertex shader, reducing complexity.");
        if (!Lower(&flags)) {
            // Its draws find no program and are skipped.
            LogMsg(LOG_ERROR, "CDdiShaderCache: no vertex program for flags 0x%x, format 0x%x",
                   key.shaderFlags, key.vertexFormat);
            // The last attempt may have filled the map; an entry without a shader keeps none.
            entry->constMap.Clear();
            return;
        }
    }
}

VertexShaderEntry* CDdiShaderCache::GetVertexShader(uint32_t vertexShaderId, uint32_t shaderFlags,
                                                    uint32_t vertexFormat, uint32_t texGenCount,
                                                    const uint32_t* texGen, uint32_t boneCount) {
    if (texGenCount >= 8) ASSERT_TEXT("texGenCount < arrsize(key.texGen)");
    VertexShaderKey key = {};
    // A generated program depends on the flags, the format and the texGen words, so all of them go
    // into the key. A cached program is keyed by its id alone, with the other fields zero, and so
    // has one entry whatever else is passed.
    if (vertexShaderId == 0xFFFFFFFF) {
        key = {shaderFlags, vertexFormat, vertexShaderId, texGenCount, {}};
        if (texGenCount) memcpy(key.texGen, texGen, texGenCount * sizeof(uint32_t));
    } else {
        key.vertexShaderId = vertexShaderId;
    }
    const uint32_t hash = KeyHash(key);
    for (VertexShaderEntry* entry = m_vertexShaders.FindHash(hash); entry;
         entry = m_vertexShaders.FindHashNext(entry))
        if (SameKey(entry->key, key)) return entry;
    VertexShaderEntry* entry = new VertexShaderEntry{};
    entry->key = key;
    entry->constMap.SetChunk(64);
    // The entry is in the table before its shader is made and stays there if creation fails, so
    // the same request later returns it without another attempt.
    m_vertexShaders.Add(entry, hash);
    if (vertexShaderId == 0xFFFFFFFF) {
        MakeGenerated(entry, boneCount);
        return entry;
    }
    if (vertexShaderId >= m_shaderData.Count()) ASSERT_TEXT("vertexShaderId < m_shaderData.Count()");
    ShaderData* data = m_shaderData[vertexShaderId];
    if (!data) ASSERT_TEXT("data");
    if (data->isPixelShader) ASSERT_TEXT("!vsData->isPixelShader");
    if (data->id != vertexShaderId) ASSERT_TEXT("data->id == vertexShaderId");
    // The entry and the data point at each other but the entry takes no reference. ReleaseData
    // destroys the listed entries together with the program's last reference, so none outlives its
    // data.
    entry->data = data;
    data->entries.Add(entry);
    BuildConstMap(data->program, &entry->constMap);
    entry->shader = m_hooks->CreateVertex(data->program, key.vertexFormat, vertexShaderId);
    return entry;
}
