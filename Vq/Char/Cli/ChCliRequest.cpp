// ChCliRequest.cpp: the character client's requests to the game server: their guards on the controlled
// character and the map, the local walks and stops they start, and the messages they send.
#include "Vq/Char/Cli/CharCliRequest.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Map/MapQuery.h"
#include "Vq/AgentView/AvCharData.h"
#include "Vq/Char/CharMsg.h"
#include "Vq/Char/Cli/ChCliBase.h"
#include "Vq/Char/Cli/ChCliHero.h"
#include "Vq/Char/Cli/ChCliLocal.h"
#include "Vq/Char/Cli/ChCliModules.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Item/Cli/ItemCli.h"

#include <cmath>

namespace {

// The limit applies to x and y separately, not to the straight-line distance: a move of 0.6 in x
// and 0.9 in y stays below it on both axes, although its length is about 1.08.
constexpr float CH_REQ_REPORT_DISTANCE = 1.0f;

// The controlled object when it is alive, else null.
ChCliBase* ChReqAlive() {
    ChCliBase* object = CharCliGetControlledObject();
    // Both a missing and a dead character come back as null, so callers need one test. Operations
    // that must tell the two cases apart, such as CharCliTransact and CharCliSkillUse, fetch the
    // object themselves.
    return object && !object->IsDead() ? object : nullptr;
}

// What the operations that answer return for a dead character.
uint32_t ChReqDeadCode(const ChCliBase* object) {
    // Shifts the status down four bits and inverts the whole word. A status of 0x10 becomes 1 and
    // then 0xFFFFFFFE. The caller passes an object it has already found dead; the pointer is not
    // tested here.
    return ~(object->m_status >> 4);
}

// Tests for one exact map kind, as ChReqInOutpost does for another. A request guarded by either is
// dropped without a result or a log line when the map is of a different kind.
bool ChReqInGameMap() {
    return CharCliModMissionGetMap() == MISSION_MAP_GAME;
}

bool ChReqInOutpost() {
    return CharCliModMissionGetMap() == MISSION_MAP_OUTPOST;
}

// The rectangle is half open: a point exactly on x0 or y0 is inside, one exactly on x1 or y1 is
// outside. A NaN coordinate fails the comparisons and so counts as outside.
bool ChReqInsideMap(const MapPoint& point) {
    MathRect rect;
    MapGetRect(&rect);
    return point.x >= rect.x0 && point.x < rect.x1 && point.y >= rect.y0 && point.y < rect.y1;
}

// The object could not start its walk: it stops where it is, and a position the map does not hold is put
// right from the server's world.
void ChReqWalkFailed(ChCliBase* object) {
    // The stop comes first, so the position tested below is read after the walk has been given up.
    // The callers still send their movement message after this returns.
    object->Stop();
    MapPoint position;
    AgentGetPosition(&position, object->m_agent);
    if (!MapIsPointOnPath(position)) AgentResyncAll();
}

// Whether the skill's chapter is open to the player, or every chapter on a mission that lifts the rule.
bool ChReqChapterOpen(uint32_t chapter) {
    const uint32_t mission = CharCliModMissionGetMission();
    // These missions open every chapter, so the player's mask is not consulted for them.
    if (ConstMissionHasAllSkills(mission) || ConstMissionIsSealedDeck(mission)) return true;
    const uint32_t mask = CharCliModMissionGetChapterMask(CharCliPlayerTestFlag11());
    // The bound is tested before the shift because shifting a 32-bit value by 32 or more is
    // undefined; such a chapter counts as closed. With a mask of 0x0B, chapter 3 tests bit 0x08
    // and is open, while chapter 2 tests 0x04 and is closed.
    return chapter < 32 && (mask & (1u << chapter));
}

} // namespace

// ---- Heroes, pets, flags
// ------------------------------------------------------------------------------------

void CharCliSetAiMode(uint32_t agent, uint32_t mode) {
    ASSERT(mode < CHAR_AI_MODES);
    CharMsgSendAiModeSet(agent, mode);
}

void CharCliSetAiTarget(uint32_t agent, uint32_t target) {
    CharMsgSendAiTargetSet(agent, target);
}

void CharCliClearAiTarget(uint32_t agent) {
    CharMsgSendAiTargetClear(agent);
}

void CharCliUseSkillHotKey(uint32_t agent, uint32_t hotKey) {
    ASSERT(hotKey < CHAR_SKILL_HOTKEYS);
    CharMsgSendSkillHotKeyUse(agent, hotKey);
}

// Flags exist for the server only on a game map; elsewhere the call does nothing. The message
// carries x, y and the plane, and the point's trapezoid is left out.
void CharCliCompassFlagAgent(uint32_t agent, const MapPoint& position) {
    if (ChReqInGameMap()) CharMsgSendAiFlagAgent(agent, {position.x, position.y}, position.plane);
}

void CharCliCompassFlag(const MapPoint& position) {
    if (ChReqInGameMap()) CharMsgSendAiFlagAll({position.x, position.y}, position.plane);
}

void CharCliHeroAdd(uint32_t hero) {
    ASSERT(hero < CHAR_HEROES);
    ASSERT(hero != CHAR_HERO_UNUSED);
    if (ChReqInOutpost()) CharMsgSendHeroAdd((uint16_t)hero);
}

void CharCliHeroKick(uint32_t hero) {
    // The bound is inclusive here, so CHAR_HEROES itself is accepted, whereas CharCliHeroAdd
    // refuses it.
    ASSERT(hero <= CHAR_HEROES);
    ASSERT(hero != CHAR_HERO_UNUSED);
    if (ChReqInOutpost()) CharMsgSendHeroKick((uint16_t)hero);
}

// Changes the local hero state first, then sends up to two messages. The kick goes out only in an
// outpost because CharCliHeroKick tests the map, but the hero command with value 0 goes out on any
// map.
void CharCliHeroKickFromRoster(uint32_t hero) {
    CharCliHeroDisable(hero);
    CharCliHeroSetPlayerAppearance(hero, 0);
    CharCliHeroKick(hero);
    CharMsgSendHeroCommand((uint16_t)hero, 0);
}

// Gives the hero the player's present appearance locally, then kicks it and sends the choice. As
// in CharCliHeroKickFromRoster, the kick depends on the map and the command does not.
void CharCliHeroCommand(uint32_t hero, uint32_t choice) {
    CharCliHeroSetPlayerAppearance(hero, CharCliModCompositeGetPlayerAppearance());
    CharCliHeroKick(hero);
    // The choice is sent one higher, since 0 is the value CharCliHeroKickFromRoster sends: choice
    // 0 goes out as 1, choice 1 as 2.
    CharMsgSendHeroCommand((uint16_t)hero, choice + 1);
}

// ---- Calls to the team, effects, preferences
// ---------------------------------------------------------------

void CharCliSendPrefFlag(uint8_t value) {
    CharMsgSendPrefFlag(value);
}

void CharCliEffectCommandA(uint32_t agent, uint32_t value) {
    CharMsgSendEffectCallTarget(agent, value);
}

void CharCliEffectCommandB(uint32_t agent, uint32_t skill) {
    CharMsgSendEffectCall(agent, skill);
}

void CharCliSendMsg35(uint8_t callKind, uint32_t target) {
    CharMsgSendTeamCall(callKind, target);
}

void CharCliSkillMonitorCommand(uint32_t agent, uint32_t value) {
    CharMsgSendSkillCall(agent, value);
}

void CharCliWeaponBarCommand(uint32_t agent, uint32_t item1, uint32_t item2) {
    CharMsgSendWeaponSetCall(agent, item1, item2);
}

// Needs a controlled character but not a living one, so the request still goes out while the
// character is dead.
void CharCliEffectDrop(uint32_t effect) {
    if (CharCliGetControlledObject()) CharMsgSendEffectDrop(effect);
}

void CharCliCompassDraw(uint32_t value, unsigned knotCount, const uint32_t* knots) {
    ASSERT(knotCount <= CHAR_COMPASS_KNOTS);
    CharMsgSendCompassDraw(value, knotCount, knots);
}

uint32_t CharCliSendPrefs(unsigned bytes, const void* data) {
    if (!CharCliGetControlledObject()) return 0;
    // Why: the block is the preferences' own file data; one that outgrew the message stays unsent (and
    // dirty) instead of ending the client.
    if (bytes > CHAR_PREF_BYTES) {
        LogMsg(LOG_ERROR, "CharCliSendPrefs: a block of %u bytes exceeds the message's %u; not sent", bytes,
               CHAR_PREF_BYTES);
        return 0;
    }
    // Returns 1 only when the message layer reports success. A caller that gets 0 must treat the
    // block as unsent, whether the cause was no character, too large a block or a failed send.
    return CharMsgSendPrefs(bytes, data) ? 1 : 0;
}

// ---- Targets and agents -----------------------------------------------------------------------------------

void CharCliTargetAction0(uint32_t target, uint8_t call) {
    // Unlike the target requests below, this one depends on the game map and does not test for
    // death. The walk is stopped before the message goes out, as in those requests.
    ChCliBase* object = CharCliGetControlledObject();
    if (!ChReqInGameMap() || !object) return;
    object->Stop();
    CharMsgSendTargetAction0(target, call);
}

void CharCliSendMsg40() {
    if (ChReqAlive()) CharMsgSendMsg40();
}

// The shape shared by the target, agent and trade requests: a dead or missing character drops the
// request silently; otherwise the character's local action is stopped first and the message
// follows. Keep that order when adding another.
void CharCliTargetInteract(uint32_t target) {
    ChCliBase* object = ChReqAlive();
    if (!object) return;
    object->Stop();
    CharMsgSendTargetInteract(target);
}

void CharCliTargetAction2(uint32_t target, uint8_t call) {
    ChCliBase* object = ChReqAlive();
    if (!object) return;
    object->Stop();
    CharMsgSendTargetAction2(target, call);
}

void CharCliTargetAction3(uint32_t target, uint8_t call) {
    ChCliBase* object = ChReqAlive();
    if (!object) return;
    object->Stop();
    CharMsgSendTargetAction3(target, call);
}

void CharCliTargetAction5(uint32_t target, uint8_t call) {
    ChCliBase* object = ChReqAlive();
    if (!object) return;
    object->Stop();
    CharMsgSendTargetAction5(target, call);
}

void CharCliAgentCommand(uint32_t agent, uint32_t value) {
    ChCliBase* object = ChReqAlive();
    if (!object) return;
    object->Stop();
    CharMsgSendAgentCommand(agent, value);
}

void CharCliTradeRequest(uint32_t agent) {
    ChCliBase* object = ChReqAlive();
    if (!object) return;
    object->Stop();
    CharMsgSendTradeRequest(agent);
}

void CharCliAgentClick(uint32_t agent) {
    CharMsgSendAgentClick(agent);
}

void CharCliAgentClickView(uint32_t value) {
    CharMsgSendAgentClickView(value);
}

void CharCliMapCommand(uint8_t value) {
    CharMsgSendMapCommand(value);
}

void CharCliSelectReport(uint32_t agent1, uint32_t agent2) {
    CharMsgSendSelectReport(agent1, agent2);
}

void CharCliTemplateApply(uint32_t agent, uint8_t secondaryProfession) {
    CharMsgSendSecondaryProfessionSet(agent, secondaryProfession);
}

// ---- Items
// ---------------------------------------------------------------------------------------------------

void CharCliItemTargetUse(uint32_t item) {
    CharCliItemTarget(item, 1);
}

void CharCliItemTarget(uint32_t item, uint8_t byte) {
    // The map test sits here rather than in CharCliItemTargetUse, which reaches it by passing 1 as
    // the byte.
    if (ChReqInGameMap()) CharMsgSendItemUse(item, byte);
}

void CharCliDropBundle() {
    const ChCliBase* object = CharCliGetControlledObject();
    // All three conditions must hold: a controlled character, something in its first item slot,
    // and the carried kind being a bundle. Death is not tested.
    if (object && object->m_items[0] && object->m_carried == CHAR_CARRIED_BUNDLE) CharMsgSendBundleDrop();
}

void CharCliItemCommandA(uint32_t value) {
    CharMsgSendItemCommandA(value);
}

void CharCliItemCommandB(uint32_t item) {
    CharMsgSendItemApply(item);
}

void CharCliItemCommandC(uint32_t agent, uint32_t item) {
    CharMsgSendItemApplyHero(agent, item);
}

void CharCliWeaponSetSelect(uint8_t slot) {
    CharMsgSendWeaponSetSelect(slot);
}

void CharCliItemMove(uint8_t value1, uint16_t quantity, uint8_t value2) {
    CharMsgSendItemMove(value1, quantity, value2);
}

void CharCliItemMoveAgent(uint32_t agent, uint8_t value1, uint16_t quantity, uint8_t value2) {
    CharMsgSendItemMoveHero(agent, value1, quantity, value2);
}

// ---- Guilds, vendors, traders ----------------------------------------------------------------------------

void CharCliTransactGuildService(uint32_t selection, uint8_t value, unsigned itemCount,
                                 const uint32_t* items) {
    if (ChReqAlive()) CharMsgSendTransactGuildService(selection, value, itemCount, items);
}

void CharCliTransactGuildFaction(uint32_t value1, uint8_t value2, uint32_t value3) {
    if (ChReqAlive()) CharMsgSendTransactGuildFaction(value1, value2, value3);
}

void CharCliTransactGuildRegister(uint32_t value, const wchar* name, const wchar* tag) {
    if (ChReqAlive()) CharMsgSendTransactGuildRegister(value, name, tag);
}

void CharCliTransactGuildTabard(uint32_t value, const CharCliTabard& tabard) {
    if (!ChReqAlive()) return;
    CharMsgSendTransactGuildTabard(value, tabard.values[0], tabard.values[1], tabard.values[2],
                                   tabard.values[3], tabard.values[4], tabard.value6, tabard.value7);
}

void CharCliSendMsg59(uint32_t value) {
    if (ChReqAlive()) CharMsgSendVendorOpen(value);
}

void CharCliSkillUnequip(uint32_t skill) {
    if (ChReqAlive()) CharMsgSendSkillUnequip(skill);
}

void CharCliTradeQuoteCancel(uint8_t service) {
    if (ChReqAlive()) CharMsgSendTradeQuoteCancel(service);
}

void CharCliTradeQuoteRequest(uint8_t service, bool flag, uint32_t gold1, unsigned itemCount1,
                              const uint32_t* items1, uint32_t gold2, unsigned itemCount2,
                              const uint32_t* items2) {
    // The counts are checked before the character, so an oversized list asserts even when the
    // request would have been dropped. The caller gets no result, in contrast to CharCliTransact.
    ASSERT(itemCount1 <= CHAR_MAX_TRANSACT_ITEM_COUNT);
    ASSERT(itemCount2 <= CHAR_MAX_TRANSACT_ITEM_COUNT);
    if (!ChReqAlive()) return;
    CharMsgSendTradeQuoteRequest(service, flag ? 1 : 0, gold1, itemCount1, items1, gold2, itemCount2, items2);
}

void CharCliSetAccountName(uint8_t value, const wchar* name) {
    if (ChReqAlive()) CharMsgSendAccountNameSet(value, name);
}

void CharCliNpcDialogue(uint32_t value) {
    if (ChReqAlive()) CharMsgSendNpcDialogue(value);
}

namespace {

// Whether every given quantity is its item's whole stack (an item the item module does not hold is not).
bool ChReqWholeStacks(unsigned count, const uint32_t* items, const uint8_t* quantities) {
    // ItemCliValidate runs first, so the quantity is asked only of an item the module holds. An
    // empty list returns true.
    for (unsigned i = 0; i < count; ++i)
        if (!ItemCliValidate(items[i]) || ItemCliGetQuantity(items[i]) != quantities[i]) return false;
    return true;
}

} // namespace

uint32_t CharCliTransact(uint8_t service, uint32_t goldGiven, unsigned giveCount, const uint32_t* itemsGiven,
                         const uint8_t* quantitiesGiven, uint32_t goldReceived, unsigned receiveCount,
                         const uint32_t* itemsReceived, const uint8_t* quantitiesReceived) {
    ASSERT(giveCount <= CHAR_MAX_TRANSACT_ITEM_COUNT);
    ASSERT(receiveCount <= CHAR_MAX_TRANSACT_ITEM_COUNT);
    const ChCliBase* object = CharCliGetControlledObject();
    // The result 0 covers both a sent transaction and the lack of a character; a dead character is
    // reported through ChReqDeadCode instead.
    if (!object) return 0;
    if (object->IsDead()) return ChReqDeadCode(object);
    // Null quantities stand for whole stacks, and the choice is all or nothing. Giving 5 and 20
    // from stacks of 5 and 20 drops the array; giving 5 and 19 keeps it for both items. The
    // received quantities are passed on unchanged.
    if (quantitiesGiven && ChReqWholeStacks(giveCount, itemsGiven, quantitiesGiven))
        quantitiesGiven = nullptr;
    CharMsgSendTransaction(service, goldGiven, giveCount, itemsGiven, quantitiesGiven, goldReceived,
                           receiveCount, itemsReceived, quantitiesReceived);
    return 0;
}

// ---- Walking and facing ---------------------------------------------------------------------------------

void CharCliMoveDirection(MathVec2 direction, float factor, int forwardSign, int sideSign, bool send) {
    ChCliBase* object = ChReqAlive();
    if (!object) return;
    const uint32_t code = CharMsgWalkCode(forwardSign, sideSign);
    // WalkByKeys gets both the plain and the scaled direction, but the message carries only the
    // scaled one: direction (0, 1) with factor 0.5 is sent as (0, 0.5).
    const MathVec2 scaled = {direction.x * factor, direction.y * factor};
    MapPoint position;
    AgentGetPosition(&position, object->m_agent);
    // The position was read before the walk starts and is reused in the message, so the server is
    // told where the step began. A failed walk does not hold the message back; only the send
    // argument does.
    if (!object->WalkByKeys(position, direction, scaled, code)) ChReqWalkFailed(object);
    if (send) CharMsgSendMoveDirection({position.x, position.y}, position.plane, scaled, code);
}

void CharCliMoveTo(const MapPoint& point) {
    if (!ChReqInsideMap(point)) return;
    ChCliBase* object = ChReqAlive();
    if (!object) return;
    // The local walk starts without waiting for the server. If it fails, the character is stopped
    // here, yet the destination is still sent.
    if (!object->WalkToPoint(point)) ChReqWalkFailed(object);
    CharMsgSendMoveTo({point.x, point.y}, point.plane);
}

void CharCliSendMapClick(const MapPoint& point) {
    if (ChReqInsideMap(point) && ChReqAlive()) CharMsgSendMapClick({point.x, point.y}, point.plane);
}

void CharCliSetFacing(float rotation) {
    // The range is checked before the character, so a bad value asserts even when nobody is
    // controlled. The turn is applied locally and this function sends no message.
    ASSERT((rotation >= -1.0f) && (rotation <= 1.0f));
    if (ChCliBase* object = ChReqAlive()) object->SetTurn(rotation);
}

void CharCliReportPosition() {
    ChCliBase* object = ChReqAlive();
    if (!object) return;
    CharCliContext* context = CharCliGetContext();
    MapPoint position;
    AgentGetPosition(&position, object->m_agent);
    const CharCliPosition& last = context->lastReportedPosition;
    // The comparison is with the last reported position, not the last one seen, so slow drift adds
    // up: steps of 0.4 along x give 0.4, 0.8, then 1.2, and the third call reports. A change of
    // plane reports at once; the trapezoid is stored but not compared.
    if (std::fabs(position.x - last.x) < CH_REQ_REPORT_DISTANCE &&
        std::fabs(position.y - last.y) < CH_REQ_REPORT_DISTANCE && position.plane == last.plane)
        return;
    ASSERT(object == context->playerControlledChar);
    context->lastReportedPosition = {position.x, position.y, position.plane, position.trapezoid};
    AgentStop(object->m_agent, 0);
    CharMsgSendPositionReport({position.x, position.y}, position.plane);
}

void CharCliCancelAction() {
    if (ChCliBase* object = ChReqAlive()) object->Stop();
}

uint32_t CharCliControlledSetDirection(MathVec2 direction) {
    ChCliBase* object = CharCliGetControlledObject();
    if (!object) return 0;
    if (object->IsDead()) return ChReqDeadCode(object);
    object->SetDirection(direction.x, direction.y);
    return 0;
}

void CharCliControlledSetFlag2(bool on) {
    // Applies to a dead character as well, unlike CharCliSetFacing.
    if (ChCliBase* object = CharCliGetControlledObject()) object->SetKeyTurning(on);
}

// ---- Skills
// ---------------------------------------------------------------------------------------------------

uint32_t CharCliSkillUse(uint32_t skill, uint32_t skillData, uint32_t target, uint8_t call) {
    ChCliBase* object = CharCliGetControlledObject();
    // Returns 0 here as it does after a successful send, so 0 does not prove that the skill was
    // sent.
    if (!ChReqInGameMap() || !object) return 0;
    if (object->IsDead()) return ChReqDeadCode(object);
    const ConstSkillData* data = ConstSkillGetData(skill);
    // The refusal code is the chapter's own bit: chapter 2 gives 4. A chapter of 32 or more gives
    // 0, which avoids an undefined shift.
    const uint32_t chapterBit = data->chapter < 32 ? 1u << data->chapter : 0;
    if (!ChReqChapterOpen(data->chapter)) return chapterBit;
    if (data->type == 0 || data->type == 17) return chapterBit;
    // The character keeps its current action for exempt skill types and for skills flagged
    // SKILLFLAG_NO_PRE_USE. This comes after every refusal, so a refused skill does not interrupt
    // a walk.
    if (!ConstSkillTypeIsExempt(data->type) && !(data->flags & SKILLFLAG_NO_PRE_USE)) object->Stop();
    CharMsgSendSkillUseOfType(data->type, skill, skillData, target, call);
    return 0;
}

// ---- Titles, votes and the rest -------------------------------------------------------------------------

void CharCliHairStyle(uint32_t value) {
    CharMsgSendHairStyle(value);
}

void CharCliRequestVisibility(uint32_t set, uint32_t mask) {
    CharMsgSendVisibilitySet(set, mask);
}

void CharCliTitleSelect(uint32_t title) {
    CharMsgSendTitleSet(title);
}

void CharCliTitleClear() {
    CharMsgSendTitleClear();
}

void CharCliCaptureCancel() {
    CharMsgSendCaptureCancel();
}

void CharCliCaptureSelect(uint32_t skill) {
    CharMsgSendCaptureSelect(skill);
}

void CharCliCreateCommand(uint8_t value1, uint8_t value2) {
    CharMsgSendCreateCommand(value1, value2);
}

void CharCliVote(const wchar* name, uint32_t vote) {
    // The bound is checked on the full 32-bit value, before the cast below narrows it to a byte.
    ASSERT(vote < CHAR_VOTES);
    CharMsgSendVote(name, (uint8_t)vote);
}
