// GuCliApi.cpp: the accessors of the own guild and of the guild records that the guild windows, name tags,
// cape models and the map read; each answers its default without a guild state or record.
#include "Vq/Guild/Cli/GuildCliLocal.h"

#include "Vq/Const/ConstMission.h"

uint32_t GuildCliGetOwnGuildIndex() {
    const GuildCliContext* context = GuildCliGetContext();
    return context ? context->ownIndex : 0;
}

const uint8_t* GuildCliGetOwnGuildGuid() {
    const GuildCliContext* context = GuildCliGetContext();
    // Null means only that there is no guild state. GuildCliClearOwnGuild and GuildCliResetForMap
    // leave these bytes as they are, so test the own index, not this pointer, to learn whether a
    // guild is set.
    return context ? context->ownGuid : nullptr;
}

uint32_t GuildCliGetOwnRank() {
    const GuildCliContext* context = GuildCliGetContext();
    return context ? context->ownRank : 0;
}

const wchar* GuildCliGetMemberName() {
    const GuildCliContext* context = GuildCliGetContext();
    // An empty name is answered as null, so callers need one test instead of two.
    return context && context->memberName[0] ? context->memberName : nullptr;
}

const wchar* GuildCliGetGuildName(uint32_t guildIndex) {
    // Here and in the accessors below, index 0 means the own guild, which GuildCliLookup resolves.
    // The text belongs to the record and goes with it in GuildCliEmptyGuilds.
    const GuildRecord* record = GuildCliLookup(guildIndex);
    return record ? record->name : nullptr;
}

const wchar* GuildCliGetGuildTag(uint32_t guildIndex) {
    // GuildCliCreate also hands this function to the agent view as a hook, so its signature and
    // its null answer matter there too.
    const GuildRecord* record = GuildCliLookup(guildIndex);
    return record ? record->tag : nullptr;
}

uint32_t GuildCliGetGuildStatus(uint32_t guildIndex) {
    const GuildRecord* record = GuildCliLookup(guildIndex);
    return record ? record->status : 0;
}

const GuildCape* GuildCliGetGuildCape(uint32_t guildIndex) {
    const GuildRecord* record = GuildCliLookup(guildIndex);
    // Below the cape status the answer is null even though the record has a cape field;
    // GuildCtxGetCape passes that null on to the agent view.
    return record && record->status >= GUILD_STATUS_CAPE ? &record->cape : nullptr;
}

bool GuildCliIsGuildFlagged(uint32_t guildIndex) {
    const GuildRecord* record = GuildCliLookup(guildIndex);
    return record && (record->flags & GUILD_FLAG_SERVER);
}

bool GuildCliIsInAlliance(uint32_t guildIndex) {
    const GuildRecord* record = GuildCliLookup(guildIndex);
    // Reads the flag on the record instead of searching the entries; the alliance handlers keep it
    // up to date.
    return record && (record->flags & GUILD_FLAG_ALLIANCE);
}

void GuildCliGetGuildFaction(uint32_t guildIndex, uint32_t* faction, uint32_t* points) {
    // Both outputs are written even without a record, so callers need not preset them.
    const GuildRecord* record = GuildCliLookup(guildIndex);
    *faction = record ? record->faction : GUILD_FACTION_NONE;
    *points = record ? record->points : 0;
}

uint32_t GuildCliGetGuildNumber1(uint32_t guildIndex) {
    const GuildRecord* record = GuildCliLookup(guildIndex);
    return record ? record->number1 : 0;
}

uint32_t GuildCliGetGuildNumber2(uint32_t guildIndex) {
    const GuildRecord* record = GuildCliLookup(guildIndex);
    return record ? record->number2 : 0;
}

uint32_t GuildCliGetGuildNumber3(uint32_t guildIndex) {
    const GuildRecord* record = GuildCliLookup(guildIndex);
    return record ? record->number3 : 0;
}

uint32_t GuildCliGetGuildKind(uint32_t guildIndex) {
    const GuildRecord* record = GuildCliLookup(guildIndex);
    return record ? record->kind : GUILD_KIND_UNKNOWN;
}

uint32_t GuildCliGetMarkedGuild() {
    const GuildCliContext* context = GuildCliGetContext();
    return context ? context->markedGuild : 0;
}

uint32_t GuildCliGetHallMission() {
    const GuildCliContext* context = GuildCliGetContext();
    // MISSIONS serves as the answer for no hall. The ownIndex test also matters for the lookup of
    // 0 below, which would otherwise read array slot 0.
    if (!context || !context->ownIndex) return MISSIONS;
    const GuildRecord* own = GuildCliLookup(0);
    return own && own->status >= GUILD_STATUS_HALL ? context->hallMission : MISSIONS;
}

const wchar* GuildCliGetMessage() {
    const GuildCliContext* context = GuildCliGetContext();
    return context ? context->message : u"";
}

const wchar* GuildCliGetMessageAuthor() {
    const GuildCliContext* context = GuildCliGetContext();
    if (!context) return u"";
    // With no message the author is withheld, and the empty message itself serves as the empty
    // string, so the result is not null.
    return context->message[0] ? context->author : context->message;
}

uint32_t GuildCliGetConnectValue() {
    const GuildCliContext* context = GuildCliGetContext();
    return context ? context->connectValue : 0;
}

uint32_t GuildCliGetHistoryFlag() {
    const GuildCliContext* context = GuildCliGetContext();
    return context ? context->historyFlag : 0;
}
