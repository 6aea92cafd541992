// CpsLocal.h: the composite objects behind the handles (the base with its equipment slots and link models,
// the creature composite, the player composite) and the module's lists of live and pending composites. The
// game thread.
#pragma once

#include "Base/Rtl/List.h"
#include "Vq/Composite/CpsApi.h"
#include "Vq/Composite/CpsComponent.h"
#include "Vq/Item/Cli/ItemCli.h"

#include <cstdint>

constexpr unsigned CPS_EQUIP_SLOTS = 9; // equipment slots; 7 the costume body, 8 the costume headpiece
constexpr unsigned CPS_LINKS = 4;
constexpr uint8_t CPS_LINK_NO_SLOT = 9;
constexpr unsigned CPS_SLOT_COSTUME_BODY = 7, CPS_SLOT_COSTUME_HEAD = 8;
constexpr unsigned CPS_NO_PROFESSION = 11; // what a creature reports: the costume rules never apply
constexpr unsigned CPS_RACES = 3, CPS_SEXES = 2;

// Flags a costume piece's slot data gains: dyed, composite and the piece marker.
constexpr uint32_t CPS_ITEM_FLAG_DYED = 0x20000000;
constexpr uint32_t CPS_ITEM_FLAG_COSTUME_PIECE = 0x20000006;

// The costume body worn in slot 7 whose item hides face, headgear and hair.
constexpr uint32_t CPS_COSTUME_HIDES_HEAD = 2801;

class CIComposite;
class CICompositePlayer;

// The links of a composite in the module's lists (a standard-layout record, so the lists take its offsets).
struct CpsLinks {
    TLink<CpsLinks> all;
    TLink<CpsLinks> pending;
    CIComposite* owner;
};

class CIComposite : public CRefObject {
public:
    CIComposite();
    ~CIComposite() override;

    virtual uint32_t GetItemClassFlags(unsigned slot);
    virtual void ApplySlot(unsigned slot);
    virtual void RefreshSlot(unsigned slot);
    virtual void RemoveItem(unsigned slot);
    virtual uint32_t Update(); // nonzero when its work is complete
    virtual uint32_t AcceptLinkModel(HModel model);
    virtual unsigned GetProfession();
    virtual CICompositePlayer* AsPlayer() { return nullptr; }

    void SetSlotItem(unsigned slot, uint32_t itemId, uint32_t dye);
    HModel GetLinkModel(unsigned slot, uint32_t second) const; // a duplicate or null
    uint32_t GetSlotItem(unsigned slot) const;
    void Queue(); // to the pending list's tail
    bool IsPending() const { return m_links.pending.IsLinked(); }
    // Item itemId's data changed: every live composite wearing it copies it again.
    static void OnItemDataChanged(uint32_t itemId);

    HModel m_model = nullptr;
    uint32_t m_linkInvalid = 0;
    HModel m_linkModels[CPS_LINKS] = {};
    uint8_t m_linkSlot[CPS_LINKS] = {CPS_LINK_NO_SLOT, CPS_LINK_NO_SLOT, CPS_LINK_NO_SLOT, CPS_LINK_NO_SLOT};
    ItemCliData m_slotItemData[CPS_EQUIP_SLOTS] = {};
    uint32_t m_slotItemId[CPS_EQUIP_SLOTS] = {};
    uint32_t m_slotOverride[CPS_EQUIP_SLOTS] = {};
    CpsLinks m_links;

protected:
    // The link models (bit i: link i) that show an item of type.
    static unsigned LinksOfType(unsigned type);
    void BaseApplySlot(unsigned slot, uint8_t linkSlot);
    void CostumeRefresh(unsigned slot);
    void BuildLink(unsigned link);
};

class CICompositeMonster : public CIComposite {};

class CICompositePlayer : public CIComposite {
public:
    // Builds the figure of appearance; *scale gets its scale. The model is m_model.
    CICompositePlayer(uint32_t createFlags, uint32_t resolution, uint32_t appearance,
                      const MathVec3* position, float* scale);
    ~CICompositePlayer() override;

    uint32_t GetItemClassFlags(unsigned slot) override;
    void ApplySlot(unsigned slot) override;
    void RefreshSlot(unsigned slot) override;
    void RemoveItem(unsigned slot) override;
    uint32_t Update() override;
    uint32_t AcceptLinkModel(HModel model) override;
    unsigned GetProfession() override { return m_profession; }
    CICompositePlayer* AsPlayer() override { return this; }

    // 1 when applied in place, 0 when profession, race or sex changed. *scale gets the scale.
    uint32_t UpdateAppearance(uint32_t appearance, float* scale);
    void SetItem(uint32_t id, uint32_t dyeColor, uint32_t flags, uint32_t dyeByte);
    void SetVisibility(uint32_t showBase, uint32_t hideBase, uint32_t showItem, uint32_t hideItem);
    void ClearItems();
    void SetEmblem(uint32_t teamColorId, const CompositeTabard* tabard);
    void ClearEmblem();
    void GetSummary(CpsSummary* summary) const;
    unsigned GetSex() const { return m_sex; }

    static uint32_t GetCompositeGeometry(uint32_t id, const CICompositePlayer* player);
    static HModel CreateItemModel(const CICompositePlayer* player, uint32_t itemId, const MathVec3* position);

    uint32_t m_appearance = 0;
    CompositeComponent m_componentBase[COMPOSITE_COMPONENTS];
    uint32_t m_geometryClassFlags[2 * COMPOSITE_COMPONENTS] = {};
    uint8_t m_componentClassIndex[COMPOSITE_COMPONENTS];
    CompositeComponent m_componentItem[COMPOSITE_COMPONENTS];
    uint16_t m_geometryDirty = 0xFFFF;
    uint16_t m_textureDirty = 0xFFFF;
    uint32_t m_pendingMask = 0;
    uint16_t m_baseShowMask = 0xFFFF;
    uint16_t m_itemShowMask = 0xFFFF;
    uint32_t m_createFlags = 0;
    uint32_t m_profession = 0;
    uint32_t m_resolution = 0;
    uint32_t m_race = 0;
    uint32_t m_sex = 0;
    bool m_noAssets = false; // no asset at all: the model is the empty model and nothing is built

private:
    void SetBaseComponents(uint32_t appearance);
    void Hide(uint16_t mask);
    void Show(uint16_t mask);
    void ApplyFaceRule();
    void ClearItemComponent(unsigned component);
};

// ---- The module's lists (live from the first composite to the program's end).
typedef LIST_DECLARE(CpsLinks, all) CpsAllList;
typedef LIST_DECLARE(CpsLinks, pending) CpsPendingList;
CpsAllList& CpsGetAllList();
CpsPendingList& CpsGetPendingList();

// ---- Helpers shared by the composites
// The field of the appearance word (0 face, 1 hair colour, 2 hairstyle, 3 profession, 4 race, 5 height
// (signed), 6 sex, 7 skin colour).
int32_t CpsAppearanceField(unsigned field, uint32_t appearance);
// The scale of a player figure: the profession's base, ±0.08 over the height field, 0.06 lower for sex 1.
float CpsGetScale(uint32_t appearance, unsigned sex, unsigned profession);
// 1 when every asset of a player figure of (race, sex, profession) exists; the first missing one is logged
// when log is set.
uint32_t CpsCheckAssets(uint32_t createFlags, unsigned race, unsigned sex, unsigned profession, bool log);
// A skeleton model of the file with the blit textures of resolution (model flag 1: the armour's alone).
HModel CpsCreateSkeletonModel(uint32_t skeletonFileId, uint32_t resolution, const MathVec3* position,
                              uint32_t modelFlags);
// A creature model from a model file and an optional geometry file; draw group 1.
HModel CpsCreateCreatureModel(uint32_t modelFileId, uint32_t geometryFileId, const MathVec3* position);
// The model of a creature agent of classId, its skin hue-shifted by the agent's model adjustment.
HModel CpsCacheGetMonsterModel(uint32_t agentId, uint32_t classId, const MathVec3* position);
// Up to 8 composite ids of a character agent (class flag 4) into ids; their count.
unsigned CpsEnumAgentComposites(uint32_t agentId, uint32_t ids[8]);
// The archive path of a file id (not 0).
void CpsFilePath(uint32_t fileId, wchar* path);
// 1 when a composite id names a record the file holds.
bool CpsDataHasRecord(uint32_t id);
