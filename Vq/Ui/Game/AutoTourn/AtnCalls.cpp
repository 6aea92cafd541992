// AtnCalls.cpp: the real modules behind the automatic tournament windows' call table.
#include "Vq/Ui/Game/AutoTourn/AtnLocal.h"

#include "Engine/Frame/Frame.h"
#include "Vq/Ui/UiMsg.h"

namespace {

const AtnCalls* s_atnCallsTest = nullptr;

// The mission module keeps no table of tournament instances and their parties yet: the windows see no
// tournament until it does.
const AtnTournament* AtnNoTournament(uint32_t) {
    return nullptr;
}
const AtnTournament* AtnNoTournamentAt(unsigned) {
    return nullptr;
}
unsigned AtnNoCount() {
    return 0;
}
uint32_t AtnNoOwnInstance(uint32_t) {
    return 0;
}
uint32_t AtnNoInstanceState(uint32_t, uint32_t) {
    return 0;
}
const AtnParty* AtnNoParty(uint32_t, uint32_t, unsigned) {
    return nullptr;
}
void AtnNoRequest(uint32_t, uint32_t) {}
void AtnBroadcastOpen(uint32_t open) {
    FrameBroadcastMsg(UI_MSG_GAME_18F, open, nullptr);
}

} // namespace

AtnCalls AtnDefaultCalls() {
    AtnCalls calls = {};
    calls.tournament = AtnNoTournament;
    calls.tournamentAt = AtnNoTournamentAt;
    calls.count = AtnNoCount;
    calls.ownInstance = AtnNoOwnInstance;
    calls.instanceState = AtnNoInstanceState;
    calls.party = AtnNoParty;
    calls.requestParties = AtnNoRequest;
    calls.broadcastOpen = AtnBroadcastOpen;
    return calls;
}

void AtnSetCallsForTest(const AtnCalls* calls) {
    s_atnCallsTest = calls;
}

const AtnCalls& AtnCallsGet() {
    static const AtnCalls s_default = AtnDefaultCalls();
    return s_atnCallsTest ? *s_atnCallsTest : s_default;
}
