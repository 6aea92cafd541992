// GuildTestWorld.h: the guild windows' tests' world: the guild the scripted module answers with (rank,
// guilds, alliance, invitations), the requests the windows made ("181/1 Name 4"), what went to the chat and
// to message boxes, the sounds, the Error lines logged, and a frame-test fixture around it. A request the
// world's rank refuses is answered at once with 0x100000DF {id, 25}, as the guild module does.
#pragma once

#include "Base/Rtl/Log.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Game/Guild/GuildLocal.h"
#include "Vq/Ui/Game/Guild/GuildTransaction.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

// One guild of the world, stored in GuildTestWorld::guilds under its index. SetUp fills one with a
// positional list, so moving or inserting a member shifts those values: there 40 lands in status
// and 3 in allianceState.
struct GuildTestGuild {
    std::u16string name, tag;
    uint32_t status = 0, faction = GUILD_UI_FACTION_NONE, points = 0, allianceState = 0;
    bool flagged = false;
    // When false, allianceGuid answers null for this guild; ownGuildGuid does not look at it.
    bool hasGuid = true;
    uint8_t guid[16] = {};
    bool hasCape = false;
    uint32_t cape[GUILD_CAPE_VALUES] = {};
};

// The state behind the scripted module, in two parts: tests set the answers, such as rank and
// guilds, and the callbacks append what the windows did to requests, confirms, chat, boxes, sounds
// and errors. The callbacks only append, so a test with several cases clears the records it counts
// between them.
struct GuildTestWorld {
    bool ready = true;
    uint32_t ownIndex = 1, rank = 5;
    std::u16string memberName = u"Own Name";
    std::map<uint32_t, GuildTestGuild> guilds;
    bool allianceLeaderFlag = false, allianceOthers = false;
    uint32_t allianceLeader = 1, members3To5 = 0;
    std::map<uint32_t, GuildInviteEntry> invites;
    std::u16string message, author;
    std::vector<GuildEventEntry> events;
    std::map<uint32_t, GuildMemberEntry> members; // by slot
    uint32_t valueA = 0, valueB = 0, valueC = 0, allianceFaction = GUILD_UI_FACTION_NONE, alliancePoints = 0;
    int32_t territory = 0;
    std::vector<GuildAllianceEntry*> alliance; // the entries the module hands out, in order (owned by the test)
    std::vector<std::u16string> confirms;       // coded
    // With the default 0 nothing is refused, because an unsigned rank cannot be below it.
    uint32_t refuseBelowRank = 0; // a request is refused at once while the rank is below this
    uint32_t gold = 0, world = 2, missionType = 0;
    bool observer = false;
    std::vector<std::string> requests;
    std::vector<std::pair<uint32_t, std::u16string>> chat; // comm type, coded
    std::vector<std::u16string> boxes;                     // coded
    std::vector<uint32_t> sounds;
    std::vector<std::u16string> errors;
};

// The callbacks capture nothing, so they reach the running test's world through this one pointer.
// The static sits in an inline function, so every source file that includes the header shares it.
// It is null before SetUp sets it and again after TearDown.
inline GuildTestWorld*& GuildTestCurrent() {
    static GuildTestWorld* world = nullptr;
    return world;
}
// Dereferences without a check, so it may be called only while a fixture is set up; GuildTestLog
// tests the pointer first for that reason.
inline GuildTestWorld& GuildW() {
    return *GuildTestCurrent();
}
// Keeps the low byte of each character, which is exact for ASCII only: u"Ann" becomes "Ann", but
// U+0141 would come out as "A". Null gives an empty string.
inline std::string GuildNarrow(const wchar* text) {
    std::string out;
    for (; text && *text; ++text) out += (char)*text;
    return out;
}
// Uses find because the map's operator[] would add an empty guild for an unknown index. Null means
// no such guild.
inline const GuildTestGuild* GuildTestFind(uint32_t index) {
    auto it = GuildW().guilds.find(index);
    return it == GuildW().guilds.end() ? nullptr : &it->second;
}
// Records a request; a refusal by rank completes the transaction at once with 25.
inline void GuildTestRequest(const char* what, const std::string& operand, uint32_t id) {
    // Recorded before the rank test, so a refused request still shows up in requests. "179", "Ann"
    // and id 1 give "179 Ann 1".
    GuildW().requests.push_back(std::string(what) + " " + operand + " " + std::to_string(id));
    // The completion runs inside the module call, so the outcome arrives before
    // GuildTransactionBegin has returned. With refuseBelowRank 5, rank 3 is refused and rank 5 is
    // not.
    if (GuildW().rank < GuildW().refuseBelowRank) GuildTransactionComplete(id, 25);
}

// The lambdas read GuildW() when they are called, not when the table is built, so a test can
// change m_world between two calls and the next answer follows.
inline GuildCalls GuildTestCalls() {
    GuildCalls c = {};
    c.isReady = [] { return GuildW().ready; };
    c.ownGuildIndex = [] { return GuildW().ownIndex; };
    c.ownRank = [] { return GuildW().rank; };
    c.memberName = []() -> const wchar* {
        return GuildW().memberName.empty() ? nullptr : GuildW().memberName.c_str();
    };
    c.guildName = [](uint32_t i) -> const wchar* {
        // An unknown index answers null, while a known guild without a name answers an empty
        // string.
        return GuildTestFind(i) ? GuildTestFind(i)->name.c_str() : nullptr;
    };
    c.guildTag = [](uint32_t i) -> const wchar* {
        return GuildTestFind(i) ? GuildTestFind(i)->tag.c_str() : nullptr;
    };
    c.guildStatus = [](uint32_t i) { return GuildTestFind(i) ? GuildTestFind(i)->status : 0u; };
    c.guildFlagged = [](uint32_t i) { return GuildTestFind(i) && GuildTestFind(i)->flagged; };
    c.guildFaction = [](uint32_t i, uint32_t* faction, uint32_t* points) {
        *faction = GuildTestFind(i) ? GuildTestFind(i)->faction : GUILD_UI_FACTION_NONE;
        *points = GuildTestFind(i) ? GuildTestFind(i)->points : 0;
    };
    c.guildCape = [](uint32_t i) -> const uint32_t* {
        return GuildTestFind(i) && GuildTestFind(i)->hasCape ? GuildTestFind(i)->cape : nullptr;
    };
    c.isAllianceLeader = [] { return GuildW().allianceLeaderFlag; };
    c.allianceLeader = [] { return GuildW().allianceLeader; };
    c.allianceState = [](uint32_t i) { return GuildTestFind(i) ? GuildTestFind(i)->allianceState : 0u; };
    c.allianceHasOthers = [] { return GuildW().allianceOthers; };
    c.countMembers3To5 = [] { return GuildW().members3To5; };
    c.invite = [](uint32_t slot) -> const GuildInviteEntry* {
        auto it = GuildW().invites.find(slot);
        return it == GuildW().invites.end() ? nullptr : &it->second;
    };
    c.nextInvite = [](uint32_t* cursor) -> const GuildInviteEntry* {
        // lower_bound takes the first slot at or after the cursor, which then moves one past it.
        // With slots 2 and 7, a walk from 0 returns slot 2 with the cursor at 3, slot 7 with the
        // cursor at 8, then null.
        auto it = GuildW().invites.lower_bound(*cursor);
        if (it == GuildW().invites.end()) return nullptr;
        *cursor = it->first + 1;
        return &it->second;
    };
    c.inviteCount = [](uint32_t kind) {
        uint32_t n = 0;
        for (const auto& [slot, invite] : GuildW().invites) n += invite.kind == kind;
        return n;
    };
    c.ownGuildGuid = []() -> const uint8_t* {
        return GuildTestFind(GuildW().ownIndex) ? GuildTestFind(GuildW().ownIndex)->guid : nullptr;
    };
    c.allianceGuid = [](uint32_t i) -> const uint8_t* {
        return GuildTestFind(i) && GuildTestFind(i)->hasGuid ? GuildTestFind(i)->guid : nullptr;
    };
    c.event = [](uint32_t i) -> const GuildEventEntry* {
        return i < GuildW().events.size() ? &GuildW().events[i] : nullptr;
    };
    c.nextMember = [](uint32_t* cursor) -> const GuildMemberEntry* {
        auto it = GuildW().members.lower_bound(*cursor);
        if (it == GuildW().members.end()) return nullptr;
        *cursor = it->first + 1;
        return &it->second;
    };
    // The guild index is ignored: one set of values serves every guild. Inside this lambda the
    // last parameter hides the outer table c.
    c.guildValues = [](uint32_t, uint32_t* a, uint32_t* b, uint32_t* c) {
        *a = GuildW().valueA, *b = GuildW().valueB, *c = GuildW().valueC;
    };
    c.guildTerritory = [](uint32_t) { return GuildW().territory; };
    c.allianceFaction = [](uint32_t* faction, uint32_t* points) {
        *faction = GuildW().allianceFaction, *points = GuildW().alliancePoints;
    };
    c.nextAllianceEntry = [](const GuildAllianceEntry* entry) -> const GuildAllianceEntry* {
        auto& all = GuildW().alliance;
        if (!entry) return all.empty() ? nullptr : all.front();
        // The sum i + 1 avoids size() - 1, which would wrap on an empty list. The last entry and
        // an unknown one both end the walk with null.
        for (size_t i = 0; i + 1 < all.size(); ++i)
            if (all[i] == entry) return all[i + 1];
        return nullptr;
    };
    // The box is a plain frame of the asked code, so that a test can answer from it.
    c.confirmBox = [](uint32_t parent, uint32_t childCode, const wchar* coded) {
        GuildW().confirms.push_back(coded);
        return FrameCreate(parent, 0, childCode, nullptr, 0, nullptr);
    };
    c.message = []() -> const wchar* { return GuildW().message.c_str(); };
    c.messageAuthor = []() -> const wchar* { return GuildW().author.c_str(); };
    c.setMessage = [](const wchar* text, uint32_t v) {
        GuildTestRequest("190", GuildNarrow(text), v);
        // The module keeps what it sent.
        if (GuildW().rank >= 4) GuildW().message = text;
    };
    c.send179 = [](const wchar* n, uint32_t v) { GuildTestRequest("179", GuildNarrow(n), v); };
    c.send180 = [](const wchar* n, uint32_t v) { GuildTestRequest("180", GuildNarrow(n), v); };
    c.inviteGuild = [](const wchar* n, uint32_t v) { GuildTestRequest("181/0", GuildNarrow(n), v); };
    c.inviteGuest = [](const wchar* n, uint32_t v) { GuildTestRequest("181/1", GuildNarrow(n), v); };
    c.inviteMember = [](const wchar* n, uint32_t v) { GuildTestRequest("181/2", GuildNarrow(n), v); };
    c.acceptInvite = [](uint32_t s, uint32_t v) { GuildTestRequest("182", std::to_string(s), v); };
    c.declineInvite = [](uint32_t s, uint32_t v) { GuildTestRequest("183", std::to_string(s), v); };
    c.send184 = [](const wchar* n, uint32_t v) { GuildTestRequest("184", GuildNarrow(n), v); };
    c.send185 = [](uint32_t i, uint32_t v) { GuildTestRequest("185", std::to_string(i), v); };
    c.send186 = [](const wchar* n, uint32_t v) { GuildTestRequest("186", GuildNarrow(n), v); };
    c.send187 = [](uint32_t v) { GuildTestRequest("187", "-", v); };
    c.leaveAlliance = [](uint32_t v) { GuildTestRequest("188", "-", v); };
    c.send189 = [](const wchar* n, uint32_t v) { GuildTestRequest("189", GuildNarrow(n), v); };
    c.send191Kind0 = [](const wchar* n, uint32_t v) { GuildTestRequest("191/0", GuildNarrow(n), v); };
    c.send191Kind2 = [](const wchar* n, uint32_t v) { GuildTestRequest("191/2", GuildNarrow(n), v); };
    c.gold = [] { return GuildW().gold; };
    c.formatGold = [](uint32_t amount) { return TextFormat(2498, TEXT_PARAM_NUM1, amount); };
    c.world = [] { return GuildW().world; };
    c.missionType = [] { return GuildW().missionType; };
    c.isObserver = [] { return GuildW().observer; };
    c.chat = [](uint32_t type, const wchar* coded) { GuildW().chat.push_back({type, coded}); };
    c.messageBox = [](uint32_t, uint32_t, const wchar* coded) {
        GuildW().boxes.push_back(coded);
        return 0u;
    };
    c.playSound = [](uint32_t file) { GuildW().sounds.push_back(file); };
    return c;
}

// The guild windows' own Error lines.
inline unsigned GuildTestLog(unsigned severity, const wchar* text) {
    const std::u16string line = text;
    // The pointer is tested before GuildW() is used, since a line may be logged while no world is
    // installed. rfind from position 0 matches only at the start, so an Error line that merely
    // mentions Guild further on is not kept.
    if (severity == LOG_ERROR && GuildTestCurrent() && line.rfind(u"Guild", 0) == 0)
        GuildW().errors.push_back(line);
    return 0;
}

class GuildTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        // The world goes in before the calls and the log handler, because both reach it through
        // this pointer.
        GuildTestCurrent() = &m_world;
        m_calls = GuildTestCalls();
        GuildSetCallsForTest(&m_calls);
        LogAddHandler(GuildTestLog);
        m_world.guilds[1] = {u"Own Guild", u"OWN", 40, GUILD_UI_FACTION_NONE, 0, 3, false};
    }
    void TearDown() override {
        // The manager goes first, inside a frame context and while the calls and the world are
        // still installed. With the pointer cleared earlier, a callback made on the way would
        // dereference null.
        InContext([] { GuildTransactionDestroy(); });
        LogRemoveHandler(GuildTestLog);
        GuildSetCallsForTest(nullptr);
        GuildTestCurrent() = nullptr;
        FrameTest::TearDown();
    }
    // A coded text as the windows build it, for comparing with what they showed.
    template <typename... A> std::u16string Coded(unsigned textId, A... args) {
        std::u16string out;
        // Opens its own context and copies the text out before that ends, so tests call this from
        // outside InContext; code already inside one calls TextFormat directly.
        InContext([&] { out = TextFormat(textId, args...); });
        return out;
    }
    // For a text id alone this overload wins over the template, so the text comes from TextGet and
    // is not formatted.
    std::u16string Coded(unsigned textId) {
        std::u16string out;
        InContext([&] { out = TextGet(textId); });
        return out;
    }

    GuildTestWorld m_world;
    GuildCalls m_calls;
};
