// Const.h: the constant tables the start-up uses: the texts shown before the text files exist, the
// protected-string bits, the start-up manifests and this build's program file id.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdint>

constexpr unsigned CONST_TXT_EMB_COUNT = 72;
constexpr unsigned CONST_SECURE_STRING_BITS = 100298;

// Embedded text index (< 72, else fatal) in the process language (OsSetLanguage), or the default text
// when the language has none. Never null. Any thread.
const wchar* ConstTxtEmbGetText(unsigned index);
// The constant bit array of strings code must not encode (CONST_SECURE_STRING_BITS bits).
const uint8_t* ConstSecureStrings();
// The base ids of manifest 0 (4942 ids, the start-up set), 1 (5643) or 2 (110); any other is fatal.
const uint32_t* ConstManifestGet(unsigned manifest, unsigned* count);
uint32_t ConstProgramFileId(); // 387425
