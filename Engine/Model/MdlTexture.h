// MdlTexture.h: the textures model files name (shared per file, cloned per instance for the blit slots), the
// module's colour textures, fallback materials and glow program, the texture mode and the hold counter, and
// the colour-coded mip-level view. The game thread.
#pragma once

#include "Engine/Gr/GrMaterial.h"
#include "Engine/Model/MdlFile.h"

#include <string>
#include <vector>

constexpr unsigned MODEL_NUM_TEX_SLOTS = 6; // blit slots
constexpr unsigned MDLEXP_MAX_MTL_SHADERS = 16;

// Slot codes of a layer or texture reference: bits 0-4 the blit slot (6 and up: none), bit 5 a secondary
// texture follows. Texture path index bytes: bits 0-6 the index, bit 7 a cube texture.
constexpr uint32_t MDL_SLOT_MASK = 0x1F;
constexpr uint32_t MDL_SLOT_SECONDARY = 0x20;
constexpr uint8_t MDL_TEX_INDEX_MASK = 0x7F;
constexpr uint8_t MDL_TEX_CUBE = 0x80;

// The module's colour textures, in creation order.
enum EMdlColor : unsigned {
    MDL_COLOR_CLEAR = 0,
    MDL_COLOR_GREY_A0,
    MDL_COLOR_GREY_C8,
    MDL_COLOR_MISSING,
    MDL_COLOR_RED,
    MDL_COLOR_DARK_GREEN,
    MDL_COLOR_GREEN,
    MDL_COLOR_WHITE,
    MDL_COLOR_SHADOW,
    MDL_COLOR_TRANSLUCENT_RED,
    MDL_COLOR_TRANSLUCENT_GREEN,
    MDL_COLOR_TRANSLUCENT_BLUE,
    MDL_COLORS
};
// The module's fallback materials, in creation order.
enum EMdlFallback : unsigned {
    MDL_MTL_RED = 0,
    MDL_MTL_GREEN,
    MDL_MTL_WHITE,
    MDL_MTL_WHITE_NORMALS,
    MDL_MTL_FALLBACK,
    MDL_MTL_TRANSLUCENT_RED,
    MDL_MTL_TRANSLUCENT_GREEN,
    MDL_MTL_TRANSLUCENT_BLUE,
    MDL_MTL_PLAIN,
    MDL_FALLBACKS
};

// What a geometry file record keeps of its textures: base textures by path index, slot textures and their
// secondaries, the mip-view textures. Closed with the record.
struct MdlFileTextures {
    MdlFileTextures() = default;
    MdlFileTextures(const MdlFileTextures&) = delete;
    MdlFileTextures& operator=(const MdlFileTextures&) = delete;
    ~MdlFileTextures();
    std::vector<HGrTexture> base;
    HGrTexture slot[MODEL_NUM_TEX_SLOTS] = {};
    HGrTexture secondary[MODEL_NUM_TEX_SLOTS] = {};
    std::vector<HGrTexture> mipView; // empty until the first mip-view request
};

// The path a texture or material file named by a model file is found at: unchanged for an archive model or
// an absolute name; otherwise joined to the model file's folder, made absolute and lower-cased.
std::u16string ModelTexResolvePath(const wchar* modelName, const wchar* textureName);
// The shared texture of a name (cube selects a cube texture) with the given flags; never null.
HGrTexture ModelTexLoad(const wchar* modelName, const wchar* textureName, bool cube, uint32_t flags);
// Loads what the file's materials need and fills the instance's empty slots with clones of the file's slot
// textures. slotFlag: instance flag 0x80 was set; instanceFlags bit 0x1 leaves the slot textures unloaded.
void ModelTexLoadFileTextures(const std::u16string& modelName, const MdlGeometry& geometry,
                              MdlFileTextures* file, unsigned slotFlag, HGrTexture slots[MODEL_NUM_TEX_SLOTS],
                              uint32_t instanceFlags);
// A texture whose levels 1 and up are coloured red, green, blue (levels of at least 16 texels of DXT1, 3
// or 5); the white texture (and an Error line) for anything else. Never null.
HGrTexture ModelTexLoadMipView(const wchar* modelName, const wchar* textureName);
// Colours the levels of a DXT image in place as the mip view shows them. levels[i] holds level i; the walk
// stops at the image's own level count. Answers the texture's level count (1 + the levels walked).
unsigned ModelTexColorMipLevels(void* const* levels, unsigned format, unsigned width, unsigned height,
                                unsigned imageLevels);

// The colour textures, fallback materials and glow program: made by ModelTexStartup (asserts when they
// exist), closed by ModelTexShutdown, which also clears both effect tables and frees the unused material
// sets.
void ModelTexStartup();
void ModelTexShutdown();
bool ModelTexIsStarted();
HGrTexture ModelTexColor(unsigned color);     // not referenced; valid while started
HGrMaterial ModelTexFallback(unsigned which); // not referenced; valid while started
HGrMaterialProgram ModelTexGlowProgram();     // not referenced; valid while started
// A new handle on a fallback material, for a builder's caller to own.
HGrMaterial ModelTexFallbackDup(unsigned which);

// The texture mode (0 or 1); a new mode frees every unreferenced material set.
void ModelSetTexMode(unsigned mode);
unsigned ModelGetTexMode();
// Raises (on non-zero) or lowers the hold counter: while raised, new material sets do not wait for their
// textures and models report their materials loaded at once.
void ModelHoldTextures(unsigned on);
int ModelTexHoldCount();
