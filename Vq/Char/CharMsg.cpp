// CharMsg.cpp: the senders of the character messages: each fills its send record along the message's
// description and sends it on the game connection; and the requests that choose their message.
#include "Vq/Char/CharMsg.h"

#include "Vq/Net/Cli/GcMsgRecord.h"

#include <cstring>

namespace {

// The number of skills CharMsgSendSkillBarLoad keeps. It has to equal the list size in message
// 93's description: a larger number would let the sender hand the record more values than the
// field holds, which refuses the send, and a smaller one would drop skills that still fit.
constexpr unsigned CHAR_MSG_SKILL_BAR_KEYS = 8;  // the room of message 93's list
// Sizes the array of ones in CharMsgSendTransaction, so it has to cover the longest quantity list
// the record accepts. With 16 ones and a field of 16 values, every accepted count from 0 to 16
// stays inside the array.
constexpr unsigned CHAR_MSG_TRANSACT_ITEMS = 16; // the room of each list of messages 74 and 77
// The skill type that goes out as message 39. Any other value, 0 included, falls through to
// message 70 in CharMsgSendSkillUseOfType.
constexpr uint32_t CHAR_MSG_SKILL_TYPE_14 = 14;
// Entry 2 is the list because entry 0 is the message id and entry 1 the agent. The comparison
// covers the whole command word, so a change of the list's element kind stops the build as well as
// a change of its size.
static_assert(CHAR_CLI_SKILL_BAR_LOAD_CMDS[2] == CharFieldU32List(CHAR_MSG_SKILL_BAR_KEYS), "bar list");
// A list takes two entries, its count and its data, which is why the quantity counts sit at 5 and
// 10: id, service, gold, item count, item data, then quantity count at 5; its data, gold, item
// count, item data, then quantity count at 10. A field inserted before them moves both indexes.
static_assert(CHAR_CLI_TRANSACT_QUANTITIES_CMDS[5] == CharFieldU8List(CHAR_MSG_TRANSACT_ITEMS) &&
                  CHAR_CLI_TRANSACT_QUANTITIES_CMDS[10] == CharFieldU8List(CHAR_MSG_TRANSACT_ITEMS),
              "quantity lists");

// One destination for all the senders below. It is bound to the record type as a template
// argument, so a connection set through CharMsgTestSetConn affects each of them at once; such an
// argument needs an object with static storage, so this can't become a local.
GcMsgSink s_charMsgSink;
// The character messages' send record (shared with the other game modules' senders).
using CCharMsgRecord = TGcMsgRecord<s_charMsgSink>;

} // namespace

// Maps two signs to a row and a column of a fixed table; the size of the inputs doesn't matter, so
// 1 and 100 give the same code. Forward 1 with side -1 picks row 0, column 0 and returns 2;
// forward -1 with side 1 picks row 2, column 2 and returns 6.
uint32_t CharMsgWalkCode(int forwardSign, int sideSign) {
    static const uint8_t s_codes[3][3] = {{2, 1, 3}, {7, 1, 8}, {5, 4, 6}};
    // Both index expressions give 0, 1 or 2 for every int, so the lookup stays inside the table.
    // No input at all lands on row 1, column 1 and returns 1, the same code as straight forward,
    // so the code alone doesn't tell standing from walking ahead.
    const unsigned forward = forwardSign > 0 ? 0 : forwardSign == 0 ? 1 : 2;
    const unsigned side = sideSign < 0 ? 0 : sideSign == 0 ? 1 : 2;
    return s_codes[forward][side];
}

// The pointer stays in the sink until the next call. A test therefore passes null before its
// connection goes away, or later sends would still use it.
void CharMsgTestSetConn(MsgConn* conn) {
    s_charMsgSink.testConn = conn;
}

// ---- Senders ----

bool CharMsgSendAttribDecrease(uint32_t agent, uint32_t sequence, uint32_t attribute) {
    // The pattern of all the senders: a temporary record is built for one description, each call
    // fills the next field in that description's order, and Send gives the result. Calls out of
    // order would put a value into the wrong field, since agents, sequences and attributes are all
    // plain words. __func__ has to stay in the sender itself; inside a shared helper it would give
    // the helper's name.
    return CCharMsgRecord(CHAR_CLI_ATTRIB_DECREASE_CMDS)
        .Word(agent)
        .Word(sequence)
        .Word(attribute)
        .Send(__func__);
}

bool CharMsgSendAttribIncrease(uint32_t agent, uint32_t sequence, uint32_t attribute) {
    // The same three fields as the decrease. The direction of the change travels in the message id
    // alone, so naming the wrong description here would still build a well-formed message.
    return CCharMsgRecord(CHAR_CLI_ATTRIB_INCREASE_CMDS)
        .Word(agent)
        .Word(sequence)
        .Word(attribute)
        .Send(__func__);
}

bool CharMsgSendAttribSet(uint32_t agent, unsigned attributeCount, const uint32_t* attributes,
                          unsigned valueCount, const uint32_t* values) {
    // Each List call covers two entries of the description, the count and its values. The two
    // lists are bounded separately: 16 attributes with 17 values fail on the second list, and then
    // nothing is sent.
    return CCharMsgRecord(CHAR_CLI_ATTRIB_SET_CMDS)
        .Word(agent)
        .List(attributeCount, attributes)
        .List(valueCount, values)
        .Send(__func__);
}

bool CharMsgSendChallengeCommand(uint32_t challenge) {
    return CCharMsgRecord(CHAR_CLI_CHALLENGE_COMMAND_CMDS).Word(challenge).Send(__func__);
}

bool CharMsgSendChallengeRequest(uint32_t challenge) {
    return CCharMsgRecord(CHAR_CLI_CHALLENGE_REQUEST_CMDS).Word(challenge).Send(__func__);
}

bool CharMsgSendChallengeClear() {
    // The description is the id alone, so Send follows the constructor directly.
    return CCharMsgRecord(CHAR_CLI_CHALLENGE_CLEAR_CMDS).Send(__func__);
}

bool CharMsgSendChallengeSelect(uint32_t challenge, uint8_t noMarker) {
    return CCharMsgRecord(CHAR_CLI_CHALLENGE_SELECT_CMDS).Word(challenge).Word(noMarker).Send(__func__);
}

bool CharMsgSendAiModeSet(uint32_t agent, uint32_t mode) {
    return CCharMsgRecord(CHAR_CLI_AI_MODE_SET_CMDS).Word(agent).Word(mode).Send(__func__);
}

bool CharMsgSendAiTargetSet(uint32_t agent, uint32_t target) {
    return CCharMsgRecord(CHAR_CLI_AI_TARGET_SET_CMDS).Word(agent).Word(target).Send(__func__);
}

bool CharMsgSendAiTargetClear(uint32_t agent) {
    return CCharMsgRecord(CHAR_CLI_AI_TARGET_CLEAR_CMDS).Word(agent).Send(__func__);
}

bool CharMsgSendMsg24(uint32_t value) {
    return CCharMsgRecord(CHAR_CLI_MSG_24_CMDS).Word(value).Send(__func__);
}

bool CharMsgSendSkillHotKeyUse(uint32_t agent, uint32_t hotKey) {
    return CCharMsgRecord(CHAR_CLI_SKILL_HOTKEY_USE_CMDS).Word(agent).Word(hotKey).Send(__func__);
}

bool CharMsgSendAiFlagAgent(uint32_t agent, MathVec2 position, uint32_t plane) {
    // Pair covers one command but two words of the record, x then y. The plane is therefore the
    // fourth word after the id: agent, x, y, plane.
    return CCharMsgRecord(CHAR_CLI_AI_FLAG_AGENT_CMDS).Word(agent).Pair(position).Word(plane).Send(__func__);
}

bool CharMsgSendAiFlagAll(MathVec2 position, uint32_t plane) {
    return CCharMsgRecord(CHAR_CLI_AI_FLAG_ALL_CMDS).Pair(position).Word(plane).Send(__func__);
}

bool CharMsgSendSkillBarUse(uint32_t agent, uint32_t skill, uint32_t skillData, uint32_t target) {
    // The target goes through Word like the skill number, though its command is the agent kind, as
    // both kinds fill one word. The agent leads here; messages 39 and 70 carry no agent of their
    // own and end with a call byte instead.
    return CCharMsgRecord(CHAR_CLI_SKILL_BAR_USE_CMDS)
        .Word(agent)
        .Word(skill)
        .Word(skillData)
        .Word(target)
        .Send(__func__);
}

bool CharMsgSendSkillBarCancel(uint32_t agent, uint32_t skill, uint32_t skillData) {
    return CCharMsgRecord(CHAR_CLI_SKILL_BAR_CANCEL_CMDS)
        .Word(agent)
        .Word(skill)
        .Word(skillData)
        .Send(__func__);
}

bool CharMsgSendHeroAdd(uint16_t hero) {
    // The 16-bit parameter matches the U16 command, so a wider number is already cut at the call,
    // before the record sees it.
    return CCharMsgRecord(CHAR_CLI_HERO_ADD_CMDS).Word(hero).Send(__func__);
}

bool CharMsgSendHeroKick(uint16_t hero) {
    return CCharMsgRecord(CHAR_CLI_HERO_KICK_CMDS).Word(hero).Send(__func__);
}

bool CharMsgSendPrefFlag(uint8_t value) {
    return CCharMsgRecord(CHAR_CLI_PREF_FLAG_CMDS).Word(value).Send(__func__);
}

bool CharMsgSendEffectCallTarget(uint32_t agent, uint32_t value) {
    return CCharMsgRecord(CHAR_CLI_EFFECT_CALL_TARGET_CMDS).Word(agent).Word(value).Send(__func__);
}

bool CharMsgSendEffectCall(uint32_t agent, uint32_t skill) {
    return CCharMsgRecord(CHAR_CLI_EFFECT_CALL_CMDS).Word(agent).Word(skill).Send(__func__);
}

bool CharMsgSendTeamCall(uint8_t callKind, uint32_t target) {
    // The call kind comes first and the target second, the reverse of the target actions, which
    // put the target before their call byte.
    return CCharMsgRecord(CHAR_CLI_TEAM_CALL_CMDS).Word(callKind).Word(target).Send(__func__);
}

bool CharMsgSendSkillCall(uint32_t agent, uint32_t value) {
    return CCharMsgRecord(CHAR_CLI_SKILL_CALL_CMDS).Word(agent).Word(value).Send(__func__);
}

bool CharMsgSendWeaponSetCall(uint32_t agent, uint32_t item1, uint32_t item2) {
    return CCharMsgRecord(CHAR_CLI_WEAPON_SET_CALL_CMDS).Word(agent).Word(item1).Word(item2).Send(__func__);
}

bool CharMsgSendTargetAction0(uint32_t target, uint8_t call) {
    return CCharMsgRecord(CHAR_CLI_TARGET_ACTION_0_CMDS).Word(target).Word(call).Send(__func__);
}

bool CharMsgSendSkillUseType14(uint32_t skill, uint32_t skillData, uint32_t target, uint8_t call) {
    // Field for field the same chain as CharMsgSendSkillUse under another id.
    // CharMsgSendSkillUseOfType relies on this to pass one set of arguments to either of them.
    return CCharMsgRecord(CHAR_CLI_SKILL_USE_TYPE14_CMDS)
        .Word(skill)
        .Word(skillData)
        .Word(target)
        .Word(call)
        .Send(__func__);
}

bool CharMsgSendMsg40() {
    return CCharMsgRecord(CHAR_CLI_MSG_40_CMDS).Send(__func__);
}

bool CharMsgSendEffectDrop(uint32_t effect) {
    return CCharMsgRecord(CHAR_CLI_EFFECT_DROP_CMDS).Word(effect).Send(__func__);
}

bool CharMsgSendMsg42(uint32_t value) {
    return CCharMsgRecord(CHAR_CLI_MSG_42_CMDS).Word(value).Send(__func__);
}

bool CharMsgSendCompassDraw(uint32_t value, unsigned knotCount, const uint32_t* knots) {
    // The knots go out as given, already packed into one word each. More than 16 are refused whole
    // and not cut, unlike the skills of CharMsgSendSkillBarLoad.
    return CCharMsgRecord(CHAR_CLI_COMPASS_DRAW_CMDS).Word(value).List(knotCount, knots).Send(__func__);
}

bool CharMsgSendItemUse(uint32_t item, uint8_t value) {
    return CCharMsgRecord(CHAR_CLI_ITEM_USE_CMDS).Word(item).Word(value).Send(__func__);
}

bool CharMsgSendBundleDrop() {
    return CCharMsgRecord(CHAR_CLI_BUNDLE_DROP_CMDS).Send(__func__);
}

bool CharMsgSendItemCommandA(uint32_t value) {
    return CCharMsgRecord(CHAR_CLI_ITEM_COMMAND_A_CMDS).Word(value).Send(__func__);
}

bool CharMsgSendItemApply(uint32_t item) {
    return CCharMsgRecord(CHAR_CLI_ITEM_APPLY_CMDS).Word(item).Send(__func__);
}

bool CharMsgSendItemApplyHero(uint32_t agent, uint32_t item) {
    return CCharMsgRecord(CHAR_CLI_ITEM_APPLY_HERO_CMDS).Word(agent).Word(item).Send(__func__);
}

bool CharMsgSendWeaponSetSelect(uint8_t slot) {
    return CCharMsgRecord(CHAR_CLI_WEAPON_SET_SELECT_CMDS).Word(slot).Send(__func__);
}

bool CharMsgSendTargetInteract(uint32_t target) {
    return CCharMsgRecord(CHAR_CLI_TARGET_INTERACT_CMDS).Word(target).Send(__func__);
}

bool CharMsgSendTransactGuildService(uint32_t selection, uint8_t value, unsigned itemCount,
                                     const uint32_t* items) {
    return CCharMsgRecord(CHAR_CLI_TRANSACT_GUILD_SERVICE_CMDS)
        .Word(selection)
        .Word(value)
        .List(itemCount, items)
        .Send(__func__);
}

bool CharMsgSendTransactGuildFaction(uint32_t value1, uint8_t value2, uint32_t value3) {
    return CCharMsgRecord(CHAR_CLI_TRANSACT_GUILD_FACTION_CMDS)
        .Word(value1)
        .Word(value2)
        .Word(value3)
        .Send(__func__);
}

bool CharMsgSendTransactGuildRegister(uint32_t value, const wchar* name, const wchar* tag) {
    // The limits come from the description's next command, 32 and then 6, not from the Text calls.
    // Swapping the two calls would therefore refuse every name longer than 5 characters.
    return CCharMsgRecord(CHAR_CLI_TRANSACT_GUILD_REGISTER_CMDS)
        .Word(value)
        .Text(name)
        .Text(tag)
        .Send(__func__);
}

bool CharMsgSendMsg55(uint32_t value, unsigned count, const uint32_t* values) {
    return CCharMsgRecord(CHAR_CLI_MSG_55_CMDS).Word(value).List(count, values).Send(__func__);
}

bool CharMsgSendTransactGuildTabard(uint32_t value, uint8_t tabard1, uint8_t tabard2, uint8_t tabard3,
                                    uint8_t tabard4, uint8_t tabard5, uint16_t tabard6, uint8_t tabard7) {
    return CCharMsgRecord(CHAR_CLI_TRANSACT_GUILD_TABARD_CMDS)
        .Word(value)
        .Word(tabard1)
        .Word(tabard2)
        .Word(tabard3)
        .Word(tabard4)
        .Word(tabard5)
        .Word(tabard6)
        .Word(tabard7)
        .Send(__func__);
}

bool CharMsgSendTargetAction2(uint32_t target, uint8_t call) {
    return CCharMsgRecord(CHAR_CLI_TARGET_ACTION_2_CMDS).Word(target).Word(call).Send(__func__);
}

bool CharMsgSendMsg58(uint32_t value, unsigned count, const uint32_t* values) {
    return CCharMsgRecord(CHAR_CLI_MSG_58_CMDS).Word(value).List(count, values).Send(__func__);
}

bool CharMsgSendVendorOpen(uint32_t value) {
    return CCharMsgRecord(CHAR_CLI_VENDOR_OPEN_CMDS).Word(value).Send(__func__);
}

bool CharMsgSendSkillUnequip(uint32_t skill) {
    return CCharMsgRecord(CHAR_CLI_SKILL_UNEQUIP_CMDS).Word(skill).Send(__func__);
}

bool CharMsgSendMoveDirection(MathVec2 position, uint32_t plane, MathVec2 direction, uint32_t directionCode) {
    // The words after the id are position x, y, plane, direction x, y, code. Both vectors have the
    // same type and the same command, so nothing but the order here keeps them apart.
    return CCharMsgRecord(CHAR_CLI_MOVE_DIRECTION_CMDS)
        .Pair(position)
        .Word(plane)
        .Pair(direction)
        .Word(directionCode)
        .Send(__func__);
}

bool CharMsgSendMoveTo(MathVec2 position, uint32_t plane) {
    return CCharMsgRecord(CHAR_CLI_MOVE_TO_CMDS).Pair(position).Word(plane).Send(__func__);
}

bool CharMsgSendTargetAction3(uint32_t target, uint8_t call) {
    return CCharMsgRecord(CHAR_CLI_TARGET_ACTION_3_CMDS).Word(target).Word(call).Send(__func__);
}

bool CharMsgSendFacing(float angle, float turn) {
    // Float keeps the value's bits, which is what lets an infinite angle through: 1.0 goes out as
    // 0x3F800000 and positive infinity as 0x7F800000. A conversion to an integer would lose the
    // fraction and has no defined result for infinity.
    return CCharMsgRecord(CHAR_CLI_FACING_CMDS).Float(angle).Float(turn).Send(__func__);
}

bool CharMsgSendSecondaryProfessionSet(uint32_t agent, uint8_t profession) {
    return CCharMsgRecord(CHAR_CLI_SECONDARY_PROFESSION_SET_CMDS).Word(agent).Word(profession).Send(__func__);
}

bool CharMsgSendAgentClick(uint32_t agent) {
    return CCharMsgRecord(CHAR_CLI_AGENT_CLICK_CMDS).Word(agent).Send(__func__);
}

bool CharMsgSendMapCommand(uint8_t value) {
    return CCharMsgRecord(CHAR_CLI_MAP_COMMAND_CMDS).Word(value).Send(__func__);
}

bool CharMsgSendAgentClickView(uint32_t value) {
    return CCharMsgRecord(CHAR_CLI_AGENT_CLICK_VIEW_CMDS).Word(value).Send(__func__);
}

bool CharMsgSendPrefs(unsigned bytes, const void* data) {
    // The block is a list of single bytes, so its size in bytes is also the list's count: 256 is
    // accepted, 257 refused.
    return CCharMsgRecord(CHAR_CLI_PREFS_CMDS).List(bytes, data).Send(__func__);
}

bool CharMsgSendSkillUse(uint32_t skill, uint32_t skillData, uint32_t target, uint8_t call) {
    return CCharMsgRecord(CHAR_CLI_SKILL_USE_CMDS)
        .Word(skill)
        .Word(skillData)
        .Word(target)
        .Word(call)
        .Send(__func__);
}

bool CharMsgSendPositionReport(MathVec2 position, uint32_t plane) {
    return CCharMsgRecord(CHAR_CLI_POSITION_REPORT_CMDS).Pair(position).Word(plane).Send(__func__);
}

bool CharMsgSendMapClick(MathVec2 position, uint32_t plane) {
    return CCharMsgRecord(CHAR_CLI_MAP_CLICK_CMDS).Pair(position).Word(plane).Send(__func__);
}

bool CharMsgSendTradeRequest(uint32_t agent) {
    return CCharMsgRecord(CHAR_CLI_TRADE_REQUEST_CMDS).Word(agent).Send(__func__);
}

bool CharMsgSendTransact(uint8_t service, uint32_t goldGiven, unsigned giveCount, const uint32_t* itemsGiven,
                         uint32_t goldReceived, unsigned receiveCount, const uint32_t* itemsReceived) {
    return CCharMsgRecord(CHAR_CLI_TRANSACT_CMDS)
        .Word(service)
        .Word(goldGiven)
        .List(giveCount, itemsGiven)
        .Word(goldReceived)
        .List(receiveCount, itemsReceived)
        .Send(__func__);
}

bool CharMsgSendTradeQuoteCancel(uint8_t service) {
    return CCharMsgRecord(CHAR_CLI_TRADE_QUOTE_CANCEL_CMDS).Word(service).Send(__func__);
}

bool CharMsgSendTradeQuoteRequest(uint8_t service, uint8_t flag, uint32_t value1, unsigned itemCount1,
                                  const uint32_t* items1, uint32_t value2, unsigned itemCount2,
                                  const uint32_t* items2) {
    return CCharMsgRecord(CHAR_CLI_TRADE_QUOTE_REQUEST_CMDS)
        .Word(service)
        .Word(flag)
        .Word(value1)
        .List(itemCount1, items1)
        .Word(value2)
        .List(itemCount2, items2)
        .Send(__func__);
}

bool CharMsgSendTransactQuantities(uint8_t service, uint32_t goldGiven, unsigned giveCount,
                                   const uint32_t* itemsGiven, unsigned giveQuantityCount,
                                   const uint8_t* quantitiesGiven, uint32_t goldReceived,
                                   unsigned receiveCount, const uint32_t* itemsReceived,
                                   unsigned receiveQuantityCount, const uint8_t* quantitiesReceived) {
    // Items and quantities have separate counts because the message carries a count for each list.
    // CharMsgSendTransaction passes the same number for both, so that each item has its quantity.
    return CCharMsgRecord(CHAR_CLI_TRANSACT_QUANTITIES_CMDS)
        .Word(service)
        .Word(goldGiven)
        .List(giveCount, itemsGiven)
        .List(giveQuantityCount, quantitiesGiven)
        .Word(goldReceived)
        .List(receiveCount, itemsReceived)
        .List(receiveQuantityCount, quantitiesReceived)
        .Send(__func__);
}

bool CharMsgSendAccountNameSet(uint8_t value, const wchar* name) {
    return CCharMsgRecord(CHAR_CLI_ACCOUNT_NAME_SET_CMDS).Word(value).Text(name).Send(__func__);
}

bool CharMsgSendItemMove(uint8_t value1, uint16_t quantity, uint8_t value2) {
    return CCharMsgRecord(CHAR_CLI_ITEM_MOVE_CMDS).Word(value1).Word(quantity).Word(value2).Send(__func__);
}

bool CharMsgSendItemMoveHero(uint32_t agent, uint8_t value1, uint16_t quantity, uint8_t value2) {
    return CCharMsgRecord(CHAR_CLI_ITEM_MOVE_HERO_CMDS)
        .Word(agent)
        .Word(value1)
        .Word(quantity)
        .Word(value2)
        .Send(__func__);
}

bool CharMsgSendTargetAction5(uint32_t target, uint8_t call) {
    return CCharMsgRecord(CHAR_CLI_TARGET_ACTION_5_CMDS).Word(target).Word(call).Send(__func__);
}

bool CharMsgSendAgentCommand(uint32_t agent, uint32_t value) {
    return CCharMsgRecord(CHAR_CLI_AGENT_COMMAND_CMDS).Word(agent).Word(value).Send(__func__);
}

bool CharMsgSendNpcDialogue(uint32_t value) {
    return CCharMsgRecord(CHAR_CLI_NPC_DIALOGUE_CMDS).Word(value).Send(__func__);
}

bool CharMsgSendMsg84(uint32_t value1, uint32_t value2, uint8_t byte1, uint8_t byte2, uint8_t byte3,
                      uint8_t byte4, uint8_t byte5) {
    return CCharMsgRecord(CHAR_CLI_MSG_84_CMDS)
        .Word(value1)
        .Word(value2)
        .Word(byte1)
        .Word(byte2)
        .Word(byte3)
        .Word(byte4)
        .Word(byte5)
        .Send(__func__);
}

bool CharMsgSendHairStyle(uint32_t value) {
    return CCharMsgRecord(CHAR_CLI_HAIR_STYLE_CMDS).Word(value).Send(__func__);
}

bool CharMsgSendHeroCommand(uint16_t hero, uint32_t value) {
    return CCharMsgRecord(CHAR_CLI_HERO_COMMAND_CMDS).Word(hero).Word(value).Send(__func__);
}

bool CharMsgSendVisibilitySet(uint32_t set, uint32_t mask) {
    return CCharMsgRecord(CHAR_CLI_VISIBILITY_SET_CMDS).Word(set).Word(mask).Send(__func__);
}

bool CharMsgSendTitleSet(uint32_t title) {
    return CCharMsgRecord(CHAR_CLI_TITLE_SET_CMDS).Word(title).Send(__func__);
}

bool CharMsgSendTitleClear() {
    return CCharMsgRecord(CHAR_CLI_TITLE_CLEAR_CMDS).Send(__func__);
}

bool CharMsgSendCaptureCancel() {
    return CCharMsgRecord(CHAR_CLI_CAPTURE_CANCEL_CMDS).Send(__func__);
}

bool CharMsgSendCaptureSelect(uint32_t skill) {
    return CCharMsgRecord(CHAR_CLI_CAPTURE_SELECT_CMDS).Word(skill).Send(__func__);
}

bool CharMsgSendSkillBarSet(uint32_t agent, uint32_t hotKey, uint32_t skill, uint32_t skillData) {
    // The hot key stands before the skill here but after the skill data in
    // CharMsgSendSkillBarMove. All are plain words, so mixing up the two orders would compile and
    // send.
    return CCharMsgRecord(CHAR_CLI_SKILL_BAR_SET_CMDS)
        .Word(agent)
        .Word(hotKey)
        .Word(skill)
        .Word(skillData)
        .Send(__func__);
}

bool CharMsgSendSkillBarLoad(uint32_t agent, unsigned skillCount, const uint32_t* skills) {
    // Why cut and not refused: the bar has 8 hot keys and takes the list's first 8 whatever the list holds.
    const unsigned kept = skillCount < CHAR_MSG_SKILL_BAR_KEYS ? skillCount : CHAR_MSG_SKILL_BAR_KEYS;
    // Skills past the cut are not handed over at all: 10 skills go out as a count of 8, while 3
    // stay 3 and 0 stays 0.
    return CCharMsgRecord(CHAR_CLI_SKILL_BAR_LOAD_CMDS).Word(agent).List(kept, skills).Send(__func__);
}

bool CharMsgSendSkillBarSwap(uint32_t agent, uint32_t skill1, uint32_t skillData1, uint32_t skill2,
                             uint32_t skillData2) {
    return CCharMsgRecord(CHAR_CLI_SKILL_BAR_SWAP_CMDS)
        .Word(agent)
        .Word(skill1)
        .Word(skillData1)
        .Word(skill2)
        .Word(skillData2)
        .Send(__func__);
}

bool CharMsgSendSkillBarMove(uint32_t agent, uint32_t skill, uint32_t skillData, uint32_t hotKey) {
    return CCharMsgRecord(CHAR_CLI_SKILL_BAR_MOVE_CMDS)
        .Word(agent)
        .Word(skill)
        .Word(skillData)
        .Word(hotKey)
        .Send(__func__);
}

bool CharMsgSendCreateCommand(uint8_t value1, uint8_t value2) {
    return CCharMsgRecord(CHAR_CLI_CREATE_COMMAND_CMDS).Word(value1).Word(value2).Send(__func__);
}

bool CharMsgSendMsg97(const wchar* text) {
    return CCharMsgRecord(CHAR_CLI_MSG_97_CMDS).Text(text).Send(__func__);
}

bool CharMsgSendMsg98(const wchar* text, uint8_t value) {
    return CCharMsgRecord(CHAR_CLI_MSG_98_CMDS).Text(text).Word(value).Send(__func__);
}

bool CharMsgSendVote(const wchar* name, uint8_t vote) {
    return CCharMsgRecord(CHAR_CLI_VOTE_CMDS).Text(name).Word(vote).Send(__func__);
}

bool CharMsgSendSelectReport(uint32_t agent1, uint32_t agent2) {
    return CCharMsgRecord(CHAR_CLI_SELECT_REPORT_CMDS).Word(agent1).Word(agent2).Send(__func__);
}

// ---- Requests that choose their message ----

bool CharMsgSendSkillUseOfType(uint32_t skillType, uint32_t skill, uint32_t skillData, uint32_t target,
                               uint8_t call) {
    if (skillType == CHAR_MSG_SKILL_TYPE_14) return CharMsgSendSkillUseType14(skill, skillData, target, call);
    return CharMsgSendSkillUse(skill, skillData, target, call);
}

bool CharMsgSendTransaction(uint8_t service, uint32_t goldGiven, unsigned giveCount,
                            const uint32_t* itemsGiven, const uint8_t* quantitiesGiven, uint32_t goldReceived,
                            unsigned receiveCount, const uint32_t* itemsReceived,
                            const uint8_t* quantitiesReceived) {
    // Message 74 has no room for quantities, so it serves only when both pointers are null. The
    // pointers decide and not the counts: a side with 0 items but a non-null quantity pointer
    // still selects message 77.
    if (!quantitiesGiven && !quantitiesReceived)
        return CharMsgSendTransact(service, goldGiven, giveCount, itemsGiven, goldReceived, receiveCount,
                                   itemsReceived);
    // Why as many ones as the field holds: a side past its field is refused by the record, never read here.
    uint8_t ones[CHAR_MSG_TRANSACT_ITEMS];
    // One array is enough for both sides, since at this point at least one side has quantities of
    // its own. memset can write the ones because the values are single bytes.
    memset(ones, 1, sizeof(ones));
    // With 2 items given in quantities 3 and 5, and 1 item received with a null pointer, message
    // 77 carries two items with 3 and 5, then one item with 1. Passing each item count twice keeps
    // one quantity per item.
    return CharMsgSendTransactQuantities(service, goldGiven, giveCount, itemsGiven, giveCount,
                                         quantitiesGiven ? quantitiesGiven : ones, goldReceived, receiveCount,
                                         itemsReceived, receiveCount,
                                         quantitiesReceived ? quantitiesReceived : ones);
}

bool CharMsgSendSkillBarExchange(uint32_t agent, uint32_t hotKey1, uint32_t skill1, uint32_t skillData1,
                                 uint32_t hotKey2, uint32_t skill2, uint32_t skillData2) {
    // This test has to come first: the next one also holds when both skills are set and would send
    // a move. The swap names the two skills and no hot keys, so hotKey1 and hotKey2 are unused on
    // this path.
    if (skill1 && skill2) return CharMsgSendSkillBarSwap(agent, skill1, skillData1, skill2, skillData2);
    // The skill goes to the other side's hot key: with skill 40 on hot key 2 and hot key 5 empty,
    // the message carries 40 and hot key 5.
    if (skill1) return CharMsgSendSkillBarMove(agent, skill1, skillData1, hotKey2);
    // The mirrored case: hot key 1 is the empty one, so skill 2 moves there.
    if (skill2) return CharMsgSendSkillBarMove(agent, skill2, skillData2, hotKey1);
    // No record is built for two empty hot keys. To the caller this false looks the same as a send
    // that failed.
    return false;
}
