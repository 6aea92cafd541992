// PtSearchList.cpp: the party search list's categories, filter, order, headings and entry texts.
#include "Vq/Ui/Game/Party/PtSearchList.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Game/Party/PtSearchLocal.h"
#include "Vq/Ui/Game/Party/PtUtil.h"

#include <algorithm>
#include <iterator>

namespace {

// Keeps the listings in one vector per category, with m_where mapping a search id to the category
// that holds it. An item stores just its id, request flags and visibility; the order value and the
// language are read from the party module through the call table when needed. A listing with
// requests escapes the language filter, so a new flag can change both its place and its
// visibility, and the message handlers update both along with the counts. The free functions at
// the end turn a listing into text ids, markup, an icon and colours without touching any list.
constexpr uint32_t PT_SEARCH_TEXT_HEADING = 57884, PT_SEARCH_TEXT_HEADING_FILTERED = 57885;
// Three rows of three, read by PtSearchGetSizeText as row + column: rows start at 0, 3 and 6
// (below, at and over the limit), and the column is 0 to 2.
constexpr uint32_t s_pt_searchSizeTexts[] = {52271, 57787, 57788, 52272, 57789, 57790, 52273, 57791, 57792};
constexpr uint32_t PT_SEARCH_TEXT_DISTRICT_SAME = 52270, PT_SEARCH_TEXT_DISTRICT_OTHER = 52269;
constexpr uint32_t PT_SEARCH_TEXT_DISTRICT_SAME_T2 = 57762, PT_SEARCH_TEXT_DISTRICT_OTHER_T2 = 57761;
constexpr uint32_t PT_SEARCH_TERRITORY_2 = 2;
// Also bounds m_where, which is indexed by search id, to 65536 bytes.
constexpr uint32_t PT_SEARCH_ID_MAX = 0xFFFF; // 16 bits on the wire
constexpr uint32_t PT_SEARCH_TEXT_PLAIN = 8, PT_SEARCH_TEXT_OWN_FLAGGED = 64898;
constexpr uint32_t PT_SEARCH_TEXT_FLAGGED = 64056, PT_SEARCH_TEXT_FLAGGED_10 = 64057;
constexpr uint32_t PT_SEARCH_TEXT_DESCRIPTION_LIST = 57736, PT_SEARCH_TEXT_DESCRIPTION_TIP = 57775;
constexpr uint32_t PT_SEARCH_COLOUR_TEXT = 0xFFF0F0F0, PT_SEARCH_COLOUR_OWN = 0xFFA0A0A0;
constexpr uint32_t PT_SEARCH_COLOUR_SELECTED = 0xFFFFEAB8, PT_SEARCH_COLOUR_OWN_SELECTED = 0xFFB4B4B4;

// The request groups in display order: both flags, outgoing only, incoming only, none.
unsigned PtSearchGroup(uint32_t requests) {
    const bool in = (requests & PT_SEARCH_REQUEST_IN) != 0, out = (requests & PT_SEARCH_REQUEST_OUT) != 0;
    return in && out ? 0 : out ? 1 : in ? 2 : 3;
}

// A listing the party module no longer holds counts as order 0, so it sorts to the front of its
// request group instead of being dereferenced.
uint32_t PtSearchOrderOf(const PartySearchEntry* entry) {
    return entry ? entry->number : 0;
}

// The test for a nonzero own id matters because 0 means the own party is not listed, and that must
// match no entry.
bool PtSearchIsOwn(const PartySearchEntry& entry) {
    const uint32_t own = PtSearchCallsGet().ownSearchId();
    return own && entry.searchId == own;
}

} // namespace

// The group decides first and the order value only breaks ties within it. An entry with an
// outgoing request and order 90 thus comes before one without requests and order 5. Equal pairs
// answer false both ways, which the sort and the binary search below need from their comparison.
bool CPtSearchList::SortsAfter(const PartySearchEntry* a, uint32_t requestsA, const PartySearchEntry* b,
                               uint32_t requestsB) {
    const unsigned groupA = PtSearchGroup(requestsA), groupB = PtSearchGroup(requestsB);
    if (groupA != groupB) return groupA > groupB;
    return PtSearchOrderOf(a) > PtSearchOrderOf(b);
}

void CPtSearchList::Clear() {
    for (Category& category : m_categories) category = {};
    // With this index empty, Find answers null for every id, in step with the emptied categories.
    m_where.clear();
    m_selection = 0;
    m_selectionCategory = PT_SEARCH_CATEGORY_NONE;
}

// Appends everything unsorted and then sorts each category once, instead of searching for a place
// per listing. The selection is chosen last because it depends on the sorted order; when every
// entry is hidden it stays cleared.
void CPtSearchList::Fill() {
    Clear();
    const PtSearchCalls& calls = PtSearchCallsGet();
    unsigned cursor = 0;
    while (const PartySearchEntry* entry = calls.next(&cursor)) Add(entry, false);
    for (Category& category : m_categories) {
        // Why stable: equal listings keep the order the table gave them.
        std::stable_sort(category.items.begin(), category.items.end(),
                         [&calls](const PtSearchItem& a, const PtSearchItem& b) {
                             // The arguments are swapped on purpose: a goes before b exactly when
                             // b sorts after a.
                             return SortsAfter(calls.entry(b.searchId), b.requests, calls.entry(a.searchId), a.requests);
                         });
    }
    for (uint32_t code = 0; code < PT_SEARCH_CATEGORIES; ++code) {
        for (const PtSearchItem& item : m_categories[code].items) {
            if (!item.shown) continue;
            m_selection = item.searchId;
            m_selectionCategory = code;
            return;
        }
    }
}

// An entry is hidden only when all of these hold: it has no requests, the territory uses the
// language filter, the all-languages switch is off and its language differs from the district's.
// With district language 0, a listing of language 2 is hidden, and it appears as soon as a request
// flag is set on it. A null entry counts as not filtered.
bool CPtSearchList::IsFiltered(const PartySearchEntry* entry, uint32_t requests) const {
    const PtSearchCalls& calls = PtSearchCallsGet();
    if (!entry || requests || !PtUtilIsLanguageFilterTerritory(calls.territory()) || calls.allLanguages()) return false;
    return entry->byteC != calls.districtLanguage();
}

void CPtSearchList::Recount(Category& category) {
    category.unfiltered = 0;
    for (const PtSearchItem& item : category.items) category.unfiltered += item.shown ? 1 : 0;
}

// Places the item but leaves m_where and the shown count to the caller. For order values 10, 20,
// 20, 30 in one group, a new 20 lands at index 3, behind both equals.
void CPtSearchList::Insert(Category& category, const PtSearchItem& item) {
    const PtSearchCalls& calls = PtSearchCallsGet();
    const PartySearchEntry* entry = calls.entry(item.searchId);
    // A new entry goes after its equals.
    auto at = std::upper_bound(category.items.begin(), category.items.end(), item,
                               [&](const PtSearchItem& value, const PtSearchItem& held) {
                                   return SortsAfter(calls.entry(held.searchId), held.requests, entry, value.requests);
                               });
    category.items.insert(at, item);
}

// Shared by Fill, which passes sorted = false and sorts afterwards, and by the message handlers,
// which need the entry put in its place at once. A null, out-of-range or duplicate listing is
// refused before anything is changed.
bool CPtSearchList::Add(const PartySearchEntry* entry, bool sorted) {
    if (!entry) return false;
    // Why checked: the category comes from the server.
    if (entry->category >= PT_SEARCH_CATEGORIES || !entry->searchId || entry->searchId > PT_SEARCH_ID_MAX) {
        LogMsg(LOG_ERROR, "PtSearchPartyList: listing %u has category %u; not listed", entry->searchId, entry->category);
        return false;
    }
    if (Find(entry->searchId)) {
        LogMsg(LOG_ERROR, "PtSearchPartyList: listing %u is listed already; dropped", entry->searchId);
        return false;
    }
    // Why read from the module: a window opened after a request came shows its icon and order at once.
    const PtSearchCalls& calls = PtSearchCallsGet();
    const uint32_t requests = (calls.hasIncoming(entry->searchId) ? PT_SEARCH_REQUEST_IN : 0) |
                              (calls.hasOutgoing(entry->searchId) ? PT_SEARCH_REQUEST_OUT : 0);
    const PtSearchItem item = {entry->searchId, requests, !IsFiltered(entry, requests)};
    Category& category = m_categories[entry->category];
    // Grows to fit the id and zero-fills the gap, so ids skipped over read as not held.
    if (m_where.size() <= entry->searchId) m_where.resize((size_t)entry->searchId + 1);
    // Stored one higher so that 0 can mean none: listing 300 in category 2 makes m_where[300]
    // equal 3.
    m_where[entry->searchId] = (uint8_t)(entry->category + 1);
    if (sorted)
        Insert(category, item);
    else
        category.items.push_back(item);
    category.unfiltered += item.shown ? 1 : 0;
    return true;
}

// Undoes what Add recorded: the count, the item, the index and, if it was this entry, the
// selection. Callers that put the entry back must restore the selection themselves.
bool CPtSearchList::RemoveFrom(uint32_t code, uint32_t searchId) {
    Category& category = m_categories[code];
    auto it = std::find_if(category.items.begin(), category.items.end(),
                           [searchId](const PtSearchItem& item) { return item.searchId == searchId; });
    if (it == category.items.end()) return false;
    // Must come before the erase, which invalidates the iterator.
    category.unfiltered -= it->shown ? 1 : 0;
    category.items.erase(it);
    m_where[searchId] = 0;
    if (m_selection == searchId) {
        m_selection = 0;
        m_selectionCategory = PT_SEARCH_CATEGORY_NONE;
    }
    return true;
}

void CPtSearchList::OnAdded(const PartySearchEntry* entry) {
    Add(entry, true);
}

void CPtSearchList::OnReset() {
    for (Category& category : m_categories) {
        for (PtSearchItem& item : category.items) item.requests = 0;
    }
    // Entries that were visible only because of a request may now be hidden, so the filter runs
    // after the flags are cleared.
    Refilter();
}

// Recomputes visibility and counts in place; entries are neither moved nor removed, and the
// selection is left alone.
void CPtSearchList::Refilter() {
    const PtSearchCalls& calls = PtSearchCallsGet();
    for (Category& category : m_categories) {
        for (PtSearchItem& item : category.items) item.shown = !IsFiltered(calls.entry(item.searchId), item.requests);
        Recount(category);
    }
}

void CPtSearchList::OnRemoved(uint32_t searchId) {
    uint32_t code = PT_SEARCH_CATEGORY_NONE;
    if (Find(searchId, &code)) RemoveFrom(code, searchId);
}

// Updates the entry where it stands while its category is unchanged, and otherwise takes it out
// and adds it again. The own listing is also added again when the change bits name the category,
// even if the value is the one already held. A listing not held yet is simply added.
void CPtSearchList::OnChanged(const PartySearchEntry* entry, uint32_t change) {
    if (!entry) return;
    uint32_t held = PT_SEARCH_CATEGORY_NONE;
    PtSearchItem* item = const_cast<PtSearchItem*>(Find(entry->searchId, &held));
    const bool own = PtSearchIsOwn(*entry);
    if (item && held == entry->category && !(own && (change & PT_SEARCH_CHANGE_CATEGORY))) {
        // Why re-filtered: a replaced listing may carry another language.
        item->shown = !IsFiltered(entry, item->requests);
        Recount(m_categories[held]);
        return;
    }
    // Read before RemoveFrom, which clears the selection and invalidates item.
    const bool wasSelected = item && m_selection == entry->searchId;
    if (item) RemoveFrom(held, entry->searchId);
    // If Add refuses the new data, the entry stays out and the selection stays cleared.
    if (Add(entry, true) && wasSelected) Select(entry->searchId);
}

// Clears the mask bits, sets the value bits, then moves the entry to the place its new flags give
// it. Flags 1 with an outgoing request become (1 & ~0) | 2 = 3; ending the requests gives (3 &
// ~0xFFFFFFFF) | 0 = 0. An id that is not held is ignored.
void CPtSearchList::Request(uint32_t searchId, uint32_t value, uint32_t mask) {
    uint32_t code = PT_SEARCH_CATEGORY_NONE;
    const PtSearchItem* found = Find(searchId, &code);
    if (!found) return;
    // A copy, because RemoveFrom erases the element that found points to.
    PtSearchItem item = *found;
    item.requests = (item.requests & ~mask) | value;
    item.shown = !IsFiltered(PtSearchCallsGet().entry(searchId), item.requests);
    // RemoveFrom would drop the selection if this entry has it, so both parts are saved here and
    // written back once the entry is in place again.
    const uint32_t selection = m_selection, selectionCategory = m_selectionCategory;
    RemoveFrom(code, searchId);
    Insert(m_categories[code], item);
    // RemoveFrom zeroed the index; without this line Find would no longer see the entry.
    m_where[searchId] = (uint8_t)(code + 1);
    Recount(m_categories[code]);
    m_selection = selection, m_selectionCategory = selectionCategory;
}

void CPtSearchList::OnRequestIn(uint32_t searchId) {
    Request(searchId, PT_SEARCH_REQUEST_IN, 0);
}
void CPtSearchList::OnRequestEnded(uint32_t searchId) {
    Request(searchId, 0, PT_SEARCH_REQUEST_ALL);
}
void CPtSearchList::OnRequestOut(uint32_t searchId) {
    Request(searchId, PT_SEARCH_REQUEST_OUT, 0);
}

bool CPtSearchList::IsCategoryShown(uint32_t category) const {
    return category < PT_SEARCH_CATEGORIES && m_categories[category].unfiltered != 0;
}

// Uses the filtered text as soon as one entry is hidden: 3 shown of 5 gives 57885 with the numbers
// 3 and 5, while 5 of 5 gives 57884. An unknown category yields a heading of zeros.
PtSearchHeading CPtSearchList::GetHeading(uint32_t category) const {
    if (category >= PT_SEARCH_CATEGORIES) return {};
    const Category& held = m_categories[category];
    const unsigned total = (unsigned)held.items.size();
    return {held.unfiltered < total ? PT_SEARCH_TEXT_HEADING_FILTERED : PT_SEARCH_TEXT_HEADING,
            PtUtilGetSearchCategoryName(category), held.unfiltered, total};
}

const std::vector<PtSearchItem>& CPtSearchList::GetItems(uint32_t category) const {
    // Gives an unknown category something with static lifetime to refer to, since the method
    // returns a reference.
    static const std::vector<PtSearchItem> s_none;
    return category < PT_SEARCH_CATEGORIES ? m_categories[category].items : s_none;
}

// The index names the category, so only that one vector is searched. The pointer is good until the
// category next gains or loses an item. The category output is written only on success, which is
// why callers preset it.
const PtSearchItem* CPtSearchList::Find(uint32_t searchId, uint32_t* category) const {
    if (searchId >= m_where.size() || !m_where[searchId]) return nullptr;
    const uint32_t code = m_where[searchId] - 1u;
    for (const PtSearchItem& item : m_categories[code].items) {
        if (item.searchId != searchId) continue;
        if (category) *category = code;
        return &item;
    }
    return nullptr;
}

void CPtSearchList::Select(uint32_t searchId) {
    uint32_t code = PT_SEARCH_CATEGORY_NONE;
    const bool held = searchId && Find(searchId, &code);
    m_selection = held ? searchId : 0;
    m_selectionCategory = held ? code : PT_SEARCH_CATEGORY_NONE;
}

// The own listing stays in the first row because adding its size to the own party's would count
// the same members twice. With 5 own members, a listing of 3 and a limit of 8, the row is 3; in
// the list form with a nonzero byteD the column is 2, so index 5 gives 57790.
uint32_t PtSearchGetSizeText(const PartySearchEntry& entry, bool tooltip) {
    const PtSearchCalls& calls = PtSearchCallsGet();
    const unsigned combined = calls.ownSize() + entry.size, limit = calls.maxPartySize();
    const unsigned row = PtSearchIsOwn(entry) || combined < limit ? 0 : combined == limit ? 3 : 6;
    const unsigned column = entry.byteD == 0 ? 0 : tooltip ? 1 : 2;
    return s_pt_searchSizeTexts[row + column];
}

uint32_t PtSearchGetDistrictText(const PartySearchEntry& entry) {
    const PtSearchCalls& calls = PtSearchCallsGet();
    // Both sides are widened to 64 bits so that an instance of -1 (none) cannot equal an unsigned
    // 0xFFFFFFFF. The own listing takes the other-district text whatever its district.
    const bool same = !PtSearchIsOwn(entry) && (int64_t)entry.district == (int64_t)calls.districtInstance() &&
                      entry.byteC == calls.districtLanguage();
    if (calls.territory() == PT_SEARCH_TERRITORY_2) return same ? PT_SEARCH_TEXT_DISTRICT_SAME_T2 : PT_SEARCH_TEXT_DISTRICT_OTHER_T2;
    return same ? PT_SEARCH_TEXT_DISTRICT_SAME : PT_SEARCH_TEXT_DISTRICT_OTHER;
}

uint32_t PtSearchGetDescriptionText(const PartySearchEntry& entry) {
    const bool flagged = (entry.stateB & 1) != 0;
    if (!flagged) return PT_SEARCH_TEXT_PLAIN;
    if (PtSearchIsOwn(entry)) return PT_SEARCH_TEXT_OWN_FLAGGED;
    return PtSearchCallsGet().testFlag10() ? PT_SEARCH_TEXT_FLAGGED_10 : PT_SEARCH_TEXT_FLAGGED;
}

bool PtSearchIsDescriptionShown(const PartySearchEntry& entry) {
    // A flagged listing has a text of its own to show, so its line appears even without a
    // description.
    return entry.description[0] != 0 || (entry.stateB & 1) != 0;
}

void PtSearchQuoteDescription(const PartySearchEntry& entry, wchar* out) {
    // Why filtered before quoting: a rule run over the decoded markup line could break its tags.
    wchar text[PARTY_LISTING_TEXT_CHARS];
    StrCopy(text, entry.description, PARTY_LISTING_TEXT_CHARS);
    PtSearchCallsGet().filterText(text);
    wchar literal[PARTY_LISTING_TEXT_CHARS];
    // The count in the tag must be that of the literal copy, so it is taken from this call and not
    // from the source text.
    const unsigned chars = TextCopyLiteral(literal, text, PARTY_LISTING_TEXT_CHARS);
    // The tag takes 8 characters plus the digits of the count: a count of 12 makes 10, within the
    // 16 that PT_SEARCH_QUOTED_CHARS adds. The literal is then written over the tag's terminator.
    const int prefix = StrPrintf(out, PT_SEARCH_QUOTED_CHARS, u"<quote=%u>", chars);
    StrCopy(out + prefix, literal, PT_SEARCH_QUOTED_CHARS - prefix);
}

const wchar* PtSearchFormatDescription(const PartySearchEntry& entry, bool tooltip) {
    wchar quoted[PT_SEARCH_QUOTED_CHARS];
    PtSearchQuoteDescription(entry, quoted);
    const wchar* description = TextFormat(tooltip ? PT_SEARCH_TEXT_DESCRIPTION_TIP : PT_SEARCH_TEXT_DESCRIPTION_LIST,
                                          TEXT_PARAM_STR1, (const wchar*)quoted);
    const uint32_t textId = PtSearchGetDescriptionText(entry);
    // Without a typed description there is nothing to insert, so the bare text is returned and the
    // line formatted above goes unused.
    if (!entry.description[0]) return TextGet(textId);
    return TextFormat(textId, TEXT_PARAM_SEGMENT1, description);
}

// The numbers are icon indices, not flags: requests 1 gives 0, 2 gives 1, 3 gives 2 and 0 gives
// -1.
int PtSearchGetIcon(uint32_t requests) {
    const bool in = (requests & PT_SEARCH_REQUEST_IN) != 0, out = (requests & PT_SEARCH_REQUEST_OUT) != 0;
    return in && out ? 2 : in ? 0 : out ? 1 : -1;
}

uint32_t PtSearchGetColour(bool own, bool selected) {
    if (selected) return own ? PT_SEARCH_COLOUR_OWN_SELECTED : PT_SEARCH_COLOUR_SELECTED;
    return own ? PT_SEARCH_COLOUR_OWN : PT_SEARCH_COLOUR_TEXT;
}
