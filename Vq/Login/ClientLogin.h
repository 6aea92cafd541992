// ClientLogin.h: the login record that the client start fills and hands to the user interface.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdint>

constexpr unsigned CLIENT_LOGIN_TEXT_CHARS = 256;
constexpr unsigned CLIENT_LOGIN_CHARACTER_CHARS = 20;

struct ClientLogin {
    uint32_t flags; // bits 0 and 1: flag ids 19 and 28, which no option sets
    uint32_t soundEax;
    uint32_t soundOptimizeStereo;
    wchar email[CLIENT_LOGIN_TEXT_CHARS];
    uint32_t safeKeys; // Alt, Ctrl and Shift all held when the record was filled
    uint32_t postProcess;
    uint32_t soundGlobalFocus;
    uint32_t soundHardware3d;
    uint32_t soundSoftware3d;
    wchar password[CLIENT_LOGIN_TEXT_CHARS]; // a secret: wiped after use, never logged
    wchar character[CLIENT_LOGIN_CHARACTER_CHARS];
    uint32_t reflections, shadowQuality, terrainQuality;
    uint32_t textureLod;
    uint32_t noLod;
    uint32_t volMaster, volMusic, volBackground, volDialog, volEffect, volUi;
    uint32_t soundQuality;
};
