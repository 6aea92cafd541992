// PartySearchFuzz.cpp: party search listings of any content (ids, categories in and out of range, flags,
// languages, district instances, sizes, order values, descriptions with markup and unterminated text) added,
// changed with any change bits, removed (present or not), with request bits set and cleared, table resets,
// the all-languages switch and selections between, into the party search list over scripted modules. Nothing
// may assert; every listing held is held once, in the category its record names, each category's shown count
// equals its shown entries, the selection is a held entry; every entry's texts and quoted description stay in
// their bounds.
//
// Input: a sequence of operations, each an opcode byte and its bytes.
#include "Fuzz/FuzzInput.h"
#include "Base/Rtl/Str.h"
#include "Vq/Ui/Game/Party/PtSearchList.h"
#include "Vq/Ui/Game/Party/PtSearchLocal.h"

#include <map>
#include <memory>
#include <set>
#include <string>

namespace {

const uint8_t* s_input = nullptr;
size_t s_inputSize = 0;

#define Check(ok) ((ok) ? (void)0 : FuzzCheckFailed("PartySearchFuzz", #ok, __LINE__, s_input, s_inputSize))

struct SearchFuzzWorld {
    std::map<uint32_t, std::unique_ptr<PartySearchEntry>> listings;
    std::set<uint32_t> incoming, outgoing;
    uint32_t own = 0;
    bool allLanguages = false;
    uint32_t territory = 2;
};
SearchFuzzWorld* s_world = nullptr;

const char16_t* const s_pieces[] = {u"<img=3>", u"<b>", u"</b>", u"<quote=9>", u"x", u"bad", u"<", u">", u"\x01", u"\xFFFF"};

void ReadText(FuzzReader& in, wchar* out, unsigned chars) {
    std::u16string text;
    for (unsigned n = in.Byte() % 12; n--;) text += s_pieces[in.Byte() % std::size(s_pieces)];
    StrCopy(out, text.c_str(), chars);
    if (in.Byte() == 0xEE) { // unterminated, as a record cut short might leave it
        for (unsigned i = 0; i < chars; ++i) out[i] = u'a' + i % 26;
    }
}

PtSearchCalls SearchFuzzCalls() {
    PtSearchCalls c = PtSearchDefaultCalls();
    c.entry = [](uint32_t id) -> const PartySearchEntry* {
        auto it = s_world->listings.find(id);
        return it == s_world->listings.end() ? nullptr : it->second.get();
    };
    c.next = [](unsigned* cursor) -> const PartySearchEntry* {
        auto it = s_world->listings.lower_bound(*cursor);
        if (it == s_world->listings.end()) return nullptr;
        *cursor = it->first + 1;
        return it->second.get();
    };
    c.ownSearchId = [] { return s_world->own; };
    c.hasIncoming = [](uint32_t id) { return s_world->incoming.count(id) != 0; };
    c.hasOutgoing = [](uint32_t id) { return s_world->outgoing.count(id) != 0; };
    c.testFlag10 = [] { return false; };
    c.ownSize = [] { return 3u; };
    c.maxPartySize = [] { return 8u; };
    c.districtInstance = [] { return 2; };
    c.districtLanguage = [] { return 1u; };
    c.territory = [] { return s_world->territory; };
    c.allLanguages = [] { return s_world->allLanguages; };
    c.filterText = [](wchar* text) {
        for (; *text; ++text)
            if (*text == u'b') *text = u'-';
    };
    return c;
}

void CheckList(const CPtSearchList& list) {
    std::set<uint32_t> seen;
    for (uint32_t category = 0; category < PT_SEARCH_CATEGORIES; ++category) {
        unsigned shown = 0;
        for (const PtSearchItem& item : list.GetItems(category)) {
            Check(seen.insert(item.searchId).second);
            const PartySearchEntry* entry = PtSearchCallsGet().entry(item.searchId);
            Check(entry && entry->category == category);
            shown += item.shown ? 1 : 0;
            Check(PtSearchGetIcon(item.requests) >= -1 && PtSearchGetIcon(item.requests) <= 2);
            wchar quoted[PT_SEARCH_QUOTED_CHARS + 1];
            quoted[PT_SEARCH_QUOTED_CHARS] = 0x7777;
            PtSearchQuoteDescription(*entry, quoted);
            Check(quoted[PT_SEARCH_QUOTED_CHARS] == 0x7777 && StrLen(quoted) < PT_SEARCH_QUOTED_CHARS);
            Check(PtSearchGetSizeText(*entry, item.shown) != 0 && PtSearchGetDistrictText(*entry) != 0);
        }
        const PtSearchHeading heading = list.GetHeading(category);
        Check(heading.shown == shown && heading.total == list.GetItems(category).size());
        Check(list.IsCategoryShown(category) == (shown != 0));
    }
    Check(!list.GetSelection() || seen.count(list.GetSelection()));
}

} // namespace

int PartySearchFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    s_input = data;
    s_inputSize = size;
    FuzzReader in = {data, size, 0};
    SearchFuzzWorld world;
    s_world = &world;
    const PtSearchCalls calls = SearchFuzzCalls();
    PtSearchSetCallsForTest(&calls);
    CPtSearchList list;
    list.Fill();
    while (in.More()) {
        const uint8_t op = in.Byte() % 10;
        const uint32_t id = 1 + in.Byte() % 24;
        auto it = world.listings.find(id);
        PartySearchEntry* entry = it == world.listings.end() ? nullptr : it->second.get();
        switch (op) {
        case 0: // a listing arrives or is replaced (478)
        case 1: {
            const bool added = !entry;
            if (added) {
                world.listings[id] = std::make_unique<PartySearchEntry>();
                entry = world.listings[id].get();
                *entry = {};
                entry->searchId = id;
            }
            entry->category = in.Byte() % 7; // 5 and 6 are no category
            entry->stateB = in.Byte();
            entry->district = in.Byte() % 4;
            entry->byteC = in.Byte() % 3;
            entry->size = in.Byte();
            entry->byteD = in.Byte() % 3;
            entry->number = in.Byte() % 5;
            ReadText(in, entry->description, PARTY_LISTING_TEXT_CHARS);
            ReadText(in, entry->leaderName, PARTY_LISTING_NAME_CHARS);
            if (added)
                list.OnAdded(entry);
            else
                list.OnChanged(entry, 0);
            if (entry->category >= PT_SEARCH_CATEGORIES) { // the list refuses it; the module would hold it
                list.OnRemoved(id);
                world.listings.erase(id);
            }
            break;
        }
        case 2: // size, flags or category changed (481, 482)
            if (entry) {
                const uint32_t bits = in.Byte() & 7;
                if (bits & PT_SEARCH_CHANGE_CATEGORY) entry->category = in.Byte() % PT_SEARCH_CATEGORIES;
                if (bits & PT_SEARCH_CHANGE_FLAGS) entry->stateB = in.Byte();
                if (bits & PT_SEARCH_CHANGE_SIZE) entry->size = in.Byte();
                list.OnChanged(entry, bits);
            }
            break;
        case 3: // removed (480), held or not
            world.incoming.erase(id), world.outgoing.erase(id);
            world.listings.erase(id);
            list.OnRemoved(id);
            break;
        case 4:
            world.incoming.insert(id);
            list.OnRequestIn(id);
            break;
        case 5:
            world.outgoing.insert(id);
            list.OnRequestOut(id);
            break;
        case 6:
            world.incoming.erase(id), world.outgoing.erase(id);
            list.OnRequestEnded(id);
            break;
        case 7: // a new own search id (479)
            world.own = in.Byte() % 2 ? id : 0;
            world.incoming.clear(), world.outgoing.clear();
            list.OnReset();
            break;
        case 8:
            world.allLanguages = !world.allLanguages;
            world.territory = in.Byte() % 3;
            list.Refilter();
            break;
        default:
            if (in.Byte() % 4 == 0)
                list.Fill();
            else
                list.Select(id);
            break;
        }
        CheckList(list);
    }
    PtSearchSetCallsForTest(nullptr);
    s_world = nullptr;
    return 0;
}
