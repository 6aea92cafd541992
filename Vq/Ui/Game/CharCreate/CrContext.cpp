// CrContext.cpp: the character-creation context: the appearance table, the player's choices, the value
// mapping of the appearance pickers and the throttle of the preview requests.
#include "Vq/Ui/Game/CharCreate/CrContext.h"

#include "Vq/Char/CharData.h"

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Base/Rtl/Time.h"

// The constructor draws a position from this list, not a colour id directly, so the starting dye
// is always one of these eight ids.
const uint32_t CR_DYE_COLOR_IDS[CR_DYE_COLORS] = {9, 2, 3, 4, 5, 6, 7, 8};
// Maps a slot of this context to the equipment slot used in commands and item updates: slot 0 goes
// to 4, slot 5 to 0. The real targets are all different, so an equipment slot belongs to at most
// one context slot. Slots 7 and 8 have none, and their colour is kept only here.
const uint32_t CR_SLOT_EQUIP[EQUIPMENT_SLOTS] = {4, 2, 3, 6, 5, 0, 1, CR_NO_EQUIP_SLOT, CR_NO_EQUIP_SLOT};
// Why these values: each names the profession's theme among the music values the sound engine plays; 0 is
// the music data's own default and stands for "no profession".
const int32_t CR_PROFESSION_MUSIC[CR_PROFESSIONS] = {0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

namespace {

bool CrTimeBefore(uint32_t now, uint32_t since, uint32_t ms) {
    // The subtraction is done modulo 2^32, so the test survives the tick counter's wrap: since
    // 0xFFFFFFF0 and now 0x10 give 32 ms elapsed. Exactly ms elapsed no longer counts as before. A
    // difference of 2^31 or more turns negative and does count as before.
    return (int32_t)(now - since) < (int32_t)ms;
}

uint32_t CrPack(unsigned property, uint32_t value) {
    return CharDataAppearancePack(property, value);
}

uint32_t CrReplace(uint32_t word, unsigned property, uint32_t value) {
    // Packing all ones gives the property's own bit mask, so the old field is cleared before the
    // new value is put in and the neighbouring fields stay untouched.
    return (word & ~CrPack(property, 0xFFFFFFFFu)) | CrPack(property, value);
}

unsigned CrFaceCount(unsigned chapter, unsigned sex, unsigned profession) {
    return CrCallsGet().appearanceCount(CR_PROPERTY_FACE, chapter, profession, sex);
}

bool CrProfessionOk(unsigned profession) {
    return profession >= 1 && profession < CR_PROFESSIONS;
}

// Positions of the colour list whose flag allows a random draw.
unsigned CrColorCandidates(unsigned property, unsigned k, unsigned sex, unsigned profession, unsigned* out,
                           unsigned max) {
    // The output holds list positions, not colour values; CrRandomAppearance still sends the drawn
    // position through CrValueOf. Bit 0 of the flags admits a position, and max stops the loop
    // before out can overflow.
    const CrCalls& calls = CrCallsGet();
    const unsigned count = calls.colorListCount(property, k, sex, profession);
    unsigned n = 0;
    for (unsigned position = 0; position < count && n < max; ++position)
        if (calls.colorFlags(property, position) & 1) out[n++] = position;
    return n;
}

} // namespace

// ---- Values of the pickers --------------------------------------------------------------------------

uint32_t CrValueOf(unsigned property, unsigned index, unsigned k, unsigned sex, unsigned profession) {
    // An index that cannot be mapped, because of a bad chapter set or profession, comes back
    // unchanged. Chapter set 0 needs no mapping for hair style and colours either: there index and
    // value are the same.
    if (k >= CR_CHAPTER_SETS || !CrProfessionOk(profession)) return index;
    const CrCalls& calls = CrCallsGet();
    switch (property) {
    case CR_PROPERTY_HAIR_STYLE: return k ? calls.hairStyleValue(index, k, profession, sex) : index;
    case CR_PROPERTY_FACE: {
        // Face values run on through the chapter sets, so the counts of the earlier sets are
        // added. With 5 faces in set 0 and 3 in set 1, index 1 of set 2 becomes 1 + 5 + 3 = 9.
        uint32_t value = index;
        for (unsigned chapter = 0; chapter < k; ++chapter) value += CrFaceCount(chapter, sex, profession);
        return value;
    }
    case CR_PROPERTY_HAIR_COLOR: return k ? calls.hairColorValue(index, k, profession) : index;
    case CR_PROPERTY_SKIN_COLOR: return k ? calls.skinColorValue(index, k, profession) : index;
    default: return index;
    }
}

// Inverse of CrValueOf. Values that come from a table are found by trying the positions in turn,
// and the first match wins. A value that is not found is returned as it is, so the result can lie
// outside the picker's range.
uint32_t CrIndexOf(unsigned property, uint32_t value, unsigned k, unsigned sex, unsigned profession) {
    if (k >= CR_CHAPTER_SETS || !CrProfessionOk(profession)) return value;
    const bool searched = property == CR_PROPERTY_HAIR_STYLE ||
                          (k && (property == CR_PROPERTY_HAIR_COLOR || property == CR_PROPERTY_SKIN_COLOR));
    if (searched) {
        const unsigned count = CrCallsGet().appearanceCount(property, k, profession, sex);
        for (unsigned position = 0; position < count; ++position)
            if (CrValueOf(property, position, k, sex, profession) == value) return position;
        return value;
    }
    if (property == CR_PROPERTY_FACE) {
        // Undoes the running face count from the value alone, without looking at k. With counts 5
        // and 3, value 4 stays 4, value 6 becomes 1 and value 9 becomes 1.
        const unsigned count0 = CrFaceCount(0, sex, profession), count1 = CrFaceCount(1, sex, profession);
        if (value >= count0 && value < count0 + count1) return value - count0;
        if (value >= count0 + count1) return value - count0 - count1;
    }
    return value;
}

// Property comes last here, unlike in CrValueOf and CrIndexOf. Properties without a list, such as
// height, give 0.
unsigned CrValueCount(unsigned k, unsigned sex, unsigned profession, unsigned property) {
    if (k >= CR_CHAPTER_SETS || !CrProfessionOk(profession)) return 0;
    const CrCalls& calls = CrCallsGet();
    switch (property) {
    case CR_PROPERTY_FACE:
    case CR_PROPERTY_HAIR_STYLE: return calls.appearanceCount(property, k, profession, sex);
    case CR_PROPERTY_HAIR_COLOR:
    case CR_PROPERTY_SKIN_COLOR: return calls.colorListCount(property, k, sex, profession);
    default: return 0;
    }
}

uint32_t CrRandomAppearance(unsigned k, unsigned profession, unsigned sex) {
    if (k >= CR_CHAPTER_SETS || !CrProfessionOk(profession)) return 0;
    const CrCalls& calls = CrCallsGet();
    const unsigned faces = calls.appearanceCount(CR_PROPERTY_FACE, k, profession, sex);
    const unsigned styles = calls.appearanceCount(CR_PROPERTY_HAIR_STYLE, k, profession, sex);
    // Why bounded: the lists are positions of the constant tables, none longer than 256.
    unsigned hair[256], skin[256];
    const unsigned hairCount = CrColorCandidates(CR_PROPERTY_HAIR_COLOR, k, sex, profession, hair, 256);
    const unsigned skinCount = CrColorCandidates(CR_PROPERTY_SKIN_COLOR, k, sex, profession, skin, 256);
    // The draws below take a remainder by each of these counts, so an empty list must end here.
    // The result 0 is also what the table holds for profession 0.
    if (!faces || !styles || !hairCount || !skinCount) return 0;
    const uint32_t face = CrValueOf(CR_PROPERTY_FACE, RandomUnsigned() % faces, k, sex, profession);
    const uint32_t style = CrValueOf(CR_PROPERTY_HAIR_STYLE, RandomUnsigned() % styles, k, sex, profession);
    const uint32_t hairColor =
        CrValueOf(CR_PROPERTY_HAIR_COLOR, hair[RandomUnsigned() % hairCount], k, sex, profession);
    const uint32_t skinColor =
        CrValueOf(CR_PROPERTY_SKIN_COLOR, skin[RandomUnsigned() % skinCount], k, sex, profession);
    // Gives -8 to 7. The negative half is packed in two's complement, which CrHeightOf undoes: a
    // draw of 3 gives -5, stored as 11, and 11 - 16 is -5 again.
    const int32_t height = (int32_t)(RandomUnsigned() & 15) - 8;
    return CrPack(CR_PROPERTY_HEIGHT, (uint32_t)height) | CrPack(CR_PROPERTY_SKIN_COLOR, skinColor) |
           CrPack(CR_PROPERTY_HAIR_COLOR, hairColor) | CrPack(CR_PROPERTY_HAIR_STYLE, style) |
           CrPack(CR_PROPERTY_FACE, face) | CrPack(CR_PROPERTY_RACE, k) |
           CrPack(CR_PROPERTY_PROFESSION, profession) | CrPack(CR_PROPERTY_SEX, sex);
}

int32_t CrHeightOf(uint32_t word) {
    const uint32_t field = CharDataAppearanceUnpack(CR_PROPERTY_HEIGHT, word);
    return field >= 8 ? (int32_t)field - 16 : (int32_t)field;
}

// ---- Construction --------------------------------------------------------------------------------------

CrContext::CrContext(const CrCreateParam& param) : m_modelFrame(param.modelFrame) {
    const CrCalls& calls = CrCallsGet();
    calls.setPrefFlag(CR_PREF_FLAG_13, 1);
    calls.setPrefFlag(CR_PREF_FLAG_15, 0);
    calls.setPrefFlag(CR_PREF_FLAG_16, 0);
    // Sex is drawn before setFeminine so that the text service starts with the same sex as the
    // context.
    m_sex = RandomUnsigned() & 1;
    calls.setFeminine(m_sex);
    // Each combination of chapter set, sex and profession gets its own word up front. Switching
    // between them therefore brings back what the player set earlier instead of drawing anew. The
    // entries for profession 0 are 0.
    for (unsigned k = 0; k < CR_CHAPTER_SETS; ++k)
        for (unsigned sex = 0; sex < CR_SEXES; ++sex)
            for (unsigned profession = 0; profession < CR_PROFESSIONS; ++profession)
                m_appearance[k][sex][profession] = CrRandomAppearance(k, profession, sex);
    // One draw serves all slots, so the outfit starts in a single colour.
    const uint32_t dye = CR_DYE_COLOR_IDS[RandomUnsigned() % CR_DYE_COLORS];
    for (Slot& slot : m_slots) slot.colour = dye;
}

// ---- Readers -------------------------------------------------------------------------------------------

uint32_t CrContext::GetProperty(unsigned property) const {
    if (property >= CR_PROPERTIES) return 0;
    return CharDataAppearanceUnpack(property, GetWord());
}

uint32_t CrContext::GetSlotColour(unsigned slot) const {
    return slot < EQUIPMENT_SLOTS ? m_slots[slot].colour : 0;
}

bool CrContext::IsSlotBusy(unsigned slot) const {
    // A slot is busy both while its colour waits for the throttle and after it was sent, until an
    // item update clears its sent bit.
    return slot < EQUIPMENT_SLOTS && ((m_pendingSlots | m_sentSlots) >> slot & 1);
}

uint32_t CrContext::GetSlotItem(unsigned slot) const {
    // Asks the inventory directly, whereas GetCachedSlotItem returns the item last reported
    // through OnItemAdded. The slot is bounded before it indexes CR_SLOT_EQUIP.
    if (slot >= EQUIPMENT_SLOTS || CR_SLOT_EQUIP[slot] == CR_NO_EQUIP_SLOT) return 0;
    return CrCallsGet().equippedItem(CR_SLOT_EQUIP[slot]);
}

uint32_t CrContext::GetCachedSlotItem(unsigned slot) const {
    return slot < EQUIPMENT_SLOTS ? m_slotItems[slot] : 0;
}

bool CrContext::CanCreate() const {
    // Creation waits until the name is valid, no request is unanswered and none is queued. Any
    // method that changes one of these takes the value beforehand and hands it to
    // BroadcastIfCanCreateFlipped, so listeners hear only of real changes.
    return m_nameValid && !m_netRequestPending && !m_pendingSlots && m_pendingProfession == CR_PROFESSION_NONE;
}

// ---- Operations ----------------------------------------------------------------------------------------

void CrContext::SetMode(bool pvp) {
    if (pvp)
        m_flags = (m_flags & ~CR_FLAG_MODES) | CR_FLAG_PVP;
    else
        m_flags &= ~CR_FLAG_PVP;
    CrCallsGet().setPrefFlag(CR_PREF_FLAG_PVP, pvp ? 1 : 0);
    // Changing the mode leads back to step 0; if that is already the current step, no state
    // message is sent.
    if (m_state != 0) {
        m_state = 0;
        FrameBroadcastMsg(CR_MSG_STATE_CHANGED, 0, nullptr);
    }
}

void CrContext::SetPvp() {
    SetMode(true);
}

void CrContext::SetNormal() {
    SetMode(false);
}

bool CrContext::SetProperty(unsigned property, unsigned index) {
    // These three select or describe the table entry itself and have their own methods; writing
    // them through a picker would make the word disagree with the place where it is stored.
    if (property >= CR_PROPERTIES || property == CR_PROPERTY_PROFESSION || property == CR_PROPERTY_RACE ||
        property == CR_PROPERTY_SEX) {
        LogMsg(LOG_ERROR, "CrContext::SetProperty: property %u is not set by a picker; nothing changed", property);
        return false;
    }
    const uint32_t word = GetWord();
    const unsigned k = CharDataAppearanceUnpack(CR_PROPERTY_RACE, word);
    const uint32_t value = CrValueOf(property, index, k, m_sex, m_profession);
    const uint32_t changed = CrReplace(word, property, value);
    // Choosing the current value again counts as success but sends no message.
    if (changed == word) return true;
    m_appearance[m_chapterIndex][m_sex][m_profession] = changed;
    FrameBroadcastMsg(CR_MSG_PROPERTY_CHANGED, property, nullptr);
    return true;
}

void CrContext::SetSex(unsigned sex) {
    sex &= 1;
    if (sex == m_sex) return;
    m_sex = sex;
    // The text service must know the sex before the broadcast, because the profession pane fetches
    // its names and descriptions again while handling the message.
    CrCallsGet().setFeminine(sex);
    FrameBroadcastMsg(CR_MSG_SEX_CHANGED, 0, nullptr);
}

bool CrContext::SetChapter(unsigned chapter) {
    // Why chapters above 4 too: they would index the appearance table past chapter index 2.
    if (chapter >= CHAPTER_4) {
        LogMsg(LOG_ERROR, "CrContext::SetChapter: chapter %u cannot be created; nothing changed", chapter);
        return false;
    }
    // Set before anything is sent, since SendProfession puts m_chosenChapter into the preview
    // request.
    m_chosenChapter = chapter;
    if (chapter == 1) {
        m_chapterIndex = 0;
    } else {
        ClearFlags(CR_FLAG_MODE_CHAPTER1);
        // Chapter 0 means none chosen: the index keeps its last value, so the appearance on show
        // stays valid. Chapter 3 gives index 2.
        if (chapter) m_chapterIndex = chapter - 1;
    }
    if (chapter) {
        uint32_t& word = m_appearance[m_chapterIndex][m_sex][m_profession];
        word = CrReplace(word, CR_PROPERTY_RACE, m_chapterIndex);
        const unsigned introduced = CrCallsGet().professionChapter(m_profession);
        const unsigned profession = (introduced == 1 || introduced == chapter) ? m_profession : 1;
        // Only one request may be outstanding, so the profession is queued here and Update sends
        // it later. Otherwise it goes out at once: unlike RequestProfession, a change of chapter
        // does not wait for the throttle.
        if (m_done || m_netRequestPending) {
            const bool before = CanCreate();
            m_pendingProfession = profession;
            m_professionRequestTime = TimeGetMs();
            BroadcastIfCanCreateFlipped(before);
        } else {
            SendProfession(profession);
        }
    } else {
        const bool before = CanCreate();
        // Without a chapter there is nothing to preview, so a queued profession is dropped; this
        // may make CanCreate true again.
        m_pendingProfession = CR_PROFESSION_NONE;
        BroadcastIfCanCreateFlipped(before);
    }
    FrameBroadcastMsg(CR_MSG_CHAPTER_CHANGED, m_chosenChapter, nullptr);
    return true;
}

void CrContext::RequestProfession(unsigned profession) {
    if (!CrProfessionOk(profession)) {
        LogMsg(LOG_ERROR, "CrContext::RequestProfession: profession %u does not exist; nothing requested",
               profession);
        return;
    }
    const uint32_t now = TimeGetMs();
    // Why the flag: a tick near its wrap makes "since 0" negative; no earlier request means no wait.
    if (m_done || m_netRequestPending ||
        (m_professionRequested && CrTimeBefore(now, m_professionRequestTime, CR_PROFESSION_THROTTLE_MS))) {
        const bool before = CanCreate();
        // The newest choice replaces the queued one and restarts the wait. With a throttle of T, a
        // request at 0 goes out at once; another at T/2 is queued and goes out at 3T/2 at the
        // earliest, later still if the player keeps switching.
        m_pendingProfession = profession;
        m_professionRequestTime = now;
        m_professionRequested = true;
        BroadcastIfCanCreateFlipped(before);
        return;
    }
    SendProfession(profession);
}

void CrContext::SetNameValid(bool valid) {
    const bool before = CanCreate();
    m_nameValid = valid;
    BroadcastIfCanCreateFlipped(before);
}

void CrContext::SetFlags(uint32_t mask) {
    const uint32_t flags = m_flags | mask;
    if (flags == m_flags) return;
    m_flags = flags;
    FrameBroadcastMsg(CR_MSG_FLAGS_CHANGED, 0, nullptr);
}

void CrContext::ClearFlags(uint32_t mask) {
    const uint32_t flags = m_flags & ~mask;
    if (flags == m_flags) return;
    m_flags = flags;
    FrameBroadcastMsg(CR_MSG_FLAGS_CHANGED, 0, nullptr);
}

bool CrContext::SetSlotColour(unsigned slot, uint32_t colour) {
    if (slot >= EQUIPMENT_SLOTS || colour >= CR_COLORS) {
        LogMsg(LOG_ERROR, "CrContext::SetSlotColour: slot %u or colour %u does not exist; nothing changed", slot,
               colour);
        return false;
    }
    Slot& record = m_slots[slot];
    if (record.colour == colour) return true;
    // The choice is recorded before it is decided whether to send it. Even a colour that is not
    // sent now reaches the server with the next SendProfession, which sends the colours of all
    // slots that have an equipment slot.
    record.flags |= 1;
    record.colour = colour;
    // Why: a slot without an equipment slot (7, 8) is never sent, so a request for it would never settle.
    if (CR_SLOT_EQUIP[slot] == CR_NO_EQUIP_SLOT) return true;
    const bool before = CanCreate();
    // In PvP a slot without an item has nothing to colour, so no request is made and one still
    // queued is withdrawn.
    if (GetSlotItem(slot) || !IsPvp()) {
        const uint32_t now = TimeGetMs();
        if (m_done || m_netRequestPending ||
            (m_slotRequested && CrTimeBefore(now, m_slotRequestTime, CR_SLOT_THROTTLE_MS))) {
            // Only the slot's bit is queued; SendSlot reads the colour when it runs, so several
            // quick changes to one slot end in a single request with the last colour.
            m_pendingSlots |= 1u << slot;
            m_slotRequestTime = now;
            m_slotRequested = true;
        } else {
            SendSlot(slot);
        }
    } else {
        m_pendingSlots &= ~(1u << slot);
    }
    BroadcastIfCanCreateFlipped(before);
    return true;
}

bool CrContext::SetState(unsigned state) {
    if (state >= CREATE_STATES) {
        LogMsg(LOG_ERROR, "CrContext::SetState: step %u does not exist; nothing changed", state);
        return false;
    }
    if (state == m_state) return true;
    m_state = state;
    FrameBroadcastMsg(CR_MSG_STATE_CHANGED, 0, nullptr);
    // The profession's theme starts on entering step 1. Later changes of profession within that
    // step are handled by OnProfessionChanged.
    if (state == 1) SetMusicForProfession();
    return true;
}

void CrContext::OnProfessionChanged(unsigned profession) {
    if (!CrProfessionOk(profession)) {
        LogMsg(LOG_ERROR, "CrContext::OnProfessionChanged: profession %u does not exist; the request is settled",
               profession);
        // Even an unusable answer ends the request; otherwise m_netRequestPending would hold back
        // further requests and creation.
        Settle();
        return;
    }
    // The profession is stored before the broadcasts, so handlers read the new table entry. The
    // request is settled after them, so a profession asked for by a handler is queued rather than
    // sent in the middle of this update.
    m_profession = profession;
    FrameBroadcastMsg(CR_MSG_PROFESSION_CHANGED, 0, nullptr);
    FrameBroadcastMsg(CR_MSG_PROPERTY_CHANGED, CR_PROPERTY_PROFESSION, nullptr);
    Settle();
    if (m_state == 1) SetMusicForProfession();
}

void CrContext::OnItemAdded(uint32_t item) {
    const CrCalls& calls = CrCallsGet();
    calls.forgetItemIcon(item);
    const uint32_t equipSlot = calls.itemEquipSlot(item);
    for (unsigned slot = 0; slot < EQUIPMENT_SLOTS; ++slot) {
        // Skipping slots without an equipment slot matters because an item that fits nowhere also
        // reports CR_NO_EQUIP_SLOT and would otherwise match slot 7. Such an item still settles
        // the request below.
        if (CR_SLOT_EQUIP[slot] == CR_NO_EQUIP_SLOT || CR_SLOT_EQUIP[slot] != equipSlot) continue;
        m_slotItems[slot] = item;
        m_sentSlots &= ~(1u << slot);
        FrameBroadcastMsg(CR_MSG_SLOT_ITEM_CHANGED, slot, nullptr);
        break;
    }
    Settle();
}

void CrContext::OnItemRemoved(uint32_t item) {
    CrCallsGet().forgetItemIcon(item);
    for (unsigned slot = 0; slot < EQUIPMENT_SLOTS; ++slot) {
        // Item 0 marks an empty slot, so without the first test a removal of item 0 would match
        // every empty slot and announce a change in each.
        if (!item || m_slotItems[slot] != item) continue;
        m_slotItems[slot] = 0;
        m_sentSlots &= ~(1u << slot);
        FrameBroadcastMsg(CR_MSG_SLOT_ITEM_CHANGED, slot, nullptr);
    }
    Settle();
}

void CrContext::Update() {
    // At most one request leaves per call, and none while an answer is outstanding.
    if (m_done || m_netRequestPending) return;
    const uint32_t now = TimeGetMs();
    if (m_pendingProfession != CR_PROFESSION_NONE) {
        if (!CrTimeBefore(now, m_professionRequestTime, CR_PROFESSION_THROTTLE_MS))
            SendProfession(m_pendingProfession);
        // A queued profession holds back the slots even while its own wait is running, so the
        // preview request goes out ahead of them.
        return;
    }
    if (m_pendingSlots && !CrTimeBefore(now, m_slotRequestTime, CR_SLOT_THROTTLE_MS)) {
        // The lowest waiting slot goes first: bits 2 and 4 set give slot 2, and slot 4 waits for a
        // later call. The search ends because m_pendingSlots is not 0 here.
        unsigned slot = 0;
        while (!(m_pendingSlots >> slot & 1)) ++slot;
        SendSlot(slot);
        // Cleared after SendSlot, so CanCreate stays false throughout: the queued bit holds it
        // until the outstanding request takes over.
        m_pendingSlots &= ~(1u << slot);
    }
}

// ---- Requests ------------------------------------------------------------------------------------------

void CrContext::SendProfession(unsigned profession) {
    // Why one comparison around the whole change: the pending profession goes before the request is marked,
    // and CanCreate must not flip on in between.
    const bool before = CanCreate();
    m_pendingProfession = CR_PROFESSION_NONE;
    m_professionRequestTime = TimeGetMs();
    m_professionRequested = true;
    MarkPending(before);
    const CrCalls& calls = CrCallsGet();
    // PvP sends chapter 0 whatever chapter was chosen. The colours follow the preview request, one
    // for each slot that has an equipment slot.
    calls.sendPreview(IsPvp() ? 0 : m_chosenChapter, profession);
    for (unsigned slot = 0; slot < EQUIPMENT_SLOTS; ++slot)
        if (CR_SLOT_EQUIP[slot] != CR_NO_EQUIP_SLOT) calls.sendEquipColor(CR_SLOT_EQUIP[slot], m_slots[slot].colour);
}

void CrContext::SendSlot(unsigned slot) {
    m_sentSlots |= 1u << slot;
    m_slotRequestTime = TimeGetMs();
    m_slotRequested = true;
    MarkPending(CanCreate());
    // Why the check: slots 7 and 8 have no equipment slot and are never sent.
    if (CR_SLOT_EQUIP[slot] != CR_NO_EQUIP_SLOT)
        CrCallsGet().sendEquipColor(CR_SLOT_EQUIP[slot], m_slots[slot].colour);
    m_slots[slot].flags = 0;
}

void CrContext::MarkPending(bool before) {
    // Callers check m_netRequestPending before sending; a second request here would be settled by
    // the first one's answer. The value in before must come from ahead of the caller's own
    // changes.
    ASSERT(!m_netRequestPending);
    m_netRequestPending = true;
    BroadcastIfCanCreateFlipped(before);
}

void CrContext::Settle() {
    const bool before = CanCreate();
    // Only the outstanding request is cleared. Queued professions and slots remain, so CanCreate
    // can still be false until Update has sent them and they are answered.
    m_netRequestPending = false;
    BroadcastIfCanCreateFlipped(before);
}

void CrContext::BroadcastIfCanCreateFlipped(bool before) {
    if (CanCreate() != before) FrameBroadcastMsg(CR_MSG_CAN_CREATE_CHANGED, 0, nullptr);
}

void CrContext::SetMusicForProfession() {
    // Indexing is in range because OnProfessionChanged stores only professions that CrProfessionOk
    // accepts.
    CrCallsGet().setMusic((int32_t)CR_MUSIC_KEY, CR_PROFESSION_MUSIC[m_profession]);
}
