// PackShadow.h: the blob shadow picture the agent view lays under characters whose shadow is not a texture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t PACK_SHADOW_BLOB_ID = 9087;

// The blob's file (TGA, 64 x 64: black, its alpha the shadow's density, strongest at the centre and clear
// from near the rim outward); empty when it cannot be encoded.
std::vector<uint8_t> PackShadowBlob();
// Stores the blob (TGA, 64 x 64: black, its alpha the shadow's density, strongest at the centre and clear
// from near the rim outward) into the default archive. False with the reason in error.
bool PackShadowArt(std::string* error);
