// TrnMaterial.cpp: chunk materials by display mode and the lit techniques.
#include "Engine/Map/Terrain/TrnMaterial.h"

#include "Base/Rtl/Assert.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/Img/Img.h"
#include "Engine/Map/Terrain/TrnMaterialData.h"

namespace {

enum { TECH_PROGRAMMABLE_HI = 0, TECH_MULTI_STAGE_HI = 1, TECH_PROGRAMMABLE_LO = 2 };
constexpr uint32_t FIXED_LAYER_FLAGS = 0x62, OVERLAY_FLAGS = 0x980, UNLIT_FLAGS = 0x400180;
constexpr uint32_t OP_LOAD = 0, OP_BLEND = 7, OP_OVERLAY = 3, OP_UNLIT = 13;

HGrMaterial Precompiled(unsigned program, unsigned count, const HGrTexture* textures) {
    // Both material variants run the same program.
    const TrnProgramData& data = g_trnPrograms[program];
    return GrMaterialCreateFromMemory(data.imageBytes, data.image, count, textures, 0, nullptr, 0);
}

HGrMaterialProgram Program(unsigned program) {
    static const char* const s_constants[2] = {"lightDiffusePlusAmbient", "lightAmbient"};
    static const HGrMaterialProgram s_programs[TRN_PROGRAMS] = {
        GrMaterialProgramCreate(GR_PROGRAM_PIXEL, g_trnPrograms[0].tokenBytes, g_trnPrograms[0].tokens, 2,
                                s_constants),
        GrMaterialProgramCreate(GR_PROGRAM_PIXEL, g_trnPrograms[1].tokenBytes, g_trnPrograms[1].tokens, 2,
                                s_constants)};
    return s_programs[program];
}

HGrMaterial Programmable(unsigned program, uint32_t count, const HGrTexture* textures) {
    static const uint32_t s_layerFlags = TrnTexLayerFlags(); // fixed when first built
    const uint32_t flags[4] = {s_layerFlags, s_layerFlags, s_layerFlags, s_layerFlags};
    const int32_t sets[4] = {0, 1, 2, 3};
    const HGrMaterialProgram pixel = Program(program);
    const uint32_t frameBlend = OP_LOAD;
    return GrMaterialCreateProgrammable(1, &pixel, nullptr, &count, textures, flags, sets, nullptr,
                                        &frameBlend, 0, 0);
}

// A technique that is tried once: its material when the device takes it (or took it before), else null
// with the technique given up for the terrain.
HGrMaterial Validated(TrnTexState* state, unsigned technique, HGrDevice device, HGrMaterial material) {
    if (state->techniques[technique] == TRN_TECH_ACCEPTED) return material;
    if (GrDeviceValidateMaterial(device, material)) {
        state->techniques[technique] = TRN_TECH_ACCEPTED;
        return material;
    }
    HandleClose(material);
    state->techniques[technique] = TRN_TECH_REJECTED;
    return nullptr;
}

HGrMaterial LitHi(TrnTexState* state, HGrDevice device, uint32_t caps, const HGrTexture textures[4]) {
    if (!(caps & TRN_CAP_PROGRAMMABLE)) return Precompiled(TRN_PROGRAM_LIT_HI, 4, textures);
    const bool programs = (caps & TRN_CAP_PIXEL_PROGRAMS) && (caps & TRN_CAP_PROGRAMS_2);
    if (programs && state->techniques[TECH_PROGRAMMABLE_HI] != TRN_TECH_REJECTED)
        if (HGrMaterial m =
                Validated(state, TECH_PROGRAMMABLE_HI, device, Programmable(TRN_PROGRAM_LIT_HI, 4, textures)))
            return m;
    const uint32_t word = TrnTexLayerFlags() | FIXED_LAYER_FLAGS;
    const int32_t sets[4] = {0, 1, 2, 3};
    if (state->techniques[TECH_MULTI_STAGE_HI] != TRN_TECH_REJECTED) {
        const uint32_t ops[4] = {OP_LOAD, OP_BLEND, OP_BLEND, OP_UNLIT};
        const uint32_t flags[4] = {word, word, word, 0};
        HGrMaterial m = GrMaterialCreate(4, textures, ops, flags, sets, nullptr, 0, 0);
        if ((m = Validated(state, TECH_MULTI_STAGE_HI, device, m))) return m;
    }
    const uint32_t ops[3] = {OP_LOAD, OP_BLEND, OP_BLEND};
    const uint32_t flags[3] = {word, word, word};
    return GrMaterialCreate(3, textures, ops, flags, sets, nullptr, 0, 0);
}

HGrMaterial LitLo(TrnTexState* state, HGrDevice device, uint32_t caps, const HGrTexture textures[2]) {
    if (!(caps & TRN_CAP_PROGRAMMABLE)) return Precompiled(TRN_PROGRAM_LIT_LO, 2, textures);
    if (state->techniques[TECH_PROGRAMMABLE_LO] != TRN_TECH_REJECTED)
        if (HGrMaterial m =
                Validated(state, TECH_PROGRAMMABLE_LO, device, Programmable(TRN_PROGRAM_LIT_LO, 2, textures)))
            return m;
    const uint32_t op = OP_LOAD, flags = TrnTexLayerFlags() | FIXED_LAYER_FLAGS;
    return GrMaterialCreate(1, textures, &op, &flags, nullptr, nullptr, 0, 0);
}

// Modes 1 and 3: the chunk's own layers under one more layer (the overlay, or black for unlit).
HGrMaterial Covered(const TrnChunkTextures& t, HGrTexture cover, uint32_t coverOp, uint32_t coverFlags,
                    int32_t coverTransform) {
    const uint32_t word = TrnTexLayerFlags();
    if (t.detailed) {
        const HGrTexture textures[4] = {t.base, t.base, t.base, cover};
        const uint32_t ops[4] = {OP_LOAD, OP_BLEND, OP_BLEND, coverOp};
        const uint32_t flags[4] = {word, word, word, coverFlags};
        const int32_t sets[4] = {0, 1, 2, 3}, transforms[4] = {0, 0, 0, coverTransform};
        return GrMaterialCreate(4, textures, ops, flags, sets, transforms, 0, 0);
    }
    const HGrTexture textures[2] = {t.base, cover};
    const uint32_t ops[2] = {OP_LOAD, coverOp};
    const uint32_t flags[2] = {word, coverFlags};
    const int32_t sets[2] = {0, 1}, transforms[2] = {0, coverTransform};
    return GrMaterialCreate(2, textures, ops, flags, sets, transforms, 0, 0);
}

} // namespace

bool TrnTexShineApplies(const TrnTexState* state, const TrnChunk* chunk) {
    return state->shineStrength != 0 && !(state->shineHeight < -chunk->heightMax);
}

HGrMaterial TrnTexBuildLit(TrnTexState* state, HGrDevice device, const TrnChunkTextures& t) {
    const uint32_t caps = GrDeviceGetMetric(device, TRN_METRIC_CAPS);
    if (t.detailed) {
        const HGrTexture textures[4] = {t.base, t.base, t.base, t.lightMap};
        return LitHi(state, device, caps, textures);
    }
    const HGrTexture textures[2] = {t.base, t.lightMap};
    return LitLo(state, device, caps, textures);
}

HGrMaterial TrnTexBuildMaterial(TrnTexState* state, HGrDevice device, const TrnChunk* chunk,
                                const TrnChunkTextures& t) {
    switch (state->m_displayMode) {
    case 0:
        return TrnTexBuildLit(state, device, t);
    case 1:
        ASSERT(state->m_overlayTexture);
        return Covered(t, state->m_overlayTexture, OP_OVERLAY, OVERLAY_FLAGS, 0);
    case 2:
        if (!TrnTexShineApplies(state, chunk)) return TrnTexBuildLit(state, device, t);
        [[fallthrough]];
    case 3:
        return Covered(t, state->blackTexture, OP_UNLIT, UNLIT_FLAGS, 0);
    case 4: {
        if (t.detailed) {
            const HGrTexture textures[4] = {t.base, t.base, t.base, t.lightMap};
            return Precompiled(TRN_PROGRAM_LIT_HI, 4, textures);
        }
        const HGrTexture textures[2] = {t.base, t.lightMap};
        return Precompiled(TRN_PROGRAM_LIT_LO, 2, textures);
    }
    default:
        ASSERT_TEXT("No valid case for switch variable 'm_displayMode'");
        return nullptr;
    }
}

namespace {

constexpr int HI_COST = 500, LO_COST_CAP = 1000;
constexpr int LO_COST[TRN_LIGHT_LEVELS] = {1300, 900, 90, 50};
// Without GR_TEXTURE_TRANSFER_OWNERSHIP, which only the core's own creators may pass: the texture copies the
// bits and the state frees them.
constexpr uint32_t LIGHT_MAP_FLAGS = 0, BLENDED_FLAGS = 0x10;

unsigned Log2(unsigned side) {
    unsigned n = 0;
    while (side > 1) side >>= 1, ++n;
    return n;
}

// A texture of every level of bits, which are then freed.
HGrTexture TakeBits(TArray<uint8_t>* bits, unsigned format, unsigned side, unsigned blockBytes) {
    ASSERT(bits->Count() == TrnTexBlockChainBytes(side, blockBytes));
    const GrImageDims dims = {side, side};
    HGrTexture texture = GrTextureCreate(bits->Ptr(), format, &dims, Log2(side) + 1,
                                         blockBytes == 16 ? LIGHT_MAP_FLAGS : BLENDED_FLAGS);
    bits->Clear();
    return texture;
}

void Install(TrnTexState* state, HGrDevice device, TrnChunk* chunk, const TrnChunkTextures& t) {
    HGrMaterial material = TrnTexBuildMaterial(state, device, chunk, t);
    TrnChunkSetLightMap(chunk, t.lightMap);
    TrnChunkSetMaterial(chunk, material);
    HandleClose(material);
}

} // namespace

unsigned TrnTexBlockChainBytes(unsigned side, unsigned blockBytes) {
    unsigned bytes = 0;
    for (; side; side /= 2) {
        const unsigned blocks = side / 4 ? side / 4 : 1;
        bytes += blocks * blocks * blockBytes;
    }
    return bytes;
}

unsigned TrnTexCreateHiMaterial(TrnTerrain* terrain, TrnChunk* chunk, HGrDevice device, HGrTexture atlas,
                                int* budget) {
    TrnTexState* state = terrain->texState;
    ASSERT(state && chunk->FlagTest(CHUNK_FLAG_DETAILED));
    if (chunk->textureLevel != 0) ASSERT_TEXT("level == 0");
    if (*budget < HI_COST) return 0;
    *budget -= HI_COST;
    HGrTexture lightMap = TakeBits(&state->m_lightMap, GR_FORMAT_DXT5, TRN_LIGHT_MAP_SIDE, 16);
    Install(state, device, chunk, {true, atlas, lightMap});
    HandleClose(lightMap);
    return 1;
}

unsigned TrnTexCreateLoMaterial(TrnTerrain* terrain, TrnChunk* chunk, HGrDevice device, int* budget) {
    TrnTexState* state = terrain->texState;
    ASSERT(state && chunk->textureLevel >= 0 && chunk->textureLevel < (int)TRN_LIGHT_LEVELS);
    const unsigned level = (unsigned)chunk->textureLevel;
    const int cost = LO_COST[level] < LO_COST_CAP ? LO_COST[level] : LO_COST_CAP;
    if (*budget < cost) return 0;
    *budget -= cost;
    const unsigned side = 1024u >> level;
    HGrTexture blended = TakeBits(&state->m_loResBuffer, GR_FORMAT_DXT1, side, 8);
    HGrTexture lightMap = TakeBits(&state->m_lightMap, GR_FORMAT_DXT5, side / 4, 16);
    Install(state, device, chunk, {false, blended, lightMap});
    HandleClose(blended);
    HandleClose(lightMap);
    return 1;
}
