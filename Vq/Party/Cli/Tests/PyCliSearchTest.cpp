// PyCliSearchTest.cpp: the party-search board: listings stored and changed in place, the requests between
// listings as seen from the own listing, their ends, and the messages for listings that do not exist.
#include "Vq/Party/Cli/Tests/PartyCliTestContext.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace {

// Feeds server messages for the party-search board to the client and checks the outcomes: the
// stored listings, the two sets of requests sent and received by the own listing, and the messages
// posted to the UI. Listing, Own and Request each build one wire message and pass it to Receive,
// so their fields must be appended in wire order. A test sets up its listings, calls
// ClearMessages, and then performs the step it measures, so that setup messages don't count. The
// order of setup matters: a request is taken only when the own id is set and the other listing
// exists.
class PyCliSearchTest : public PartyCliTestContext {
protected:
    // The fixed fields all differ, so two swapped fields can't pass unseen. 300 doesn't fit a byte
    // and 0xDEADBEEF needs all 32 bits, which exposes a field read too narrow.
    void Listing(uint32_t id, uint32_t category = 1, uint32_t stateB = 2,
                 const std::u16string& text = u"Looking") {
        Receive(MsgTestWire(PARTY_SRV_SEARCH_LISTING)
                    .U16(id)
                    .U16(300) // district
                    .U8(3)    // byte C
                    .U8(4)    // size
                    .U8(5)    // byte D
                    .U8(category)
                    .U8(stateB)
                    .Text(text)
                    .Text(u"Leader")
                    .U8(10)
                    .U8(11)
                    .U8(12)
                    .U32(0xDEADBEEF));
    }
    void Own(uint32_t id) { Receive(MsgTestWire(PARTY_SRV_SEARCH_OWN).U16(id)); }
    void Request(uint16_t msg, uint32_t from, uint32_t to) { Receive(MsgTestWire(msg).U16(from).U16(to)); }
};

TEST_F(PyCliSearchTest, ListingIsStoredWholeAndOverwrittenInPlace) {
    Listing(7);
    const PartySearchEntry* entry = PartyCliGetSearchEntry(7);
    ASSERT_NE(entry, nullptr);
    // The message carries the address of the stored listing itself, not of a copy.
    EXPECT_EQ(Messages(UI_MSG_PARTY_LISTING_ADDED)[0].As<PartyUiListing>().listing, entry);
    // Same order as on the wire, with the two texts left out and checked separately.
    const uint32_t fields[] = {entry->searchId, entry->district, entry->byteC,  entry->size,
                               entry->byteD,    entry->category, entry->stateB, entry->bytes[0],
                               entry->bytes[1], entry->bytes[2], entry->number};
    EXPECT_EQ(std::vector<uint32_t>(std::begin(fields), std::end(fields)),
              (std::vector<uint32_t>{7, 300, 3, 4, 5, 1, 2, 10, 11, 12, 0xDEADBEEF}));
    EXPECT_EQ(std::u16string(entry->description), u"Looking");
    EXPECT_EQ(std::u16string(entry->leaderName), u"Leader");
    ClearMessages();
    // The same id again: category goes from 1 to 9 and the text grows from 7 to 31 characters,
    // which must be kept uncut. The entry's address must not change.
    Listing(7, 9, 9, std::u16string(31, u'x'));
    EXPECT_EQ(PartyCliGetSearchEntry(7), entry);
    EXPECT_EQ(entry->category, 9u);
    EXPECT_EQ(std::u16string(entry->description).size(), 31u);
    const auto changed = Messages(UI_MSG_PARTY_LISTING_CHANGED);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].As<PartyUiListing>().listing, entry);
    // Overwriting a whole listing posts mask 0, unlike the size and state messages, whose masks
    // have bits set.
    EXPECT_EQ(changed[0].As<PartyUiListing>().change, 0u);
    // The walk yields listings in id order, skipping empty slots.
    Listing(2);
    // The cursor starts at 0 and the walk ends at null. Listing 2 came after 7, so getting {2, 7}
    // shows the order is by id and not by arrival.
    unsigned cursor = 0;
    std::vector<uint32_t> ids;
    while (const PartySearchEntry* each = PartyCliSearchNext(&cursor)) ids.push_back(each->searchId);
    EXPECT_EQ(ids, (std::vector<uint32_t>{2, 7}));
    // 8 lies past the highest stored id, while 3 is an empty slot between 2 and 7; both give null.
    EXPECT_EQ(PartyCliGetSearchEntry(8), nullptr);
    EXPECT_EQ(PartyCliGetSearchEntry(3), nullptr);
}

TEST_F(PyCliSearchTest, RequestsAsSeenFromTheOwnListing) {
    Own(5);
    Request(PARTY_SRV_SEARCH_REQUEST_ADD, 5, 7); // listing 7 not there yet: nothing
    Listing(5);
    // The arrival of listing 5 doesn't revive the request dropped before it.
    EXPECT_FALSE(PartyCliSearchTestSent(7));
    ClearMessages();
    // With the own listing now stored, the absence of listing 7 alone is enough to drop the
    // request.
    Request(PARTY_SRV_SEARCH_REQUEST_ADD, 5, 7);
    EXPECT_TRUE(MessageIds().empty());
    Listing(7);
    Listing(8);
    Listing(9);
    ClearMessages();
    Request(PARTY_SRV_SEARCH_REQUEST_ADD, 5, 7);
    Request(PARTY_SRV_SEARCH_REQUEST_ADD, 8, 5);
    Request(PARTY_SRV_SEARCH_REQUEST_ADD, 8, 9); // between others: nothing
    Request(PARTY_SRV_SEARCH_REQUEST_END, 9, 8); // between others: nothing
    EXPECT_EQ(MessageIds(),
              (std::vector<unsigned>{UI_MSG_PARTY_REQUEST_SENT, UI_MSG_PARTY_REQUEST_RECEIVED}));
    // The first word is the other listing and the second the request's target: 5 to 7 gives {7,
    // 7}, and 8 to 5 gives {8, 5}.
    EXPECT_EQ(Messages(UI_MSG_PARTY_REQUEST_SENT)[0].words, (std::vector<uint32_t>{7, 7}));
    EXPECT_EQ(Messages(UI_MSG_PARTY_REQUEST_RECEIVED)[0].words, (std::vector<uint32_t>{8, 5}));
    EXPECT_TRUE(PartyCliSearchTestSent(7));
    EXPECT_TRUE(PartyCliSearchTestReceived(8));
    EXPECT_FALSE(PartyCliSearchTestSent(8));
    EXPECT_FALSE(PartyCliSearchTestReceived(9));
    EXPECT_FALSE(PartyCliSearchTestSent(60000)); // beyond the set
    ClearMessages();
    // One end message for each direction; both post the same UI message, with the other listing as
    // its first word.
    Request(PARTY_SRV_SEARCH_REQUEST_END, 5, 7);
    Request(PARTY_SRV_SEARCH_REQUEST_END, 8, 5);
    EXPECT_EQ(Messages(UI_MSG_PARTY_REQUEST_ENDED).size(), 2u);
    EXPECT_EQ(Messages(UI_MSG_PARTY_REQUEST_ENDED)[0].words[0], 7u);
    EXPECT_EQ(Messages(UI_MSG_PARTY_REQUEST_ENDED)[1].words[0], 8u);
    EXPECT_FALSE(PartyCliSearchTestSent(7));
    EXPECT_FALSE(PartyCliSearchTestReceived(8));
}

TEST_F(PyCliSearchTest, NoOwnListingMeansNoOwnRequests) {
    // Listing 0 really exists here and Own is not called, so the request would match if 0 counted
    // as an own id.
    Listing(0);
    Listing(4);
    ClearMessages();
    Request(PARTY_SRV_SEARCH_REQUEST_ADD, 0, 4); // own id 0 is "none", not listing 0
    EXPECT_TRUE(MessageIds().empty());
    EXPECT_FALSE(PartyCliSearchTestSent(4));
}

TEST_F(PyCliSearchTest, OwnIdEmptiesBothSetsEvenWhenUnchanged) {
    Own(5);
    Listing(5);
    Listing(6);
    Listing(7);
    Request(PARTY_SRV_SEARCH_REQUEST_ADD, 5, 6);
    Request(PARTY_SRV_SEARCH_REQUEST_ADD, 7, 5);
    ClearMessages();
    // The id is the same as before, yet it is announced again and both request sets are emptied.
    Own(5);
    EXPECT_EQ(Messages(UI_MSG_PARTY_SEARCH_ID)[0].words[0], 5u);
    EXPECT_FALSE(PartyCliSearchTestSent(6));
    EXPECT_FALSE(PartyCliSearchTestReceived(7));
    EXPECT_EQ(PartyCliGetSearchId(), 5u);
}

TEST_F(PyCliSearchTest, RemovingAListingEndsItsRequestFirst) {
    Own(5);
    Listing(5);
    Listing(6);
    Listing(7);
    Request(PARTY_SRV_SEARCH_REQUEST_ADD, 5, 6);
    Request(PARTY_SRV_SEARCH_REQUEST_ADD, 7, 5);
    // 6 stands for a request sent and 7 for one received; both must end the same way.
    for (uint32_t id : {6u, 7u}) {
        SCOPED_TRACE(id);
        ClearMessages();
        Receive(MsgTestWire(PARTY_SRV_SEARCH_REMOVE).U16(id));
        // Comparing the whole list also fixes the order: the request ends before its listing is
        // reported removed.
        EXPECT_EQ(MessageIds(),
                  (std::vector<unsigned>{UI_MSG_PARTY_REQUEST_ENDED, UI_MSG_PARTY_LISTING_REMOVED}));
        EXPECT_EQ(Messages(UI_MSG_PARTY_REQUEST_ENDED)[0].words[0], id);
        EXPECT_EQ(Messages(UI_MSG_PARTY_LISTING_REMOVED)[0].words[0], id);
        EXPECT_EQ(PartyCliGetSearchEntry(id), nullptr);
    }
    EXPECT_FALSE(PartyCliSearchTestSent(6));
    EXPECT_FALSE(PartyCliSearchTestReceived(7));
    ClearMessages();
    Receive(MsgTestWire(PARTY_SRV_SEARCH_REMOVE).U16(5)); // no request: only removed
    EXPECT_EQ(MessageIds(), (std::vector<unsigned>{UI_MSG_PARTY_LISTING_REMOVED}));
}

TEST_F(PyCliSearchTest, ChangesPostTheirMask) {
    Listing(4, 1, 2);
    const PartySearchEntry* entry = PartyCliGetSearchEntry(4);
    struct Case {
        std::string wire;
        std::vector<uint32_t> masks; // posted change masks
    };
    // The cases share one listing, so each builds on the state the previous one left. Bit 1 is
    // size, 2 is stateB and 4 is category: going from (8, 3) to (9, 4) changes both states and
    // posts 2 + 4 = 6.
    const Case cases[] = {
        {MsgTestWire(PARTY_SRV_SEARCH_SIZE).U16(4).U8(6).U8(7), {1}},
        {MsgTestWire(PARTY_SRV_SEARCH_STATE).U16(4).U8(1).U8(2), {}}, // repeats the stored states
        {MsgTestWire(PARTY_SRV_SEARCH_STATE).U16(4).U8(1).U8(3), {2}},
        {MsgTestWire(PARTY_SRV_SEARCH_STATE).U16(4).U8(8).U8(3), {4}},
        {MsgTestWire(PARTY_SRV_SEARCH_STATE).U16(4).U8(9).U8(4), {6}},
    };
    for (const Case& c : cases) {
        ClearMessages();
        Receive(c.wire);
        std::vector<uint32_t> masks;
        for (const PartyTestMsg& msg : Messages(UI_MSG_PARTY_LISTING_CHANGED)) {
            EXPECT_EQ(msg.As<PartyUiListing>().listing, entry);
            masks.push_back(msg.As<PartyUiListing>().change);
        }
        // Comparing whole lists also proves that the repeated state posts nothing.
        EXPECT_EQ(masks, c.masks);
    }
    EXPECT_EQ(entry->size, 6u);
    EXPECT_EQ(entry->byteD, 7u);
    EXPECT_EQ(entry->category, 9u);
    EXPECT_EQ(entry->stateB, 4u);
}

TEST_F(PyCliSearchTest, MessagesForMissingListingsAreDropped) {
    Listing(4);
    Receive(MsgTestWire(PARTY_SRV_SEARCH_REMOVE).U16(4));
    ClearMessages();
    const unsigned errors = ErrorCount();
    Receive(MsgTestWire(PARTY_SRV_SEARCH_REMOVE).U16(4));   // removed already
    Receive(MsgTestWire(PARTY_SRV_SEARCH_REMOVE).U16(900)); // past the array
    Receive(MsgTestWire(PARTY_SRV_SEARCH_SIZE).U16(4).U8(1).U8(1));
    Receive(MsgTestWire(PARTY_SRV_SEARCH_SIZE).U16(0xFFFF).U8(1).U8(1));
    Receive(MsgTestWire(PARTY_SRV_SEARCH_STATE).U16(4).U8(1).U8(1));
    Receive(MsgTestWire(PARTY_SRV_SEARCH_STATE).U16(5).U8(1).U8(1));
    // Each of the six messages logs exactly one error, whether its id is an emptied slot or past
    // the array.
    EXPECT_EQ(ErrorCount(), errors + 6);
    EXPECT_TRUE(MessageIds().empty());
    // Id 4 needs slots 0 to 4. Removing it doesn't shrink the array, and the messages for 5, 900
    // and 0xFFFF don't grow it.
    EXPECT_EQ(m_context->search.listings.Count(), 5u);
}

} // namespace
