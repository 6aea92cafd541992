// PeerUnlock.cpp: the game-server peer's hero unlock vendor (PeerUnlock.h).
#include "Net/Peers/PeerUnlock.h"

#include "Net/Peers/PeerVendorScript.h"
#include "Vq/Char/CharMsg.h"

#include <cstring>
#include <mutex>

namespace {

constexpr uint32_t UNLOCK_REFUSED = 2, UNLOCK_STATS = 15;
constexpr uint32_t NAME_SERVICE = 0;         // the display-name page's service (204 and 198)
constexpr size_t NAME_AT = 8, NAME_ROOM = 122; // 78's name field, in characters
constexpr size_t NAME_KEPT = 31;             // the most 49's name field holds

struct UnlockWorld {
    std::vector<PeerUnlockHero> heroes;
    uint32_t points = 0;
};
std::mutex s_unlockLock;
UnlockWorld s_unlock;

PeerGameStep UnlockHeroList(const std::vector<PeerUnlockHero>& heroes) {
    PeerCharRecord record(CHAR_SRV_ENTRY_LIST);
    record.Word(0).Repeat((uint32_t)heroes.size());
    for (const PeerUnlockHero& hero : heroes)
        record.Word(hero.hero).Word(hero.profession).Word(hero.wordA).Word(hero.wordB).Word(hero.unlocked ? 1 : 0);
    return record.Step(0);
}

PeerGameStep UnlockPoints(uint32_t points) {
    PeerCharRecord record(CHAR_SRV_STATS);
    for (uint32_t stat = 0; stat < UNLOCK_STATS; ++stat) record.Word(stat == PEER_UNLOCK_STAT_POINTS ? points : 0);
    return record.Step(0);
}

uint32_t UnlockWord(const std::string& record, size_t word) {
    uint32_t value = 0;
    if (record.size() >= 4 * (word + 1)) memcpy(&value, record.data() + 4 * word, 4);
    return value;
}

std::vector<PeerGameStep> UnlockAnswerInstalled(const std::string& record) {
    if ((UnlockWord(record, 1) & 0xFF000000) == PEER_UNLOCK_HERO_TAG) return PeerUnlockAnswer(record);
    return PeerVendorAnswer(record);
}

} // namespace

std::vector<PeerGameStep> PeerUnlockScript(const std::vector<PeerUnlockHero>& heroes, uint32_t points, uint32_t timeMs) {
    std::lock_guard<std::mutex> lock(s_unlockLock);
    s_unlock.heroes = heroes;
    s_unlock.points = points;
    // Why: the page takes the hero list when it comes; it is announced first so that it is there to take it.
    std::vector<PeerGameStep> steps = {UnlockPoints(points),
                                       PeerCharRecord(CHAR_SRV_DIALOG_VALUE).Word(PEER_UNLOCK_KIND).Word(0).Step(0),
                                       UnlockHeroList(heroes)};
    for (PeerGameStep& step : steps) step.timeMs = timeMs;
    return steps;
}

std::vector<PeerGameStep> PeerUnlockAnswer(const std::string& record) {
    std::lock_guard<std::mutex> lock(s_unlockLock);
    if (record.size() < 8 || UnlockWord(record, 0) != CHAR_CLI_VENDOR_OPEN) return {};
    const uint32_t value = UnlockWord(record, 1);
    if ((value & 0xFF000000) != PEER_UNLOCK_HERO_TAG) return {};
    const uint32_t hero = value & 0xFFFFFF;
    for (PeerUnlockHero& listed : s_unlock.heroes) {
        if (listed.hero != hero || listed.unlocked || s_unlock.points < listed.cost) continue;
        listed.unlocked = true;
        s_unlock.points -= listed.cost;
        return {UnlockHeroList(s_unlock.heroes), UnlockPoints(s_unlock.points),
                PeerCharRecord(CHAR_SRV_DIALOG_CLOSE).Word(PEER_UNLOCK_KIND).Step(0)};
    }
    return {PeerCharRecord(CHAR_SRV_DIALOG_NOTICE).Word(PEER_UNLOCK_KIND).Word(UNLOCK_REFUSED).Step(0)};
}

std::vector<PeerGameStep> PeerUnlockNameAnswer(const std::string& record) {
    if (record.size() < NAME_AT + 2 * NAME_ROOM || UnlockWord(record, 0) != CHAR_CLI_ACCOUNT_NAME_SET) return {};
    std::u16string name(NAME_ROOM, u'\0');
    memcpy(name.data(), record.data() + NAME_AT, 2 * NAME_ROOM);
    name.resize(std::char_traits<char16_t>::length(name.c_str()));
    if (name.empty() || name.size() > NAME_KEPT)
        return {PeerCharRecord(CHAR_SRV_DIALOG_NOTICE).Word(NAME_SERVICE).Word(UNLOCK_REFUSED).Step(0)};
    return {PeerCharRecord(CHAR_SRV_ACCOUNT_NAME_SET).Text(name).Step(0),
            PeerCharRecord(CHAR_SRV_DIALOG_CLOSE).Word(NAME_SERVICE).Step(0)};
}

uint32_t PeerUnlockPoints() {
    std::lock_guard<std::mutex> lock(s_unlockLock);
    return s_unlock.points;
}

void PeerUnlockAnswersInstall(PeerGame* peer) {
    PeerGameSetResponder(peer, CHAR_CLI_VENDOR_OPEN, UnlockAnswerInstalled);
    PeerGameSetResponder(peer, CHAR_CLI_ACCOUNT_NAME_SET, PeerUnlockNameAnswer);
}
