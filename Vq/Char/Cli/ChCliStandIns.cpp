// ChCliStandIns.cpp: the receivers of the stores that come with the windows reading them (the world map's
// grid, markers and completion sets; the values, titles and dialogues; the heroes and pets):
// each reports its call to the stand-in log until its store is built.
#include "Base/Rtl/StandIn.h"
#include "Vq/Char/Cli/ChCliHero.h"
#include "Vq/Char/Cli/ChCliMap.h"
#include "Vq/Char/Cli/ChCliValues.h"

void CharCliMapInitData(unsigned wordCount, const uint32_t* words) {
    StandInCall("CharCliMapInitData", "%s", CStandInList(wordCount, words).Str());
}

void CharCliMapInitBegin(uint32_t width, uint32_t height, uint32_t bytes) {
    StandInCall("CharCliMapInitBegin", "%u %u %u", width, height, bytes);
}

void CharCliMapMarkPosition(uint32_t x, uint32_t y) {
    StandInCall("CharCliMapMarkPosition", "%u %u", x, y);
}

void CharCliMarkerSet(uint32_t marker, MathVec2 position, uint32_t plane, uint32_t value5, uint32_t value6,
                      uint32_t value7, const wchar* name) {
    StandInCall("CharCliMarkerSet", "%u %g,%g %u %u %u %u %s", marker, (double)position.x, (double)position.y,
                plane, value5, value6, value7, CStandInText(name).Str());
}

void CharCliMarkerRemove(uint32_t marker) {
    StandInCall("CharCliMarkerRemove", "%u", marker);
}

void CharCliMarkerSetValue5(uint32_t marker, uint32_t value) {
    StandInCall("CharCliMarkerSetValue5", "%u %u", marker, value);
}

void CharCliMarkerSetValue7(uint32_t marker, uint32_t value) {
    StandInCall("CharCliMarkerSetValue7", "%u %u", marker, value);
}

void CharCliMapNotifyA(uint32_t a, uint32_t b, unsigned knotCount, const uint32_t* knots) {
    StandInCall("CharCliMapNotifyA", "%u %u %s", a, b, CStandInList(knotCount, knots).Str());
}

void CharCliMapNotifyB(uint32_t point, uint32_t value) {
    StandInCall("CharCliMapNotifyB", "%u %u", point, value);
}

void CharCliCompletionSetAll(const unsigned byteCounts[5], const uint8_t* const bytes[5]) {
    StandInCall("CharCliCompletionSetAll", "%s %s %s %s %s", CStandInList(byteCounts[0], bytes[0]).Str(),
                CStandInList(byteCounts[1], bytes[1]).Str(), CStandInList(byteCounts[2], bytes[2]).Str(),
                CStandInList(byteCounts[3], bytes[3]).Str(), CStandInList(byteCounts[4], bytes[4]).Str());
}

void CharCliCompletionSetMission(uint32_t mission, uint32_t flags) {
    StandInCall("CharCliCompletionSetMission", "%u %u", mission, flags);
}

void CharCliCompletionMark5(uint32_t mission, uint32_t value) {
    StandInCall("CharCliCompletionMark5", "%u %u", mission, value);
}

void CharCliCompletionSet6(unsigned byteCount, const uint8_t* bytes) {
    StandInCall("CharCliCompletionSet6", "%s", CStandInList(byteCount, bytes).Str());
}

void CharCliCompletionMark6(uint32_t bit, uint32_t a, uint32_t b) {
    StandInCall("CharCliCompletionMark6", "%u %u %u", bit, a, b);
}

void CharCliDialogueSpeech(uint32_t player, uint32_t channel, const wchar* text) {
    StandInCall("CharCliDialogueSpeech", "%u %u %s", player, channel, CStandInText(text).Str());
}

void CharCliDialogueText(uint32_t agent, uint32_t channel, const wchar* data, const wchar* text) {
    StandInCall("CharCliDialogueText", "%u %u %s %s", agent, channel, CStandInText(data).Str(),
                CStandInText(text).Str());
}

void CharCliDialogueWhisper(uint32_t channel, const wchar* name, const wchar* tag, const wchar* text) {
    StandInCall("CharCliDialogueWhisper", "%u %s %s %s", channel, CStandInText(name).Str(),
                CStandInText(tag).Str(), CStandInText(text).Str());
}

void CharCliDialoguePlayerText(uint32_t player, uint32_t channel, const wchar* text) {
    StandInCall("CharCliDialoguePlayerText", "%u %u %s", player, channel, CStandInText(text).Str());
}

void CharCliSetMapPoint(MathVec2 point, uint32_t plane) {
    StandInCall("CharCliSetMapPoint", "%g,%g %u", (double)point.x, (double)point.y, plane);
}

void CharCliDownloadRequest(uint32_t fileId) {
    StandInCall("CharCliDownloadRequest", "%u", fileId);
}

void CharCliSetControlledValue(uint32_t value) {
    StandInCall("CharCliSetControlledValue", "%u", value);
}

void CharCliSetSummaryValue(uint32_t value) {
    StandInCall("CharCliSetSummaryValue", "%u", value);
}

void CharCliSetControlledValueC(uint32_t value) {
    StandInCall("CharCliSetControlledValueC", "%u", value);
}

void CharCliKeyedValueSet(uint32_t agent, uint32_t value) {
    StandInCall("CharCliKeyedValueSet", "%u %u", agent, value);
}

void CharCliKeyedValueRemove(uint32_t agent) {
    StandInCall("CharCliKeyedValueRemove", "%u", agent);
}

void CharCliPlaySound(MathVec2 point, uint32_t plane, uint32_t fileId) {
    StandInCall("CharCliPlaySound", "%g,%g %u %u", (double)point.x, (double)point.y, plane, fileId);
}

void CharCliTextEntryAdd(const wchar* text, uint32_t value) {
    StandInCall("CharCliTextEntryAdd", "%s %u", CStandInText(text).Str(), value);
}

void CharCliTextEntriesClear() {
    StandInCall("CharCliTextEntriesClear", "%s", "");
}

void CharCliDialogueOpen(uint32_t agent) {
    StandInCall("CharCliDialogueOpen", "%u", agent);
}

void CharCliDialogueValue(uint32_t kind, uint32_t value) {
    StandInCall("CharCliDialogueValue", "%u %u", kind, value);
}

void CharCliDialogueChoice(uint32_t kind, const wchar* text, uint32_t first, unsigned count,
                           const uint32_t* rest) {
    StandInCall("CharCliDialogueChoice", "%u %s %u %s", kind, CStandInText(text).Str(), first,
                CStandInList(count, rest).Str());
}

void CharCliDialogueList(uint32_t kind, uint32_t value, unsigned count, const uint32_t* values) {
    StandInCall("CharCliDialogueList", "%u %u %s", kind, value, CStandInList(count, values).Str());
}

void CharCliDialoguePair(uint32_t kind, uint32_t a, uint32_t b) {
    StandInCall("CharCliDialoguePair", "%u %u %u", kind, a, b);
}

void CharCliDialogueByte(uint32_t kind, uint32_t value) {
    StandInCall("CharCliDialogueByte", "%u %u", kind, value);
}

void CharCliDialogueFloat(uint32_t kind, float value, unsigned count, const uint32_t* values) {
    StandInCall("CharCliDialogueFloat", "%u %g %s", kind, (double)value, CStandInList(count, values).Str());
}

void CharCliDialogueChoices(uint32_t kind, unsigned count, const uint32_t* values) {
    StandInCall("CharCliDialogueChoices", "%u %s", kind, CStandInList(count, values).Str());
}

void CharCliDialogueExtra(uint32_t kind, uint32_t value, uint32_t a, uint32_t b) {
    StandInCall("CharCliDialogueExtra", "%u %u %u %u", kind, value, a, b);
}

void CharCliStatSetAll(const uint32_t values[CHAR_STATS]) {
    StandInCall("CharCliStatSetAll", "%s", CStandInList(CHAR_STATS, values).Str());
}

void CharCliStatAdd(uint32_t stat, uint32_t delta) {
    StandInCall("CharCliStatAdd", "%u %u", stat, delta);
}

void CharCliSetFactionValue1(uint32_t value) {
    StandInCall("CharCliSetFactionValue1", "%u", value);
}

void CharCliSetFactionValue2(uint32_t value) {
    StandInCall("CharCliSetFactionValue2", "%u", value);
}

void CharCliSetFactionValue3(uint32_t value) {
    StandInCall("CharCliSetFactionValue3", "%u", value);
}

void CharCliSetFactionValue4(uint32_t value) {
    StandInCall("CharCliSetFactionValue4", "%u", value);
}

void CharCliSetVisibility(uint32_t set, uint32_t mask) {
    StandInCall("CharCliSetVisibility", "%u %u", set, mask);
}

void CharCliTitleTierSet(uint32_t tier, uint32_t flags, uint32_t value, const wchar* name) {
    StandInCall("CharCliTitleTierSet", "%u %u %u %s", tier, flags, value, CStandInText(name).Str());
}

void CharCliTitleSetValue(uint32_t title, uint32_t value) {
    StandInCall("CharCliTitleSetValue", "%u %u", title, value);
}

void CharCliTitleSet(uint32_t title, const uint32_t words[CHAR_TITLE_WORDS], const wchar* name,
                     const wchar* text2) {
    StandInCall("CharCliTitleSet", "%u %s %s %s", title, CStandInList(CHAR_TITLE_WORDS, words).Str(),
                CStandInText(name).Str(), CStandInText(text2).Str());
}

void CharCliSetEffectValues(uint32_t a, uint32_t b) {
    StandInCall("CharCliSetEffectValues", "%u %u", a, b);
}

void CharCliHeroSetAiMode(uint32_t agent, uint32_t value) {
    StandInCall("CharCliHeroSetAiMode", "%u %u", agent, value);
}

void CharCliHeroSetValue99(uint32_t agent, uint32_t value) {
    StandInCall("CharCliHeroSetValue99", "%u %u", agent, value);
}

void CharCliHeroMoveToPoint(uint32_t agent, MathVec2 point, uint32_t plane) {
    StandInCall("CharCliHeroMoveToPoint", "%u %g,%g %u", agent, (double)point.x, (double)point.y, plane);
}

void CharCliHeroActivate(uint32_t hero, uint32_t agent, uint32_t inventoryId, uint32_t aiMode) {
    StandInCall("CharCliHeroActivate", "%u %u %u %u", hero, agent, inventoryId, aiMode);
}

void CharCliHeroDataAdd(const CharCliHeroData& data) {
    StandInCall("CharCliHeroDataAdd", "%u %u %u %u %u %u %s %u %u %u %s %s %s", data.hero, data.level,
                data.value1, data.value2, data.value3, data.value4,
                CStandInList(data.listCount, data.list).Str(), data.trailing1, data.trailing2,
                data.appearanceSet, CStandInList(CHAR_HERO_RECORD_WORDS, data.items).Str(),
                CStandInList(CHAR_HERO_RECORD_WORDS, data.dyes).Str(), CStandInText(data.name).Str());
}

void CharCliHeroDeactivate(uint32_t agent) {
    StandInCall("CharCliHeroDeactivate", "%u", agent);
}

void CharCliHeroDisable(uint32_t hero) {
    StandInCall("CharCliHeroDisable", "%u", hero);
}

void CharCliHeroEnable(uint32_t hero) {
    StandInCall("CharCliHeroEnable", "%u", hero);
}

void CharCliHeroSetValue(uint32_t hero, uint32_t value) {
    StandInCall("CharCliHeroSetValue", "%u %u", hero, value);
}

void CharCliHeroSetLevel(uint32_t agent, uint32_t level) {
    StandInCall("CharCliHeroSetLevel", "%u %u", agent, level);
}

void CharCliHeroRemoveAgent(uint32_t agent) {
    StandInCall("CharCliHeroRemoveAgent", "%u", agent);
}

void CharCliPetSetAiMode(uint32_t agent, uint32_t value) {
    StandInCall("CharCliPetSetAiMode", "%u %u", agent, value);
}

void CharCliPetSetValue99(uint32_t agent, uint32_t value) {
    StandInCall("CharCliPetSetValue99", "%u %u", agent, value);
}

void CharCliPetAdd(uint32_t agent, uint32_t owner, const wchar* name, uint32_t value1, uint32_t value2,
                   uint32_t aiMode) {
    StandInCall("CharCliPetAdd", "%u %u %s %u %u %u", agent, owner, CStandInText(name).Str(), value1, value2,
                aiMode);
}

void CharCliPetRemove(uint32_t agent) {
    StandInCall("CharCliPetRemove", "%u", agent);
}

void CharCliPetRename(uint32_t agent, const wchar* name) {
    StandInCall("CharCliPetRename", "%u %s", agent, CStandInText(name).Str());
}

void CharCliPetRemoveAgent(uint32_t agent) {
    StandInCall("CharCliPetRemoveAgent", "%u", agent);
}
