// GuildContext.cpp: the guild dialog's context and the navigation pane's travel rules.
#include "Vq/Ui/Game/Guild/GuildContext.h"

#include "Base/Rtl/Assert.h"
#include "Vq/Ui/Game/Guild/GuildLocal.h"

namespace {

// Keeps the one guild context behind a file-local pointer and answers small rules over plain
// values. Create has to run before Get, and Destroy clears the pointer, so Exists then answers
// false and a new Create passes its assertion. The collapse helpers work on a word the caller
// hands in, so they can serve either category mask.
GuildContext* s_guildContext;

} // namespace

void GuildContextCreate() {
    ASSERT(!s_guildContext);
    s_guildContext = new GuildContext{};
}

void GuildContextDestroy() {
    delete s_guildContext;
    s_guildContext = nullptr;
}

void GuildContextReset() {
    if (s_guildContext) *s_guildContext = {};
}

GuildContext* GuildContextGet() {
    ASSERT(s_guildContext);
    return s_guildContext;
}

bool GuildContextExists() {
    return s_guildContext != nullptr;
}

void GuildContextSetCollapsed(uint32_t* bits, uint32_t type, bool collapsed) {
    if (type >= 32) return;
    if (collapsed)
        *bits |= 1u << type;
    else
        *bits &= ~(1u << type);
}

bool GuildContextIsCollapsed(uint32_t bits, uint32_t type) {
    // The range test stands first because shifting a 32-bit value by 32 or more is undefined.
    return type < 32 && (bits >> type & 1) != 0;
}

bool GuildNavTravelShown(uint32_t world, uint32_t status) {
    return world != GUILD_UI_WORLD_NO_TRAVEL && status >= GUILD_UI_STATUS_TRAVEL;
}

uint32_t GuildNavTravelCaption(uint32_t missionType, bool flagged) {
    return missionType == GUILD_UI_MISSION_TYPE_HALL && !flagged ? 512 : 511;
}

uint32_t GuildNavTravelMessage(uint32_t missionType, bool flagged) {
    return missionType == GUILD_UI_MISSION_TYPE_HALL && !flagged ? GUILD_UI_MSG_TRAVEL_HALL
                                                                 : GUILD_UI_MSG_TRAVEL_GUILD;
}
