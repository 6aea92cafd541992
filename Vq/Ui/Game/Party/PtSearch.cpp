// PtSearch.cpp: the party search window's button masks, requests, status line, pages and hero order.
#include "Vq/Ui/Game/Party/PtSearch.h"

#include "Base/Rtl/Str.h"
#include "Vq/Ui/Game/Party/PtLocal.h"
#include "Vq/Ui/Game/Party/PtSearchLocal.h"
#include "Vq/Ui/Game/Party/PtUtil.h"

namespace {

// While the mission type has this value the parties page is disabled, and PtSearchCanInvite skips
// its size and player limits.
constexpr uint32_t PT_SEARCH_MISSION_TYPE_NO_PARTY = 4;
constexpr uint32_t PT_SEARCH_MISSION_FLAG_NO_HEROES = 0x4000000;
constexpr uint32_t PT_SEARCH_TEXT_LEADER = 52135, PT_SEARCH_TEXT_LISTED = 57317, PT_SEARCH_TEXT_LISTED_PLAIN = 57764;
constexpr uint32_t PT_SEARCH_TEXT_UNLISTED = 57318, PT_SEARCH_TEXT_HEROES = 57769;
constexpr uint32_t PT_SEARCH_TEXT_HENCHMEN_LEADER = 57766, PT_SEARCH_TEXT_HENCHMEN = 57767;
// The last profession number PtSearchGetHeroOrder collects; a hero whose primary is 0 or above
// this bound is left out of the order.
constexpr uint32_t PT_SEARCH_PROFESSIONS = 10;

uint32_t PtSearchBits(std::initializer_list<uint32_t> buttons) {
    uint32_t mask = 0;
    for (uint32_t button : buttons) mask |= PtSearchButtonBit(button);
    return mask;
}

// Walks the hero list by index until heroAt reports the end. The out parameter doubles as the scan
// buffer, so its contents mean something only when the result is true.
bool PtSearchFindHero(uint32_t hero, PtHeroInfo* out) {
    const PtCalls& calls = PtCallsGet();
    for (unsigned i = 0; calls.heroAt(i, out); ++i) {
        if (out->hero == hero) return true;
    }
    return false;
}

// Masks for a selected party listing. No selection, or one whose entry is gone, shows nothing. The
// own listing shows just 8, disabled for the leader. Another listing shows 8 and 9, and a leader
// also gets buttons chosen by the pending requests: 7 for outgoing only, 0 and 3 for incoming
// only, 5 for neither. With both pending, none of these is added.
PtSearchButtonMasks PtSearchPartyButtons(uint32_t selection) {
    const PtSearchCalls& calls = PtSearchCallsGet();
    const PartySearchEntry* entry = selection ? calls.entry(selection) : nullptr;
    if (!entry) return {0, 0};
    const uint32_t own = calls.ownSearchId();
    const bool leader = calls.isLeader();
    if (own && selection == own) return {PtSearchBits({8}), leader ? PtSearchBits({8}) : 0u};
    PtSearchButtonMasks masks = {PtSearchBits({8, 9}), 0};
    // Both sides are widened to signed 64 bits before comparing, so a 32-bit -1 on one side cannot
    // equal an unsigned 0xFFFFFFFF on the other.
    if ((int64_t)entry->district != (int64_t)calls.districtInstance()) masks.disable |= PtSearchBits({9});
    if (!leader) return masks;
    const bool outgoing = calls.hasOutgoing(selection), incoming = calls.hasIncoming(selection);
    // The two parties must fit together: with a maximum of 8, 3 + 5 passes, while 4 + 5 leaves
    // button 0 or 5 visible but disabled.
    const bool tooBig = calls.ownSize() + entry->size > calls.maxPartySize();
    if (outgoing && !incoming) {
        masks.show |= PtSearchBits({7});
    } else if (incoming && !outgoing) {
        masks.show |= PtSearchBits({0, 3});
        if (tooBig) masks.disable |= PtSearchBits({0});
    } else if (!incoming && !outgoing) {
        masks.show |= PtSearchBits({5});
        if (tooBig) masks.disable |= PtSearchBits({5});
    }
    return masks;
}

// Buttons 1 and 6 are shown together and exactly one is disabled: 1 when the hero already has an
// agent, 6 when he has none.
PtSearchButtonMasks PtSearchHeroButtons(uint32_t hero) {
    PtHeroInfo info;
    if (!hero || !PtSearchFindHero(hero, &info)) return {0, 0};
    return {PtSearchBits({1, 6}), PtSearchBits({info.agent ? 1u : 6u})};
}

// Works like the hero pair, with 2 and 6, but a player who is not the leader sees neither.
// Membership comes from looking the agent up among the party's NPCs.
PtSearchButtonMasks PtSearchHenchmanButtons(uint32_t agent) {
    if (!agent || !PtSearchCallsGet().isLeader()) return {0, 0};
    const bool inParty = PtCallsGet().findNpc(0, agent);
    return {PtSearchBits({2, 6}), PtSearchBits({inParty ? 2u : 6u})};
}

// Whether a listing the window acts on is still there.
bool PtSearchHasEntry(uint32_t searchId) {
    return searchId && PtSearchCallsGet().entry(searchId);
}

bool PtSearchHasDescription(const PtSearchListing& listing) {
    return listing.description && listing.description[0];
}

} // namespace

// The position in this table is the mask bit, the value is the button: button 1 is bit 0 (0x1),
// button 0 is bit 2 (0x4), button 9 is bit 8 (0x100). Reordering it changes the meaning of every
// mask. Button 4 has no bit.
const uint32_t PT_SEARCH_BIT_BUTTON[9] = {1, 2, 0, 3, 5, 6, 7, 8, 9};

// A button missing from the table yields 0, so it adds nothing to a mask and always tests as
// neither shown nor enabled.
uint32_t PtSearchButtonBit(uint32_t button) {
    for (uint32_t bit = 0; bit < 9; ++bit) {
        if (PT_SEARCH_BIT_BUTTON[bit] == button) return 1u << bit;
    }
    return 0;
}

bool PtSearchIsButtonShown(const PtSearchButtonMasks& masks, uint32_t button) {
    return (masks.show & PtSearchButtonBit(button)) != 0;
}

bool PtSearchIsButtonEnabled(const PtSearchButtonMasks& masks, uint32_t button) {
    const uint32_t bit = PtSearchButtonBit(button);
    return (masks.show & bit) && !(masks.disable & bit);
}

PtSearchButtonMasks PtSearchGetButtons(const PtSearchState& state) {
    switch (state.activeList) {
    case PT_SEARCH_LIST_PARTIES: return PtSearchPartyButtons(state.selection[PT_SEARCH_LIST_PARTIES]);
    case PT_SEARCH_LIST_HEROES: return PtSearchHeroButtons(state.selection[PT_SEARCH_LIST_HEROES]);
    case PT_SEARCH_LIST_HENCHMEN: return PtSearchHenchmanButtons(state.selection[PT_SEARCH_LIST_HENCHMEN]);
    default: return {0, 0};
    }
}

// Sends as little as possible: if the own listing already carries this text, at most the category
// is updated and target goes unused. PtSearchPress passes a target only when there is no own
// listing, so that call reaches the full publish.
void PtSearchPublish(const PtSearchListing& listing, uint32_t target) {
    const PtSearchCalls& calls = PtSearchCallsGet();
    wchar text[PARTY_LISTING_TEXT_CHARS + 1];
    // The text is cut to the listing limit before the comparison, so an overlong description can
    // still match the shortened one already listed. A null description counts as empty.
    StrCopy(text, listing.description ? listing.description : u"", PARTY_LISTING_TEXT_CHARS + 1);
    const uint32_t own = calls.ownSearchId();
    const PartySearchEntry* entry = own ? calls.entry(own) : nullptr;
    if (entry && !StrCmp(entry->description, text, PARTY_LISTING_TEXT_CHARS)) {
        if (entry->category != listing.category) calls.setCategory(listing.category);
        return;
    }
    calls.publish(listing.category, text, target);
}

// Returns true when the press was turned into a call, false when the button does not suit the
// active list or its selection. Whether the button is enabled is a separate question, answered by
// PtSearchIsButtonEnabled.
bool PtSearchPress(const PtSearchState& state, uint32_t button, const PtSearchListing& listing) {
    const PtSearchCalls& calls = PtSearchCallsGet();
    const uint32_t list = state.activeList;
    // The range test guards the array index; an unknown list gives selection 0, which every case
    // below refuses.
    const uint32_t selection = list < PT_SEARCH_LISTS ? state.selection[list] : 0;
    const bool parties = list == PT_SEARCH_LIST_PARTIES && PtSearchHasEntry(selection);
    switch (button) {
    case 0:
        if (!parties) return false;
        calls.request(selection);
        return true;
    case 1:
        if (list != PT_SEARCH_LIST_HEROES || !selection) return false;
        PtCallsGet().heroAdd(selection);
        return true;
    case 2:
        if (list != PT_SEARCH_LIST_HENCHMEN || !selection) return false;
        calls.addHenchman(selection);
        return true;
    case 3:
    // Refusing an incoming request (3) and taking back an outgoing one (7) go through the same
    // call.
    case 7:
        if (!parties) return false;
        calls.cancelRequest(selection);
        return true;
    case 5:
        if (!parties) return false;
        // A request needs an own listing; without one, the listing is published with the selected
        // party as its target.
        if (calls.ownSearchId())
            calls.request(selection);
        else
            PtSearchPublish(listing, selection);
        return true;
    case 6:
        if (!selection) return false;
        if (list == PT_SEARCH_LIST_HEROES)
            PtCallsGet().heroKick(selection);
        else if (list == PT_SEARCH_LIST_HENCHMEN)
            calls.kickHenchman(selection);
        else
            return false;
        return true;
    default: return false; // closing, the whisper and the report are the frame's
    }
}

// Tries the list's main button first: 5 for parties, 1 for heroes, otherwise 2. The fallback is
// returned untested: a party with only an incoming request gives 0, but so does an empty
// selection, where no button is shown.
uint32_t PtSearchDefaultButton(const PtSearchState& state) {
    const PtSearchButtonMasks masks = PtSearchGetButtons(state);
    const uint32_t first = state.activeList == PT_SEARCH_LIST_PARTIES ? 5 : state.activeList == PT_SEARCH_LIST_HEROES ? 1 : 2;
    if (PtSearchIsButtonEnabled(masks, first)) return first;
    return state.activeList == PT_SEARCH_LIST_PARTIES ? 0 : 6;
}

bool PtSearchOnDescriptionConfirmed(const PtSearchListing& listing) {
    PtSearchPublish(listing, 0);
    return true;
}

void PtSearchOnCategoryChanged(const PtSearchListing& listing) {
    // A category change alone does not create a listing: there must be one already, or a
    // description to publish.
    if (PtSearchCallsGet().ownSearchId() || PtSearchHasDescription(listing)) PtSearchPublish(listing, 0);
}

void PtSearchOnListedSwitched(bool on, const PtSearchListing& listing) {
    if (on)
        PtSearchPublish(listing, 0);
    else
        PtSearchCallsGet().withdraw();
}

bool PtSearchIsListingAllowed() {
    const PtSearchCalls& calls = PtSearchCallsGet();
    return PtSearchIsPageEnabled(PT_SEARCH_LIST_PARTIES) && calls.isLeader();
}

// Both limits are strict, since an invitation needs a free place: with a maximum of 8, a full size
// of 7 passes and 8 does not.
bool PtSearchCanInvite() {
    const PtSearchCalls& calls = PtSearchCallsGet();
    if (!calls.isLeader() || calls.isBusy()) return false;
    if (calls.missionType() == PT_SEARCH_MISSION_TYPE_NO_PARTY) return true;
    return calls.ownSizeFull() < calls.maxPartySize() && calls.playerCount() < calls.maxPlayers();
}

uint32_t PtSearchGetStatusText(uint32_t activeList) {
    const PtSearchCalls& calls = PtSearchCallsGet();
    const bool leader = calls.isLeader();
    if (activeList == PT_SEARCH_LIST_HEROES) return PT_SEARCH_TEXT_HEROES;
    if (activeList == PT_SEARCH_LIST_HENCHMEN) return leader ? PT_SEARCH_TEXT_HENCHMEN_LEADER : PT_SEARCH_TEXT_HENCHMEN;
    // Leadership is tested before the listing, so a leader gets the same line whether or not the
    // party is listed.
    if (leader) return PT_SEARCH_TEXT_LEADER;
    const uint32_t own = calls.ownSearchId();
    const PartySearchEntry* entry = own ? calls.entry(own) : nullptr;
    if (!entry) return PT_SEARCH_TEXT_UNLISTED;
    return entry->description[0] ? PT_SEARCH_TEXT_LISTED : PT_SEARCH_TEXT_LISTED_PLAIN;
}

bool PtSearchIsPageEnabled(uint32_t list) {
    const PtSearchCalls& calls = PtSearchCallsGet();
    switch (list) {
    case PT_SEARCH_LIST_PARTIES:
        return calls.missionType() != PT_SEARCH_MISSION_TYPE_NO_PARTY && calls.maxPartySize() != 1 && calls.maxPlayers() != 1;
    case PT_SEARCH_LIST_HEROES: {
        PtHeroInfo info;
        // Asking for index 0 is the test for a non-empty list; the henchmen page does the same.
        return !(calls.missionFlags() & PT_SEARCH_MISSION_FLAG_NO_HEROES) && PtCallsGet().heroAt(0, &info);
    }
    case PT_SEARCH_LIST_HENCHMEN: {
        uint32_t agent = 0;
        return calls.henchmanAt(0, &agent);
    }
    default: return false;
    }
}

// Tries the given page first, then the following ones, wrapping past the last to 0. If none is
// enabled the starting page comes back, so the result is not proof of an enabled page.
uint32_t PtSearchFindEnabledPage(uint32_t from) {
    if (from >= PT_SEARCH_LISTS) from = 0;
    for (uint32_t step = 0; step < PT_SEARCH_LISTS; ++step) {
        const uint32_t page = (from + step) % PT_SEARCH_LISTS;
        if (PtSearchIsPageEnabled(page)) return page;
    }
    return from;
}

// One pass over the heroes per profession groups them by primary and keeps list order within a
// group: heroes 7, 8, 9 with primaries 3, 1, 3 come out as 8, 7, 9.
void PtSearchGetHeroOrder(std::vector<uint32_t>* heroes) {
    heroes->clear();
    const PtCalls& calls = PtCallsGet();
    PtHeroInfo info;
    for (uint32_t profession = 1; profession <= PT_SEARCH_PROFESSIONS; ++profession) {
        for (unsigned i = 0; calls.heroAt(i, &info); ++i) {
            if (info.primary == profession) heroes->push_back(info.hero);
        }
    }
}

// Keeps the order of the source list; the vector is cleared first and stays empty when there are
// no henchmen.
void PtSearchGetHenchmen(std::vector<uint32_t>* agents) {
    agents->clear();
    uint32_t agent = 0;
    for (unsigned i = 0; PtSearchCallsGet().henchmanAt(i, &agent); ++i) agents->push_back(agent);
}

uint32_t PtSearchGetMemberColour(bool inParty, bool selected) {
    if (selected) return inParty ? 0xFFB4B4B4 : PT_COLOUR_SELECTED;
    return inParty ? 0xFFA0A0A0 : PT_COLOUR_TEXT;
}

// Returns the same two greys as the in-party case of PtSearchGetMemberColour; change them together
// to keep the two matching.
uint32_t PtSearchGetInPartyColour(bool selected) {
    return selected ? 0xFFB4B4B4 : 0xFFA0A0A0;
}
