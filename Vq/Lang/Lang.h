// Lang.h: the client's languages: which may be the interface's text language, their names, and the list
// the language choosers show with the user's own language first.
#pragma once

#include <cstdint>

// Language ids: 0 English, 1 Korean, 2 French, 3 German, 4 Italian, 5 Spanish, 6 Chinese (traditional),
// 7 Chinese (simplified), 8 Japanese, 9 Polish, 10 Russian, 17 a language no locale maps to.
constexpr unsigned LANG_ENUM_COUNT = 12;
constexpr uint32_t LANG_NO_TEXT = 100298; // the "no text" id

// The language when it is a text language (0..5, 7); else the system's language when that is one; else 0.
uint32_t LangValidate(uint32_t language);
uint32_t LangIsTextLanguage(uint32_t language); // nonzero for 0..5 and 7
uint32_t LangGetEnumCount();                    // 12
uint32_t LangGetEnum(uint32_t index);           // the id at index (< 12, else fatal) of the choosers' list
uint32_t LangGetNameTextId(uint32_t language);  // text id of the language's name
uint32_t LangGetAudioNameTextId(uint32_t language); // text id of its audio option's name

// The system's language as the list was built with (OsGetUserLanguage at the first call of any of these).
uint32_t LangGetSystemLanguage();
// Test seam: rebuilds the list as if the system's language were language.
void LangSetSystemLanguageForTest(uint32_t language);
