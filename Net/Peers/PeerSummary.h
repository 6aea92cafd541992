// PeerSummary.h: the character summary as the account server stores it for the client, written from its
// field list (not from the client's codec): for the test servers' characters and for tests of the reader.
// Test support only: never linked into the client.
#pragma once

#include <cstdint>
#include <vector>

constexpr unsigned PEER_SUMMARY_MAX_ENTRIES = 5;

struct PeerSummaryItem {
    uint32_t itemId; // low 16 bits stored
    uint32_t colour; // low 16 bits stored
    uint32_t extra;  // low 8 bits stored
};

// The summary's fields; the defaults are those of a new summary.
struct PeerSummary {
    uint32_t version =
        8; // written as given; the layout is always the newest one's (versions 6 to 8 share it)
    uint32_t appearance = 0;
    uint32_t chapter = 1; // 4 bits
    uint8_t guildHall[16] = {};
    std::vector<PeerSummaryItem> equipment; // at most PEER_SUMMARY_MAX_ENTRIES are written
    uint32_t level = 0;                     // 5 bits
    uint32_t map = 0;                       // 16 bits
    uint32_t district = 0x6E657762;
    uint32_t pvp = 0;                                    // 1 bit
    uint32_t secondary = 0;                              // 4 bits
    uint32_t flagA = 0, flagB = 0, flagC = 0, flagD = 0; // 1 bit each
};

// The stored bytes: 37 + 5 n, n the entries written (the first five); each value cut to its field, the
// reserved bits and bytes zero. Any thread.
std::vector<uint8_t> PeerSummaryWrite(const PeerSummary& summary);

// The demo character's summary (VqPeers' "Wanderer"): the composite fixture's race 0, profession 1, map 148,
// level 20, chapter 1, secondary profession 2, flag A, wearing the fixture's masked armour piece (12) and
// costume (2801) undyed; 47 bytes.
std::vector<uint8_t> PeerSummaryDemo();
