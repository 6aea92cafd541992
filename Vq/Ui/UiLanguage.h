// UiLanguage.h: the interface's text language (use 0) and spoken-audio language (use 1): chosen under the
// territory's rules, peeked at with a held key, and told to the preferences, the text module, the account
// server, the mission module and the frame toolkit when they change.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdint>

constexpr unsigned LANGUAGE_USES = 2;
enum : unsigned {
    LANGUAGE_USE_TEXT = 0,
    LANGUAGE_USE_AUDIO = 1,
};
// Why a language is refused (UiLanguageCheck's reason; 0 when allowed).
enum : uint32_t {
    LANGUAGE_REFUSED_TERRITORY_7 = 1,  // the account's territory does not allow language 7
    LANGUAGE_REFUSED_UNAVAILABLE = 2,  // not available for the use
    LANGUAGE_REFUSED_STORE = 3,        // not offered in the store
    LANGUAGE_REFUSED_TERRITORY_5_6 = 4 // the territory allows only language 7 (or 0 for audio)
};

// The game thread. A use of LANGUAGE_USES or more is a caller's mistake: a fatal assertion.
// Available for the text: 0..10 and 17 less 7 (the languages with string files); for the audio: 0..5 and 7.
uint32_t UiLanguageGet(unsigned use); // the effective language: the override when set, else the chosen one
uint32_t UiLanguageGetChosen(unsigned use); // the chosen language
bool UiLanguageIsSeven(uint32_t language);
bool UiLanguageCheck(uint32_t language, unsigned use, uint32_t* reason);  // reason may be null
bool UiLanguageTrySet(uint32_t language, unsigned use, uint32_t* reason); // UiLanguageSet when allowed
// Makes language (available for the use, else fatal) the chosen one and tells the preferences, the text
// module, the account server, the operating-system layer, the web addresses, the mission module and the
// frame toolkit (use 0), or the mission module and the preferences (use 1). Nothing when it is already the
// chosen language, unless it was never told (the first call of each use always tells).
void UiLanguageSet(uint32_t language, unsigned use);
// The best interface language: the user's own when allowed, else the first allowed of 0..10, else (nothing
// allowed) the user's own when the interface can show it, else 0.
uint32_t UiLanguageChooseBest();
void UiLanguageSelectBest(); // the best interface language chosen, the audio following it
// Key 187 down: shows language 0, or the best language when 0 is shown, while the key is held (an override
// of use 0; the chosen language stays). Key 187 up: each override whose chosen language is still allowed
// ends.
void UiLanguagePeek();
void UiLanguageEndPeek();
// The changes that waited: each override whose chosen language is allowed again ends (the store, which
// refuses some languages, calls it when it closes).
void UiLanguageApplyPending();
// Shows primary, or alternate when primary is already shown, as the use's override when allowed.
void UiLanguageSetOverride(uint32_t primary, uint32_t alternate, unsigned use);
void UiLanguageOverrideBest(); // the best interface language as the override of use 0
// Hands the text module its download function and the string files of languages 0-6, 8, 17, 7, 9, 10, in
// that order; a language's files end before its first missing file id (logged once). Once, at start-up.
void UiLanguageRegisterFiles();

// ---- Tests ----

// The calls the languages make outside themselves; tests replace them to script the state and the
// territories and to record what a change tells whom. Null members keep the real call.
struct UiLanguageSeams {
    uint32_t (*uiState)();         // UiGetState
    int32_t (*installTerritory)(); // the installation's territory, -1 when absent
    uint32_t (*accountTerritory)();
    uint32_t (*isGameMaster)();
    unsigned (*userLanguage)(); // the operating system's user language, 0..10
    void (*setPref)(uint32_t pref, uint32_t value);
    void (*textSetLanguage)(unsigned language);
    void (*accountSetLanguage)(uint32_t language); // to the account server
    void (*osSetLanguage)(unsigned language);
    void (*urlSetLanguage)(int language);
    void (*missionSetLanguage0)(uint32_t language);
    void (*missionSetLanguage1)(uint32_t language);
    void (*frameSetLanguage)(uint32_t language, uint32_t flags);
    void (*textSetDownloadFunc)(void (*downloadFunc)(uint32_t fileId), unsigned stringsPerFile);
    void (*textSetLanguageFiles)(unsigned language, unsigned fileCount, const wchar* const* fileIds);
    void (*downloadQueueFiles)(uint32_t count, const uint32_t* fileIds, uint32_t flags);
    const wchar* const* (*textFileIds)(unsigned language); // the language's 99 file-id strings or nulls
};
void UiLanguageSetSeamsForTest(const UiLanguageSeams* seams); // null restores every call
void UiLanguageResetForTest(); // both uses back to language 0, never applied, no override
