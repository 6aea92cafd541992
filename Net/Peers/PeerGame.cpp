// PeerGame.cpp: the game-server test peer: the hello's check, its channel-0 tables (the client's
// directions swapped, the agent, character, item and mission messages by the client's own descriptions), what
// it received, its answers to the feat and watchable-match requests, the character, item and mission records
// it builds and checks, the timed scripts it plays and the clock it keeps between them.
#include "Net/Peers/PeerGame.h"

#include "Base/Os/Win32/Exe/Exe.h"
#include "Base/Rtl/Log.h"
#include "Engine/Agent/AgMsg.h"
#include "Net/Msg/MsgLocal.h"
#include "Net/Peers/PeerAccept.h"
#include "Net/Peers/PeerCharScript.h"
#include "Net/Peers/PeerParty.h"
#include "Net/Peers/PeerTradeRelay.h"
#include "Net/Peers/PeerSearch.h"
#include "Net/Peers/PeerSummary.h"
#include "Vq/Account/Cli/AccountCliMsg.h"
#include "Vq/Char/CharMsg.h"
#include "Vq/Cinematic/Cli/CinematicCliMsg.h"
#include "Vq/Comm/CommCliMsg.h"
#include "Vq/Gadget/Cli/GadgetCliMsg.h"
#include "Vq/Guild/Cli/GuildCliMsg.h"
#include "Vq/Item/Cli/ItCliMsg.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"
#include "Vq/Party/Cli/PartyCliMsg.h"
#include "Vq/Trade/Cli/TradeCliMsg.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

struct PeerGame {
    const PeerKeyMaterial* material;
    std::vector<PeerAuthAccount> accounts; // a hello holds for any of them
    PeerGameOptions options;
    std::mutex lock;
    std::vector<uint32_t> received;
    std::map<uint32_t, std::string> last;
    unsigned hellos = 0;
    unsigned refused = 0;
    std::string hello;
    struct PeerGameConn* newest = nullptr;
    // The script playing: its steps, the next to send, its time 0 and its connection (null: none plays).
    std::vector<PeerGameStep> script;
    size_t scriptNext = 0;
    uint32_t scriptStart = 0;
    struct PeerGameConn* scriptConn = nullptr;
    // The answers to 141 (feat entries, 402) and 143 (watchable matches, 413), as records.
    std::vector<std::string> feats;
    std::vector<std::string> observe;
    // The scripted answers by the id of the client message they answer.
    std::map<uint32_t, std::vector<PeerGameStep>> answers;
    std::map<uint32_t, PeerGameResponder> responders; // computed answers by client message id
    std::map<uint32_t, PeerGameCharResponder> charResponders; // the same, told who asks
    // The result code 306 carries in answer to a guild request (179 to 191).
    uint32_t guildResult = 0;
    unsigned created = 0;           // characters created by 139
    uint32_t createRefusal = 0;     // nonzero: 139 is answered with 395 {it}
    PeerAuth* createPeer = nullptr; // the account peer that learns the created characters; null: none
    uint32_t movementAgent = 0;     // the agent whose movement answers the movement orders; 0: none
    uint32_t clockTickMs = 0;       // the server's clock between scripts, a message this often; 0: none
    std::vector<struct PeerGameConn*> conns; // every connection, oldest first
    PeerAuth* whispers = nullptr;            // the account peer that delivers whispers; null: none
    bool echoChat = false;                   // a said line goes back to its sender too
    CPeerParties parties;                    // the parties of the clients a test made players
    CPeerSearch search;                      // the party search board of those players
    CPeerBattles battles;                    // the battles offered to the clients' parties
    CPeerTrades trades;                      // the trades between the clients in the map
    PeerGameTold told = nullptr;             // learns what the party and trade services send; null: none
};

struct PeerGameConn {
    PeerGame* peer;
    NtSocket* socket;
    unsigned helloBytes;
    uint8_t hello[64];
    PeerServer* server;
    std::u16string character; // the character whose hello held; empty before
    bool creating = false;    // the hello held the creation ticket and an account's session: creation
    bool placeTold = false;   // a creation session: the map information went out
    // Once its character entered the map (PeerGameEnterMap): its agent and what shows it to the other clients.
    uint32_t agent = 0;
    std::vector<PeerGameStep> seen;
    bool clocked = false;     // a script told it the time: it is in a map, whose clock goes on
    uint32_t clockMs = 0;     // when it was last told the time, on the scripts' clock
};

namespace {

constexpr uint32_t FIELD_U32 = MsgFieldMake(MSG_FIELD_TYPE_INT, 0, 4);
constexpr uint32_t FieldBlob(uint32_t n) {
    return MsgFieldMake(MSG_FIELD_TYPE_BLOB, 0, n);
}
constexpr uint32_t FieldStr(uint32_t n) {
    return MsgFieldMake(MSG_FIELD_TYPE_WSTRING, 1, n);
}

const int s_gameOwner = 0;

// Zeroes what the decoder left there of earlier messages: a text's room past its terminator and a list's
// room past its count. (The one client message that repeats fields, 113, repeats only 32-bit values.)
void ClearUnusedRoom(std::string* record, const uint32_t* cmds, unsigned count) {
    size_t at = 4;
    size_t listUsed = 0, listRoom = 0;
    for (unsigned i = 1; i < count; ++i) {
        const unsigned n = MSG_FIELD_COUNT_GET(cmds[i]);
        switch (MsgField(cmds[i])) {
        case MSG_FIELD_TYPE_DWORD2:
            at += 8;
            break;
        case MSG_FIELD_TYPE_DWORD3:
            at += 12;
            break;
        case MSG_FIELD_TYPE_BLOB:
        case MSG_FIELD_TYPE_BLOB_B:
            at += n;
            break;
        case MSG_FIELD_TYPE_VAR_COUNT: {
            uint32_t used;
            memcpy(&used, record->data() + at, 4);
            listUsed = (size_t)used << MSG_FIELD_INDEX_GET(cmds[i]);
            listRoom = (size_t)n << MSG_FIELD_INDEX_GET(cmds[i]);
            at += 4;
            break;
        }
        case MSG_FIELD_TYPE_VAR_BLOB:
        case MSG_FIELD_TYPE_VAR_BLOB_B:
            memset(record->data() + at + listUsed, 0, listRoom - listUsed);
            at += listRoom;
            break;
        case MSG_FIELD_TYPE_WSTRING: {
            size_t chars = 0;
            while (chars < n && (record->at(at + 2 * chars) | record->at(at + 2 * chars + 1))) ++chars;
            memset(record->data() + at + 2 * chars, 0, 2 * (n - chars));
            at += 2 * n;
            break;
        }
        default: // the 32-bit values
            at += 4;
        }
    }
}

// Keeps a decoded message of the description's size (the peer's lock is held: the message came in
// GameRecv).
void GameScriptSendStep(MsgConn* conn, const PeerGameStep& step);

// Sends steps (times ignored) on to's connection and flushes it; nothing when it has none.
void SendSteps(PeerGameConn* to, const std::vector<PeerGameStep>& steps) {
    MsgConn* conn = PeerServerConn(to->server);
    if (!conn) return;
    for (const PeerGameStep& step : steps) GameScriptSendStep(conn, step);
    MsgConnFlush(conn);
}

// The agent's movement in answer to a movement order (61, 62, 71, 72), as the server moves the character.
void AnswerMovement(PeerGameConn* served, uint32_t id, const std::string& record) {
    PeerGame* peer = served->peer;
    if ((!served->agent && !peer->movementAgent) || record.size() < 16) return;
    uint32_t words[7] = {};
    memcpy(words, record.data(), std::min(record.size(), sizeof(words)));
    const auto add = [](uint32_t a, uint32_t b) {
        float x, y;
        memcpy(&x, &a, 4);
        memcpy(&y, &b, 4);
        x += y;
        uint32_t sum;
        memcpy(&sum, &x, 4);
        return sum;
    };
    std::vector<uint32_t> answer;
    const uint32_t agent = served->agent ? served->agent : peer->movementAgent;
    if (id == CHAR_CLI_MOVE_DIRECTION && record.size() >= sizeof(words))
        answer = {AG_SRV_MOVE_TO, agent, add(words[1], words[4]), add(words[2], words[5]), words[3], words[3]};
    else if (id == CHAR_CLI_MOVE_TO)
        answer = {AG_SRV_MOVE_TO, agent, words[1], words[2], words[3], words[3]};
    else if (id == CHAR_CLI_POSITION_REPORT)
        answer = {AG_SRV_STOP, agent};
    else if (id == CHAR_CLI_MAP_CLICK)
        answer = {AG_SRV_TELEPORT, agent, words[1], words[2], words[3]};
    if (answer.empty()) return;
    // Why to the others too: they see the character walk as its own client does.
    for (PeerGameConn* to : peer->conns)
        if (to == served || (served->agent && to->agent)) SendSteps(to, {{0, answer, std::string()}});
}

// Sends each party message to its client's connection, then flushes those written to; a client gone is
// skipped. The peer's lock is held.
void PartySend(PeerGame* peer, const std::vector<PeerPartyOut>& out) {
    std::vector<MsgConn*> written;
    for (const PeerPartyOut& message : out) {
        for (PeerGameConn* conn : peer->conns) {
            if (conn != message.client) continue;
            MsgConn* msgConn = PeerServerConn(conn->server);
            if (!msgConn || message.record.empty()) break;
            MsgConnSendStruct(msgConn, (unsigned)message.record.size(), message.record.data());
            if (peer->told) peer->told(conn->character, message.record);
            if (std::find(written.begin(), written.end(), msgConn) == written.end())
                written.push_back(msgConn);
            break;
        }
    }
    for (MsgConn* conn : written) MsgConnFlush(conn);
}

// A creation session's party travel (177 {mission, territory, district, language, flag}): the character just
// made enters the game, so the server sends the client on (421) to the mission at the account's game address,
// where its hello names the new character.
void AnswerCreationTravel(PeerGameConn* served, const std::string& record) {
    static_assert(sizeof(NetAddr) == 24, "the redirect carries a 24-byte address");
    if (record.size() < 12) return;
    uint32_t mission, territory;
    memcpy(&mission, record.data() + 4, 4);
    memcpy(&territory, record.data() + 8, 4);
    for (const PeerAuthAccount& account : served->peer->accounts) {
        if (memcmp(account.sessionKey, served->hello + 24, 16)) continue;
        const uint8_t* address = (const uint8_t*)&account.gameServer;
        const std::string redirect = PeerCharRecord(MISSION_SRV_REDIRECT)
                                         .Block(std::vector<uint8_t>(address, address + sizeof(NetAddr)))
                                         .Word(0)         // value
                                         .Word(territory) // the district's territory, as asked
                                         .Word(mission)
                                         .Word(1) // a game map
                                         .Word(0) // connect value
                                         .Step(0)
                                         .record;
        if (redirect.empty()) return;
        MsgConn* conn = PeerServerConn(served->server);
        MsgConnSendStruct(conn, (unsigned)redirect.size(), redirect.data());
        MsgConnFlush(conn);
        return;
    }
}

// A creation session's connection is up: the server tells the client its place (409 {player 1, mission 0, a
// game map, district 1}), on which the client sends its ready, answered with 394 (MissionAnswer).
void TellCreationPlace(PeerGameConn* served) {
    const std::string info =
        PeerCharRecord(MISSION_SRV_MAP_INFO).Word(1).Word(0).Word(1).Word(1).Word(0).Word(0).Step(0).record;
    if (info.empty()) return;
    MsgConn* conn = PeerServerConn(served->server);
    MsgConnSendStruct(conn, (unsigned)info.size(), info.data());
    MsgConnFlush(conn);
}

void KeepGameMessage(void* param, const void* msg, const uint32_t* cmds, unsigned count) {
    PeerGameConn* served = (PeerGameConn*)param;
    PeerGame* peer = served->peer;
    uint32_t id;
    memcpy(&id, msg, 4);
    peer->received.push_back(id);
    std::string record((const char*)msg, MsgChannelCalcMaxBytes(cmds, count, 4096));
    ClearUnusedRoom(&record, cmds, count);
    AnswerMovement(served, id, record);
    auto answer = peer->answers.find(id);
    // Why a scripted answer keeps the message from the party services: it stands for the server's answer, and
    // a second answer of the peer's own (a join refused by the battles, say) would race it to the client.
    if (answer == peer->answers.end()) {
        std::vector<PeerPartyOut> party;
        peer->parties.Take(served, id, record, &party);
        peer->search.Take(served, id, record, &party, &peer->parties);
        peer->battles.Take(served, id, record, &party);
        peer->trades.Take(served, id, record, &party);
        peer->search.Sync(peer->parties, &party);
        PartySend(peer, party);
    }
    if (served->creating && id == PARTY_CLI_TRAVEL) AnswerCreationTravel(served, record);
    peer->last[id] = std::move(record);
    // The scripted answer goes out at once, on the connection the message came on, then a computed one.
    auto responder = peer->responders.find(id);
    std::vector<PeerGameStep> computed;
    // Why: a creation session's travel has its own redirect above; a travel answer set for the game would
    // send the client on twice.
    const bool creationTravel = served->creating && id == PARTY_CLI_TRAVEL;
    auto charResponder = peer->charResponders.find(id);
    if (responder != peer->responders.end() && !creationTravel) computed = responder->second(peer->last[id]);
    if (charResponder != peer->charResponders.end() && !creationTravel)
        computed = charResponder->second(served->character, peer->last[id]);
    if (answer == peer->answers.end() && computed.empty()) return;
    MsgConn* conn = PeerServerConn(served->server);
    // Why the trades learn each answer: a purchase, a sale or a move the answers grant changes the goods a
    // trade of the same account may then move.
    const auto send = [&](const PeerGameStep& step) {
        GameScriptSendStep(conn, step);
        peer->trades.Learn(served, step.record);
    };
    if (answer != peer->answers.end())
        for (const PeerGameStep& step : answer->second) send(step);
    for (const PeerGameStep& step : computed) send(step);
    MsgConnFlush(conn);
}

template <const uint32_t* CMDS, unsigned COUNT> int TakeGameMessage(const void* msg, void* param) {
    KeepGameMessage(param, msg, CMDS, COUNT);
    return 1;
}

// A character or item message, by the client's own description in table.
template <const MsgSendDesc* TABLE, unsigned COUNT> int TakeModuleMessage(const void* msg, void* param) {
    uint32_t id;
    memcpy(&id, msg, 4);
    for (unsigned i = 0; i < COUNT; ++i) {
        if (TABLE[i].cmds[0] != id) continue;
        KeepGameMessage(param, msg, TABLE[i].cmds, TABLE[i].count);
        break;
    }
    return 1;
}

// ---- The chat relay

// The comm type a line's first character names (the chat window's designators); PEER_CHAT_NO_TYPE for none.
constexpr uint32_t PEER_CHAT_NO_TYPE = 15, PEER_CHAT_WHISPER = 14;
uint32_t ChatLineType(char16_t designator) {
    switch (designator) {
    case u'!': return 3;
    case u'%': return 0;
    case u'@': return 9;
    case u'#': return 11;
    case u'$': return 12;
    case u'"': return PEER_CHAT_WHISPER;
    default: return PEER_CHAT_NO_TYPE;
    }
}

// The line as a coded string: text 2729 ("%str1%") with the line as its literal parameter, which holds no
// character below 10 (those end literals and parameters).
std::u16string ChatLineCoded(const std::u16string& line) {
    std::u16string coded = u"\u0BA9\u0107";
    for (char16_t ch : line)
        if (ch >= 10) coded += ch;
    return coded + u"\u0001";
}

// Sends the coded line (93 in pieces its field holds) and 96 {type, sender, no tag} on served's connection.
void ChatLineSend(PeerGameConn* served, uint32_t type, const std::u16string& sender, const std::u16string& coded) {
    MsgConn* conn = PeerServerConn(served->server);
    if (!conn) return;
    constexpr size_t PIECE = 121; // wstr[122] with its terminator
    for (size_t at = 0; at < coded.size(); at += PIECE)
        GameScriptSendStep(conn, PeerCharRecord(CHAR_SRV_TEXT_APPEND).Text(coded.substr(at, PIECE)).Step(0));
    GameScriptSendStep(conn, PeerCharRecord(CHAR_SRV_TEXT_NAMED).Word(type).Text(sender.substr(0, 31)).Text(u"").Step(0));
    MsgConnFlush(conn);
}

// A said line (100 {value, line}) goes to the other clients as character text 93 and 96 with the sender's
// name and the comm type of its designator (and back to the sender when echoing); a whispered one
// ("\"Name,text") goes to the account peer, which delivers it to the character Name's client. Commands
// ("/...") and lines without a designator go nowhere. The peer's lock is held.
void ChatLineRelay(PeerGameConn* from, const std::string& record) {
    PeerGame* peer = from->peer;
    if (record.size() < 8 || from->character.empty()) return;
    std::u16string line((record.size() - 8) / 2, u'\0');
    memcpy(line.data(), record.data() + 8, 2 * line.size());
    line.resize(std::char_traits<char16_t>::length(line.c_str()));
    if (line.empty()) return;
    const uint32_t type = ChatLineType(line[0]);
    if (type == PEER_CHAT_NO_TYPE) return;
    if (type == PEER_CHAT_WHISPER) {
        const size_t comma = line.find(u',');
        if (comma == std::u16string::npos || comma == 1 || !peer->whispers) return;
        PeerAuthDeliverWhisper(peer->whispers, from->character, line.substr(1, comma - 1), line.substr(comma + 1));
        return;
    }
    const std::u16string coded = ChatLineCoded(line.substr(1));
    for (PeerGameConn* to : peer->conns)
        if ((to != from || peer->echoChat) && !to->character.empty()) ChatLineSend(to, type, from->character, coded);
}

template <const MsgSendDesc* TABLE, unsigned COUNT> int TakeChatLine(const void* msg, void* param) {
    TakeModuleMessage<TABLE, COUNT>(msg, param);
    PeerGameConn* served = (PeerGameConn*)param;
    ChatLineRelay(served, served->peer->last[COMM_CLI_CHAT_LINE]);
    return 1;
}

#define PEER_MSG(name, ...) const uint32_t name[] = {__VA_ARGS__};
#define PEER_RECV(name)                                                                                      \
    { name, sizeof(name) / sizeof(*name), TakeGameMessage<name, sizeof(name) / sizeof(*name)> }
#define PEER_SEND(name)                                                                                      \
    { name, sizeof(name) / sizeof(*name) }

// What the client sends.
PEER_MSG(recv8, 8)
PEER_MSG(recv9, 9, FIELD_U32, FIELD_U32)
PEER_MSG(recv10, 10, FieldBlob(16), FIELD_U32, FIELD_U32, FIELD_U32, FieldBlob(12), FIELD_U32, FIELD_U32,
         FIELD_U32, FIELD_U32, FIELD_U32, FIELD_U32, FIELD_U32, FieldStr(64), FieldStr(20))
PEER_MSG(recv11, 11, FieldBlob(16), FIELD_U32, FIELD_U32, FIELD_U32, FIELD_U32, FieldStr(16), FieldStr(128))
// 12 and 13 are the agent engine's own messages, as the client describes them.
const MsgRecvDesc s_gameRecv[] = {PEER_RECV(recv8),
                                  PEER_RECV(recv9),
                                  PEER_RECV(recv10),
                                  PEER_RECV(recv11),
                                  PEER_RECV(AG_CMDS_SERVER_SILENT),
                                  PEER_RECV(AG_CMDS_SERVER_HEARD)};
// The character messages, 14 to 98 and 192 and 193, and the item messages, 101 to 135 but 118, as the
// client describes them.
template <const MsgSendDesc* TABLE, unsigned COUNT>
constexpr std::array<MsgRecvDesc, COUNT> ModuleRecvRows() {
    std::array<MsgRecvDesc, COUNT> rows = {};
    for (unsigned i = 0; i < COUNT; ++i)
        rows[i] = {TABLE[i].cmds, TABLE[i].count, TakeModuleMessage<TABLE, COUNT>};
    return rows;
}
constinit const std::array<MsgRecvDesc, CHAR_CLI_MSG_COUNT> s_charRecv =
    ModuleRecvRows<CHAR_CLI_MSGS, CHAR_CLI_MSG_COUNT>();
constinit const std::array<MsgRecvDesc, ITEM_CLI_MSG_COUNT> s_itemRecv =
    ModuleRecvRows<ITEM_CLI_MSGS, ITEM_CLI_MSG_COUNT>();
// The trade requests (0 to 7), the chat line (100) and the party requests (152 to 178).
constinit const std::array<MsgRecvDesc, TRADE_CLI_MSG_COUNT> s_tradeRecv =
    ModuleRecvRows<TRADE_CLI_MSGS, TRADE_CLI_MSG_COUNT>();
constexpr std::array<MsgRecvDesc, COMM_CLI_MSG_COUNT> CommRecvRows() {
    std::array<MsgRecvDesc, COMM_CLI_MSG_COUNT> rows = {};
    for (unsigned i = 0; i < COMM_CLI_MSG_COUNT; ++i)
        rows[i] = {COMM_CLI_MSGS[i].cmds, COMM_CLI_MSGS[i].count, TakeChatLine<COMM_CLI_MSGS, COMM_CLI_MSG_COUNT>};
    return rows;
}
constinit const std::array<MsgRecvDesc, COMM_CLI_MSG_COUNT> s_commRecv = CommRecvRows();
constinit const std::array<MsgRecvDesc, PARTY_CLI_MSG_COUNT> s_partyRecv =
    ModuleRecvRows<PARTY_CLI_MSGS, PARTY_CLI_MSG_COUNT>();
// The cut-scene skip request (99).
constinit const std::array<MsgRecvDesc, CINEMATIC_CLI_MSG_COUNT> s_cinematicRecv =
    ModuleRecvRows<CINEMATIC_CLI_MSGS, CINEMATIC_CLI_MSG_COUNT>();

// The guild requests, 179 to 191, each answered at once with 306 {its request value, the scripted result},
// then kept like the others (so that the change a responder tells follows the result, as the server's does).
int TakeGuildMessage(const void* msg, void* param) {
    PeerGameConn* served = (PeerGameConn*)param;
    uint32_t value;
    memcpy(&value, (const uint8_t*)msg + 4, 4);
    MsgConn* conn = PeerServerConn(served->server);
    const std::string result =
        PeerCharRecord(GUILD_SRV_RESULT).Word(value).Word(served->peer->guildResult).Step(0).record;
    MsgConnSendStruct(conn, (unsigned)result.size(), result.data());
    MsgConnFlush(conn);
    TakeModuleMessage<GUILD_CLI_MSGS, GUILD_CLI_MSG_COUNT>(msg, param);
    return 1;
}
constexpr std::array<MsgRecvDesc, GUILD_CLI_MSG_COUNT> GuildRecvRows() {
    std::array<MsgRecvDesc, GUILD_CLI_MSG_COUNT> rows = {};
    for (unsigned i = 0; i < GUILD_CLI_MSG_COUNT; ++i)
        rows[i] = {GUILD_CLI_MSGS[i].cmds, GUILD_CLI_MSGS[i].count, TakeGuildMessage};
    return rows;
}
constinit const std::array<MsgRecvDesc, GUILD_CLI_MSG_COUNT> s_guildRecv = GuildRecvRows();

void MissionAnswer(PeerGameConn* served, uint32_t id, const uint8_t* request);

// The mission messages, 136 to 150, kept like the others; a feat or watchable-match request is answered at
// once, on the connection it came on.
int TakeMissionMessage(const void* msg, void* param) {
    TakeModuleMessage<MISSION_CLI_MSGS, MISSION_CLI_MSG_COUNT>(msg, param);
    uint32_t id;
    memcpy(&id, msg, 4);
    MissionAnswer((PeerGameConn*)param, id, (const uint8_t*)msg);
    return 1;
}
constexpr std::array<MsgRecvDesc, MISSION_CLI_MSG_COUNT> MissionRecvRows() {
    std::array<MsgRecvDesc, MISSION_CLI_MSG_COUNT> rows = {};
    for (unsigned i = 0; i < MISSION_CLI_MSG_COUNT; ++i)
        rows[i] = {MISSION_CLI_MSGS[i].cmds, MISSION_CLI_MSGS[i].count, TakeMissionMessage};
    return rows;
}
constinit const std::array<MsgRecvDesc, MISSION_CLI_MSG_COUNT> s_missionRecv = MissionRecvRows();

// The mission server messages the peer plays: those whose handlers the client has (the others are accepted
// and dropped there).
constexpr uint32_t s_missionPlayed[] = {
    MISSION_SRV_PRIVILEGES,
    MISSION_SRV_CHAPTER_MASKS,
    MISSION_SRV_PLAYER_NAME,
    MISSION_SRV_CONFIG_INT,
    MISSION_SRV_CONFIG_TEXT,
    MISSION_SRV_CONFIG_VALUE,
    MISSION_SRV_CHAR_SUMMARY,
    MISSION_SRV_MAP_INFO_PVP,
    MISSION_SRV_FEAT_LIST,
    MISSION_SRV_FEAT_LIST_END,
    MISSION_SRV_MAP_LOAD,
    MISSION_SRV_MAP_INFO,
    MISSION_SRV_OBSERVE_ENTRY,
    MISSION_SRV_OBSERVE_END,
    MISSION_SRV_BAR_CREATE,
    MISSION_SRV_BAR_REMOVE,
    MISSION_SRV_BAR_UPDATE,
    MISSION_SRV_BAR_TEXTS,
    MISSION_SRV_MAP_ENTER,
    MISSION_SRV_SCORE_SET,
    MISSION_SRV_SCORE_REMOVE,
    MISSION_SRV_SCORE_RESUME,
    MISSION_SRV_SCORE_STOP,
    MISSION_SRV_MATCH_SETTING,
    MISSION_SRV_TEAM_ACCOUNT,
    MISSION_SRV_TEAM_PARTY,
    MISSION_SRV_TEAM_GUILD,
    MISSION_SRV_DISTRICT_INSTANCE,
    MISSION_SRV_TOURN_BATCH_BEGIN,
    MISSION_SRV_TOURN_BATCH_END,
    MISSION_SRV_TOURN_ADD,
    MISSION_SRV_TOURN_REMOVE,
    MISSION_SRV_TOURN_CLEAR_STAGES,
    MISSION_SRV_TOURN_REPLACE,
    MISSION_SRV_TOURN_NOTE_ADD,
    MISSION_SRV_TOURN_NOTE_REMOVE,
    MISSION_SRV_TOURN_NOTE_UPDATE,
    MISSION_SRV_TOURN_MATCH,
    MISSION_SRV_TOURN_STAGE,
    MISSION_SRV_NOTICE_END,
    MISSION_SRV_NOTICE_SHOW,
    MISSION_SRV_CLOCK_REMOVE,
    MISSION_SRV_CLOCK_ELAPSED,
    MISSION_SRV_CLOCK_CREATE,
    MISSION_SRV_CLOCK_STOP,
    MISSION_SRV_CLOCK_TEXT,
    MISSION_SRV_TAG_RELEASE,
    MISSION_SRV_MATCH_VALUE,
    MISSION_SRV_ACK_REQUEST,
    MISSION_SRV_UI_097,
    MISSION_SRV_UI_099,
    MISSION_SRV_MSG_397,
    MISSION_SRV_ENV_FADE,
    MISSION_SRV_MATCH_NOTICE,
    MISSION_SRV_UI_09A,
    MISSION_SRV_SERVER_STATS,
    MISSION_SRV_MUSIC_STATE,
    MISSION_SRV_STATE_TEXT,
    MISSION_SRV_ENV_EFFECT,
    MISSION_SRV_NOTICE_APPEND,
    MISSION_SRV_MISSION_NOTICE,
    MISSION_SRV_ERROR_REDIRECT,
    MISSION_SRV_REDIRECT,
    MISSION_SRV_MAP_READY,
    MISSION_SRV_MANIFEST_DATA,
    MISSION_SRV_MANIFEST_START,
    MISSION_SRV_MANIFEST_PHASE,
    MISSION_SRV_MANIFEST_VERSIONS,
};

// What the server sends.
PEER_MSG(send10, 10, FIELD_U32, FIELD_U32)
PEER_MSG(send11, 11, FIELD_U32)
PEER_MSG(send12, 12)
PEER_MSG(send13, 13, FIELD_U32)
PEER_MSG(send14, 14, FIELD_U32, FIELD_U32, FieldStr(256), FieldStr(256))
const MsgSendDesc s_gameSend[] = {PEER_SEND(send10), PEER_SEND(send11), PEER_SEND(send12), PEER_SEND(send13),
                                  PEER_SEND(send14)};

#undef PEER_MSG
#undef PEER_RECV
#undef PEER_SEND

void RegisterGameOnce() {
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        MsgChannelRegister(MSG_CHANNEL_GAME, &s_gameOwner, s_gameSend,
                           sizeof(s_gameSend) / sizeof(*s_gameSend), s_gameRecv,
                           sizeof(s_gameRecv) / sizeof(*s_gameRecv));
        // Why: the agent messages go out through the client's own descriptions, so what the peer sends is
        // what the client's tables read.
        MsgChannelRegister(MSG_CHANNEL_GAME, &s_gameOwner, AG_SRV_MSGS, AG_SRV_MSG_COUNT, nullptr, 0);
        // Why: the character messages are taken with the client's own descriptions too, so the record kept is
        // what the client's sender filled, and sent with them, so what the peer sends is what the client
        // reads.
        MsgChannelRegister(MSG_CHANNEL_GAME, &s_gameOwner, CHAR_SRV_MSGS, CHAR_SRV_MSG_COUNT,
                           s_charRecv.data(), CHAR_CLI_MSG_COUNT);
        MsgChannelRegister(MSG_CHANNEL_GAME, &s_gameOwner, ITEM_SRV_MSGS, ITEM_SRV_MSG_COUNT,
                           s_itemRecv.data(), ITEM_CLI_MSG_COUNT);
        MsgChannelRegister(MSG_CHANNEL_GAME, &s_gameOwner, MISSION_SRV_MSGS, MISSION_SRV_MSG_COUNT,
                           s_missionRecv.data(), MISSION_CLI_MSG_COUNT);
        MsgChannelRegister(MSG_CHANNEL_GAME, &s_gameOwner, TRADE_SRV_MSGS, TRADE_SRV_MSG_COUNT,
                           s_tradeRecv.data(), TRADE_CLI_MSG_COUNT);
        MsgChannelRegister(MSG_CHANNEL_GAME, &s_gameOwner, COMM_SRV_MSGS, COMM_SRV_MSG_COUNT,
                           s_commRecv.data(), COMM_CLI_MSG_COUNT);
        MsgChannelRegister(MSG_CHANNEL_GAME, &s_gameOwner, PARTY_SRV_MSGS, PARTY_SRV_MSG_COUNT,
                           s_partyRecv.data(), PARTY_CLI_MSG_COUNT);
        MsgChannelRegister(MSG_CHANNEL_GAME, &s_gameOwner, GADGET_SRV_MSGS, GADGET_SRV_MSG_COUNT, nullptr, 0);
        MsgChannelRegister(MSG_CHANNEL_GAME, &s_gameOwner, ACCOUNT_SRV_MSGS, ACCOUNT_SRV_MSG_COUNT, nullptr,
                           0);
        MsgChannelRegister(MSG_CHANNEL_GAME, &s_gameOwner, GUILD_SRV_MSGS, GUILD_SRV_MSG_COUNT,
                           s_guildRecv.data(), GUILD_CLI_MSG_COUNT);
        MsgChannelRegister(MSG_CHANNEL_GAME, &s_gameOwner, CINEMATIC_SRV_MSGS, CINEMATIC_SRV_MSG_COUNT,
                           s_cinematicRecv.data(), CINEMATIC_CLI_MSG_COUNT);
    });
}

// The hello: the service word, then the session key at 24 and a character id of the account at 40. The
// character logging in, or null when the hello does not hold.
const PeerAuthCharacter* HelloCharacter(const PeerGame* peer, const uint8_t hello[64]) {
    static const uint8_t s_service[4] = {0x00, 0x05, 0x0C, 0x00};
    if (memcmp(hello, s_service, 4)) return nullptr;
    for (const PeerAuthAccount& account : peer->accounts) {
        if (memcmp(hello + 24, account.sessionKey, 16)) continue;
        for (const PeerAuthCharacter& character : account.characters)
            if (!memcmp(hello + 40, character.id, 16)) return &character;
    }
    return nullptr;
}

// Whether the hello opens a creation session: the service word, the account peer's creation ticket as its
// first value and an account's session key, whatever character id it carries.
bool HelloCreation(const PeerGame* peer, const uint8_t hello[64]) {
    static const uint8_t s_service[4] = {0x00, 0x05, 0x0C, 0x00};
    uint32_t ticket;
    memcpy(&ticket, hello + 12, 4);
    if (memcmp(hello, s_service, 4) || ticket != PEER_AUTH_CREATION_TICKET) return false;
    for (const PeerAuthAccount& account : peer->accounts)
        if (!memcmp(hello + 24, account.sessionKey, 16)) return true;
    return false;
}

MsgConn* NewestGameConn(PeerGame* peer) {
    return peer->newest ? PeerServerConn(peer->newest->server) : nullptr;
}

// The server messages of the game modules the peer plays, by the client's own descriptions.
struct GameSrvTable {
    const MsgSendDesc* descs;
    unsigned count;
};
constexpr GameSrvTable s_moduleSrv[] = {
    {CHAR_SRV_MSGS, CHAR_SRV_MSG_COUNT},       {ITEM_SRV_MSGS, ITEM_SRV_MSG_COUNT},
    {TRADE_SRV_MSGS, TRADE_SRV_MSG_COUNT},     {COMM_SRV_MSGS, COMM_SRV_MSG_COUNT},
    {PARTY_SRV_MSGS, PARTY_SRV_MSG_COUNT},     {GADGET_SRV_MSGS, GADGET_SRV_MSG_COUNT},
    {ACCOUNT_SRV_MSGS, ACCOUNT_SRV_MSG_COUNT}, {GUILD_SRV_MSGS, GUILD_SRV_MSG_COUNT},
    {CINEMATIC_SRV_MSGS, CINEMATIC_SRV_MSG_COUNT},
};

// The description of a game module's server message or a played mission message; null for an id without
// one.
const MsgSendDesc* ModuleSrvDesc(uint32_t id) {
    for (const GameSrvTable& table : s_moduleSrv)
        for (unsigned i = 0; i < table.count; ++i)
            if (table.descs[i].cmds[0] == id) return &table.descs[i];
    if (std::find(std::begin(s_missionPlayed), std::end(s_missionPlayed), id) == std::end(s_missionPlayed))
        return nullptr;
    for (const MsgSendDesc& desc : MISSION_SRV_MSGS)
        if (desc.cmds[0] == id) return &desc;
    return nullptr;
}

// The bytes of one repetition of the repeat at cmds[at], which runs to the description's end: the decoded
// size holds the fields before the repeat, its count, and room for one repetition more than its count.
size_t GameRepeatBytes(const uint32_t* cmds, unsigned count, unsigned at) {
    const size_t before = MsgChannelCalcMaxBytes(cmds, at, 4096) + 4;
    return (MsgChannelCalcMaxBytes(cmds, count, 4096) - before) / (MSG_FIELD_COUNT_GET(cmds[at]) + 1);
}

// The bytes of a send record: the decoded size, but for a repeat the room of its count's repetitions, where
// the decoder's size keeps room for one more (the encoder takes the record to end after count's room).
size_t GameRecordBytes(const uint32_t* cmds, unsigned count) {
    const size_t bytes = MsgChannelCalcMaxBytes(cmds, count, 4096);
    for (unsigned i = 1; i < count; ++i)
        if (MsgField(cmds[i]) == MSG_FIELD_TYPE_STRUCT) return bytes - GameRepeatBytes(cmds, count, i);
    return bytes;
}

// A character or item record read along its description, field by field, checking what the encoder would
// assert on or cut silently. The record is of the description's full size, so no read leaves it.
struct CGameRecordCheck {
    const uint8_t* at;
    unsigned listRoom = 0;

    uint32_t Word() {
        uint32_t value;
        memcpy(&value, at, 4);
        at += 4;
        return value;
    }
    bool Field(uint32_t cmd) {
        const unsigned n = MSG_FIELD_COUNT_GET(cmd);
        switch (MsgField(cmd)) {
        case MSG_FIELD_TYPE_INT:
        case MSG_FIELD_TYPE_INT_B: {
            const uint32_t value = Word();
            return n >= 4 || value >> (8 * n) == 0;
        }
        case MSG_FIELD_TYPE_DWORD2:
            at += 8;
            return true;
        case MSG_FIELD_TYPE_DWORD3:
            at += 12;
            return true;
        case MSG_FIELD_TYPE_BLOB:
        case MSG_FIELD_TYPE_BLOB_B:
            at += n;
            return true;
        case MSG_FIELD_TYPE_VAR_COUNT:
            listRoom = n << MSG_FIELD_INDEX_GET(cmd);
            return Word() <= n;
        case MSG_FIELD_TYPE_VAR_BLOB:
        case MSG_FIELD_TYPE_VAR_BLOB_B:
            at += listRoom;
            return true;
        case MSG_FIELD_TYPE_WSTRING: {
            bool ended = false;
            for (unsigned i = 0; i < n && !ended; ++i) ended = !(at[2 * i] | at[2 * i + 1]);
            at += 2 * n;
            return ended;
        }
        default: // the 32-bit values
            at += 4;
            return true;
        }
    }
};

bool GameRecordFits(const std::string& record) {
    if (record.size() < 4) return false;
    uint32_t id;
    memcpy(&id, record.data(), 4);
    const MsgSendDesc* desc = ModuleSrvDesc(id);
    if (!desc || record.size() != GameRecordBytes(desc->cmds, desc->count)) return false;
    CGameRecordCheck check = {(const uint8_t*)record.data() + 4};
    for (unsigned i = 1; i < desc->count; ++i) {
        if (MsgField(desc->cmds[i]) != MSG_FIELD_TYPE_STRUCT) {
            if (!check.Field(desc->cmds[i])) return false;
            continue;
        }
        const uint32_t repetitions = check.Word();
        if (repetitions > MSG_FIELD_COUNT_GET(desc->cmds[i])) return false;
        for (uint32_t r = 0; r < repetitions; ++r)
            for (unsigned j = i + 1; j < desc->count; ++j)
                if (!check.Field(desc->cmds[j])) return false;
        return true; // a repeat runs to the description's end
    }
    return true;
}

// Why: a step the descriptions cannot encode would be fatal in the encoder; it is refused before play.
bool GameScriptStepFits(const PeerGameStep& step) {
    if (!step.record.empty()) return step.words.empty() && GameRecordFits(step.record);
    if (step.words.empty() || step.words[0] < AG_SRV_MSG_FIRST ||
        step.words[0] >= AG_SRV_MSG_FIRST + AG_SRV_MSG_COUNT)
        return false;
    const MsgSendDesc& desc = AG_SRV_MSGS[step.words[0] - AG_SRV_MSG_FIRST];
    return step.words.size() == MsgChannelCalcMaxBytes(desc.cmds, desc.count, 4096) / 4;
}

bool GameScriptFits(const std::vector<PeerGameStep>& script) {
    for (size_t i = 0; i < script.size(); ++i) {
        if (!GameScriptStepFits(script[i])) {
            LogMsg(LOG_ERROR,
                   "PeerGameScriptStart: step %u is neither an agent message of its size nor a character "
                   "or item record its description carries; not played",
                   (unsigned)i);
            return false;
        }
        if (i && script[i].timeMs < script[i - 1].timeMs) {
            LogMsg(LOG_ERROR, "PeerGameScriptStart: step %u comes before its predecessor; not played",
                   (unsigned)i);
            return false;
        }
    }
    return true;
}

void GameScriptSendStep(MsgConn* conn, const PeerGameStep& step) {
    if (!step.record.empty()) {
        MsgConnSendStruct(conn, (unsigned)step.record.size(), step.record.data());
        return;
    }
    const std::vector<unsigned_ptr> words(step.words.begin(), step.words.end());
    MsgConnSendArray(conn, words.data(), (unsigned)words.size());
}

// The records of id among steps, for an answer; false, with an Error line, when a step is another message
// or one its description cannot carry.
bool MissionAnswerRecords(const char* caller, uint32_t id, const std::vector<PeerGameStep>& steps,
                          std::vector<std::string>* records) {
    records->clear();
    for (size_t i = 0; i < steps.size(); ++i) {
        uint32_t stepId = 0;
        if (steps[i].record.size() >= 4) memcpy(&stepId, steps[i].record.data(), 4);
        if (stepId != id || !GameScriptStepFits(steps[i])) {
            LogMsg(LOG_ERROR, "%s: step %u is not a message %u its description carries; answers unchanged",
                   caller, (unsigned)i, id);
            return false;
        }
        records->push_back(steps[i].record);
    }
    return true;
}

uint32_t MissionRecordWord(const std::string& record, unsigned index) {
    uint32_t value;
    memcpy(&value, record.data() + 4 * index, 4);
    return value;
}

// 139 {name, appearance, 0, flags}: 395 {code} while a refusal is set, else the new character (392) with its
// summary (its look, and the demo's map as where it is), which joins the hello's account here and at the
// account peer. false when nothing went out.
bool AnswerCreate(PeerGameConn* served, MsgConn* conn, const uint8_t* request) {
    PeerGame* peer = served->peer;
    if (peer->createRefusal) {
        const std::string refused = PeerCharRecord(MISSION_SRV_UI_097).Word(peer->createRefusal).Step(0).record;
        if (refused.empty()) return false;
        MsgConnSendStruct(conn, (unsigned)refused.size(), refused.data());
        return true;
    }
    PeerAuthCharacter character = {};
    character.name.assign(MISSION_NAME_CHARS, u'\0');
    memcpy(character.name.data(), request + 4, MISSION_NAME_CHARS * sizeof(char16_t));
    character.name.resize(std::char_traits<char16_t>::length(character.name.c_str()));
    character.id[0] = 0xC0;
    character.id[1] = (uint8_t)++peer->created;
    PeerSummary summary;
    memcpy(&summary.appearance, request + 4 + MISSION_NAME_CHARS * sizeof(char16_t), 4);
    // Why the map it enters: the client stores no location from a game map (it leaves those for an outpost),
    // so a character that only ever plays the demo's map would never show where it is.
    summary.map = PEER_CHAR_MAP;
    character.summary = PeerSummaryWrite(summary);
    const std::string created = PeerCharRecord(MISSION_SRV_CHAR_SUMMARY)
                                    .Block(std::vector<uint8_t>(character.id, character.id + MISSION_ID_BYTES))
                                    .Text(character.name)
                                    .Word(0)
                                    .Bytes(character.summary)
                                    .Step(0)
                                    .record;
    if (created.empty()) return false;
    // Why joined before it goes out: the client's play request follows the answer at once.
    const uint8_t* sessionKey = served->hello + 24;
    for (PeerAuthAccount& account : peer->accounts) {
        if (memcmp(account.sessionKey, sessionKey, 16)) continue;
        account.characters.push_back(character);
        break;
    }
    if (peer->createPeer) PeerAuthAddCharacter(peer->createPeer, sessionKey, &character);
    MsgConnSendStruct(conn, (unsigned)created.size(), created.data());
    return true;
}

// 141 {id, subkey}: the feat entries of that list, then its end; 143: every watchable match, then the end;
// 139: AnswerCreate.
// The peer's lock is held (the request came in GameRecv).
void MissionAnswer(PeerGameConn* served, uint32_t id, const uint8_t* request) {
    MsgConn* conn = PeerServerConn(served->server);
    const PeerGame* peer = served->peer;
    if (id == MISSION_CLI_FEAT_REQUEST) {
        uint32_t list, subkey;
        memcpy(&list, request + 4, 4);
        memcpy(&subkey, request + 8, 4);
        // 402: id, kind, subkey, ...
        for (const std::string& entry : peer->feats)
            if (MissionRecordWord(entry, 1) == list && MissionRecordWord(entry, 3) == subkey)
                MsgConnSendStruct(conn, (unsigned)entry.size(), entry.data());
        const std::string end =
            PeerCharRecord(MISSION_SRV_FEAT_LIST_END).Word(list).Word(subkey).Step(0).record;
        MsgConnSendStruct(conn, (unsigned)end.size(), end.data());
    } else if (id == MISSION_CLI_CHARACTER_CREATE) {
        if (!AnswerCreate(served, conn, request)) return;
    } else if (id == MISSION_CLI_READY && served->creating) {
        // The creation server's ready: the client opens its creation screen.
        const std::string ready = PeerCharRecord(MISSION_SRV_ACK_REQUEST).Step(0).record;
        MsgConnSendStruct(conn, (unsigned)ready.size(), ready.data());
    } else if (id == MISSION_CLI_OBSERVE_LIST) {
        for (const std::string& entry : peer->observe)
            MsgConnSendStruct(conn, (unsigned)entry.size(), entry.data());
        const unsigned_ptr end = MISSION_SRV_OBSERVE_END;
        MsgConnSendArray(conn, &end, 1);
    } else {
        return;
    }
    MsgConnFlush(conn);
}

// The newest connection of character that is still open; null when it has none. The peer's lock is held.
PeerGameConn* CharacterConn(PeerGame* peer, const std::u16string& character) {
    PeerGameConn* found = nullptr;
    for (PeerGameConn* conn : peer->conns)
        if (conn->character == character && PeerServerConn(conn->server)) found = conn;
    return found;
}

// The server's clock on each connection in a map that was not told the time for a tick: 30 {the time
// since it last was}. Why: a client that hears no time for 3.25 s stops its agents where they stand, and a
// server's clock goes on whether or not it has news. The peer's lock is held.
void GameClockRun(PeerGame* peer, uint32_t nowMs) {
    if (!peer->clockTickMs) return;
    for (PeerGameConn* served : peer->conns) {
        const uint32_t since = nowMs - served->clockMs;
        if (!served->clocked || (int32_t)since < (int32_t)peer->clockTickMs) continue;
        SendSteps(served, {{0, {AG_SRV_TIME_ELAPSED, since}, std::string()}});
        served->clockMs = nowMs;
    }
}

// ---- The entry ----

void* GameOpen(void* param, NtSocket* socket) {
    PeerGame* peer = (PeerGame*)param;
    std::lock_guard<std::mutex> guard(peer->lock);
    PeerServer* server =
        PeerServerCreate(peer->material, MSG_CHANNEL_GAME, &s_gameOwner, socket, &peer->options.server);
    if (!server) return nullptr;
    IoSocketSetDelay(socket, 0);
    PeerGameConn* served = new PeerGameConn{peer, socket, 0, {}, server, {}};
    peer->newest = served;
    peer->conns.push_back(served);
    return served;
}

int GameRecv(void* param, const void* data, unsigned bytes) {
    PeerGameConn* served = (PeerGameConn*)param;
    PeerGame* peer = served->peer;
    std::lock_guard<std::mutex> guard(peer->lock);
    const uint8_t* input = (const uint8_t*)data;
    while (served->helloBytes < sizeof(served->hello) && bytes) {
        served->hello[served->helloBytes++] = *input++;
        --bytes;
        if (served->helloBytes < sizeof(served->hello)) continue;
        peer->hello.assign((const char*)served->hello, sizeof(served->hello));
        if (HelloCreation(peer, served->hello)) {
            // Why no login call: a creation session enters no map; its ready is answered with 394.
            served->creating = true;
            ++peer->hellos;
            continue;
        }
        const PeerAuthCharacter* character = HelloCharacter(peer, served->hello);
        if (!character) {
            ++peer->refused;
            return 0;
        }
        ++peer->hellos;
        served->character = character->name;
        if (peer->options.onLogin) peer->options.onLogin(character);
    }
    if (!bytes) return 1;
    const int kept = PeerServerRecv(served->server, input, bytes, served);
    // Why once the connection is up and not on the client's report (11): the client reports on the first game
    // connection of its run only, and a creation after a played character comes on a later one.
    if (kept && served->creating && !served->placeTold && PeerServerConn(served->server)) {
        served->placeTold = true;
        TellCreationPlace(served);
    }
    return kept;
}

void GameClose(void* param) {
    PeerGameConn* served = (PeerGameConn*)param;
    std::lock_guard<std::mutex> guard(served->peer->lock);
    std::vector<PeerPartyOut> party;
    served->peer->parties.Drop(served, &party);
    served->peer->search.Drop(served, &party);
    served->peer->battles.Drop(served);
    served->peer->trades.Drop(served, &party);
    served->peer->search.Sync(served->peer->parties, &party);
    PartySend(served->peer, party);
    // The character leaves the map of the clients that saw it.
    if (served->agent)
        for (PeerGameConn* other : served->peer->conns)
            if (other != served && other->agent) SendSteps(other, {{0, {AG_SRV_AGENT_DESTROY, served->agent}, {}}});
    if (served->peer->newest == served) served->peer->newest = nullptr;
    if (served->peer->scriptConn == served) served->peer->scriptConn = nullptr;
    std::vector<PeerGameConn*>& conns = served->peer->conns;
    conns.erase(std::remove(conns.begin(), conns.end(), served), conns.end());
    PeerServerDestroy(served->server);
    delete served;
}

} // namespace

PeerGame* PeerGameCreate(const PeerKeyMaterial* material, const PeerAuthAccount* account,
                         const PeerGameOptions* options) {
    RegisterGameOnce();
    PeerGame* peer = new PeerGame;
    peer->material = material;
    peer->accounts = {*account};
    peer->options = *options;
    return peer;
}

void PeerGameAddAccount(PeerGame* peer, const PeerAuthAccount* account) {
    std::lock_guard<std::mutex> guard(peer->lock);
    peer->accounts.push_back(*account);
}

void PeerGameSetWhisperPeer(PeerGame* peer, PeerAuth* auth) {
    std::lock_guard<std::mutex> guard(peer->lock);
    peer->whispers = auth;
}

void PeerGameSetChatEcho(PeerGame* peer, bool echo) {
    std::lock_guard<std::mutex> guard(peer->lock);
    peer->echoChat = echo;
}

void PeerGameSetCreateRefusal(PeerGame* peer, uint32_t code) {
    std::lock_guard<std::mutex> guard(peer->lock);
    peer->createRefusal = code;
}

void PeerGameSetCreatePeer(PeerGame* peer, PeerAuth* auth) {
    std::lock_guard<std::mutex> guard(peer->lock);
    peer->createPeer = auth;
}

void PeerGameDestroy(PeerGame* peer) {
    delete peer;
}

PeerEntry PeerGameEntry(PeerGame* peer) {
    return PeerEntry{GameOpen, GameRecv, GameClose, peer};
}

unsigned PeerGameHellos(PeerGame* peer) {
    std::lock_guard<std::mutex> guard(peer->lock);
    return peer->hellos;
}

unsigned PeerGameRefused(PeerGame* peer) {
    std::lock_guard<std::mutex> guard(peer->lock);
    return peer->refused;
}

std::string PeerGameHello(PeerGame* peer) {
    std::lock_guard<std::mutex> guard(peer->lock);
    return peer->hello;
}

std::vector<uint32_t> PeerGameReceived(PeerGame* peer) {
    std::lock_guard<std::mutex> guard(peer->lock);
    return peer->received;
}

std::string PeerGameLast(PeerGame* peer, uint32_t id) {
    std::lock_guard<std::mutex> guard(peer->lock);
    auto found = peer->last.find(id);
    return found == peer->last.end() ? std::string() : found->second;
}

bool PeerGameSendArray(PeerGame* peer, const std::vector<unsigned_ptr>& words) {
    std::lock_guard<std::mutex> guard(peer->lock);
    MsgConn* conn = NewestGameConn(peer);
    if (!conn) return false;
    MsgConnSendArray(conn, words.data(), (unsigned)words.size());
    MsgConnFlush(conn);
    return true;
}

bool PeerGameSetPartyPlayer(PeerGame* peer, const std::u16string& character, uint32_t player) {
    std::lock_guard<std::mutex> guard(peer->lock);
    PeerGameConn* client = CharacterConn(peer, character);
    std::vector<PeerPartyOut> out;
    if (!client || !peer->parties.Join(client, player, character, &out) ||
        !peer->search.Join(client, character, &out)) {
        LogMsg(LOG_ERROR, "PeerGameSetPartyPlayer: no connection of that character, or it or player %u plays "
                          "already; no party made",
               player);
        return false;
    }
    PartySend(peer, out);
    return true;
}

void PeerGameSetPartyHenchman(PeerGame* peer, uint32_t agent, const std::u16string& name) {
    std::lock_guard<std::mutex> guard(peer->lock);
    peer->parties.SetHenchman(agent, name);
}

void PeerGameAddSearchHenchman(PeerGame* peer, uint32_t agent) {
    std::lock_guard<std::mutex> guard(peer->lock);
    std::vector<PeerPartyOut> out;
    peer->search.AddHenchman(agent, &out);
    PartySend(peer, out);
}

void PeerGameAddSearchHero(PeerGame* peer, const std::u16string& character, uint32_t hero, uint32_t level,
                           uint32_t primary, uint32_t secondary, const std::u16string& name) {
    std::lock_guard<std::mutex> guard(peer->lock);
    std::vector<PeerPartyOut> out;
    peer->search.AddHero(character, {hero, level, primary, secondary, name}, &out);
    PartySend(peer, out);
}

bool PeerGameOfferBattles(PeerGame* peer, const std::vector<PeerBattleOffer>& battles) {
    std::lock_guard<std::mutex> guard(peer->lock);
    std::vector<PeerPartyOut> out;
    if (!NewestGameConn(peer) || !peer->battles.Offer(peer->newest, battles, &out)) return false;
    PartySend(peer, out);
    return true;
}

bool PeerGameWithdrawBattles(PeerGame* peer, uint32_t tournamentId) {
    std::lock_guard<std::mutex> guard(peer->lock);
    std::vector<PeerPartyOut> out;
    if (!NewestGameConn(peer) || !peer->battles.Withdraw(peer->newest, tournamentId, &out)) return false;
    PartySend(peer, out);
    return true;
}

void PeerGameSetClock(PeerGame* peer, uint32_t tickMs) {
    std::lock_guard<std::mutex> guard(peer->lock);
    peer->clockTickMs = tickMs;
}

void PeerGameSetMovementAgent(PeerGame* peer, uint32_t agent) {
    std::lock_guard<std::mutex> guard(peer->lock);
    peer->movementAgent = agent;
}

bool PeerGameEnterMap(PeerGame* peer, const std::u16string& character, uint32_t agent,
                      const std::vector<PeerGameStep>& seen) {
    std::lock_guard<std::mutex> guard(peer->lock);
    PeerGameConn* entering = CharacterConn(peer, character);
    if (!entering || entering->agent || !agent) {
        LogMsg(LOG_ERROR, "PeerGameEnterMap: no connection of that character, it entered already or no agent; "
                          "nobody told");
        return false;
    }
    if (!GameScriptFits(seen)) return false;
    for (PeerGameConn* other : peer->conns) {
        if (other == entering || !other->agent) continue;
        SendSteps(other, seen);
        SendSteps(entering, other->seen);
    }
    entering->agent = agent;
    entering->seen = seen;
    return true;
}

bool PeerGameSetTrader(PeerGame* peer, const std::u16string& character, uint32_t player, uint32_t inventory,
                       const PeerTradeGoods& goods) {
    std::lock_guard<std::mutex> guard(peer->lock);
    PeerGameConn* client = CharacterConn(peer, character);
    if (!client || !peer->trades.Join(client, player, client->agent, inventory, goods)) {
        LogMsg(LOG_ERROR, "PeerGameSetTrader: no connection of that character in the map, or it or player %u "
                          "trades already; it cannot trade",
               player);
        return false;
    }
    return true;
}

uint32_t PeerGameTraderGold(PeerGame* peer, const std::u16string& character) {
    std::lock_guard<std::mutex> guard(peer->lock);
    uint32_t gold = 0;
    for (PeerGameConn* conn : peer->conns)
        if (conn->character == character) gold = std::max(gold, peer->trades.Gold(conn));
    return gold;
}

std::vector<uint32_t> PeerGameTraderItems(PeerGame* peer, const std::u16string& character) {
    std::lock_guard<std::mutex> guard(peer->lock);
    std::vector<uint32_t> items;
    for (PeerGameConn* conn : peer->conns) {
        if (conn->character != character) continue;
        for (const PeerTradeItem& carried : peer->trades.Items(conn)) items.push_back(carried.item);
    }
    return items;
}

bool PeerGameConnected(PeerGame* peer) {
    std::lock_guard<std::mutex> guard(peer->lock);
    return NewestGameConn(peer) != nullptr;
}

bool PeerGameScriptStart(PeerGame* peer, const std::vector<PeerGameStep>& script, uint32_t nowMs) {
    std::lock_guard<std::mutex> guard(peer->lock);
    if (!NewestGameConn(peer)) {
        LogMsg(LOG_ERROR, "PeerGameScriptStart: no game connection; not played");
        return false;
    }
    if (!GameScriptFits(script)) return false;
    peer->script = script;
    peer->scriptNext = 0;
    peer->scriptStart = nowMs;
    peer->scriptConn = peer->newest;
    return true;
}

unsigned PeerGameScriptRun(PeerGame* peer, uint32_t nowMs) {
    std::lock_guard<std::mutex> guard(peer->lock);
    unsigned left = 0;
    if (PeerGameConn* served = peer->scriptConn) {
        MsgConn* conn = PeerServerConn(served->server);
        const uint32_t elapsed = nowMs - peer->scriptStart;
        const size_t first = peer->scriptNext;
        while (peer->scriptNext < peer->script.size() &&
               (int32_t)(elapsed - peer->script[peer->scriptNext].timeMs) >= 0) {
            const PeerGameStep& step = peer->script[peer->scriptNext++];
            GameScriptSendStep(conn, step);
            if (!step.words.empty() && (step.words[0] == AG_SRV_TIME_ELAPSED || step.words[0] == AG_SRV_TIME_SET)) {
                served->clocked = true;
                served->clockMs = nowMs;
            }
        }
        if (peer->scriptNext != first) MsgConnFlush(conn);
        left = (unsigned)(peer->script.size() - peer->scriptNext);
        if (!left) peer->scriptConn = nullptr;
    }
    // Why after the script: a time message it just sent is the tick's.
    GameClockRun(peer, nowMs);
    return left;
}

bool PeerGameSetFeats(PeerGame* peer, const std::vector<PeerGameStep>& entries) {
    std::vector<std::string> records;
    if (!MissionAnswerRecords(__func__, MISSION_SRV_FEAT_LIST, entries, &records)) return false;
    std::lock_guard<std::mutex> guard(peer->lock);
    peer->feats = std::move(records);
    return true;
}

bool PeerGameSetObserveList(PeerGame* peer, const std::vector<PeerGameStep>& entries) {
    std::vector<std::string> records;
    if (!MissionAnswerRecords(__func__, MISSION_SRV_OBSERVE_ENTRY, entries, &records)) return false;
    std::lock_guard<std::mutex> guard(peer->lock);
    peer->observe = std::move(records);
    return true;
}

bool PeerGameSetAnswer(PeerGame* peer, uint32_t requestId, const std::vector<PeerGameStep>& answer) {
    for (size_t i = 0; i < answer.size(); ++i) {
        if (!GameScriptStepFits(answer[i])) {
            LogMsg(LOG_ERROR,
                   "PeerGameSetAnswer: step %u of the answer to %u is not a message the peer plays",
                   (unsigned)i, requestId);
            return false;
        }
    }
    std::lock_guard<std::mutex> guard(peer->lock);
    if (answer.empty())
        peer->answers.erase(requestId);
    else
        peer->answers[requestId] = answer;
    return true;
}

void PeerGameSetTold(PeerGame* peer, PeerGameTold told) {
    std::lock_guard<std::mutex> guard(peer->lock);
    peer->told = told;
}

void PeerGameSetResponder(PeerGame* peer, uint32_t requestId, PeerGameResponder respond) {
    std::lock_guard<std::mutex> guard(peer->lock);
    peer->charResponders.erase(requestId);
    if (respond)
        peer->responders[requestId] = respond;
    else
        peer->responders.erase(requestId);
}

void PeerGameSetCharResponder(PeerGame* peer, uint32_t requestId, PeerGameCharResponder respond) {
    std::lock_guard<std::mutex> guard(peer->lock);
    peer->responders.erase(requestId);
    if (respond)
        peer->charResponders[requestId] = respond;
    else
        peer->charResponders.erase(requestId);
}

void PeerGameSetGuildResult(PeerGame* peer, uint32_t code) {
    std::lock_guard<std::mutex> guard(peer->lock);
    peer->guildResult = code;
}

bool PeerGameClose(PeerGame* peer) {
    CPeerSocketPin pin;
    NtSocket* socket = nullptr;
    {
        std::lock_guard<std::mutex> guard(peer->lock);
        if (peer->newest) socket = peer->newest->socket;
    }
    if (!socket) return false;
    IoSocketClose(socket);
    return true;
}

// ---- The character, item and mission record builder

PeerCharRecord::PeerCharRecord(uint32_t id) : m_record((const char*)&id, 4) {
    const MsgSendDesc* desc = ModuleSrvDesc(id);
    m_spoilt = !desc;
    if (desc) {
        m_cmds = desc->cmds;
        m_count = desc->count;
    }
}

bool PeerCharRecord::Take(uint32_t type, uint32_t* cmd) {
    if (m_next == m_count && m_repeatFirst) m_next = m_repeatFirst; // the next repetition
    if (m_spoilt || m_next == m_count) {
        m_spoilt = true;
        return false;
    }
    uint32_t field = MsgField(m_cmds[m_next]);
    const bool scalar = field == MSG_FIELD_TYPE_DWORD || field == MSG_FIELD_TYPE_DWORD1 ||
                        field == MSG_FIELD_TYPE_INT || field == MSG_FIELD_TYPE_INT_B;
    if (scalar) field = MSG_FIELD_TYPE_INT; // Word serves every 32-bit field
    if (field != type) {
        m_spoilt = true;
        return false;
    }
    *cmd = m_cmds[m_next++];
    return true;
}

void PeerCharRecord::Put(const void* data, size_t bytes) {
    m_record.append((const char*)data, bytes);
}

PeerCharRecord& PeerCharRecord::Word(uint32_t value) {
    uint32_t cmd;
    if (Take(MSG_FIELD_TYPE_INT, &cmd)) Put(&value, 4);
    return *this;
}

PeerCharRecord& PeerCharRecord::Float(float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return Word(bits);
}

PeerCharRecord& PeerCharRecord::Pair(float x, float y) {
    uint32_t cmd;
    const float pair[2] = {x, y};
    if (Take(MSG_FIELD_TYPE_DWORD2, &cmd)) Put(pair, sizeof(pair));
    return *this;
}

PeerCharRecord& PeerCharRecord::Triple(float x, float y, float z) {
    uint32_t cmd;
    const float triple[3] = {x, y, z};
    if (Take(MSG_FIELD_TYPE_DWORD3, &cmd)) Put(triple, sizeof(triple));
    return *this;
}

PeerCharRecord& PeerCharRecord::Text(const std::u16string& text) {
    uint32_t cmd;
    if (!Take(MSG_FIELD_TYPE_WSTRING, &cmd)) return *this;
    // Cut to the room, without a terminator when it is full: the check refuses that.
    std::u16string room = text.substr(0, MSG_FIELD_COUNT_GET(cmd));
    room.resize(MSG_FIELD_COUNT_GET(cmd), 0);
    Put(room.data(), 2 * room.size());
    return *this;
}

PeerCharRecord& PeerCharRecord::Block(const std::vector<uint8_t>& bytes) {
    uint32_t cmd;
    if (!Take(MSG_FIELD_TYPE_BLOB, &cmd)) return *this;
    if (bytes.size() > MSG_FIELD_COUNT_GET(cmd)) {
        m_spoilt = true;
        return *this;
    }
    std::vector<uint8_t> room(bytes);
    room.resize(MSG_FIELD_COUNT_GET(cmd), 0);
    Put(room.data(), room.size());
    return *this;
}

PeerCharRecord& PeerCharRecord::Words(const std::vector<uint32_t>& values) {
    uint32_t cmd, data;
    if (!Take(MSG_FIELD_TYPE_VAR_COUNT, &cmd) || MSG_FIELD_INDEX_GET(cmd) != 2 ||
        !Take(MSG_FIELD_TYPE_VAR_BLOB, &data)) {
        m_spoilt = true;
        return *this;
    }
    std::vector<uint32_t> room(values.begin(),
                               values.begin() + std::min<size_t>(values.size(), MSG_FIELD_COUNT_GET(cmd)));
    room.resize(MSG_FIELD_COUNT_GET(cmd), 0);
    const uint32_t count = (uint32_t)values.size();
    Put(&count, 4);
    Put(room.data(), 4 * room.size());
    return *this;
}

PeerCharRecord& PeerCharRecord::Halves(const std::vector<uint16_t>& values) {
    uint32_t cmd, data;
    if (!Take(MSG_FIELD_TYPE_VAR_COUNT, &cmd) || MSG_FIELD_INDEX_GET(cmd) != 1 ||
        !Take(MSG_FIELD_TYPE_VAR_BLOB, &data)) {
        m_spoilt = true;
        return *this;
    }
    std::vector<uint16_t> room(values.begin(),
                               values.begin() + std::min<size_t>(values.size(), MSG_FIELD_COUNT_GET(cmd)));
    room.resize(MSG_FIELD_COUNT_GET(cmd), 0);
    const uint32_t count = (uint32_t)values.size();
    Put(&count, 4);
    Put(room.data(), 2 * room.size());
    return *this;
}

PeerCharRecord& PeerCharRecord::Bytes(const std::vector<uint8_t>& values) {
    uint32_t cmd, data;
    if (!Take(MSG_FIELD_TYPE_VAR_COUNT, &cmd) || MSG_FIELD_INDEX_GET(cmd) != 0 ||
        !Take(MSG_FIELD_TYPE_VAR_BLOB, &data)) {
        m_spoilt = true;
        return *this;
    }
    std::vector<uint8_t> room(values.begin(),
                              values.begin() + std::min<size_t>(values.size(), MSG_FIELD_COUNT_GET(cmd)));
    room.resize(MSG_FIELD_COUNT_GET(cmd), 0);
    const uint32_t count = (uint32_t)values.size();
    Put(&count, 4);
    Put(room.data(), room.size());
    return *this;
}

PeerCharRecord& PeerCharRecord::Repeat(uint32_t count) {
    uint32_t cmd;
    if (!Take(MSG_FIELD_TYPE_STRUCT, &cmd)) return *this;
    Put(&count, 4);
    m_repeatFirst = m_next;
    m_repeatAt = m_record.size();
    m_repetitions = count;
    return *this;
}

PeerGameStep PeerCharRecord::Step(uint32_t timeMs) const {
    // Whole: every field given, every repetition the count announces.
    bool whole = !m_spoilt && (m_next == m_count || (m_repeatFirst && m_next == m_repeatFirst));
    if (whole && m_repeatFirst) {
        const size_t itemBytes = GameRepeatBytes(m_cmds, m_count, m_repeatFirst - 1);
        whole = m_record.size() - m_repeatAt == itemBytes * m_repetitions;
    }
    if (!whole) return {timeMs, {}, {}};
    std::string record = m_record;
    const size_t full = GameRecordBytes(m_cmds, m_count);
    if (record.size() < full) record.resize(full, 0);
    return {timeMs, {}, record};
}
