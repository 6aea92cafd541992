// UiCtlDistrictDlg.cpp: the district chooser's selection dialog: region, language and instance lists that
// build a district, the counts it asks for before listing instances, and its accept and cancel buttons.
#include "Vq/Ui/Controls/UiCtlDistrictLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Text/Text.h"
#include "Net/Msg/MsgRules.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Lang/Lang.h"
#include "Vq/Lang/LangText.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/UiContext.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t UI_CTL_DISTRICT_DLG_LIST_STYLE = 0x300;
// The bit is the dialog's own: the compact control uses 0x1000 for its full width and 0x2000 for
// travel, so its styles cannot be handed to the dialog unchanged.
constexpr uint32_t UI_CTL_DISTRICT_DLG_STYLE_TRAVEL = 0x1000; // the chooser travels on accept
constexpr uint32_t UI_CTL_DISTRICT_DLG_ACCEPT_STYLE = 0x44300;
constexpr uint32_t UI_CTL_DISTRICT_DLG_CANCEL_STYLE = 0x42300;
constexpr float UI_CTL_DISTRICT_DLG_INSTANCE_HEIGHT = 150;
// Sizes the widths array, and must match the run of child codes from UI_CTL_DISTRICT_DLG_INSTANCES
// to UI_CTL_DISTRICT_DLG_REGIONS that the loops below walk.
constexpr unsigned UI_CTL_DISTRICT_DLG_LISTS = 3; // instances, languages, regions

enum : unsigned {
    UI_CTL_DISTRICT_DLG_TEXT_ACCEPT_TRAVEL = 687,
    UI_CTL_DISTRICT_DLG_TEXT_ACCEPT = 35,
    UI_CTL_DISTRICT_DLG_TEXT_INTERNATIONAL = 3,
    UI_CTL_DISTRICT_DLG_TEXT_ANY = 68155,
    UI_CTL_DISTRICT_DLG_TEXT_INSTANCE = 68157,
};

// The dialog's state, allocated on create and freed on destroy. It holds no region, language or
// instance: those are read back from the lists' selections whenever they are needed, so the lists
// are the only record of the choice.
struct UiCtlDistrictDlgState {
    uint32_t frameId;
    // MISSIONS until the first show message, which keeps the dialog from reporting a district
    // before it has been given one.
    uint32_t mission;
    // Nonzero from a request for counts until the matching reply; the three lists are disabled
    // meanwhile, so the player cannot change the territory that was asked about.
    uint32_t waiting;
    float widths[UI_CTL_DISTRICT_DLG_LISTS]; // the widest each list has been, by child code - 2
};

uint32_t UiCtlDistrictDlgChild(const UiCtlDistrictDlgState* state, uint32_t code) {
    return FrameGetChild(state->frameId, code);
}

// Returns the selected entry's data, not its position, or none when the list is missing or has no
// selection. Callers cast the result back to unsigned, so a none of -1 compares as 0xFFFFFFFF.
int32_t UiCtlDistrictDlgSelected(const UiCtlDistrictDlgState* state, uint32_t code, uint32_t none) {
    const uint32_t list = UiCtlDistrictDlgChild(state, code);
    const int32_t index = list ? CtlDropListGetSelection(list) : -1;
    return index < 0 ? (int32_t)none : (int32_t)CtlDropListGetItemData(list, (uint32_t)index);
}

// Selects the entry whose data is value; false when there is none.
bool UiCtlDistrictDlgSelectValue(uint32_t list, uint32_t value) {
    const uint32_t count = CtlDropListGetCount(list);
    for (uint32_t n = 0; n < count; ++n) {
        if (CtlDropListGetItemData(list, n) != value) continue;
        CtlDropListSetSelection(list, (int32_t)n);
        return true;
    }
    // The selection is left as it was, so each caller chooses its own fallback.
    return false;
}

// A list with fewer than two entries offers no choice and is disabled, as is any list while counts
// are awaited. Call it again after changing either the entries or the waiting flag.
void UiCtlDistrictDlgEnableList(const UiCtlDistrictDlgState* state, uint32_t code) {
    const uint32_t list = UiCtlDistrictDlgChild(state, code);
    if (list) FrameEnable(list, !state->waiting && CtlDropListGetCount(list) >= 2);
}

void UiCtlDistrictDlgEnableLists(const UiCtlDistrictDlgState* state) {
    for (uint32_t code = UI_CTL_DISTRICT_DLG_INSTANCES; code <= UI_CTL_DISTRICT_DLG_REGIONS; ++code)
        UiCtlDistrictDlgEnableList(state, code);
}

bool UiCtlDistrictDlgUsable(uint32_t account, uint32_t territory) {
    return GmTerritoryCompatible(account, (int)territory);
}

// Offers a region when at least one of its territories is compatible with the account. This must
// run before the languages are filled, because they depend on the region selected here.
void UiCtlDistrictDlgFillRegions(UiCtlDistrictDlgState* state, uint32_t wantedRegion) {
    const uint32_t list = UiCtlDistrictDlgChild(state, UI_CTL_DISTRICT_DLG_REGIONS);
    const uint32_t account = UiCtlDistrictGetEnv().accountTerritory();
    bool offered[UI_CTL_DISTRICT_REGIONS] = {};
    for (uint32_t territory = 0; territory < TERRITORIES; ++territory)
        if (UiCtlDistrictDlgUsable(account, territory)) offered[UiCtlDistrictRegionOf(territory)] = true;
    // The loop above covers only the numbered territories, so the international region, 5, is
    // decided by a test of its own.
    offered[5] = GmTerritoryCompatible(account, TERRITORY_INTERNATIONAL);
    CtlDropListClear(list);
    // Display order only. Each entry carries its region number as data, so the order can change
    // without affecting selection: with regions 1, 3, 4 and 5 offered, the list reads 4, 3, 1, 5.
    static const uint32_t s_order[] = {0, 4, 3, 1, 2, 5};
    for (uint32_t region : s_order)
        if (offered[region]) CtlDropListAddItem(list, TextGet(UiCtlDistrictRegionText(region)), region);
    // The wanted region may not be offered to this account; the current territory's region is
    // tried next. If that is not offered either, no selection is made here.
    if (!UiCtlDistrictDlgSelectValue(list, wantedRegion))
        UiCtlDistrictDlgSelectValue(list, UiCtlDistrictRegionOf(UiCtlDistrictGetEnv().currentTerritory()));
}

// Rebuilds the languages for the region now selected, so the region list must be settled first.
// Passing LANGUAGES as the wanted language asks for none in particular, and the first entry is
// taken.
void UiCtlDistrictDlgFillLanguages(UiCtlDistrictDlgState* state, uint32_t wantedLanguage) {
    const uint32_t list = UiCtlDistrictDlgChild(state, UI_CTL_DISTRICT_DLG_LANGUAGES);
    const uint32_t region =
        (uint32_t)UiCtlDistrictDlgSelected(state, UI_CTL_DISTRICT_DLG_REGIONS, UI_CTL_DISTRICT_REGIONS);
    CtlDropListClear(list);
    if (region == 5) {
        unsigned count = 0;
        const unsigned* languages = GmTerritoryGetLanguages(UI_CTL_DISTRICT_TERRITORY_INTERNATIONAL, &count);
        if (!count) ASSERT_TEXT("outpostLanguageCount");
        // The entry is added even though the list gets hidden below, because the district is still
        // built from this list's selected language.
        CtlDropListAddItem(list, TextGet(UI_CTL_DISTRICT_DLG_TEXT_INTERNATIONAL), languages[0]);
    } else {
        // Territories of one region can share languages; the flags merge them, so a language
        // offered by two territories is listed once, and entries come out in ascending language
        // number.
        bool offered[LANGUAGES] = {};
        const uint32_t account = UiCtlDistrictGetEnv().accountTerritory();
        for (uint32_t territory = 0; territory < TERRITORIES; ++territory) {
            if (UiCtlDistrictRegionOf(territory) != region || !UiCtlDistrictDlgUsable(account, territory))
                continue;
            unsigned count = 0;
            const unsigned* languages = GmTerritoryGetLanguages(territory, &count);
            for (unsigned n = 0; n < count; ++n) {
                const uint32_t language = UiCtlDistrictFixedLanguage(territory, languages[n]);
                // The bound protects the array from a language value outside the table.
                if (language < LANGUAGES) offered[language] = true;
            }
        }
        for (uint32_t language = 0; language < LANGUAGES; ++language)
            if (offered[language]) CtlDropListAddItem(list, TextGet(LangGetNameTextId(language)), language);
    }
    if (!UiCtlDistrictDlgSelectValue(list, wantedLanguage) && CtlDropListGetCount(list))
        CtlDropListSetSelection(list, 0);
    // Why: the international region has one language, which the dialog does not offer as a choice.
    const unsigned shown = region != 5;
    // A hidden list is left out of the dialog's measure and layout, so a new layout is requested,
    // but only when the visibility really changes.
    if (FrameIsShown(list) != shown) {
        FrameShow(list, shown);
        FrameInvalidateLayout(state->frameId);
    }
}

// The district the three lists make; false (and nothing changed) when they make none.
bool UiCtlDistrictDlgDistrict(const UiCtlDistrictDlgState* state, UiCtlDistrictRecord* district) {
    const uint32_t region =
        (uint32_t)UiCtlDistrictDlgSelected(state, UI_CTL_DISTRICT_DLG_REGIONS, UI_CTL_DISTRICT_REGIONS);
    const uint32_t language =
        (uint32_t)UiCtlDistrictDlgSelected(state, UI_CTL_DISTRICT_DLG_LANGUAGES, LANGUAGES);
    // The player never picks a territory directly: it follows from the region and language
    // together, and may come out as none.
    const uint32_t territory = UiCtlDistrictTerritoryOf(region, language);
    const uint32_t instance =
        (uint32_t)UiCtlDistrictDlgSelected(state, UI_CTL_DISTRICT_DLG_INSTANCES, (uint32_t)-1);
    // The language is validated only against a real territory; without one it becomes LANGUAGES,
    // which the check below refuses.
    const UiCtlDistrictRecord made = {state->mission, territory,
                                      territory == UI_CTL_DISTRICT_TERRITORY_NONE
                                          ? (uint32_t)LANGUAGES
                                          : GmTerritoryValidateLanguage(territory, language),
                                      instance};
    // Instance 0 means any and is accepted; -1 means the instance list had no selection. Checking
    // before the copy leaves the caller's record untouched on failure.
    if (made.mission >= MISSIONS || made.territory == UI_CTL_DISTRICT_TERRITORY_NONE ||
        made.language >= LANGUAGES || made.instance == (uint32_t)-1) {
        LogMsg(LOG_ERROR,
               "UiCtlDistrictDlg: the lists make no district (mission %u, region %u, language %u); "
               "nothing reported",
               made.mission, region, language);
        return false;
    }
    *district = made;
    return true;
}

// Rebuilds the instance list for the territory that the region and language lists make, so both
// must be filled and selected first. Entry data is the instance number, with 0 for any, which is
// always the first entry.
void UiCtlDistrictDlgFillInstances(UiCtlDistrictDlgState* state, uint32_t wantedInstance) {
    const uint32_t list = UiCtlDistrictDlgChild(state, UI_CTL_DISTRICT_DLG_INSTANCES);
    CtlDropListClear(list);
    CtlDropListAddItem(list, TextGet(UI_CTL_DISTRICT_DLG_TEXT_ANY), 0);
    const uint32_t region =
        (uint32_t)UiCtlDistrictDlgSelected(state, UI_CTL_DISTRICT_DLG_REGIONS, UI_CTL_DISTRICT_REGIONS);
    const uint32_t language =
        (uint32_t)UiCtlDistrictDlgSelected(state, UI_CTL_DISTRICT_DLG_LANGUAGES, LANGUAGES);
    const uint32_t territory = UiCtlDistrictTerritoryOf(region, language);
    uint32_t count = 0;
    // Without a valid mission and territory no count is looked up, and the numbered entries are
    // skipped.
    if (state->mission < MISSIONS && territory != UI_CTL_DISTRICT_TERRITORY_NONE)
        count = UiCtlDistrictInstanceCount(
            {state->mission, territory, GmTerritoryValidateLanguage(territory, language), 0});
    for (uint32_t instance = 1; instance <= count; ++instance)
        CtlDropListAddItem(list, TextFormat(UI_CTL_DISTRICT_DLG_TEXT_INSTANCE, TEXT_PARAM_NUM1, instance),
                           instance);
    // Keeps a wanted instance beyond the known count selectable: with a count of 3 and 5 wanted,
    // the data reads 0, 1, 2, 3, 5. The comparison is signed so that the none value, -1, adds no
    // entry and falls back to any below.
    if ((int32_t)wantedInstance > (int32_t)count)
        CtlDropListAddItem(list,
                           TextFormat(UI_CTL_DISTRICT_DLG_TEXT_INSTANCE, TEXT_PARAM_NUM1, wantedInstance),
                           wantedInstance);
    if (!UiCtlDistrictDlgSelectValue(list, wantedInstance)) CtlDropListSetSelection(list, 0);
    // Refilling can move a list across the two-entry limit, so the enabled states are worked out
    // again last.
    UiCtlDistrictDlgEnableLists(state);
}

// Tells the owner about a new choice. The record is a local, so an owner that needs it later must
// copy it during the notification.
void UiCtlDistrictDlgChanged(UiCtlDistrictDlgState* state) {
    UiCtlDistrictRecord district;
    if (UiCtlDistrictDlgDistrict(state, &district))
        FrameNotify(state->frameId, UI_CTL_DISTRICT_DLG_NOTIFY_CHANGED, (uintptr_t)&district, 0);
}

// Loads a district into the lists. The order is fixed: languages read the selected region, and
// instances read both the region and the language.
void UiCtlDistrictDlgShow(UiCtlDistrictDlgState* state, const UiCtlDistrictRecord* district) {
    if (!district) return;
    state->mission = district->mission;
    UiCtlDistrictDlgFillRegions(state, UiCtlDistrictRegionOf(district->territory));
    UiCtlDistrictDlgFillLanguages(state, UiCtlDistrictFixedLanguage(district->territory, district->language));
    UiCtlDistrictDlgFillInstances(state, district->instance);
}

uint32_t UiCtlDistrictDlgTerritory(const UiCtlDistrictDlgState* state) {
    const uint32_t region =
        (uint32_t)UiCtlDistrictDlgSelected(state, UI_CTL_DISTRICT_DLG_REGIONS, UI_CTL_DISTRICT_REGIONS);
    const uint32_t language =
        (uint32_t)UiCtlDistrictDlgSelected(state, UI_CTL_DISTRICT_DLG_LANGUAGES, LANGUAGES);
    return UiCtlDistrictTerritoryOf(region, language);
}

// Runs when the instance list has opened. The list is closed at once, and opened again only when
// its entries can be filled from counts already held, or later when the requested counts arrive.
void UiCtlDistrictDlgOpenInstances(UiCtlDistrictDlgState* state) {
    const uint32_t list = UiCtlDistrictDlgChild(state, UI_CTL_DISTRICT_DLG_INSTANCES);
    const uint32_t territory = UiCtlDistrictDlgTerritory(state);
    CtlDropListClose(list);
    if (state->mission >= MISSIONS || territory == UI_CTL_DISTRICT_TERRITORY_NONE) return;
    if (DistrictCountsGetStatus(state->mission, territory) == 1) {
        // The current selection is read as an argument, before the fill clears the list, so the
        // player's instance survives the refill.
        UiCtlDistrictDlgFillInstances(
            state, (uint32_t)UiCtlDistrictDlgSelected(state, UI_CTL_DISTRICT_DLG_INSTANCES, 0));
        CtlDropListOpen(list);
        return;
    }
    DistrictCountsRequest(state->mission, territory);
    // Must be set before the lists are updated, since that update reads it to disable them.
    state->waiting = 1;
    UiCtlDistrictDlgEnableLists(state);
}

// Finishes an opening that was waiting for counts. Replies for another mission or territory are
// ignored and the dialog goes on waiting: if it asked about territory 2, a reply for territory 0
// changes nothing.
void UiCtlDistrictDlgCounts(UiCtlDistrictDlgState* state, const UiMsgDistrictCounts* counts) {
    if (!counts || !state->waiting) return;
    if (counts->mission != state->mission || counts->territory != UiCtlDistrictDlgTerritory(state)) return;
    // Cleared before the fill, whose last step enables the lists by this flag; in the other order
    // they would stay disabled.
    state->waiting = 0;
    UiCtlDistrictDlgFillInstances(
        state, (uint32_t)UiCtlDistrictDlgSelected(state, UI_CTL_DISTRICT_DLG_INSTANCES, 0));
    CtlDropListOpen(UiCtlDistrictDlgChild(state, UI_CTL_DISTRICT_DLG_INSTANCES));
}

void UiCtlDistrictDlgOnNotify(UiCtlDistrictDlgState* state, const FrameNotifyRecord& record) {
    const uint32_t frameId = state->frameId;
    switch (record.childCode) {
    case UI_CTL_DISTRICT_DLG_ACCEPT: {
        if (record.notifyId != CTL_BTN_NOTIFY_CLICKED) return;
        UiCtlDistrictRecord district;
        // With no complete district the dialog stays open and the owner hears nothing.
        if (!UiCtlDistrictDlgDistrict(state, &district)) return;
        // The owner is told before the dialog is destroyed. The destroy message frees the state,
        // so nothing may touch it after FrameDestroy; the frame id is held in a local for that
        // reason.
        FrameNotify(frameId, UI_CTL_DISTRICT_DLG_NOTIFY_ACCEPT, (uintptr_t)&district, 0);
        FrameDestroy(frameId);
        return;
    }
    case UI_CTL_DISTRICT_DLG_CANCEL:
        if (record.notifyId != CTL_BTN_NOTIFY_CLICKED) return;
        FrameNotify(frameId, UI_CTL_DISTRICT_DLG_NOTIFY_CANCEL, 0, 0);
        FrameDestroy(frameId);
        return;
    case UI_CTL_DISTRICT_DLG_REGIONS:
        if (record.notifyId != CTL_DROPLIST_NOTIFY_SELECTED) return;
        // A new region drops the old language and instance: the first language is selected, then
        // any instance, and the owner gets one notification once all three lists agree.
        UiCtlDistrictDlgFillLanguages(state, LANGUAGES);
        UiCtlDistrictDlgFillInstances(state, 0);
        return UiCtlDistrictDlgChanged(state);
    case UI_CTL_DISTRICT_DLG_LANGUAGES:
        if (record.notifyId != CTL_DROPLIST_NOTIFY_SELECTED) return;
        // Instance numbers belong to one territory, and a new language can mean another territory,
        // so the choice returns to any.
        UiCtlDistrictDlgFillInstances(state, 0);
        return UiCtlDistrictDlgChanged(state);
    case UI_CTL_DISTRICT_DLG_INSTANCES:
        if (record.notifyId == CTL_DROPLIST_NOTIFY_OPENED) return UiCtlDistrictDlgOpenInstances(state);
        if (record.notifyId == CTL_DROPLIST_NOTIFY_SELECTED) return UiCtlDistrictDlgChanged(state);
        return;
    default:
        return;
    }
}

// Builds the state, the two buttons and three empty lists. The lists get their entries from the
// show message, so the owner has to send it after creating the dialog.
void UiCtlDistrictDlgCreate(const FrameMsgHdr* hdr) {
    if (*hdr->param) ASSERT_TEXT("!*hdr.param");
    auto* state = (UiCtlDistrictDlgState*)MemAlloc(sizeof(UiCtlDistrictDlgState), 0, __FILE__, __LINE__);
    *state = {hdr->frameId, MISSIONS, 0, {}};
    *hdr->param = (uintptr_t)state;
    const CtlBtnCreateParam accept = {TextGet(hdr->styles & UI_CTL_DISTRICT_DLG_STYLE_TRAVEL
                                                  ? UI_CTL_DISTRICT_DLG_TEXT_ACCEPT_TRAVEL
                                                  : UI_CTL_DISTRICT_DLG_TEXT_ACCEPT)};
    const CtlBtnCreateParam cancel = {TextGet(TEXT_ID_CANCEL)};
    const uint32_t acceptBtn =
        FrameCreate(hdr->frameId, UI_CTL_DISTRICT_DLG_ACCEPT_STYLE, UI_CTL_DISTRICT_DLG_ACCEPT, UiCtlBtnProc,
                    (uintptr_t)&accept, nullptr);
    FrameSetClassFlags(acceptBtn, UiCtlBtnProc, UI_CTL_BTN_SECOND_LOOK, 0);
    const uint32_t cancelBtn =
        FrameCreate(hdr->frameId, UI_CTL_DISTRICT_DLG_CANCEL_STYLE, UI_CTL_DISTRICT_DLG_CANCEL, UiCtlBtnProc,
                    (uintptr_t)&cancel, nullptr);
    FrameSetClassFlags(cancelBtn, UiCtlBtnProc, UI_CTL_BTN_SECOND_LOOK, 0);
    for (uint32_t code = UI_CTL_DISTRICT_DLG_INSTANCES; code <= UI_CTL_DISTRICT_DLG_REGIONS; ++code)
        FrameCreate(hdr->frameId, UI_CTL_DISTRICT_DLG_LIST_STYLE, code, UiCtlDropListSkinProc, 0, nullptr);
    CtlDropListSetMaxListHeight(UiCtlDistrictDlgChild(state, UI_CTL_DISTRICT_DLG_INSTANCES),
                                UI_CTL_DISTRICT_DLG_INSTANCE_HEIGHT);
    // Delivers the replies to the dialog's count requests; without it the lists would stay
    // disabled after a request.
    FrameSubscribeMsg(hdr->frameId, UI_MSG_DISTRICT_COUNTS);
}

// The lists' widths only grow while the dialog lives, so the dialog does not jump as entries change.
void UiCtlDistrictDlgMeasureLists(UiCtlDistrictDlgState* state, float* listHeight) {
    *listHeight = 0;
    for (uint32_t code = UI_CTL_DISTRICT_DLG_INSTANCES; code <= UI_CTL_DISTRICT_DLG_REGIONS; ++code) {
        const uint32_t list = UiCtlDistrictDlgChild(state, code);
        // A hidden list keeps its stored width but adds nothing to the height, and the callers
        // leave its width out as well.
        if (!list || !FrameIsShown(list)) continue;
        MathVec2 size = {0, 0};
        FrameGetPreferredSize(&size, list);
        float& width = state->widths[code - UI_CTL_DISTRICT_DLG_INSTANCES];
        width = std::max(width, size.x);
        *listHeight = std::max(*listHeight, size.y);
    }
}

void UiCtlDistrictDlgButtons(const UiCtlDistrictDlgState* state, MathVec2* accept, MathVec2* cancel) {
    *accept = *cancel = {0, 0};
    FrameGetPreferredSize(accept, UiCtlDistrictDlgChild(state, UI_CTL_DISTRICT_DLG_ACCEPT));
    FrameGetPreferredSize(cancel, UiCtlDistrictDlgChild(state, UI_CTL_DISTRICT_DLG_CANCEL));
}

// The wider of the two rows decides the width, and the row heights add up. Buttons 90 and 80 wide
// need 170; lists 60, 70 and 100 wide need 230, so the dialog asks for 230.
void UiCtlDistrictDlgMeasure(UiCtlDistrictDlgState* state, const FrameMsgMeasure& measure) {
    float listHeight;
    UiCtlDistrictDlgMeasureLists(state, &listHeight);
    MathVec2 accept, cancel;
    UiCtlDistrictDlgButtons(state, &accept, &cancel);
    float lists = 0;
    for (uint32_t code = UI_CTL_DISTRICT_DLG_INSTANCES; code <= UI_CTL_DISTRICT_DLG_REGIONS; ++code) {
        const uint32_t list = UiCtlDistrictDlgChild(state, code);
        if (list && FrameIsShown(list)) lists += state->widths[code - UI_CTL_DISTRICT_DLG_INSTANCES];
    }
    measure.result->x = std::max(accept.x + cancel.x, lists);
    measure.result->y = listHeight + std::max(accept.y, cancel.y);
}

// Buttons along the bottom, right to left; above them the lists side by side: the instance list at the
// right, then the language list, the region list in the room left.
void UiCtlDistrictDlgLayout(UiCtlDistrictDlgState* state, const FrameMsgLayout& layout) {
    // Measured again here so that the stored widths are current when the lists are placed.
    float listHeight;
    UiCtlDistrictDlgMeasureLists(state, &listHeight);
    MathVec2 accept, cancel;
    UiCtlDistrictDlgButtons(state, &accept, &cancel);
    const float buttons = std::max(accept.y, cancel.y);
    // Vertical positions count up from the bottom, so 0 is the button row and the lists start at
    // the buttons' height. In a width of 300, a cancel button 80 wide sits at 220 and an accept
    // button 90 wide at 130.
    FrameSetRect(UiCtlDistrictDlgChild(state, UI_CTL_DISTRICT_DLG_CANCEL), {layout.width - cancel.x, 0},
                 cancel);
    FrameSetRect(UiCtlDistrictDlgChild(state, UI_CTL_DISTRICT_DLG_ACCEPT),
                 {layout.width - cancel.x - accept.x, 0}, accept);
    // The height left above the buttons, which caps the lists when the dialog is given less than
    // it asked for.
    const float top = layout.height - buttons;
    float right = layout.width;
    for (uint32_t code = UI_CTL_DISTRICT_DLG_INSTANCES; code <= UI_CTL_DISTRICT_DLG_LANGUAGES; ++code) {
        const uint32_t list = UiCtlDistrictDlgChild(state, code);
        if (!list || !FrameIsShown(list)) continue;
        const float width = state->widths[code - UI_CTL_DISTRICT_DLG_INSTANCES];
        right -= width;
        FrameSetRect(list, {right, buttons}, {width, std::min(listHeight, top)});
    }
    // The region list takes whatever is left, not its measured width: in a width of 300, with
    // lists of 60 and 70 to its right, it spans 0 to 170. The clamp prevents a negative width when
    // those two need more than there is.
    FrameSetRect(UiCtlDistrictDlgChild(state, UI_CTL_DISTRICT_DLG_REGIONS), {0, buttons},
                 {std::max(right, 0.0f), std::min(listHeight, top)});
}

} // namespace

// The dialog's frame procedure. State is null before creation and after destruction, so the
// handlers that need it are skipped then. Cases that break go on to the base procedure, while
// those that return 0 are finished here.
int32_t UiCtlDistrictDlgProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    UiCtlDistrictDlgState* state = hdr->param ? (UiCtlDistrictDlgState*)*hdr->param : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlDefProc;
        return 0;
    case FRAME_MSG_CREATE:
        UiCtlDistrictDlgCreate(hdr);
        return 0;
    case FRAME_MSG_DESTROY:
        // The dialog owns its state; the frame's parameter is cleared with it so that a later
        // message finds null instead of freed memory.
        MemFree(state);
        *hdr->param = 0;
        break;
    case FRAME_MSG_LAYOUT:
        if (state) UiCtlDistrictDlgLayout(state, *(const FrameMsgLayout*)msg);
        break;
    case FRAME_MSG_MEASURE:
        if (state) UiCtlDistrictDlgMeasure(state, *(const FrameMsgMeasure*)msg);
        return 0;
    case FRAME_MSG_NOTIFY:
        if (state) UiCtlDistrictDlgOnNotify(state, *(const FrameNotifyRecord*)msg);
        break;
    case UI_CTL_DISTRICT_DLG_MSG_SHOW:
        if (state) UiCtlDistrictDlgShow(state, (const UiCtlDistrictRecord*)msg);
        return 0;
    case UI_MSG_DISTRICT_COUNTS:
        if (state) UiCtlDistrictDlgCounts(state, (const UiMsgDistrictCounts*)msg);
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
