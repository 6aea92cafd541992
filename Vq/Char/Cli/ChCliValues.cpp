// ChCliValues.cpp: the store of the values the server tells the character module (stats with their deferred
// display, faction values, display flags, titles and tiers, text entries, keyed values, the map point and
// single values), the dialogue partner with its notices, and the dialogue texts of messages 94 to 97.
#include "Vq/Char/Cli/ChCliValues.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Exe/FileIdCheck.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Map/MapQuery.h"
#include "Engine/Sound/Snd.h"
#include "Engine/Text/Text.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/AgentView/AvCharAction.h"
#include "Vq/Char/CharData.h"
#include "Vq/Char/Cli/ChCliBase.h"
#include "Vq/Char/Cli/ChCliLocal.h"
#include "Vq/Char/Cli/ChCliModules.h"
#include "Vq/Download/Download.h"

#include <new>

struct ChCliValueStat {
    uint32_t pending, shown;
};

struct ChCliValueTextEntry {
    uint32_t value;
    wchar* text; // owned; null when empty
};

struct ChCliValueState {
    ChCliValueStat stat[CHAR_STATS];
    uint32_t pendingStat; // a flush is queued
    uint32_t factionValues[4];
    uint32_t visibilityFlags;
    TArray<CharCliTitle> titles; // by title id
    TArray<ChCliValueTextEntry> textEntries;
    TArray<CharUiValuePair> keyedValues; // {key, value}, one pair per key
    CharCliMapPoint mapPoint;
    uint32_t controlledValue, summaryValue;
    uint32_t effectValues[2];
    uint32_t dialoguePartner, dialogueIsNew;
    TArray<uint32_t> downloadList; // sorted content file ids
    TArray<HSound> soundList;      // the sounds message 168 started that may still play
};

void (*g_charCliDownloadQueue)(uint32_t count, const uint32_t* fileIds, uint32_t flags) = DownloadQueueFiles;

namespace {

// Texts the store builds.
constexpr unsigned CH_VALUE_TEXT_NUMBER = 4; // a plain number (parameter 1)
constexpr unsigned CH_VALUE_TEXT_MALE = 10;  // the speaker's suffix, and a tier's first choice
constexpr unsigned CH_VALUE_TEXT_FEMALE = 11;
constexpr unsigned CH_VALUE_TEXT_TENTHS = 33145; // a number with one decimal place (parameters 1 and 2)
constexpr unsigned CH_VALUE_TEXT_TIER = 33146;   // a tier name (10) with its value (11)
constexpr unsigned CH_VALUE_TEXT_STAT9 = 84410;  // stat 9's chat line: the value (1) in a colour (2)
constexpr uint32_t CH_VALUE_CHAT_CHANNEL = 10;
constexpr uint32_t CH_VALUE_APPEARANCE_GENDER = 6; // appearance field of data word 3
constexpr uint32_t CH_VALUE_RECENT_MS = 2500;      // how long a walk, turn or stop counts as recent
// Effects of a positive stat change over the controlled character.
constexpr uint32_t CH_VALUE_EFFECT_GREEN_NUMBER = 4, CH_VALUE_EFFECT_COLOURED_NUMBER = 5;

ChCliValueState* ChValueState() {
    return CharCliGetContext()->valueState;
}

void ChValueTitlesClear(TArray<CharCliTitle>* titles) {
    for (unsigned i = 0; i < titles->Count(); ++i) {
        MemFree((*titles)[i].name);
        MemFree((*titles)[i].text2);
    }
    titles->Clear();
}

void ChValueTextEntriesClear(TArray<ChCliValueTextEntry>* entries) {
    for (unsigned i = 0; i < entries->Count(); ++i) MemFree((*entries)[i].text);
    entries->Clear();
}

// Why: title and tier ids grow their tables; an id past the bound names nothing the windows list.
bool ChValueTitleIdValid(const char* operation, uint32_t id) {
    if (id < CHAR_TITLE_LIMIT) return true;
    LogMsg(LOG_ERROR, "%s: id %u is %u or more; dropped", operation, id, CHAR_TITLE_LIMIT);
    return false;
}

// The floating number of a stat change over the controlled character: stat 0 green, stats 1, 3, 5 and 11
// coloured by their kind; the others show nothing.
void ChValueShowStatDelta(uint32_t stat, uint32_t delta) {
    const ChCliBase* controlled = CharCliGetControlledObject();
    if (!controlled || (int32_t)delta < 0) return;
    if (stat == 0) {
        AvCharQueueEffect(controlled->m_agent, CH_VALUE_EFFECT_GREEN_NUMBER, delta, 0);
        return;
    }
    uint32_t kind;
    switch (stat) {
    case 1:
        kind = 0;
        break;
    case 3:
        kind = 1;
        break;
    case 5:
        kind = 3;
        break;
    case 11:
        kind = 2;
        break;
    default:
        return;
    }
    AvCharQueueEffect(controlled->m_agent, CH_VALUE_EFFECT_COLOURED_NUMBER, kind, delta);
}

// Stat 9's line in the chat: the new value in a colour that grows with it.
void ChValueShowStat9(uint32_t value) {
    const uint32_t colour = value <= 10 ? 5 : value <= 15 ? 10 : 15;
    CharCliModCommDisplayCodedText(CH_VALUE_CHAT_CHANNEL, TextFormat(CH_VALUE_TEXT_STAT9, TEXT_PARAM_NUM1,
                                                                     value, TEXT_PARAM_NUM1 + 1, colour));
}

// Run once from the agent view's deferred queue.
void ChValueStatFlush() {
    CharCliContext* context = CharCliGetContext();
    // Why: a reset between the queueing and the run leaves nothing to show.
    if (!context || !context->valueState->pendingStat) return;
    ChCliValueState* state = context->valueState;
    state->pendingStat = 0;
    bool changed[CHAR_STATS] = {};
    for (unsigned i = 0; i < CHAR_STATS; ++i) {
        changed[i] = state->stat[i].shown != state->stat[i].pending;
        state->stat[i].shown = state->stat[i].pending;
    }
    for (uint32_t i = 0; i < CHAR_STATS; ++i) {
        if (!changed[i]) continue;
        const CharUiValue record = {i};
        CharCliBroadcast(CHAR_UI_STAT, &record);
        if (i == 9) ChValueShowStat9(state->stat[i].shown);
    }
}

// The dialogue notice sent, then the dialogue is no longer new.
void ChValueNotice(CharUiDialogueHead* head, uint32_t kind, uint32_t word, const void* record) {
    ChCliValueState* state = ChValueState();
    *head = {kind, state->dialoguePartner, word, state->dialogueIsNew};
    CharCliBroadcast(CHAR_UI_DIALOGUE_NOTICE, record);
    state->dialogueIsNew = 0;
}

void ChValueSetFaction(unsigned index, uint32_t value) {
    ChValueState()->factionValues[index] = value;
    const CharUiValue record = {value};
    CharCliBroadcast(CHAR_UI_FACTION_VALUE_1 + index, &record);
}

// A dialogue's coded text with the player names put in for parameters 13 to 15; null stays null.
const wchar* ChValueTranslate(const wchar* text) {
    return text ? TextTranslateParams(text, 13, 15, CharCliPlayerGetName) : nullptr;
}

// Whether a player's words are to be hidden: the player is not 0 and its name is on the ignore list.
bool ChValuePlayerIgnored(uint32_t player) {
    return player && CharCliModFriendIsIgnored(CharCliPlayerGetRawName(player));
}

} // namespace

// ---- Life

ChCliValueState* ChCliValueCreate() {
    ChCliValueState* state = new (MEM_ALLOC_ZERO(sizeof(ChCliValueState))) ChCliValueState();
    state->titles.SetChunk(16);
    return state;
}

void ChCliValueReset(ChCliValueState* state) {
    ChValueTitlesClear(&state->titles);
    ChValueTextEntriesClear(&state->textEntries);
    state->keyedValues.Clear();
    state->downloadList.Clear();
    // Closing leaves a one-shot sound playing to its end.
    for (unsigned i = 0; i < state->soundList.Count(); ++i) HandleClose(state->soundList[i]);
    state->soundList.Clear();
    for (ChCliValueStat& stat : state->stat) stat = {};
    for (uint32_t& value : state->factionValues) value = 0;
    state->pendingStat = 0;
    state->visibilityFlags = 0;
    state->mapPoint = {};
    state->controlledValue = state->summaryValue = 0;
    state->effectValues[0] = state->effectValues[1] = 0;
    state->dialoguePartner = state->dialogueIsNew = 0;
}

void ChCliValueDestroy(ChCliValueState* state) {
    if (!state) return;
    ChCliValueReset(state);
    state->~ChCliValueState();
    MemFree(state);
}

// ---- Stats

void CharCliStatSetAll(const uint32_t values[CHAR_STATS]) {
    ChCliValueState* state = ChValueState();
    for (uint32_t i = 0; i < CHAR_STATS; ++i) {
        ChCliValueStat& stat = state->stat[i];
        const bool announce = stat.shown && stat.shown != values[i];
        stat.pending = stat.shown = values[i];
        if (!announce) continue;
        const CharUiValue record = {i};
        CharCliBroadcast(CHAR_UI_STAT, &record);
    }
}

void CharCliStatAdd(uint32_t stat, uint32_t delta) {
    if (stat >= CHAR_STATS) {
        LogMsg(LOG_ERROR, "CharCliStatAdd: stat %u ignored", stat);
        return;
    }
    ChCliValueState* state = ChValueState();
    state->stat[stat].pending += delta;
    ChValueShowStatDelta(stat, delta);
    if (state->pendingStat) return;
    state->pendingStat = 1;
    AvCharDefer(ChValueStatFlush);
}

uint32_t CharCliGetStat(uint32_t stat) {
    ASSERT(stat < CHAR_STATS);
    // Why: the HUD asks before a map was entered, when the module has no state yet: no value.
    const CharCliContext* context = CharCliGetContext();
    return context ? context->valueState->stat[stat].shown : 0;
}

uint32_t CharCliCompareFactionPoints() {
    const ChCliValueState* state = ChValueState();
    const uint32_t current = state->stat[3].shown, reference = state->stat[1].shown;
    return current == reference ? 4 : current < reference ? 0 : 1;
}

// ---- Faction values and display flags

void CharCliSetFactionValue1(uint32_t value) {
    ChValueSetFaction(0, value);
}
void CharCliSetFactionValue2(uint32_t value) {
    ChValueSetFaction(1, value);
}
void CharCliSetFactionValue3(uint32_t value) {
    ChValueSetFaction(2, value);
}
void CharCliSetFactionValue4(uint32_t value) {
    ChValueSetFaction(3, value);
}
uint32_t CharCliGetFactionValue1() {
    return ChValueState()->factionValues[0];
}
uint32_t CharCliGetFactionValue2() {
    return ChValueState()->factionValues[1];
}
uint32_t CharCliGetFactionValue3() {
    return ChValueState()->factionValues[2];
}
uint32_t CharCliGetFactionValue4() {
    return ChValueState()->factionValues[3];
}

void CharCliSetVisibility(uint32_t set, uint32_t mask) {
    ChCliValueState* state = ChValueState();
    state->visibilityFlags = set | (state->visibilityFlags & ~mask);
    const CharUiValuePair record = {mask, state->visibilityFlags};
    CharCliBroadcast(CHAR_UI_VISIBILITY, &record);
}

uint32_t CharCliTestVisibility(uint32_t vis) {
    ASSERT(vis < CHAR_STATS_VIS);
    return (ChValueState()->visibilityFlags >> vis) & 1;
}

uint32_t CharCliGetEquipDisplayFlags() {
    return ChValueState()->visibilityFlags;
}

// ---- Titles and tiers

void CharCliTitleSet(uint32_t title, const uint32_t words[CHAR_TITLE_WORDS], const wchar* name,
                     const wchar* text2) {
    if (!ChValueTitleIdValid(__func__, title)) return;
    CharCliTitle* record = CharCliGrow(&ChValueState()->titles, title);
    for (unsigned i = 0; i < CHAR_TITLE_WORDS; ++i) record->words[i] = words[i];
    CharCliTextSet(&record->name, name);
    CharCliTextSet(&record->text2, text2);
    const CharUiValue ui = {title};
    CharCliBroadcast(CHAR_UI_TITLE, &ui);
}

void CharCliTitleSetValue(uint32_t title, uint32_t value) {
    TArray<CharCliTitle>& titles = ChValueState()->titles;
    if (title >= titles.Count() || !titles[title].text2) return;
    titles[title].words[1] = value;
    const CharUiValue ui = {title};
    CharCliBroadcast(CHAR_UI_TITLE, &ui);
}

uint32_t CharCliEnumTitles(unsigned* iterator) {
    const TArray<CharCliTitle>& titles = ChValueState()->titles;
    while (*iterator < titles.Count()) {
        const uint32_t id = (*iterator)++;
        if (titles[id].words[1]) return id;
    }
    return 0xFFFFFFFF;
}

const CharCliTitle* CharCliTitleGetRecord(uint32_t title) {
    const TArray<CharCliTitle>& titles = ChValueState()->titles;
    ASSERT(title < titles.Count());
    return &titles[title];
}

const wchar* CharCliTitleGetName(uint32_t title) {
    return CharCliTitleGetRecord(title)->name;
}

const wchar* CharCliTitleGetText2(uint32_t title) {
    return CharCliTitleGetRecord(title)->text2;
}

uint32_t CharCliTitleGetValue(uint32_t title) {
    // Why: the salvage dialog reads a title when the player chooses, and a UI message can open it before a map
    // was entered, when the module has no state: no value.
    const CharCliContext* context = CharCliGetContext();
    if (!context) return 0;
    const TArray<CharCliTitle>& titles = context->valueState->titles;
    return title < titles.Count() ? titles[title].words[1] : 0;
}

void CharCliTitleTierSet(uint32_t tier, uint32_t flags, uint32_t value, const wchar* name) {
    if (!ChValueTitleIdValid(__func__, tier)) return;
    CharCliTitleTier* record = CharCliGrow(&CharCliGetContext()->titleTiers, tier);
    record->flags = flags;
    record->value = value;
    CharCliTextSet(&record->name, name);
}

const CharCliTitleTier* CharCliTitleTierGet(uint32_t tier) {
    const TArray<CharCliTitleTier>& tiers = CharCliGetContext()->titleTiers;
    ASSERT(tier < tiers.Count());
    return &tiers[tier];
}

bool CharCliTitleTierFind(uint32_t tier, uint32_t* flags, uint32_t* rank) {
    const TArray<CharCliTitleTier>& tiers = CharCliGetContext()->titleTiers;
    if (tier >= tiers.Count()) return false;
    *flags = tiers[tier].flags;
    *rank = tiers[tier].value;
    return true;
}

const wchar* CharCliFormatTierValue(uint32_t flags, uint32_t value) {
    if (flags & 1)
        return TextFormat(CH_VALUE_TEXT_TENTHS, TEXT_PARAM_NUM1, value / 10, TEXT_PARAM_NUM1 + 1, value % 10);
    return TextFormat(CH_VALUE_TEXT_NUMBER, TEXT_PARAM_NUM1, value);
}

const wchar* CharCliTitleTierGetName(uint32_t tier, uint32_t choice, bool withValue) {
    const CharCliTitleTier* record = CharCliTitleTierGet(tier);
    // Why: a tier the server named without a text reads as text 0, never a null parameter.
    const wchar* name = record->name ? record->name : TextGet(0);
    if (!withValue) return name;
    const wchar* value = CharCliFormatTierValue(record->flags, record->value);
    const wchar* lead = TextGet(choice ? CH_VALUE_TEXT_MALE : CH_VALUE_TEXT_FEMALE);
    return TextConcatFormat(lead, CH_VALUE_TEXT_TIER, TEXT_PARAM_SEGMENT1, name, TEXT_PARAM_SEGMENT1 + 1,
                            value);
}

// ---- Text entries and keyed values

void CharCliTextEntryAdd(const wchar* text, uint32_t value) {
    TArray<ChCliValueTextEntry>& entries = ChValueState()->textEntries;
    if (entries.Count() >= CHAR_VALUE_ENTRIES_LIMIT) {
        LogMsg(LOG_ERROR, "CharCliTextEntryAdd: more than %u entries; dropped", CHAR_VALUE_ENTRIES_LIMIT);
        return;
    }
    entries.Add(ChCliValueTextEntry{value, CharCliTextDup(text)});
    const CharUiTextEntry record = {entries[entries.Count() - 1].text, value};
    CharCliBroadcast(CHAR_UI_TEXT_ENTRY, &record);
}

void CharCliTextEntriesClear() {
    ChValueTextEntriesClear(&ChValueState()->textEntries);
    CharCliBroadcast(CHAR_UI_TEXT_ENTRIES_CLEAR, nullptr);
}

uint32_t CharCliEnumTextEntries(unsigned* iterator, const wchar** text, uint32_t* value) {
    const TArray<ChCliValueTextEntry>& entries = ChValueState()->textEntries;
    if (*iterator >= entries.Count()) {
        *text = nullptr;
        *value = 0;
        return 0;
    }
    const ChCliValueTextEntry& entry = entries[(*iterator)++];
    *text = entry.text;
    *value = entry.value;
    return 1;
}

void CharCliKeyedValueSet(uint32_t agent, uint32_t value) {
    TArray<CharUiValuePair>& pairs = ChValueState()->keyedValues;
    // Why: readers take the first pair of a key; updating it in place keeps one pair per key instead of a
    // list that grows with every message.
    bool found = false;
    for (unsigned i = 0; i < pairs.Count(); ++i)
        if (pairs[i].a == agent) {
            pairs[i].b = value;
            found = true;
        }
    if (!found) {
        if (pairs.Count() >= CHAR_VALUE_ENTRIES_LIMIT) {
            LogMsg(LOG_ERROR, "CharCliKeyedValueSet: more than %u keys; dropped", CHAR_VALUE_ENTRIES_LIMIT);
            return;
        }
        pairs.Add(CharUiValuePair{agent, value});
    }
    const CharUiValuePair record = {agent, value};
    CharCliBroadcast(CHAR_UI_KEYED_VALUE, &record);
}

void CharCliKeyedValueRemove(uint32_t agent) {
    TArray<CharUiValuePair>& pairs = ChValueState()->keyedValues;
    unsigned kept = 0;
    for (unsigned i = 0; i < pairs.Count(); ++i)
        if (pairs[i].a != agent) pairs[kept++] = pairs[i];
    pairs.Trim(kept);
}

uint32_t CharCliGetKeyedValue(uint32_t key) {
    const TArray<CharUiValuePair>& pairs = ChValueState()->keyedValues;
    for (unsigned i = 0; i < pairs.Count(); ++i)
        if (pairs[i].a == key) return pairs[i].b;
    return 0;
}

// ---- Single values

void CharCliSetMapPoint(MathVec2 point, uint32_t plane) {
    ChCliValueState* state = ChValueState();
    state->mapPoint = {point.x, point.y, plane, 0};
    CharCliBroadcast(CHAR_UI_MAP_POINT, &state->mapPoint);
}

CharCliMapPoint CharCliGetMapPoint() {
    return ChValueState()->mapPoint;
}

void CharCliSetControlledValue(uint32_t value) {
    ChValueState()->controlledValue = value;
    const CharUiValue record = {value};
    CharCliBroadcast(CHAR_UI_CONTROLLED_VALUE, &record);
}

uint32_t CharCliGetControlledValue() {
    return ChValueState()->controlledValue;
}

bool CharCliHasPartyMode() {
    // Why: the party window asks at its making, also before a map was entered, when the module has no state.
    const CharCliContext* context = CharCliGetContext();
    return context && context->valueState->controlledValue != 0;
}

void CharCliSetSummaryValue(uint32_t value) {
    ChValueState()->summaryValue = value;
}

uint32_t CharCliGetSummaryValue() {
    return ChValueState()->summaryValue;
}

void CharCliSetEffectValues(uint32_t a, uint32_t b) {
    ChCliValueState* state = ChValueState();
    state->effectValues[0] = a;
    state->effectValues[1] = b;
    const CharUiValuePair record = {a, b};
    CharCliBroadcast(CHAR_UI_EFFECT_VALUES, &record);
}

uint32_t CharCliGetEffectValueA() {
    return ChValueState()->effectValues[0];
}

uint32_t CharCliGetEffectValueB() {
    return ChValueState()->effectValues[1];
}

uint32_t CharCliGetLastEventAgent() {
    return CharCliGetContext()->lastEventAgent;
}

MathVec2 CharCliControlledGetDirection() {
    const ChCliBase* controlled = CharCliGetControlledObject();
    return controlled ? controlled->m_direction : MathVec2{0, 0};
}

uint32_t CharCliControlledRecentlyActed() {
    const ChCliBase* controlled = CharCliGetControlledObject();
    return controlled && controlled->m_lastMoveTime &&
                   (int32_t)(AgentTimerGetTime() - controlled->m_lastMoveTime) < (int32_t)CH_VALUE_RECENT_MS
               ? 1
               : 0;
}

uint32_t CharCliControlledTestFlag() {
    const ChCliBase* controlled = CharCliGetControlledObject();
    return controlled ? controlled->m_flags & 1 : 0;
}

uint32_t CharCliAppearancePack(unsigned slot, uint32_t value) {
    return CharDataAppearancePack(slot, value);
}

uint32_t CharCliAppearanceUnpack(unsigned slot, uint32_t word) {
    return CharDataAppearanceUnpack(slot, word);
}

void CharCliExperienceGetLevelRange(uint32_t experience, uint32_t* start, uint32_t* end) {
    CharDataExperienceGetLevelRange(experience, start, end);
}

uint32_t CharCliGetLevelTable(uint32_t index, uint32_t flag) {
    return CharDataSkillGetPrice(index, flag != 0);
}

// ---- Wanted files

void CharCliDownloadRequest(uint32_t fileId) {
    TArray<uint32_t>& list = ChValueState()->downloadList;
    // Why: the list grows by what the server names; past the bound a file is still queued, just not kept.
    if (list.Count() < CHAR_ID_LIMIT) {
        if (!CharCliListedInsert(&list, fileId)) return;
    } else if (list.FindSorted(fileId, nullptr)) {
        return;
    }
    g_charCliDownloadQueue(1, &fileId, DOWNLOAD_FLAG_HIGH_PRIORITY | DOWNLOAD_FLAG_NO_DEPENDENCIES);
}

// ---- Sounds

void CharCliPlaySound(MathVec2 point, uint32_t plane, uint32_t fileId) {
    // Why: file id 0 and ids past the content's range name no file; the path would assert.
    if (!FileIdCheck("CharCliPlaySound", fileId)) return;
    TArray<HSound>& sounds = ChValueState()->soundList;
    // Why: the list would otherwise grow with every sound the server plays; ended sounds leave it.
    unsigned kept = 0;
    for (unsigned i = 0; i < sounds.Count(); ++i) {
        if (SndIsPlaying(sounds[i]))
            sounds[kept++] = sounds[i];
        else
            HandleClose(sounds[i]);
    }
    sounds.Trim(kept);
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    const float position[3] = {point.x, point.y, MapGetAltitude({point.x, point.y, plane, 0}, 0)};
    if (HSound sound = SndPlay3d(path, 0, position, 0)) sounds.Add(sound);
}

uint32_t CharCliSoundCount() {
    return ChValueState()->soundList.Count();
}

// ---- Dialogues

void CharCliDialogueOpen(uint32_t agent) {
    CharCliContext* context = CharCliGetContext();
    if (context->playerControlledChar) CharCliCharFaceAgent(context->playerControlledChar, agent);
    context->valueState->dialoguePartner = agent;
    context->valueState->dialogueIsNew = 1;
}

uint32_t CharCliDialogueGetPartner() {
    return ChValueState()->dialoguePartner;
}

uint32_t CharCliDialogueIsNew() {
    return ChValueState()->dialogueIsNew;
}

void CharCliDialogueValue(uint32_t kind, uint32_t value) {
    CharUiDialogueWords record = {};
    ChValueNotice(&record.head, kind, value, &record);
}

void CharCliDialogueChoice(uint32_t kind, const wchar* text, uint32_t first, unsigned count,
                           const uint32_t* rest) {
    CharUiDialogueChoice record = {{}, 1.0f, count, rest, text, first};
    ChValueNotice(&record.head, kind, 0, &record);
}

void CharCliDialogueList(uint32_t kind, uint32_t value, unsigned count, const uint32_t* values) {
    CharUiDialogueList record = {{}, count, values};
    ChValueNotice(&record.head, kind, value, &record);
}

void CharCliDialoguePair(uint32_t kind, uint32_t a, uint32_t b) {
    CharUiDialogueWords record = {{}, {a, b, 0}};
    ChValueNotice(&record.head, kind, 0, &record);
}

void CharCliDialogueByte(uint32_t kind, uint32_t value) {
    CharUiDialogueWords record = {{}, {value, 0, 0}};
    ChValueNotice(&record.head, kind, 0, &record);
}

void CharCliDialogueFloat(uint32_t kind, float value, unsigned count, const uint32_t* values) {
    CharUiDialogueFloat record = {{}, value, count, values};
    ChValueNotice(&record.head, kind, 0, &record);
}

void CharCliDialogueChoices(uint32_t kind, unsigned count, const uint32_t* values) {
    if (kind != 10) return;
    TArray<CharUiDialogueFlagged> choices;
    choices.SetCount(count);
    for (unsigned i = 0; i < count; ++i) choices[i] = {values[i] & 0x7FFFFFFF, values[i] >> 31};
    CharUiDialogueChoices record = {{}, count, choices.Ptr()};
    ChValueNotice(&record.head, kind, 0, &record);
}

void CharCliDialogueExtra(uint32_t kind, uint32_t value, uint32_t a, uint32_t b) {
    if (kind != 12 && kind != 13) return;
    CharUiDialogueWords record = {{}, {value, a, kind == 12 ? b : 0}};
    ChValueNotice(&record.head, kind, 0, &record);
}

void CharCliDialogueSpeech(uint32_t player, uint32_t channel, const wchar* text) {
    if (ChValuePlayerIgnored(player)) return;
    const wchar* shown = ChValueTranslate(text);
    const uint32_t speaker = player ? player : CharCliGetContext()->controlledPlayerId;
    if (shown && speaker && CharCliPlayerGetRawName(speaker)) {
        const uint32_t* data = CharCliPlayerGetData(speaker);
        const uint32_t gender =
            data ? CharDataAppearanceUnpack(CH_VALUE_APPEARANCE_GENDER, data[CHAR_DATA_APPEARANCE]) : 0;
        shown = TextConcatId(shown, gender ? CH_VALUE_TEXT_FEMALE : CH_VALUE_TEXT_MALE);
    }
    const CharUiDialogueSpeech record = {shown, channel};
    CharCliBroadcast(CHAR_UI_DIALOGUE_SPEECH, &record);
}

void CharCliDialogueText(uint32_t agent, uint32_t channel, const wchar* data, const wchar* text) {
    const CharUiDialogueText record = {agent, ChValueTranslate(text), data, channel, 0};
    CharCliBroadcast(CHAR_UI_DIALOGUE_TEXT, &record);
}

void CharCliDialogueWhisper(uint32_t channel, const wchar* name, const wchar* tag, const wchar* text) {
    if (CharCliModFriendIsIgnored(name)) return;
    const CharUiDialogueWhisper record = {name, ChValueTranslate(text), tag, channel};
    CharCliBroadcast(CHAR_UI_DIALOGUE_WHISPER, &record);
}

void CharCliDialoguePlayerText(uint32_t player, uint32_t channel, const wchar* text) {
    if (ChValuePlayerIgnored(player)) return;
    const CharUiDialoguePlayer record = {player, ChValueTranslate(text), channel};
    CharCliBroadcast(CHAR_UI_DIALOGUE_PLAYER, &record);
}
