// PeerCreateAnswers.cpp: the peer's answers to character creation's preview requests.
#include "Net/Peers/PeerCreateAnswers.h"

#include "Net/Peers/PeerCharScript.h"
#include "Net/Peers/PeerFile.h"
#include "Vq/Char/CharMsg.h"
#include "Vq/Item/Cli/ItCliMsg.h"

#include <atomic>
#include <cstring>

namespace {

constexpr uint32_t PEER_CREATE_PROFESSIONS = 11; // 1 to 10 playable
constexpr uint32_t PEER_CREATE_MODEL_BASE = 0x00E00000;
// An item type of each equipment slot 0 to 6 (the item module's type table).
constexpr uint32_t PEER_CREATE_SLOT_TYPE[PEER_CREATE_STARTING_SLOTS] = {2, 12, 0, 19, 16, 4, 13};
constexpr uint32_t PEER_CREATE_CODE_WORD = 1u << 20 | 1; // property 1 of value 1

// The profession of the last preview; responders run on I/O workers, one at a time under the peer's lock, but
// several peers may share it.
std::atomic<uint32_t> s_peerCreateProfession{1};

std::vector<uint32_t> PeerCreateWords(const std::string& record) {
    std::vector<uint32_t> words(record.size() / 4);
    if (!words.empty()) memcpy(words.data(), record.data(), words.size() * 4);
    return words;
}

// The item's record, then its update.
void PeerCreateItemUpdate(std::vector<PeerGameStep>* steps, uint32_t item, uint32_t equipSlot, uint32_t colour) {
    steps->push_back(PeerCharRecord(ITEM_SRV_GENERAL_DETAILS)
                         .Word(item)
                         .Word(PeerCreateModelFile(item))
                         .Word(PEER_CREATE_SLOT_TYPE[equipSlot])
                         .Word(0)
                         .Word(colour)
                         .Word(0)
                         .Word(0)
                         .Word(0)
                         .Word(0)
                         .Word(item) // a kind key of its own
                         .Word(1)
                         .Text(u"\x10A0") // the name code: a coded string of one text id (4000)
                         .Repeat(1)
                         .Word(PEER_CREATE_CODE_WORD)
                         .Step(0));
    steps->push_back(PeerCharRecord(ITEM_SRV_UI_MATCH).Word(item).Word(item).Step(0));
}

} // namespace

uint32_t PeerCreateStartingItem(uint32_t profession, uint32_t equipSlot) {
    if (equipSlot >= PEER_CREATE_STARTING_SLOTS || profession >= PEER_CREATE_PROFESSIONS) return 0;
    return 9000 + 10 * profession + equipSlot;
}

uint32_t PeerCreateModelBase(uint32_t item) {
    return PEER_CREATE_MODEL_BASE + item;
}

uint32_t PeerCreateModelFile(uint32_t item) {
    return PeerContentFileId(PeerCreateModelBase(item));
}

std::vector<PeerGameStep> PeerCreateAnswer(const std::string& record) {
    const std::vector<uint32_t> w = PeerCreateWords(record);
    if (w.size() < 3) return {};
    if (w[0] == CHAR_CLI_CREATE_COMMAND) {
        const uint32_t profession = w[2];
        if (profession >= PEER_CREATE_PROFESSIONS) return {};
        s_peerCreateProfession = profession;
        std::vector<PeerGameStep> steps = {PeerCharRecord(CHAR_SRV_PROFESSIONS)
                                               .Word(PEER_CHAR_AGENT)
                                               .Word(profession)
                                               .Word(0)
                                               .Word(0)
                                               .Step(0)};
        for (uint32_t slot = 0; slot < PEER_CREATE_STARTING_SLOTS; ++slot)
            PeerCreateItemUpdate(&steps, PeerCreateStartingItem(profession, slot), slot, 0);
        return steps;
    }
    if (w[0] == ITEM_CLI_EQUIP_COLOR) {
        const uint32_t item = PeerCreateStartingItem(s_peerCreateProfession, w[1]);
        if (!item) return {};
        std::vector<PeerGameStep> steps;
        PeerCreateItemUpdate(&steps, item, w[1], w[2]);
        return steps;
    }
    return {};
}

void PeerCreateAnswersInstall(PeerGame* peer) {
    PeerGameSetResponder(peer, CHAR_CLI_CREATE_COMMAND, PeerCreateAnswer);
    PeerGameSetResponder(peer, ITEM_CLI_EQUIP_COLOR, PeerCreateAnswer);
}
