// GrMaterialProgram.cpp: material programs (bytecode the back ends translate, with the names of the
// constants they read), their interned constant-name lists, the programmable materials whose passes run
// them, and the service routines through which the back ends fetch a program.
#include "Engine/Gr/GrMaterialLocal.h"

#include "Engine/Gr/DdiId.h"

#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"

#include <cstring>

namespace {

// Given to HandleCreate when a program handle is made and to HandleGetObject when it is resolved,
// so both calls must keep using the same key.
constexpr uint32_t GR_PROGRAM_KEY = HANDLE_KEY('g', 'r', 'm', 'p');
constexpr uint32_t SHADER_PROGRAMMABLE = 0x10000000;
constexpr uint32_t SHADER_VERTEX_PROGRAMS = 0x20000000;
constexpr uint32_t STAGE_ARG_TEXTURE = 0x3; // colour and alpha from the texture
// Fills argFlags in the record that closes a pass. The record is recognised by its alphaOp of
// GR_TEXOPS, not by this value.
constexpr uint32_t TERMINATOR_ARGS = 0x7FFFFFFF;

typedef TInternLink<CIGrConstantNames> NamesLink;
typedef TInternLink<CIGrMaterialProgram> ProgramLink;
typedef TInternLink<CIGrMaterialShader> ShaderLink;

// Why: function-local, so that a program made from a static initialiser finds its tables set up.
THashTable<NamesLink>& NamesTable() {
    static TInternTable<NamesLink> s_table;
    return s_table.m_table;
}
THashTable<ProgramLink>& ProgramTable() {
    static TInternTable<ProgramLink> s_table;
    return s_table.m_table;
}
THashTable<ShaderLink>& ProgrammableTable() {
    static TInternTable<ShaderLink> s_table;
    return s_table.m_table;
}

// GetNames hands out a list without a reference, so a list made a moment ago has a count of zero.
// Raising the count to one and dropping it again runs the ordinary release, whose destructor takes
// the list out of the table. A list that some program holds has a non-zero count and is left
// alone.
template <class T> void DropNamesIfUnused(T* object) {
    if (!object->RefCount()) {
        object->IncRef();
        object->DecRef();
    }
}

// ---- Constant names ----

// The interned list of count names (no reference added).
CIGrConstantNames* GetNames(unsigned count, const char* const* names) {
    // Seeding with the count helps lists of different length fall apart early. The names are then
    // hashed and compared in order, so the same names in another order make another list.
    uint32_t hash = count;
    for (unsigned i = 0; i < count; ++i) {
        if (!names[i]) ASSERT_TEXT("constants[i]");
        hash = IGrInternHash(hash, StrHash(names[i]));
    }
    THashTable<NamesLink>& table = NamesTable();
    for (NamesLink* link = table.FindHash(hash); link; link = table.FindHashNext(link)) {
        const CIGrConstantNames* list = link->m_object;
        // A list of another length starts out unequal, and the loop condition then stops before
        // m_names is read past its end.
        bool equal = list->m_names.Count() == count;
        for (unsigned i = 0; equal && i < count; ++i) equal = !strcmp(list->m_names[i], names[i]);
        if (equal) return link->m_object;
    }
    CIGrConstantNames* list = new CIGrConstantNames;
    // The strings are duplicated because the list outlives the call and the caller's array. The
    // destructor frees these copies.
    for (unsigned i = 0; i < count; ++i) list->m_names.Add(StrDup(names[i]));
    // The view gives the same strings a const type for GetInfo to hand out. It owns none of them,
    // so the destructor frees through m_names alone.
    list->m_view.Assign((const char* const*)list->m_names.Ptr(), count);
    table.Add(&list->m_link, hash);
    return list;
}

// ---- Programmable shaders ----

struct ProgrammableKey {
    // The key points into the candidate's own arrays, so it must not be used once Intern has
    // released the candidate.
    uint32_t flags, targetMask;
    const TArray<CIGrMaterialProgram*>* pixel;
    const TArray<CIGrMaterialProgram*>* vertex;
    const TArray<uint32_t>* textureCount;
    const TArray<GrStageDef>* records;
};

// Programs are hashed by address, which works because GrMaterialProgramCreate interns them: equal
// kind and bytecode give the same object. The vertex list is either empty or has one entry for
// each pass, hence the count test before it is indexed. Fields left out of the record hash, such
// as texLayer and the program ids, follow from the programs and texture counts.
uint32_t HashProgrammable(const ProgrammableKey& key) {
    uint32_t h = IGrInternHash(key.flags, key.targetMask);
    for (unsigned p = 0; p < key.pixel->Count(); ++p) {
        h = IGrInternHash(IGrInternHash(h, (*key.pixel)[p]), (*key.textureCount)[p]);
        if (key.vertex->Count()) h = IGrInternHash(h, (*key.vertex)[p]);
    }
    for (unsigned i = 0; i < key.records->Count(); ++i) {
        const GrStageDef& r = (*key.records)[i];
        h = IGrInternHash(IGrInternHash(h, r.colorOp), r.texFlags);
        h = IGrInternHash(IGrInternHash(h, (uint32_t)r.texArray), (uint32_t)r.texTransform);
    }
    return h;
}

// Compares raw bytes, so the element type must have no padding; the uses here are pointers and
// 32-bit counts. Two empty arrays are equal without their pointers reaching memcmp.
template <class T> bool SameArrays(const TArray<T>& a, const TArray<T>& b) {
    return a.Count() == b.Count() && (!a.Count() || !memcmp(a.Ptr(), b.Ptr(), a.Bytes()));
}

bool EqualsProgrammable(const CIGrShaderProgrammable* s, const ProgrammableKey& key) {
    if ((s->m_flags & GR_SHADER_GIVEN_MASK) != key.flags || s->m_targetMask != key.targetMask ||
        !SameArrays(s->m_pixel, *key.pixel) || !SameArrays(s->m_vertex, *key.vertex) ||
        !SameArrays(s->m_textureCount, *key.textureCount) || s->m_records.Count() != key.records->Count())
        return false;
    // The fields compared here must stay in step with those in HashProgrammable. A field that was
    // hashed but not compared would let a hash collision return the wrong shader.
    for (unsigned i = 0; i < s->m_records.Count(); ++i) {
        const GrStageDef &a = s->m_records[i], &b = (*key.records)[i];
        if (a.colorOp != b.colorOp || a.texFlags != b.texFlags || a.texArray != b.texArray ||
            a.texTransform != b.texTransform)
            return false;
    }
    return true;
}

// Flags and ranges of a new programmable shader from its passes' frame-buffer ops and its records.
void DeriveProgrammable(CIGrShaderProgrammable* shader) {
    uint32_t flags = 0;
    bool first = true, translucent = false, orderDependent = false;
    for (unsigned i = 0; i < shader->m_records.Count(); ++i) {
        const GrStageDef& r = shader->m_records[i];
        // A terminator's colorOp is the pass's frameBlend. The first pass alone decides
        // translucency, while each pass can make the shader order dependent. Blends 3 and 3 give
        // translucent only; 3 and 5 add order dependent; 1 and 5 give neither, because the first
        // is not above 2.
        if (r.alphaOp == GR_TEXOPS) {
            if (first) translucent = r.colorOp > 2;
            first = false;
            if (r.colorOp != 3 && r.colorOp != 13) orderDependent = true;
            continue;
        }
        // The range is the highest index plus one, so arrays 0 and 2 give 3. Negative arrays name
        // no numbered array and are skipped.
        if (r.texArray >= 0 && (uint32_t)r.texArray + 1 > shader->m_texArrayRange)
            shader->m_texArrayRange = (uint32_t)r.texArray + 1;
        if ((r.texFlags & GR_TEXFLAG_TRANSFORM) && (uint32_t)r.texTransform + 1 > shader->m_texTransformRange)
            shader->m_texTransformRange = (uint32_t)r.texTransform + 1;
        if (r.texFlags & GR_TEXFLAG_BUMP) flags |= GR_SHADER_BUMP;
    }
    if (translucent) {
        flags |= GR_SHADER_TRANSLUCENT;
        if (orderDependent) flags |= GR_SHADER_ORDER_DEPENDENT;
    }
    shader->m_flags |= flags;
}

// The stage records of every pass: each texture a loading stage, then the pass's terminator.
void BuildRecords(CIGrShaderProgrammable* shader, const uint32_t* frameBlend, const uint32_t* texFlags,
                  const int32_t* texArray, const int32_t* texTransform) {
    // This index runs on across passes and is not reset, because the texture arguments are flat
    // lists. Texture counts of 2 and 1 give textures 0 and 1, a terminator, texture 2, and a
    // terminator: five records, the last texture having texLayer 2.
    unsigned t = 0;
    for (unsigned p = 0; p < shader->m_pixel.Count(); ++p) {
        for (unsigned n = 0; n < shader->m_textureCount[p]; ++n, ++t) {
            GrStageDef& s = *shader->m_records.New();
            s = {STAGE_ARG_TEXTURE,
                 GR_TEXOP_LOAD,
                 GR_TEXOP_KEEP,
                 texFlags ? texFlags[t] : 0,
                 (int32_t)t,
                 texArray ? texArray[t] : 0,
                 texTransform ? texTransform[t] : 0,
                 -1,
                 -1};
            if (s.texArray < 0) s.texFlags |= DDI_TEXFLAG_PROCEDURAL_3D;
            // A transform index without the transform flag has no effect, so it is stored as -1.
            // Callers that differ just in such an index then get equal records and can share a
            // shader.
            if (!(s.texFlags & GR_TEXFLAG_TRANSFORM)) s.texTransform = -1;
        }
        // GR_TEXOPS is the marker that tells a terminator from a loading stage, so real operations
        // must stay below it.
        if (frameBlend[p] >= GR_TEXOPS) ASSERT_TEXT("stage->colorOp < GR_TEXOPS");
        // The program ids travel in the terminator, once for each pass; the loading stages carry
        // -1. A missing vertex program is also -1.
        const CIGrMaterialProgram* vertex = shader->m_vertex.Count() ? shader->m_vertex[p] : nullptr;
        *shader->m_records.New() = {TERMINATOR_ARGS,
                                    frameBlend[p],
                                    GR_TEXOPS,
                                    0,
                                    -1,
                                    GR_STAGE_NO_ARRAY,
                                    GR_STAGE_NO_ARRAY,
                                    (int32_t)shader->m_pixel[p]->m_id,
                                    vertex ? (int32_t)vertex->m_id : -1};
    }
}

// The interned shader equal to candidate (which is destroyed when another one is used).
CIGrShaderProgrammable* Intern(CIGrShaderProgrammable* candidate) {
    // The records must be complete by now, since both the hash and the comparison read them.
    const ProgrammableKey key = {candidate->m_flags,   candidate->m_targetMask,    &candidate->m_pixel,
                                 &candidate->m_vertex, &candidate->m_textureCount, &candidate->m_records};
    const uint32_t hash = HashProgrammable(key);
    THashTable<ShaderLink>& table = ProgrammableTable();
    for (ShaderLink* link = table.FindHash(hash); link; link = table.FindHashNext(link)) {
        CIGrShaderProgrammable* found = static_cast<CIGrShaderProgrammable*>(link->m_object);
        if (!EqualsProgrammable(found, key)) continue;
        // The candidate has no reference yet, so this pair takes it to one and back to zero, which
        // destroys it. Its destructor gives back the program references it took. The caller must
        // go on with the returned shader, not with the one it passed in.
        candidate->IncRef();
        candidate->DecRef();
        return found;
    }
    if (!candidate->m_records.Count()) ASSERT_TEXT("m_records.Count()");
    table.Add(&candidate->m_link, hash);
    candidate->AssignId(DDI_SHADER);
    // The derived flags are added after the hash is taken and the search is done, so they have no
    // part in finding the shader.
    DeriveProgrammable(candidate);
    return candidate;
}

// The bytecode and names are handed out as pointers into the program and its list, so they hold
// good just as long as the program lives. A program without constants reports a count of zero and
// a null name list.
void GetInfo(uint32_t type, uint32_t programId, uint32_t* bytes, const void** bytecode,
             uint32_t* constantCount, const char* const** constantNames) {
    ASSERT(bytes && bytecode && constantCount && constantNames);
    const CIGrMaterialProgram* program = static_cast<CIGrMaterialProgram*>(DdiIdDeref(type, programId));
    *bytes = program->m_bytecode.Count();
    *bytecode = program->m_bytecode.Ptr();
    *constantCount = program->m_constants ? program->m_constants->m_view.Count() : 0;
    *constantNames = program->m_constants ? program->m_constants->m_view.Ptr() : nullptr;
}

} // namespace

// ---- Objects ----

CIGrConstantNames::~CIGrConstantNames() {
    // Unlinking comes before the strings are freed, so that no search can compare against freed
    // names.
    NamesTable().Unlink(&m_link);
    for (unsigned i = 0; i < m_names.Count(); ++i) MemFree(m_names[i]);
}

CIGrMaterialProgram::~CIGrMaterialProgram() {
    ProgramTable().Unlink(&m_link);
    if (m_constants) m_constants->DecRef();
}

// Gives back the reference taken for each pass when the material was created. Vertex entries may
// be null, for passes without a vertex program.
CIGrShaderProgrammable::~CIGrShaderProgrammable() {
    ProgrammableTable().Unlink(&m_link);
    for (unsigned p = 0; p < m_pixel.Count(); ++p) m_pixel[p]->DecRef();
    for (unsigned p = 0; p < m_vertex.Count(); ++p)
        if (m_vertex[p]) m_vertex[p]->DecRef();
}

// On entry stageCounts[pass] is the room in stages, on success the number of records written. If
// the pass does not fit, nothing is written and 0 is returned, upon which DdiShaderGetPass
// supplies a substitute.
uint32_t CIGrShaderProgrammable::GetPass(uint32_t pass, uint32_t* stageCounts, GrStageDef* stages,
                                         uint32_t* lastPass) {
    if (!(pass < m_textureCount.Count())) ASSERT_TEXT("pass < m_textureCount.Count()");
    const uint32_t records = m_textureCount[pass] + 1;
    if (stageCounts[pass] < records) return 0;
    unsigned first = 0;
    // Each earlier pass takes its textures plus one terminator. With texture counts of 2 and 1,
    // pass 1 starts at record 3 and copies 2 records.
    for (unsigned p = 0; p < pass; ++p) first += m_textureCount[p] + 1;
    stageCounts[pass] = records;
    memcpy(stages, m_records.Ptr() + first, records * sizeof(GrStageDef));
    *lastPass = pass + 1 == m_textureCount.Count();
    return 1;
}

CIGrMaterialProgram* IGrMaterialProgramFromHandle(HGrMaterialProgram program) {
    if (!program) ASSERT_TEXT("programPtr");
    return static_cast<CIGrMaterialProgram*>(HandleGetObject(program, GR_PROGRAM_KEY));
}

// ---- Creators ----

HGrMaterialProgram GrMaterialProgramCreate(uint32_t kind, unsigned size, const void* data,
                                           unsigned constantCount, const char* const* constants) {
    if (!PropIsInteractive()) ASSERT_TEXT("PropIsInteractive()");
    if (!size) ASSERT_TEXT("size");
    if (!data) ASSERT_TEXT("data");
    if (constantCount && !constants) ASSERT_TEXT("!constantCount || constants");
    if (kind > GR_PROGRAM_VERTEX) ASSERT_TEXT("kind <= GR_PROGRAM_VERTEX");
    CIGrConstantNames* names = constantCount ? GetNames(constantCount, constants) : nullptr;

    // The kind is part of the hash and the comparison, so the same bytes used as a pixel and as a
    // vertex program make two objects. Constant names take no part in either.
    const uint32_t hash = IGrInternHash(HashData(data, size), kind);
    THashTable<ProgramLink>& table = ProgramTable();
    CIGrMaterialProgram* program = nullptr;
    for (ProgramLink* link = table.FindHash(hash); link && !program; link = table.FindHashNext(link)) {
        CIGrMaterialProgram* found = link->m_object;
        if (found->m_kind == kind && found->m_bytecode.Count() == size &&
            !memcmp(found->m_bytecode.Ptr(), data, size))
            program = found;
    }
    if (program) {
        // The first program's list stays; a list made for this call alone goes.
        if (names) DropNamesIfUnused(names);
    } else {
        program = new CIGrMaterialProgram;
        program->m_bytecode.Assign((const uint8_t*)data, size);
        program->m_kind = kind;
        // This reference keeps the list alive for the program and is dropped in the program's
        // destructor.
        if (names) names->IncRef();
        program->m_constants = names;
        table.Add(&program->m_link, hash);
        // The kind is used as an offset from the pixel type, so the id types must stand in the
        // same order as the program kinds for the lookups in GetInfo to succeed.
        program->AssignId(DDI_PIXEL_PROGRAM + kind);
    }
    return HandleCast<HGrMaterialProgram>(
        HandleCreate(program, "HGrMaterialProgram", GR_PROGRAM_KEY, nullptr, nullptr));
}

// Programs, texture counts and blends are indexed by pass; textures, flags, arrays and transforms
// by a texture number that runs through all passes. Vertex programs, flags, arrays and transforms
// may be null.
HGrMaterial GrMaterialCreateProgrammable(unsigned passCount, const HGrMaterialProgram* pixelPrograms,
                                         const HGrMaterialProgram* vertexPrograms,
                                         const uint32_t* textureCount, const HGrTexture* textures,
                                         const uint32_t* texFlags, const int32_t* texArray,
                                         const int32_t* texTransform, const uint32_t* frameBlend,
                                         uint32_t flags, uint32_t sortOrder) {
    if (!PropIsInteractive()) ASSERT_TEXT("PropIsInteractive()");
    if (!pixelPrograms) ASSERT_TEXT("pixelProgram");
    if (!textureCount) ASSERT_TEXT("textureCount");
    if (!textures) ASSERT_TEXT("texture");
    if (!frameBlend) ASSERT_TEXT("frameBlend");
    if (sortOrder >= GR_SORTS) ASSERT_TEXT("sortOrder < GR_SORTS");

    CIGrShaderProgrammable* shader = new CIGrShaderProgrammable;
    unsigned total = 0;
    for (unsigned p = 0; p < passCount; ++p) {
        total += textureCount[p];
        shader->m_textureCount.Add(textureCount[p]);
        CIGrMaterialProgram* pixel = IGrMaterialProgramFromHandle(pixelPrograms[p]);
        pixel->IncRef();
        shader->m_pixel.Add(pixel);
        // Without vertex programs m_vertex stays empty. Otherwise it gets an entry for each pass,
        // null ones included, so that it can be indexed by pass.
        if (!vertexPrograms) continue;
        CIGrMaterialProgram* vertex =
            vertexPrograms[p] ? IGrMaterialProgramFromHandle(vertexPrograms[p]) : nullptr;
        if (vertex) vertex->IncRef();
        shader->m_vertex.Add(vertex);
    }
    TArray<CIGrTexture*> objects;
    objects.SetCount(total);
    for (unsigned t = 0; t < total; ++t) {
        if (!textures[t]) ASSERT_TEXT("m_texture[layer]");
        objects[t] = IGrTextureFromHandle(textures[t]);
    }
    shader->m_targetMask = IGrMaterialTargetMask(objects.Ptr(), total);
    shader->m_flags = (IGrShaderFlagsFromMaterial(flags, sortOrder) & GR_SHADER_GIVEN_MASK) |
                      SHADER_PROGRAMMABLE | (vertexPrograms ? SHADER_VERTEX_PROGRAMS : 0);
    BuildRecords(shader, frameBlend, texFlags, texArray, texTransform);
    CIGrMaterialShader* shared = Intern(shader);
    // The textures are kept apart from the shader, so materials that differ just in their textures
    // need not differ in their shader.
    CIGrMaterialTextures* set = IGrMaterialGetTextureSet(objects.Ptr(), total);
    return IGrMaterialNewHandle(IGrMaterialGet(set, shared, flags, sortOrder));
}

// ---- Service routines ----

void DdiPixelProgramGetInfo(uint32_t programId, uint32_t* bytes, const void** bytecode,
                            uint32_t* constantCount, const char* const** constantNames) {
    GetInfo(DDI_PIXEL_PROGRAM, programId, bytes, bytecode, constantCount, constantNames);
}

void DdiVertexProgramGetInfo(uint32_t programId, uint32_t* bytes, const void** bytecode,
                             uint32_t* constantCount, const char* const** constantNames) {
    GetInfo(DDI_VERTEX_PROGRAM, programId, bytes, bytecode, constantCount, constantNames);
}
