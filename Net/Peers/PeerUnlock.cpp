// PeerUnlock.cpp: the game-server peer's unlock vendors (PeerUnlock.h).
#include "Net/Peers/PeerUnlock.h"

#include "Net/Peers/PeerItemAnswers.h"
#include "Net/Peers/PeerItemScript.h"
#include "Net/Peers/PeerVendorScript.h"
#include "Vq/Account/Cli/AccountCliMsg.h"
#include "Vq/Char/CharMsg.h"
#include "Vq/Item/Cli/ItCliMsg.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

namespace {

// Keeps one process-wide model of an account's heroes, points, stocks, components and customizer,
// and answers the client's requests 59, 74 and 78. The script and step functions fill the model
// and return the records that tell the client the same thing, so both sides start equal. A request
// passes through an installed responder, which sends foreign values on to the vendor, then a
// public answer function that takes the lock, then a helper that checks, pays and builds the
// reply. Each unlock checks before it changes anything, so a refusal leaves the model as it was.
constexpr uint32_t UNLOCK_REFUSED = 2, UNLOCK_STATS = 15;
constexpr uint32_t NAME_SERVICE = 0;         // the display-name page's service (204 and 198)
constexpr size_t NAME_AT = 8, NAME_ROOM = 122; // 78's name field, in characters
constexpr size_t NAME_KEPT = 31;             // the most 49's name field holds

// UNLOCK_LIST_ROOM bounds both directions: the values put into one outgoing list record and the
// items in each list of an incoming 74.
constexpr uint32_t UNLOCK_ITEM_KIND = 15, UNLOCK_SKILL_KIND = 16, UNLOCK_LIST_ROOM = 16;
constexpr uint32_t UNLOCK_LIST1 = 2; // 224's kind that appends to list 1

constexpr uint32_t UNLOCK_PROP_TARGET = 603, UNLOCK_PROP_COST = 614; // the component's properties
constexpr uint32_t UNLOCK_NAME_TEXT = 0x200;                         // the components' name (text 0x100)

struct UnlockComponent {
    uint32_t targetType, cost;
};

// The state every answer is made from. Each setter replaces only its own part: a new hero script,
// for example, leaves stocks, components and customizer standing.
struct UnlockWorld {
    std::vector<PeerUnlockHero> heroes;
    uint32_t points = 0;
    PeerUnlockItemStocks items;
    PeerUnlockSkillStocks skills;
    std::map<uint32_t, uint32_t> skillCosts;
    std::map<uint32_t, UnlockComponent> components; // described components by id
    uint32_t nextCopy = PEER_UNLOCK_COPY_FIRST;
    uint32_t customizePrice = 0; // 0: no customizer announced
    std::u16string customizer;
    // Item ids already customized, so a second request for one is refused; announcing a customizer
    // empties it.
    std::set<uint32_t> customized;
};
// Guards s_unlock. The public functions that touch the model take it, and the helpers in this
// namespace expect it held. It is not recursive, so a helper must not call a public function that
// locks.
std::mutex s_unlockLock;
UnlockWorld s_unlock;

// The count goes ahead of the entries, five words each. The hero's cost is not sent; it stays in
// the model for the check when the unlock is asked for.
PeerGameStep UnlockHeroList(const std::vector<PeerUnlockHero>& heroes) {
    PeerCharRecord record(CHAR_SRV_ENTRY_LIST);
    record.Word(0).Repeat((uint32_t)heroes.size());
    for (const PeerUnlockHero& hero : heroes)
        record.Word(hero.hero).Word(hero.profession).Word(hero.wordA).Word(hero.wordB).Word(hero.unlocked ? 1 : 0);
    return record.Step(0);
}

// The record always carries all 15 stats, so the points sit at index 11 and the other fourteen go
// out as 0.
PeerGameStep UnlockPoints(uint32_t points) {
    PeerCharRecord record(CHAR_SRV_STATS);
    for (uint32_t stat = 0; stat < UNLOCK_STATS; ++stat) record.Word(stat == PEER_UNLOCK_STAT_POINTS ? points : 0);
    return record.Step(0);
}

// Reads by word index, not byte offset: word 1 is bytes 4 to 7. A word not wholly inside the
// record reads as 0, so callers that must tell a missing word from a zero check the size
// themselves.
uint32_t UnlockWord(const std::string& record, size_t word) {
    uint32_t value = 0;
    if (record.size() >= 4 * (word + 1)) memcpy(&value, record.data() + 4 * word, 4);
    return value;
}

// A list's values in records of its room: 132 for list 0, or 224 {list kind} (list 0: kind 0).
void UnlockListSteps(const std::vector<uint32_t>& values, bool list0Only, uint32_t kind, std::vector<PeerGameStep>* steps) {
    // Twenty values make two records, of 16 and 4. An empty list makes none, so an empty stock is
    // only the show record that the callers add.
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
    // The show record must follow the appends, as it names the kind of page the collected list is
    // for.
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
    // For skills the low 16 bits must be 0 and the profession byte nonzero: 0x10050000 asks for
    // profession 5's stock. 0x10000007 is left to UnlockIsSkillUnlock, and 0x10050007 matches
    // neither test.
    return (value & 0xFF000000) == PEER_UNLOCK_ITEM_TAG ||
           ((value & 0xFF000000) == PEER_UNLOCK_SKILL_TAG && !(value & 0xFFFF) && (value >> 16 & 0xFF));
}

// 59's skill unlock: 0x10000000 + a 16-bit skill id.
bool UnlockIsSkillUnlock(uint32_t value) {
    return (value & 0xFFFF0000) == PEER_UNLOCK_SKILL_TAG && (value & 0xFFFF);
}

std::vector<PeerGameStep> UnlockRefuse(uint32_t kind) {
    return {PeerCharRecord(CHAR_SRV_DIALOG_NOTICE).Word(kind).Word(UNLOCK_REFUSED).Step(0)};
}

PeerGameStep UnlockComponentRecord(uint32_t item, const UnlockComponent& component) {
    // A property word holds its id from bit 20 up and its value below, so a cost of 500 gives 614
    // << 20 | 500. A cost must stay below 1 << 20 or it would alter the id.
    std::vector<uint32_t> properties = {UNLOCK_PROP_TARGET << 20 | component.targetType << 8};
    // Without a cost the property is left out altogether, which is how an unlocked copy is
    // described; the count written below follows from this.
    if (component.cost) properties.push_back(UNLOCK_PROP_COST << 20 | component.cost);
    PeerCharRecord record(ITEM_SRV_GENERAL_DETAILS);
    record.Word(item)
        .Word(0x1000 + item)
        .Word(PEER_UNLOCK_ITEM_COMPONENT)
        .Word(0)
        .Word(0)
        .Word(0)
        .Word(0)
        .Word(0);
    record.Word(10)
        .Word(item)
        .Word(1)
        .Text(std::u16string(1, (char16_t)UNLOCK_NAME_TEXT))
        .Repeat((uint32_t)properties.size());
    for (uint32_t property : properties) record.Word(property);
    return record.Step(0);
}

// A skill of some profession's list B, paid: in list A wherever it was listed, the account's.
std::vector<PeerGameStep> UnlockSkill(uint32_t skill) {
    // Only list B counts as offered. A skill the account already has was moved out of it, so
    // asking again is refused and not charged twice.
    bool offered = false;
    for (const auto& [profession, lists] : s_unlock.skills)
        offered = offered || std::find(lists.second.begin(), lists.second.end(), skill) != lists.second.end();
    auto named = s_unlock.skillCosts.find(skill);
    const uint32_t cost = named == s_unlock.skillCosts.end() ? PEER_UNLOCK_SKILL_COST : named->second;
    if (!offered || s_unlock.points < cost) return UnlockRefuse(PEER_UNLOCK_SKILL_KIND);
    s_unlock.points -= cost;
    // Several professions may list the same skill. It is paid once, above, and then moved in each
    // of those stocks, so no page still offers it: with 2500 points and the default price, 1500
    // stay.
    for (auto& [profession, lists] : s_unlock.skills) {
        auto found = std::find(lists.second.begin(), lists.second.end(), skill);
        if (found == lists.second.end()) continue;
        lists.second.erase(found);
        lists.first.push_back(skill);
    }
    return {UnlockPoints(s_unlock.points), PeerCharRecord(ACCOUNT_SRV_SKILL_SET).Word(skill).Word(0).Step(0),
            PeerCharRecord(CHAR_SRV_DIALOG_CLOSE).Word(PEER_UNLOCK_SKILL_KIND).Step(0)};
}

// 74 {kind, gold given, items given (count, 16), gold received, items received (count, 16)}.
struct UnlockDeal {
    uint32_t kind = 0, goldGiven = 0, goldReceived = 0;
    std::vector<uint32_t> given, received;
};

bool UnlockReadList(const std::string& record, size_t offset, std::vector<uint32_t>* values) {
    const uint32_t count = UnlockWord(record, offset / 4);
    // Each list takes its full 16 slots whatever its count, so the size test covers the whole
    // field, not just the used part. A count of 17 is refused before a slot is read.
    if (count > UNLOCK_LIST_ROOM || record.size() < offset + 4 + 4 * UNLOCK_LIST_ROOM) return false;
    for (uint32_t i = 0; i < count; ++i) values->push_back(UnlockWord(record, offset / 4 + 1 + i));
    return true;
}

bool UnlockReadDeal(const std::string& record, UnlockDeal* deal) {
    // Words of the record: 0 the id, 1 the kind, 2 the gold given, 3 the count given, 4 to 19
    // those items, 20 the gold received, 21 the count received, 22 to 37 those items. The lists
    // thus start at bytes 12 and 84, and a full record is 152 bytes. The kind is set even when a
    // list fails, since the caller needs it for the refusal.
    deal->kind = UnlockWord(record, 1);
    deal->goldGiven = UnlockWord(record, 2);
    deal->goldReceived = UnlockWord(record, 20);
    return UnlockReadList(record, 12, &deal->given) && UnlockReadList(record, 84, &deal->received);
}

// An upgrade unlocked: its unlocked copy in its place in the stocks.
std::vector<PeerGameStep> UnlockItem(const UnlockDeal& deal) {
    if (deal.goldGiven || deal.goldReceived || !deal.given.empty() || deal.received.size() != 1)
        return UnlockRefuse(PEER_UNLOCK_ITEM_KIND);
    const uint32_t item = deal.received[0];
    auto found = s_unlock.components.find(item);
    // A cost of 0 means there is nothing to buy: unlocked copies are stored that way, so a copy
    // cannot be unlocked again.
    if (found == s_unlock.components.end() || !found->second.cost || s_unlock.points < found->second.cost)
        return UnlockRefuse(PEER_UNLOCK_ITEM_KIND);
    s_unlock.points -= found->second.cost;
    const uint32_t copy = s_unlock.nextCopy++;
    // Inserting into a std::map leaves its iterators valid, so found may still be read while the
    // copy is added.
    s_unlock.components[copy] = {found->second.targetType, 0};
    // Replacing in place keeps the stock's order, so a later stock request lists the copy where
    // the original stood.
    for (auto& [type, items] : s_unlock.items) std::replace(items.begin(), items.end(), item, copy);
    // The copy's description goes before the replacement that names its id, so the client knows
    // the new item when it is told to swap it in.
    return {UnlockComponentRecord(copy, s_unlock.components[copy]), PeerUnlockReplacementStep(item, copy),
            UnlockPoints(s_unlock.points),
            PeerCharRecord(CHAR_SRV_DIALOG_CLOSE).Word(PEER_UNLOCK_ITEM_KIND).Step(0)};
}

// A carried single item customized for the announced price.
std::vector<PeerGameStep> UnlockCustomize(const UnlockDeal& deal) {
    // A price of 0 means no customizer was announced and refuses everything, even a deal offering
    // 0 gold. Otherwise the gold must equal the price exactly. The quantity and the gold come from
    // the vendor's model, not from this one.
    if (!s_unlock.customizePrice || deal.goldGiven != s_unlock.customizePrice || deal.goldReceived ||
        deal.given.size() != 1 || !deal.received.empty() || s_unlock.customized.count(deal.given[0]) ||
        PeerVendorQuantity(deal.given[0]) != 1 || PeerVendorGold() < deal.goldGiven)
        return UnlockRefuse(PEER_UNLOCK_CUSTOMIZE_KIND);
    s_unlock.customized.insert(deal.given[0]);
    std::vector<PeerGameStep> steps = {
        PeerCharRecord(ITEM_SRV_GOLD_TAKEN).Word(PEER_ITEM_INVENTORY).Word(deal.goldGiven).Step(0),
        PeerCharRecord(ITEM_SRV_CUSTOMIZER).Word(deal.given[0]).Text(s_unlock.customizer).Step(0),
        PeerCharRecord(CHAR_SRV_DIALOG_CLOSE).Word(PEER_UNLOCK_CUSTOMIZE_KIND).Step(0)};
    // Why: the vendor's and the inventory's models answer the later requests, so they learn the gold taken.
    PeerVendorLearn(steps, false);
    PeerItemAnswersLearn(steps);
    return steps;
}

// Runs without the lock, as it looks only at the request's value; PeerUnlockAnswer takes the lock
// itself. A record too short for a value reads as 0 and so goes to the vendor.
std::vector<PeerGameStep> UnlockAnswerInstalled(const std::string& record) {
    const uint32_t value = UnlockWord(record, 1);
    if ((value & 0xFF000000) == PEER_UNLOCK_HERO_TAG || UnlockIsStockRequest(value) ||
        UnlockIsSkillUnlock(value))
        return PeerUnlockAnswer(record);
    return PeerVendorAnswer(record);
}

std::vector<PeerGameStep> UnlockTransactInstalled(const std::string& record) {
    const uint32_t kind = UnlockWord(record, 1);
    if (kind == PEER_UNLOCK_ITEM_KIND || kind == PEER_UNLOCK_CUSTOMIZE_KIND)
        return PeerUnlockTransactAnswer(record);
    std::vector<PeerGameStep> answer = PeerVendorAnswer(record);
    // A vendor's deal can change what the account carries, so the inventory's model is given the
    // same steps the client gets.
    PeerItemAnswersLearn(answer);
    return answer;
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
    // The builders make each step at time 0; the caller's time is put on all of them here, and
    // their order in the vector stays.
    for (PeerGameStep& step : steps) step.timeMs = timeMs;
    return steps;
}

void PeerUnlockStocksSet(const PeerUnlockItemStocks& items, const PeerUnlockSkillStocks& skills,
                         const std::map<uint32_t, uint32_t>& skillCosts) {
    std::lock_guard<std::mutex> lock(s_unlockLock);
    s_unlock.items = items;
    s_unlock.skills = skills;
    s_unlock.skillCosts = skillCosts;
    s_unlock.nextCopy = PEER_UNLOCK_COPY_FIRST;
}

PeerGameStep PeerUnlockPointsStep(uint32_t points, uint32_t timeMs) {
    std::lock_guard<std::mutex> lock(s_unlockLock);
    s_unlock.points = points;
    PeerGameStep step = UnlockPoints(points);
    step.timeMs = timeMs;
    return step;
}

PeerGameStep PeerUnlockComponentStep(uint32_t item, uint32_t targetType, uint32_t cost, uint32_t timeMs) {
    std::lock_guard<std::mutex> lock(s_unlockLock);
    // The model learns only the component. To be listed on a page its id must also be in a stock
    // given to PeerUnlockStocksSet, and describing the same id again replaces its type and cost.
    s_unlock.components[item] = {targetType, cost};
    PeerGameStep step = UnlockComponentRecord(item, s_unlock.components[item]);
    step.timeMs = timeMs;
    return step;
}

PeerGameStep PeerUnlockCustomizeStep(uint32_t price, const std::u16string& player, uint32_t timeMs) {
    std::lock_guard<std::mutex> lock(s_unlockLock);
    s_unlock.customizePrice = price;
    s_unlock.customizer = player;
    // The ids belong to the previous announcement; kept, they would make an item refused at the
    // new one.
    s_unlock.customized.clear();
    PeerGameStep step =
        PeerCharRecord(CHAR_SRV_DIALOG_VALUE).Word(PEER_UNLOCK_CUSTOMIZE_KIND).Word(price).Step(0);
    step.timeMs = timeMs;
    return step;
}

std::vector<PeerGameStep> PeerUnlockTransactAnswer(const std::string& record) {
    std::lock_guard<std::mutex> lock(s_unlockLock);
    if (record.size() < 8 || UnlockWord(record, 0) != CHAR_CLI_TRANSACT) return {};
    UnlockDeal deal;
    const bool read = UnlockReadDeal(record, &deal);
    // The kind is judged before the read result: a malformed deal of another kind gets no answer,
    // while one of kind 15 or 4 gets a refusal, so its page is told.
    if (deal.kind != PEER_UNLOCK_ITEM_KIND && deal.kind != PEER_UNLOCK_CUSTOMIZE_KIND) return {};
    if (!read) return UnlockRefuse(deal.kind);
    return deal.kind == PEER_UNLOCK_ITEM_KIND ? UnlockItem(deal) : UnlockCustomize(deal);
}

// Takes no lock because it touches no model state. UnlockItem calls it with the lock held, so
// locking here would deadlock.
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
    if (UnlockIsSkillUnlock(value)) return UnlockSkill(value & 0xFFFF);
    if ((value & 0xFF000000) != PEER_UNLOCK_HERO_TAG) return {};
    const uint32_t hero = value & 0xFFFFFF;
    for (PeerUnlockHero& listed : s_unlock.heroes) {
        // An unknown hero, one already unlocked and one too dear all skip to the refusal after the
        // loop, so the three cases look alike to the client.
        if (listed.hero != hero || listed.unlocked || s_unlock.points < listed.cost) continue;
        listed.unlocked = true;
        s_unlock.points -= listed.cost;
        // The whole list is sent again, not just the changed hero, and the page is closed last,
        // after the new list and points.
        return {UnlockHeroList(s_unlock.heroes), UnlockPoints(s_unlock.points),
                PeerCharRecord(CHAR_SRV_DIALOG_CLOSE).Word(PEER_UNLOCK_KIND).Step(0)};
    }
    return UnlockRefuse(PEER_UNLOCK_KIND);
}

std::vector<PeerGameStep> PeerUnlockNameAnswer(const std::string& record) {
    // The field has a fixed size, so a record must be at least 8 + 2 * 122 = 252 bytes however
    // short the name is.
    if (record.size() < NAME_AT + 2 * NAME_ROOM || UnlockWord(record, 0) != CHAR_CLI_ACCOUNT_NAME_SET) return {};
    std::u16string name(NAME_ROOM, u'\0');
    memcpy(name.data(), record.data() + NAME_AT, 2 * NAME_ROOM);
    // Cuts the name at its first zero character. A field with no zero is still bounded, as the
    // string's own terminator ends the count at 122, and the length test then refuses it.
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

// The responders are plain functions over the one shared model, so peers that install them share
// points, stocks and unlocks. Installing sets up no data; until the setters run, stocks are empty
// and unlocks are refused.
void PeerUnlockAnswersInstall(PeerGame* peer) {
    PeerGameSetResponder(peer, CHAR_CLI_VENDOR_OPEN, UnlockAnswerInstalled);
    PeerGameSetResponder(peer, CHAR_CLI_TRANSACT, UnlockTransactInstalled);
    PeerGameSetResponder(peer, CHAR_CLI_ACCOUNT_NAME_SET, PeerUnlockNameAnswer);
}
