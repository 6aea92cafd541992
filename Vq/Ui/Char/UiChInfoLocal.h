// UiChInfoLocal.h: the info panel's test seam: where it reads a character's list entry.
#pragma once

#include "Base/Rtl/Types.h"

struct GcCharacterEntry;

// Copies the entry of name (never null here) or zeroes it when absent; GcGetCharacterByName by default.
using FUiChInfoGetCharacter = void (*)(const wchar* name, GcCharacterEntry* entry);
// Replaces the source of entries; null restores the account client's list. The game thread.
void UiChInfoSetCharacterSourceForTest(FUiChInfoGetCharacter get);
