// CrContext.h: the model behind the character-creation screen: one appearance word for every chapter, sex
// and profession, the player's choices (chapter, profession, sex, step, creation flags, equipment colours)
// and the throttled preview requests (96, 132) that keep the server's preview character in step with them.
// Every change is announced by a frame broadcast (CR_MSG_*). One context per screen; the game thread.
#pragma once

#include "Vq/Ui/Char/UiChCreate.h"

#include <cstdint>

// Appearance properties (the fields of the appearance word, CharDataAppearancePack).
enum : unsigned {
    CR_PROPERTY_FACE = 0,
    CR_PROPERTY_HAIR_COLOR = 1,
    CR_PROPERTY_HAIR_STYLE = 2,
    CR_PROPERTY_PROFESSION = 3,
    CR_PROPERTY_RACE = 4, // the chapter index 0..2
    CR_PROPERTY_HEIGHT = 5, // a 4-bit two's complement, -8..7
    CR_PROPERTY_SEX = 6,
    CR_PROPERTY_SKIN_COLOR = 7,
    CR_PROPERTIES = 8,
};

// Creation flags.
enum : uint32_t {
    CR_FLAG_SHOW_HELM = 1,
    CR_FLAG_PVP = 2,
    CR_FLAG_MODE_A = 4,
    CR_FLAG_MODE_CHAPTER1 = 8,
    CR_FLAG_MODE_SELF_FOUND = 16,
    CR_FLAG_MODES = CR_FLAG_MODE_A | CR_FLAG_MODE_CHAPTER1 | CR_FLAG_MODE_SELF_FOUND,
};

// Broadcasts (FrameBroadcastMsg; msg as listed).
enum : unsigned {
    CR_MSG_PROPERTY_CHANGED = 0x20000000, // property
    CR_MSG_SEX_CHANGED = 0x20000001,
    CR_MSG_CHAPTER_CHANGED = 0x20000002, // chosen chapter
    CR_MSG_CAN_CREATE_CHANGED = 0x20000003,
    CR_MSG_SLOT_ITEM_CHANGED = 0x20000004, // colour slot
    CR_MSG_FLAGS_CHANGED = 0x20000005,
    CR_MSG_PROFESSION_CHANGED = 0x20000006,
    CR_MSG_STATE_CHANGED = 0x20000008,
};

constexpr unsigned CR_CHAPTER_SETS = 3;    // chapter indices 0..2
constexpr unsigned CR_SEXES = 2;
constexpr unsigned CR_PROFESSIONS = 11;    // 0..10; 1..10 playable
constexpr unsigned CR_APPEARANCE_WORDS = CR_CHAPTER_SETS * CR_SEXES * CR_PROFESSIONS;
constexpr unsigned CREATE_STATES = 6;      // 0 chapter, 1 profession, 2 sex, 3 appearance, 4 body, 5 name
constexpr unsigned CR_STATE_NONE = 6;      // before the first step is set
constexpr unsigned EQUIPMENT_SLOTS = 9;    // colour slots
constexpr unsigned CR_NO_EQUIP_SLOT = 9;   // a colour slot that maps to no equipment slot
constexpr unsigned CR_PROFESSION_NONE = 11; // no pending profession
constexpr unsigned CHAPTER_4 = 4;          // refused by SetChapter
constexpr unsigned CR_DYE_COLORS = 8;
constexpr uint32_t CR_COLORS = 14;         // colour ids below this (the item module's ITEM_COLORS)
constexpr uint32_t CR_PROFESSION_THROTTLE_MS = 50;
constexpr uint32_t CR_SLOT_THROTTLE_MS = 500;
constexpr unsigned CR_MUSIC_KEY = 4; // the music value the profession step sets

// Flag preferences written on creation and by SetPvp / SetNormal.
constexpr uint32_t CR_PREF_FLAG_13 = 13, CR_PREF_FLAG_PVP = 14, CR_PREF_FLAG_15 = 15, CR_PREF_FLAG_16 = 16;

// Create parameter of the screen and the context.
struct CrCreateParam {
    uint32_t pvp;        // nonzero: a PvP character
    uint32_t modelFrame; // the pregame scene's character view
};

// The dye colour ids offered, in the order shown.
extern const uint32_t CR_DYE_COLOR_IDS[CR_DYE_COLORS];
// Colour slot -> equipment slot (CR_NO_EQUIP_SLOT for none).
extern const uint32_t CR_SLOT_EQUIP[EQUIPMENT_SLOTS];
// Music value by profession 1..10 (index 0 unused).
extern const int32_t CR_PROFESSION_MUSIC[CR_PROFESSIONS];

// What the context asks of the rest of the client, as one table tests replace (CrCalls.cpp binds the real
// modules). Tables: Vq/Const/ConstAppearance.h; requests: 96 and 132.
struct CrCalls {
    // Choices property (0, 1, 2 or 7) offers in chapter set (< 3) to profession and sex; 0 for others.
    unsigned (*appearanceCount)(unsigned property, unsigned chapter, unsigned profession, unsigned sex);
    // The stored value of entry index of chapter set chapter (1 or 2) for hair style, hair colour, skin.
    unsigned (*hairStyleValue)(unsigned index, unsigned chapter, unsigned profession, unsigned sex);
    unsigned (*hairColorValue)(unsigned index, unsigned chapter, unsigned profession);
    unsigned (*skinColorValue)(unsigned index, unsigned chapter, unsigned profession);
    // Colour lists of hair (property 1) or skin (7): length of the list, and the flag word of a position.
    unsigned (*colorListCount)(unsigned property, unsigned chapter, unsigned sex, unsigned profession);
    uint32_t (*colorFlags)(unsigned property, unsigned position);
    unsigned (*professionChapter)(unsigned profession); // 0, 2 or 3
    void (*sendPreview)(uint32_t chapter, uint32_t profession); // message 96
    void (*sendEquipColor)(uint32_t equipSlot, uint32_t colour); // message 132
    uint32_t (*itemEquipSlot)(uint32_t item);  // CR_NO_EQUIP_SLOT when in no equipment slot or unknown
    uint32_t (*equippedItem)(uint32_t equipSlot); // 0 when empty or without an inventory
    void (*forgetItemIcon)(uint32_t item);
    void (*setPrefFlag)(uint32_t pref, uint32_t value);
    void (*setFeminine)(unsigned feminine);
    void (*setMusic)(int32_t key, int32_t value);
    uint32_t (*featureEnabled)(unsigned feature); // a client feature of the game server's list
};
CrCalls CrDefaultCalls();
void CrSetCallsForTest(const CrCalls* calls); // null restores the real calls
const CrCalls& CrCallsGet();

// ValueOf and IndexOf: a picker position of property in chapter set k (< 3) and the stored value.
uint32_t CrValueOf(unsigned property, unsigned index, unsigned k, unsigned sex, unsigned profession);
uint32_t CrIndexOf(unsigned property, uint32_t value, unsigned k, unsigned sex, unsigned profession);
// The choices the pickers show for property (0 for properties without a list).
unsigned CrValueCount(unsigned k, unsigned sex, unsigned profession, unsigned property);
// A random appearance drawn from the context generator; 0 when a count or a candidate list is empty.
uint32_t CrRandomAppearance(unsigned k, unsigned profession, unsigned sex);
// The height field of a word as -8..7.
int32_t CrHeightOf(uint32_t word);

class CrContext : public UiChCreateContext {
public:
    // Steps 1 to 5 of construction; the screen then calls SetPvp or SetNormal.
    explicit CrContext(const CrCreateParam& param);
    ~CrContext() override = default;

    // ---- Readers
    uint32_t GetWord() const { return WordOf(m_sex); }
    uint32_t WordOf(unsigned sex) const { return m_appearance[m_chapterIndex][sex & 1][m_profession]; }
    unsigned GetChapterIndex() const { return m_chapterIndex; }
    unsigned GetChosenChapter() const { return m_chosenChapter; }
    unsigned GetSex() const { return m_sex; }
    unsigned GetState() const { return m_state; }
    unsigned GetProfession() const { return m_profession; }
    uint32_t GetModelFrame() const { return m_modelFrame; }
    uint32_t GetProperty(unsigned property) const;
    uint32_t TestFlags(uint32_t mask) const { return m_flags & mask; }
    bool IsPvp() const { return (m_flags & CR_FLAG_PVP) != 0; }
    bool IsDone() const { return m_done; }
    bool IsRequestPending() const { return m_netRequestPending; }
    uint32_t GetSlotColour(unsigned slot) const;
    bool IsSlotBusy(unsigned slot) const;
    uint32_t GetSlotItem(unsigned slot) const; // the inventory's item in the slot's equipment slot
    uint32_t GetCachedSlotItem(unsigned slot) const; // the preview item last reported in the slot
    unsigned GetPendingProfession() const { return m_pendingProfession; }
    uint32_t GetPendingSlots() const { return m_pendingSlots; }
    uint32_t GetSentSlots() const { return m_sentSlots; }

    // ---- Operations (the refusals log at Error and change nothing)
    void SetPvp();
    void SetNormal();
    bool SetProperty(unsigned property, unsigned index);
    void SetSex(unsigned sex);
    bool SetChapter(unsigned chapter);
    void RequestProfession(unsigned profession);
    void SetNameValid(bool valid);
    bool CanCreate() const;
    void SetFlags(uint32_t mask);
    void ClearFlags(uint32_t mask);
    bool SetSlotColour(unsigned slot, uint32_t colour);
    bool SetState(unsigned state);
    void MarkDone() { m_done = true; }
    void OnProfessionChanged(unsigned profession);
    void OnItemAdded(uint32_t item);
    void OnItemRemoved(uint32_t item);
    void Update(); // every frame: the throttle

    // ---- UiChCreateContext (the submission's view)
    uint32_t Appearance() const override { return GetWord(); }
    uint32_t Options() const override { return m_flags & CR_FLAG_MODES; }
    bool IsReady() const override { return CanCreate(); }
    uint32_t SlotChooser() const override { return m_modelFrame; }

private:
    struct Slot {
        uint32_t colour;
        uint32_t pvpItem;
        uint32_t upgrades[3];
        uint32_t flags; // bit 0: colour changed
    };

    void SetMode(bool pvp);
    void SendProfession(unsigned profession);
    void SendSlot(unsigned slot);
    void MarkPending(bool canCreateBefore); // broadcasts when CanCreate flips against canCreateBefore
    void Settle();
    void BroadcastIfCanCreateFlipped(bool before);
    void SetMusicForProfession();

    uint32_t m_appearance[CR_CHAPTER_SETS][CR_SEXES][CR_PROFESSIONS] = {};
    bool m_nameValid = false;
    bool m_done = false;
    bool m_netRequestPending = false;
    uint32_t m_flags = 0;
    unsigned m_chapterIndex = 0;
    uint32_t m_modelFrame = 0;
    unsigned m_sex = 0;
    unsigned m_state = CR_STATE_NONE;
    uint32_t m_slotItems[EQUIPMENT_SLOTS] = {};
    Slot m_slots[EQUIPMENT_SLOTS] = {};
    uint32_t m_sentSlots = 0;
    uint32_t m_pendingSlots = 0;
    uint32_t m_slotRequestTime = 0;
    unsigned m_chosenChapter = 0;
    unsigned m_profession = 1;
    uint32_t m_professionRequestTime = 0;
    bool m_professionRequested = false; // a request time was set
    bool m_slotRequested = false;
    unsigned m_pendingProfession = CR_PROFESSION_NONE;
};
