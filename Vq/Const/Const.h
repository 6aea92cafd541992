// Const.h: the constant tables the start-up uses: the texts shown before the text files exist, the
// protected-string bits, the download manifests and this build's program file id. The other tables of the
// same group are in ConstText.h; the rows the content supplies come from the table image (ConstLoad.h).
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdint>

constexpr unsigned TEXTEMBS = 72; // embedded texts
constexpr unsigned CONST_SECURE_STRING_BITS = 100298;
constexpr unsigned CONST_MANIFEST_IDS[3] = {4942, 5643, 110}; // the ids of manifests 0, 1 and 2

// Embedded text index (< TEXTEMBS, else fatal) in the slot that the system's code page and the user's
// language select (ConstTxtEmbGetSlot), or the default (English) text when that slot has none. Never null.
// Any thread.
const wchar* ConstTxtEmbGetText(unsigned index);
// The bit array of strings the text system must not encode (CONST_SECURE_STRING_BITS bits).
const uint8_t* ConstSecureStrings();
// The sorted base file ids of manifest 0 (the start-up set), 1 or 2, and their count (CONST_MANIFEST_IDS;
// count may be null); any other manifest is fatal.
const uint32_t* ConstManifestGet(unsigned manifest, unsigned* count);
uint32_t ConstProgramFileId(); // the manifest version: this build's program file id, 387425
