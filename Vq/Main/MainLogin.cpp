// MainLogin.cpp: the login record handed to the user interface.
#include "Vq/Main/MainLogin.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Platform/Input/PlatKeyState.h"
#include "Vq/Param/Param.h"
#include "Vq/Pref/Pref.h"

// Gathers the account, sound and graphics settings into the one record that the user interface
// starts from. The record is cleared first, so nothing left in the caller's memory survives in it.
// E-mail and character come from the command line, or from the stored preferences when the option
// is empty, while most other fields are plain copies of preferences.
void MainCliFillLogin(ClientLogin* login) {
    ASSERT(login);
    MemZero(login, sizeof(*login));
    // Flag ids 19 and 28 have no option: bits 0 and 1 stay clear.
    login->flags = (ParamGetFlag(19) ? 1u : 0u) | (ParamGetFlag(28) ? 2u : 0u);
    login->soundEax = PrGetFlag(PREF_FLAG_SOUND_EAX);
    login->soundOptimizeStereo = PrGetFlag(PREF_FLAG_SOUND_OPTIMIZE_STEREO);
    const wchar* email = ParamGetString(PARAM_EMAIL);
    if (!email[0]) email = PrGetString(PREF_STRING_EMAIL);
    // Only a null preference stops here; an empty one passes and leaves the e-mail empty.
    if (!email) ASSERT_TEXT("email");
    StrCopy(login->email, email, arrsize(login->email));
    // Sampled once, at this call: all three keys must be down together.
    login->safeKeys =
        PlatKeyIsDown(PLAT_VK_MENU) && PlatKeyIsDown(PLAT_VK_CONTROL) && PlatKeyIsDown(PLAT_VK_SHIFT);
    login->postProcess = PrGetFlag(PREF_FLAG_POST_PROCESS);
    login->soundGlobalFocus = PrGetFlag(PREF_FLAG_SOUND_GLOBAL_FOCUS);
    login->soundHardware3d = PrGetFlag(PREF_FLAG_SOUND_HARDWARE_3D);
    // PARAM_SMX forces 0 here, whatever the preference says.
    login->soundSoftware3d = ParamGetFlag(PARAM_SMX) ? 0 : PrGetFlag(PREF_FLAG_SOUND_SOFTWARE_3D);
    // The password has no fallback in the preferences. ClientStart wipes this copy after use.
    StrCopy(login->password, ParamGetString(PARAM_PASSWORD), arrsize(login->password));
    const wchar* character = ParamGetString(PARAM_CHARACTER);
    if (!character[0]) character = PrGetString(PREF_STRING_SECURITY_CHARACTER_NAME);
    if (!character) ASSERT_TEXT("securityCharacterName");
    StrCopy(login->character, character, arrsize(login->character));
    login->reflections = (uint32_t)PrGetEnum(PREF_ENUM_REFLECTIONS);
    login->shadowQuality = (uint32_t)PrGetEnum(PREF_ENUM_SHADOW_QUALITY);
    login->terrainQuality = (uint32_t)PrGetEnum(PREF_ENUM_TERRAIN_QUALITY);
    login->textureLod = PrGetValue(PREF_VALUE_TEXTURE_LOD);
    login->noLod = PrGetFlag(PREF_FLAG_NO_LOD);
    login->volMaster = PrGetValue(PREF_VALUE_VOL_MASTER);
    login->volMusic = PrGetValue(PREF_VALUE_VOL_MUSIC);
    login->volBackground = PrGetValue(PREF_VALUE_VOL_BACKGROUND);
    login->volDialog = PrGetValue(PREF_VALUE_VOL_DIALOG);
    login->volEffect = PrGetValue(PREF_VALUE_VOL_EFFECT);
    login->volUi = PrGetValue(PREF_VALUE_VOL_UI);
    login->soundQuality = PrGetValue(PREF_VALUE_SOUND_QUALITY);
}
