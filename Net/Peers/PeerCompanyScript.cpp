// PeerCompanyScript.cpp: the friendly creatures and the gadget beside the demo character.
#include "Net/Peers/PeerCompanyScript.h"

#include "Engine/Agent/AgMsg.h"
#include "Net/Peers/PeerAgentScript.h"
#include "Net/Peers/PeerCharScript.h"
#include "Tools/Pack/PackItemArt.h"
#include "Vq/Char/CharMsg.h"
#include "Vq/Gadget/Cli/GadgetCliMsg.h"

namespace {

constexpr uint32_t PEER_COMPANY_ALLY_LEVEL = 5;
constexpr float PEER_COMPANY_ALLY_X = 150, PEER_COMPANY_ALLY_Y = 150;
constexpr float PEER_COMPANY_TRAINER_X = -150, PEER_COMPANY_TRAINER_Y = 150;
constexpr float PEER_COMPANY_REGISTRAR_X = -150, PEER_COMPANY_REGISTRAR_Y = -150;
constexpr uint32_t PEER_COMPANY_PLAYER_TEAM = 0;   // the player's team token, as the entry gives it
constexpr unsigned PEER_COMPANY_AGENT_DEF_WORD = 3; // where message 32 carries the agent's definition
constexpr uint32_t PEER_COMPANY_GADGET_DEF = 2;     // VQ_AGENTDEF_GADGET
// The lever's model: the fixture gadget's, a file the file server serves.
constexpr uint32_t PEER_COMPANY_GADGET_MODEL = PACK_GADGET_MODEL_ID;

} // namespace

// Why four letters: a class name's field holds eight characters, the coding's three among them.
const char16_t PEER_COMPANY_ALLY_NAME[] = u"Newt";

namespace {

// A non-player character of the ally's class on the player's side at (x, y), named when name is not empty.
std::vector<PeerGameStep> CompanyNpc(uint32_t agent, float x, float y, const std::u16string& name) {
    const uint32_t allyClass = PEER_CHAR_CLASS_MONSTER + PEER_COMPANY_ALLY_CLASS;
    std::vector<PeerGameStep> npc = {
        PeerCharRecord(CHAR_SRV_AGENT_TEAM).Word(agent).Word(PEER_COMPANY_PLAYER_TEAM).Word(allyClass).Step(0),
        {0, PeerAgentCharCreate(agent, allyClass, x, y, PEER_COMPANY_PLAYER_TEAM), {}},
        PeerCharRecord(CHAR_SRV_STATUS).Word(agent).Word(0).Step(0),
    };
    if (!name.empty()) npc.push_back(PeerCharRecord(CHAR_SRV_AGENT_NAME).Word(agent).Text(PeerCharCodedName(name)).Step(0));
    return npc;
}

} // namespace

std::vector<PeerGameStep> PeerCompanyScript() {
    std::vector<uint32_t> gadget = PeerAgentCharCreate(PEER_COMPANY_GADGET, PEER_COMPANY_GADGET_KIND,
                                                       PEER_COMPANY_GADGET_X, PEER_COMPANY_GADGET_Y, 0);
    gadget[PEER_COMPANY_AGENT_DEF_WORD] = PEER_COMPANY_GADGET_DEF;
    std::vector<PeerGameStep> script =
        PeerCharCreatureClass(PEER_COMPANY_ALLY_CLASS, PEER_COMPANY_ALLY_LEVEL, PeerCharCodedName(PEER_COMPANY_ALLY_NAME));
    for (const auto& npc : {CompanyNpc(PEER_COMPANY_ALLY, PEER_COMPANY_ALLY_X, PEER_COMPANY_ALLY_Y, u""),
                            CompanyNpc(PEER_COMPANY_TRAINER, PEER_COMPANY_TRAINER_X, PEER_COMPANY_TRAINER_Y,
                                       u"Skill Trainer"),
                            CompanyNpc(PEER_COMPANY_REGISTRAR, PEER_COMPANY_REGISTRAR_X, PEER_COMPANY_REGISTRAR_Y,
                                       u"Guild Registrar")})
        script.insert(script.end(), npc.begin(), npc.end());
    const std::vector<PeerGameStep> company = {
        PeerCharRecord(GADGET_SRV_KIND_SET)
            .Word(PEER_COMPANY_GADGET_KIND)
            .Word(PEER_COMPANY_GADGET_MODEL)
            .Word(PEER_COMPANY_GADGET_FLAGS)
            .Word(100)
            .Text(u"Lever")
            .Step(0),
        {0, gadget, {}},
    };
    script.insert(script.end(), company.begin(), company.end());
    return script;
}
