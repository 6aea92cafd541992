// PtSearchTest.cpp: the party search window over scripted listings: its button masks, what its buttons and
// listing row send, its pages, and the list's filter, order, headings and entry texts.
#include "Vq/Ui/Game/Party/PtSearch.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlPages.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Vq/Ui/Game/Controls/GmCtlSelection.h"
#include "Vq/Ui/Game/GmDialog.h"
#include "Vq/Ui/Game/Party/PtButtons.h"
#include "Vq/Ui/Game/Party/PtSearchList.h"
#include "Vq/Ui/Game/Party/PtSearchLocal.h"
#include "Vq/Ui/Game/Party/PtSearchMembers.h"
#include "Vq/Ui/Game/Party/PtSearchParty.h"
#include "Vq/Ui/Game/Party/PtUtil.h"
#include "Vq/Ui/Game/Party/Tests/PtTestWorld.h"

#include <functional>
#include <memory>

namespace {

// The listings, request bits, district and henchmen the scripted modules answer with.
struct PtSearchWorld {
    // Each listing sits in its own heap block, so a reference returned by Add stays valid while
    // listings with other ids are added. The map's ascending keys also give the next call its
    // walking order.
    std::map<uint32_t, std::unique_ptr<PartySearchEntry>> listings;
    std::set<uint32_t> outgoing, incoming;
    // An own id of 0 means the party is not listed. Territory 2 is the one in which the tests
    // expect listings in another language to be hidden.
    uint32_t own = 0, territory = 2, language = 1, maxPlayers = 8;
    int32_t instance = 3;
    // Together with a party limit of 8 this leaves room for a listing of up to 6: 2 + 6 = 8 still
    // fits, 2 + 7 = 9 does not.
    unsigned ownSize = 2;
    bool allLanguages = false, flag10 = false;
    std::vector<uint32_t> henchmen;
    std::map<uint32_t, uint32_t> flags; // preferences by number
    // The first number names the call and the arguments follow. An empty text leaves two spaces in
    // a row, as in "170 1  0".
    std::vector<std::string> sent; // "170 1 text 0", "174 2", ...

    // The defaults match the world's own (district 3, language 1), so a plain listing passes the
    // language filter and counts as the same district. Tests change what they need through the
    // returned reference. Adding an id again frees its former entry, so references to that one
    // must not be kept.
    PartySearchEntry& Add(uint32_t id, uint32_t category, uint32_t order, const char16_t* description = u"") {
        auto& entry = listings[id];
        entry = std::make_unique<PartySearchEntry>();
        *entry = {};
        entry->searchId = id, entry->category = category, entry->number = order;
        entry->district = 3, entry->byteC = 1, entry->size = 2;
        StrCopy(entry->description, description, PARTY_LISTING_TEXT_CHARS);
        StrCopy(entry->leaderName, u"Leader", PARTY_LISTING_NAME_CHARS);
        return *entry;
    }
};

// The scripted calls are lambdas without captures, so they can't hold the fixture; they reach its
// world through this one pointer. It is returned by reference so that SetUp and TearDown can
// assign it.
PtSearchWorld*& PtSearchCurrent() {
    static PtSearchWorld* world = nullptr;
    return world;
}
// Dereferences without a check, so it may be used only between SetUp and TearDown, while the
// pointer is set.
PtSearchWorld& SW() {
    return *PtSearchCurrent();
}
void PtSearchSent(const std::string& line) {
    SW().sent.push_back(line);
}

// Builds the table of calls through which the search code asks for state and sends requests.
// Answers about listings, sizes and districts come from SW(); the leader, party limit, mission and
// busy answers come from PtW(), so a test has to change the matching world.
PtSearchCalls PtSearchTestCalls() {
    PtSearchCalls c = {};
    c.entry = [](uint32_t id) -> const PartySearchEntry* {
        // Uses find, since operator[] would insert an empty entry for an unknown id and the later
        // walks would then meet a null listing.
        auto it = SW().listings.find(id);
        return it == SW().listings.end() ? nullptr : it->second.get();
    };
    c.next = [](unsigned* cursor) -> const PartySearchEntry* {
        // The cursor is the lowest id still to visit. With listings 5 and 6 and a cursor of 0, the
        // calls return 5 (cursor 6), then 6 (cursor 7), then null, which ends the walk and leaves
        // the cursor as it is.
        auto it = SW().listings.lower_bound(*cursor);
        if (it == SW().listings.end()) return nullptr;
        *cursor = it->first + 1;
        return it->second.get();
    };
    c.ownSearchId = [] { return SW().own; };
    c.hasOutgoing = [](uint32_t id) { return SW().outgoing.count(id) != 0; };
    c.hasIncoming = [](uint32_t id) { return SW().incoming.count(id) != 0; };
    c.testFlag10 = [] { return SW().flag10; };
    c.isLeader = [] { return PtW().leader; };
    c.ownSize = [] { return SW().ownSize; };
    // Gives the same number as ownSize, so the tests here can't tell which of the two a caller
    // used.
    c.ownSizeFull = [] { return SW().ownSize; };
    c.playerCount = [] { return 1u; };
    c.maxPartySize = [] { return (unsigned)PtW().maxParty; };
    c.maxPlayers = [] { return (unsigned)SW().maxPlayers; };
    c.missionType = [] { return PtW().missionType; };
    c.missionFlags = [] { return PtW().missionFlags; };
    c.isBusy = [] { return PtW().busy; };
    // Like the other sending calls it only records the request. The world's own id and listings
    // stay as they were, so a test that needs the party listed afterwards must set that up itself.
    c.publish = [](uint32_t category, const wchar* text, uint32_t target) {
        PtSearchSent("170 " + std::to_string(category) + " " + PtNarrow(text) + " " + std::to_string(target));
    };
    c.setCategory = [](uint32_t category) { PtSearchSent("174 " + std::to_string(category)); };
    c.withdraw = [] { PtSearchSent("171"); };
    c.request = [](uint32_t id) { PtSearchSent("172 " + std::to_string(id)); };
    c.cancelRequest = [](uint32_t id) { PtSearchSent("173 " + std::to_string(id)); };
    c.addHenchman = [](uint32_t id) { PtSearchSent("159 " + std::to_string(id)); };
    c.kickHenchman = [](uint32_t id) { PtSearchSent("168 " + std::to_string(id)); };
    c.districtInstance = [] { return SW().instance; };
    c.districtLanguage = [] { return SW().language; };
    c.territory = [] { return SW().territory; };
    c.allLanguages = [] { return SW().allLanguages; };
    // Checks count first, because indexing alone would create the preference. One that was never
    // set reads as 0.
    c.getFlag = [](uint32_t pref) { return SW().flags.count(pref) ? SW().flags[pref] : 0u; };
    c.setFlag = [](uint32_t pref, uint32_t value) { SW().flags[pref] = value; };
    c.filterText = [](wchar* text) { // censors "bad" in place
        // Looks at three characters at a time and stops when fewer are left; the tests run left to
        // right, so it never reads past the terminator. The replacement has the same length: "bad
        // <b>" becomes "--- <b>".
        for (wchar* at = text; at[0] && at[1] && at[2]; ++at)
            if (at[0] == u'b' && at[1] == u'a' && at[2] == u'd') at[0] = at[1] = at[2] = u'-';
    };
    c.henchmanAt = [](unsigned i, uint32_t* agent) {
        // Returning false past the end is how a caller counting up from 0 learns that there are no
        // more henchmen; the output is then left untouched.
        if (i >= SW().henchmen.size()) return false;
        *agent = SW().henchmen[i];
        return true;
    };
    return c;
}

class PtSearchTest : public PtTest {
protected:
    void SetUp() override {
        PtTest::SetUp();
        // The pointer is set before the table is installed, because nearly every scripted call
        // dereferences it. The table is a member, so the address handed over stays good until
        // TearDown.
        PtSearchCurrent() = &m_search;
        m_searchCalls = PtSearchTestCalls();
        PtSearchSetCallsForTest(&m_searchCalls);
    }
    void TearDown() override {
        // Runs in the reverse order of SetUp: the table goes first, so that no scripted call can
        // run once the world pointer is null.
        PtSearchSetCallsForTest(nullptr);
        PtSearchCurrent() = nullptr;
        PtTest::TearDown();
    }
    // The shown buttons, each followed by "-" when disabled: "8- 9".
    static std::string Buttons(const PtSearchState& state) {
        // Shown and enabled are separate masks. A button that isn't shown is left out whatever its
        // enabled bit says, and an empty string means that no button shows.
        const PtSearchButtonMasks masks = PtSearchGetButtons(state);
        std::string out;
        for (uint32_t button = 0; button < PT_SEARCH_BUTTONS; ++button) {
            if (!PtSearchIsButtonShown(masks, button)) continue;
            if (!out.empty()) out += " ";
            out += std::to_string(button) + (PtSearchIsButtonEnabled(masks, button) ? "" : "-");
        }
        return out;
    }
    // The ids of a category in display order, hidden ones in brackets.
    static std::string Order(const CPtSearchList& list, uint32_t category) {
        // Hidden items keep their place in the list, so the brackets let one string check both the
        // order and the filter: "1 (2)" is listing 1 shown, then listing 2 filtered out.
        std::string out;
        for (const PtSearchItem& item : list.GetItems(category)) {
            if (!out.empty()) out += " ";
            out += item.shown ? std::to_string(item.searchId) : "(" + std::to_string(item.searchId) + ")";
        }
        return out;
    }

    PtSearchWorld m_search;
    PtSearchCalls m_searchCalls;
};

} // namespace

// Listing 5 stands for the own party and 6 for another one; id 9 has no listing. Joining (5) and
// accepting (0) stay visible but become disabled once the sizes add up past the limit: 2 + 6 = 8
// passes, 2 + 7 = 9 does not.
TEST_F(PtSearchTest, PartyPageButtonsFollowTheSelectionRequestsAndSizes) {
    struct Case {
        const char* what;
        bool leader;
        uint32_t own, selection;
        bool outgoing, incoming;
        uint32_t listingSize, listingInstance;
        const char* buttons;
    };
    // Own size 2, limit 8.
    const Case cases[] = {
        {"nothing selected", true, 0, 0, false, false, 2, 3, ""},
        {"a leader selects his own listing", true, 5, 5, false, false, 2, 3, "8-"},
        {"a member selects his party's listing", false, 5, 5, false, false, 2, 3, "8"},
        {"no request, room left", true, 0, 6, false, false, 2, 3, "5 8 9"},
        {"no request, size equal to the limit", true, 0, 6, false, false, 6, 3, "5 8 9"},
        {"no request, one over the limit", true, 0, 6, false, false, 7, 3, "5- 8 9"},
        {"incoming, equal to the limit", true, 5, 6, false, true, 6, 3, "0 3 8 9"},
        {"incoming, one over the limit", true, 5, 6, false, true, 7, 3, "0- 3 8 9"},
        {"outgoing only", true, 5, 6, true, false, 2, 3, "7 8 9"},
        {"both request bits", true, 5, 6, true, true, 2, 3, "8 9"},
        {"another district instance", true, 0, 6, false, false, 2, 4, "5 8 9-"},
        {"a member sees no request buttons", false, 5, 6, false, true, 2, 3, "8 9"},
        {"a selection whose listing is gone", true, 0, 9, false, false, 2, 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The scripted state is rebuilt for each case, so sizes and request bits of one row can't
        // leak into the next.
        m_search.listings.clear();
        m_search.Add(5, 1, 0);
        PartySearchEntry& other = m_search.Add(6, 1, 0);
        other.size = c.listingSize, other.district = c.listingInstance;
        m_world.leader = c.leader;
        m_search.own = c.own;
        m_search.outgoing = c.outgoing ? std::set<uint32_t>{6} : std::set<uint32_t>{};
        m_search.incoming = c.incoming ? std::set<uint32_t>{6} : std::set<uint32_t>{};
        // The state holds the selected listing, hero and henchman ids, then the page. Just the
        // listing id matters here, as the page is fixed to the parties.
        EXPECT_EQ(Buttons({{c.selection, 0, 0}, PT_SEARCH_LIST_PARTIES}), c.buttons);
    }
}

// The same button can send different requests. Button 5 sends 172 while the party is listed, but
// an unlisted party publishes itself with the selection as target. Button 6 sends 38 on the hero
// page and 168 on the henchman page.
TEST_F(PtSearchTest, ButtonsAndListingRowSendTheRightRequests) {
    m_search.Add(5, 1, 0, u"Trio");
    m_search.Add(6, 2, 0);
    struct Case {
        const char* what;
        uint32_t own;
        PtSearchState state;
        uint32_t button;
        PtSearchListing listing;
        const char* sent; // "" nothing
    };
    // The state reads {{listing, hero, henchman}, page}. A press is checked against its page and
    // selection again, so a button pressed on the wrong page or for a listing that has gone sends
    // nothing.
    const Case cases[] = {
        {"accept", 5, {{6, 0, 0}, 0}, 0, {u"", 1}, "172 6"},
        {"decline", 5, {{6, 0, 0}, 0}, 3, {u"", 1}, "173 6"},
        {"withdraw the own request", 5, {{6, 0, 0}, 0}, 7, {u"", 1}, "173 6"},
        {"join while listed", 5, {{6, 0, 0}, 0}, 5, {u"", 1}, "172 6"},
        {"join while unlisted publishes with the target", 0, {{6, 0, 0}, 0}, 5, {u"Duo", 4}, "170 4 Duo 6"},
        {"accept on the wrong page", 5, {{6, 0, 0}, 1}, 0, {u"", 1}, ""},
        {"accept of a vanished listing", 5, {{9, 0, 0}, 0}, 0, {u"", 1}, ""},
        {"add a hero", 0, {{0, 12, 0}, 1}, 1, {u"", 1}, "37 12"},
        {"remove a hero", 0, {{0, 12, 0}, 1}, 6, {u"", 1}, "38 12"},
        {"add a henchman", 0, {{0, 0, 40}, 2}, 2, {u"", 1}, "159 40"},
        {"remove a henchman", 0, {{0, 0, 40}, 2}, 6, {u"", 1}, "168 40"},
        {"remove with nothing selected", 0, {{0, 0, 0}, 2}, 6, {u"", 1}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_search.own = c.own;
        m_search.sent.clear();
        m_world.requests.clear();
        // The return value has to agree with the log: true exactly when a request went out.
        EXPECT_EQ(PtSearchPress(c.state, c.button, c.listing), c.sent[0] != 0);
        // Hero requests land in the base world's log and the others in this one, so both are
        // joined. Their order relative to each other is lost, which does no harm while a case
        // expects at most one line.
        std::vector<std::string> all = m_search.sent;
        all.insert(all.end(), m_world.requests.begin(), m_world.requests.end());
        EXPECT_EQ(all, c.sent[0] ? std::vector<std::string>{c.sent} : std::vector<std::string>{});
    }
}

// What goes out depends on how the typed listing differs from the published one: a new category
// alone sends 174, a new description sends a full 170, and no difference sends nothing. While
// unlisted, a category change publishes only if a description has been typed.
TEST_F(PtSearchTest, PublishingSendsOnlyWhatChanged) {
    struct Case {
        const char* what;
        uint32_t own; // 5: listed as "Trio" in category 1
        // A plain function pointer is enough because the four lambdas below capture nothing.
        void (*act)(const PtSearchListing&);
        PtSearchListing listing;
        const char* sent;
    };
    const auto confirm = [](const PtSearchListing& l) { EXPECT_TRUE(PtSearchOnDescriptionConfirmed(l)); };
    const auto category = [](const PtSearchListing& l) { PtSearchOnCategoryChanged(l); };
    const auto on = [](const PtSearchListing& l) { PtSearchOnListedSwitched(true, l); };
    const auto off = [](const PtSearchListing& l) { PtSearchOnListedSwitched(false, l); };
    // The listed box publishes even with an empty description, unlike a category change, hence the
    // two spaces in "170 1  0". The closing 0 means there is no target listing.
    const Case cases[] = {
        {"category alone while listed", 5, category, {u"Trio", 3}, "174 3"},
        {"same description and category", 5, category, {u"Trio", 1}, ""},
        {"description changed", 5, confirm, {u"Quartet", 1}, "170 1 Quartet 0"},
        {"category with an empty description while unlisted", 0, category, {u"", 2}, ""},
        {"category with a typed description while unlisted", 0, category, {u"Duo", 2}, "170 2 Duo 0"},
        {"typed description confirmed", 0, confirm, {u"Duo", 1}, "170 1 Duo 0"},
        {"listed box on", 0, on, {u"", 1}, "170 1  0"},
        {"listed box off", 5, off, {u"Trio", 1}, "171"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_search.listings.clear();
        // The stored listing is what the typed one gets compared with, so it exists only in the
        // cases that start out listed.
        if (c.own) m_search.Add(c.own, 1, 0, u"Trio");
        m_search.own = c.own;
        m_search.sent.clear();
        c.act(c.listing);
        EXPECT_EQ(m_search.sent, c.sent[0] ? std::vector<std::string>{c.sent} : std::vector<std::string>{});
    }
}

TEST_F(PtSearchTest, PagesEnableByContentAndTheShownPageMovesOn) {
    // In these rows the first value is the hero's id, the second is nonzero for a hero in the
    // party, the fourth is the profession and the sixth is a custom name.
    m_world.pool = {{12, 0, 5, 1, 0, nullptr, 100, false}};
    m_search.henchmen = {40};
    EXPECT_EQ(PtSearchFindEnabledPage(2), 2u); // the page last shown returns
    m_search.henchmen.clear();
    EXPECT_FALSE(PtSearchIsPageEnabled(PT_SEARCH_LIST_HENCHMEN));
    // Asking from 3, one past the last page, goes on at page 0, so a page that has just closed is
    // left for the first one that is still enabled.
    EXPECT_EQ(PtSearchFindEnabledPage(2 + 1), 0u); // the last henchman left page 2
    m_world.missionType = 4;                       // no party page
    EXPECT_EQ(PtSearchFindEnabledPage(2 + 1), 1u);
    m_world.missionFlags = 0x4000000; // no heroes either: the page stays
    EXPECT_EQ(PtSearchFindEnabledPage(2), 2u);
    // Lifts both mission restrictions, so that the party limit alone decides in the loop below.
    m_world.missionType = 0, m_world.missionFlags = 0;
    // A limit of 1 leaves no room for others, so both the party page and the listing go. The loop
    // ends with 8, which means that the refusal after it comes from the role alone.
    for (uint32_t limit : {1u, 8u}) {
        m_world.maxParty = limit;
        EXPECT_EQ(PtSearchIsPageEnabled(PT_SEARCH_LIST_PARTIES), limit != 1);
        EXPECT_EQ(PtSearchIsListingAllowed(), limit != 1);
    }
    m_world.leader = false;
    EXPECT_FALSE(PtSearchIsListingAllowed());
}

TEST_F(PtSearchTest, HeroAndHenchmanPagesListAndMarkMembers) {
    m_world.pool = {
        {11, 0, 5, 3, 0, nullptr, 100, false},
        {12, 77, 5, 1, 0, nullptr, 101, false}, // in the party
        {13, 0, 5, 0, 0, nullptr, 102, false},  // profession 0: never listed
        {14, 0, 5, 1, 0, u"Mine", 103, false},
        {15, 0, 5, 10, 0, nullptr, 104, false},
    };
    std::vector<uint32_t> heroes;
    PtSearchGetHeroOrder(&heroes);
    // Sorted by profession as a number: 12 and 14 have 1, 11 has 3 and 15 has 10, while 13 with 0
    // is dropped.
    EXPECT_EQ(heroes, (std::vector<uint32_t>{12, 14, 11, 15}));
    // Button 1 adds and 6 removes. Both show for a known hero and exactly one is enabled,
    // depending on whether the hero is in the party.
    EXPECT_EQ(Buttons({{0, 12, 0}, 1}), "1- 6");
    EXPECT_EQ(Buttons({{0, 11, 0}, 1}), "1 6-");
    EXPECT_EQ(Buttons({{0, 99, 0}, 1}), ""); // a hero the account no longer has
    m_search.henchmen = {40, 41};
    // Membership is read from the own party's npcs. Henchman 41 stays on the page and merely swaps
    // its enabled button.
    m_world.parties[0].npcs.push_back({41, {}, 0, 0});
    std::vector<uint32_t> henchmen;
    PtSearchGetHenchmen(&henchmen);
    EXPECT_EQ(henchmen, (std::vector<uint32_t>{40, 41}));
    EXPECT_EQ(Buttons({{0, 0, 40}, 2}), "2 6-");
    EXPECT_EQ(Buttons({{0, 0, 41}, 2}), "2- 6");
    m_world.leader = false;
    EXPECT_EQ(Buttons({{0, 0, 41}, 2}), "");
    // The second flag is the selection: the hero page test reads the same second colour from the
    // selected hero 11, who is not in the party.
    EXPECT_EQ(PtSearchGetMemberColour(true, false), 0xFFA0A0A0u);
    EXPECT_EQ(PtSearchGetMemberColour(false, true), 0xFFFFEAB8u);
}

// On page 0 a member's text depends on whether the party is listed and whether that listing has a
// description. On page 2 only the role differs between the two cases.
TEST_F(PtSearchTest, StatusLineByPageRoleAndListing) {
    struct Case {
        bool leader;
        uint32_t own;
        const char16_t* description;
        uint32_t page, text;
    };
    const Case cases[] = {
        {true, 0, u"", 0, 52135},   {false, 5, u"Trio", 0, 57317}, {false, 5, u"", 0, 57764},
        {false, 0, u"", 0, 57318},  {true, 0, u"", 1, 57769},      {true, 0, u"", 2, 57766},
        {false, 0, u"", 2, 57767},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.leader << " " << c.own << " " << c.page);
        m_search.listings.clear();
        if (c.own) m_search.Add(c.own, 1, 0, c.description);
        m_search.own = c.own;
        m_world.leader = c.leader;
        EXPECT_EQ(PtSearchGetStatusText(c.page), c.text);
    }
}

TEST_F(PtSearchTest, ListFiltersOtherLanguagesUntilARequestOrTheSwitch) {
    m_search.Add(1, 1, 5);
    // Add gives a listing language 1, the district's own, so 4 marks it as foreign and subject to
    // the filter.
    m_search.Add(2, 1, 6).byteC = 4; // another language
    m_search.Add(3, 2, 1).byteC = 4; // alone in its category
    CPtSearchList list;
    list.Fill();
    EXPECT_EQ(Order(list, 1), "1 (2)");
    EXPECT_FALSE(list.IsCategoryShown(2));
    // The heading counts hidden listings in its total, here 1 shown of 2, and uses another text
    // while some are filtered out. Once both show, the text becomes 57884.
    const PtSearchHeading heading = list.GetHeading(1);
    EXPECT_EQ(heading.textId, 57885u);
    EXPECT_EQ(heading.shown, 1u);
    EXPECT_EQ(heading.total, 2u);
    // The selection starts on the first shown entry without any call to Select.
    EXPECT_EQ(list.GetSelection(), 1u);

    list.OnRequestIn(3); // a request shows the listing and its category
    EXPECT_TRUE(list.IsCategoryShown(2));
    // When the request ends, listing 3 falls under the language filter again, and its category
    // goes with it because nothing else in it is shown.
    list.OnRequestEnded(3);
    EXPECT_FALSE(list.IsCategoryShown(2));

    m_search.allLanguages = true;
    // What is shown is stored with the items, so after a change of the switch or the territory the
    // list is told to filter again.
    list.Refilter();
    EXPECT_EQ(Order(list, 1), "1 2");
    EXPECT_EQ(list.GetHeading(1).textId, 57884u);
    EXPECT_TRUE(list.IsCategoryShown(2));

    m_search.allLanguages = false;
    m_search.territory = 1; // no language filter outside territory 2
    list.Refilter();
    EXPECT_EQ(Order(list, 1), "1 2");
}

TEST_F(PtSearchTest, ListOrdersByRequestGroupThenOrderValueKeepingArrival) {
    // Ids 1 to 5 get the order values 3, 1, 2, 9 and 1. Listing 4 has the highest value but an
    // incoming request, so it leads; 2 and 5 tie on 1 and keep their arrival order, giving "4 2 5
    // 3 1".
    const uint32_t orders[] = {3, 1, 2, 9, 1};
    for (uint32_t id = 1; id <= 5; ++id) m_search.Add(id, 0, orders[id - 1]);
    m_search.incoming = {4};
    CPtSearchList list;
    list.Fill();
    EXPECT_EQ(Order(list, 0), "4 2 5 3 1");
    list.OnRequestOut(1);
    list.OnRequestOut(3);
    list.OnRequestIn(3);
    // The listings with requests (3, 1 and 4, with order values 2, 3 and 9) now stand before 2 and
    // 5, which have lower values but no request.
    EXPECT_EQ(Order(list, 0), "3 1 4 2 5");
    m_search.Add(6, 0, 1);
    list.OnAdded(m_search.listings[6].get()); // after its equal, 5
    EXPECT_EQ(Order(list, 0), "3 1 4 2 5 6");
    // The listing does exist in the world, so it is the list that refuses it. It logs an error and
    // takes no item, since the category has no place in its table.
    const PartySearchEntry& wrong = m_search.Add(7, 5, 0); // a category the table does not have
    list.OnAdded(&wrong);
    EXPECT_EQ(m_world.errors.size(), 1u);
    EXPECT_EQ(list.Find(7), nullptr);
    // 0x10000 is 65536, one more than 16 bits can hold, so the list refuses this id with an error
    // as well.
    const PartySearchEntry& wide = m_search.Add(0x10000, 0, 0); // wider than the wire's 16 bits
    list.OnAdded(&wide);
    EXPECT_EQ(m_world.errors.size(), 2u);
    EXPECT_EQ(list.Find(0x10000), nullptr);
    // Neither refusal may disturb the items already in place.
    EXPECT_EQ(Order(list, 0), "3 1 4 2 5 6");

}

TEST_F(PtSearchTest, ResetRemovalAndChangesKeepTheListConsistent) {
    m_search.Add(1, 1, 0);
    m_search.Add(2, 1, 0);
    // Listing 1 carries both request bits and listing 2 just the incoming one, which gives the
    // icons 2 and 0. An icon of -1 stands for no request.
    m_search.outgoing = {1}, m_search.incoming = {1, 2};
    CPtSearchList list;
    list.Fill();
    EXPECT_EQ(PtSearchGetIcon(list.Find(1)->requests), 2);
    EXPECT_EQ(PtSearchGetIcon(list.Find(2)->requests), 0);
    list.OnReset(); // every icon clears before the server sends new bits
    // The scripted request sets still hold both ids at this point, so the list must clear its own
    // copy of the bits and not ask for them again.
    for (uint32_t id : {1u, 2u}) EXPECT_EQ(PtSearchGetIcon(list.Find(id)->requests), -1);

    m_search.listings[2]->category = 3; // moved by the server
    // The entry was changed in place while the list still files it under category 1. The change
    // flag is what makes it move the item to category 3.
    list.OnChanged(m_search.listings[2].get(), PT_SEARCH_CHANGE_CATEGORY);
    uint32_t category = 0;
    ASSERT_NE(list.Find(2, &category), nullptr);
    EXPECT_EQ(category, 3u);
    EXPECT_FALSE(list.IsCategoryShown(PT_SEARCH_CATEGORIES)); // no such category
    list.Select(2);
    list.OnRemoved(2);
    // Removing the selected listing leaves nothing selected, even though listing 1 is still there
    // to choose.
    EXPECT_EQ(list.GetSelection(), 0u);
    EXPECT_FALSE(list.IsCategoryShown(3));
    list.OnRemoved(2); // twice: nothing
    // A message may name an id the list doesn't have; it must be ignored without creating an item.
    list.OnRequestIn(99);
    EXPECT_EQ(Order(list, 1), "1");
}

TEST_F(PtSearchTest, EntryTextsFollowSizesDistrictAndFlags) {
    m_search.own = 5;
    PartySearchEntry& own = m_search.Add(5, 1, 0);
    PartySearchEntry& other = m_search.Add(6, 1, 0);
    struct SizeCase {
        unsigned ownSize, size, second;
        uint32_t list, tip;
    };
    // The own size plus the listing's size picks the row: 7 is below the limit of 8, 8 reaches it
    // and 9 exceeds it. The second count selects other texts but doesn't count towards the limit:
    // 2 + 6 with a second of 3 still gets the middle text, whereas 3 + 6 gets the last.
    const SizeCase sizes[] = {
        {2, 5, 0, 52271, 52271}, {2, 6, 0, 52272, 52272}, {2, 7, 0, 52273, 52273},
        {2, 5, 1, 57788, 57787}, {2, 6, 3, 57790, 57789}, {3, 6, 1, 57792, 57791},
    };
    for (const SizeCase& c : sizes) { // a change of the own size recolours without new entries
        SCOPED_TRACE(testing::Message() << c.ownSize << " " << c.size << " " << c.second);
        m_search.ownSize = c.ownSize;
        other.size = c.size, other.byteD = c.second;
        EXPECT_EQ(PtSearchGetSizeText(other, false), c.list);
        EXPECT_EQ(PtSearchGetSizeText(other, true), c.tip);
        // Given the same size as the other listing, up to 7, the own one must keep the first text,
        // because one's own party doesn't have to fit in beside itself.
        own.size = c.size, own.byteD = 0;
        EXPECT_EQ(PtSearchGetSizeText(own, false), 52271u); // the own listing is never full
    }
    // Territory 2 uses 57761 and 57762, territory 1 uses 52269 and 52270. For another party's
    // listing the second of each pair means a matching language; the own listing takes 57761
    // although its language matches.
    EXPECT_EQ(PtSearchGetDistrictText(other), 57762u);
    EXPECT_EQ(PtSearchGetDistrictText(own), 57761u);
    other.byteC = 2;
    EXPECT_EQ(PtSearchGetDistrictText(other), 57761u);
    m_search.territory = 1;
    EXPECT_EQ(PtSearchGetDistrictText(other), 52269u);
    other.byteC = 1;
    EXPECT_EQ(PtSearchGetDistrictText(other), 52270u);

    // With an empty description the line is hidden until stateB is set. The state text then takes
    // the place of the description.
    EXPECT_FALSE(PtSearchIsDescriptionShown(other));
    other.stateB = 1;
    EXPECT_TRUE(PtSearchIsDescriptionShown(other));
    EXPECT_EQ(PtSearchGetDescriptionText(other), 64056u);
    m_search.flag10 = true;
    EXPECT_EQ(PtSearchGetDescriptionText(other), 64057u);
    own.stateB = 1;
    // The flag is still on here, so this also shows that the own listing's text wins over it.
    EXPECT_EQ(PtSearchGetDescriptionText(own), 64898u);
    other.stateB = 0;
    // Without stateB the text is 8 again, and the flag has no effect any more.
    EXPECT_EQ(PtSearchGetDescriptionText(other), 8u);
    EXPECT_EQ(PtSearchGetColour(true, false), 0xFFA0A0A0u);
    EXPECT_EQ(PtSearchGetColour(false, true), 0xFFFFEAB8u);
}

TEST_F(PtSearchTest, DescriptionIsFilteredThenQuotedSoMarkupShowsAsTyped) {
    struct Case {
        const char16_t* description;
        const char16_t* quoted;
    };
    // The number in the tag is the count of characters taken literally after it: "<img=3>x" has 8,
    // so its markup is covered and shows as text. The last row checks a description of 31
    // characters, where the count takes two digits.
    const Case cases[] = {
        {u"<img=3>x", u"<quote=8><img=3>x"},
        {u"bad <b>", u"<quote=7>--- <b>"}, // the filter keeps the length and never sees the quote tag
        {u"", u"<quote=0>"},
        {u"0123456789012345678901234567890", u"<quote=31>0123456789012345678901234567890"},
    };
    for (const Case& c : cases) {
        // Adding id 1 again frees the entry of the pass before, so the reference is taken anew in
        // each pass.
        PartySearchEntry& entry = m_search.Add(1, 0, 0, c.description);
        wchar quoted[PT_SEARCH_QUOTED_CHARS];
        PtSearchQuoteDescription(entry, quoted);
        EXPECT_EQ(std::u16string(quoted), std::u16string(c.quoted));
    }
}

namespace {

// The ids of a hero or henchman list in order, each followed by "*" while its in-party line shows.
std::string PtSearchMemberRows(uint32_t listFrame) {
    std::string out;
    const uint32_t list = PtSearchMembersGetList(listFrame);
    uint32_t item = 0, code = 0;
    // The code serves as both input and output: each step asks for the item after the last code
    // and overwrites it. An item of 0 ends the walk, so an empty list gives an empty string.
    for (CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_FIRST, 0, &item, &code); item;
         CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_NEXT, code, &item, &code)) {
        if (!out.empty()) out += " ";
        out += std::to_string(code);
        if (FrameIsShown(FrameGetChild(item, PT_SEARCH_MEMBER_CHILD_IN_PARTY))) out += "*";
    }
    return out;
}

} // namespace

TEST_F(PtSearchTest, HeroPageListsByProfessionWithNamesAndFollowsTheParty) {
    m_world.pool = {
        {11, 0, 5, 3, 0, nullptr, 100, false},
        {12, 77, 5, 1, 0, nullptr, 101, false}, // in the party
        {13, 0, 5, 0, 0, nullptr, 102, false},  // profession 0
        {14, 0, 5, 1, 0, u"Mine", 103, false},
    };
    const uint32_t frame = Make(PtSearchHeroListProc, 0);
    std::string rows, coded;
    InContext([&] {
        rows = PtSearchMemberRows(frame);
        TArray<wchar> text;
        CtlTextGetCodedText(FrameGetChild(CtlFrameListGetItemFrameId(PtSearchMembersGetList(frame), 14), PT_SEARCH_MEMBER_CHILD_NAME), &text);
        coded = PtNarrow(text.Ptr());
    });
    EXPECT_EQ(rows, "12* 14 11");
    EXPECT_NE(coded.find("Mine"), std::string::npos); // the custom name
    const uint32_t joined = 14, added = 15, zero = 16;
    // The messages below carry nothing but an id, so the pool must hold the new heroes before they
    // are sent for their professions to be found.
    m_world.pool.push_back({15, 0, 5, 2, 0, nullptr, 104, false});
    m_world.pool.push_back({16, 0, 5, 0, 0, nullptr, 105, false});
    Send(UI_MSG_CHAR_038, &joined);
    Send(UI_MSG_CHAR_039, &added);
    Send(UI_MSG_CHAR_039, &zero); // profession 0: never listed
    InContext([&] { rows = PtSearchMemberRows(frame); });
    // Hero 14's pool row still has 0 in its second field, so the mark came from the message. Hero
    // 15 has profession 2 and yet stands after 11 with 3: a hero added while the page is open goes
    // to the end.
    EXPECT_EQ(rows, "12* 14* 11 15");
    // Starts at 7, an id that isn't in the pool, so a message that wrote nothing would show up.
    uint32_t selected = 7, colour = 0;
    InContext([&] {
        const uint32_t list = PtSearchMembersGetList(frame);
        CtlFrameListSelectItem(list, 11);
        FrameSendMsg(frame, PT_SEARCH_MEMBERS_MSG_GET_SELECTION, 0, &selected);
        colour = CtlTextGetColor(FrameGetChild(CtlFrameListGetItemFrameId(list, 11), PT_SEARCH_MEMBER_CHILD_NAME));
    });
    EXPECT_EQ(selected, 11u);
    EXPECT_EQ(colour, 0xFFFFEAB8u);
}

TEST_F(PtSearchTest, HenchmanPageFollowsAvailabilityAndTheOwnPartysMembers) {
    m_search.henchmen = {40, 41, 42};
    AddNpc(0, 41);
    const uint32_t frame = Make(PtSearchHenchmanListProc, 0);
    std::string rows;
    InContext([&] { rows = PtSearchMemberRows(frame); });
    EXPECT_EQ(rows, "40 41* 42");
    AddNpc(0, 40);
    AddNpc(3, 42); // another party's member changes nothing
    // The scripted henchmen are left unchanged: 42 is still among them and 43 never was. The page
    // has to follow the messages themselves.
    const uint32_t gone = 42, back = 43;
    Send(UI_MSG_CHAR_037, &gone);
    Send(UI_MSG_CHAR_036, &back);
    InContext([&] { rows = PtSearchMemberRows(frame); });
    EXPECT_EQ(rows, "40* 41* 43");
    // The word is the party's number. Clearing party 3 must leave the own party's marks alone;
    // clearing party 0 removes the marks but keeps the rows.
    const PartyUiWord other = {3}, own = {0};
    Send(UI_MSG_PARTY_NPCS_CLEARED, &other);
    InContext([&] { rows = PtSearchMemberRows(frame); });
    EXPECT_EQ(rows, "40* 41* 43");
    Send(UI_MSG_PARTY_NPCS_CLEARED, &own); // every in-party line goes at once
    InContext([&] { rows = PtSearchMemberRows(frame); });
    EXPECT_EQ(rows, "40 41 43");
}

namespace {

// The entries of a party list's section in order, hidden ones in brackets; "-" for a hidden section.
std::string PtSearchSectionRows(uint32_t listFrame, uint32_t category) {
    const uint32_t section = PtSearchPartyGetCategory(listFrame, category);
    // Tells a section that doesn't exist ("?") from one that exists but is hidden ("-"), so that a
    // wrong category can't pass as an empty one.
    if (!section) return "?";
    if (!FrameIsShown(section)) return "-";
    const uint32_t entries = FrameGetChild(section, PT_SEARCH_CATEGORY_CHILD_ENTRIES);
    std::string out;
    uint32_t item = 0, code = 0;
    for (CtlFrameListGetRelatedItem(entries, CTL_FRAMELIST_REL_FIRST, 0, &item, &code); item;
         CtlFrameListGetRelatedItem(entries, CTL_FRAMELIST_REL_NEXT, code, &item, &code)) {
        if (!out.empty()) out += " ";
        out += CtlFrameListIsItemShown(entries, code) ? std::to_string(code) : "(" + std::to_string(code) + ")";
    }
    return out;
}

} // namespace

TEST_F(PtSearchTest, PartyListFramesFollowTheListingMessages) {
    m_search.Add(1, 1, 5);
    m_search.Add(2, 1, 1).byteC = 4; // another language
    m_search.Add(3, 2, 0).byteC = 4;
    const uint32_t frame = Make(PtSearchPartyListProc, 0);
    const auto rows = [&](uint32_t category) {
        std::string out;
        InContext([&] { out = PtSearchSectionRows(frame, category); });
        return out;
    };
    // Listing 2 has the lower order value, 1 against 5, so it sorts first although it is hidden.
    // The selection checked below therefore has to skip it and land on 1.
    EXPECT_EQ(rows(1), "(2) 1");
    EXPECT_EQ(rows(2), "-"); // nothing shown in it
    EXPECT_EQ(rows(0), "-");
    uint32_t selected = 0;
    InContext([&] { FrameSendMsg(frame, PT_SEARCH_PARTY_MSG_GET_SELECTION, 0, &selected); });
    EXPECT_EQ(selected, 1u);

    const PartyUiWords2 request = {3, 9};
    // The scripted incoming set does not contain 3, so the message alone has to make the listing
    // and its section appear.
    Send(UI_MSG_PARTY_REQUEST_RECEIVED, &request);
    EXPECT_EQ(rows(2), "3");
    m_search.incoming = {2};
    const PartyUiWords2 second = {2, 9};
    Send(UI_MSG_PARTY_REQUEST_RECEIVED, &second); // a request sorts first and shows
    EXPECT_EQ(rows(1), "2 1");

    PartySearchEntry& added = m_search.Add(4, 0, 0, u"<img=3>x");
    const PartyUiListing record = {&added, 0};
    Send(UI_MSG_PARTY_LISTING_ADDED, &record);
    EXPECT_EQ(rows(0), "4");
    std::string description;
    InContext([&] {
        TArray<wchar> text;
        // Goes down from the section to the entry to its description, and reads the coded text, in
        // which the quoting can be seen.
        CtlTextMlGetCodedText(FrameGetChild(PtSearchPartyGetEntry(PtSearchPartyGetCategory(frame, 0), 4),
                                            PT_SEARCH_PARTY_CHILD_DESCRIPTION),
                              &text);
        description = PtNarrow(text.Ptr());
    });
    EXPECT_NE(description.find("<img=3>x"), std::string::npos); // quoted, shown as typed

    const PartyUiWord removed = {1};
    Send(UI_MSG_PARTY_LISTING_REMOVED, &removed);
    EXPECT_EQ(rows(1), "2");
    const PartyUiWord reset = {0};
    Send(UI_MSG_PARTY_SEARCH_ID, &reset); // every request flag cleared: the other languages hide again
    // Listing 2 is still in the scripted incoming set, so it hides because of the message and not
    // because of a fresh look at the requests.
    EXPECT_EQ(rows(1), "-");
    EXPECT_EQ(rows(2), "-");
    m_search.allLanguages = true;
    InContext([&] { FrameSendMsg(frame, PT_SEARCH_PARTY_MSG_REFILTER, 0, nullptr); });
    EXPECT_EQ(rows(1), "2");
    EXPECT_EQ(rows(2), "3");

    m_search.flags[41] = 1; // category 2 collapsed: a new list shows its heading without entries
    const uint32_t again = Make(PtSearchPartyListProc, 0);
    // Both start as the opposite of the expected result, so neither check can pass without having
    // been written.
    bool open1 = false, open2 = true;
    InContext([&] {
        open1 = FrameIsShown(FrameGetChild(PtSearchPartyGetCategory(again, 1), PT_SEARCH_CATEGORY_CHILD_ENTRIES));
        open2 = FrameIsShown(FrameGetChild(PtSearchPartyGetCategory(again, 2), PT_SEARCH_CATEGORY_CHILD_ENTRIES));
    });
    EXPECT_TRUE(open1);
    EXPECT_FALSE(open2);
}

// The pointer over an entry of the party list or of the hero page lights that entry's highlight, and only
// while it stays; the highlight keeps the selection's mark apart from it.
TEST_F(PtSearchTest, AnEntryUnderThePointerLightsItsHighlight) {
    m_search.Add(1, 1, 5);
    m_world.pool = {{11, 0, 5, 3, 0, nullptr, 100, false}};
    const uint32_t parties = Make(PtSearchPartyListProc, 0), heroes = Make(PtSearchHeroListProc, 0);
    struct Case {
        const char* what;
        // These functions capture the frames made above, so a plain pointer would not do. The
        // entry is looked up anew for each reading.
        std::function<uint32_t()> entry;
        uint32_t highlightCode;
    };
    const Case cases[] = {
        {"party", [&] { return PtSearchPartyGetEntry(PtSearchPartyGetCategory(parties, 1), 1); },
         PT_SEARCH_PARTY_CHILD_HIGHLIGHT},
        {"hero", [&] { return CtlFrameListGetItemFrameId(PtSearchMembersGetList(heroes), 11); },
         PT_SEARCH_MEMBER_CHILD_HIGHLIGHT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A hover of 1 sends the pointer in, 0 sends it out, and 2 sends nothing and just reads
        // the state. The calls below build on one another, so their order matters.
        const auto state = [&](uintptr_t hover) {
            uint32_t bits = 0;
            InContext([&] {
                const uint32_t entry = c.entry();
                // ASSERT leaves only the inner lambda; the bits then stay 0 and the comparison
                // outside fails too.
                ASSERT_NE(entry, 0u);
                if (hover != 2) FrameMsgSend(FrameFromId(entry), FRAME_MSG_MOUSE_HOVER, hover, nullptr);
                FrameSendMsg(FrameGetChild(entry, c.highlightCode), GM_CTL_SELECTION_MSG_GET_STATE, 0, &bits);
            });
            return bits;
        };
        EXPECT_EQ(state(2), GM_CTL_SELECTION_SELECTED) << "the first entry starts selected";
        EXPECT_EQ(state(1), GM_CTL_SELECTION_SELECTED | GM_CTL_SELECTION_HIGHLIGHTED) << "hovered";
        EXPECT_EQ(state(0), GM_CTL_SELECTION_SELECTED) << "left";
    }
}

// The window as the game view's registry makes it: its buttons follow the selection and send through the
// party module, its listing row publishes, and its henchman page comes and goes with the henchmen.
TEST_F(PtSearchTest, WindowFromItsRegistryRowActsOnItsButtonsAndListingRow) {
    m_search.Add(5, 1, 0).size = 6; // 2 + 6 = the limit of 8: joining stays possible
    m_search.henchmen = {40};
    // Starts one past the last row, so a name that isn't found is caught by the check after the
    // loop before the row is read.
    unsigned dialog = GM_DIALOGS;
    for (unsigned d = 0; d < GM_DIALOGS; ++d)
        if (std::u16string(GmDialogGetRow(d).name) == u"PartySearch") dialog = d;
    ASSERT_LT(dialog, (unsigned)GM_DIALOGS);
    const GmDialogRow& row = GmDialogGetRow(dialog);
    ASSERT_EQ(row.frameProc, &PartySearch);
    uint32_t window = 0;
    InContext([&] {
        window = FrameCreate(0, row.frameStyle, GM_DIALOG_CHILD_FIRST + dialog, row.frameProc, 0, row.name);
        FrameSetRect(window, {0, 0}, {700, 500});
    });
    // The window was created directly, so it is entered in the fixture's list of frames by hand.
    m_frames.push_back(window);
    const auto child = [&](uint32_t code) {
        uint32_t frame = 0;
        InContext([&] { frame = FrameGetChild(window, code); });
        return frame;
    };
    // The shown buttons, each followed by "-" when disabled.
    const auto buttons = [&] {
        std::string out;
        InContext([&] {
            for (uint32_t code = 0; code < PT_SEARCH_BUTTONS; ++code) {
                const uint32_t button = FrameGetChild(window, code);
                // The button numbers double as the window's child codes. The close button is among
                // them and shows whatever is selected, so it is left out to keep the strings about
                // the selection.
                if (code == PT_SEARCH_CHILD_CLOSE || !button || !FrameIsShown(button)) continue;
                if (!out.empty()) out += " ";
                out += std::to_string(code) + (FrameIsEnabled(button) ? "" : "-");
            }
        });
        return out;
    };
    const auto click = [&](uint32_t code) { InContext([&] { CtlBtnClick(FrameGetChild(window, code)); }); };
    const auto page = [&] {
        int32_t shown = -1;
        InContext([&] { shown = CtlPageGetCurrentPage(FrameGetChild(window, PT_SEARCH_CHILD_PAGES)); });
        return shown;
    };

    EXPECT_EQ(page(), 0);
    EXPECT_EQ(buttons(), "5 8 9"); // the list's first entry is selected
    const auto canInvite = [&] {
        // Starts at 2, which is neither answer, so a frame that didn't reply would fail both
        // comparisons.
        uint32_t enabled = 2;
        InContext([&] { enabled = CtlSendMsg85Get(FrameGetChild(window, PT_SEARCH_CHILD_INVITE)); });
        return enabled;
    };
    EXPECT_EQ(canInvite(), 1u);
    m_world.busy = true; // the invite field follows the party's state on the leader message
    Send(UI_MSG_PARTY_LEADER, nullptr);
    EXPECT_EQ(canInvite(), 0u);
    m_world.busy = false;
    Send(UI_MSG_PARTY_LEADER, nullptr);
    // 0 means no message came, 1 the right name and 2 a wrong one, so a failure tells the cases
    // apart.
    uint32_t whispered = 0;
    const uint32_t listener = Create(0, 0, 90);
    On(listener, UI_MSG_GAME_092, [&](const FrameMsgHdr*, uintptr_t msg, void*) {
        whispered = PtNarrow((const wchar*)msg) == "Leader" ? 1 : 2;
        return 0;
    });
    InContext([&] { FrameSubscribeMsg(listener, UI_MSG_GAME_092); });
    click(8);
    EXPECT_EQ(whispered, 1u); // the leader's name goes to the game view

    click(5); // unlisted: a publish naming the selection as target
    click(0); // hidden, so nothing
    // Category 1, no description, target 5. The single line also proves that the click on the
    // hidden button 0 sent nothing.
    ASSERT_EQ(m_search.sent, (std::vector<std::string>{"170 1  5"}));

    // A typed description confirmed lists the party and checks the listed box.
    m_search.sent.clear();
    const uint32_t panel = child(PT_SEARCH_CHILD_PANEL);
    InContext([&] {
        EXPECT_TRUE(FrameIsShown(panel));
        const uint32_t edit = FrameGetChild(panel, PT_SEARCH_PANEL_CHILD_EDIT);
        CtlEditSetText(edit, u"Trio");
        // Stands in for pressing Enter in the edit box. The party is still unlisted in the
        // scripted world, so this publishes, and the listed box is checked without waiting for an
        // answer.
        FrameNotify(edit, CTL_EDIT_NOTIFY_ENTER, 0, 0);
        EXPECT_EQ(CtlBtnIsChecked(FrameGetChild(window, PT_SEARCH_CHILD_LISTED)), 1u);
    });
    EXPECT_EQ(m_search.sent, (std::vector<std::string>{"170 1 Trio 0"}));

    // Listed now: only a category change sends the category alone; button 5 asks to join.
    m_search.Add(9, 1, 0, u"Trio");
    m_search.own = 9;
    m_search.sent.clear();
    InContext([&] {
        const uint32_t drop = FrameGetChild(panel, PT_SEARCH_PANEL_CHILD_CATEGORY);
        // The drop list counts positions, not categories, so the category number is converted
        // first.
        CtlDropListSetSelection(drop, PtUtilGetSearchCategoryPosition(2));
        FrameNotify(drop, CTL_DROPLIST_NOTIFY_SELECTED, 0, 0);
    });
    click(5);
    m_search.ownSize = 3; // one more than the limit allows
    // 3 + 6 = 9 is over the limit, but the buttons are worked out again only when a message
    // arrives, so the changed size has to be followed by one.
    const PartyUiEntry grown = {0, nullptr}; // the own party's membership changed
    Send(UI_MSG_PARTY_NPC_ADDED, &grown);
    EXPECT_EQ(buttons(), "5- 8 9");
    click(5); // disabled: nothing
    EXPECT_EQ(m_search.sent, (std::vector<std::string>{"174 2", "172 5"}));

    // The henchman page leaves when the last henchman goes while it is shown.
    InContext([&] { // as a click on its tab
        const uint32_t pages = FrameGetChild(window, PT_SEARCH_CHILD_PAGES);
        CtlPageSelectPage(pages, PT_SEARCH_LIST_HENCHMEN);
        FrameNotify(pages, CTL_PAGE_NOTIFY_SELECTED, PT_SEARCH_LIST_HENCHMEN, 0);
    });
    EXPECT_EQ(page(), 2);
    m_search.henchmen.clear();
    // The henchmen are cleared first, because the window asks again whether its page still has
    // content when the message comes.
    Send(UI_MSG_CHAR_037, nullptr);
    EXPECT_EQ(page(), 0);
    EXPECT_EQ(m_world.errors.size(), 0u);
}

TEST_F(PtSearchTest, WindowStacksItsRowsFromTheTopAndItsButtonsFromBothEnds) {
    m_search.Add(5, 1, 0).size = 6; // selected on its own: buttons 5, 8 and 9 show, and 4 always
    unsigned dialog = GM_DIALOGS;
    for (unsigned d = 0; d < GM_DIALOGS; ++d)
        if (std::u16string(GmDialogGetRow(d).name) == u"PartySearch") dialog = d;
    ASSERT_LT(dialog, (unsigned)GM_DIALOGS);
    uint32_t window = 0;
    InContext([&] {
        const GmDialogRow& row = GmDialogGetRow(dialog);
        window = FrameCreate(0, row.frameStyle, GM_DIALOG_CHILD_FIRST + dialog, row.frameProc, 0, row.name);
        FrameSetRect(window, {0, 0}, {900, 600});
        // Geometry is read straight afterwards, so the layout has to be carried out here and not
        // left for a later frame.
        FrameRectLayoutPass();
    });
    m_frames.push_back(window);
    // Each child's rectangle in the window's client area (y up), and that area's size.
    struct Box {
        float x0, y0, x1, y1;
    };
    MathVec2 client = {};
    float line = 0;
    const auto box = [&](uint32_t parent, uint32_t code) {
        Box b = {};
        InContext([&] {
            const uint32_t child = FrameGetChild(parent, code);
            ASSERT_NE(child, 0u) << code;
            EXPECT_TRUE(FrameIsShown(child)) << code;
            MathVec2 at = {}, size = {};
            // The client size is taken only when measuring a child of the window; the panel's
            // children would otherwise overwrite it with the panel's own size.
            FrameGetGeometry(child, &at, &size, parent == window ? &client : nullptr, nullptr);
            line = FrameGetTextHeight(window);
            b = {at.x, at.y, at.x + size.x, at.y + size.y};
        });
        return b;
    };
    const Box status = box(window, PT_SEARCH_CHILD_STATUS), listed = box(window, PT_SEARCH_CHILD_LISTED),
              panel = box(window, PT_SEARCH_CHILD_PANEL), invite = box(window, PT_SEARCH_CHILD_INVITE),
              pages = box(window, PT_SEARCH_CHILD_PAGES);
    // Makes sure that the window is wide enough for the panel's fixed 400 with room to spare,
    // since the checks below mean little in a cramped one.
    ASSERT_GT(client.x, 500.0f);
    ASSERT_GT(line, 0.0f);
    // The status line over the full width at the top; below it the listing row: the check box at the left,
    // the panel 400 wide at the right, both from the row's foot, the taller one reaching the status line.
    EXPECT_EQ(status.x0, 0.0f);
    EXPECT_EQ(status.x1, client.x);
    EXPECT_EQ(status.y1, client.y);
    EXPECT_EQ(listed.x0, 0.0f);
    EXPECT_EQ(panel.x1, client.x);
    EXPECT_EQ(panel.x1 - panel.x0, 400.0f);
    EXPECT_EQ(listed.y0, panel.y0);
    // With y pointing up, y1 is a box's top edge. The check box and the panel may differ in
    // height, so only the taller one has to touch the status line.
    EXPECT_EQ(std::max(listed.y1, panel.y1), status.y0);
    // The invite field, 400 wide at the left, under the row; then one text line of gap to the buttons.
    EXPECT_EQ(invite.x0, 0.0f);
    EXPECT_EQ(invite.x1, 400.0f);
    EXPECT_EQ(invite.y1, listed.y0);
    // Holds the foot of the lowest row above the buttons. -1 marks that the language box is shown,
    // in which case that box sits under the invite field and its foot counts instead.
    float stackFoot = invite.y0;
    InContext([&] {
        if (FrameIsShown(FrameGetChild(window, PT_SEARCH_CHILD_ALL_LANGUAGES))) stackFoot = -1;
    });
    if (stackFoot < 0) {
        const Box languages = box(window, PT_SEARCH_CHILD_ALL_LANGUAGES);
        EXPECT_EQ(languages.x0, 0.0f);
        EXPECT_EQ(languages.y1, invite.y0);
        stackFoot = languages.y0;
    }
    // Buttons 8 and 9 from the left, 4 and then 5 from the right (6, 2 and 1 hidden take no room), each at
    // least 100 wide, one row; the page control fills the rest below.
    const Box b8 = box(window, 8), b9 = box(window, 9), b4 = box(window, 4), b5 = box(window, 5);
    EXPECT_EQ(b8.x0, 0.0f);
    EXPECT_EQ(b9.x0, b8.x1);
    EXPECT_EQ(b4.x1, client.x);
    EXPECT_EQ(b5.x1, b4.x0);
    for (const Box& b : {b8, b9, b4, b5}) {
        EXPECT_GE(b.x1 - b.x0, 100.0f);
        // This edge comes from a subtraction, so it is compared with a tolerance; edges that two
        // children share are compared exactly.
        EXPECT_FLOAT_EQ(b.y1, stackFoot - line);
        EXPECT_EQ(b.y0, b8.y0);
    }
    EXPECT_EQ(pages.x0, 0.0f);
    EXPECT_EQ(pages.y0, 0.0f);
    EXPECT_EQ(pages.x1, client.x);
    EXPECT_EQ(pages.y1, b8.y0);
    // Inside the listing panel the drop list sits at the left and the edit box fills the rest.
    uint32_t panelFrame = 0;
    InContext([&] { panelFrame = FrameGetChild(window, PT_SEARCH_CHILD_PANEL); });
    const Box drop = box(panelFrame, PT_SEARCH_PANEL_CHILD_CATEGORY),
              edit = box(panelFrame, PT_SEARCH_PANEL_CHILD_EDIT);
    EXPECT_EQ(drop.x0, 0.0f);
    EXPECT_GT(drop.x1, 0.0f);
    // Positions inside the panel are relative to the panel, so the edit box ends at 400, the
    // panel's width, and not at the window's edge.
    EXPECT_EQ(edit.x0, drop.x1);
    EXPECT_EQ(edit.x1, 400.0f);
    EXPECT_EQ(m_world.errors.size(), 0u);
}
