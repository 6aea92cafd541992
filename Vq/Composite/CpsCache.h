// CpsCache.h: the composite texture cache, one texture per texture file shared by every composite part that
// uses it, with an interim texture grown from a file's reduced copy (the next file id) while the full file is
// still downloading; and the creature skin cache, one hue-shifted skin texture per creature class. The game
// thread.
#pragma once

#include "Engine/Gr/Gr.h"

#include <cstdint>

// Modes of CpsCacheGetTexture. Bit 0 selects the half-size texture, kept under the file id with bit 31 set.
enum : unsigned {
    CPS_CACHE_FULL = 0,    // the full texture; an interim entry whose full file has arrived is made again
    CPS_CACHE_REDUCED = 1, // the reduced copy (file id + 1) itself (item previews)
    CPS_CACHE_INTERIM = 2, // the full texture, or an interim one from the reduced copy while it is missing
    CPS_CACHE_HALF = 3,    // the full file without its top level (half-resolution emblems)
};

// A duplicated handle (the caller closes it) of the texture of fileId (not 0, asserted) in mode; *interim
// (not null) is 1 when it is an interim texture, twice the reduced copy's size with one more level, that a
// later CPS_CACHE_FULL request replaces once the full file is in the archive.
HGrTexture CpsCacheGetTexture(uint32_t fileId, unsigned mode, uint32_t* interim);
// Releases the textures of both caches and frees their entries (models keep the textures they use).
void CpsCacheFlush();
// Entries of the composite texture cache and of the creature skin cache.
unsigned CpsCacheGetCount();
unsigned CpsCacheGetSkinCount();

// The creature skin cache: a duplicate of the skin texture kept for classId (null: none), and a texture to
// keep for it (the cache takes a duplicate; a class already present keeps its texture).
HGrTexture CpsCacheFindSkin(uint32_t classId);
void CpsCacheAddSkin(uint32_t classId, HGrTexture texture);
