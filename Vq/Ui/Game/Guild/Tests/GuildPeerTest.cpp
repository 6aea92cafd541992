// GuildPeerTest.cpp: the game peer's guild as the guild windows meet it: the messages that make the client a
// member and an invitation, byte for byte; each request's change (invitations adding members, removal,
// promotion, the lead handed on, the message of the day, leaving, answers to an invitation, the alliance's
// guilds removed, taken back or left); a refused request, a name the guild does not hold and a record too
// short changing nothing.
#include "Net/Peers/PeerGuildAnswers.h"

#include "Vq/Guild/Cli/GuildCliMsg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The bytes of a decoded record: words, texts in their full blocks, a guild id in place.
class GuildPeerBytes {
public:
    // Appends the four bytes as they lie in memory, so on a little-endian machine W(7) gives 07 00
    // 00 00. Like T and G it returns the builder, so a record reads as a chain in field order.
    GuildPeerBytes& W(uint32_t value) {
        m_bytes.append((const char*)&value, 4);
        return *this;
    }
    // room counts 16-bit characters, not bytes. A shorter text is padded with zeros to the full
    // block, and a longer one is cut without a terminator, so "SW" in a block of n characters
    // still takes 2n bytes.
    GuildPeerBytes& T(const std::u16string& text, size_t room) {
        std::u16string block = text;
        block.resize(room, u'\0');
        m_bytes.append((const char*)block.data(), room * 2);
        return *this;
    }
    // guid must point to at least GUILD_ID_BYTES bytes; no length is passed.
    GuildPeerBytes& G(const uint8_t* guid) {
        m_bytes.append((const char*)guid, GUILD_ID_BYTES);
        return *this;
    }
    // The reference lives as long as the builder. On a temporary chain it must be copied or
    // compared within the same expression, as the helpers below do by returning a string by value.
    const std::string& Str() const { return m_bytes; }

private:
    std::string m_bytes;
};

// Each byte differs from the others, so a shifted or reordered id would show in a byte comparison.
const uint8_t s_guildPeerGuid[GUILD_ID_BYTES] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// The guild most tests start from. The player is not among the members, which hold a name, a type
// and an online flag: Ann is of type 3 and online, Bo of type 4 and offline. The player's own type
// is the rank, 5, which makes him the leader.
PeerGuildSetup GuildPeerSetup() {
    PeerGuildSetup setup = {};
    setup.index = 7;
    memcpy(setup.guid, s_guildPeerGuid, sizeof setup.guid);
    setup.name = u"Stone Wardens";
    setup.tag = u"SW";
    setup.status = 40;
    setup.player = u"Mira Vale";
    setup.rank = 5;
    setup.members = {{u"Ann", 3, 1}, {u"Bo", 4, 0}};
    setup.message = u"Hall at dusk";
    setup.author = u"Bo";
    return setup;
}

// Builds the record that adds one member. The name is written twice before the inviter, and the
// online word comes before the type, the reverse of their order in the setup's member list.
std::string GuildPeerMember(const std::u16string& name, const std::u16string& inviter, uint32_t online,
                            uint32_t type) {
    return GuildPeerBytes()
        .W(GUILD_SRV_MEMBER_ADD)
        .T(name, GUILD_PLAYER_CHARS)
        .T(name, GUILD_PLAYER_CHARS)
        .T(inviter, GUILD_PLAYER_CHARS)
        .T(u"", GUILD_TEXT_CHARS)
        .W(0)
        .W(0)
        .W(0)
        .W(online)
        .W(type)
        .Str();
}

// Serves for requests about a member by name. The tests pass a different value each time, and none
// of the expected answers carries it back.
std::string GuildPeerName(uint32_t id, uint32_t value, const std::u16string& name) {
    return GuildPeerBytes().W(id).W(value).T(name, GUILD_PLAYER_CHARS).Str();
}

// A change of type takes two records: the first carries only the new type, the second the name it
// applies to. Their order therefore matters.
std::string GuildPeerRetype(const std::u16string& name, uint32_t type) {
    return GuildPeerBytes().W(GUILD_SRV_UPDATE_RANK).W(type).Str() +
           GuildPeerBytes().W(GUILD_SRV_UPDATE_APPLY).T(name, GUILD_PLAYER_CHARS).Str();
}

// The kind is the last word, so a record cut by a single byte loses part of it.
std::string GuildPeerInvite(const std::u16string& name, uint32_t kind) {
    return GuildPeerBytes().W(GUILD_CLI_INVITE).W(9).T(name, GUILD_NAME_CHARS).W(kind).Str();
}

// The records of steps joined, for answers of several records.
std::string GuildPeerJoined(const std::vector<PeerGameStep>& steps) {
    // Joining hides where one record ends and the next begins, but lets an answer of any length be
    // written as one string in a table; no steps at all gives the empty string.
    std::string joined;
    for (const PeerGameStep& step : steps) joined += step.record;
    return joined;
}

// Keeps each record apart, so a comparison also fixes how many there are and in which order.
std::vector<std::string> GuildPeerRecords(const std::vector<PeerGameStep>& steps) {
    std::vector<std::string> records;
    for (const PeerGameStep& step : steps) records.push_back(step.record);
    return records;
}

// Reads the leading word of each record. A record under four bytes gives 0 instead of being
// skipped, so the positions still match the steps.
std::vector<uint32_t> GuildPeerIds(const std::vector<PeerGameStep>& steps) {
    std::vector<uint32_t> ids;
    for (const PeerGameStep& step : steps) {
        uint32_t id = 0;
        if (step.record.size() >= 4) memcpy(&id, step.record.data(), 4);
        ids.push_back(id);
    }
    return ids;
}

// The peer's functions are free functions that remember the guild and the result between calls.
// The result is put back to 0 before and after each test, as one left set would make the next
// test's requests fail. The guild is not reset here: each test starts with PeerGuildSeed or
// PeerGuildKeep.
class GuildPeerTest : public ::testing::Test {
protected:
    void SetUp() override { PeerGuildSetResult(nullptr, 0); }
    void TearDown() override { PeerGuildSetResult(nullptr, 0); }
};

} // namespace

TEST_F(GuildPeerTest, TheSeedMakesTheClientAMemberByteForByte) {
    const std::vector<PeerGameStep> seed = PeerGuildSeed(GuildPeerSetup());
    // Asserted, not just expected, because the checks below index up to seed[6].
    ASSERT_EQ(GuildPeerIds(seed), (std::vector<uint32_t>{GUILD_SRV_RECORD_FULL, GUILD_SRV_OWN, GUILD_SRV_MEMBER_ADD,
                                                         GUILD_SRV_MEMBER_ADD, GUILD_SRV_MEMBER_ADD, GUILD_SRV_MESSAGE,
                                                         GUILD_SRV_HISTORY_READY}));
    GuildPeerBytes record;
    record.W(GUILD_SRV_RECORD_FULL).W(7).G(s_guildPeerGuid).T(u"Stone Wardens", GUILD_NAME_CHARS);
    record.T(u"SW", GUILD_TAG_WIRE_CHARS).W(40).W(0);
    for (unsigned i = 0; i < GUILD_CAPE_VALUES; ++i) record.W(0);
    record.W(4).W(0).W(0).W(0).W(0).W(0);
    EXPECT_EQ(seed[0].record, record.Str());
    EXPECT_EQ(seed[1].record, GuildPeerBytes().W(GUILD_SRV_OWN).W(7).G(s_guildPeerGuid).W(5).Str());
    // The player comes before the listed members, shown as online and with the setup's rank 5 as
    // his type.
    EXPECT_EQ(seed[2].record, GuildPeerMember(u"Mira Vale", u"", 1, 5));
    EXPECT_EQ(seed[3].record, GuildPeerMember(u"Ann", u"", 1, 3));
    EXPECT_EQ(seed[4].record, GuildPeerMember(u"Bo", u"", 0, 4));
    EXPECT_EQ(seed[5].record, GuildPeerBytes()
                                  .W(GUILD_SRV_MESSAGE)
                                  .T(u"Hall at dusk", GUILD_MESSAGE_CHARS)
                                  .T(u"Bo", GUILD_PLAYER_CHARS)
                                  .Str());
    EXPECT_EQ(seed[6].record, GuildPeerBytes().W(GUILD_SRV_HISTORY_READY).Str());
    // Without a message there is no 303.
    PeerGuildSetup quiet = GuildPeerSetup();
    quiet.message.clear();
    // Seven records less the message record leave six.
    EXPECT_EQ(GuildPeerIds(PeerGuildSeed(quiet)).size(), 6u);
}

// The invited kind is not the type given: kind 2 adds a member of type 1 and kind 1 a guest of
// type 2. Both are added as offline, with the player as inviter.
TEST_F(GuildPeerTest, InvitationsAddMembersOfTheirType) {
    PeerGuildSeed(GuildPeerSetup());
    struct Case {
        std::u16string name;
        uint32_t kind;
        std::vector<std::string> answer;
    };
    // The rows share one guild and depend on their order: Cael is refused in the third row only
    // because the first row added him. The two long names mark the limit, 19 characters fitting
    // and 20 not.
    const Case cases[] = {
        {u"Cael", 2, {GuildPeerMember(u"Cael", u"Mira Vale", 0, 1)}}, // a member invitation: type 1
        {u"Dara", 1, {GuildPeerMember(u"Dara", u"Mira Vale", 0, 2)}}, // a guest: type 2
        {u"Cael", 1, {}},                                             // a member already
        {u"Ann", 2, {}},
        {u"Mira Vale", 2, {}}, // the player himself
        {u"Other Guild", 0, {}}, // a guild into the alliance changes no member
        {u"", 2, {}},
        {u"Nineteen Characters", 2, {GuildPeerMember(u"Nineteen Characters", u"Mira Vale", 0, 1)}},
        {u"Twenty Characters 20", 2, {}}, // no room in a member's name
    };
    for (const Case& c : cases) {
        // Narrows each character to one byte, which is enough for the plain ASCII names used here.
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        EXPECT_EQ(GuildPeerRecords(PeerGuildAnswer(GuildPeerInvite(c.name, c.kind))), c.answer);
    }
}

TEST_F(GuildPeerTest, MembersAreRemovedAndPromotedByName) {
    PeerGuildSeed(GuildPeerSetup());
    const std::string removed = GuildPeerBytes().W(GUILD_SRV_MEMBER_REMOVE).T(u"Ann", GUILD_PLAYER_CHARS).Str();
    // The 3 in the request is not the type asked for: the answer gives Bo type 4, the one he has
    // in the setup already, so it is sent even when nothing differs.
    EXPECT_EQ(GuildPeerRecords(PeerGuildAnswer(GuildPeerName(GUILD_CLI_MEMBER_189, 3, u"Bo"))),
              (std::vector<std::string>{GuildPeerBytes().W(GUILD_SRV_UPDATE_RANK).W(4).Str(),
                                        GuildPeerBytes().W(GUILD_SRV_UPDATE_APPLY).T(u"Bo", GUILD_PLAYER_CHARS).Str()}));
    EXPECT_EQ(GuildPeerRecords(PeerGuildAnswer(GuildPeerName(GUILD_CLI_MEMBER_186, 4, u"Ann"))),
              std::vector<std::string>{removed});
    // Gone now, and a name the guild never held: nothing.
    EXPECT_TRUE(PeerGuildAnswer(GuildPeerName(GUILD_CLI_MEMBER_186, 5, u"Ann")).empty());
    EXPECT_TRUE(PeerGuildAnswer(GuildPeerName(GUILD_CLI_MEMBER_184, 6, u"Nobody")).empty());
    // A guest invited, then removed as a guest.
    ASSERT_EQ(PeerGuildAnswer(GuildPeerInvite(u"Dara", 1)).size(), 1u);
    // Dara was added as type 2 and goes by request 184, while Ann, of type 3, went by 186. Both
    // end in the same removal record.
    EXPECT_EQ(GuildPeerIds(PeerGuildAnswer(GuildPeerName(GUILD_CLI_MEMBER_184, 7, u"Dara"))),
              std::vector<uint32_t>{GUILD_SRV_MEMBER_REMOVE});
    // Requests the peer leaves as they are: the lead to a name it does not hold, and leaving an alliance the
    // guild leads itself.
    EXPECT_TRUE(PeerGuildAnswer(GuildPeerName(GUILD_CLI_MEMBER_179, 8, u"Nobody")).empty());
    // This setup has no allies, so there is no other guild leading an alliance that it could
    // leave.
    EXPECT_TRUE(PeerGuildAnswer(GuildPeerBytes().W(GUILD_CLI_LEAVE_ALLIANCE).W(9).Str()).empty());
}

TEST_F(GuildPeerTest, TheMessageIsToldBackWithItsAuthorAndLeavingEndsTheMembership) {
    PeerGuildSeed(GuildPeerSetup());
    const auto message = [](const std::u16string& text) {
        return GuildPeerBytes().W(GUILD_CLI_SET_MESSAGE).W(2).T(text, GUILD_MESSAGE_CHARS).Str();
    };
    // The request names no author; the answer takes it from the setup's player.
    EXPECT_EQ(GuildPeerRecords(PeerGuildAnswer(message(u"New banner"))),
              std::vector<std::string>{GuildPeerBytes()
                                           .W(GUILD_SRV_MESSAGE)
                                           .T(u"New banner", GUILD_MESSAGE_CHARS)
                                           .T(u"Mira Vale", GUILD_PLAYER_CHARS)
                                           .Str()});
    // An empty message clears the author too.
    EXPECT_EQ(GuildPeerRecords(PeerGuildAnswer(message(u""))),
              std::vector<std::string>{GuildPeerBytes()
                                           .W(GUILD_SRV_MESSAGE)
                                           .T(u"", GUILD_MESSAGE_CHARS)
                                           .T(u"", GUILD_PLAYER_CHARS)
                                           .Str()});
    // The request needs no name, since it can only mean the player himself. After it the peer
    // still remembers the guild, but answers nothing for it.
    const std::string leave = GuildPeerBytes().W(GUILD_CLI_187).W(3).Str();
    EXPECT_EQ(GuildPeerRecords(PeerGuildAnswer(leave)),
              std::vector<std::string>{GuildPeerBytes().W(GUILD_SRV_MEMBERSHIP_ENDED).Str()});
    // Outside the guild, nothing more changes it.
    EXPECT_TRUE(PeerGuildAnswer(leave).empty());
    EXPECT_TRUE(PeerGuildAnswer(GuildPeerInvite(u"Cael", 2)).empty());
    EXPECT_TRUE(PeerGuildAnswer(message(u"Late")).empty());
}

TEST_F(GuildPeerTest, AnInvitationAnsweredIsRemovedAndAnAcceptJoins) {
    PeerGuildSetup setup = GuildPeerSetup();
    // Keep stores the guild without making the client a member, unlike PeerGuildSeed. The
    // invitation below needs that state, since its record takes the id, name and tag from the kept
    // guild.
    PeerGuildKeep(setup);
    // The kind is the first argument but the last word of the record, after 0x1234 and 5.
    const PeerGameStep invitation = PeerGuildInvitation(2, u"Bo", 0x1234, 5);
    EXPECT_EQ(invitation.record, GuildPeerBytes()
                                     .W(GUILD_SRV_INVITE_ADD)
                                     .G(s_guildPeerGuid)
                                     .T(u"Stone Wardens", GUILD_NAME_CHARS)
                                     .T(u"SW", GUILD_TAG_WIRE_CHARS)
                                     .T(u"Bo", GUILD_PLAYER_CHARS)
                                     .W(0x1234)
                                     .W(5)
                                     .W(2)
                                     .Str());
    const auto answer = [](uint32_t id, const uint8_t* guid, uint32_t kind) {
        return GuildPeerBytes().W(id).W(4).G(guid).W(kind).Str();
    };
    const uint8_t otherGuid[GUILD_ID_BYTES] = {9};
    // An invitation is identified by guild id and kind together, so an answer has to match both.
    const std::string removed = GuildPeerBytes().W(GUILD_SRV_INVITE_REMOVE).G(s_guildPeerGuid).W(2).Str();
    // Another guild's id, or a kind the peer did not send: nothing.
    EXPECT_TRUE(PeerGuildAnswer(answer(GUILD_CLI_ACCEPT_INVITE, otherGuid, 2)).empty());
    EXPECT_TRUE(PeerGuildAnswer(answer(GUILD_CLI_ACCEPT_INVITE, s_guildPeerGuid, 1)).empty());
    // Not a member yet: an invitation made by the character changes nothing.
    EXPECT_TRUE(PeerGuildAnswer(GuildPeerInvite(u"Cael", 2)).empty());
    // Declined: removed, and once only.
    EXPECT_EQ(GuildPeerRecords(PeerGuildAnswer(answer(GUILD_CLI_DECLINE_INVITE, s_guildPeerGuid, 2))),
              std::vector<std::string>{removed});
    // Declining used up the invitation, so a second answer finds none.
    EXPECT_TRUE(PeerGuildAnswer(answer(GUILD_CLI_DECLINE_INVITE, s_guildPeerGuid, 2)).empty());
    // Accepted: removed, then the messages of a member of type 3.
    PeerGuildInvitation(2, u"Bo", 0x1234, 5);
    // Only this copy is changed to rank 3. The guild kept below has rank 5, so the comparison
    // shows that whoever accepts joins as type 3 and not with the setup's rank.
    setup.rank = 3;
    std::vector<std::string> joined = {removed};
    // Uses the peer itself to build the expected records: the removal first, then a whole seed for
    // rank 3.
    for (const PeerGameStep& step : PeerGuildSeed(setup)) joined.push_back(step.record);
    // Seeding for the expected records made the client a member. Keeping the guild again undoes
    // that, and a fresh invitation has to follow it before the accept can be answered.
    PeerGuildKeep(GuildPeerSetup());
    PeerGuildInvitation(2, u"Bo", 0x1234, 5);
    EXPECT_EQ(GuildPeerRecords(PeerGuildAnswer(answer(GUILD_CLI_ACCEPT_INVITE, s_guildPeerGuid, 2))), joined);
}

TEST_F(GuildPeerTest, RefusedShortAndForeignRecordsChangeNothing) {
    PeerGuildSeed(GuildPeerSetup());
    // A result other than 0, here 26, makes the peer refuse: the answers are empty and the guild
    // stays as it was.
    PeerGuildSetResult(nullptr, 26);
    EXPECT_TRUE(PeerGuildAnswer(GuildPeerInvite(u"Cael", 2)).empty());
    EXPECT_TRUE(PeerGuildAnswer(GuildPeerName(GUILD_CLI_MEMBER_186, 1, u"Ann")).empty());
    PeerGuildSetResult(nullptr, 0);
    // Ann is still held: the refused removal changed nothing.
    EXPECT_EQ(PeerGuildAnswer(GuildPeerName(GUILD_CLI_MEMBER_186, 2, u"Ann")).size(), 1u);
    const std::string invite = GuildPeerInvite(u"Cael", 2);
    // One byte short of the full invitation, so the kind is incomplete.
    EXPECT_TRUE(PeerGuildAnswer(invite.substr(0, invite.size() - 1)).empty());
    // Long enough to hold an id, but the id is 0, which is no guild request.
    EXPECT_TRUE(PeerGuildAnswer(std::string(4, '\0')).empty());
    EXPECT_TRUE(PeerGuildAnswer(GuildPeerBytes().W(100).W(1).Str()).empty());
}

TEST_F(GuildPeerTest, TheLeaderHandsTheLeadToAnOfficerAndLowersOne) {
    PeerGuildSetup setup = GuildPeerSetup();
    // A second officer is needed because the table lowers Bo to type 3, after which he can no
    // longer receive the lead.
    setup.members.push_back({u"Cy", 4, 1});
    PeerGuildSeed(setup);
    struct Case {
        uint32_t id;
        std::u16string name;
        std::string answer;
    };
    // The rows build on each other. Bo goes from 4 to 3, so handing him the lead then fails. Cy
    // goes from 4 to 5 and Mira Vale from 5 to 4, with a last record telling the client its own
    // rank 4. From there the character is no leader, and the same requests get no answer.
    const Case cases[] = {
        {GUILD_CLI_MEMBER_180, u"Ann", ""}, // a member already
        {GUILD_CLI_MEMBER_180, u"Bo", GuildPeerRetype(u"Bo", 3)},
        {GUILD_CLI_MEMBER_179, u"Bo", ""},        // no officer now
        {GUILD_CLI_MEMBER_179, u"Mira Vale", ""}, // the leader himself
        // Cy leads; the character is an officer and told its rank.
        {GUILD_CLI_MEMBER_179, u"Cy",
         GuildPeerRetype(u"Cy", 5) + GuildPeerRetype(u"Mira Vale", 4) +
             GuildPeerBytes().W(GUILD_SRV_RANK).W(4).Str()},
        // An officer leads no more: neither request changes anything.
        {GUILD_CLI_MEMBER_180, u"Cy", ""},
        {GUILD_CLI_MEMBER_179, u"Cy", ""},
    };
    for (const Case& c : cases) {
        // The request number is part of the trace because the same name appears under both
        // requests.
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()) + " " + std::to_string(c.id));
        EXPECT_EQ(GuildPeerJoined(PeerGuildAnswer(GuildPeerName(c.id, 1, c.name))), c.answer);
    }
}

TEST_F(GuildPeerTest, TheAlliancesGuildsAreSeededAndGoByTheirRequests) {
    const uint8_t pact[GUILD_ID_BYTES] = {0xA1}, crown[GUILD_ID_BYTES] = {0xA2},
                  seat[GUILD_ID_BYTES] = {0xA3};
    const auto ally = [](uint32_t index, const uint8_t* guid, const std::u16string& name, uint32_t rank) {
        // The id is left empty in the initializer because an array cannot be initialized from a
        // pointer; it is copied in on the next line.
        PeerGuildAlly a = {index, {}, name, u"AL", 30, rank};
        memcpy(a.guid, guid, GUILD_ID_BYTES);
        return a;
    };
    PeerGuildSetup setup = GuildPeerSetup();
    setup.message.clear();
    // The last number is the ally's standing: 2 for a guild that has joined, 1 for one only
    // invited. The leading cases below depend on that difference.
    setup.allies = {ally(11, pact, u"Iron Pact", 2), ally(12, crown, u"Ash Crown", 1)};
    const std::vector<PeerGameStep> seed = PeerGuildSeed(setup);
    // Five records for the guild, the own membership and three members, two for each of the two
    // allies, and the closing one: 5 + 4 + 1 = 10. The message was cleared, so it adds none.
    ASSERT_EQ(seed.size(), 10u);
    // Each ally's record, then its entry, before the data is complete.
    GuildPeerBytes record;
    record.W(GUILD_SRV_RECORD)
        .W(11)
        .G(pact)
        .T(u"Iron Pact", GUILD_NAME_CHARS)
        .T(u"AL", GUILD_TAG_WIRE_CHARS)
        .W(30);
    for (unsigned i = 0; i < GUILD_CAPE_VALUES; ++i) record.W(0);
    record.W(4).W(0).W(0);
    EXPECT_EQ(seed[5].record, record.Str());
    EXPECT_EQ(seed[6].record, GuildPeerBytes().W(GUILD_SRV_ALLIANCE_ADD).W(11).G(pact).W(2).W(0).Str());
    EXPECT_EQ(GuildPeerIds(seed)[7], GUILD_SRV_RECORD);
    EXPECT_EQ(seed[8].record, GuildPeerBytes().W(GUILD_SRV_ALLIANCE_ADD).W(12).G(crown).W(1).W(0).Str());
    EXPECT_EQ(GuildPeerIds(seed)[9], GUILD_SRV_HISTORY_READY);

    // Three words, 12 bytes in all, so the short case cut to 11 lacks one byte of the index.
    const auto remove = [](uint32_t index) {
        return GuildPeerBytes().W(GUILD_CLI_GUILD_185).W(1).W(index).Str();
    };
    // The kind tells what the name stands for: 0 for an invited guild, 2 for an invited member.
    const auto takeBack = [](uint32_t kind, const std::u16string& name) {
        return GuildPeerBytes().W(GUILD_CLI_NAME_191).W(2).W(kind).T(name, GUILD_NAME_CHARS).Str();
    };
    const std::string leave = GuildPeerBytes().W(GUILD_CLI_LEAVE_ALLIANCE).W(3).Str();
    // The request gives the ally's index, but the answer names the guild by its id, so the peer
    // has to look it up.
    const auto gone = [](const uint8_t* guid) {
        return GuildPeerBytes().W(GUILD_SRV_ALLIANCE_REMOVE).G(guid).Str();
    };
    // Adds Cael as a member of type 1, which the later row taking back a member invitation needs.
    ASSERT_EQ(PeerGuildAnswer(GuildPeerInvite(u"Cael", 2)).size(), 1u);
    struct Case {
        const char* what;
        std::string request;
        std::string answer;
    };
    // Order matters here too. Removing the invited guild and taking back the joined one must fail
    // first and leave both in place, so that the matching requests succeed afterwards; the rows
    // marked "once" then show that each is gone.
    const Case leading[] = {
        {"an invited guild is not removed", remove(12), ""},
        {"a member guild is not taken back", takeBack(0, u"Iron Pact"), ""},
        {"the invitation taken back", takeBack(0, u"Ash Crown"), gone(crown)},
        {"once", takeBack(0, u"Ash Crown"), ""},
        {"the member guild removed", remove(11), gone(pact)},
        {"once", remove(11), ""},
        {"an index the alliance never held", remove(99), ""},
        {"the leading guild does not leave", leave, ""},
        {"a member invitation taken back", takeBack(2, u"Cael"),
         GuildPeerBytes().W(GUILD_SRV_MEMBER_REMOVE).T(u"Cael", GUILD_PLAYER_CHARS).Str()},
        {"a member is not an invitation", takeBack(2, u"Ann"), ""},
        {"a kind of neither", takeBack(1, u"Bo"), ""},
        {"a short 185", remove(11).substr(0, 11), ""},
        {"a short 191", takeBack(2, u"Bo").substr(0, 40), ""},
    };
    for (const Case& c : leading) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GuildPeerJoined(PeerGuildAnswer(c.request)), c.answer);
    }

    // Led by another guild: only leaving changes the alliance, with the kept guild's own id.
    setup.allies = {ally(13, seat, u"High Seat", 3), ally(11, pact, u"Iron Pact", 2),
                    ally(12, crown, u"Ash Crown", 1)};
    // Seeding again replaces the kept guild, so the two allies removed above are back, now with
    // High Seat, of standing 3, leading.
    PeerGuildSeed(setup);
    // Both refused requests use values that succeeded while the guild led, so only the change of
    // leader can explain the empty answers. Leaving is answered with a single record for the guild
    // itself, and the last row shows that a second request finds no alliance left to leave.
    const Case led[] = {
        {"not the leading guild's to remove", remove(11), ""},
        {"nor to take back", takeBack(0, u"Ash Crown"), ""},
        {"leaving", leave, gone(s_guildPeerGuid)},
        {"an alliance of its own now", leave, ""},
    };
    for (const Case& c : led) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GuildPeerJoined(PeerGuildAnswer(c.request)), c.answer);
    }
}
