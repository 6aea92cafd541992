// CharMsgRecv48.cpp: the handlers of the server's character messages 48 to 111: the account name,
// attributes, buffs, quests, non-player classes, players, the dialogue texts collected in pieces, equipment,
// and the values handed straight on to the interface or to the stores that keep them.
#include "Vq/Char/CharMsgRecv.h"

#include "Base/Rtl/Log.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Char/CharData.h"
#include "Vq/Char/CharMsgUi.h"
#include "Vq/Char/Cli/ChCliAttrib.h"
#include "Vq/Char/Cli/ChCliBuff.h"
#include "Vq/Char/Cli/ChCliHero.h"
#include "Vq/Char/Cli/ChCliLocal.h"
#include "Vq/Char/Cli/ChCliModules.h"
#include "Vq/Char/Cli/ChCliQuest.h"
#include "Vq/Char/Cli/ChCliSkill.h"
#include "Vq/Char/Cli/ChCliValues.h"

namespace {

// The appearance slot that holds a player's primary profession.
constexpr unsigned RECV48_APPEARANCE_PRIMARY = 3;

// Texts the interface reads as absent when the server sent them empty.
const wchar* Recv48NullWhenEmpty(const wchar* text) {
    // The first character is read straight away, so the pointer itself must not be null. L"" gives
    // nullptr, while any other text comes back as the same pointer, not a copy, and lives no
    // longer than what it was taken from.
    return *text ? text : nullptr;
}

// Reads from wherever the caller's reader stands and leaves it just past the values. The create
// message must therefore take its name first, while the update message, which has no name, starts
// here at once.
void Recv48AcctValues(CCharMsgFields* f, uint32_t values[CHAR_ACCT_VALUES]) {
    for (unsigned i = 0; i < CHAR_ACCT_VALUES; ++i) values[i] = f->Word();
}

// A marker as the quests keep it: {x, y, plane, 0}.
CharQuestMarker Recv48Marker(CCharMsgFields* f) {
    // The pair is read in its own statement because it fills two members of the marker, and it
    // comes before the plane in the message.
    const MathVec2 at = f->Pair();
    // Members of a braced list are evaluated left to right, so the one read left here takes the
    // plane. The caller's reader then stands on the field after the marker.
    return {at.x, at.y, f->Word(), 0};
}

// The pointer is fetched anew from the context for each message and is not kept by the handlers;
// the context's owner keeps the state.
ChCliAttribState* Recv48Attribs() {
    return CharCliGetContext()->attribState;
}

// The coded text messages 93 collected (null when none came), taken for a dialogue message whatever becomes
// of it; false when the collected text is no valid coded string (logged), and the message is dropped.
bool Recv48TakeCodedText(const wchar** text) {
    // This array is shared by all dialogue messages and belongs to the context. Pieces gathered
    // there go to whichever dialogue message comes next, so a handler that skipped this call would
    // leave its text to the following one.
    TArray<wchar>* collected = &CharCliGetContext()->codedText;
    // The count is sampled before the take, because a null result alone cannot tell "nothing was
    // collected" from "what was collected is invalid".
    const bool any = collected->Count() != 0;
    *text = CharCliCodedTextTake(collected);
    // Three outcomes: nothing collected gives true with *text null, and the message goes on
    // without a coded text; a valid text gives true with the pointer set; pieces that did not make
    // a valid string give false.
    return !any || *text;
}

// Why: a player id of a dialogue text indexes the player table; one with class bits names no player.
bool Recv48PlayerValid(const char* handler, uint32_t player) {
    // One bit shared with the mask is enough to refuse the id. This checks only the class bits,
    // not whether such a player exists in the table.
    if (!(player & CHAR_CLASS_BASE_MASK)) return true;
    LogMsg(LOG_ERROR, "%s: player id 0x%x has class bits; dropped", handler, player);
    return false;
}

// Creates the account record from a name and its values. Like the other handlers here, it returns
// 1 on every path, even where a message is dropped, so the result does not tell whether anything
// was stored.
int CharMsgRecvAccountDataCreate(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_ACCOUNT_DATA_CREATE_CMDS);
    const wchar* name = f.Text();
    uint32_t values[CHAR_ACCT_VALUES];
    // Must follow the read of the name: the reader takes no field index, so the order of the calls
    // alone decides which field each one gets.
    Recv48AcctValues(&f, values);
    CharCliAcctNameSet(name, values);
    return 1;
}

// Changes the name alone; the values are the business of CharMsgRecvAccountDataSet.
int CharMsgRecvAccountNameSet(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_ACCOUNT_NAME_SET_CMDS);
    CharCliAcctNameRename(f.Text());
    return 1;
}

// Counterpart of the create message without a name: the same block of values, read from the first
// field on.
int CharMsgRecvAccountDataSet(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_ACCOUNT_DATA_SET_CMDS);
    uint32_t values[CHAR_ACCT_VALUES];
    Recv48AcctValues(&f, values);
    CharCliAcctNameUpdate(values);
    return 1;
}

int CharMsgRecvHeadline(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_HEADLINE_CMDS);
    // The record lives on this stack frame and its text is the message's, so a window that needs
    // either after the broadcast must copy it.
    const CharUiText record = {f.Text()};
    CharCliBroadcast(CHAR_UI_HEADLINE, &record);
    return 1;
}

int CharMsgRecvPartyValue(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_PARTY_VALUE_CMDS);
    // Fields are read into locals one statement at a time, because C++ does not fix the order in
    // which function arguments are evaluated: two f.Word() calls in one argument list could swap
    // the fields. Only the last read may stand inside the call. The handlers below keep to the
    // same rule.
    const uint32_t member = f.Word();
    CharCliModPartySetMemberTarget(member, f.Word());
    return 1;
}

int CharMsgRecvAgentViewValues(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_AGENT_VIEW_VALUES_CMDS);
    const uint32_t agent = f.Word();
    // Read with Float, not Word, and passed on unscaled together with the second float that
    // follows it.
    const float interval = f.Float();
    AvCharSetAttackSpeed(agent, interval, f.Float());
    return 1;
}

// The attribute handlers from here to CharMsgRecvAttribSet share one shape: the agent comes first
// and the rest goes to the attribute state, which does the work. Nothing is checked or kept at
// this level.
int CharMsgRecvAttribReply(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_ATTRIB_REPLY_CMDS);
    const uint32_t agent = f.Word();
    ChCliAttribOnAnswer(Recv48Attribs(), agent, f.Word());
    return 1;
}

int CharMsgRecvAttribCreate(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_ATTRIB_CREATE_CMDS);
    const uint32_t agent = f.Word();
    const uint32_t points = f.Word();
    ChCliAttribOnCreate(Recv48Attribs(), agent, points, f.Word());
    return 1;
}

int CharMsgRecvAttribPoints(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_ATTRIB_POINTS_CMDS);
    const uint32_t agent = f.Word();
    ChCliAttribOnSetPoints(Recv48Attribs(), agent, f.Word());
    return 1;
}

int CharMsgRecvAttribTotal(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_ATTRIB_TOTAL_CMDS);
    const uint32_t agent = f.Word();
    ChCliAttribOnSetTotal(Recv48Attribs(), agent, f.Word());
    return 1;
}

int CharMsgRecvAttribSetAll(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_ATTRIB_SET_ALL_CMDS);
    const uint32_t agent = f.Word();
    const uint32_t* values;
    // Words returns the count and sets the pointer through its argument. It has to be a statement
    // of its own: placed inside the call below, values might be passed before it was set.
    const unsigned count = f.Words(&values);
    ChCliAttribOnSetAll(Recv48Attribs(), agent, count, values);
    return 1;
}

// Changes one attribute, where CharMsgRecvAttribSetAll hands over a whole list. The last word goes
// along with the rank.
int CharMsgRecvAttribSet(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_ATTRIB_SET_CMDS);
    const uint32_t agent = f.Word();
    const uint32_t attribute = f.Word();
    const uint32_t rank = f.Word();
    ChCliAttribOnSetOne(Recv48Attribs(), agent, attribute, rank, f.Word());
    return 1;
}

int CharMsgRecvPlayerFlags(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_PLAYER_FLAGS_CMDS);
    const uint32_t player = f.Word();
    const uint32_t set = f.Word();
    // Two words travel together after the player, and both are passed on as they came; how they
    // combine with the flags already held is decided by the receiver.
    CharCliPlayerSetFlags(player, set, f.Word());
    return 1;
}

int CharMsgRecvNotice(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_NOTICE_CMDS);
    // The coded text comes first in the message and the other text second. Each is turned to null
    // on its own, so a notice may carry either, both or neither.
    const wchar* codedText = Recv48NullWhenEmpty(f.Text());
    const wchar* text = Recv48NullWhenEmpty(f.Text());
    const uint32_t byte = f.Word();
    // The -1.0f is the record's constant and not a field of the message; the remaining read takes
    // the field after the byte and becomes the colour.
    const CharUiNotice record = {codedText, text, byte, -1.0f, f.Word()};
    CharCliBroadcast(CHAR_UI_NOTICE, &record);
    return 1;
}

int CharMsgRecvAgentForget(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_AGENT_FORGET_CMDS);
    CharCliAgentRemove(f.Word());
    return 1;
}

// The first word is the target and the second the agent. CharMsgRecvBuffTargetAdd starts with the
// agent and names the source second, so the two handlers must not be merged on the strength of
// their equal field counts.
int CharMsgRecvBuffSourceAdd(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_BUFF_SOURCE_ADD_CMDS);
    const uint32_t target = f.Word();
    const uint32_t agent = f.Word();
    const uint32_t skill = f.Word();
    const uint32_t value = f.Word();
    CharCliBuffSourceAdd(target, agent, skill, value, f.Word());
    return 1;
}

// The last word alone, with the agent, identifies what is removed; no skill or target is sent.
int CharMsgRecvBuffSourceRemove(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_BUFF_SOURCE_REMOVE_CMDS);
    const uint32_t agent = f.Word();
    CharCliBuffSourceRemove(agent, f.Word());
    return 1;
}

int CharMsgRecvBuffTargetAdd(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_BUFF_TARGET_ADD_CMDS);
    const uint32_t agent = f.Word();
    const uint32_t source = f.Word();
    const uint32_t skill = f.Word();
    const uint32_t value = f.Word();
    CharCliBuffTargetAdd(agent, source, skill, value, f.Word());
    return 1;
}

// Unlike CharMsgRecvBuffTargetAdd this message names no source, and it ends in a float that must
// be read with Float.
int CharMsgRecvBuffTargetAddTimed(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_BUFF_TARGET_ADD_TIMED_CMDS);
    const uint32_t agent = f.Word();
    const uint32_t skill = f.Word();
    const uint32_t value = f.Word();
    const uint32_t buffId = f.Word();
    CharCliBuffTargetAddTimed(agent, skill, value, buffId, f.Float());
    return 1;
}

// Carries the buff id and a new float but no skill, so the receiver has to find the buff from what
// an earlier message stored.
int CharMsgRecvBuffTargetExtend(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_BUFF_TARGET_EXTEND_CMDS);
    const uint32_t agent = f.Word();
    const uint32_t value = f.Word();
    const uint32_t buffId = f.Word();
    CharCliBuffTargetExtendTimed(agent, value, buffId, f.Float());
    return 1;
}

int CharMsgRecvBuffTargetRemove(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_BUFF_TARGET_REMOVE_CMDS);
    const uint32_t agent = f.Word();
    CharCliBuffTargetRemove(agent, f.Word());
    return 1;
}

int CharMsgRecvUiPair(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_UI_PAIR_CMDS);
    const float x = f.Float();
    // Braces evaluate left to right and x is already a local, so the read here can only give y.
    const CharUiPair record = {x, f.Float()};
    CharCliBroadcast(CHAR_UI_PAIR, &record);
    return 1;
}

int CharMsgRecvUiPairAgent(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_UI_PAIR_AGENT_CMDS);
    const float x = f.Float();
    const float y = f.Float();
    const CharUiPairAgent record = {x, y, f.Word()};
    CharCliBroadcast(CHAR_UI_PAIR_AGENT, &record);
    return 1;
}

int CharMsgRecvUiPairPoint(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_UI_PAIR_POINT_CMDS);
    const float x = f.Float();
    const float y = f.Float();
    const MathVec2 point = f.Pair();
    // The point is read as one pair and split into pointX and pointY; the last read is its plane.
    // The closing 0 fills the record's spare word and does not come from the message.
    const CharUiPairPoint record = {x, y, point.x, point.y, f.Word(), 0};
    CharCliBroadcast(CHAR_UI_PAIR_POINT, &record);
    return 1;
}

int CharMsgRecvAgentViewFlag(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_AGENT_VIEW_FLAG_CMDS);
    const uint32_t agent = f.Word();
    AvCharSetCapeVisible(agent, f.Word());
    return 1;
}

// Adds a quest with its marker. The marker's fields stand between the id and the map, so
// Recv48Marker has to run exactly there; moving it would shift every later field.
int CharMsgRecvChallengeAdd(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_CHALLENGE_ADD_CMDS);
    const uint32_t id = f.Word();
    const CharQuestMarker marker = Recv48Marker(&f);
    const uint32_t map = f.Word();
    const uint32_t flags = f.Word();
    const wchar* name = f.Text();
    const wchar* description = f.Text();
    const wchar* text3 = f.Text();
    CharCliQuestAdd(id, marker, map, flags, name, description, text3, f.Word());
    return 1;
}

int CharMsgRecvChallengeComplete(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_CHALLENGE_COMPLETE_CMDS);
    CharCliQuestComplete(f.Word());
    return 1;
}

int CharMsgRecvChallengeCompletedBits(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_CHALLENGE_COMPLETED_BITS_CMDS);
    const uint32_t* words;
    const unsigned count = f.Words(&words);
    // The count is in 32-bit words while the receiver takes bytes, so 3 words become 12. The cast
    // reads the same memory as bytes without copying it; the order of bytes within a word is the
    // machine's.
    CharCliQuestSetCompleted(count * 4, (const uint8_t*)words);
    return 1;
}

// Replaces both log texts of a quest; CharMsgRecvChallengeDescUpdate replaces the second alone and
// leaves the first.
int CharMsgRecvChallengeDesc(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_CHALLENGE_DESC_CMDS);
    const uint32_t id = f.Word();
    const wchar* logText1 = f.Text();
    CharCliQuestSetLogTexts(id, logText1, f.Text());
    return 1;
}

// Reads the same fields as CharMsgRecvChallengeMarker and CharMsgRecvChallengeActivate. Only the
// function called at the end differs, so a change in the marker's layout belongs in Recv48Marker,
// which serves them all.
int CharMsgRecvChallengeMarkerInit(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_CHALLENGE_MARKER_INIT_CMDS);
    const uint32_t id = f.Word();
    const CharQuestMarker marker = Recv48Marker(&f);
    CharCliQuestSetMarkerFlagged(id, marker, f.Word());
    return 1;
}

int CharMsgRecvChallengeNotice(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_CHALLENGE_NOTICE_CMDS);
    const uint32_t a = f.Word();
    const uint32_t b = f.Word();
    CharCliQuestNotify(a, b, f.Word());
    return 1;
}

// The short form of CharMsgRecvChallengeAdd: the same id, flags and three texts, but no marker and
// no map, which is why it needs a receiver of its own.
int CharMsgRecvChallengeAddBrief(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_CHALLENGE_ADD_BRIEF_CMDS);
    const uint32_t id = f.Word();
    const uint32_t flags = f.Word();
    const wchar* name = f.Text();
    const wchar* description = f.Text();
    const wchar* text3 = f.Text();
    CharCliQuestAddNoMarker(id, flags, name, description, text3, f.Word());
    return 1;
}

int CharMsgRecvChallengeMarker(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_CHALLENGE_MARKER_CMDS);
    const uint32_t id = f.Word();
    const CharQuestMarker marker = Recv48Marker(&f);
    CharCliQuestSetMarker(id, marker, f.Word());
    return 1;
}

int CharMsgRecvChallengeRemove(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_CHALLENGE_REMOVE_CMDS);
    CharCliQuestRemove(f.Word());
    return 1;
}

// Makes the quest the active one and gives its marker in the same message, so no separate marker
// message has to come first.
int CharMsgRecvChallengeActivate(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_CHALLENGE_ACTIVATE_CMDS);
    const uint32_t id = f.Word();
    const CharQuestMarker marker = Recv48Marker(&f);
    CharCliQuestSetActive(id, marker, f.Word());
    return 1;
}

int CharMsgRecvChallengeDescUpdate(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_CHALLENGE_DESC_UPDATE_CMDS);
    const uint32_t id = f.Word();
    CharCliQuestSetLogText2(id, f.Text());
    return 1;
}

int CharMsgRecvNpcDefine(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_NPC_DEFINE_CMDS);
    const uint32_t index = f.Word();
    // Six words and two bytes: the eight words of the class's data block in order.
    uint32_t data[CHAR_DATA_WORDS];
    // The loop variable is a reference, so each read lands in the array itself. The number of
    // reads follows CHAR_DATA_WORDS, and the text after the block is reached only when that
    // matches the message.
    for (uint32_t& word : data) word = f.Word();
    CharCliNpcClassSet(index, data, f.Text());
    return 1;
}

// Adds a list of ids to a class addressed by the same kind of index as in CharMsgRecvNpcDefine.
// The pointer goes into the words of the message, with the count beside it.
int CharMsgRecvNpcComposite(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_NPC_COMPOSITE_CMDS);
    const uint32_t index = f.Word();
    const uint32_t* ids;
    const unsigned count = f.Words(&ids);
    CharCliNpcClassSetComposites(index, count, ids);
    return 1;
}

int CharMsgRecvPlayerName(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_PLAYER_NAME_CMDS);
    const uint32_t player = f.Word();
    CharCliPlayerSetName(player, f.Text());
    return 1;
}

int CharMsgRecvPlayerJoin(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_PLAYER_JOIN_CMDS);
    const uint32_t player = f.Word();
    const uint32_t agent = f.Word();
    // Zeroed first because the message fills only some of the words by name; those it does not
    // mention reach the player store as 0 instead of stack contents.
    uint32_t data[CHAR_DATA_WORDS] = {};
    data[CHAR_DATA_APPEARANCE] = f.Word();
    data[CHAR_DATA_SECONDARY] = f.Word();
    data[CHAR_DATA_FLAGS] = f.Word();
    // The primary profession is not sent as a field: it is unpacked from the appearance word, so
    // this line must come after that word has been stored.
    data[CHAR_DATA_PRIMARY] = CharDataAppearanceUnpack(RECV48_APPEARANCE_PRIMARY, data[CHAR_DATA_APPEARANCE]);
    (void)f.Word(); // the server's, unused by the client
    // The discarded read above has to stay: it moves the reader past that field, so that Text
    // finds the name.
    CharCliPlayerSet(player, agent, data, f.Text());
    return 1;
}

int CharMsgRecvPlayerLeave(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_PLAYER_LEAVE_CMDS);
    CharCliPlayerRemove(f.Word());
    return 1;
}

int CharMsgRecvClientFlags(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_CLIENT_FLAGS_CMDS);
    CharCliSetClientFlags(f.Word());
    return 1;
}

// Passes a combo state on only if the message is about the character this client controls. The
// state is set on the target, not on that agent.
int CharMsgRecvControlledEffect(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_CONTROLLED_EFFECT_CMDS);
    const uint32_t agent = f.Word();
    const uint32_t target = f.Word();
    const uint32_t state = f.Word();
    const uint32_t controlled = CharCliAgentGetControlled();
    // The test for 0 matters when nothing is controlled: a message with agent 0 would otherwise
    // compare equal (0 == 0) and change the target's state.
    if (controlled && agent == controlled) AvCharSetComboState(target, state);
    return 1;
}

// Shows nothing by itself. A long text arrives as several of these messages, and the pieces wait
// in the context until one of the four dialogue handlers below takes them.
int CharMsgRecvTextAppend(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_TEXT_APPEND_CMDS);
    CharCliCodedTextAppend(f.Text());
    return 1;
}

int CharMsgRecvTextPlayer(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_TEXT_PLAYER_CMDS);
    const wchar* text;
    // Taken before the player id is read and checked, so a message refused for its id still uses
    // up its pieces and they cannot run into the next speaker's text.
    if (!Recv48TakeCodedText(&text)) return 1;
    const uint32_t player = f.Word();
    // __func__ is passed from here because inside the helper it would name the helper, and the log
    // line could not tell which handler dropped the message.
    if (!Recv48PlayerValid(__func__, player)) return 1;
    CharCliDialogueSpeech(player, f.Word(), text);
    return 1;
}

// Carries a text of its own besides the collected one; both are handed on, and the collected one
// may be null. The id is an agent's, so the player check does not apply.
int CharMsgRecvTextAgent(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_TEXT_AGENT_CMDS);
    const wchar* text;
    if (!Recv48TakeCodedText(&text)) return 1;
    const uint32_t agent = f.Word();
    const uint32_t channel = f.Word();
    CharCliDialogueText(agent, channel, f.Text(), text);
    return 1;
}

// The speaker is given by name, without an agent or player id, so there is no id to check. The
// name comes before the message's own text.
int CharMsgRecvTextNamed(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_TEXT_NAMED_CMDS);
    const wchar* text;
    if (!Recv48TakeCodedText(&text)) return 1;
    const uint32_t channel = f.Word();
    const wchar* name = f.Text();
    CharCliDialogueWhisper(channel, name, f.Text(), text);
    return 1;
}

// Same steps and checks as CharMsgRecvTextPlayer; only the dialogue function that gets the result
// differs.
int CharMsgRecvTextPlayerB(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_TEXT_PLAYER_B_CMDS);
    const wchar* text;
    if (!Recv48TakeCodedText(&text)) return 1;
    const uint32_t player = f.Word();
    if (!Recv48PlayerValid(__func__, player)) return 1;
    CharCliDialoguePlayerText(player, f.Word(), text);
    return 1;
}

// The message does not say whether the agent is a hero or a pet, so both stores are told, and each
// has to cope with an agent it does not hold. The fields sit in locals because both calls need
// them and a second read would move on to the next field.
int CharMsgRecvHeroValueA(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_HERO_VALUE_A_CMDS);
    const uint32_t agent = f.Word();
    const uint32_t value = f.Word();
    CharCliHeroSetAiMode(agent, value);
    CharCliPetSetAiMode(agent, value);
    return 1;
}

// Goes to heroes and pets alike, for the same reason as CharMsgRecvHeroValueA.
int CharMsgRecvHeroValueB(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_HERO_VALUE_B_CMDS);
    const uint32_t agent = f.Word();
    const uint32_t value = f.Word();
    CharCliHeroSetValue99(agent, value);
    CharCliPetSetValue99(agent, value);
    return 1;
}

// Addresses a single hot key of the agent's bar; CharMsgRecvSkillValueB sends one mask for the bar
// instead.
int CharMsgRecvSkillValueA(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_SKILL_VALUE_A_CMDS);
    const uint32_t agent = f.Word();
    const uint32_t hotKey = f.Word();
    CharCliSkillBarSetDisabled(agent, hotKey, f.Word());
    return 1;
}

int CharMsgRecvSkillValueB(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_SKILL_VALUE_B_CMDS);
    const uint32_t agent = f.Word();
    CharCliSkillBarSetDisabledMask(agent, f.Word());
    return 1;
}

// The pair holds x and y and the word after it completes the position, in the same order as in
// CharMsgRecvPoint, which has no agent.
int CharMsgRecvHeroPosition(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_HERO_POSITION_CMDS);
    const uint32_t agent = f.Word();
    const MathVec2 point = f.Pair();
    CharCliHeroMoveToPoint(agent, point, f.Word());
    return 1;
}

int CharMsgRecvPoint(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_POINT_CMDS);
    const MathVec2 point = f.Pair();
    CharCliSetMapPoint(point, f.Word());
    return 1;
}

int CharMsgRecvSkillValueC(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_SKILL_VALUE_C_CMDS);
    const uint32_t agent = f.Word();
    const uint32_t skill = f.Word();
    CharCliSkillBarActivate(agent, skill, f.Word());
    return 1;
}

// Counterpart of CharMsgRecvSkillValueC: it names the agent alone, so the receiver cannot learn
// from it which skill has ended.
int CharMsgRecvSkillValueD(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_SKILL_VALUE_D_CMDS);
    CharCliSkillBarActivateEnd(f.Word());
    return 1;
}

int CharMsgRecvFileWanted(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_FILE_WANTED_CMDS);
    CharCliDownloadRequest(f.Word());
    return 1;
}

int CharMsgRecvUiFifths(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_UI_FIFTHS_CMDS);
    const uint32_t byte = f.Word();
    // The cast and the 5.0f make this a float division: a byte of 7 gives 1.4, where whole numbers
    // would give 1. No upper limit is applied, so anything above 5 exceeds 1.0.
    const CharUiFifths record = {(float)byte / 5.0f, f.Word()};
    CharCliBroadcast(CHAR_UI_FIFTHS, &record);
    return 1;
}

// Reads three words like CharMsgRecvChallengeNotice but goes to the list form of the quest
// notification.
int CharMsgRecvNoticeList(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_NOTICE_LIST_CMDS);
    const uint32_t a = f.Word();
    const uint32_t b = f.Word();
    CharCliQuestNotifyList(a, b, f.Word());
    return 1;
}

int CharMsgRecvEquip2(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_EQUIP_2_CMDS);
    const uint32_t agent = f.Word();
    uint32_t items[2];
    for (uint32_t& item : items) item = f.Word();
    // Starts at slot 0 with a count of 2, so slots 0 and 1 are set and the call names no others.
    // The count must match the size of items.
    CharCliAgentSetEquipment(agent, 0, 2, items);
    return 1;
}

int CharMsgRecvEquipAll(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_EQUIP_ALL_CMDS);
    const uint32_t agent = f.Word();
    // Sized by the constant that is also passed as the count, so the reads, the array and the
    // slots written stay in step.
    uint32_t items[CHAR_EQUIP_PROPS];
    for (uint32_t& item : items) item = f.Word();
    CharCliAgentSetEquipment(agent, 0, CHAR_EQUIP_PROPS, items);
    return 1;
}

// A slot of 9 or more is the receiver's to refuse (logged, dropped).
int CharMsgRecvEquipOne(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_EQUIP_ONE_CMDS);
    const uint32_t agent = f.Word();
    const uint32_t slot = f.Word();
    const uint32_t item = f.Word();
    // One item is passed as an array of length 1 starting at the slot, which lets a single change
    // use the same function as the two messages above.
    CharCliAgentSetEquipment(agent, slot, 1, &item);
    return 1;
}

} // namespace

// Ties each message id to its handler. CharMsgRegister looks every id up among the message
// descriptions, so the order of rows here is free, but an id listed twice or unknown there fails
// an assertion, as does a message left without a handler. A new handler takes effect only once it
// has a row.
const CharMsgRecvRow CHAR_MSG_RECV_48[] = {
    {CHAR_SRV_ACCOUNT_DATA_CREATE, CharMsgRecvAccountDataCreate},
    {CHAR_SRV_ACCOUNT_NAME_SET, CharMsgRecvAccountNameSet},
    {CHAR_SRV_ACCOUNT_DATA_SET, CharMsgRecvAccountDataSet},
    {CHAR_SRV_HEADLINE, CharMsgRecvHeadline},
    {CHAR_SRV_PARTY_VALUE, CharMsgRecvPartyValue},
    {CHAR_SRV_AGENT_VIEW_VALUES, CharMsgRecvAgentViewValues},
    {CHAR_SRV_ATTRIB_REPLY, CharMsgRecvAttribReply},
    {CHAR_SRV_ATTRIB_CREATE, CharMsgRecvAttribCreate},
    {CHAR_SRV_ATTRIB_POINTS, CharMsgRecvAttribPoints},
    {CHAR_SRV_ATTRIB_TOTAL, CharMsgRecvAttribTotal},
    {CHAR_SRV_ATTRIB_SET_ALL, CharMsgRecvAttribSetAll},
    {CHAR_SRV_ATTRIB_SET, CharMsgRecvAttribSet},
    {CHAR_SRV_PLAYER_FLAGS, CharMsgRecvPlayerFlags},
    {CHAR_SRV_NOTICE, CharMsgRecvNotice},
    {CHAR_SRV_AGENT_FORGET, CharMsgRecvAgentForget},
    {CHAR_SRV_BUFF_SOURCE_ADD, CharMsgRecvBuffSourceAdd},
    {CHAR_SRV_BUFF_SOURCE_REMOVE, CharMsgRecvBuffSourceRemove},
    {CHAR_SRV_BUFF_TARGET_ADD, CharMsgRecvBuffTargetAdd},
    {CHAR_SRV_BUFF_TARGET_ADD_TIMED, CharMsgRecvBuffTargetAddTimed},
    {CHAR_SRV_BUFF_TARGET_EXTEND, CharMsgRecvBuffTargetExtend},
    {CHAR_SRV_BUFF_TARGET_REMOVE, CharMsgRecvBuffTargetRemove},
    {CHAR_SRV_UI_PAIR, CharMsgRecvUiPair},
    {CHAR_SRV_UI_PAIR_AGENT, CharMsgRecvUiPairAgent},
    {CHAR_SRV_UI_PAIR_POINT, CharMsgRecvUiPairPoint},
    {CHAR_SRV_AGENT_VIEW_FLAG, CharMsgRecvAgentViewFlag},
    {CHAR_SRV_CHALLENGE_ADD, CharMsgRecvChallengeAdd},
    {CHAR_SRV_CHALLENGE_COMPLETE, CharMsgRecvChallengeComplete},
    {CHAR_SRV_CHALLENGE_COMPLETED_BITS, CharMsgRecvChallengeCompletedBits},
    {CHAR_SRV_CHALLENGE_DESC, CharMsgRecvChallengeDesc},
    {CHAR_SRV_CHALLENGE_MARKER_INIT, CharMsgRecvChallengeMarkerInit},
    {CHAR_SRV_CHALLENGE_NOTICE, CharMsgRecvChallengeNotice},
    {CHAR_SRV_CHALLENGE_ADD_BRIEF, CharMsgRecvChallengeAddBrief},
    {CHAR_SRV_CHALLENGE_MARKER, CharMsgRecvChallengeMarker},
    {CHAR_SRV_CHALLENGE_REMOVE, CharMsgRecvChallengeRemove},
    {CHAR_SRV_CHALLENGE_ACTIVATE, CharMsgRecvChallengeActivate},
    {CHAR_SRV_CHALLENGE_DESC_UPDATE, CharMsgRecvChallengeDescUpdate},
    {CHAR_SRV_NPC_DEFINE, CharMsgRecvNpcDefine},
    {CHAR_SRV_NPC_COMPOSITE, CharMsgRecvNpcComposite},
    {CHAR_SRV_PLAYER_NAME, CharMsgRecvPlayerName},
    {CHAR_SRV_PLAYER_JOIN, CharMsgRecvPlayerJoin},
    {CHAR_SRV_PLAYER_LEAVE, CharMsgRecvPlayerLeave},
    {CHAR_SRV_CLIENT_FLAGS, CharMsgRecvClientFlags},
    {CHAR_SRV_CONTROLLED_EFFECT, CharMsgRecvControlledEffect},
    {CHAR_SRV_TEXT_APPEND, CharMsgRecvTextAppend},
    {CHAR_SRV_TEXT_PLAYER, CharMsgRecvTextPlayer},
    {CHAR_SRV_TEXT_AGENT, CharMsgRecvTextAgent},
    {CHAR_SRV_TEXT_NAMED, CharMsgRecvTextNamed},
    {CHAR_SRV_TEXT_PLAYER_B, CharMsgRecvTextPlayerB},
    {CHAR_SRV_HERO_VALUE_A, CharMsgRecvHeroValueA},
    {CHAR_SRV_HERO_VALUE_B, CharMsgRecvHeroValueB},
    {CHAR_SRV_SKILL_VALUE_A, CharMsgRecvSkillValueA},
    {CHAR_SRV_SKILL_VALUE_B, CharMsgRecvSkillValueB},
    {CHAR_SRV_HERO_POSITION, CharMsgRecvHeroPosition},
    {CHAR_SRV_POINT, CharMsgRecvPoint},
    {CHAR_SRV_SKILL_VALUE_C, CharMsgRecvSkillValueC},
    {CHAR_SRV_SKILL_VALUE_D, CharMsgRecvSkillValueD},
    {CHAR_SRV_FILE_WANTED, CharMsgRecvFileWanted},
    {CHAR_SRV_UI_FIFTHS, CharMsgRecvUiFifths},
    {CHAR_SRV_NOTICE_LIST, CharMsgRecvNoticeList},
    {CHAR_SRV_EQUIP_2, CharMsgRecvEquip2},
    {CHAR_SRV_EQUIP_ALL, CharMsgRecvEquipAll},
    {CHAR_SRV_EQUIP_ONE, CharMsgRecvEquipOne},
};
// Worked out here, where the array's full size is known, so it follows the rows by itself when one
// is added or removed.
const unsigned CHAR_MSG_RECV_48_COUNT = sizeof(CHAR_MSG_RECV_48) / sizeof(CHAR_MSG_RECV_48[0]);
