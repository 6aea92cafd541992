// UiCtlDistrict.cpp: the district chooser's compact control: its entries, the counts it waits for, the
// player's pick and the travel it asks for.
#include "Vq/Ui/Controls/UiCtlDistrict.h"
#include "Vq/Lang/LangText.h"
#include "Vq/Ui/Controls/UiCtlDistrictLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Text/Text.h"
#include "Net/Msg/MsgRules.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Lang/Lang.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Net/Cli/Gc.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/UiContext.h"
#include "Vq/Ui/UiLanguage.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <cstring>

namespace {

// Keeps a drop list of districts and turns a pick into a notification or, with the travel style,
// into a yes/no box and a travel message. Opening the list may first request player counts; their
// arrival rebuilds the list and opens it again. The state holds current, the district set by the
// owner, and shown, the one last picked or previewed; while a wait flag is set, the list is
// disabled. Each entry is packed into one 32-bit word, from which both its text and its pick are
// worked out. Account, language and mission facts come through s_env.
constexpr uint32_t UI_CTL_DISTRICT_LIST_STYLE = 0x300;
constexpr uint32_t UI_CTL_DISTRICT_CONFIRM_STYLE = 0x254000;
constexpr uint32_t UI_CTL_DISTRICT_MISSION_TYPE_NO_OTHER = 19;
constexpr uint32_t UI_CTL_DISTRICT_PREF_HOME_LANGUAGE = 5;
constexpr uint32_t UI_CTL_DISTRICT_PREF_HOME_TERRITORY = 6;
// Sizes the two stack arrays in UiCtlDistrictRefill. Entries past it are dropped by
// UiCtlDistrictEntries::Add.
constexpr unsigned UI_CTL_DISTRICT_MAX_ENTRIES = 64;
constexpr unsigned UI_CTL_DISTRICT_UI_MSG_FIRST = UI_MSG_BASE;
constexpr uint32_t UI_CTL_DISTRICT_COUNTED_LANGUAGES = DISTRICT_COUNT_LANGUAGES;

// Texts.
enum : unsigned {
    UI_CTL_DISTRICT_TEXT_ENTRY = 68159,    // {district label, instance label}
    UI_CTL_DISTRICT_TEXT_DISTRICT = 68160, // {region label, language name}
    UI_CTL_DISTRICT_TEXT_ANY = 68155,
    UI_CTL_DISTRICT_TEXT_INSTANCE = 68157, // {number}
    UI_CTL_DISTRICT_TEXT_OTHER = 68165,
    UI_CTL_DISTRICT_TEXT_CONFIRM = 1144,
};

// Wait types: one flag each.
enum : uint32_t {
    UI_CTL_DISTRICT_WAIT_COUNTS = 0,
    UI_CTL_DISTRICT_WAIT_TRAVEL = 1,
    UI_CTL_DISTRICT_WAIT_DIALOG = 2,
    UI_CTL_DISTRICT_WAIT_CONFIRM = 3,
    UI_CTL_DISTRICT_WAIT_TYPES = 4,
};

// Has to stay in step with the cases in UiCtlDistrictOnUiMsg: each of these four ends or may end a
// wait, and one missing here could leave the list disabled.
const unsigned UI_CTL_DISTRICT_SUBSCRIBED[] = {UI_MSG_DISTRICT_COUNTS, UI_MSG_PARTY_CODE,
                                               UI_MSG_TRAVEL_CANCELLED, UI_MSG_PARTY_ENTRY_STATE};

// Allocated in UiCtlDistrictCreate, kept in the frame's parameter word and freed on destroy.
// waitFlags has one bit for each wait type; nonzero means the list can't be used.
struct UiCtlDistrictState {
    uint32_t frameId;
    UiCtlDistrictRecord current;
    UiCtlDistrictRecord shown;
    uint32_t waitFlags;
};

// ---- What the chooser reads

uint32_t UiCtlDistrictMissionType(uint32_t mission) {
    return ConstMissionGetClientData(mission).type;
}
uint32_t UiCtlDistrictInterfaceLanguage() {
    return UiLanguageGetChosen(LANGUAGE_USE_TEXT);
}
uint32_t UiCtlDistrictHomeTerritory() {
    return PrGetValue(UI_CTL_DISTRICT_PREF_HOME_TERRITORY);
}
uint32_t UiCtlDistrictHomeLanguage() {
    return PrGetValue(UI_CTL_DISTRICT_PREF_HOME_LANGUAGE);
}
void UiCtlDistrictPlayerDistrict(UiCtlDistrictRecord* district) {
    *district = {MissionCliGetMission(), GcGetCurrentTerritory(), MissionCliGetDistrictLanguage(),
                 (uint32_t)MissionCliGetDistrictInstance()};
}

// Filled by position, so the order has to follow the fields of UiCtlDistrictEnv; several entries
// are plain getters that a swap could mix up.
const UiCtlDistrictEnv UI_CTL_DISTRICT_CLIENT_ENV = {
    GcGetAccountTerritory,       GcGetCurrentTerritory,      UiCtlDistrictInterfaceLanguage,
    UiCtlDistrictMissionType,    UiCtlDistrictHomeTerritory, UiCtlDistrictHomeLanguage,
    UiCtlDistrictPlayerDistrict,
};
// Not null at any time: UiCtlDistrictSetEnv puts the client's table back when given null.
const UiCtlDistrictEnv* s_env = &UI_CTL_DISTRICT_CLIENT_ENV;

// ---- Labels

bool UiCtlDistrictIsTerritory(uint32_t territory) {
    // The international territory has a value of its own and is tested beside the range. Entries
    // and count requests both depend on this check.
    return territory < TERRITORIES || territory == UI_CTL_DISTRICT_TERRITORY_INTERNATIONAL;
}

const wchar* UiCtlDistrictLabel(uint32_t territory, uint32_t language) {
    const wchar* region = TextGet(UiCtlDistrictRegionText(UiCtlDistrictRegionOf(territory)));
    // The international label is the region alone; the other territories add a language.
    if (territory == UI_CTL_DISTRICT_TERRITORY_INTERNATIONAL) return region;
    // The fixed language replaces the given one where a territory has just one: territory 3 with
    // language 0 is labelled with the name of language 6.
    const wchar* name = TextGet(LangGetNameTextId(UiCtlDistrictFixedLanguage(territory, language)));
    return TextFormat(UI_CTL_DISTRICT_TEXT_DISTRICT, TEXT_PARAM_SEGMENT1, region, TEXT_PARAM_SEGMENT1 + 1,
                      name);
}

const wchar* UiCtlDistrictEntryText(uint32_t data) {
    const uint32_t kind = UiCtlDistrictEntryKind(data);
    // Tested before the label is made, because this entry's word carries no territory or language
    // to name.
    if (kind == UI_CTL_DISTRICT_KIND_OTHER) return TextGet(UI_CTL_DISTRICT_TEXT_OTHER);
    const wchar* label =
        UiCtlDistrictLabel(UiCtlDistrictEntryTerritory(data), UiCtlDistrictEntryLanguage(data));
    const wchar* instance =
        kind == UI_CTL_DISTRICT_KIND_INSTANCE
            ? TextFormat(UI_CTL_DISTRICT_TEXT_INSTANCE, TEXT_PARAM_NUM1, UiCtlDistrictEntryInstance(data))
            : TextGet(UI_CTL_DISTRICT_TEXT_ANY);
    return TextFormat(UI_CTL_DISTRICT_TEXT_ENTRY, TEXT_PARAM_SEGMENT1, label, TEXT_PARAM_SEGMENT1 + 1,
                      instance);
}

// ---- Entries

struct UiCtlDistrictEntries {
    // The arrays belong to the caller and need room for max values. texts may be null when just
    // the data words are wanted.
    uint32_t* data;
    const wchar** texts;
    unsigned count, max;
    void Add(uint32_t kind, uint32_t territory, uint32_t language, uint32_t instance) {
        // A full list drops further entries without a report, so count never passes max and the
        // arrays aren't overrun.
        if (count == max) return;
        const uint32_t value = kind == UI_CTL_DISTRICT_KIND_OTHER
                                   ? UI_CTL_DISTRICT_OTHER_DATA
                                   : UiCtlDistrictEntryData(kind, territory, language, instance);
        data[count] = value;
        if (texts) texts[count] = UiCtlDistrictEntryText(value);
        ++count;
    }
};

uint32_t UiCtlDistrictKnownCount(uint32_t mission, uint32_t territory, uint32_t language, uint32_t* status) {
    // Why: counts exist for languages 0 to 10 only, and a district's language comes from the server; for
    // another language the count is unknown, as if never asked.
    *status = language < UI_CTL_DISTRICT_COUNTED_LANGUAGES ? DistrictCountsGetStatus(mission, territory) : 0;
    // Status tells the two zeros apart: status 0 with count 0 means unknown, while a nonzero
    // status with count 0 means that nobody was counted there.
    return *status ? DistrictCountsGet(mission, territory, language) : 0;
}

// The player's home district for the international territory's list, checked against the account.
void UiCtlDistrictHome(uint32_t account, uint32_t* territory, uint32_t* language) {
    *territory = s_env->homeTerritory();
    *language = s_env->homeLanguage();
    // The range checks come first so that the territory functions aren't called with preferences
    // out of range. If one test fails, both values are replaced: a home of territory 2 with
    // language 30 becomes the account's own territory with the interface language validated for
    // it.
    if (*territory > 6 || *language > 10 || !GmTerritoryCompatible(account, (int)*territory) ||
        GmTerritoryValidateLanguage(*territory, *language) != *language) {
        *territory = account;
        *language = GmTerritoryValidateLanguage(account, s_env->interfaceLanguage());
    }
}

void UiCtlDistrictAddOthers(const UiCtlDistrictRecord& current, UiCtlDistrictEntries* entries) {
    const uint32_t account = s_env->accountTerritory();
    const bool international = GmTerritoryCompatible(account, TERRITORY_INTERNATIONAL);
    // The mission is checked against MISSIONS before its type is looked up, since the starting
    // state holds MISSIONS itself, which is no mission. For this mission type, accounts that may
    // use the international territory get neither extra entry.
    if (current.mission < MISSIONS &&
        s_env->missionType(current.mission) == UI_CTL_DISTRICT_MISSION_TYPE_NO_OTHER && international)
        return;
    // The loop just answers whether the account has any district other than the current one; the
    // entries themselves are chosen below.
    static const int s_order[] = {0, 2, 1, 4, 3, 6, 5, TERRITORY_INTERNATIONAL};
    bool found = false;
    for (int territory : s_order) {
        if (!GmTerritoryCompatible(account, territory)) continue;
        // A different territory the account may use settles it at once. The current territory
        // counts only if it has a second language.
        if ((uint32_t)territory != current.territory) {
            found = true;
            break;
        }
        unsigned count = 0;
        const unsigned* languages = GmTerritoryGetLanguages((unsigned)territory, &count);
        for (unsigned n = 0; n < count && !found; ++n) found = languages[n] != current.language;
        if (found) break;
    }
    if (!found) return;
    // The shortcut leads the other way from where the player is: from the international territory
    // to the home district, and from elsewhere to the international one if the account allows it.
    if (current.territory == UI_CTL_DISTRICT_TERRITORY_INTERNATIONAL) {
        uint32_t territory, language;
        UiCtlDistrictHome(account, &territory, &language);
        entries->Add(UI_CTL_DISTRICT_KIND_ANY, territory, language, 0);
    } else if (international) {
        entries->Add(UI_CTL_DISTRICT_KIND_ANY, UI_CTL_DISTRICT_TERRITORY_INTERNATIONAL,
                     GmTerritoryValidateLanguage(UI_CTL_DISTRICT_TERRITORY_INTERNATIONAL, 0), 0);
    }
    // Added after the shortcut, so it is the last entry of the list. Its word is constant, hence
    // the zeros.
    entries->Add(UI_CTL_DISTRICT_KIND_OTHER, 0, 0, 0);
}

// Index of the entry that matches, searched from the last; -1 when none.
int32_t UiCtlDistrictFind(const uint32_t* data, unsigned count, uint32_t wanted) {
    const uint32_t kind = UiCtlDistrictEntryKind(wanted);
    for (unsigned n = count; n-- > 0;) {
        // Entries of this kind match by kind alone, since they name no district.
        if (kind == UI_CTL_DISTRICT_KIND_OTHER) {
            if (UiCtlDistrictEntryKind(data[n]) == UI_CTL_DISTRICT_KIND_OTHER) return (int32_t)n;
            continue;
        }
        // The first mask keeps the upper half and the low 12 bits, where the instance is; the
        // second keeps the upper half alone. A search for any instance thus compares just the
        // district, and an instance has to match in number as well.
        const uint32_t mask = kind == UI_CTL_DISTRICT_KIND_INSTANCE ? 0xFFFF0FFFu : 0xFFFF0000u;
        const uint32_t entryKind = UiCtlDistrictEntryKind(data[n]);
        const bool sameKind = kind == UI_CTL_DISTRICT_KIND_INSTANCE
                                  ? entryKind == kind
                                  : entryKind <= UI_CTL_DISTRICT_KIND_DIALOG;
        if (sameKind && (data[n] & mask) == (wanted & mask)) return (int32_t)n;
    }
    return -1;
}

uint32_t UiCtlDistrictDataOf(const UiCtlDistrictRecord& district) {
    const uint32_t instance = district.instance;
    // Read as signed, so 0 and values with the top bit set mean no particular instance: 3 gives
    // the entry for instance 3, 0 the one for any.
    return (int32_t)instance > 0
               ? UiCtlDistrictEntryData(UI_CTL_DISTRICT_KIND_INSTANCE, district.territory, district.language,
                                        instance)
               : UiCtlDistrictEntryData(UI_CTL_DISTRICT_KIND_ANY, district.territory, district.language, 0);
}

// ---- The control

uint32_t UiCtlDistrictList(const UiCtlDistrictState* state) {
    return FrameGetChild(state->frameId, UI_CTL_DISTRICT_CHILD_LIST);
}

void UiCtlDistrictUpdateEnable(UiCtlDistrictState* state) {
    const uint32_t list = UiCtlDistrictList(state);
    // The list is usable when the control is enabled and nothing is awaited. Both causes come
    // through here, so the end of a wait can't enable the list of a disabled control.
    if (list) FrameEnable(list, FrameIsEnabled(state->frameId) && !state->waitFlags);
}

void UiCtlDistrictSetWait(UiCtlDistrictState* state, uint32_t waitType, bool set) {
    if (waitType >= UI_CTL_DISTRICT_WAIT_TYPES) ASSERT_TEXT("waitType < WAIT_TYPES");
    const uint32_t before = state->waitFlags;
    if (set)
        state->waitFlags |= 1u << waitType;
    else
        state->waitFlags &= ~(1u << waitType);
    // Acts just when the flags go from none to some or back. With 2 set, adding 4 changes nothing;
    // clearing 2 leaves 4 and still nothing; clearing 4 gives 0 and enables the list.
    if (!before != !state->waitFlags) UiCtlDistrictUpdateEnable(state);
}

// Refills the list and selects wanted's entry, else the remembered selection (wanted 0xFFFFFFFF), else the
// current district's.
void UiCtlDistrictRefill(UiCtlDistrictState* state, uint32_t wanted) {
    const uint32_t list = UiCtlDistrictList(state);
    if (!list) return;
    if (wanted == 0xFFFFFFFF) {
        // Has to be read before the list is cleared below, or the player's selection would be lost
        // at each refill.
        const int32_t selected = CtlDropListGetSelection(list);
        wanted = selected >= 0 ? CtlDropListGetItemData(list, (uint32_t)selected)
                               : UiCtlDistrictEntryData(UI_CTL_DISTRICT_KIND_NONE, 0, 0, 0);
    }
    CtlDropListClear(list);
    uint32_t data[UI_CTL_DISTRICT_MAX_ENTRIES];
    const wchar* texts[UI_CTL_DISTRICT_MAX_ENTRIES];
    const unsigned count =
        UiCtlDistrictBuildEntries(state->current, state->shown, data, texts, UI_CTL_DISTRICT_MAX_ENTRIES);
    for (unsigned n = 0; n < count; ++n) CtlDropListAddItem(list, texts[n], data[n]);
    // A word of kind NONE, used when nothing was selected, skips the search and goes straight to
    // the current district.
    int32_t index = UiCtlDistrictEntryKind(wanted) < UI_CTL_DISTRICT_KIND_NONE
                        ? UiCtlDistrictFind(data, count, wanted)
                        : -1;
    // The wanted entry can be gone after a rebuild: with instance 5 selected and new counts giving
    // 3, there is no entry 5 unless the current or the shown district brings it.
    if (index < 0) index = UiCtlDistrictFind(data, count, UiCtlDistrictDataOf(state->current));
    if (index < 0) {
        // Why: an instance beyond the entry's 12 bits has no entry; the list then shows no selection.
        LogMsg(LOG_ERROR, "UiCtlDistrict: no entry for the current district (instance %u); nothing selected",
               state->current.instance);
        return;
    }
    CtlDropListSetSelection(list, index);
}

void UiCtlDistrictSelect(UiCtlDistrictState* state, const UiCtlDistrictRecord& district) {
    // Set before the refill, because UiCtlDistrictBuildEntries adds an entry for shown when the
    // list wouldn't have one; otherwise the search for it could fail.
    state->shown = district;
    UiCtlDistrictRefill(state, UiCtlDistrictDataOf(district));
}

// The instance the pick reports: 0 when the counts say nobody plays in that language's districts.
UiCtlDistrictRecord UiCtlDistrictReported(const UiCtlDistrictRecord& district) {
    UiCtlDistrictRecord reported = district;
    uint32_t status;
    const uint32_t count =
        UiCtlDistrictKnownCount(district.mission, district.territory, district.language, &status);
    // An unknown count leaves the instance alone. The list offers instance 1 even at a known count
    // of 0, so picking that one is reported as 0.
    if (status && !count) reported.instance = 0;
    return reported;
}

bool UiCtlDistrictSame(const UiCtlDistrictRecord& a, const UiCtlDistrictRecord& b) {
    // Compares the whole record, the instance included: instances 1 and 2 of one district are
    // different.
    return !memcmp(&a, &b, sizeof(a));
}

void UiCtlDistrictTravel(UiCtlDistrictState* state) {
    // Travels to shown, not to a district handed in, so shown has to be set before the question is
    // asked; picking and accepting both do that.
    UiCtlDistrictRecord reported = UiCtlDistrictReported(state->shown);
    UiMsgDistrictTravel msg = {reported.mission, reported.territory, reported.language, reported.instance};
    FrameBroadcastMsg(UI_MSG_DISTRICT_TRAVEL, (uintptr_t)&msg, nullptr);
    // Ended in UiCtlDistrictOnUiMsg by the party code, the cancelled travel or an entry state of
    // 0.
    UiCtlDistrictSetWait(state, UI_CTL_DISTRICT_WAIT_TRAVEL, true);
}

void UiCtlDistrictConfirm(UiCtlDistrictState* state, const UiCtlDistrictRecord& district) {
    UiCtlDistrictRecord here;
    s_env->playerDistrict(&here);
    // No question when the player is already there. The instance counts: someone in instance 2 who
    // picks any instance of the same district is still asked.
    if (UiCtlDistrictSame(here, district)) return;
    // One box at a time. Nothing about the district is stored in the box; yes travels to
    // state->shown.
    if (FrameGetChild(state->frameId, UI_CTL_DISTRICT_CHILD_CONFIRM)) return;
    const uint32_t box =
        FrameCreate(state->frameId, UI_CTL_DISTRICT_CONFIRM_STYLE, UI_CTL_DISTRICT_CHILD_CONFIRM,
                    UiCtlMsgBoxProc, (uintptr_t)TextGet(UI_CTL_DISTRICT_TEXT_CONFIRM), nullptr);
    FrameAddClass(box, UiCtlDlgProc, 0);
    FrameSendMsg(box, DLG_MSG_MSG_SET_YES_TEXT, (uintptr_t)TextGet(TEXT_ID_YES), nullptr);
    FrameSendMsg(box, DLG_MSG_MSG_SET_NO_TEXT, (uintptr_t)TextGet(TEXT_ID_NO), nullptr);
    // Keeps the list disabled until an answer comes, so shown can't be changed by another pick
    // while the question is open.
    UiCtlDistrictSetWait(state, UI_CTL_DISTRICT_WAIT_CONFIRM, true);
}

void UiCtlDistrictDecide(UiCtlDistrictState* state, const FrameMsgHdr* hdr,
                         const UiCtlDistrictRecord& district) {
    // With the travel style the control handles the pick itself and the owner gets no PICKED
    // notification.
    if (hdr->styles & UI_CTL_DISTRICT_STYLE_TRAVEL) return UiCtlDistrictConfirm(state, district);
    const UiCtlDistrictRecord reported = UiCtlDistrictReported(district);
    // Points to a local record, valid just during the call; an owner that wants to keep the pick
    // has to copy it.
    FrameNotify(state->frameId, UI_CTL_DISTRICT_NOTIFY_PICKED, (uintptr_t)&reported, 0);
}

void UiCtlDistrictOpenDialog(UiCtlDistrictState* state, const FrameMsgHdr* hdr,
                             const UiCtlDistrictRecord& district) {
    if (FrameGetChild(state->frameId, UI_CTL_DISTRICT_CHILD_SELECTION_DIALOG))
        ASSERT_TEXT("!FrameGetChild(m_frameId, CHILD_SELECTION_DIALOG)");
    const uint32_t style = hdr->styles & UI_CTL_DISTRICT_STYLE_TRAVEL ? 0x1010 : 0x10;
    const uint32_t dialog = FrameCreate(state->frameId, style, UI_CTL_DISTRICT_CHILD_SELECTION_DIALOG,
                                        UiCtlDistrictDlgProc, 0, nullptr);
    FrameAddClass(dialog, UiCtlDlgProc, UI_CTL_DLG_NO_EXTRA_INSETS);
    // Hands the dialog its starting district; the creation call above passes none.
    FrameSendMsg(dialog, UI_CTL_DISTRICT_DLG_MSG_SHOW, (uintptr_t)&district, nullptr);
    UiCtlDistrictSetWait(state, UI_CTL_DISTRICT_WAIT_DIALOG, true);
}

void UiCtlDistrictPick(UiCtlDistrictState* state, const FrameMsgHdr* hdr, int32_t index) {
    const uint32_t list = UiCtlDistrictList(state);
    // Keeps out a cleared selection, which arrives as a negative index, and an index past the end
    // of the list.
    if (index < 0 || !list || (uint32_t)index >= CtlDropListGetCount(list)) return;
    const uint32_t data = CtlDropListGetItemData(list, (uint32_t)index);
    const uint32_t kind = UiCtlDistrictEntryKind(data);
    // Entries carry no mission, so a pick stays within the current one. For kinds other than
    // INSTANCE the instance is 0.
    UiCtlDistrictRecord district = {
        state->current.mission, UiCtlDistrictEntryTerritory(data), UiCtlDistrictEntryLanguage(data),
        kind == UI_CTL_DISTRICT_KIND_INSTANCE ? UiCtlDistrictEntryInstance(data) : 0};
    if (kind == UI_CTL_DISTRICT_KIND_OTHER) {
        // This entry's word names no district, so the dialog starts from the current one with no
        // instance chosen.
        district = state->current;
        district.instance = 0;
    }
    // Set before either branch: UiCtlDistrictTravel reads it after a yes, and a cancelled dialog
    // selects it again.
    state->shown = district;
    if (kind == UI_CTL_DISTRICT_KIND_DIALOG || kind == UI_CTL_DISTRICT_KIND_OTHER)
        return UiCtlDistrictOpenDialog(state, hdr, district);
    UiCtlDistrictDecide(state, hdr, district);
}

void UiCtlDistrictOpened(UiCtlDistrictState* state) {
    const uint32_t list = UiCtlDistrictList(state);
    const uint32_t status = DistrictCountsGetStatus(state->current.mission, state->current.territory);
    // The list the player opened is closed until its entries are up to date; it is opened again
    // below or when the counts arrive.
    CtlDropListClose(list);
    // Why: without a mission or territory there are no counts to ask for, and a wait would never end.
    const bool countable =
        state->current.mission < MISSIONS && UiCtlDistrictIsTerritory(state->current.territory);
    // Status 1 needs no request, so the list is rebuilt and opened at once.
    if (status == 1 || !countable) {
        UiCtlDistrictRefill(state, 0xFFFFFFFF);
        CtlDropListOpen(list);
        return;
    }
    // The list stays closed and disabled until the counts for this mission and territory arrive.
    DistrictCountsRequest(state->current.mission, state->current.territory);
    UiCtlDistrictSetWait(state, UI_CTL_DISTRICT_WAIT_COUNTS, true);
}

void UiCtlDistrictOnNotify(UiCtlDistrictState* state, const FrameMsgHdr* hdr,
                           const FrameNotifyRecord& record) {
    switch (record.childCode) {
    case UI_CTL_DISTRICT_CHILD_LIST:
        // Both the child code and the frame have to be the list's own.
        if (record.childId != UiCtlDistrictList(state)) break;
        if (record.notifyId == CTL_DROPLIST_NOTIFY_SELECTED)
            UiCtlDistrictPick(state, hdr, (int32_t)record.wparam);
        if (record.notifyId == CTL_DROPLIST_NOTIFY_OPENED) UiCtlDistrictOpened(state);
        break;
    case UI_CTL_DISTRICT_CHILD_SELECTION_DIALOG: {
        const UiCtlDistrictRecord* district = (const UiCtlDistrictRecord*)record.wparam;
        if (record.notifyId == UI_CTL_DISTRICT_DLG_NOTIFY_ACCEPT && district) {
            // Copied first, because the pointer belongs to the sender and the calls below change
            // the control's state.
            const UiCtlDistrictRecord accepted = *district;
            // The dialog's wait ends before the decision, which may start the wait for the yes/no
            // box; the list then stays disabled through the other flag.
            UiCtlDistrictSetWait(state, UI_CTL_DISTRICT_WAIT_DIALOG, false);
            state->shown = accepted;
            UiCtlDistrictDecide(state, hdr, accepted);
        } else if (record.notifyId == UI_CTL_DISTRICT_DLG_NOTIFY_CANCEL) {
            UiCtlDistrictSetWait(state, UI_CTL_DISTRICT_WAIT_DIALOG, false);
            // Moves the selection off the entry that opened the dialog and onto the district last
            // shown.
            UiCtlDistrictSelect(state, state->shown);
        } else if (record.notifyId == UI_CTL_DISTRICT_DLG_NOTIFY_CHANGED && district) {
            // A change inside the dialog is previewed in the list. The wait stays on, so the list
            // follows but can't be used.
            UiCtlDistrictSelect(state, *district);
        }
        break;
    }
    case UI_CTL_DISTRICT_CHILD_CONFIRM:
        if (record.notifyId == DLG_MSG_RESULT_YES) {
            UiCtlDistrictSetWait(state, UI_CTL_DISTRICT_WAIT_CONFIRM, false);
            // Starts the travel wait after the confirm wait has ended, so the list is enabled in
            // between and disabled again here.
            UiCtlDistrictTravel(state);
        } else if (record.notifyId == DLG_MSG_RESULT_NO) {
            UiCtlDistrictSetWait(state, UI_CTL_DISTRICT_WAIT_CONFIRM, false);
            // No makes current the shown district again, which drops the refused pick.
            UiCtlDistrictSelect(state, state->current);
        }
        break;
    default:
        break;
    }
}

void UiCtlDistrictOnUiMsg(UiCtlDistrictState* state, unsigned msgId, uintptr_t msg) {
    switch (msgId) {
    case UI_MSG_DISTRICT_COUNTS: {
        const UiMsgDistrictCounts* counts = (const UiMsgDistrictCounts*)msg;
        // Counts that arrive without a wait are ignored; otherwise a request made elsewhere would
        // open this list unasked.
        if (!counts || !(state->waitFlags & (1u << UI_CTL_DISTRICT_WAIT_COUNTS))) return;
        if (counts->mission != state->current.mission || counts->territory != state->current.territory)
            return;
        UiCtlDistrictSetWait(state, UI_CTL_DISTRICT_WAIT_COUNTS, false);
        UiCtlDistrictRefill(state, 0xFFFFFFFF);
        if (const uint32_t list = UiCtlDistrictList(state)) CtlDropListOpen(list);
        return;
    }
    case UI_MSG_PARTY_ENTRY_STATE:
        // A nonzero entry state leaves the wait alone; 0 ends it just as the two messages below
        // do.
        if (!msg || *(const uint32_t*)msg) return;
        [[fallthrough]];
    case UI_MSG_PARTY_CODE:
    case UI_MSG_TRAVEL_CANCELLED:
        UiCtlDistrictSetWait(state, UI_CTL_DISTRICT_WAIT_TRAVEL, false);
        // The selection goes back to the district the owner last set, whatever was picked for the
        // travel.
        UiCtlDistrictSelect(state, state->current);
        return;
    default:
        return;
    }
}

void UiCtlDistrictSetCurrent(UiCtlDistrictState* state, const UiCtlDistrictRecord* district) {
    // Setting the same district again does nothing, so an owner may repeat it without closing an
    // open list or losing a pick.
    if (!district || UiCtlDistrictSame(*district, state->current)) return;
    state->current = *district;
    const uint32_t list = UiCtlDistrictList(state);
    if (list) CtlDropListClose(list);
    UiCtlDistrictRefill(state, 0xFFFFFFFF);
    // An enabled control jumps to the new district. A disabled one keeps the selection that the
    // refill found again and leaves shown as it was.
    if (FrameIsEnabled(state->frameId)) UiCtlDistrictSelect(state, state->current);
}

void UiCtlDistrictCreate(const FrameMsgHdr* hdr) {
    if (*hdr->param) ASSERT_TEXT("!*hdr.param");
    // Both districts start with mission and language at their limits and no territory. Such a
    // record can't be counted and gives no entries, so the list stays empty until the owner sets a
    // district.
    UiCtlDistrictState* state =
        (UiCtlDistrictState*)MemAlloc(sizeof(UiCtlDistrictState), 0, __FILE__, __LINE__);
    *state = {hdr->frameId,
              {MISSIONS, UI_CTL_DISTRICT_TERRITORY_NONE, LANGUAGES, UI_CTL_DISTRICT_INSTANCE_NONE},
              {MISSIONS, UI_CTL_DISTRICT_TERRITORY_NONE, LANGUAGES, UI_CTL_DISTRICT_INSTANCE_NONE},
              0};
    *hdr->param = (uintptr_t)state;
    FrameCreate(hdr->frameId, UI_CTL_DISTRICT_LIST_STYLE, UI_CTL_DISTRICT_CHILD_LIST, UiCtlDropListSkinProc,
                0, nullptr);
    for (unsigned msgId : UI_CTL_DISTRICT_SUBSCRIBED) FrameSubscribeMsg(hdr->frameId, msgId);
}

// The control is as wide as its list's widest entry unless it is made as wide as offered.
void UiCtlDistrictMeasure(const UiCtlDistrictState* state, uint32_t styles, const FrameMsgMeasure& measure) {
    const uint32_t list = UiCtlDistrictList(state);
    if (!list) return;
    FrameMeasure(measure.result, list, {measure.width, measure.height});
    // Replaces the width alone; the height remains the list's.
    if (styles & UI_CTL_DISTRICT_STYLE_AS_WIDE) measure.result->x = measure.width;
}

// The list spans the control, or keeps its own width at the control's left edge.
void UiCtlDistrictLayout(const UiCtlDistrictState* state, uint32_t styles, const FrameMsgLayout& layout) {
    const uint32_t list = UiCtlDistrictList(state);
    if (!list) return;
    float width = layout.width;
    if (!(styles & UI_CTL_DISTRICT_STYLE_FULL_WIDTH)) {
        MathVec2 preferred;
        FrameMeasure(&preferred, list, {layout.width, layout.height});
        // With a preferred width of 180, an offer of 300 gives 180 and an offer of 150 gives 150,
        // so the list doesn't reach past the control.
        width = std::min(preferred.x, layout.width);
    }
    FrameSetRect(list, {0, 0}, {width, layout.height});
}

} // namespace

// Territories that speak one language show it whatever the district's language is.
uint32_t UiCtlDistrictFixedLanguage(uint32_t territory, uint32_t language) {
    switch (territory) {
    case 1:
        return 1;
    case 3:
        return 6;
    case 4:
        return 8;
    case 5:
    case 6:
        return 7;
    default:
        return language;
    }
}

uint32_t UiCtlDistrictRegionText(uint32_t region) {
    // Regions 1 to 3 share one text, so the language name tells them apart. UiCtlDistrictRegionOf
    // answers an unknown territory with the number of regions, which gets LANG_NO_TEXT here.
    static const uint32_t s_texts[UI_CTL_DISTRICT_REGIONS] = {68161, 68162, 68162, 68162, 68163, 68164};
    return region < UI_CTL_DISTRICT_REGIONS ? s_texts[region] : LANG_NO_TEXT;
}

uint32_t UiCtlDistrictInstanceCount(const UiCtlDistrictRecord& district) {
    uint32_t status;
    const uint32_t count =
        UiCtlDistrictKnownCount(district.mission, district.territory, district.language, &status);
    // At least 1, for an unknown count as well as for a known 0, so a district offers instance 1
    // even before counts arrive.
    return status && count ? count : 1;
}

const UiCtlDistrictEnv& UiCtlDistrictGetEnv() {
    return *s_env;
}

void UiCtlDistrictSetEnv(const UiCtlDistrictEnv* env) {
    s_env = env ? env : &UI_CTL_DISTRICT_CLIENT_ENV;
}

// The reverse of UiCtlDistrictTerritoryOf; the two tables have to change together. The numbers
// cross over: territory 5 is region 2 and territory 6 is region 1. Territories 1, 3 and 4 fall
// together into region 3.
uint32_t UiCtlDistrictRegionOf(uint32_t territory) {
    switch (territory) {
    case 0:
        return 0;
    case 1:
    case 3:
    case 4:
        return 3;
    case 2:
        return 4;
    case 5:
        return 2;
    case 6:
        return 1;
    case UI_CTL_DISTRICT_TERRITORY_INTERNATIONAL:
        return 5;
    default:
        return UI_CTL_DISTRICT_REGIONS;
    }
}

uint32_t UiCtlDistrictTerritoryOf(uint32_t region, uint32_t language) {
    switch (region) {
    case 0:
        return 0;
    case 1:
        return 6;
    case 2:
        return 5;
    case 3:
        // Region 3 holds three territories, told apart by the language that
        // UiCtlDistrictFixedLanguage gives each: 1, 6 and 8 lead to territories 1, 3 and 4.
        // Another language there has no territory.
        return language == 1 ? 1 : language == 6 ? 3 : language == 8 ? 4 : UI_CTL_DISTRICT_TERRITORY_NONE;
    case 4:
        return 2;
    case 5:
        return UI_CTL_DISTRICT_TERRITORY_INTERNATIONAL;
    default:
        return UI_CTL_DISTRICT_TERRITORY_NONE;
    }
}

// Writes the entries in the order the list shows them: the current district with any instance, its
// instances, the shown district if it is still missing, the territory's other languages and last
// the ways out of the territory. Returns how many were written, at most max.
unsigned UiCtlDistrictBuildEntries(const UiCtlDistrictRecord& current, const UiCtlDistrictRecord& shown,
                                   uint32_t* data, const wchar** texts, unsigned max) {
    UiCtlDistrictEntries entries = {data, texts, 0, max};
    // Why: the district comes from the server or the owner; one with no territory has nothing to offer.
    if (!UiCtlDistrictIsTerritory(current.territory)) {
        LogMsg(LOG_ERROR, "UiCtlDistrict: territory %u has no districts; the list stays empty",
               current.territory);
        return 0;
    }
    entries.Add(UI_CTL_DISTRICT_KIND_ANY, current.territory, current.language, 0);
    const uint32_t count = UiCtlDistrictInstanceCount(current);
    for (uint32_t instance = 1; instance <= count; ++instance)
        entries.Add(UI_CTL_DISTRICT_KIND_INSTANCE, current.territory, current.language, instance);
    const int32_t currentInstance = (int32_t)current.instance;
    // The player can be in an instance above the counted ones. With a count of 3 and instance 7
    // the list has any, 1, 2, 3 and 7, so the current instance can be selected.
    if (currentInstance > (int32_t)count)
        entries.Add(UI_CTL_DISTRICT_KIND_INSTANCE, current.territory, current.language, current.instance);

    const int32_t shownInstance = (int32_t)shown.instance;
    // Adds the shown district only where the entries above lack it: another territory or language,
    // or an instance above the count that isn't the current one. In the current district a shown
    // instance of 0 is the first entry already.
    if (shown.mission < MISSIONS && UiCtlDistrictIsTerritory(shown.territory) &&
        (shown.territory != current.territory || shown.language != current.language ||
         (shownInstance > (int32_t)count && shownInstance != currentInstance)))
        entries.Add(shownInstance > 0 ? UI_CTL_DISTRICT_KIND_INSTANCE : UI_CTL_DISTRICT_KIND_ANY,
                    shown.territory, shown.language, shownInstance > 0 ? shown.instance : 0);

    unsigned languageCount = 0;
    const unsigned* languages = GmTerritoryGetLanguages(current.territory, &languageCount);
    const uint32_t interfaceLanguage = s_env->interfaceLanguage();
    for (unsigned n = 0; n < languageCount; ++n) {
        if (languages[n] == current.language) continue;
        // Of the territory's other languages just language 0 and the interface language get an
        // entry here; the rest are reached through the dialog.
        if (languages[n] == 0 || languages[n] == interfaceLanguage)
            entries.Add(UI_CTL_DISTRICT_KIND_ANY, current.territory, languages[n], 0);
    }
    UiCtlDistrictAddOthers(current, &entries);
    return entries.count;
}

int32_t UiCtlDistrictProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    UiCtlDistrictState* state = hdr->param ? (UiCtlDistrictState*)*hdr->param : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlDefProc;
        return 0;
    case FRAME_MSG_CREATE:
        UiCtlDistrictCreate(hdr);
        return 0;
    case FRAME_MSG_DESTROY:
        MemFree(state);
        *hdr->param = 0;
        break;
    case FRAME_MSG_ENABLE:
        // The base comes first, so the list is then set from the frame's new state. Enabling the
        // control during a wait leaves the list disabled.
        FrameCallBaseProc(hdr, msg, result);
        if (state) UiCtlDistrictUpdateEnable(state);
        return 0;
    case FRAME_MSG_LAYOUT:
        if (state) UiCtlDistrictLayout(state, hdr->styles, *(const FrameMsgLayout*)msg);
        break;
    case FRAME_MSG_MEASURE:
        if (state) UiCtlDistrictMeasure(state, hdr->styles, *(const FrameMsgMeasure*)msg);
        return 0;
    case FRAME_MSG_NOTIFY:
        if (state) UiCtlDistrictOnNotify(state, hdr, *(const FrameNotifyRecord*)msg);
        break;
    case UI_CTL_DISTRICT_MSG_SET_CURRENT:
        if (state) UiCtlDistrictSetCurrent(state, (const UiCtlDistrictRecord*)msg);
        return 0;
    default:
        // Module messages start at this number and end here without reaching the base. Frame
        // messages below it that have no case go on to the base.
        if (state && hdr->msgId >= UI_CTL_DISTRICT_UI_MSG_FIRST) {
            UiCtlDistrictOnUiMsg(state, hdr->msgId, msg);
            return 0;
        }
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
