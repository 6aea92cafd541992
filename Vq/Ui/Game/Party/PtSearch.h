// PtSearch.h: the party search window's rules: which buttons each page shows and enables, what each button
// and the listing row send, the status line, which pages are enabled and which one shows, and the order of
// the hero page. The frames read and call these. The game thread.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>
#include <vector>

class CPtSearchList;

enum : uint32_t {
    PT_SEARCH_LIST_PARTIES = 0,
    PT_SEARCH_LIST_HEROES = 1,
    PT_SEARCH_LIST_HENCHMEN = 2,
    PT_SEARCH_LISTS = 3,
};
constexpr uint32_t PT_SEARCH_BUTTONS = 10;

// Show and disable masks over the nine mask bits (bit n: button PT_SEARCH_BIT_BUTTON[n]).
struct PtSearchButtonMasks {
    uint32_t show, disable;
};
extern const uint32_t PT_SEARCH_BIT_BUTTON[9];
uint32_t PtSearchButtonBit(uint32_t button); // 0 for a button without a bit (4, the close button)
bool PtSearchIsButtonShown(const PtSearchButtonMasks& masks, uint32_t button);
bool PtSearchIsButtonEnabled(const PtSearchButtonMasks& masks, uint32_t button);

// The window's state: the selection of each list and the page shown.
struct PtSearchState {
    uint32_t selection[PT_SEARCH_LISTS];
    uint32_t activeList;
};

PtSearchButtonMasks PtSearchGetButtons(const PtSearchState& state);

// The listing row's panel as the window reads it: the typed description and the chosen category.
struct PtSearchListing {
    const wchar* description; // up to 32 characters
    uint32_t category;
};
// Publishes the own listing with a target (0 none): nothing when the listed description and category are the
// same, the category alone when only it differs, else a full publish.
void PtSearchPublish(const PtSearchListing& listing, uint32_t target);
// A button pressed (children 0-9); true when the press acted (its preconditions held).
bool PtSearchPress(const PtSearchState& state, uint32_t button, const PtSearchListing& listing);
// The default button of the page shown (activation of an entry).
uint32_t PtSearchDefaultButton(const PtSearchState& state);
// The listing panel's notifications: the description confirmed (the listed box goes on and the listing is
// published), the category changed (published when listed or a description is typed). Answers the listed
// box's new state.
bool PtSearchOnDescriptionConfirmed(const PtSearchListing& listing);
void PtSearchOnCategoryChanged(const PtSearchListing& listing);
// The listed box switched on (publish) or off (withdraw).
void PtSearchOnListedSwitched(bool on, const PtSearchListing& listing);

// Whether the own party may advertise itself (the listing row), and whether the invite field is enabled.
bool PtSearchIsListingAllowed();
bool PtSearchCanInvite();
// The status line's text id for the page shown.
uint32_t PtSearchGetStatusText(uint32_t activeList);

// Page enabling, and the page to show: the first enabled one from `from` on, cyclically; from itself when
// none is enabled.
bool PtSearchIsPageEnabled(uint32_t list);
uint32_t PtSearchFindEnabledPage(uint32_t from);

// The hero page's order: the account's heroes by primary profession 1 to 10, each in record order.
void PtSearchGetHeroOrder(std::vector<uint32_t>* heroes);
// The henchman page's entries in the character module's order.
void PtSearchGetHenchmen(std::vector<uint32_t>* agents);
// Name-line and in-party colours of a hero or henchman entry.
uint32_t PtSearchGetMemberColour(bool inParty, bool selected);
uint32_t PtSearchGetInPartyColour(bool selected);

// Status line texts (PtSearchGetStatusText's answers that take arguments).
enum : uint32_t {
    PT_SEARCH_TEXT_STATUS_LISTED = 57317,       // {leader name, description}
    PT_SEARCH_TEXT_STATUS_LISTED_PLAIN = 57764, // {leader name}
    PT_SEARCH_TEXT_STATUS_UNLISTED = 57318,     // {own party's leader name}
    PT_SEARCH_TEXT_STATUS_HENCHMEN = 57767,     // {own party's leader name}
};
constexpr uint32_t PT_SEARCH_DEFAULT_CATEGORY = 1;

// ---- The window ("PartySearch"): children 0-9 the buttons (4 closes), 10 the all-languages switch, 11 the
// listed switch, 12 the listing panel, 13 the invite field, 14 the pages (page code = list), 15 the status.
enum : uint32_t {
    PT_SEARCH_CHILD_CLOSE = 4,
    PT_SEARCH_CHILD_ALL_LANGUAGES = 10,
    PT_SEARCH_CHILD_LISTED = 11,
    PT_SEARCH_CHILD_PANEL = 12,
    PT_SEARCH_CHILD_INVITE = 13,
    PT_SEARCH_CHILD_PAGES = 14,
    PT_SEARCH_CHILD_STATUS = 15,
};
int32_t PartySearch(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// ---- The listing panel: children 0 the description edit, 1 the category drop list. It notifies its parent
// 7 when the description is confirmed and 8 {category} when another category is chosen.
enum : uint32_t { PT_SEARCH_PANEL_CHILD_EDIT = 0, PT_SEARCH_PANEL_CHILD_CATEGORY = 1 };
enum : unsigned {
    PT_SEARCH_PANEL_MSG_GET_TEXT = 85,     // msg: const PtSearchPanelText*
    PT_SEARCH_PANEL_MSG_GET_LENGTH = 86,   // result: uint32_t*
    PT_SEARCH_PANEL_MSG_GET_CATEGORY = 87, // result: uint32_t*
    PT_SEARCH_PANEL_MSG_RELOAD = 88,       // msg: nonzero clears the description
};
struct PtSearchPanelText {
    uint32_t maxChars; // the terminator included
    wchar* buffer;
};
int32_t PtSearchDescriptionProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
