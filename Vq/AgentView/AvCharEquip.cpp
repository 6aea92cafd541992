// AvCharEquip.cpp: a character view's model and what it wears: building the model (a creature composite of
// the class when the composite models are there, else the class's model file) with its animation set,
// transforming into a creature and back, the held items' weapon kind and sound class, the override and
// stowed models of the status bits, capes, team colours and glows.
#include "Vq/AgentView/AvChar.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Vq/AgentView/AvAnimPending.h"
#include "Vq/AgentView/AvCharLink.h"
#include "Vq/AgentView/AvManager.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Const/ConstAvContent.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstText.h"

#include <cmath>
#include <cstring>

namespace IAgentView {

namespace {

constexpr float EQUIP_SCALE_MIN = 0.05f, EQUIP_SCALE_MAX = 20;
constexpr uint32_t EQUIP_CLASS_FLAG_SPECIAL_IDLE = 0x200;
constexpr uint32_t EQUIP_LINK_FLAGS = AV_ATTACH_REUSE | AV_ATTACH_NOT_LOADED;
constexpr uint32_t EQUIP_LINK_MAIN_OVERRIDE = 9;
constexpr uint32_t EQUIP_HIT_FLASH = 0x2000;
constexpr unsigned EQUIP_RENDER_MODE_HIT_FLASH = 8;
constexpr unsigned EQUIP_PROP_SOUND = 587, EQUIP_PROP_KIND = 598;

// Why a bad scale is not an assertion: it comes from model content or a class the server names.
float CheckedScale(float scale, uint32_t agentId) {
    if (scale > EQUIP_SCALE_MIN && scale < EQUIP_SCALE_MAX) return scale;
    LogMsg(LOG_ERROR, "CChar::BuildModel: (AgentId=%u) composite scale %g outside 0.05..20, using 1", agentId,
         (double)scale);
    return 1;
}

// The four bytes of an ARGB colour as fractions of 255 (the material parameter's floats as bits).
void ColourParam(uint32_t r, uint32_t g, uint32_t b, float alpha, uint32_t (&param)[4]) {
    const float values[4] = {r / 255.0f, g / 255.0f, b / 255.0f, alpha};
    for (unsigned i = 0; i < 4; ++i) std::memcpy(&param[i], &values[i], 4);
}

} // namespace

// ---- Building

void CChar::BuildModel() {
    DetachObjectsExcept(true, AV_LINK_KEEP_REBUILD);
    if (m_animSet) AvCharAnimRelease(m_animSet);
    m_animSet = nullptr;
    if (m_composite) HandleClose(m_composite);
    m_composite = nullptr;
    HModel model = nullptr;
    float scale = 1;
    m_composite = AvModCpsCreateMonster(m_agentId, m_classId, &m_position, &model, &scale);
    if (!m_composite) {
        const uint32_t fileId = AvModCharClassGetData(m_classId)[CHAR_DATA_MODEL];
        if (fileId) {
            wchar path[FILE_ID_PATH_CHARS];
            FileIdToPath(fileId, path);
            model = ModelCreate(path, &m_position, 0, nullptr);
        }
    }
    if (!model) {
        if (m_model) ReleaseModel();
        return;
    }
    if (!m_transformClassId) SetModel(model);
    m_animSet = AvCharAnimGet(model, (GetClassFlags() & EQUIP_CLASS_FLAG_SPECIAL_IDLE) != 0);
    if (!m_transformClassId) SetScale(CheckedScale(scale, m_agentId), true);
    HandleClose(model);
}

void CChar::RebuildModel() {
    uint32_t items[AV_EQUIP_SLOTS];
    for (unsigned slot = 0; slot < AV_EQUIP_SLOTS; ++slot) items[slot] = AvModCpsGetSlotItem(m_composite, slot);
    BuildModel();
    for (unsigned slot = 0; slot < AV_EQUIP_SLOTS; ++slot)
        if (items[slot]) AvModCpsSetSlotItem(m_composite, slot, items[slot]);
    RefreshCape();
    PlayAnimation(6);
}

void CChar::FreeModel() {
    if (m_animSetOverride) AvCharAnimRelease(m_animSetOverride);
    if (m_animSet) AvCharAnimRelease(m_animSet);
    m_animSetOverride = m_animSet = nullptr;
    if (m_transformComposite) HandleClose(m_transformComposite);
    if (m_composite) HandleClose(m_composite);
    m_transformComposite = m_composite = nullptr;
}

// ---- Transforming

void CChar::Transform(uint32_t classId) {
    m_transformClassId = classId;
    DetachObjectsExcept(true, AV_LINK_KEEP_REBUILD);
    if (m_animSetOverride) AvCharAnimRelease(m_animSetOverride);
    m_animSetOverride = nullptr;
    if (m_transformComposite) HandleClose(m_transformComposite);
    m_transformComposite = nullptr;
    if (m_viewFlags & EQUIP_HIT_FLASH) {
        m_viewFlags &= ~EQUIP_HIT_FLASH;
        if (m_model) ModelRemoveRenderMode(m_model, EQUIP_RENDER_MODE_HIT_FLASH);
    }
    HModel model = nullptr;
    float scale = 1;
    m_transformComposite = AvModCpsCreateMonster(m_agentId, classId, &m_position, &model, &scale);
    if (model) {
        SetModel(model);
        m_animSetOverride = AvCharAnimGet(model, (GetClassFlags() & EQUIP_CLASS_FLAG_SPECIAL_IDLE) != 0);
        SetScale(CheckedScale(scale, m_agentId), true);
        HandleClose(model);
    }
    AvModCpsSetSlotItem(m_transformComposite, 0, m_mainItem);
    AvModCpsSetSlotItem(m_transformComposite, 1, m_offItem);
    uint32_t id = 0;
    unsigned index = 0;
    if (m_animSetOverride && AvCharAnimFind(m_animSetOverride, m_weaponKind, 15, &id, &index))
        SetAnimation(15, id, (int)index, AV_ANIM_NATURAL);
    else
        PlayAnimation(ChooseIdleAnimation());
    ApplyStatusEquipment();
    ApplyStowedWeapon();
}

void CChar::EndTransform() {
    DetachObjectsExcept(true, AV_LINK_KEEP_REBUILD);
    if (m_animSetOverride) AvCharAnimRelease(m_animSetOverride);
    m_animSetOverride = nullptr;
    if (m_transformComposite) HandleClose(m_transformComposite);
    m_transformComposite = nullptr;
    m_transformClassId = 0;
    // Without the composite models the view's own model is built again from the class record.
    if (HModel model = AvModCpsGetModel(m_composite)) {
        SetModel(model);
        HandleClose(model);
        SetScale(CheckedScale(m_scale, m_agentId), true);
    } else {
        BuildModel();
    }
    PlayAnimation(ChooseIdleAnimation());
    ApplyStatusEquipment();
    ApplyStowedWeapon();
}

// ---- Held items

void CChar::SetWeapons(uint32_t mainItem, uint32_t offItem) {
    const uint32_t mainType = mainItem ? AvModItemGetType(mainItem) : AV_ITEM_TYPE_NONE;
    const uint32_t offType = offItem ? AvModItemGetType(offItem) : AV_ITEM_TYPE_NONE;
    m_mainItemType = (uint8_t)mainType;
    m_offItemType = (uint8_t)offType;
    m_mainItem = mainType != AV_ITEM_TYPE_NONE ? mainItem : 0;
    m_offItem = offType != AV_ITEM_TYPE_NONE ? offItem : 0;
    const uint32_t sound = (mainType == 22 || mainType == 26)
                               ? AvSoundClassOfItemType(AvModItemGetProperty(mainItem, EQUIP_PROP_SOUND))
                               : 0;
    const AvWeaponChoice choice =
        AvCharWeaponChoice(mainType, offType, AvModItemGetProperty(mainItem, EQUIP_PROP_KIND), sound);
    const uint8_t before = m_weaponKind;
    m_weaponKind = choice.kind;
    m_weaponSound = choice.sound;
    if (before != m_weaponKind && (m_animation == 2 || m_animation == 3)) PlayRestAnimation();
}

void CChar::SetSlot(unsigned slot, uint32_t item) {
    AvModCpsSetSlotItem(m_composite, slot, item);
    if (slot < 2) AvModCpsSetSlotItem(m_transformComposite, slot, item);
}

void CChar::Equip(unsigned slot, uint32_t item) {
    if (slot >= AV_EQUIP_SLOTS || AvModItemGetType(item) == AV_ITEM_TYPE_NONE) {
        LogMsg(LOG_ERROR, "CChar::Equip: (AgentId=%d) equipped unreported item #%d in slot %u", (int)m_agentId,
             (int)item, slot);
        return;
    }
    const uint32_t status = m_dataVisible.status;
    if (slot < 2) {
        SetWeapons(slot == 0 ? item : m_mainItem, slot == 1 ? item : m_offItem);
        if (status & AV_STATUS_OVERRIDES) {
            ApplyStatusEquipment();
            return;
        }
        if (slot == 0 && (status & AV_STATUS_STOWED)) {
            ApplyStowedWeapon();
            return;
        }
    }
    SetSlot(slot, item);
}

void CChar::Unequip(unsigned slot) {
    if (slot >= AV_EQUIP_SLOTS) {
        LogMsg(LOG_ERROR, "CChar::Unequip: (AgentId=%u) slot %u out of range", m_agentId, slot);
        return;
    }
    if (slot >= 2) {
        AvModCpsSetSlotItem(m_composite, slot, 0);
        return;
    }
    if (slot == 0 && m_mainItemType != AV_ITEM_TYPE_NONE) SetWeapons(0, m_offItem);
    if (slot == 1 && m_offItemType != AV_ITEM_TYPE_NONE) SetWeapons(m_mainItem, 0);
    const uint32_t status = m_dataVisible.status;
    if (status & AV_STATUS_OVERRIDES) {
        ApplyStatusEquipment();
        if (!(slot == 0 ? m_mainItem : m_offItem)) SetSlot(slot, 0);
    } else if (slot == 0 && (status & AV_STATUS_STOWED)) {
        ApplyStowedWeapon();
        if (!m_mainItem) SetSlot(0, 0);
    } else {
        SetSlot(slot, 0);
    }
}

// ---- Status overrides

void CChar::ApplyStatusEquipment() {
    for (uint32_t type = AV_LINK_OVERRIDE_A; type <= AV_LINK_OVERRIDE_D; ++type) DetachObject(type, 0);
    const uint32_t status = m_dataVisible.status;
    const uint32_t kind = (status >> 16) & 0xFF;
    if (!m_mainItem && !m_offItem && kind != 5) return;
    if (m_mainItemType == 6 || !(status & AV_STATUS_OVERRIDES)) {
        SetSlot(0, m_mainItem);
        SetSlot(1, m_offItem);
        SetWeapons(m_mainItem, m_offItem);
        return;
    }
    const AvStatusOverride plan = AvCharStatusOverride(status, m_mainItemType);
    if (!plan.applies) return;
    wchar path[FILE_ID_PATH_CHARS];
    if (plan.mainModel != CONST_AV_CONTENTS) {
        SetSlot(0, 0);
        if (const uint32_t file = ConstAvGetContent(plan.mainModel)) {
            FileIdToPath(file, path);
            AttachObject(EQUIP_LINK_MAIN_OVERRIDE, 0, path, 1, EQUIP_LINK_FLAGS);
        }
    }
    if (plan.offModel != CONST_AV_CONTENTS) {
        SetSlot(1, 0);
        if (const uint32_t file = ConstAvGetContent(plan.offModel)) {
            FileIdToPath(file, path);
            AttachObject(plan.offType, 0, path, 1, EQUIP_LINK_FLAGS);
        }
    }
    if (plan.kind != AV_WEAPON_KINDS) {
        m_weaponKind = plan.kind;
        if (m_animation == 2 || m_animation == 3) PlayRestAnimation();
    }
}

void CChar::ApplyStowedWeapon() {
    const uint32_t status = m_dataVisible.status;
    if (status & AV_STATUS_OVERRIDES) return;
    for (uint32_t type = AV_LINK_OVERRIDE_A; type <= AV_LINK_OVERRIDE_D; ++type) DetachObject(type, 0);
    if (!(status & AV_STATUS_STOWED)) {
        SetSlot(0, m_mainItem);
        return;
    }
    if (!m_mainItem || m_mainItemType == 6) return;
    SetSlot(0, 0);
    unsigned content = 0;
    uint32_t linkType = 0;
    if (!AvCharStowedModel(m_mainItemType, &content, &linkType)) return;
    if (const uint32_t file = ConstAvGetContent(content)) {
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(file, path);
        AttachObject(linkType, 0, path, 1, EQUIP_LINK_FLAGS);
    }
}

// ---- Capes, team colours, glows

void CChar::RefreshCape() {
    if (!(m_flags & AV_FLAG_ANIMATED)) return;
    const uint32_t team = m_dataVisible.teamColor;
    const bool teamColours = (AvModMissionGetFlags() & AV_MISSION_TEAM_COLOURS) && team;
    const bool shows = AvCharCapeShows(teamColours, (m_viewFlags & AV_CHAR_CAPE_HIDDEN) != 0);
    if (m_playerId) {
        AvCpsApplyCape(m_composite, m_dataVisible.guild, team, shows);
    } else if (teamColours && m_model) {
        m_viewFlags |= AV_CHAR_TEAM_COLOUR;
        // The word's bytes in memory order, as the glow's colour is handed over.
        const uint32_t argb = ConstColorGetArgb(team);
        uint32_t param[4];
        ColourParam(argb & 0xFF, (argb >> 8) & 0xFF, (argb >> 16) & 0xFF, ((argb >> 24) & 0xFF) / 255.0f, param);
        ModelAddRenderMode(m_model, AV_RENDER_MODE_COLOUR);
        ModelSetMaterialParam(m_model, 0, param);
    } else {
        m_viewFlags &= ~AV_CHAR_TEAM_COLOUR;
        if (m_model && !(m_viewFlags & AV_CHAR_GLOW)) ModelRemoveRenderMode(m_model, AV_RENDER_MODE_COLOUR);
    }
    UpdateNameTag(m_flags, m_flags, true);
}

void CChar::ShowCape(bool on) {
    const bool hidden = (m_viewFlags & AV_CHAR_CAPE_HIDDEN) != 0;
    if (hidden == !on) return;
    if (on)
        m_viewFlags &= ~AV_CHAR_CAPE_HIDDEN;
    else
        m_viewFlags |= AV_CHAR_CAPE_HIDDEN;
    RefreshCape();
}

void CChar::SetGlow(unsigned glow) {
    if (glow >= CONST_GLOWS) {
        LogMsg(LOG_ERROR, "CChar::SetGlow: (AgentId=%u) glow %u out of range", m_agentId, glow);
        return;
    }
    m_viewFlags |= AV_CHAR_TEAM_COLOUR | AV_CHAR_GLOW;
    if (!m_model) return;
    // Bytes 4, 5 and 6 of the glow's record: its colour word's low three bytes in memory order.
    const uint32_t colour = ConstGlowGetData(glow)->colour;
    uint32_t param[4];
    ColourParam(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF, 1, param);
    ModelSetMaterialParam(m_model, 0, param);
    ModelAddRenderMode(m_model, AV_RENDER_MODE_COLOUR);
}

uint32_t CChar::GetArmourSound(unsigned slot) const {
    if (m_playerId && m_composite) return AvCharArmourSoundBits(AvModCpsGetItemClassFlags(m_composite, slot));
    return AvCharArmourSoundBits(m_model ? ModelGetFileFlags(m_model) : 0);
}

} // namespace IAgentView

// The API's cape switch: agents without a character view are ignored.
void AvCharSetCapeVisible(uint32_t agent, uint32_t on) {
    if (IAgentView::CChar* view = AvManagerFindChar(agent)) view->ShowCape(on != 0);
}
