// PeerSummary.cpp: the character summary writer of the test servers.
#include "Net/Peers/PeerSummary.h"

#include "Net/Peers/PeerCharScript.h"
#include "Tools/Pack/PackComposite.h"

#include <algorithm>

namespace {

// Turns a PeerSummary into a flat string of bytes, every number lowest byte first. The small
// fields are cut and shifted into one 32-bit word, while the rest go out as whole bytes. The order
// of the calls in PeerSummaryWrite is the format itself, so moving one shifts everything after it.
// The demo only fills in the fields and goes through the same writer.
void PeerSummaryPut(std::vector<uint8_t>* out, uint32_t value, unsigned bytes) {
    for (unsigned i = 0; i < bytes; ++i) out->push_back((uint8_t)(value >> (8 * i)));
}

// The mask drops the high bits of a value too large, so it can't spill into its neighbour: 33 in 5
// bits becomes 1. width must stay below 32 for the shift to be defined.
uint32_t PeerSummaryBits(uint32_t value, unsigned width, unsigned shift) {
    return (value & ((1u << width) - 1)) << shift;
}

// A summary entry's undyed colour word: the packed adjustment that changes nothing.
constexpr uint32_t PEER_SUMMARY_UNDYED = 0xE038;

} // namespace

std::vector<uint8_t> PeerSummaryWrite(const PeerSummary& summary) {
    // Capped once, so that the count byte and the entries written below agree.
    const size_t count = std::min<size_t>(summary.equipment.size(), PEER_SUMMARY_MAX_ENTRIES);
    std::vector<uint8_t> out;
    PeerSummaryPut(&out, summary.version, 2);
    PeerSummaryPut(&out, summary.map, 2);
    PeerSummaryPut(&out, summary.district, 4);
    PeerSummaryPut(&out, summary.appearance, 4);
    out.insert(out.end(), summary.guildHall, summary.guildHall + sizeof(summary.guildHall));
    // With chapter 1, level 20, secondary 2 and flag A this gives 1 + 320 + 2048 + 16384 = 0x4941.
    const uint32_t bits = PeerSummaryBits(summary.chapter, 4, 0) | PeerSummaryBits(summary.level, 5, 4) |
                          PeerSummaryBits(summary.pvp, 1, 9) | PeerSummaryBits(summary.secondary, 4, 10) |
                          PeerSummaryBits(summary.flagA, 1, 14) | PeerSummaryBits(summary.flagB, 1, 15) |
                          PeerSummaryBits(summary.flagC, 1, 16) | PeerSummaryBits(summary.flagD, 1, 17);
    PeerSummaryPut(&out, bits, 4);
    PeerSummaryPut(&out, (uint32_t)count, 1);
    PeerSummaryPut(&out, 0, 4); // reserved
    for (size_t i = 0; i < count; ++i) {
        PeerSummaryPut(&out, summary.equipment[i].itemId, 2);
        PeerSummaryPut(&out, summary.equipment[i].colour, 2);
        PeerSummaryPut(&out, summary.equipment[i].extra, 1);
    }
    return out;
}

std::vector<uint8_t> PeerSummaryDemo() {
    PeerSummary demo;
    demo.map = PEER_CHAR_MAP;
    demo.appearance = PEER_CHAR_APPEARANCE;
    demo.level = 20;
    demo.secondary = PEER_CHAR_SECONDARY;
    demo.flagA = 1;
    // The composite fixture's items of its first profession, undyed: the masked armour piece and the costume.
    demo.equipment.push_back({PACK_CPS_ID_ITEM_MASKED, PEER_SUMMARY_UNDYED, 0});
    demo.equipment.push_back({PACK_CPS_ID_COSTUME, PEER_SUMMARY_UNDYED, 0});
    return PeerSummaryWrite(demo);
}
