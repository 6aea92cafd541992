// GuCliContext.cpp: the guild state's life in property-context slot 15 (registered at start-up), the resets
// that do not come from messages, and the helpers the module's files share: record lookup by index and by
// guild id, text copies and UI broadcasts.
#include "Vq/Guild/Cli/GuildCliLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstddef>
#include <cstring>
#include <new>

namespace {

void* GuildCtxCreateSlot() {
    return GuildCliCreate();
}
void GuildCtxDestroySlot(void* object) {
    GuildCliDestroy(static_cast<GuildCliContext*>(object));
}

// Everything GuildCliReset clears, without its UI messages (the destroyer's share too).
void GuildCtxClear(GuildCliContext* context) {
    context->memberName[0] = 0;
    context->historyFlag = 0;
    context->ownIndex = 0;
    memset(context->ownGuid, 0, sizeof(context->ownGuid));
    context->connectValue = 0;
    context->ownRank = 0;
    context->hallMission = MISSIONS;
    context->message[0] = 0;
    context->author[0] = 0;
    GuildCliEmptyHistory(context);
    GuildCliEmptyGuilds(context);
    GuildCliEmptyInvites(context);
    GuildCliEmptyMembers(context);
    GuildCliDiscardUpdate(context);
}

} // namespace

// Why: nothing else in a program names this file when it uses only other parts of the module; the library's
// link options name this symbol, so the linker keeps the registration in every program that links it.
extern "C" const bool GuildCliContextRegistered;
const bool GuildCliContextRegistered = (PropRegisterCreate(PROP_SLOT_GUILD, GuildCtxCreateSlot),
                                        PropRegisterDestroy(PROP_SLOT_GUILD, GuildCtxDestroySlot), true);

GcMsgSink g_guildCliMsgSink = {};

namespace {
// The agent view below reads guild capes through its table of the modules above it.
const uint32_t* GuildCtxGetCape(uint32_t guildIndex) {
    const GuildCape* cape = GuildCliGetGuildCape(guildIndex);
    return cape ? cape->values : nullptr;
}
} // namespace

void GuildCliMsgTestSetConn(MsgConn* conn) {
    g_guildCliMsgSink.testConn = conn;
}

// ---- Life

GuildCliContext* GuildCliCreate() {
    GuildCliContext* context = new (MEM_ALLOC_ZERO(sizeof(GuildCliContext))) GuildCliContext();
    context->allianceHash.Initialize(offsetof(GuildAllianceEntry, hashLink), 8);
    context->guildHash.Initialize(offsetof(GuildRecord, hashLink), 64);
    context->memberHash.Initialize(offsetof(GuildMemberEntry, hashLink), 64);
    context->invites.Add(nullptr);
    context->members.Add(nullptr);
    context->hallMission = MISSIONS;
    context->listComplete = 1;
    static_assert(GUILD_CAPE_VALUES == AV_CAPE_WORDS);
    g_avModuleHooks.guildGetCape = GuildCtxGetCape;
    // The name tags' guild tag (a literal the agent view formats) and the alliance it is shown by.
    g_avModuleHooks.guildGetTag = GuildCliGetGuildTag;
    g_avModuleHooks.guildGetOwnIndex = GuildCliGetOwnGuildIndex;
    g_avModuleHooks.guildIsInAlliance = [](uint32_t guild) -> uint32_t { return GuildCliIsInAlliance(guild); };
    g_avModuleHooks.guildGetAllianceRank = GuildCliGetAllianceRank;
    return context;
}

void GuildCliDestroy(GuildCliContext* context) {
    if (!context) return;
    GuildCtxClear(context);
    GuildCliFreeAlliance(context);
    GuildCliEmptyList(context);
    context->pool.Clear();
    if (PropGetSlot(PROP_SLOT_GUILD) == context) PropSetSlot(PROP_SLOT_GUILD, nullptr);
    if (g_avModuleHooks.guildGetCape == GuildCtxGetCape) {
        g_avModuleHooks.guildGetCape = nullptr;
        g_avModuleHooks.guildGetTag = nullptr;
        g_avModuleHooks.guildGetOwnIndex = nullptr;
        g_avModuleHooks.guildIsInAlliance = nullptr;
        g_avModuleHooks.guildGetAllianceRank = nullptr;
    }
    context->~GuildCliContext();
    MemFree(context);
}

GuildCliContext* GuildCliGetContext() {
    return static_cast<GuildCliContext*>(PropGetSlot(PROP_SLOT_GUILD));
}

// ---- Resets

void GuildCliClearOwnGuild() {
    GuildCliContext* context = GuildCliGetContext();
    if (!context) return;
    context->ownIndex = 0;
    context->ownRank = 0;
}

void GuildCliResetForMap() {
    GuildCliContext* context = GuildCliGetContext();
    if (!context) return;
    context->ownIndex = 0;
    context->ownRank = 0;
    if (context->ownEntry) context->ownEntry->guildIndex = 0;
    for (GuildAllianceEntry* entry = context->alliance.Head(); entry; entry = context->alliance.Next(entry))
        entry->guildIndex = 0;
    GuildCliEmptyGuilds(context);
}

void GuildCliReset() {
    GuildCliContext* context = GuildCliGetContext();
    if (!context) return;
    GuildCtxClear(context);
    GuildCliFreeAlliance(context);
    GuildCliBroadcast(UI_MSG_GUILD_ALLIANCE_CLEARED, nullptr);
    GuildCliBroadcast(UI_MSG_GUILD_RESET, nullptr);
}

// ---- Guild records

GuildRecord* GuildCliRecordAt(GuildCliContext* context, uint32_t guildIndex) {
    return guildIndex < context->guilds.Count() ? context->guilds[guildIndex] : nullptr;
}

const GuildRecord* GuildCliLookup(uint32_t guildIndex) {
    GuildCliContext* context = GuildCliGetContext();
    if (!context) return nullptr;
    return GuildCliRecordAt(context, guildIndex ? guildIndex : context->ownIndex);
}

uint32_t GuildCliHashGuid(const uint8_t* guid) {
    return HashData(guid, GUILD_ID_BYTES);
}

GuildRecord* GuildCliFindGuid(GuildCliContext* context, const uint8_t* guid) {
    const THashTable<GuildRecord>& hash = context->guildHash;
    for (GuildRecord* record = hash.FindHash(GuildCliHashGuid(guid)); record;
         record = hash.FindHashNext(record))
        if (!memcmp(record->guid, guid, GUILD_ID_BYTES)) return record;
    return nullptr;
}

void GuildCliEmptyGuilds(GuildCliContext* context) {
    for (unsigned i = 0; i < context->guilds.Count(); ++i) {
        GuildRecord* record = context->guilds[i];
        if (!record) continue;
        context->guildHash.Unlink(record);
        record->~Guild();
        context->pool.Delete(record);
    }
    context->guilds.Clear();
}

// ---- Texts and the user interface

void GuildCliCopyText(wchar* dest, unsigned chars, const wchar* source, unsigned sourceChars) {
    ASSERT(chars);
    unsigned kept = 0;
    for (unsigned i = 0; i < sourceChars && source[i] && kept + 1 < chars; ++i)
        if (source[i] >= STRING_CHAR_FIRST) dest[kept++] = source[i];
    dest[kept] = 0;
}

void GuildCliBroadcast(unsigned uiMsg, const void* record) {
    FrameBroadcastMsg(uiMsg, (uintptr_t)record, nullptr);
}

void GuildCliPostResult(uint32_t value, uint32_t code) {
    const GuildUiWords2 record = {value, code};
    GuildCliBroadcast(UI_MSG_GUILD_RESULT, &record);
}
