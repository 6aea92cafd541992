// MdlTexture.cpp: model file textures, the module's shared colour textures and fallback materials, the
// texture mode, the hold counter and the mip-level view.
#include "Engine/Model/MdlTexture.h"

#include "Base/Os/Win32/OsPath.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/DdiShaderCode.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/Img.h"
#include "Engine/Model/MdlEffect.h"
#include "Engine/Model/MdlInstance.h"
#include "Engine/Model/MdlMaterial.h"
#include "Engine/Model/MdlMaterialSet.h"

#include <cstring>

namespace {

// An entry's position is its colour number: FALLBACKS and ModelTexColor index by it, so reordering
// the list changes what callers get. The top byte is alpha; 0x60FF0000 is red at 96/255, about 38%
// opacity.
constexpr uint32_t COLORS[MDL_COLORS] = {0x00000000, 0xFFA0A0A0, 0xFFC8C8C8, 0xFF300000,
                                         0xFFFF0000, 0xFF003000, 0xFF00FF00, 0xFFFFFFFF,
                                         0x99000000, 0x60FF0000, 0x6000FF00, 0x600000FF};

struct FallbackDef {
    unsigned color;
    uint32_t op, layerFlags, creationFlags;
};
// The position is the number that ModelTexFallback takes. Each row becomes a one-layer fixed
// material in ModelTexStartup, with its colour number resolved to the shared texture in s_colors.
constexpr FallbackDef FALLBACKS[MDL_FALLBACKS] = {
    {MDL_COLOR_RED, 0, 0, 0x80},
    {MDL_COLOR_GREEN, 0, 0, 0x80},
    {MDL_COLOR_WHITE, 0, 0, 0x80},
    {MDL_COLOR_WHITE, 0, 0x400000, 0x80},
    {MDL_COLOR_WHITE, 0, 0x400062, 0x80},
    {MDL_COLOR_TRANSLUCENT_RED, 7, 0, 0x80},
    {MDL_COLOR_TRANSLUCENT_GREEN, 7, 0, 0x80},
    {MDL_COLOR_TRANSLUCENT_BLUE, 7, 0, 0x80},
    {MDL_COLOR_WHITE, 7, 0x1A, 0},
};

// GLOW_CODE reads only c0 and c11, yet the entries between them have to stay, because removing one
// would move grHalf off register 11. The count 12 is repeated in the create call in
// ModelTexStartup.
const char* const GLOW_CONSTANTS[12] = {"grConstColor", "mdlGlowExtrude", "grCamera",     "mdlGlowAnim",
                                        "mdlGlowColor", "grZhot",         "grViewProjT0", "grViewProjT1",
                                        "grViewProjT2", "grViewProjT3",   "grOne",        "grHalf"};

// The glow look: glow = saturate(2 (t1.a - 0.5)); colour = t0 glow + t1 v0; alpha = saturate(2 t1.a) c0.a.
// Constant registers follow the order of GLOW_CONSTANTS (c0 grConstColor, c11 grHalf).
constexpr uint32_t T0 = ShaderReg(SHADER_REG_ADDR, 0), T1 = ShaderReg(SHADER_REG_ADDR, 1);
constexpr uint32_t R0 = ShaderReg(SHADER_REG_TEMP, 0), R1 = ShaderReg(SHADER_REG_TEMP, 1);
constexpr uint32_t V0 = ShaderReg(SHADER_REG_INPUT, 0);
constexpr uint32_t C0 = ShaderReg(SHADER_REG_CONST, 0), C11 = ShaderReg(SHADER_REG_CONST, 11);
constexpr uint32_t W = SHADER_SWZ_REPLICATE(3);
constexpr uint32_t GLOW_CODE[] = {
    SHADER_PS_VERSION(1, 1),
    SHADER_OP_TEX,
    ShaderDst(T0),
    SHADER_OP_TEX,
    ShaderDst(T1),
    SHADER_OP_SUB,
    ShaderDst(R1, SHADER_MASK_W),
    ShaderSrc(T1, W),
    ShaderSrc(C11, W),
    SHADER_OP_ADD,
    ShaderDst(R1, SHADER_MASK_W) | SHADER_SATURATE,
    ShaderSrc(R1, W),
    ShaderSrc(R1, W),
    SHADER_OP_MUL,
    ShaderDst(R0, 0x7),
    ShaderSrc(T1),
    ShaderSrc(V0),
    SHADER_OP_MAD,
    ShaderDst(R0, 0x7),
    ShaderSrc(T0),
    ShaderSrc(R1, W),
    ShaderSrc(R0),
    SHADER_OP_ADD,
    ShaderDst(R0, SHADER_MASK_W) | SHADER_SATURATE,
    ShaderSrc(T1, W),
    ShaderSrc(T1, W),
    SHADER_OP_MUL,
    ShaderDst(R0, SHADER_MASK_W),
    ShaderSrc(R0, W),
    ShaderSrc(C0, W),
    SHADER_END,
};

bool s_texInitialized = false;
unsigned s_texMode = 0;
int s_holdCount = 0;
// The module owns these handles from ModelTexStartup to ModelTexShutdown; the plain getters lend
// them out without adding a reference.
HGrTexture s_colors[MDL_COLORS] = {};
HGrMaterial s_fallbacks[MDL_FALLBACKS] = {};
HGrMaterialProgram s_glow = nullptr;

// Clearing the lowest set bit leaves zero only for a power of two: 8 & 7 is 0, 12 & 11 is 8. Zero
// would pass that test, so it is excluded first.
bool IsPowerOfTwo(unsigned n) {
    return n && !(n & (n - 1));
}

// Any format other than DXT1 counts as 16 bytes, which holds for DXT3 and DXT5; callers must have
// ruled out other formats.
unsigned BlockBytes(unsigned format) {
    return format == GR_FORMAT_DXT1 ? 8 : 16;
}

// Sizes round up to whole 4x4 blocks with at least one block each way, so a 2x2 DXT1 level still
// takes 8 bytes and a 64x32 one takes 16 * 8 * 8 = 1024.
uint64_t LevelBytes(unsigned format, unsigned width, unsigned height) {
    const uint64_t blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
    return (blocksX ? blocksX : 1) * (blocksY ? blocksY : 1) * BlockBytes(format);
}

// The colour pair of one block: the larger colour first keeps four-colour mode, the smaller first keeps
// DXT1's three-colour mode with its transparent texel.
void ColorBlock(uint8_t* block, unsigned format, uint16_t high, uint16_t low) {
    // DXT3 and DXT5 blocks begin with 8 bytes of alpha, so their colour pair starts at byte 8.
    // Only the four colour bytes are rewritten; the alpha and the texel indices keep the image's
    // pattern.
    uint8_t* colors = format == GR_FORMAT_DXT1 ? block : block + 8;
    uint16_t c0, c1;
    memcpy(&c0, colors, 2);
    memcpy(&c1, colors + 2, 2);
    // Only DXT1 derives its mode from the order of the pair. A DXT1 block holding 0x1234, 0x8000
    // is in three-colour mode, so for red it receives 0xF000, 0xF800 and remains in it.
    const bool fourColors = format != GR_FORMAT_DXT1 || c0 > c1;
    const uint16_t first = fourColors ? high : low, second = fourColors ? low : high;
    memcpy(colors, &first, 2);
    memcpy(colors + 2, &second, 2);
}

HGrTexture WhiteDup() {
    return HandleCast<HGrTexture>(HandleDuplicate(ModelTexColor(MDL_COLOR_WHITE)));
}

} // namespace

// These handles belong to the file object alone: LoadOne gives instances clones of the slot
// textures, never the stored handles.
MdlFileTextures::~MdlFileTextures() {
    for (HGrTexture t : base) HandleCloseIfValid(t);
    for (HGrTexture t : slot) HandleCloseIfValid(t);
    for (HGrTexture t : secondary) HandleCloseIfValid(t);
    for (HGrTexture t : mipView) HandleCloseIfValid(t);
}

// The texture name comes back unchanged, case included, when the model name is an archive file id,
// when it has no folder, or when the texture name is not relative. Only a name joined to the
// model's folder is lower-cased.
std::u16string ModelTexResolvePath(const wchar* modelName, const wchar* textureName) {
    if (ExtractArchiveFileId(modelName, nullptr)) return textureName;
    wchar folder[MAX_PATH];
    PathGetDir(folder, modelName, MAX_PATH);
    if (!folder[0] || !PathIsRelative(textureName)) return textureName;
    wchar joined[MAX_PATH];
    PathCombine(joined, folder, textureName, MAX_PATH);
    wchar full[MAX_PATH];
    // If the conversion fails, the joined path is used as it stands, so full is filled before it
    // is lower-cased.
    if (!PathFromString(full, joined, MAX_PATH)) StrCopy(full, joined, MAX_PATH);
    StrLower(full);
    return full;
}

HGrTexture ModelTexLoad(const wchar* modelName, const wchar* textureName, bool cube, uint32_t flags) {
    const std::u16string path = ModelTexResolvePath(modelName, textureName);
    if (cube) return HandleCast<HGrTexture>(GrTextureCubeCreateFromFile(path.c_str(), flags));
    return GrTextureCreateFromFile(path.c_str(), flags);
}

namespace {

struct TexRef {
    uint8_t texIndex;
    uint32_t slotCode;
    uint32_t extraFlags; // 0x20 for layers of a material whose info word has 0x8
};

// A slot code outside the slot range means a plain texture, stored in base under its name index;
// one inside the range means a replaceable slot, stored once in the file and cloned into the
// instance's slots. Anything already loaded is reused, so the first reference decides the cube
// setting and the flags.
void LoadOne(const std::u16string& modelName, const MdlGeometry& geometry, MdlFileTextures* file,
             const TexRef& ref, unsigned slotFlag, HGrTexture slots[MODEL_NUM_TEX_SLOTS],
             uint32_t instanceFlags) {
    const unsigned index = ref.texIndex & MDL_TEX_INDEX_MASK;
    const bool cube = ref.texIndex & MDL_TEX_CUBE;
    // base has one entry per texture name, so this check also guards the m_textureNames lookups
    // below.
    if (index >= file->base.size()) return;
    const unsigned slot = ref.slotCode & MDL_SLOT_MASK;
    if (slot >= MODEL_NUM_TEX_SLOTS) {
        if (!file->base[index])
            file->base[index] =
                ModelTexLoad(modelName.c_str(), geometry.m_textureNames[index].c_str(), cube, ref.extraFlags);
        return;
    }
    // A slot that is already filled is left alone, whether by the caller or by an earlier stage.
    if (slots[slot]) return;
    // Instance flag 0x1 only prevents loading from the file; a slot texture that an earlier call
    // loaded is still cloned below.
    if (!file->slot[slot] && !(instanceFlags & 0x1)) {
        const uint32_t flags =
            (cube ? 0 : GR_TEXTURE_ENABLE_MODIFICATION) | (slotFlag ? 0x80 : 0) | ref.extraFlags;
        file->slot[slot] =
            ModelTexLoad(modelName.c_str(), geometry.m_textureNames[index].c_str(), cube, flags);
        // Why: the secondary name follows the slot's own; a list that ends there has none.
        if ((ref.slotCode & MDL_SLOT_SECONDARY) && !file->secondary[slot] && index + 1 < file->base.size())
            file->secondary[slot] =
                ModelTexLoad(modelName.c_str(), geometry.m_textureNames[index + 1].c_str(), cube, 0);
    }
    if (file->slot[slot]) slots[slot] = GrTextureClone(file->slot[slot]);
}

} // namespace

// file persists between calls and caches the loads, while slots belongs to one instance. Every
// call for the same file must pass the same geometry, since base is indexed by position in
// m_textureNames. Layered stages go first and therefore win a slot that a binary stage also names.
void ModelTexLoadFileTextures(const std::u16string& modelName, const MdlGeometry& geometry,
                              MdlFileTextures* file, unsigned slotFlag, HGrTexture slots[MODEL_NUM_TEX_SLOTS],
                              uint32_t instanceFlags) {
    file->base.resize(geometry.m_textureNames.size());
    for (const MdlLayeredMtl& mtl : geometry.m_layeredMtls) {
        // The reader keeps stage counts below 128 and inside the stage table; the builders take 16 at most.
        const uint32_t extra = (mtl.flags[1] & 0x8) ? GR_TEXTURE_NO_MIP_LEVELS : 0;
        for (unsigned s = 0; s < mtl.stageCount && s < MDLEXP_MAX_MTL_SHADERS; ++s) {
            const MdlLayeredStage& stage = geometry.m_layeredStages[mtl.firstStage + s];
            LoadOne(modelName, geometry, file, {stage.texIndex, stage.mode, extra}, slotFlag, slots,
                    instanceFlags);
        }
    }
    for (const MdlBinaryStage& stage : geometry.m_binaryStages)
        LoadOne(modelName, geometry, file, {stage.value, stage.mode, 0}, slotFlag, slots, instanceFlags);
}

// Paints level 1 red, level 2 green and every later level blue, leaving level 0 as it is, and
// returns how many levels are usable. The walk stops once either side would shift to zero: 16x4
// gives levels 16x4, 8x2 and 4x1, so at most 3.
unsigned ModelTexColorMipLevels(void* const* levels, unsigned format, unsigned width, unsigned height,
                                unsigned imageLevels) {
    static const uint16_t PAIRS[3][2] = {{0xF800, 0xF000}, {0x07E0, 0x07D0}, {0x001F, 0x001E}};
    unsigned level = 1;
    // Why: an image may hold fewer levels than its size allows; the walk never reads past them.
    for (; level < imageLevels && (width >> level) && (height >> level); ++level) {
        const unsigned w = width >> level, h = height >> level;
        // Levels under 16 texels keep their own colours but still count. For 8x8, level 1 (4x4) is
        // painted, 2x2 and 1x1 are not, and a full chain returns 4.
        if ((uint64_t)w * h < 16) continue;
        const uint16_t* pair = PAIRS[level < 3 ? level - 1 : 2];
        const uint64_t blocks = LevelBytes(format, w, h) / BlockBytes(format);
        uint8_t* at = (uint8_t*)levels[level];
        for (uint64_t b = 0; b < blocks; ++b)
            ColorBlock(at + b * BlockBytes(format), format, pair[0], pair[1]);
    }
    return level;
}

// Every path returns a handle for the caller to close: a new texture, or a duplicate of shared
// white on failure. The white paths need ModelTexStartup to have run, because ModelTexColor
// asserts it.
HGrTexture ModelTexLoadMipView(const wchar* modelName, const wchar* textureName) {
    if (!textureName || !textureName[0]) return WhiteDup();
    const std::u16string path = ModelTexResolvePath(modelName, textureName);
    FileNameRec shown;
    FileNameRecInit(&shown, path.c_str());
    void** bits = nullptr;
    uint32_t* palette = nullptr;
    unsigned format = 0, levels = 0;
    Coord2u dims{};
    if (!GrImageLoadFromFile(path.c_str(), &bits, &palette, &format, &dims, &levels)) {
        LogMsg(LOG_ERROR, u"MdlTex: can't load texture '%s'", shown.name);
        return WhiteDup();
    }
    if (!IsPowerOfTwo(dims.x) || !IsPowerOfTwo(dims.y) || dims.x < 4 || dims.y < 4) {
        LogMsg(LOG_ERROR, u"MdlTex: Invalid texture dimensions for '%s'", shown.name);
        GrImageFree(bits);
        return WhiteDup();
    }
    // The later steps repaint and measure compressed blocks, so other formats get white, without a
    // log line.
    if (format != GR_FORMAT_DXT1 && format != GR_FORMAT_DXT3 && format != GR_FORMAT_DXT5) {
        GrImageFree(bits);
        return WhiteDup();
    }
    const unsigned count = ModelTexColorMipLevels(bits, format, dims.x, dims.y, levels ? levels : 1);
    // The image holds a separate pointer per level, while the texture is created from one buffer
    // with the levels back to back. The copy has to finish before GrImageFree. An 8x8 DXT1 image
    // with four levels packs to 32 + 8 + 8 + 8 = 56 bytes.
    std::vector<uint8_t> packed;
    for (unsigned level = 0; level < count; ++level) {
        const uint64_t bytes = LevelBytes(format, dims.x >> level, dims.y >> level);
        const uint8_t* at = (const uint8_t*)bits[level];
        packed.insert(packed.end(), at, at + bytes);
    }
    GrImageFree(bits);
    const GrImageDims size = {dims.x, dims.y};
    return GrTextureCreate(packed.data(), format, &size, count, GR_TEXTURE_FORCE_MIP_LEVELS);
}

// The colours must exist before the fallbacks, which take their textures from s_colors. The flag
// is set last, so the asserting getters are usable only once everything has been created.
void ModelTexStartup() {
    if (s_texInitialized) ASSERT_TEXT("!s_texInitialized");
    for (unsigned i = 0; i < MDL_COLORS; ++i) s_colors[i] = GrTextureCreateColor(&COLORS[i]);
    for (unsigned i = 0; i < MDL_FALLBACKS; ++i) {
        const FallbackDef& f = FALLBACKS[i];
        s_fallbacks[i] = ModelMtlCreateFixed(1, &s_colors[f.color], &f.op, &f.layerFlags, nullptr, nullptr,
                                             f.creationFlags, 0);
    }
    s_glow = GrMaterialProgramCreate(GR_PROGRAM_PIXEL, sizeof(GLOW_CODE), GLOW_CODE, 12, GLOW_CONSTANTS);
    s_texInitialized = true;
}

// Handles are nulled as they close and the flag is reset, so a repeated call skips them and a new
// startup is possible. The effect tables and unused material sets are cleared even when startup
// never ran.
void ModelTexShutdown() {
    if (s_texInitialized) {
        for (HGrTexture& t : s_colors) HandleClose(t), t = nullptr;
        for (HGrMaterial& m : s_fallbacks) HandleClose(m), m = nullptr;
        HandleClose(s_glow);
        s_glow = nullptr;
        s_texInitialized = false;
    }
    for (unsigned t = 0; t < MODEL_EFFECT_TABLES; ++t) ModelEffectsClear(t);
    ModelMtlSetFreeUnused();
}

bool ModelTexIsStarted() {
    return s_texInitialized;
}

// The handle is borrowed and is closed at shutdown; a caller that needs its own must duplicate it,
// as WhiteDup does.
HGrTexture ModelTexColor(unsigned color) {
    ASSERT(s_texInitialized && color < MDL_COLORS);
    return s_colors[color];
}

HGrMaterial ModelTexFallback(unsigned which) {
    ASSERT(s_texInitialized && which < MDL_FALLBACKS);
    return s_fallbacks[which];
}

// Unlike ModelTexFallback, this gives the caller a handle of its own to close.
HGrMaterial ModelTexFallbackDup(unsigned which) {
    return HandleCast<HGrMaterial>(HandleDuplicate(ModelTexFallback(which)));
}

HGrMaterialProgram ModelTexGlowProgram() {
    ASSERT(s_texInitialized);
    return s_glow;
}

HGrTexture ModelGetDefaultTexture(uint32_t flags) {
    // One DXT1 block of white (both colours 0xFFFF, every index 2) for each of the three levels.
    static const uint8_t BLOCK[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0xAA, 0xAA, 0xAA};
    // Levels 4x4, 2x2 and 1x1 each occupy one 8-byte block, hence 24 bytes. Equal colours select
    // DXT1's three-colour mode, where index 2 is the average of the two, still white, whereas
    // index 3 would be transparent.
    uint8_t levels[24];
    for (unsigned i = 0; i < 3; ++i) memcpy(levels + 8 * i, BLOCK, 8);
    const GrImageDims dims = {4, 4};
    return GrTextureCreate(levels, GR_FORMAT_DXT1, &dims, 3, flags | GR_TEXTURE_FORCE_MIP_LEVELS);
}

// Any non-zero mode is stored as 1, so going from 1 to 2 is no change. On a real change the unused
// material sets are freed while the old mode is still in place.
void ModelSetTexMode(unsigned mode) {
    const unsigned value = mode ? 1 : 0;
    if (value != s_texMode) ModelMtlSetFreeUnused();
    s_texMode = value;
}

unsigned ModelGetTexMode() {
    return s_texMode;
}

// Calls nest through a signed count: two holds and one release leave 1, so each hold needs its own
// release.
void ModelHoldTextures(unsigned on) {
    s_holdCount += on ? 1 : -1;
}

int ModelTexHoldCount() {
    return s_holdCount;
}

// Copies the file's own texture for the slot over the instance's blit texture at the origin. Both
// handles are borrowed. A model without geometry or materials, or a slot with no texture on either
// side, is quietly ignored.
void ModelBlitTexture(HModel model, unsigned slot) {
    const MdlInstance* instance = MdlInstanceFromHandle(model, "iModel");
    if (slot >= MODEL_NUM_TEX_BLITIDS) ASSERT_TEXT("blitTexId < MODEL_NUM_TEX_BLITIDS");
    const HGrTexture target = instance->m_blitTexs[slot];
    const MdlGeometryMaterials* materials =
        instance->m_geom ? instance->m_geom->m_geometry.m_materials.get() : nullptr;
    const HGrTexture source = materials ? materials->textures.slot[slot] : nullptr;
    if (!target || !source) return;
    const GrPixel origin = {0, 0};
    GrTextureCopy(target, &origin, source, 0);
}
