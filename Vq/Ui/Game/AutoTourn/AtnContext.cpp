// AtnContext.cpp: the instance last viewed per tournament.
#include "Vq/Ui/Game/AutoTourn/AtnContext.h"

#include "Base/Rtl/Log.h"

#include <vector>

namespace {

constexpr size_t ATN_CONTEXT_GROWTH = 64;

std::vector<uint32_t>& AtnInstances() {
    static std::vector<uint32_t> s_instances;
    return s_instances;
}

} // namespace

uint32_t AtnContextGetInstance(uint32_t tournamentId) {
    const std::vector<uint32_t>& instances = AtnInstances();
    return tournamentId < instances.size() ? instances[tournamentId] : 0;
}

bool AtnContextSetInstance(uint32_t tournamentId, uint32_t instance) {
    if (tournamentId >= ATN_TOURNAMENT_IDS) {
        LogMsg(LOG_ERROR, "AtnContextSetInstance: tournament id %u is out of range; not remembered", tournamentId);
        return false;
    }
    std::vector<uint32_t>& instances = AtnInstances();
    if (tournamentId >= instances.size())
        instances.resize((tournamentId / ATN_CONTEXT_GROWTH + 1) * ATN_CONTEXT_GROWTH, 0);
    instances[tournamentId] = instance;
    return true;
}

void AtnContextEmpty() {
    AtnInstances().clear();
}
