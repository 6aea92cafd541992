// AtnContext.cpp: the instance last viewed per tournament, kept with the game UI context.
#include "Vq/Ui/Game/AutoTourn/AtnContext.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Vq/Ui/Game/GmContextParts.h"

#include <vector>

namespace {

constexpr size_t ATN_CONTEXT_GROWTH = 64;

struct AtnContext {
    std::vector<uint32_t> instances; // by tournament id; 0 none
};

AtnContext* s_atnContext = nullptr;

AtnContext* AtnContextGet() {
    if (!s_atnContext) ASSERT_TEXT("s_atnContext");
    return s_atnContext;
}

} // namespace

void AtnContextCreate() {
    if (s_atnContext) ASSERT_TEXT("!s_atnContext");
    s_atnContext = new AtnContext;
}

void AtnContextDestroy() {
    delete s_atnContext;
    s_atnContext = nullptr;
}

void AtnContextReset() {
    AtnContextEmpty();
}

bool AtnContextExists() {
    return s_atnContext != nullptr;
}

uint32_t AtnContextGetInstance(uint32_t tournamentId) {
    if (!s_atnContext) return 0;
    const std::vector<uint32_t>& instances = AtnContextGet()->instances;
    return tournamentId < instances.size() ? instances[tournamentId] : 0;
}

bool AtnContextSetInstance(uint32_t tournamentId, uint32_t instance) {
    if (tournamentId >= ATN_TOURNAMENT_IDS) {
        LogMsg(LOG_ERROR, "AtnContextSetInstance: tournament id %u is out of range; not remembered", tournamentId);
        return false;
    }
    // Without the game UI context (a window made outside a game session) nothing is remembered.
    if (!s_atnContext) return false;
    std::vector<uint32_t>& instances = AtnContextGet()->instances;
    if (tournamentId >= instances.size())
        instances.resize((tournamentId / ATN_CONTEXT_GROWTH + 1) * ATN_CONTEXT_GROWTH, 0);
    instances[tournamentId] = instance;
    return true;
}

void AtnContextEmpty() {
    if (s_atnContext) s_atnContext->instances.clear();
}
