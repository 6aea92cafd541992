// UiLanguage.cpp: the interface's text and audio languages: the territory rules, the chosen language of
// each use with its temporary override, the held-key peek, and the string files of every language.
#include "Vq/Ui/UiLanguage.h"

#include "Base/Os/Win32/Install/In.h"
#include "Base/Os/Win32/OsSysInfo.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Services/Url.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstText.h"
#include "Vq/Download/Download.h"
#include "Vq/Lang/Lang.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Net/Cli/Gc.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Ui.h"

#include <cstdint>

namespace {

// The chosen language of each use and its temporary override (-1 when none); whether the chosen language of
// a use was ever told to the other modules (until then setting the current value still tells them).
uint32_t s_uiLanguage[LANGUAGE_USES];
int32_t s_uiLanguageOverride[LANGUAGE_USES] = {-1, -1};
bool s_uiLanguageTold[LANGUAGE_USES];

constexpr uint32_t UI_LANGUAGE_STATE_LOGIN = 1;
constexpr uint32_t UI_LANGUAGE_STATE_STORE = 6;
constexpr unsigned UI_LANGUAGE_STRINGS_PER_FILE = 1024;
// The order the text module learns the languages' string files in.
constexpr uint32_t UI_LANGUAGE_FILE_ORDER[] = {0, 1, 2, 3, 4, 5, 6, 8, 17, 7, 9, 10};

// Frame toolkit flags: bit 0 keeps the fonts, bit 1 marks a temporary switch.
constexpr uint32_t UI_LANGUAGE_FRAME_KEEP_FONTS = 1;
constexpr uint32_t UI_LANGUAGE_FRAME_TEMPORARY = 2;

constexpr UiLanguageSeams UI_LANGUAGE_REAL_SEAMS = {
    .uiState = UiGetState,
    .installTerritory = InGetTerritory,
    .accountTerritory = GcGetAccountTerritory,
    .isGameMaster = MissionCliIsGameMaster,
    .userLanguage = OsGetUserLanguage,
    .setPref = PrSetValue,
    .textSetLanguage = TextSetLanguage,
    .accountSetLanguage = GcSetLanguage,
    .osSetLanguage = OsSetLanguage,
    .urlSetLanguage = UrlSetLanguage,
    .missionSetLanguage0 = MissionCliSetLanguageUse0,
    .missionSetLanguage1 = MissionCliSetLanguageUse1,
    .frameSetLanguage = FrameSetLanguage,
    .textSetDownloadFunc = TextSetDownloadFunc,
    .textSetLanguageFiles = TextSetLanguageFiles,
    .downloadQueueFiles = DownloadQueueFiles,
    .textFileIds = ConstTextGetFileIds,
};

UiLanguageSeams s_uiLanguageSeams = UI_LANGUAGE_REAL_SEAMS;

template <class F> void UiLanguageTakeSeam(F* dest, F given, F real) {
    *dest = given ? given : real;
}

void UiLanguageCheckUse(unsigned use) {
    if (use >= LANGUAGE_USES) ASSERT_TEXT("(unsigned)use < LANGUAGE_USES");
}

// Use 0 takes the languages that have string files, less 7; use 1 the spoken languages.
bool UiLanguageIsAvailable(uint32_t language, unsigned use) {
    if (use == LANGUAGE_USE_AUDIO) return LangIsTextLanguage(language) != 0;
    return language <= 10 ? language != 7 : language == 17;
}

bool UiLanguageIsTerritory56(int32_t territory) {
    return territory == 5 || territory == 6;
}

// The rules of UiLanguageCheck; *reason stays 0 where a refusal gives none.
bool UiLanguageDecide(uint32_t language, unsigned use, uint32_t* reason) {
    if (!UiLanguageIsAvailable(language, use)) {
        *reason = LANGUAGE_REFUSED_UNAVAILABLE;
        return false;
    }
    const bool territoryLanguage = language == 7 || (use == LANGUAGE_USE_AUDIO && language == 0);
    const uint32_t state = s_uiLanguageSeams.uiState();
    if (state == UI_LANGUAGE_STATE_LOGIN || state == UI_STATE_NONE)
        return !UiLanguageIsTerritory56(s_uiLanguageSeams.installTerritory()) || territoryLanguage;
    if (s_uiLanguageSeams.isGameMaster()) return true;
    if (state == UI_LANGUAGE_STATE_STORE && (language == 6 || language >= 11)) {
        *reason = LANGUAGE_REFUSED_STORE;
        return false;
    }
    if (UiLanguageIsTerritory56((int32_t)s_uiLanguageSeams.accountTerritory())) {
        if (territoryLanguage) return true;
        *reason = LANGUAGE_REFUSED_TERRITORY_5_6;
        return false;
    }
    if (language == 7) {
        *reason = LANGUAGE_REFUSED_TERRITORY_7;
        return false;
    }
    return true;
}

// The text module and the frame toolkit show language for a while (an override or its end).
void UiLanguageShowText(uint32_t language, uint32_t frameFlags) {
    s_uiLanguageSeams.textSetLanguage(language);
    s_uiLanguageSeams.frameSetLanguage(language, frameFlags);
}

// Language 0 is shown in the fonts the chosen language already has.
uint32_t UiLanguageOverrideFlags(uint32_t language) {
    return language == 0 ? UI_LANGUAGE_FRAME_TEMPORARY | UI_LANGUAGE_FRAME_KEEP_FONTS
                         : UI_LANGUAGE_FRAME_TEMPORARY;
}

void UiLanguageApplyOverride(uint32_t language, unsigned use) {
    s_uiLanguageOverride[use] = (int32_t)language;
    if (use == LANGUAGE_USE_TEXT) UiLanguageShowText(language, UiLanguageOverrideFlags(language));
}

// The text module's download function: one high-priority request per string file.
void UiLanguageDownloadFile(uint32_t fileId) {
    s_uiLanguageSeams.downloadQueueFiles(1, &fileId, DOWNLOAD_FLAG_HIGH_PRIORITY);
}

} // namespace

uint32_t UiLanguageGet(unsigned use) {
    UiLanguageCheckUse(use);
    return s_uiLanguageOverride[use] >= 0 ? (uint32_t)s_uiLanguageOverride[use] : s_uiLanguage[use];
}

uint32_t UiLanguageGetChosen(unsigned use) {
    UiLanguageCheckUse(use);
    return s_uiLanguage[use];
}

bool UiLanguageIsSeven(uint32_t language) {
    return language == 7;
}

bool UiLanguageCheck(uint32_t language, unsigned use, uint32_t* reason) {
    UiLanguageCheckUse(use);
    uint32_t why = 0;
    const bool allowed = UiLanguageDecide(language, use, &why);
    if (reason) *reason = allowed ? 0 : why;
    return allowed;
}

bool UiLanguageTrySet(uint32_t language, unsigned use, uint32_t* reason) {
    if (!UiLanguageCheck(language, use, reason)) return false;
    UiLanguageSet(language, use);
    return true;
}

void UiLanguageSet(uint32_t language, unsigned use) {
    if (language >= LANGUAGES) ASSERT_TEXT("ValidateLanguage(language)");
    UiLanguageCheckUse(use);
    // Why: the preferences refuse any other value fatally, and the text module has no string files for it.
    if (!UiLanguageIsAvailable(language, use)) {
        LogMsg(LOG_ERROR, "UiLanguageSet: language %u is not available for use %u", language, use);
        ASSERT_TEXT("UiLanguageIsAvailable(language, use)");
    }
    if (s_uiLanguageTold[use] && s_uiLanguage[use] == language) return;
    s_uiLanguage[use] = language;
    s_uiLanguageTold[use] = true;
    s_uiLanguageOverride[use] = -1;
    const UiLanguageSeams& seams = s_uiLanguageSeams;
    if (use == LANGUAGE_USE_AUDIO) {
        seams.missionSetLanguage1(language);
        seams.setPref(PREF_VALUE_LANGUAGE_AUDIO, language);
        return;
    }
    seams.setPref(PREF_VALUE_LANGUAGE, language);
    seams.textSetLanguage(language);
    seams.accountSetLanguage(language);
    seams.osSetLanguage(language);
    // Why: the help links of alerts and the web pages the interface opens follow the interface language.
    seams.urlSetLanguage((int)language);
    seams.missionSetLanguage0(language);
    seams.frameSetLanguage(language, 0);
}

uint32_t UiLanguageChooseBest() {
    const unsigned user = s_uiLanguageSeams.userLanguage();
    if (UiLanguageCheck(user, LANGUAGE_USE_TEXT, nullptr)) return user;
    for (uint32_t language = 0; language <= 10; ++language)
        if (UiLanguageCheck(language, LANGUAGE_USE_TEXT, nullptr)) return language;
    // Why: nothing is allowed (an installation territory that allows only language 7 before log-in); the
    // user's language then, but never one the interface cannot show (7 has no interface texts).
    return UiLanguageIsAvailable(user, LANGUAGE_USE_TEXT) ? user : 0;
}

void UiLanguageSelectBest() {
    UiLanguageSet(UiLanguageChooseBest(), LANGUAGE_USE_TEXT);
    uint32_t audio = s_uiLanguage[LANGUAGE_USE_TEXT];
    if (!UiLanguageIsAvailable(audio, LANGUAGE_USE_AUDIO)) audio = LangValidate(audio);
    if (audio >= LANGUAGES) ASSERT_TEXT("ValidateLanguage(language)");
    UiLanguageSet(audio, LANGUAGE_USE_AUDIO);
}

void UiLanguagePeek() {
    const uint32_t current = UiLanguageGet(LANGUAGE_USE_TEXT);
    const uint32_t alternate = current != 0 ? 0 : UiLanguageChooseBest();
    if (alternate >= LANGUAGES) ASSERT_TEXT("ValidateLanguage(alternateLanguage)");
    if (alternate == current) return;
    if (!UiLanguageCheck(alternate, LANGUAGE_USE_TEXT, nullptr)) return;
    UiLanguageApplyOverride(alternate, LANGUAGE_USE_TEXT);
}

void UiLanguageEndPeek() {
    UiLanguageApplyPending();
}

void UiLanguageApplyPending() {
    for (unsigned use = 0; use < LANGUAGE_USES; ++use) {
        if (s_uiLanguageOverride[use] < 0) continue;
        const uint32_t chosen = s_uiLanguage[use];
        if (!UiLanguageCheck(chosen, use, nullptr)) continue;
        s_uiLanguageOverride[use] = -1;
        if (use == LANGUAGE_USE_TEXT) UiLanguageShowText(chosen, UI_LANGUAGE_FRAME_TEMPORARY);
    }
}

void UiLanguageSetOverride(uint32_t primary, uint32_t alternate, unsigned use) {
    if (primary >= LANGUAGES) ASSERT_TEXT("ValidateLanguage(primaryLanguage)");
    if (alternate >= LANGUAGES) ASSERT_TEXT("ValidateLanguage(alternateLanguage)");
    UiLanguageCheckUse(use);
    const uint32_t effective = UiLanguageGet(use);
    if (primary != effective) alternate = primary;
    if (alternate == effective || !UiLanguageCheck(alternate, use, nullptr)) return;
    UiLanguageApplyOverride(alternate, use);
}

void UiLanguageOverrideBest() {
    const uint32_t best = UiLanguageChooseBest();
    UiLanguageSetOverride(best, best, LANGUAGE_USE_TEXT);
}

void UiLanguageRegisterFiles() {
    const UiLanguageSeams& seams = s_uiLanguageSeams;
    seams.textSetDownloadFunc(UiLanguageDownloadFile, UI_LANGUAGE_STRINGS_PER_FILE);
    unsigned missing = 0;
    for (uint32_t language : UI_LANGUAGE_FILE_ORDER) {
        const wchar* const* fileIds = seams.textFileIds(language);
        // Why: a table row without a file id (the placeholder tables have none) holds a null, which the
        // text module cannot copy; the files before the first gap are kept, the texts beyond it stay empty.
        unsigned count = 0;
        while (fileIds && count < CONST_TEXT_FILES && fileIds[count]) ++count;
        missing += CONST_TEXT_FILES - count;
        seams.textSetLanguageFiles(language, count, count ? fileIds : nullptr);
    }
    if (missing)
        LogMsg(LOG_ERROR,
               "UiLanguageRegisterFiles: %u of %u string files have no file id; their texts stay empty",
               missing, CONST_TEXT_FILES * arrsize(UI_LANGUAGE_FILE_ORDER));
}

void UiLanguageSetSeamsForTest(const UiLanguageSeams* seams) {
    const UiLanguageSeams& real = UI_LANGUAGE_REAL_SEAMS;
    if (!seams) {
        s_uiLanguageSeams = real;
        return;
    }
    UiLanguageSeams& s = s_uiLanguageSeams;
    UiLanguageTakeSeam(&s.uiState, seams->uiState, real.uiState);
    UiLanguageTakeSeam(&s.installTerritory, seams->installTerritory, real.installTerritory);
    UiLanguageTakeSeam(&s.accountTerritory, seams->accountTerritory, real.accountTerritory);
    UiLanguageTakeSeam(&s.isGameMaster, seams->isGameMaster, real.isGameMaster);
    UiLanguageTakeSeam(&s.userLanguage, seams->userLanguage, real.userLanguage);
    UiLanguageTakeSeam(&s.setPref, seams->setPref, real.setPref);
    UiLanguageTakeSeam(&s.textSetLanguage, seams->textSetLanguage, real.textSetLanguage);
    UiLanguageTakeSeam(&s.accountSetLanguage, seams->accountSetLanguage, real.accountSetLanguage);
    UiLanguageTakeSeam(&s.osSetLanguage, seams->osSetLanguage, real.osSetLanguage);
    UiLanguageTakeSeam(&s.urlSetLanguage, seams->urlSetLanguage, real.urlSetLanguage);
    UiLanguageTakeSeam(&s.missionSetLanguage0, seams->missionSetLanguage0, real.missionSetLanguage0);
    UiLanguageTakeSeam(&s.missionSetLanguage1, seams->missionSetLanguage1, real.missionSetLanguage1);
    UiLanguageTakeSeam(&s.frameSetLanguage, seams->frameSetLanguage, real.frameSetLanguage);
    UiLanguageTakeSeam(&s.textSetDownloadFunc, seams->textSetDownloadFunc, real.textSetDownloadFunc);
    UiLanguageTakeSeam(&s.textSetLanguageFiles, seams->textSetLanguageFiles, real.textSetLanguageFiles);
    UiLanguageTakeSeam(&s.downloadQueueFiles, seams->downloadQueueFiles, real.downloadQueueFiles);
    UiLanguageTakeSeam(&s.textFileIds, seams->textFileIds, real.textFileIds);
}

void UiLanguageResetForTest() {
    for (unsigned use = 0; use < LANGUAGE_USES; ++use) {
        s_uiLanguage[use] = 0;
        s_uiLanguageOverride[use] = -1;
        s_uiLanguageTold[use] = false;
    }
}
