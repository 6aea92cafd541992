// GmHudCalls.cpp: the HUD's and the floating dialogs' table of outside calls, bound to the real modules.
#include "Vq/Ui/Game/GmHudLocal.h"

#include "Vq/AgentView/AgentView.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Param/Param.h"
#include "Vq/Party/Cli/PartyCli.h"
#include "Vq/Ui/Game/GmStartMenuBase.h"
#include "Vq/Ui/Game/GmStartMenuCmd.h"

namespace {

constexpr uint32_t GM_HUD_MAP_NONE = 2;

bool GmHudStartMenuAvailable(uint32_t item) {
    return GmStartMenuItemIsAvailable(item) != 0;
}

bool GmHudStartMenuOnBar(uint32_t item) {
    return GmStartMenuIconIsPlaced(item) != 0;
}

void GmHudStartMenuCreateButton(uint32_t view, uint32_t item) {
    GmStartMenuIconRestore(item, view, GM_START_MENU_ICON_CHILD + item);
}

void GmHudDistrictOf(GmHudDistrict* out) {
    // The territory is the district chooser's to tell; the view hands the map it is in.
    *out = {MissionCliGetMission(), 7, MissionCliGetDistrictLanguage(), (uint32_t)MissionCliGetDistrictInstance()};
}

bool GmHudChapter5Mission() {
    // Why the check: the mission's constant data exists only while a map is set.
    return MissionCliGetMap() != GM_HUD_MAP_NONE && MissionCliIsChapter5Mission();
}

bool GmHudPvpCharacter() {
    return CharCliPlayerTestFlag11() != 0;
}

uint32_t GmHudMissionType() {
    return MissionCliGetMap() != GM_HUD_MAP_NONE ? MissionCliGetMissionType() : 0u;
}

bool GmHudBagInSlot(uint32_t slot) {
    // Why the check: the item module's bag queries assert while the server has made no inventory yet.
    return ItemCliHasInventory() && ItemCliBagGetId((int32_t)slot) != 0;
}

bool GmHudCommandLineFlag(uint32_t flag) {
    return ParamGetFlag(flag) != 0;
}

bool GmHudHasOwnParty() {
    return PartyCliGetOwnPartyId() != 0;
}

uint32_t GmHudPlayerWorld() {
    return MissionCliGetMap() != GM_HUD_MAP_NONE ? MissionCliGetWorld() : 0u;
}

// Why function-local: the table is built on first use, never in the order of static initialisation.
GmHudCalls& GmHudCallsStore() {
    static GmHudCalls calls = GmHudDefaultCalls();
    return calls;
}

} // namespace

GmHudCalls GmHudDefaultCalls() {
    GmHudCalls calls{};
    calls.windowGet = PrGetWindow;
    calls.windowSet = PrSetWindow;
    calls.windowSetVisible = PrSetWindowVisible;
    calls.startMenuAvailable = GmHudStartMenuAvailable;
    calls.startMenuOnBar = GmHudStartMenuOnBar;
    calls.startMenuCreateButton = GmHudStartMenuCreateButton;
    calls.mobileMenuToggle = GmViewMobileMenuToggle;
    calls.currentTarget = AvSelectGetTarget;
    calls.district = GmHudDistrictOf;
    calls.chapter5Mission = GmHudChapter5Mission;
    calls.pvpCharacter = GmHudPvpCharacter;
    calls.bagInSlot = GmHudBagInSlot;
    calls.commandLineFlag = GmHudCommandLineFlag;
    calls.playerWorld = GmHudPlayerWorld;
    calls.hasOwnParty = GmHudHasOwnParty;
    calls.hasObservedParties = PartyCliHasObservedParties;
    calls.setFlag = PrSetFlag;
    calls.missionType = GmHudMissionType;
    calls.playerAgent = CharCliPlayerGetAgent;
    calls.playerData = CharCliPlayerGetData;
    return calls;
}

void GmHudSetCallsForTest(const GmHudCalls* calls) {
    GmHudCallsStore() = calls ? *calls : GmHudDefaultCalls();
}

const GmHudCalls& GmHudCallsGet() {
    return GmHudCallsStore();
}
