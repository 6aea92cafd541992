// PeerOutpost.cpp: the skill trainer's and the guild registrar's visits and the answer to talking to them.
#include "Net/Peers/PeerOutpost.h"

#include "Net/Peers/PeerCompanyScript.h"
#include "Net/Peers/PeerVendorScript.h"
#include "Vq/Char/CharMsg.h"

#include <cstring>
#include <mutex>

namespace {

constexpr uint32_t OUTPOST_REGISTER = 8, OUTPOST_CAPE = 9; // the registrar's services

// Guards s_outpost, which an install may replace while a talk is being answered.
std::mutex s_outpostLock;
PeerOutpost s_outpost;

} // namespace

void PeerOutpostInstall(PeerGame* peer, const PeerOutpost& outpost) {
    {
        std::lock_guard<std::mutex> lock(s_outpostLock);
        s_outpost = outpost;
    }
    // The registrar is learnt before the answers are installed and before talks are routed here,
    // so a visit opened through peer finds its prices in place. s_outpostLock is already released
    // at this point.
    PeerGuildVendorLearn(outpost.registrar);
    PeerGuildVendorInstall(peer);
    PeerGameSetResponder(peer, CHAR_CLI_TARGET_INTERACT, PeerOutpostTalk);
}

std::vector<PeerGameStep> PeerOutpostVisit(uint32_t agent) {
    if (agent == PEER_COMPANY_TRAINER) {
        std::lock_guard<std::mutex> lock(s_outpostLock);
        return PeerVendorTrainerScript(agent, s_outpost.skills);
    }
    if (agent != PEER_COMPANY_REGISTRAR) return {};
    // The partner record goes first, so the window has its NPC before the register and cape pages
    // follow in that order.
    std::vector<PeerGameStep> visit = {PeerCharRecord(CHAR_SRV_DIALOG_PARTNER).Word(agent).Step(0)};
    for (PeerGameStep& step : PeerGuildVendorPages({OUTPOST_REGISTER, OUTPOST_CAPE})) visit.push_back(std::move(step));
    return visit;
}

std::vector<PeerGameStep> PeerOutpostTalk(const std::string& record) {
    uint32_t words[2] = {};
    // Slot 0 is the message id and slot 1 the agent, so fewer than 8 bytes name no agent.
    if (record.size() < sizeof words) return {};
    memcpy(words, record.data(), sizeof words);
    return PeerOutpostVisit(words[1]);
}
