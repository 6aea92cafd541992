// CpsTabard.h: composing a guild's tabard (cape, emblem and colours) into a texture, for the tabard images
// of the guild, alliance and map windows. The game thread.
#pragma once

#include "Engine/Gr/Gr.h"

#include <cstdint>

// The words of a guild's cape record, as the guild module keeps it.
constexpr unsigned CPS_TABARD_CAPE_WORDS = 7;

// A new modifiable emblem texture (one reference: 256 x 128, 128 x 64 at the reduced resolution) to compose
// a tabard into; fullResolution 0 asks for the reduced resolution.
HGrTexture CpsCreateTabardTexture(uint32_t fullResolution);
// Composes the tabard of cape (CPS_TABARD_CAPE_WORDS words in CompositeTabard's order; null: the default
// look) with value (a team colour id; 0 for the player's own guild) into texture.
void CpsTexComposeEmblem(HGrTexture texture, uint32_t fullResolution, const uint32_t* cape, uint32_t value);

// Tests: observer (null: none) hears the arguments of every composition above.
typedef void (*FCpsTabardObserver)(uint32_t fullResolution, const uint32_t* cape, uint32_t value);
void CpsTabardSetObserver(FCpsTabardObserver observer);
