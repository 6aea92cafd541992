// UiServices.cpp: interface sounds, web pages through the UI root, skill icons, territory names, unlock
// slots, link texts, the start-up record and anchoring.
#include "Vq/Ui/UiServices.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"
#include "Vq/Account/Cli/AccountCli.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Account/UiAccountLinks.h"
#include "Vq/Ui/Game/GmLinks.h"
#include "Vq/Ui/UiInitLocal.h"
#include "Vq/Ui/UiServicesLocal.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cmath>

namespace {

// Offers small services to the rest of the interface: playing sounds, passing web addresses on,
// and looking up icons, texts and unlock counts. Addresses are not opened here; each route checks
// its input and ends in one broadcast that carries the address. The lookups that depend on outside
// state go through a table of replaceable calls, the only state kept here. The anchor choice is
// plain arithmetic on a control's rectangle within its parent.
constexpr uint32_t UI_SOUND_FLAGS = 0x2042, UI_SOUND_FLAGS_EMPHASIS = 0x2062;
constexpr unsigned UI_URL_CHARS = 256;
constexpr uint32_t UI_NO_TEXT = 100298;
constexpr uint32_t UI_LINK_ACCOUNT = 42;

// Each entry stands alone: a null one falls through to the real call, so a test can replace a
// single call and keep the others.
UiServicesSeams s_uiServicesSeams = {};

uint32_t UiServicesRegionalArt() {
    return s_uiServicesSeams.useRegionalArt ? s_uiServicesSeams.useRegionalArt() : MissionCliUseRegionalArt();
}
uint32_t UiServicesFeature(unsigned feature) {
    return s_uiServicesSeams.featureEnabled ? s_uiServicesSeams.featureEnabled(feature)
                                            : ClientFeatureIsEnabled(feature);
}
uint32_t UiServicesPrefFlag(uint32_t pref) {
    return s_uiServicesSeams.prefFlag ? s_uiServicesSeams.prefFlag(pref) : PrGetFlag(pref);
}

void UiServicesBroadcastUrl(const char* url) {
    // The record lives on this stack frame and its text belongs to the caller, so a receiver that
    // needs the address after the broadcast has to copy it.
    const UiMsgOpenUrl record = {url};
    FrameBroadcastMsg(UI_MSG_OPEN_URL, (uintptr_t)&record, nullptr);
}

// The account feature and the counters of each unlock type.
struct UiUnlockType {
    uint32_t feature;
    uint32_t counters[2]; // a second counter of 0: none
};
// Indexed by unlock type, 0 to 4. UiAccountFeatureGetUnlockType is the hand-written inverse, from
// counter to index, so a change in the order or in a counter has to be made in both.
constexpr UiUnlockType UI_UNLOCK_TYPE_TABLE[UI_UNLOCK_TYPES] = {
    {5, {5, 0}}, {36, {36, 0}}, {4, {4, 0}}, {2, {44, 2}}, {3, {45, 3}},
};

const UiUnlockType& UiUnlockTypeGet(unsigned unlockType) {
    if (unlockType >= UI_UNLOCK_TYPES) ASSERT_NO_CASE(unlockType);
    return UI_UNLOCK_TYPE_TABLE[unlockType];
}

// One axis of UiChooseAnchor: nearFlag, farFlag or 0 (centred).
uint32_t UiAnchorAxis(float offset, float size, float parentSize, uint32_t noCentre, uint32_t nearFlag,
                      uint32_t farFlag) {
    const float nearDistance = std::fabs(offset);
    const float farDistance = std::fabs(offset + size - parentSize);
    // A tie goes to the near edge.
    const bool nearWins = nearDistance <= farDistance;
    const float edgeDistance = nearWins ? nearDistance : farDistance;
    // The comparison is strict, so a control that fills its parent, with all distances 0, is
    // pinned to the near edge and not centred.
    if (!noCentre && std::fabs(offset + size / 2 - parentSize / 2) < edgeDistance) return 0;
    return nearWins ? nearFlag : farFlag;
}

} // namespace

HSound UiPlaySound(const wchar* fileName, uint32_t emphasis) {
    // The two flag sets differ only in the bit 0x20, which emphasis adds.
    return SndPlay(fileName, emphasis ? UI_SOUND_FLAGS_EMPHASIS : UI_SOUND_FLAGS);
}

// A bad id is a programming error and asserts; a missing setting or an address that came out empty
// is only logged, and nothing is broadcast.
void UiOpenUrl(unsigned urlId) {
    if (urlId == URL_ID_NONE) ASSERT_TEXT("urlId != URL_ID_NONE");
    if (urlId >= URL_IDS) ASSERT_TEXT("urlId < URL_IDS");
    // Why: a site the deployment left unset still holds a placeholder; sending the player there helps
    // nobody, and the address must come from the deployment's settings, never from a guess.
    if (!UrlIsSiteSet(urlId)) {
        LogMsg(LOG_ERROR, "UiOpenUrl: the site of URL %u is not configured (Vq.ini [Web]); nothing opened",
               urlId);
        return;
    }
    char url[UI_URL_CHARS];
    UrlGet(urlId, UI_URL_CHARS, url);
    // Why not an assertion: an address asked for before the language is set builds empty (UrlBuild logged
    // why); a click must not end the program.
    if (!url[0]) {
        LogMsg(LOG_ERROR, "UiOpenUrl: URL %u built no address; nothing opened", urlId);
        return;
    }
    UiServicesBroadcastUrl(url);
}

void UiOpenUrlText(const char* url) {
    if (!url) ASSERT_TEXT("url");
    if (!url[0]) ASSERT_TEXT("url[0]");
    UiServicesBroadcastUrl(url);
}

void UiOpenUrlWide(const wchar* url) {
    if (!url) ASSERT_TEXT("url");
    if (!url[0]) ASSERT_TEXT("url[0]");
    TArray<char> utf8;
    // Measured first and converted second, so a long address is not bound by the fixed buffer
    // UiOpenUrl uses.
    utf8.SetCount(StrUtf8Bytes(url));
    StrToUtf8(utf8.Ptr(), url, utf8.Count());
    UiServicesBroadcastUrl(utf8.Ptr());
}

uint32_t UiWikiUrlCheck(const char* url) {
    if (!url) ASSERT_TEXT("url");
    return StrStr(url, "wiki.") ? 1 : 0;
}

// Later choices override earlier ones: the standard icon, then the regional one, then the
// high-definition one. The last needs the caller's wish, an existing file, the account feature and
// the player's preference together; if one is lacking, the icon chosen so far stays.
uint32_t UiGetSkillIconFile(unsigned skill, uint32_t hdWanted) {
    const ConstSkillData* data =
        s_uiServicesSeams.skillData ? s_uiServicesSeams.skillData(skill) : ConstSkillGetData(skill);
    uint32_t fileId = data->iconFileId;
    if (data->iconAltFileId && UiServicesRegionalArt()) fileId = data->iconAltFileId;
    if (hdWanted && data->iconHdFileId && UiServicesFeature(CLIENT_FEATURE_HD_UI) &&
        UiServicesPrefFlag(PREF_FLAG_HD_UI))
        fileId = data->iconHdFileId;
    return fileId;
}

// 5 and 6 share one text, and a value without a case, such as -1, gets UI_NO_TEXT.
uint32_t UiGetTerritoryTextId(int32_t territory) {
    switch (territory) {
    case -2:
        return 2575; // international
    case 0:
        return 2576;
    case 1:
        return 2580;
    case 2:
        return 2578;
    case 3:
        return 2581;
    case 4:
        return 2579;
    case 5:
    case 6:
        return 2577;
    default:
        return UI_NO_TEXT;
    }
}

uint32_t UiAccountFeatureGetNameTextId(unsigned unlockType) {
    return ConstAccountGetFeatureName(UiUnlockTypeGet(unlockType).feature);
}

// Adds up the counters that grant the same unlock: type 3 is the sum of counters 44 and 2, type 0
// is counter 5 alone.
uint32_t UiAccountFeatureCountUnlocks(unsigned unlockType) {
    const UiUnlockType& type = UiUnlockTypeGet(unlockType);
    uint32_t count = AccountCliGetCounterAvailable(type.counters[0]);
    if (type.counters[1]) count += AccountCliGetCounterAvailable(type.counters[1]);
    return count;
}

unsigned UiAccountFeatureGetUnlockType(uint32_t counterId) {
    switch (counterId) {
    case 2:
    case 44:
        return 3;
    case 3:
    case 45:
        return 4;
    case 4:
        return 2;
    case 5:
        return 0;
    case 36:
        return 1;
    default:
        // One past the last valid type, meaning "no unlock type". Callers must test for it, since
        // UiUnlockTypeGet asserts on it.
        return UI_UNLOCK_TYPES;
    }
}

// Both outputs are cleared before the split, so neither may be null, and a callee that writes
// nothing leaves null and 0. Only the account link goes to the account side; the rest go to the
// game's links.
void UiGetLinkTexts(uint32_t linkId, const wchar** text, uint32_t* value) {
    *text = nullptr;
    *value = 0;
    if (linkId == UI_LINK_ACCOUNT)
        UiAccountGetLinkTexts(linkId, text, value);
    else
        GmGetLinkTexts(linkId, text, value);
}

const ClientLogin* UiGetStartupSettings() {
    return UiInitGetLogin();
}

// The axes are decided separately and their flags combined, so a control can be pinned on one axis
// and centred on the other; 0 means centred on both. The near edge of the vertical axis is the
// bottom, because y grows upward.
uint32_t UiChooseAnchor(const MathVec2& offset, const MathVec2& size, const MathVec2& parentSize,
                        uint32_t noCentre) {
    return UiAnchorAxis(offset.x, size.x, parentSize.x, noCentre, FRAME_PIN_LEFT, FRAME_PIN_RIGHT) |
           UiAnchorAxis(offset.y, size.y, parentSize.y, noCentre, FRAME_PIN_BOTTOM, FRAME_PIN_TOP);
}

void UiNoOp() {}

// The table is copied, so the caller's may go away afterwards; null empties it and brings the real
// calls back.
void UiServicesSetSeamsForTest(const UiServicesSeams* seams) {
    s_uiServicesSeams = seams ? *seams : UiServicesSeams{};
}
