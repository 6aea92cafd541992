// PeerUnlock.cpp: the game-server peer's hero unlock vendor (PeerUnlock.h).
#include "Net/Peers/PeerUnlock.h"

#include "Net/Peers/PeerVendorScript.h"
#include "Vq/Char/CharMsg.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

constexpr uint32_t UNLOCK_REFUSED = 2, UNLOCK_STATS = 15;
constexpr uint32_t NAME_SERVICE = 0;         // the display-name page's service (204 and 198)
constexpr size_t NAME_AT = 8, NAME_ROOM = 122; // 78's name field, in characters
constexpr size_t NAME_KEPT = 31;             // the most 49's name field holds

constexpr uint32_t UNLOCK_ITEM_KIND = 15, UNLOCK_SKILL_KIND = 16, UNLOCK_LIST_ROOM = 16;
constexpr uint32_t UNLOCK_LIST1 = 2; // 224's kind that appends to list 1

struct UnlockWorld {
    std::vector<PeerUnlockHero> heroes;
    uint32_t points = 0;
    PeerUnlockItemStocks items;
    PeerUnlockSkillStocks skills;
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

// A list's values in records of its room: 132 for list 0, or 224 {list kind} (list 0: kind 0).
void UnlockListSteps(const std::vector<uint32_t>& values, bool list0Only, uint32_t kind, std::vector<PeerGameStep>* steps) {
    for (size_t at = 0; at < values.size(); at += UNLOCK_LIST_ROOM) {
        const std::vector<uint32_t> part(values.begin() + (long)at,
                                         values.begin() + (long)std::min(values.size(), at + UNLOCK_LIST_ROOM));
        steps->push_back(list0Only ? PeerCharRecord(CHAR_SRV_LIST0_APPEND).Words(part).Step(0)
                                   : PeerCharRecord(CHAR_SRV_LIST_APPEND).Word(kind).Words(part).Step(0));
    }
}

std::vector<PeerGameStep> UnlockItemStock(const std::vector<uint32_t>& items) {
    std::vector<PeerGameStep> steps;
    UnlockListSteps(items, true, 0, &steps);
    steps.push_back(PeerCharRecord(CHAR_SRV_LIST0_SHOW).Word(UNLOCK_ITEM_KIND).Step(0));
    return steps;
}

std::vector<PeerGameStep> UnlockSkillStock(const std::vector<uint32_t>& listA, const std::vector<uint32_t>& listB) {
    std::vector<PeerGameStep> steps;
    UnlockListSteps(listA, false, 0, &steps);
    UnlockListSteps(listB, false, UNLOCK_LIST1, &steps);
    steps.push_back(PeerCharRecord(CHAR_SRV_LISTS_SHOW_C).Word(UNLOCK_SKILL_KIND).Step(0));
    return steps;
}

bool UnlockIsStockRequest(uint32_t value) {
    return (value & 0xFF000000) == PEER_UNLOCK_ITEM_TAG ||
           ((value & 0xFF000000) == PEER_UNLOCK_SKILL_TAG && !(value & 0xFFFF) && (value >> 16 & 0xFF));
}

std::vector<PeerGameStep> UnlockAnswerInstalled(const std::string& record) {
    const uint32_t value = UnlockWord(record, 1);
    if ((value & 0xFF000000) == PEER_UNLOCK_HERO_TAG || UnlockIsStockRequest(value)) return PeerUnlockAnswer(record);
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

void PeerUnlockStocksSet(const PeerUnlockItemStocks& items, const PeerUnlockSkillStocks& skills) {
    std::lock_guard<std::mutex> lock(s_unlockLock);
    s_unlock.items = items;
    s_unlock.skills = skills;
}

PeerGameStep PeerUnlockReplacementStep(uint32_t oldItem, uint32_t newItem, uint32_t timeMs) {
    PeerGameStep step = PeerCharRecord(CHAR_SRV_NOTICE_15).Word(oldItem).Word(newItem).Step(0);
    step.timeMs = timeMs;
    return step;
}

std::vector<PeerGameStep> PeerUnlockAnswer(const std::string& record) {
    std::lock_guard<std::mutex> lock(s_unlockLock);
    if (record.size() < 8 || UnlockWord(record, 0) != CHAR_CLI_VENDOR_OPEN) return {};
    const uint32_t value = UnlockWord(record, 1);
    // Why: a type or profession the peer holds nothing for gets an empty stock, which the page shows as such.
    if ((value & 0xFF000000) == PEER_UNLOCK_ITEM_TAG) {
        auto found = s_unlock.items.find(value & 0xFFFFFF);
        return UnlockItemStock(found == s_unlock.items.end() ? std::vector<uint32_t>{} : found->second);
    }
    if (UnlockIsStockRequest(value)) {
        auto found = s_unlock.skills.find(value >> 16 & 0xFF);
        return found == s_unlock.skills.end() ? UnlockSkillStock({}, {})
                                              : UnlockSkillStock(found->second.first, found->second.second);
    }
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
