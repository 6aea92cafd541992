// PackCharacter.h: compressed model files stored as the content servers deliver them, with the streams the
// client expands from them, and the character fixture with the textures a character view draws with. The
// content-pack program stores them for a run of the client; its tests store them the same way.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The archive files of the health bar's texture and the target pointer's texture.
constexpr uint32_t PACK_HEALTH_BAR_TEXTURE_ID = 95099, PACK_POINTER_TEXTURE_ID = 104587;

// The colours (ARGB). The health bar's texture is 64 x 32 in four rows of 8 texels, top first: the plain and
// the highlighted style, the filled and the empty part of the bar. The pointer's is one colour; the
// character's is the body's colour over the limbs'.
constexpr uint32_t PACK_BAR_PLAIN_ARGB = 0xFFB0B0B0, PACK_BAR_HIGHLIGHT_ARGB = 0xFFFFFFFF;
constexpr uint32_t PACK_BAR_FILL_ARGB = 0xFFC02020, PACK_BAR_EMPTY_ARGB = 0xFF402020;
constexpr uint32_t PACK_POINTER_ARGB = 0xFFF0D020;
constexpr uint32_t PACK_CHAR_BODY_ARGB = 0xFF2850A0, PACK_CHAR_LIMB_ARGB = 0xFFD8A878;

// The character fixture's texture (file MDL_CHAR_TEXTURE_FILE_ID): 16 x 16, the body's colour over the
// limbs'; empty when it cannot be encoded.
std::vector<uint8_t> PackCharacterTexture();

// The pictures the agent view lays over the world, by file id: the health bar's and the pointer's textures,
// the selection's rings, the blob shadow and both footprint atlases. Empty when one cannot be encoded.
std::vector<std::pair<uint32_t, std::vector<uint8_t>>> PackAgentViewArt();

// Stores the compressed model file packed as file fileId of the default archive: stream 0 as delivered and
// the streams MdlBloat makes of it (written even when a chunk fails). False when a chunk failed to expand.
bool PackModelFile(uint32_t fileId, const std::vector<uint8_t>& packed);

// Stores into the default archive the character fixture (MdlPackedCharacterModel) as file fileId, as
// PackModelFile does, its texture as file MDL_CHAR_TEXTURE_FILE_ID, and the health bar's and the pointer's
// textures, with the selection art (PackSelect.h) and the item and gadget art (PackItemArt.h). False with the reason in error when fileId is one of
// those files (nothing is written) or a model did not expand.
bool PackCharacter(uint32_t fileId, std::string* error);
