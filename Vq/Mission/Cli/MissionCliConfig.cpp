// MissionCliConfig.cpp: the game server's named settings (three tables by narrow name, filled by messages 387
// to 389 and kept for the life of the state) and the client features switched by them.
#include "Vq/Mission/Cli/MissionCliLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/StrAnsi.h"

#include <initializer_list>
#include <new>

namespace {

// One setting: its name (owned narrow copy) and value; a text setting's value is its text.
struct MissionConfigEntry {
    CHashLink link;
    char* name;
    uint32_t value;
    wchar text[MISSION_CONFIG_TEXT_CHARS];
};
using MissionConfigTable = THashTable<MissionConfigEntry>;

constexpr unsigned MISSION_CONFIG_SLOTS = 8;
constexpr unsigned MISSION_CONFIG_NAME_BYTES = MISSION_CONFIG_NAME_MAX + 1;

struct MissionConfigFeature {
    const char* name;
    uint32_t def;
};
constexpr MissionConfigFeature CLIENT_FEATURE_TABLE[CLIENT_FEATURES] = {
    {"CameraFollowsPlayer", 0},
    {"Gamepad", 1},
    {"Gamepad Auto-Target Switching", 0},
    {"MobileHUD", 0},
    {"OnScreenKeyboard", 1},
    {"LargestFonts", 1},
    {"PlatformNativeLogin", 1},
    {"HdUi", 1},
    {"AdvancedPostProcessing", 1},
    {"CharSelfFoundMode", 1},
    {"InGameStore", 1},
};

// Why: names are kept cut to MISSION_CONFIG_NAME_MAX characters; a longer one is compared cut the same way
// (hash is StrHash of the cut name).
MissionConfigEntry* MissionConfigFind(const MissionConfigTable& table, const char* name, uint32_t hash) {
    for (MissionConfigEntry* e = table.FindHash(hash); e; e = table.FindHashNext(e))
        if (!StrCmp(e->name, name, MISSION_CONFIG_NAME_MAX)) return e;
    return nullptr;
}

void MissionConfigClear(MissionConfigTable* table) {
    while (MissionConfigEntry* e = table->Head()) {
        table->Unlink(e);
        MemFree(e->name);
        e->~MissionConfigEntry();
        MemFree(e);
    }
    table->Destroy();
}

} // namespace

// The integer table (387), the value table (389, the one the client reads) and the text table (388).
struct MissionCliConfig {
    MissionConfigTable ints;
    MissionConfigTable values;
    MissionConfigTable texts;
    unsigned counts[3];
};

namespace {

// The entry of the server's name in one table, made when missing; null, with an Error line, when the table
// is full. The name is cut to MISSION_CONFIG_NAME_MAX narrow characters for storing and comparing.
MissionConfigEntry* MissionConfigStore(MissionConfigTable* table, unsigned* count, const char* handler,
                                       const wchar* serverName) {
    char name[MISSION_CONFIG_NAME_BYTES];
    StrToAnsi(name, serverName, MISSION_CONFIG_NAME_BYTES);
    const uint32_t hash = StrHash(name);
    if (MissionConfigEntry* found = MissionConfigFind(*table, name, hash)) return found;
    // Why: the server names the settings; a table that grew without bound would let it take the memory.
    if (*count >= MISSION_CONFIG_SETTINGS) {
        LogMsg(LOG_ERROR, "%s: %u settings already; \"%s\" dropped", handler, MISSION_CONFIG_SETTINGS, name);
        return nullptr;
    }
    auto* entry = new (MEM_ALLOC_ZERO(sizeof(MissionConfigEntry))) MissionConfigEntry();
    entry->name = StrDup(name);
    table->Add(entry, hash);
    ++*count;
    return entry;
}

MissionCliConfig* MissionConfigOf() {
    MissionContext* context = MissionCliGetContext();
    return context ? context->config : nullptr;
}

} // namespace

MissionCliConfig* MissionCliConfigCreate() {
    auto* config = new (MEM_ALLOC_ZERO(sizeof(MissionCliConfig))) MissionCliConfig();
    for (MissionConfigTable* table : {&config->ints, &config->values, &config->texts})
        table->Initialize(offsetof(MissionConfigEntry, link), MISSION_CONFIG_SLOTS);
    return config;
}

void MissionCliConfigDestroy(MissionCliConfig* config) {
    if (!config) return;
    for (MissionConfigTable* table : {&config->ints, &config->values, &config->texts})
        MissionConfigClear(table);
    config->~MissionCliConfig();
    MemFree(config);
}

// ---- Handlers

int MissionCliRecvConfigInt(const void* msg, void*) {
    MissionCliConfig* config = MissionConfigOf();
    CMissionMsgFields fields(msg, MISSION_SRV_CONFIG_INT_CMDS);
    const wchar* name = fields.Text();
    const uint32_t value = fields.Word();
    if (MissionConfigEntry* e = MissionConfigStore(&config->ints, &config->counts[0], __func__, name))
        e->value = value;
    return 1;
}

int MissionCliRecvConfigText(const void* msg, void*) {
    MissionCliConfig* config = MissionConfigOf();
    CMissionMsgFields fields(msg, MISSION_SRV_CONFIG_TEXT_CMDS);
    const wchar* name = fields.Text();
    const wchar* text = fields.Text();
    if (MissionConfigEntry* e = MissionConfigStore(&config->texts, &config->counts[2], __func__, name))
        StrCopy(e->text, text, MISSION_CONFIG_TEXT_CHARS);
    return 1;
}

int MissionCliRecvConfigValue(const void* msg, void*) {
    MissionCliConfig* config = MissionConfigOf();
    CMissionMsgFields fields(msg, MISSION_SRV_CONFIG_VALUE_CMDS);
    const wchar* name = fields.Text();
    const uint32_t value = fields.Word();
    if (MissionConfigEntry* e = MissionConfigStore(&config->values, &config->counts[1], __func__, name))
        e->value = value;
    return 1;
}

// ---- Queries

uint32_t MissionCliConfigGetInt(const char* name, uint32_t def) {
    ASSERT(name);
    const MissionCliConfig* config = MissionConfigOf();
    if (!config) return def;
    const MissionConfigEntry* e =
        MissionConfigFind(config->values, name, StrHash(name, MISSION_CONFIG_NAME_MAX));
    return e ? e->value : def;
}

uint32_t MissionCliConfigGetBool(const char* name, uint32_t def) {
    return MissionCliConfigGetInt(name, def != 0) != 0;
}

uint32_t ClientFeatureIsEnabled(unsigned feature) {
    ASSERT(feature < CLIENT_FEATURES);
    return MissionCliConfigGetBool(CLIENT_FEATURE_TABLE[feature].name, CLIENT_FEATURE_TABLE[feature].def);
}
