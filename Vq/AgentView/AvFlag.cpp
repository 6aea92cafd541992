// AvFlag.cpp: the flag markers: one endless ghost of the flag's marker model per flag shown.
#include "Vq/AgentView/AvFlag.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/MapQuery.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/AgentView/AvManager.h"

#include <cmath>
#include <vector>

namespace {

constexpr uint32_t FLAG_MODEL_FILES[AV_FLAGS] = {254690, 254695, 254696, 254697,
                                                 254695, 254695, 254695, 254695};

std::vector<Ghost*> s_flagGhosts;

void FlagRemove(unsigned flag) {
    if (flag >= s_flagGhosts.size() || !s_flagGhosts[flag]) return;
    Ghost* ghost = s_flagGhosts[flag];
    s_flagGhosts[flag] = nullptr;
    AvGhostDestroy(ghost);
}

// A marker's ghost ended by itself: its entry empties.
void FlagGhostEnded(Ghost* ghost) {
    for (Ghost*& entry : s_flagGhosts)
        if (entry == ghost) {
            // Why the entry empties in place: the flags are their indices; moving the later entries down
            // would hand their markers to other flags.
            entry = nullptr;
            return;
        }
    ASSERT_TEXT("index != count");
}

} // namespace

uint32_t AvFlagModelFile(unsigned flag) {
    if (!(flag < AV_FLAGS)) ASSERT_TEXT("flag < AV_FLAGS");
    return FLAG_MODEL_FILES[flag];
}

void AvFlagShow(uint32_t flag, const MapPoint& point) {
    // Why not asserted: the flag comes with the compass's message from the game server.
    if (flag >= AV_FLAGS) {
        LogMsg(LOG_ERROR, "AvFlagShow: flag %u is past the %u flags; ignored", flag, AV_FLAGS);
        return;
    }
    FlagRemove(flag);
    if (!AvManagerSelectionIsEnabled()) return;
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) {
        LogMsg(LOG_ERROR, "AvFlagShow: flag %u at a point that is not a number; none shown", flag);
        return;
    }
    if (s_flagGhosts.size() < flag + 1) s_flagGhosts.resize(flag + 1, nullptr);
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(FLAG_MODEL_FILES[flag], path);
    const MathVec3 position = {point.x, point.y, MapGetAltitude(point, 0)};
    Ghost* ghost = AvGhostCreateFromFile(path, 0, INFINITY, &position, GHOST_FLAG_MODEL_READY);
    if (!ghost) ASSERT_TEXT("s_flagGhostArray[flag]");
    ghost->endProc = FlagGhostEnded;
    s_flagGhosts[flag] = ghost;
}

void AvFlagHide(uint32_t flag) {
    FlagRemove(flag);
}

void AvFlagShutdown() {
    s_flagGhosts.clear();
    s_flagGhosts.shrink_to_fit();
}

Ghost* AvFlagGetGhost(unsigned flag) {
    return flag < s_flagGhosts.size() ? s_flagGhosts[flag] : nullptr;
}
