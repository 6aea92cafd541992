// PeerGuildAnswers.cpp: the peer's guild and its answers to the guild requests.
#include "Net/Peers/PeerGuildAnswers.h"

#include "Net/Peers/PeerItemAnswers.h"
#include "Net/Peers/PeerItemScript.h"
#include "Net/Peers/PeerVendorScript.h"
#include "Vq/Char/CharMsg.h"
#include "Vq/Guild/Cli/GuildCliMsg.h"
#include "Vq/Item/Cli/ItCliMsg.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// Keeps one guild in process-wide state and turns the client's guild requests into the records a
// server would send back, changing that state so that later requests see it. Requests enter
// through PeerGuildAnswer, which takes the lock and hands the record to a helper chosen by its id.
// The vendor half works the same way through PeerGuildVendorAnswer, with prices and points of its
// own but the same guild and lock. The helpers that change the guild expect the lock to be held
// already. An empty step list is returned only where nothing kept has changed.
constexpr uint32_t PEER_GUILD_TYPE_INVITED = 1, PEER_GUILD_TYPE_GUEST = 2, PEER_GUILD_TYPE_MEMBER = 3,
                   PEER_GUILD_TYPE_OFFICER = 4, PEER_GUILD_TYPE_LEADER = 5;
// An invitation's kind is numbered apart from a member's type: kind 2 leads to type 1 (invited)
// and kind 1 to type 2 (guest), so the two must not be compared directly.
constexpr uint32_t PEER_GUILD_KIND_GUEST = 1, PEER_GUILD_KIND_MEMBER = 2;
constexpr uint32_t PEER_GUILD_ALLY_INVITED = 1, PEER_GUILD_ALLY_MEMBER = 2, PEER_GUILD_ALLY_LEADER = 3;
constexpr uint32_t PEER_GUILD_FACTION_NONE = 4;
// Request 191 has a third numbering: 0 takes back a guild's invitation to the alliance, 2 a
// character's invitation to the guild.
constexpr uint32_t PEER_GUILD_191_GUILD = 0, PEER_GUILD_191_MEMBER = 2;

// An invitation sent to the client and not yet answered. The kind is enough, since the inviting
// guild can only be the kept one.
struct PeerGuildInvite {
    uint32_t kind;
};

// With held set but not joined, the client can only answer invitations; joined opens the requests
// a member makes. Leaving clears joined alone, so the guild stays and can invite the character
// again.
struct PeerGuildKept {
    bool held = false;   // a guild was seeded
    bool joined = false; // the client's character is a member
    PeerGuildSetup setup = {};
    // Two invitations of one kind are two entries, and an answer takes out only the first.
    std::vector<PeerGuildInvite> invites;
    // While this is not zero, PeerGuildAnswer gives no steps. It outlives a change of guild: each
    // reset below saves it and puts it back.
    uint32_t result = 0;
};

// Responders run on I/O workers under their peer's lock; several peers may share this.
std::mutex s_peerGuildLock;
// Read and written under s_peerGuildLock only. That mutex is not recursive, so code holding it
// must not call the public functions that take it.
PeerGuildKept s_peerGuild;

// A name field's text: at most room - 1 characters up to the first terminator.
std::u16string PeerGuildText(const char* at, size_t room) {
    // The caller must have checked that room * 2 bytes can be read at this address. Copying them
    // also avoids reading char16_t from an unaligned position in the record.
    std::u16string text(room, u'\0');
    memcpy(text.data(), at, room * 2);
    // A field with no zero in it yields all room characters, because the string's own terminator
    // then ends the count. Callers with a tighter limit must check the length themselves.
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    return text;
}

// The name fills both of the first two texts. The inviter is empty for members listed on joining
// and is the player's name for one he has just invited.
PeerGameStep PeerGuildMemberStep(const PeerGuildMember& member, const std::u16string& inviter) {
    return PeerCharRecord(GUILD_SRV_MEMBER_ADD)
        .Text(member.name)
        .Text(member.name)
        .Text(inviter)
        .Text(u"")
        .Word(0)
        .Word(0)
        .Word(0)
        .Word(member.online)
        .Word(member.type)
        .Step(0);
}

// Everything a client needs on entering the guild, in order: the full record, its own membership,
// the members, the allies, the message and the closing mark. The player's own entry is made from
// guild.player and guild.rank, so he should not be in guild.members as well.
std::vector<PeerGameStep> PeerGuildJoinSteps(const PeerGuildSetup& guild) {
    PeerCharRecord record(GUILD_SRV_RECORD_FULL);
    record.Word(guild.index)
        .Block(std::vector<uint8_t>(guild.guid, guild.guid + 16))
        .Text(guild.name)
        .Text(guild.tag);
    record.Word(guild.status).Word(0);
    for (unsigned i = 0; i < GUILD_CAPE_VALUES; ++i) record.Word(guild.cape[i]);
    record.Word(guild.faction).Word(guild.factionPoints).Word(0).Word(0).Word(0).Word(0);
    std::vector<PeerGameStep> steps = {
        record.Step(0),
        PeerCharRecord(GUILD_SRV_OWN)
            .Word(guild.index)
            .Block(std::vector<uint8_t>(guild.guid, guild.guid + 16))
            .Word(guild.rank)
            .Step(0),
        PeerGuildMemberStep({guild.player, guild.rank, 1}, u""),
    };
    for (const PeerGuildMember& member : guild.members) steps.push_back(PeerGuildMemberStep(member, u""));
    // Why each record before its entry: the client drops an alliance entry of a guild it has no record of.
    for (const PeerGuildAlly& ally : guild.allies) {
        const std::vector<uint8_t> guid(ally.guid, ally.guid + 16);
        PeerCharRecord allyRecord(GUILD_SRV_RECORD);
        allyRecord.Word(ally.index).Block(guid).Text(ally.name).Text(ally.tag).Word(ally.status);
        // An ally has no cape or faction in the setup, so its record carries zeros and the none
        // value.
        for (unsigned i = 0; i < GUILD_CAPE_VALUES; ++i) allyRecord.Word(0);
        allyRecord.Word(PEER_GUILD_FACTION_NONE).Word(0).Word(0);
        steps.push_back(allyRecord.Step(0));
        steps.push_back(PeerCharRecord(GUILD_SRV_ALLIANCE_ADD)
                            .Word(ally.index)
                            .Block(guid)
                            .Word(ally.rank)
                            .Word(0)
                            .Step(0));
    }
    // No message record is sent for an empty message.
    if (!guild.message.empty())
        steps.push_back(PeerCharRecord(GUILD_SRV_MESSAGE).Text(guild.message).Text(guild.author).Step(0));
    steps.push_back(PeerCharRecord(GUILD_SRV_HISTORY_READY).Step(0)); // the guild's data is complete
    return steps;
}

// Looks through the listed members only, so the player's own name is normally not found. The
// iterator is good until the next push_back or erase on the list.
std::vector<PeerGuildMember>::iterator PeerGuildFind(const std::u16string& name) {
    std::vector<PeerGuildMember>& members = s_peerGuild.setup.members;
    return std::find_if(members.begin(), members.end(),
                        [&](const PeerGuildMember& m) { return m.name == name; });
}

// 181: a guest or member invitation makes the named character a member of type 2 or 1.
std::vector<PeerGameStep> PeerGuildInvited(const std::string& record) {
    if (record.size() < sizeof(GuildMsgInvite)) return {};
    GuildMsgInvite msg;
    memcpy(&msg, record.data(), sizeof msg);
    const std::u16string name =
        PeerGuildText(record.data() + offsetof(GuildMsgInvite, name), GUILD_NAME_CHARS);
    // Any other kind gives 0, which is no member type and is turned away by the check below.
    const uint32_t type = msg.kind == PEER_GUILD_KIND_MEMBER  ? PEER_GUILD_TYPE_INVITED
                          : msg.kind == PEER_GUILD_KIND_GUEST ? PEER_GUILD_TYPE_GUEST
                                                              : 0;
    // Why the name's length is checked: a member's name field holds 19 characters.
    if (!type || name.empty() || name.size() >= GUILD_PLAYER_CHARS || name == s_peerGuild.setup.player ||
        PeerGuildFind(name) != s_peerGuild.setup.members.end())
        return {};
    // Added as offline, and kept before the step is returned, so a second invitation of the same
    // name finds it and is ignored.
    const PeerGuildMember member = {name, type, 0};
    s_peerGuild.setup.members.push_back(member);
    return {PeerGuildMemberStep(member, s_peerGuild.setup.player)};
}

// A member's new type as the client learns it: the pending rank, applied to the named member.
void PeerGuildRetype(std::vector<PeerGameStep>* steps, const std::u16string& name, uint32_t type) {
    // The rank record names nobody and the apply record carries no rank, so the two must stay
    // together and in this order. With several changes, each pair has to be complete before the
    // next begins.
    steps->push_back(PeerCharRecord(GUILD_SRV_UPDATE_RANK).Word(type).Step(0));
    steps->push_back(PeerCharRecord(GUILD_SRV_UPDATE_APPLY).Text(name).Step(0));
}

// 179 and 180, the leader's: an officer takes the lead, or becomes a member again.
std::vector<PeerGameStep> PeerGuildByLeader(uint32_t id, std::vector<PeerGuildMember>::iterator member) {
    PeerGuildSetup& guild = s_peerGuild.setup;
    // Only an officer can be acted on here. A plain member must first be promoted by 189 before
    // 179 can hand him the lead.
    if (guild.rank != PEER_GUILD_TYPE_LEADER || member->type != PEER_GUILD_TYPE_OFFICER) return {};
    std::vector<PeerGameStep> steps;
    if (id == GUILD_CLI_MEMBER_180) {
        member->type = PEER_GUILD_TYPE_MEMBER;
        PeerGuildRetype(&steps, member->name, PEER_GUILD_TYPE_MEMBER);
        return steps;
    }
    // The lead changes hands in one go, so the guild keeps a single leader. With the player at 5
    // and the officer at 4, the two swap; a second 179 or 180 then fails the rank check above,
    // since guild.rank is now 4.
    member->type = PEER_GUILD_TYPE_LEADER;
    guild.rank = PEER_GUILD_TYPE_OFFICER;
    PeerGuildRetype(&steps, member->name, PEER_GUILD_TYPE_LEADER);
    PeerGuildRetype(&steps, guild.player, PEER_GUILD_TYPE_OFFICER);
    // The member list and the client's own rank are told separately, so the player's new rank
    // needs this record besides the retype pair.
    steps.push_back(PeerCharRecord(GUILD_SRV_RANK).Word(PEER_GUILD_TYPE_OFFICER).Step(0));
    return steps;
}

// 179, 180, 184, 186, 189: a member named by the request.
std::vector<PeerGameStep> PeerGuildOnMember(uint32_t id, const std::string& record) {
    if (record.size() < sizeof(GuildMsgName)) return {};
    const std::u16string name =
        PeerGuildText(record.data() + offsetof(GuildMsgName, name), GUILD_PLAYER_CHARS);
    auto member = PeerGuildFind(name);
    // A name that is not listed is ignored, and this also keeps the end iterator from being used
    // below.
    if (member == s_peerGuild.setup.members.end()) return {};
    if (id == GUILD_CLI_MEMBER_179 || id == GUILD_CLI_MEMBER_180) return PeerGuildByLeader(id, member);
    if (id == GUILD_CLI_MEMBER_189) {
        member->type = PEER_GUILD_TYPE_OFFICER;
        return {PeerCharRecord(GUILD_SRV_UPDATE_RANK).Word(PEER_GUILD_TYPE_OFFICER).Step(0),
                PeerCharRecord(GUILD_SRV_UPDATE_APPLY).Text(name).Step(0)};
    }
    // Requests 184 and 186 both end here and remove the member. The erase invalidates the
    // iterator, so the step uses the name copied from the request.
    s_peerGuild.setup.members.erase(member);
    return {PeerCharRecord(GUILD_SRV_MEMBER_REMOVE).Text(name).Step(0)};
}

// Whether the kept guild leads its alliance: no other guild does.
bool PeerGuildLeads() {
    const std::vector<PeerGuildAlly>& allies = s_peerGuild.setup.allies;
    // An empty alliance also counts as led by the kept guild, because none_of is true for an empty
    // list.
    return std::none_of(allies.begin(), allies.end(),
                        [](const PeerGuildAlly& a) { return a.rank == PEER_GUILD_ALLY_LEADER; });
}

// An ally leaves the alliance: 279 with its id.
std::vector<PeerGameStep> PeerGuildAllyGone(std::vector<PeerGuildAlly>::iterator ally) {
    // Copied before the erase, which invalidates the iterator the id is read through.
    const std::vector<uint8_t> guid(ally->guid, ally->guid + 16);
    s_peerGuild.setup.allies.erase(ally);
    return {PeerCharRecord(GUILD_SRV_ALLIANCE_REMOVE).Block(guid).Step(0)};
}

// 185, 188, 191: the alliance's changes, and 191's member invitation taken back.
std::vector<PeerGameStep> PeerGuildOnAlliance(uint32_t id, const std::string& record) {
    PeerGuildSetup& guild = s_peerGuild.setup;
    std::vector<PeerGuildAlly>& allies = guild.allies;
    if (id == GUILD_CLI_LEAVE_ALLIANCE) {
        // The leading guild cannot leave, and neither can one without allies, since PeerGuildLeads
        // is true for it too.
        if (PeerGuildLeads()) return {};
        allies.clear();
        // The kept guild's own id: the client empties its whole alliance.
        return {PeerCharRecord(GUILD_SRV_ALLIANCE_REMOVE)
                    .Block(std::vector<uint8_t>(guild.guid, guild.guid + 16))
                    .Step(0)};
    }
    if (id == GUILD_CLI_GUILD_185) {
        if (record.size() < sizeof(GuildMsgValueWord) || guild.rank != PEER_GUILD_TYPE_LEADER ||
            !PeerGuildLeads())
            return {};
        GuildMsgValueWord msg;
        memcpy(&msg, record.data(), sizeof msg);
        // Why a member guild only: an invited one is taken back by 191, not removed.
        auto ally = std::find_if(allies.begin(), allies.end(), [&](const PeerGuildAlly& a) {
            // Request 185 names the guild by its index, while 191 below names it by its text.
            return a.index == msg.word && a.rank == PEER_GUILD_ALLY_MEMBER;
        });
        return ally == allies.end() ? std::vector<PeerGameStep>() : PeerGuildAllyGone(ally);
    }
    // Only 191 gets this far, the other two ids having returned above.
    if (record.size() < sizeof(GuildMsgKindName)) return {};
    GuildMsgKindName msg;
    memcpy(&msg, record.data(), sizeof msg);
    const std::u16string name =
        PeerGuildText(record.data() + offsetof(GuildMsgKindName, name), GUILD_NAME_CHARS);
    if (msg.kind == PEER_GUILD_191_MEMBER) {
        auto member = PeerGuildFind(name);
        // Only a pending invitation can be taken back: a guest or a full member of that name stays
        // in the list.
        if (member == guild.members.end() || member->type != PEER_GUILD_TYPE_INVITED) return {};
        guild.members.erase(member);
        return {PeerCharRecord(GUILD_SRV_MEMBER_REMOVE).Text(name).Step(0)};
    }
    if (msg.kind != PEER_GUILD_191_GUILD || guild.rank != PEER_GUILD_TYPE_LEADER || !PeerGuildLeads())
        return {};
    auto ally = std::find_if(allies.begin(), allies.end(), [&](const PeerGuildAlly& a) {
        // An ally that has already joined the alliance is not matched, so 185 and 191 never act on
        // the same entry.
        return a.name == name && a.rank == PEER_GUILD_ALLY_INVITED;
    });
    return ally == allies.end() ? std::vector<PeerGameStep>() : PeerGuildAllyGone(ally);
}

// 182, 183: an invitation the peer sent, answered.
std::vector<PeerGameStep> PeerGuildAnswered(uint32_t id, const std::string& record) {
    if (record.size() < sizeof(GuildMsgInviteAnswer)) return {};
    GuildMsgInviteAnswer msg;
    memcpy(&msg, record.data(), sizeof msg);
    std::vector<PeerGuildInvite>& invites = s_peerGuild.invites;
    auto invite = std::find_if(invites.begin(), invites.end(),
                               [&](const PeerGuildInvite& i) { return i.kind == msg.kind; });
    // An answer counts only if an invitation of its kind is waiting and it names the kept guild by
    // id; any other is ignored and uses up no invitation.
    if (invite == invites.end() || memcmp(msg.guid, s_peerGuild.setup.guid, sizeof msg.guid) != 0) return {};
    // Accepting and declining both use up the invitation, so a repeated answer finds nothing
    // unless another of that kind was sent.
    invites.erase(invite);
    std::vector<PeerGameStep> steps = {PeerCharRecord(GUILD_SRV_INVITE_REMOVE)
                                           .Block(std::vector<uint8_t>(msg.guid, msg.guid + sizeof msg.guid))
                                           .Word(msg.kind)
                                           .Step(0)};
    // Accepting as a guest, or when already joined, only removes the invitation.
    if (id == GUILD_CLI_ACCEPT_INVITE && msg.kind == PEER_GUILD_KIND_MEMBER && !s_peerGuild.joined) {
        s_peerGuild.joined = true;
        // Set before the join steps are built, because they read the rank from the setup; whatever
        // rank was seeded is replaced.
        s_peerGuild.setup.rank = PEER_GUILD_TYPE_MEMBER;
        for (PeerGameStep& step : PeerGuildJoinSteps(s_peerGuild.setup)) steps.push_back(std::move(step));
    }
    return steps;
}

} // namespace

// Makes this the kept guild without joining the client to it, as needed before an invitation is
// sent. Members, allies and waiting invitations of the guild before are dropped.
void PeerGuildKeep(const PeerGuildSetup& guild) {
    std::lock_guard<std::mutex> lock(s_peerGuildLock);
    const uint32_t result = s_peerGuild.result;
    s_peerGuild = {};
    s_peerGuild.result = result;
    s_peerGuild.held = true;
    s_peerGuild.setup = guild;
}

std::vector<PeerGameStep> PeerGuildSeed(const PeerGuildSetup& guild) {
    // Must come before the lock below, since PeerGuildKeep takes the same mutex and a thread may
    // not lock it twice.
    PeerGuildKeep(guild);
    std::lock_guard<std::mutex> lock(s_peerGuildLock);
    s_peerGuild.joined = true;
    return PeerGuildJoinSteps(guild);
}

PeerGameStep PeerGuildInvitation(uint32_t kind, const std::u16string& inviter, uint32_t valueA,
                                 uint32_t valueB) {
    std::lock_guard<std::mutex> lock(s_peerGuildLock);
    const PeerGuildSetup& guild = s_peerGuild.setup;
    // Noted here so that PeerGuildAnswered will take the client's reply. A guild must already be
    // kept, since the record is filled from it, and a later PeerGuildKeep forgets the invitation.
    s_peerGuild.invites.push_back({kind});
    return PeerCharRecord(GUILD_SRV_INVITE_ADD)
        .Block(std::vector<uint8_t>(guild.guid, guild.guid + 16))
        .Text(guild.name)
        .Text(guild.tag)
        .Text(inviter)
        .Word(valueA)
        .Word(valueB)
        .Word(kind)
        .Step(0);
}

void PeerGuildSetResult(PeerGame* peer, uint32_t code) {
    {
        // Responders take this lock while under their peer's lock. The scope releases it before
        // the call into the peer, as holding the two in the opposite order could deadlock.
        std::lock_guard<std::mutex> lock(s_peerGuildLock);
        s_peerGuild.result = code;
    }
    // The peer may be null, and then only the kept code changes.
    if (peer) PeerGameSetGuildResult(peer, code);
}

std::vector<PeerGameStep> PeerGuildAnswer(const std::string& record) {
    // The id and one more word are the least accepted; each helper then checks its own request's
    // full size before copying it.
    if (record.size() < 8) return {};
    uint32_t id;
    memcpy(&id, record.data(), 4);
    std::lock_guard<std::mutex> lock(s_peerGuildLock);
    if (!s_peerGuild.held || s_peerGuild.result != 0) return {};
    switch (id) {
    case GUILD_CLI_INVITE:
        return s_peerGuild.joined ? PeerGuildInvited(record) : std::vector<PeerGameStep>();
    case GUILD_CLI_MEMBER_179:
    case GUILD_CLI_MEMBER_180:
    case GUILD_CLI_MEMBER_184:
    case GUILD_CLI_MEMBER_186:
    case GUILD_CLI_MEMBER_189:
        return s_peerGuild.joined ? PeerGuildOnMember(id, record) : std::vector<PeerGameStep>();
    case GUILD_CLI_GUILD_185:
    case GUILD_CLI_LEAVE_ALLIANCE:
    case GUILD_CLI_NAME_191:
        return s_peerGuild.joined ? PeerGuildOnAlliance(id, record) : std::vector<PeerGameStep>();
    case GUILD_CLI_ACCEPT_INVITE:
    case GUILD_CLI_DECLINE_INVITE:
        // The only requests served without joined being set, since accepting an invitation is how
        // the character joins.
        return PeerGuildAnswered(id, record);
    case GUILD_CLI_187:
        if (!s_peerGuild.joined) return {};
        // The guild stays held with its members and allies, so a new invitation can bring the
        // character back into it.
        s_peerGuild.joined = false;
        return {PeerCharRecord(GUILD_SRV_MEMBERSHIP_ENDED).Step(0)};
    case GUILD_CLI_SET_MESSAGE: {
        if (!s_peerGuild.joined || record.size() < sizeof(GuildMsgSetMessage)) return {};
        PeerGuildSetup& guild = s_peerGuild.setup;
        guild.message =
            PeerGuildText(record.data() + offsetof(GuildMsgSetMessage, text), GUILD_MESSAGE_CHARS);
        // Clearing the message clears its author too, and later join steps then leave the message
        // record out.
        guild.author = guild.message.empty() ? u"" : guild.player;
        return {PeerCharRecord(GUILD_SRV_MESSAGE).Text(guild.message).Text(guild.author).Step(0)};
    }
    default:
        return {};
    }
}

void PeerGuildAnswersInstall(PeerGame* peer) {
    // One responder serves the whole span of ids; an id in it that PeerGuildAnswer has no case for
    // gets an empty answer.
    for (uint32_t id = GUILD_CLI_MEMBER_179; id <= GUILD_CLI_NAME_191; ++id)
        PeerGameSetResponder(peer, id, PeerGuildAnswer);
    // Clears a code left from earlier use, both in the kept state and in this peer; otherwise the
    // new responders would give no steps.
    PeerGuildSetResult(peer, 0);
}

// ---- The guild vendor

namespace {

constexpr uint32_t PEER_GUILD_KIND_SERVICE = 5, PEER_GUILD_KIND_FACTION = 6, PEER_GUILD_KIND_REGISTER = 8,
                   PEER_GUILD_KIND_TABARD = 9;
constexpr uint32_t PEER_GUILD_VENDOR_REFUSED = 2;
constexpr uint32_t PEER_GUILD_DONATION = 5000;
// The stat that holds a character's points, indexed by faction: stat 1 for faction 0 and stat 3
// for faction 1.
constexpr uint32_t PEER_GUILD_FACTION_STATS[2] = {1, 3};
constexpr uint32_t PEER_GUILD_CAPE_SHOWN = 20; // the status from which the client shows a guild's cape
// Services are numbered 0 to 14, one bit each in the offered and owned masks.
constexpr uint32_t PEER_GUILD_SERVICES = 15;

// The decoded records: the id, then every field at full width.
constexpr size_t PEER_GUILD_SERVICE_BYTES = 3 * 4, PEER_GUILD_FACTION_BYTES = 4 * 4,
                 PEER_GUILD_REGISTER_BYTES = 2 * 4 + 2 * (GUILD_NAME_CHARS + GUILD_TAG_WIRE_CHARS),
                 PEER_GUILD_TABARD_BYTES = (2 + GUILD_CAPE_VALUES) * 4;

PeerGuildVendor s_peerGuildVendor;

// Reads the record as 32-bit words, word 0 being the id. Word 2 needs at least 12 bytes; a shorter
// record gives 0 instead of a read past its end.
uint32_t PeerGuildWord(const std::string& record, size_t word) {
    uint32_t value = 0;
    if (record.size() >= 4 * (word + 1)) memcpy(&value, record.data() + 4 * word, 4);
    return value;
}

std::vector<PeerGameStep> PeerGuildRefuse(uint32_t kind, uint32_t reason = PEER_GUILD_VENDOR_REFUSED) {
    return {PeerCharRecord(CHAR_SRV_DIALOG_NOTICE).Word(kind).Word(reason).Step(0)};
}

PeerGameStep PeerGuildGoldTaken(uint32_t gold) {
    return PeerCharRecord(ITEM_SRV_GOLD_TAKEN).Word(PEER_ITEM_INVENTORY).Word(gold).Step(0);
}

PeerGameStep PeerGuildDone(uint32_t kind) {
    return PeerCharRecord(CHAR_SRV_DIALOG_CLOSE).Word(kind).Step(0);
}

// 54: a guild founded from the typed name and tag.
std::vector<PeerGameStep> PeerGuildRegister(const std::string& record) {
    const uint32_t price = PeerGuildWord(record, 1);
    // The name starts after the id and the price, at byte 8, and the tag follows the name's full
    // width. The size check in PeerGuildVendorAnswer keeps both reads inside the record.
    const std::u16string name = PeerGuildText(record.data() + 8, GUILD_NAME_CHARS);
    const std::u16string tag = PeerGuildText(record.data() + 8 + 2 * GUILD_NAME_CHARS, GUILD_TAG_WIRE_CHARS);
    // The price sent must equal the vendor's own, so a request made against an old price is
    // refused, not charged.
    if (s_peerGuild.joined || price != s_peerGuildVendor.registerPrice || price > PeerVendorGold() ||
        name.empty() || tag.empty())
        return PeerGuildRefuse(PEER_GUILD_KIND_REGISTER);
    const std::vector<PeerGuildAlly>& allies = s_peerGuild.setup.allies;
    // The kept guild's name stays taken even after the character has left it, and so do the names
    // of its allies.
    const bool taken =
        (s_peerGuild.held && name == s_peerGuild.setup.name) ||
        std::any_of(allies.begin(), allies.end(), [&](const PeerGuildAlly& a) { return a.name == name; });
    if (taken) return PeerGuildRefuse(PEER_GUILD_KIND_REGISTER, PEER_GUILD_NAME_TAKEN);
    PeerGuildSetup founded = s_peerGuildVendor.founded;
    founded.name = name;
    founded.tag = tag;
    founded.rank = PEER_GUILD_TYPE_LEADER;
    // The same reset as PeerGuildKeep, written out because that function would lock the mutex
    // already held here. The vendor requests do not look at the result code, so it may well be set
    // and has to survive.
    const uint32_t result = s_peerGuild.result;
    s_peerGuild = {};
    s_peerGuild.result = result;
    s_peerGuild.held = s_peerGuild.joined = true;
    s_peerGuild.setup = founded;
    // The gold goes first, then the new guild's data, and the dialog is closed last.
    std::vector<PeerGameStep> steps = {PeerGuildGoldTaken(price)};
    for (PeerGameStep& step : PeerGuildJoinSteps(founded)) steps.push_back(std::move(step));
    steps.push_back(PeerGuildDone(PEER_GUILD_KIND_REGISTER));
    return steps;
}

// 52: a service bought for the guild.
std::vector<PeerGameStep> PeerGuildService(const std::string& record) {
    const uint32_t price = PeerGuildWord(record, 1), service = PeerGuildWord(record, 2);
    const auto& offered = s_peerGuildVendor.services;
    const bool listed =
        std::any_of(offered.begin(), offered.end(), [&](const std::pair<uint32_t, uint32_t>& o) {
            // Service and price must match in the same entry, so one service cannot be bought at
            // another's price.
            return o.first == service && o.second == price;
        });
    // The range test stands before the shift, which would be undefined for 32 or more. With owned
    // at 5 (bits 0 and 2), service 2 is refused as already bought, while service 1 passes and
    // makes it 7.
    if (!s_peerGuild.joined || !listed || service >= PEER_GUILD_SERVICES ||
        (s_peerGuildVendor.owned >> service & 1) || price > PeerVendorGold())
        return PeerGuildRefuse(PEER_GUILD_KIND_SERVICE);
    s_peerGuildVendor.owned |= 1u << service;
    return {PeerGuildGoldTaken(price), PeerGuildDone(PEER_GUILD_KIND_SERVICE)};
}

// 53: 5000 of the character's faction points given to his guild.
std::vector<PeerGameStep> PeerGuildFaction(const std::string& record) {
    const uint32_t faction = PeerGuildWord(record, 2), amount = PeerGuildWord(record, 3);
    PeerGuildSetup& guild = s_peerGuild.setup;
    // The faction has to be the vendor's and the guild's, and at most 1 because it indexes the
    // stat table below. The last test stops the sum from wrapping: with 5000 given, the guild may
    // hold at most 4294962295 points beforehand.
    if (!s_peerGuild.joined || PeerGuildWord(record, 1) != 0 || faction != s_peerGuildVendor.faction ||
        faction > 1 || amount != PEER_GUILD_DONATION || s_peerGuildVendor.points < amount ||
        guild.faction != faction || guild.factionPoints > 0xFFFFFFFFu - amount)
        return PeerGuildRefuse(PEER_GUILD_KIND_FACTION);
    s_peerGuildVendor.points -= amount;
    guild.factionPoints += amount;
    // The stat record adds, so the loss is sent as its unsigned complement: 0 - 5000 is
    // 4294962296, and adding that modulo 2^32 takes 5000 away. The guild's record carries its new
    // total instead.
    return {
        PeerCharRecord(CHAR_SRV_STAT_ADD).Word(PEER_GUILD_FACTION_STATS[faction]).Word(0u - amount).Step(0),
        PeerCharRecord(GUILD_SRV_FACTION).Word(guild.index).Word(faction).Word(guild.factionPoints).Step(0),
        PeerGuildDone(PEER_GUILD_KIND_FACTION)};
}

// 56: the guild's cape.
std::vector<PeerGameStep> PeerGuildTabard(const std::string& record) {
    const uint32_t price = PeerGuildWord(record, 1);
    PeerGuildSetup& guild = s_peerGuild.setup;
    if (!s_peerGuild.joined || guild.rank != PEER_GUILD_TYPE_LEADER ||
        price != s_peerGuildVendor.tabardPrice || price > PeerVendorGold())
        return PeerGuildRefuse(PEER_GUILD_KIND_TABARD);
    // The cape's values begin at word 2, after the id and the price. The size check made before
    // this call ensures they are all present, so no missing word is stored as 0.
    for (unsigned i = 0; i < GUILD_CAPE_VALUES; ++i) guild.cape[i] = PeerGuildWord(record, 2 + i);
    // Raises a low status so that the new cape shows, and never lowers one: 0 becomes 20, 25 stays
    // 25.
    guild.status = std::max(guild.status, PEER_GUILD_CAPE_SHOWN);
    PeerCharRecord changed(GUILD_SRV_RECORD);
    changed.Word(guild.index)
        .Block(std::vector<uint8_t>(guild.guid, guild.guid + 16))
        .Text(guild.name)
        .Text(guild.tag);
    changed.Word(guild.status);
    for (unsigned i = 0; i < GUILD_CAPE_VALUES; ++i) changed.Word(guild.cape[i]);
    changed.Word(guild.faction).Word(guild.factionPoints).Word(0);
    // The cape notice carries no data, so the record with the new values goes ahead of it.
    return {PeerGuildGoldTaken(price), changed.Step(0), PeerCharRecord(GUILD_SRV_CAPE_CHANGED).Step(0),
            PeerGuildDone(PEER_GUILD_KIND_TABARD)};
}

// The installed answer; the vendor model learns the gold taken and the inventory answers the same.
std::vector<PeerGameStep> PeerGuildVendorInstalled(const std::string& record) {
    // The lock is taken and released inside this call, so the two models below learn from the
    // finished steps without it. Calling PeerGuildVendorAnswer directly skips that learning.
    std::vector<PeerGameStep> answer = PeerGuildVendorAnswer(record);
    PeerVendorLearn(answer, false);
    PeerItemAnswersLearn(answer);
    return answer;
}

} // namespace

PeerGameStep PeerGuildVendorLearn(const PeerGuildVendor& vendor) {
    std::lock_guard<std::mutex> lock(s_peerGuildLock);
    // Replaces the whole vendor, including the services owned and the points left from earlier
    // purchases.
    s_peerGuildVendor = vendor;
    return PeerCharRecord(CHAR_SRV_STAT_ADD)
        .Word(PEER_GUILD_FACTION_STATS[vendor.faction & 1])
        .Word(vendor.points)
        .Step(0);
}

std::vector<PeerGameStep> PeerGuildVendorPages(const std::vector<uint32_t>& kinds) {
    std::lock_guard<std::mutex> lock(s_peerGuildLock);
    const PeerGuildVendor& vendor = s_peerGuildVendor;
    // One bit per service on sale: services 0 and 3 give 1 + 8 = 9. Numbers of 15 and above are
    // left out, as PeerGuildService would refuse them.
    uint32_t offered = 0;
    for (const auto& service : vendor.services)
        if (service.first < PEER_GUILD_SERVICES) offered |= 1u << service.first;
    std::vector<PeerGameStep> steps;
    // Pages come in the order the caller lists the kinds, and a kind not handled here adds
    // nothing.
    for (uint32_t kind : kinds) {
        if (kind == PEER_GUILD_KIND_SERVICE)
            steps.push_back(
                PeerCharRecord(CHAR_SRV_DIALOG_PAIR).Word(kind).Word(offered).Word(vendor.owned).Step(0));
        else if (kind == PEER_GUILD_KIND_FACTION)
            steps.push_back(PeerCharRecord(CHAR_SRV_DIALOG_BYTE).Word(kind).Word(vendor.faction).Step(0));
        else if (kind == PEER_GUILD_KIND_REGISTER || kind == PEER_GUILD_KIND_TABARD)
            steps.push_back(
                PeerCharRecord(CHAR_SRV_DIALOG_VALUE)
                    .Word(kind)
                    .Word(kind == PEER_GUILD_KIND_REGISTER ? vendor.registerPrice : vendor.tabardPrice)
                    .Step(0));
    }
    return steps;
}

std::vector<PeerGameStep> PeerGuildVendorAnswer(const std::string& record) {
    std::lock_guard<std::mutex> lock(s_peerGuildLock);
    // A record too short for its request gets no answer at all, while a complete one that breaks a
    // rule gets a refusal notice from its helper.
    switch (PeerGuildWord(record, 0)) {
    case CHAR_CLI_TRANSACT_GUILD_SERVICE:
        return record.size() < PEER_GUILD_SERVICE_BYTES ? std::vector<PeerGameStep>()
                                                        : PeerGuildService(record);
    case CHAR_CLI_TRANSACT_GUILD_FACTION:
        return record.size() < PEER_GUILD_FACTION_BYTES ? std::vector<PeerGameStep>()
                                                        : PeerGuildFaction(record);
    case CHAR_CLI_TRANSACT_GUILD_REGISTER:
        return record.size() < PEER_GUILD_REGISTER_BYTES ? std::vector<PeerGameStep>()
                                                         : PeerGuildRegister(record);
    case CHAR_CLI_TRANSACT_GUILD_TABARD:
        return record.size() < PEER_GUILD_TABARD_BYTES ? std::vector<PeerGameStep>()
                                                       : PeerGuildTabard(record);
    default:
        return {};
    }
}

uint32_t PeerGuildVendorOwned() {
    std::lock_guard<std::mutex> lock(s_peerGuildLock);
    // Bit n is set once service n has been bought, or from the start if the vendor was learned
    // with it.
    return s_peerGuildVendor.owned;
}

uint32_t PeerGuildVendorPoints() {
    std::lock_guard<std::mutex> lock(s_peerGuildLock);
    return s_peerGuildVendor.points;
}

void PeerGuildVendorInstall(PeerGame* peer) {
    for (uint32_t id : {CHAR_CLI_TRANSACT_GUILD_SERVICE, CHAR_CLI_TRANSACT_GUILD_FACTION,
                        CHAR_CLI_TRANSACT_GUILD_REGISTER, CHAR_CLI_TRANSACT_GUILD_TABARD})
        PeerGameSetResponder(peer, id, PeerGuildVendorInstalled);
}
