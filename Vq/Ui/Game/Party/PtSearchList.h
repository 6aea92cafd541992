// PtSearchList.h: the party search list: the district's listings grouped into five categories, which of them
// the language filter hides, their order (request flags first, then the order value), the counts and texts
// each category heading and each entry shows, and the list's selection. It follows the party module's
// listing messages; the frames that draw it read it. The game thread.
#pragma once

#include "Base/Rtl/Types.h"
#include "Vq/Party/Cli/PartyCli.h"

#include <cstdint>
#include <vector>

constexpr uint32_t PT_SEARCH_CATEGORIES = 5;
constexpr uint32_t PT_SEARCH_CATEGORY_NONE = 5;
// Request flags of an entry: that listing asked the own listing; the own listing asked that listing.
constexpr uint32_t PT_SEARCH_REQUEST_IN = 1, PT_SEARCH_REQUEST_OUT = 2, PT_SEARCH_REQUEST_ALL = 0xFFFFFFFF;
// Change bits of a changed listing (0: every field replaced).
constexpr uint32_t PT_SEARCH_CHANGE_SIZE = 1, PT_SEARCH_CHANGE_FLAGS = 2, PT_SEARCH_CHANGE_CATEGORY = 4;

struct PtSearchItem {
    uint32_t searchId;
    uint32_t requests; // PT_SEARCH_REQUEST_*
    bool shown;        // passes the language filter
};

// A category heading: the text id and its numbers (shown is meaningful for the filtered form only).
struct PtSearchHeading {
    uint32_t textId;
    uint32_t nameText;
    unsigned shown, total;
};

class CPtSearchList {
public:
    // Every listing of the party module, sorted; the first shown entry of the first category in code order
    // that has one is selected.
    void Fill();
    void Clear();

    // The party module's messages.
    void OnAdded(const PartySearchEntry* entry);                    // 0x10000133
    void OnReset();                                                  // 0x10000134
    void OnRemoved(uint32_t searchId);                              // 0x10000135
    void OnChanged(const PartySearchEntry* entry, uint32_t change); // 0x10000136
    void OnRequestIn(uint32_t searchId);                            // 0x10000137
    void OnRequestEnded(uint32_t searchId);                         // 0x10000138
    void OnRequestOut(uint32_t searchId);                           // 0x10000139
    void Refilter();                                                // the all-languages switch changed

    // Reading.
    bool IsCategoryShown(uint32_t category) const; // false for an unknown category
    PtSearchHeading GetHeading(uint32_t category) const;
    const std::vector<PtSearchItem>& GetItems(uint32_t category) const; // in display order
    const PtSearchItem* Find(uint32_t searchId, uint32_t* category = nullptr) const;
    uint32_t GetSelection() const {
        return m_selection;
    }
    uint32_t GetSelectionCategory() const {
        return m_selectionCategory;
    }
    // Selects a held entry (0 or an unknown id clears the selection).
    void Select(uint32_t searchId);

    // Whether a listing sorts after another: groups both flags, outgoing, incoming, none; then the order value.
    static bool SortsAfter(const PartySearchEntry* a, uint32_t requestsA, const PartySearchEntry* b,
                           uint32_t requestsB);

private:
    struct Category {
        std::vector<PtSearchItem> items;
        unsigned unfiltered = 0;
    };
    bool Add(const PartySearchEntry* entry, bool sorted);
    bool RemoveFrom(uint32_t category, uint32_t searchId);
    void Insert(Category& category, const PtSearchItem& item);
    void Request(uint32_t searchId, uint32_t value, uint32_t mask);
    bool IsFiltered(const PartySearchEntry* entry, uint32_t requests) const;
    void Recount(Category& category);

    Category m_categories[PT_SEARCH_CATEGORIES];
    std::vector<uint8_t> m_where; // by search id: the category holding it + 1; 0 none
    uint32_t m_selection = 0;
    uint32_t m_selectionCategory = PT_SEARCH_CATEGORY_NONE;
};

// ---- Entry texts

// The size text: row by the own size plus the listing's against the limit (the own listing is never full),
// column by the second member count and the form.
uint32_t PtSearchGetSizeText(const PartySearchEntry& entry, bool tooltip);
// The district text (the listing's district and language beside the player's, by territory).
uint32_t PtSearchGetDistrictText(const PartySearchEntry& entry);
// The description line: its text id, and whether it shows at all.
uint32_t PtSearchGetDescriptionText(const PartySearchEntry& entry);
bool PtSearchIsDescriptionShown(const PartySearchEntry& entry);
// The description as a literal parameter: the chat word filter runs over the player's text first (it keeps
// the length), then it is wrapped in "<quote=N>" so that its characters show as typed. out holds at least
// PT_SEARCH_QUOTED_CHARS.
constexpr unsigned PT_SEARCH_QUOTED_CHARS = PARTY_LISTING_TEXT_CHARS + 16;
void PtSearchQuoteDescription(const PartySearchEntry& entry, wchar* out);
// The coded description line (scratch) in the list or the tooltip form.
const wchar* PtSearchFormatDescription(const PartySearchEntry& entry, bool tooltip);
// The request icon: 2 both flags, 0 incoming, 1 outgoing, -1 none (hidden).
int PtSearchGetIcon(uint32_t requests);
// The text colour of an entry of the list form.
uint32_t PtSearchGetColour(bool own, bool selected);
