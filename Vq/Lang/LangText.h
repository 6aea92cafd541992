// LangText.h: the ids of the texts that many windows show alike (the buttons of their boxes and dialogs).
#pragma once

#include <cstdint>

constexpr uint32_t TEXT_ID_OK = 23;     // "OK"
constexpr uint32_t TEXT_ID_CANCEL = 24; // "Cancel"
constexpr uint32_t TEXT_ID_YES = 25;    // "Yes"
constexpr uint32_t TEXT_ID_NO = 26;     // "No"
