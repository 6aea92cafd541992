// TrnMaterial.cpp: chunk materials by display mode and the lit techniques.
#include "Engine/Map/Terrain/TrnMaterial.h"

#include "Base/Rtl/Assert.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/Img/Img.h"
#include "Engine/Map/Terrain/TrnMaterialData.h"

namespace {

// Indices into the terrain's techniques array, where Validated records whether the device took
// each one.
enum { TECH_PROGRAMMABLE_HI = 0, TECH_MULTI_STAGE_HI = 1, TECH_PROGRAMMABLE_LO = 2 };
constexpr uint32_t FIXED_LAYER_FLAGS = 0x62, OVERLAY_FLAGS = 0x980, UNLIT_FLAGS = 0x400180;
// Operations of a layer over the layers below it; OP_LOAD also serves as the frame blend of a
// first pass.
constexpr uint32_t OP_LOAD = 0, OP_BLEND = 7, OP_OVERLAY = 3, OP_UNLIT = 13;
// Shares its value with OP_OVERLAY but is passed as a pass's frame blend, not as a layer
// operation.
constexpr uint32_t OP_ADD = 3; // a pass added to the frame (one times source plus one times the frame)

// Builds a material from one of the embedded images. The textures go in layer order and stay the
// caller's; the result can be null, which BuildShine uses to move on to its next choice.
HGrMaterial Precompiled(unsigned image, unsigned count, const HGrTexture* textures) {
    // Both material variants run the same programs.
    const TrnImageData& data = g_trnImages[image];
    return GrMaterialCreateFromMemory(data.bytes, data.image, count, textures, 0, nullptr, 0);
}

// Returns a shared program handle that callers must not close. The first call creates the whole
// set, whichever program was asked for.
HGrMaterialProgram Program(unsigned program) {
    static const char* const s_pixelConstants[2] = {"lightDiffusePlusAmbient", "lightAmbient"};
    static const char* const s_vertexConstants[TRN_VERTEX_CONSTANTS] = {
        "grWorldViewProjT0", "grWorldViewProjT1", "grWorldViewProjT2", "grWorldViewProjT3", "grWorldT0",
        "grWorldT1",         "grWorldT2",         "trnShinyHeight",    "trnShinyStep",      "grZhot",
        "trnShinyStrength",  "grCamera",          "trnShinyScale",     "trnConst0",         "trnNScale"};
    auto create = [](unsigned i) {
        // This test alone decides the kind and the constant names of a program. A new vertex
        // program has to be added here, or it would be created as a pixel program with the two
        // light constants.
        const bool vertex = i == TRN_PROGRAM_SHINE_VS || i == TRN_PROGRAM_SHINE_PLAIN_VS;
        return GrMaterialProgramCreate(vertex ? GR_PROGRAM_VERTEX : GR_PROGRAM_PIXEL,
                                       g_trnPrograms[i].tokenBytes, g_trnPrograms[i].tokens,
                                       vertex ? TRN_VERTEX_CONSTANTS : 2,
                                       vertex ? s_vertexConstants : s_pixelConstants);
    };
    // The initialiser lists each index by hand, so raising TRN_PROGRAMS without adding a create
    // call leaves a null handle in the new slot.
    static const HGrMaterialProgram s_programs[TRN_PROGRAMS] = {create(0), create(1), create(2),
                                                                create(3), create(4), create(5)};
    return s_programs[program];
}

// The coordinate set each layer reads. Full-detail vertices carry the three tile sets and the chunk's corner
// set (TRN_DETAILED_FVF); low-resolution ones only the chunk's, which both the blended texture and the light
// map cover, so every layer there reads set 0.
const int32_t* LayerSets(bool detailed) {
    // Static tables, so the returned pointer stays valid after the call. They hold four entries,
    // the most layers a lit pass has.
    static const int32_t s_detailed[4] = {0, 1, 2, 3}, s_lowRes[4] = {0, 0, 0, 0};
    return detailed ? s_detailed : s_lowRes;
}

// One pass with a pixel program and no vertex program. The program also picks the coordinate sets:
// TRN_PROGRAM_LIT_HI reads one set per layer, any other reads set 0 throughout.
HGrMaterial Programmable(unsigned program, uint32_t count, const HGrTexture* textures) {
    // A later change in what TrnTexLayerFlags returns does not reach materials built here, whereas
    // the GrMaterialCreate paths ask for the flags at every build.
    static const uint32_t s_layerFlags = TrnTexLayerFlags(); // fixed when first built
    const uint32_t flags[4] = {s_layerFlags, s_layerFlags, s_layerFlags, s_layerFlags};
    const int32_t* sets = LayerSets(program == TRN_PROGRAM_LIT_HI);
    const HGrMaterialProgram pixel = Program(program);
    const uint32_t frameBlend = OP_LOAD;
    return GrMaterialCreateProgrammable(1, &pixel, nullptr, &count, textures, flags, sets, nullptr,
                                        &frameBlend, 0, 0);
}

// A technique that is tried once: its material when the device takes it (or took it before), else null
// with the technique given up for the terrain.
HGrMaterial Validated(TrnTexState* state, unsigned technique, HGrDevice device, HGrMaterial material) {
    // Once accepted, a technique is not put to the device again for this terrain, so the first
    // material built with it decides for all later ones.
    if (state->techniques[technique] == TRN_TECH_ACCEPTED) return material;
    if (GrDeviceValidateMaterial(device, material)) {
        state->techniques[technique] = TRN_TECH_ACCEPTED;
        return material;
    }
    // Nobody else will own the refused material, so it is closed here. Callers check for
    // TRN_TECH_REJECTED before building, which spares them making another one.
    HandleClose(material);
    state->techniques[technique] = TRN_TECH_REJECTED;
    return nullptr;
}

// Tries the pixel program, then four fixed layers, then three, and takes the first that works.
// Without TRN_CAP_PROGRAMMABLE the precompiled image is used at once and the technique states are
// left alone.
HGrMaterial LitHi(TrnTexState* state, HGrDevice device, uint32_t caps, const HGrTexture textures[4]) {
    if (!(caps & TRN_CAP_PROGRAMMABLE)) return Precompiled(TRN_IMAGE_LIT_HI, 4, textures);
    // Missing capabilities only skip the attempt; the technique is not marked as rejected.
    const bool programs = (caps & TRN_CAP_PIXEL_PROGRAMS) && (caps & TRN_CAP_PROGRAMS_2);
    if (programs && state->techniques[TECH_PROGRAMMABLE_HI] != TRN_TECH_REJECTED)
        if (HGrMaterial m =
                Validated(state, TECH_PROGRAMMABLE_HI, device, Programmable(TRN_PROGRAM_LIT_HI, 4, textures)))
            return m;
    const uint32_t word = TrnTexLayerFlags() | FIXED_LAYER_FLAGS;
    const int32_t sets[4] = {0, 1, 2, 3};
    if (state->techniques[TECH_MULTI_STAGE_HI] != TRN_TECH_REJECTED) {
        // The light map is the last layer and goes on with the same operation that Covered uses
        // for the black cover. Its flags are 0, while the tile layers share one word.
        const uint32_t ops[4] = {OP_LOAD, OP_BLEND, OP_BLEND, OP_UNLIT};
        const uint32_t flags[4] = {word, word, word, 0};
        HGrMaterial m = GrMaterialCreate(4, textures, ops, flags, sets, nullptr, 0, 0);
        // A null from Validated means the device refused the material, which is already closed, so
        // control drops to the three-layer version.
        if ((m = Validated(state, TECH_MULTI_STAGE_HI, device, m))) return m;
    }
    // The last resort leaves out textures[3], the light map, and is returned without asking the
    // device.
    const uint32_t ops[3] = {OP_LOAD, OP_BLEND, OP_BLEND};
    const uint32_t flags[3] = {word, word, word};
    return GrMaterialCreate(3, textures, ops, flags, sets, nullptr, 0, 0);
}

// The low-resolution counterpart of LitHi, with one step less: the blended texture already holds
// the tile layers, so if the program is refused only that texture is drawn, without the light map.
HGrMaterial LitLo(TrnTexState* state, HGrDevice device, uint32_t caps, const HGrTexture textures[2]) {
    if (!(caps & TRN_CAP_PROGRAMMABLE)) return Precompiled(TRN_IMAGE_LIT_LO, 2, textures);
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
        // The same atlas fills three layers because each reads its own tile coordinate set. The
        // cover takes the place of the light map and reads the chunk's corner set, so it spans the
        // whole chunk.
        const HGrTexture textures[4] = {t.base, t.base, t.base, cover};
        const uint32_t ops[4] = {OP_LOAD, OP_BLEND, OP_BLEND, coverOp};
        const uint32_t flags[4] = {word, word, word, coverFlags};
        const int32_t sets[4] = {0, 1, 2, 3}, transforms[4] = {0, 0, 0, coverTransform};
        return GrMaterialCreate(4, textures, ops, flags, sets, transforms, 0, 0);
    }
    const HGrTexture textures[2] = {t.base, cover};
    const uint32_t ops[2] = {OP_LOAD, coverOp};
    const uint32_t flags[2] = {word, coverFlags};
    // Only the cover can have a texture transform; the layers beneath it pass 0.
    const int32_t transforms[2] = {0, coverTransform};
    return GrMaterialCreate(2, textures, ops, flags, LayerSets(false), transforms, 0, 0);
}

// The shine over the lit pass: a second pass, added to the frame, that reflects the cube map off the
// ground (normal: through the shine normal map; else off level ground). The first pass is the lit program.
HGrMaterial ShineProgrammable(bool detailed, bool normal, const HGrTexture* textures) {
    const HGrMaterialProgram pixel[2] = {Program(detailed ? TRN_PROGRAM_LIT_HI : TRN_PROGRAM_LIT_LO),
                                         Program(normal ? TRN_PROGRAM_SHINE : TRN_PROGRAM_SHINE_PLAIN)};
    // The lit pass has no vertex program; only the shine pass brings its own, matched to its pixel
    // program.
    const HGrMaterialProgram vertex[2] = {
        nullptr, Program(normal ? TRN_PROGRAM_SHINE_VS : TRN_PROGRAM_SHINE_PLAIN_VS)};
    // Textures per pass. The textures array holds the first pass's entries followed directly by
    // the second's: 4 + 4 = 8 for a detailed chunk with the normal map, 2 + 1 = 3 for a
    // low-resolution one without.
    const uint32_t counts[2] = {detailed ? 4u : 2u, normal ? 4u : 1u};
    static const uint32_t s_layerFlags = TrnTexLayerFlags(); // fixed when first built
    // Sized for the largest case of eight layers. Only the lit pass's entries are filled in, so
    // the shine pass keeps flags 0 and set 0.
    uint32_t flags[8] = {};
    int32_t sets[8] = {};
    for (unsigned i = 0; i < counts[0]; ++i) flags[i] = s_layerFlags, sets[i] = LayerSets(detailed)[i];
    // The first pass replaces the frame and the second adds to it, so the order of the passes
    // matters.
    const uint32_t frameBlend[2] = {OP_LOAD, OP_ADD};
    return GrMaterialCreateProgrammable(2, pixel, vertex, counts, textures, flags, sets, nullptr, frameBlend,
                                        0, 0);
}

// The shine chain: the normal-mapped shine at quality 3 and more, else (or when it cannot be made) the
// plain reflection, else the lit chain. Needs capabilities 0x2000000 and 0x8000 and the chunk's cube map.
HGrMaterial BuildShine(TrnTexState* state, HGrDevice device, const TrnChunkTextures& t, uint32_t caps) {
    if (!state->shineTexture) {
        // Whichever chain runs first gives the terrain its stand-in normal map.
        const uint32_t colour = t.detailed ? TRN_SHINE_STAND_IN_HI : TRN_SHINE_STAND_IN_LO;
        // Made before the capability test, so the state gets it even when the chain ends in the
        // lit material. It is kept for later chunks, detailed or not.
        state->shineTexture = GrTextureCreateColor(&colour);
    }
    if ((caps & TRN_CAP_SHINE) && (caps & TRN_CAP_PIXEL_PROGRAMS) && t.cubeMap) {
        const bool programmable = caps & TRN_CAP_PROGRAMMABLE;
        const HGrTexture shine = state->shineTexture, cube = t.cubeMap;
        // The programmable shine pass takes the normal map three times and then the cube map,
        // which matches the count of 4 in ShineProgrammable.
        const HGrTexture hi[8] = {t.base, t.base, t.base, t.lightMap, shine, shine, shine, cube};
        const HGrTexture lo[6] = {t.base, t.lightMap, shine, shine, shine, cube};
        const HGrTexture* first = t.detailed ? hi : lo; // the lit pass's textures
        const unsigned lit = t.detailed ? 4 : 2;
        HGrMaterial m = nullptr;
        if (state->quality >= 3) {
            if (programmable) {
                m = ShineProgrammable(t.detailed, true, first);
            } else {
                // The precompiled images take the normal map only once, so the list is packed
                // again: at most 4 + 1 + 1 = 6 textures.
                HGrTexture packed[6];
                for (unsigned i = 0; i < lit; ++i) packed[i] = first[i];
                packed[lit] = shine;
                packed[lit + 1] = cube;
                m = Precompiled(t.detailed ? TRN_IMAGE_SHINE_HI : TRN_IMAGE_SHINE_LO, lit + 2, packed);
            }
            if (m) return m;
        }
        // The plain reflection needs no normal map, so the cube map follows the lit textures
        // directly, at most 4 + 1 = 5.
        HGrTexture plain[5];
        for (unsigned i = 0; i < lit; ++i) plain[i] = first[i];
        plain[lit] = cube;
        m = programmable ? ShineProgrammable(t.detailed, false, plain)
                         : Precompiled(t.detailed ? TRN_IMAGE_SHINE_PLAIN_HI : TRN_IMAGE_SHINE_PLAIN_LO,
                                       lit + 1, plain);
        if (m) return m;
    }
    // Reached when a capability or the cube map is missing, or when both shine materials came back
    // null.
    return TrnTexBuildLit(state, device, t);
}

} // namespace

bool TrnTexShineApplies(const TrnTexState* state, const TrnChunk* chunk) {
    // shineHeight has the opposite sign to heightMax: with shineHeight = -50 a chunk whose top is
    // at 60 shines (-50 is not below -60), while one whose top is at 40 does not. Strength 0 turns
    // the shine off everywhere.
    return state->shineStrength != 0 && !(state->shineHeight < -chunk->heightMax);
}

// The plain lit material, used directly and as the end of the shine chain. The textures remain the
// caller's; the returned material is the caller's to close.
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
    // Mode 0 is the normal picture; the other modes replace the light map with a cover or force a
    // particular material.
    switch (state->m_displayMode) {
    case 0:
        if (TrnTexShineApplies(state, chunk))
            return BuildShine(state, device, t, GrDeviceGetMetric(device, TRN_METRIC_CAPS));
        return TrnTexBuildLit(state, device, t);
    case 1:
        // The overlay texture has to be set before mode 1 is used.
        ASSERT(state->m_overlayTexture);
        return Covered(t, state->m_overlayTexture, OP_OVERLAY, OVERLAY_FLAGS, 0);
    case 2:
        // Mode 2 marks the chunks the shine applies to: they fall through to the black cover, and
        // the rest are lit as usual.
        if (!TrnTexShineApplies(state, chunk)) return TrnTexBuildLit(state, device, t);
        [[fallthrough]];
    case 3:
        return Covered(t, state->blackTexture, OP_UNLIT, UNLIT_FLAGS, 0);
    case 4: {
        // Mode 4 takes the precompiled images whatever the device's capabilities and leaves the
        // technique states untouched.
        if (t.detailed) {
            const HGrTexture textures[4] = {t.base, t.base, t.base, t.lightMap};
            return Precompiled(TRN_IMAGE_LIT_HI, 4, textures);
        }
        const HGrTexture textures[2] = {t.base, t.lightMap};
        return Precompiled(TRN_IMAGE_LIT_LO, 2, textures);
    }
    default:
        ASSERT_TEXT("No valid case for switch variable 'm_displayMode'");
        return nullptr;
    }
}

namespace {

// Work units charged against the caller's budget. The cap brings level 0 down from 1300 to 1000,
// so a budget of 1000 can pay for a chunk of any level.
constexpr int HI_COST = 500, LO_COST_CAP = 1000;
constexpr int LO_COST[TRN_LIGHT_LEVELS] = {1300, 900, 90, 50};
// Without GR_TEXTURE_TRANSFER_OWNERSHIP, which only the core's own creators may pass: the texture copies the
// bits and the state frees them.
constexpr uint32_t LIGHT_MAP_FLAGS = 0, BLENDED_FLAGS = 0x10;

// Rounds down, and gives 0 for both 0 and 1. A side of 256 gives 8, hence 8 + 1 = 9 mip levels
// down to 1 x 1.
unsigned Log2(unsigned side) {
    unsigned n = 0;
    while (side > 1) side >>= 1, ++n;
    return n;
}

// A texture of every level of bits, which are then freed.
HGrTexture TakeBits(TArray<uint8_t>* bits, unsigned format, unsigned side, unsigned blockBytes) {
    // The buffer must hold exactly one full mip chain. A 256 light map has 5463 blocks of 16
    // bytes, 87408 bytes; leftovers from another chunk would trip this.
    ASSERT(bits->Count() == TrnTexBlockChainBytes(side, blockBytes));
    const GrImageDims dims = {side, side};
    // The block size tells the two kinds of texture apart: 16 bytes is a DXT5 light map, 8 a DXT1
    // blended texture.
    HGrTexture texture = GrTextureCreate(bits->Ptr(), format, &dims, Log2(side) + 1,
                                         blockBytes == 16 ? LIGHT_MAP_FLAGS : BLENDED_FLAGS);
    bits->Clear();
    return texture;
}

// While this is null no cube map is fetched, and BuildShine ends in the lit material.
FTrnCubeMapSource g_cubeMapSource = nullptr;

// Builds the chunk's material and hands it and the light map to the chunk. t is a copy, so the
// cube map added here does not reach the caller, who still closes the textures it passed in.
void Install(TrnTerrain* terrain, HGrDevice device, TrnChunk* chunk, TrnChunkTextures t) {
    TrnTexState* state = terrain->texState;
    // The same conditions under which TrnTexBuildMaterial goes for the shine, so no cube map is
    // fetched that would go unused.
    if (state->m_displayMode == 0 && g_cubeMapSource && TrnTexShineApplies(state, chunk)) {
        constexpr float CHUNK_WORLD = (float)(XY_DIST * CHUNK_SIZE);
        // The reflection point is the chunk's corner at its greatest height. World y falls as
        // coord.y grows, so it is counted down from mapRect.y1.
        t.cubeMap =
            g_cubeMapSource({terrain->mapRect.x0 + CHUNK_WORLD * (float)chunk->coord.x,
                             terrain->mapRect.y1 - CHUNK_WORLD * (float)chunk->coord.y, chunk->heightMax});
    }
    HGrMaterial material = TrnTexBuildMaterial(state, device, chunk, t);
    // The source hands over a handle that must be closed here, once the material has been built
    // from it.
    if (t.cubeMap) HandleClose(t.cubeMap);
    TrnChunkSetLightMap(chunk, t.lightMap);
    TrnChunkSetMaterial(chunk, material);
    HandleClose(material);
}

} // namespace

// Takes effect for materials built from now on; chunks that already have one keep it. Null
// switches the cube maps off.
void TrnSetCubeMapSource(FTrnCubeMapSource source) {
    g_cubeMapSource = source;
}

// Adds up the 4 x 4-texel blocks of every mip level. Sides 2 and 1 still take a whole block, so
// side 8 with 8-byte blocks gives 4 + 1 + 1 + 1 = 7 blocks, 56 bytes.
unsigned TrnTexBlockChainBytes(unsigned side, unsigned blockBytes) {
    unsigned bytes = 0;
    for (; side; side /= 2) {
        const unsigned blocks = side / 4 ? side / 4 : 1;
        bytes += blocks * blocks * blockBytes;
    }
    return bytes;
}

// Makes the textures and material of a detailed chunk from the light map chain waiting in the
// state. Returns 0 when the budget is too small, with budget and buffer unchanged so the call can
// be repeated later; the atlas stays the caller's.
unsigned TrnTexCreateHiMaterial(TrnTerrain* terrain, TrnChunk* chunk, HGrDevice device, HGrTexture atlas,
                                int* budget) {
    TrnTexState* state = terrain->texState;
    ASSERT(state && chunk->FlagTest(CHUNK_FLAG_DETAILED));
    // Detailed chunks exist only at texture level 0, which is why the light map side below is
    // fixed at the full size.
    if (chunk->textureLevel != 0) ASSERT_TEXT("level == 0");
    if (*budget < HI_COST) return 0;
    *budget -= HI_COST;
    HGrTexture lightMap = TakeBits(&state->m_lightMap, GR_FORMAT_DXT5, TRN_LIGHT_MAP_SIDE, 16);
    Install(terrain, device, chunk, {true, atlas, lightMap});
    HandleClose(lightMap);
    return 1;
}

// Works like TrnTexCreateHiMaterial for a chunk with its own blended texture. Both m_loResBuffer
// and m_lightMap must already hold the chains for the chunk's level, and both are emptied on
// success.
unsigned TrnTexCreateLoMaterial(TrnTerrain* terrain, TrnChunk* chunk, HGrDevice device, int* budget) {
    TrnTexState* state = terrain->texState;
    ASSERT(state && chunk->textureLevel >= 0 && chunk->textureLevel < (int)TRN_LIGHT_LEVELS);
    const unsigned level = (unsigned)chunk->textureLevel;
    const int cost = LO_COST[level] < LO_COST_CAP ? LO_COST[level] : LO_COST_CAP;
    if (*budget < cost) return 0;
    *budget -= cost;
    // Each level halves the side. The light map has a quarter of the blended side, so level 1
    // pairs 512 with 128, the side TrnLightCompress starts from at that level.
    const unsigned side = 1024u >> level;
    HGrTexture blended = TakeBits(&state->m_loResBuffer, GR_FORMAT_DXT1, side, 8);
    HGrTexture lightMap = TakeBits(&state->m_lightMap, GR_FORMAT_DXT5, side / 4, 16);
    Install(terrain, device, chunk, {false, blended, lightMap});
    // Both textures were created here, so these handles are closed once Install has passed them
    // on.
    HandleClose(blended);
    HandleClose(lightMap);
    return 1;
}
