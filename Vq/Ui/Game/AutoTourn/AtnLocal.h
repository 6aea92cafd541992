// AtnLocal.h: what the automatic tournament windows read of the mission module's tournaments (records,
// instances, parties) and what they send or broadcast, as one table that tests replace; and the records as
// the windows use them. The game thread.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdint>

// A tournament as the windows use it (times in seconds since 2001-01-01).
struct AtnTournament {
    uint32_t id;
    uint32_t type; // 0 or 1
    uint32_t nameText, descriptionText;
    uint32_t startTime, secondTime, thirdTime;
    uint32_t n1, n2;     // the schedule numbers
    uint32_t periodKind; // 0-4
    uint32_t instances;  // instances 1 .. instances
    uint32_t detail1, detail2, prize;
    uint32_t ticketCount, ticketType;
    uint32_t period; // 0-5
};

// A party of an instance.
struct AtnParty {
    const wchar* name;
    const wchar* tag;
    int32_t opponent; // index in the same instance; -1 none
    uint32_t scoreA[6], scoreB[6];
    uint32_t bonus;
    uint32_t group; // not 0: group 1, else group 2
    uint32_t ordinal;
    uint32_t status; // 1-13
};

struct AtnCalls {
    const AtnTournament* (*tournament)(uint32_t id); // null when gone
    const AtnTournament* (*tournamentAt)(unsigned i); // i < count
    unsigned (*count)();
    uint32_t (*ownInstance)(uint32_t id);                                  // 0 none
    uint32_t (*instanceState)(uint32_t id, uint32_t instance);             // 0: no party data yet
    const AtnParty* (*party)(uint32_t id, uint32_t instance, unsigned i); // null past the end
    void (*requestParties)(uint32_t id, uint32_t instance);               // throttled by the mission module
    void (*broadcastOpen)(uint32_t open);                                  // UI message 0x1000018F {open}
    const wchar* (*agentName)(uint32_t agent); // coded name of a live agent; null for none
};
AtnCalls AtnDefaultCalls();
void AtnSetCallsForTest(const AtnCalls* calls); // null restores the real calls
const AtnCalls& AtnCallsGet();
