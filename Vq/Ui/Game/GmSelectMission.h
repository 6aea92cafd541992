// GmSelectMission.h: the mission selection dialog: when the server answers a party leader's request to
// enter with a choice, the player picks one of the offered missions (or a random one) and a foe option (or a
// random one); the dialog reports the choice to its owner, the game view, and talks to no module itself. The
// game thread.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Vq/Party/Cli/PartyCli.h"

#include <cstdint>

// Children of the dialog.
enum : uint32_t {
    SELECT_MISSION_CHILD_ACCEPT = 0,
    SELECT_MISSION_CHILD_CANCEL = 1,
    SELECT_MISSION_CHILD_LIST = 2, // a view whose page is the list of entries (code: the mission id, 0 random)
    SELECT_MISSION_CHILD_FOE = 3,
};
// Children of the foe panel.
enum : uint32_t {
    SELECT_MISSION_FOE_CHILD_DROP = 0,
    SELECT_MISSION_FOE_CHILD_DESCRIPTION = 1,
    SELECT_MISSION_FOE_CHILD_CAPTION = 2,
    SELECT_MISSION_FOE_CHILD_NAME = 3,
};
// What the dialog notifies its owner with code 7.
struct SelectMissionResult {
    uint32_t mission;
    uint32_t foe; // the chosen foe option's value
};
constexpr unsigned SELECT_MISSION_NOTIFY_CHOSEN = 7;

// Whether choices can open the dialog: false, with an Error line, when after dropping the mission ids of
// MISSIONS or more (each logged) no mission, or no foe option, is left.
bool GmSelectMissionCanOpen(const PartyMissionChoices* choices);
// The dialog; create parameter: const PartyMissionChoices* (copied at creation).
int32_t SelectMission(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t SelectMissionEntryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The foe panel; create parameter: const TArray<uint32_t>* of three words per option {value, name text,
// description text}. 85 answers the chosen value (result uint32_t*), 86 {mission id} shows a mission's name.
int32_t SelectMissionFoeProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
