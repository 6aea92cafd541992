// AvCharEquip.cpp: a character view's model and what it wears: building the figure (a player's composite
// from the agent's character record or its class record, a creature composite of the class, else the class's
// model file) with its animation set, detail and map marker, the portrait copy, transforming into a creature
// and back, the held items' weapon kind and sound class, the override and stowed models of the status bits,
// capes, team colours and glows.
#include "Vq/AgentView/AvChar.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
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

// Builds, swaps and dresses the model a character view shows. BuildModel makes the view's own
// figure with its animation set, Transform puts a creature composite and a second set in front of
// it, and EndTransform drops these and returns to the own figure. Held items pass through
// SetWeapons, which derives their types, weapon kind and sound, and then reach the composites
// through SetSlot, unless a status bit empties the hand and links another model instead.
// m_mainItem and m_offItem keep the real items meanwhile, so the status steps can be run again
// from them after each change.
constexpr float EQUIP_SCALE_MIN = 0.05f, EQUIP_SCALE_MAX = 20;
constexpr uint32_t EQUIP_CLASS_FLAG_SPECIAL_IDLE = 0x200;
constexpr uint32_t EQUIP_LINK_FLAGS = AV_ATTACH_REUSE | AV_ATTACH_NOT_LOADED;
constexpr uint32_t EQUIP_LINK_MAIN_OVERRIDE = 9;
constexpr uint32_t EQUIP_HIT_FLASH = 0x2000;
constexpr unsigned EQUIP_RENDER_MODE_HIT_FLASH = 8;
constexpr unsigned EQUIP_PROP_SOUND = 587, EQUIP_PROP_KIND = 598;
// Lies outside the 0 and 1 that WantedCompositeQuality returns, so BuildModel can tell a quality
// that was not yet chosen from a chosen one.
constexpr uint32_t EQUIP_QUALITY_UNCHOSEN = 2;
constexpr uint32_t EQUIP_PREF_FULL_DETAIL = 82; // the flag preference that forces full composite detail
constexpr uint32_t EQUIP_CREATE_UI = 0x2;    // composite creation flags of the own figure and the interface's
constexpr unsigned EQUIP_PART_LINKED = 2;    // the agent part entry that is linked as a model of its own
constexpr uint32_t EQUIP_DYE_BYTE_NONE = 43; // the dye byte of a part id without one
constexpr uint32_t EQUIP_MISSION_TYPE_MARKER_A = 3, EQUIP_MISSION_TYPE_MARKER_B = 19;
constexpr uint32_t EQUIP_MAP_MARKER_FILE = 14930;
constexpr uint32_t EQUIP_PREVIEW_SEQUENCE = 0x8985FC38;

// The tick of the last change of a player figure's detail, of any character view (since AvStartup).
uint32_t s_qualityChangeMs = 0;
// Says whether s_qualityChangeMs holds a real tick. Without it a first change at tick 0 would look
// as if one had already been made on that tick.
bool s_qualityChanged = false;

// Why a bad scale is not an assertion: it comes from model content or a class the server names.
float CheckedScale(float scale, uint32_t agentId) {
    // Both bounds are exclusive, and a NaN fails both comparisons, so it also ends as scale 1.
    if (scale > EQUIP_SCALE_MIN && scale < EQUIP_SCALE_MAX) return scale;
    LogMsg(LOG_ERROR, "CChar::BuildModel: (AgentId=%u) composite scale %g outside 0.05..20, using 1", agentId,
           (double)scale);
    return 1;
}

// The four bytes of an ARGB colour as fractions of 255 (the material parameter's floats as bits).
void ColourParam(uint32_t r, uint32_t g, uint32_t b, float alpha, uint32_t (&param)[4]) {
    // The alpha comes in as a fraction already and is not divided; a colour byte of 128 becomes
    // about 0.502. The floats are copied bit for bit, since the parameter words are integers.
    const float values[4] = {r / 255.0f, g / 255.0f, b / 255.0f, alpha};
    for (unsigned i = 0; i < 4; ++i) std::memcpy(&param[i], &values[i], 4);
}

} // namespace

// ---- Building

void CChar::BuildModel() {
    DetachObjectsExcept(true, AV_LINK_KEEP_REBUILD);
    // A quality is chosen here only once. Later builds use the stored value, so whoever wants
    // another quality must store it before calling.
    if (m_compositeQuality == EQUIP_QUALITY_UNCHOSEN) m_compositeQuality = WantedCompositeQuality();
    // The pointers are nulled as soon as their objects are released, because the method can return
    // early without a model and must not leave a released set or a closed composite behind.
    if (m_animSet) AvCharAnimRelease(m_animSet);
    m_animSet = nullptr;
    if (m_composite) HandleClose(m_composite);
    m_composite = nullptr;
    HModel model = nullptr;
    float scale = 1;
    const bool own = (m_viewFlags & AV_CHAR_OWN) != 0;
    const uint32_t createFlags = own ? EQUIP_CREATE_UI : 0;
    uint32_t parts[AV_AGENT_PARTS], seconds[AV_AGENT_PARTS];
    // The two arrays are read only after a nonzero answer. With zero, a player is built from the
    // class's appearance and anything else as a creature of its class.
    if (const uint32_t appearance = AvModCpsGetAgentParts(m_agentId, parts, seconds)) {
        m_composite =
            AvModCpsCreatePlayer(createFlags, m_compositeQuality, appearance, &m_position, &model, &scale);
        for (unsigned entry = 0; entry < AV_AGENT_PARTS && m_composite; ++entry)
            if (parts[entry]) AddAgentPart(model, entry, parts[entry], seconds[entry]);
    } else if (m_playerId) {
        const uint32_t appearance = AvModCharClassGetData(m_classId)[CHAR_DATA_APPEARANCE];
        m_composite =
            AvModCpsCreatePlayer(createFlags, m_compositeQuality, appearance, &m_position, &model, &scale);
    } else {
        m_composite = AvModCpsCreateMonster(m_agentId, m_classId, &m_position, &model, &scale);
    }
    // Without the composite models the class's model file stands for the figure.
    if (!m_composite) {
        // The create call may have given a model although it gave no composite; its handle is
        // closed before the variable is used for the class's file.
        if (model) HandleClose(model);
        model = nullptr;
        const uint32_t fileId = AvModCharClassGetData(m_classId)[CHAR_DATA_MODEL];
        if (fileId) {
            wchar path[FILE_ID_PATH_CHARS];
            FileIdToPath(fileId, path);
            model = ModelCreate(path, &m_position, 0, nullptr);
        }
    }
    if (!model) {
        // With no model at all the shown one is released, m_animSet stays null and
        // m_compositeScale keeps its former value.
        if (m_model) ReleaseModel();
        return;
    }
    // While transformed, the creature stays on show: the new composite, set and scale are only
    // stored, and EndTransform takes them up later. The marker and the scale call below are
    // skipped for the same reason.
    if (!m_transformClassId) SetModel(model);
    m_animSet = AvCharAnimGet(model, (GetClassFlags() & EQUIP_CLASS_FLAG_SPECIAL_IDLE) != 0);
    if (!m_transformClassId) AttachMapMarker();
    if (own && m_composite) AvModCpsSetControlled(m_composite);
    m_compositeScale = CheckedScale(scale, m_agentId);
    if (!m_transformClassId) SetScale(m_compositeScale, true);
    // Closes the local handle that the create call returned; Transform and EndTransform treat
    // theirs the same way after SetModel.
    HandleClose(model);
}

// Returns 0 for full detail and 1 for reduced. One reason is enough for 0: the own figure, a map
// of type MISSION_MAP_GAME or the preference.
uint32_t CChar::WantedCompositeQuality() const {
    const bool full = (m_viewFlags & AV_CHAR_OWN) || AvModMissionGetMap() == MISSION_MAP_GAME ||
                      AvModPrefGetFlag(EQUIP_PREF_FULL_DETAIL);
    return full ? 0 : 1;
}

// The low 16 bits of the packed word are the part id and the bits above them the dye byte. A word
// such as 0x00050000 is not zero, yet names no part, and is logged and left off.
void CChar::AddAgentPart(HModel model, unsigned entry, uint32_t packed, uint32_t second) {
    const uint32_t compositeId = packed & 0xFFFF;
    if (!compositeId) {
        // Why: the part ids come with the server's agent record; a kind without a part names nothing.
        LogMsg(LOG_ERROR,
               "CChar::BuildModel: (AgentId=%u) part %u names kind %u without a composite; left off",
               m_agentId, entry, packed >> 16);
        return;
    }
    // 0x00050123 gives part 0x123 with dye byte 5, while 0x0123 has nothing above bit 15 and gets
    // 43. A dye byte of 0 can therefore not be told from a missing one.
    const uint32_t dyeByte = packed < 0x10000 ? EQUIP_DYE_BYTE_NONE : packed >> 16;
    if (entry == EQUIP_PART_LINKED && model) {
        // The part of this entry is a model of its own, linked at the point its file names once it is
        // loaded; until then the figure wears it as an item.
        if (const uint32_t file = AvModCpsGetItemGeometry(m_composite, compositeId)) {
            wchar path[FILE_ID_PATH_CHARS];
            FileIdToPath(file, path);
            const MathVec3 origin = {0, 0, 0};
            HModel part = ModelCreate(path, &origin, 0, nullptr);
            const bool linked = part && ModelIsLoaded(part);
            // The link point is read from the part's own file, which is why the part must be
            // loaded first. The local handle is closed whether or not the link was made, and an
            // unlinked part falls through to AvModCpsSetItem.
            if (linked) ModelLink(model, ModelGetFileValue(part), part, 0);
            if (part) HandleClose(part);
            if (linked) return;
        }
    }
    AvModCpsSetItem(m_composite, compositeId, second, dyeByte);
}

void CChar::AttachMapMarker() {
    // Only players get a marker, and only in mission types 3 and 19; for others the call does
    // nothing, so the callers need no test of their own.
    if (!m_playerId) return;
    const uint32_t type = AvModMissionGetType();
    if (type != EQUIP_MISSION_TYPE_MARKER_A && type != EQUIP_MISSION_TYPE_MARKER_B) return;
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(EQUIP_MAP_MARKER_FILE, path);
    AttachObject(AV_LINK_MAP_MARKER, 0, path, 1, EQUIP_LINK_FLAGS);
}

void CChar::UpdateCompositeQuality() {
    if (!m_playerId || !m_composite) return;
    // Why one view a tick: a rebuild costs a whole figure, and a map change asks it of every player.
    const uint32_t now = TimeGetMs();
    // If two views ask at tick 5000, the first one rebuilds and the second returns here unchanged;
    // it still differs from the wanted quality, so a call on a later tick can serve it.
    if (s_qualityChanged && now == s_qualityChangeMs) return;
    const uint32_t wanted = WantedCompositeQuality();
    if (wanted == m_compositeQuality) return;
    // The tick is noted only once a change is certain, so views that already have the wanted
    // quality do not use up the turn of the others.
    s_qualityChangeMs = now;
    s_qualityChanged = true;
    // Must be stored before the rebuild, as BuildModel works from m_compositeQuality and does not
    // ask for the wanted value again.
    m_compositeQuality = wanted;
    RebuildModel();
}

void CChar::RebuildModel() {
    uint32_t items[AV_EQUIP_SLOTS];
    // The slots are read before BuildModel, which closes the composite that holds them.
    for (unsigned slot = 0; slot < AV_EQUIP_SLOTS; ++slot)
        items[slot] = AvModCpsGetSlotItem(m_composite, slot);
    BuildModel();
    for (unsigned slot = 0; slot < AV_EQUIP_SLOTS; ++slot)
        if (items[slot]) AvModCpsSetSlotItem(m_composite, slot, items[slot]);
    // The emblem was set on the old composite, so the new one has to be given it again.
    RefreshCape();
    PlayAnimation(6);
}

// Gives back both animation sets and both composites and nulls them, so a second call finds
// nothing to release. m_model is not touched here.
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
    // m_composite, m_animSet and m_compositeScale are left alone throughout, because EndTransform
    // goes back to them.
    m_transformClassId = classId;
    DetachObjectsExcept(true, AV_LINK_KEEP_REBUILD);
    // A transform may follow another without EndTransform between them; the earlier creature's set
    // and composite are released here.
    if (m_animSetOverride) AvCharAnimRelease(m_animSetOverride);
    m_animSetOverride = nullptr;
    if (m_transformComposite) HandleClose(m_transformComposite);
    m_transformComposite = nullptr;
    if (m_viewFlags & EQUIP_HIT_FLASH) {
        // The bit and the render mode go together, and before SetModel, while m_model is still the
        // model that carries the flash.
        m_viewFlags &= ~EQUIP_HIT_FLASH;
        if (m_model) ModelRemoveRenderMode(m_model, EQUIP_RENDER_MODE_HIT_FLASH);
    }
    HModel model = nullptr;
    float scale = 1;
    m_transformComposite = AvModCpsCreateMonster(m_agentId, classId, &m_position, &model, &scale);
    // Without a creature model the view keeps showing the model it had, m_animSetOverride stays
    // null and the idle animation is played below.
    if (model) {
        SetModel(model);
        m_animSetOverride = AvCharAnimGet(model, (GetClassFlags() & EQUIP_CLASS_FLAG_SPECIAL_IDLE) != 0);
        SetScale(CheckedScale(scale, m_agentId), true);
        HandleClose(model);
    }
    // The new composite has not seen the held items yet. They are put in before the status steps,
    // which may then empty a hand again.
    AvModCpsSetSlotItem(m_transformComposite, 0, m_mainItem);
    AvModCpsSetSlotItem(m_transformComposite, 1, m_offItem);
    uint32_t id = 0;
    unsigned index = 0;
    // Animation 15 is looked for only in the creature's own set, for the current weapon kind. If
    // the set lacks it, the view goes straight to its idle animation.
    if (m_animSetOverride && AvCharAnimFind(m_animSetOverride, m_weaponKind, 15, &id, &index))
        SetAnimation(15, id, (int)index, AV_ANIM_NATURAL);
    else
        PlayAnimation(ChooseIdleAnimation());
    // The linked objects were detached at the start, so the status models are hung on again. The
    // second call gives way by itself when an override status is set.
    ApplyStatusEquipment();
    ApplyStowedWeapon();
}

void CChar::EndTransform() {
    DetachObjectsExcept(true, AV_LINK_KEEP_REBUILD);
    if (m_animSetOverride) AvCharAnimRelease(m_animSetOverride);
    m_animSetOverride = nullptr;
    if (m_transformComposite) HandleClose(m_transformComposite);
    m_transformComposite = nullptr;
    // Has to be zero before BuildModel may run below, which otherwise would neither show its model
    // nor attach the marker or set the scale.
    m_transformClassId = 0;
    // Without the composite models the view's own model is built again from the class record.
    if (HModel model = AvModCpsGetModel(m_composite)) {
        SetModel(model);
        HandleClose(model);
        AttachMapMarker();
        // The scale kept from the last build replaces the creature's. The other branch needs no
        // such call, since BuildModel sets marker and scale itself.
        SetScale(m_compositeScale, true);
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
    // An item whose type is not known is kept as 0, so a nonzero m_mainItem or m_offItem means
    // that its type was found.
    m_mainItem = mainType != AV_ITEM_TYPE_NONE ? mainItem : 0;
    m_offItem = offType != AV_ITEM_TYPE_NONE ? offItem : 0;
    // Only main item types 22 and 26 look up a sound class from the item's property; for the
    // others the choice gets 0.
    const uint32_t sound = (mainType == 22 || mainType == 26)
                               ? AvSoundClassOfItemType(AvModItemGetProperty(mainItem, EQUIP_PROP_SOUND))
                               : 0;
    const AvWeaponChoice choice =
        AvCharWeaponChoice(mainType, offType, AvModItemGetProperty(mainItem, EQUIP_PROP_KIND), sound);
    const uint8_t before = m_weaponKind;
    m_weaponKind = choice.kind;
    m_weaponSound = choice.sound;
    // Sequences are looked up by weapon kind, so a resting figure has to start its rest animation
    // again when the kind changes. Animations other than 2 and 3 are left to run on.
    if (before != m_weaponKind && (m_animation == 2 || m_animation == 3)) PlayRestAnimation();
}

// Changes only what is shown. The creature composite takes just the two hands, and m_mainItem and
// m_offItem keep their values, which is how a hand can be emptied for a status and filled again
// afterwards.
void CChar::SetSlot(unsigned slot, uint32_t item) {
    AvModCpsSetSlotItem(m_composite, slot, item);
    if (slot < 2) AvModCpsSetSlotItem(m_transformComposite, slot, item);
}

void CChar::Equip(unsigned slot, uint32_t item) {
    if (slot >= AV_EQUIP_SLOTS || AvModItemGetType(item) == AV_ITEM_TYPE_NONE) {
        LogMsg(LOG_ERROR, "CChar::Equip: (AgentId=%d) equipped unreported item #%d in slot %u",
               (int)m_agentId, (int)item, slot);
        return;
    }
    const uint32_t status = m_dataVisible.status;
    if (slot < 2) {
        // The items are recorded before the status is looked at, because the status steps read
        // m_mainItem, m_offItem and their types. The other hand is passed on as it is.
        SetWeapons(slot == 0 ? item : m_mainItem, slot == 1 ? item : m_offItem);
        if (status & AV_STATUS_OVERRIDES) {
            ApplyStatusEquipment();
            return;
        }
        // Stowing concerns the main hand alone: with this status an item for slot 1 still goes
        // straight to SetSlot.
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
        // ApplyStatusEquipment can return before it touches the slots, for instance when both
        // hands are now empty, so an empty hand is cleared here.
        if (!(slot == 0 ? m_mainItem : m_offItem)) SetSlot(slot, 0);
    } else if (slot == 0 && (status & AV_STATUS_STOWED)) {
        ApplyStowedWeapon();
        // ApplyStowedWeapon returns early without a main item, so the slot has to be emptied here
        // as well.
        if (!m_mainItem) SetSlot(0, 0);
    } else {
        SetSlot(slot, 0);
    }
}

// ---- Status overrides

void CChar::ApplyStatusEquipment() {
    // The old links go before any of the returns below, so models of a status that has ended do
    // not stay on the figure.
    for (uint32_t type = AV_LINK_OVERRIDE_A; type <= AV_LINK_OVERRIDE_D; ++type) DetachObject(type, 0);
    const uint32_t status = m_dataVisible.status;
    // Bits 16 to 23 of the status: 0x00050000 gives 5, the one kind that is shown even with both
    // hands empty.
    const uint32_t kind = (status >> 16) & 0xFF;
    if (!m_mainItem && !m_offItem && kind != 5) return;
    if (m_mainItemType == 6 || !(status & AV_STATUS_OVERRIDES)) {
        SetSlot(0, m_mainItem);
        SetSlot(1, m_offItem);
        // Works out the weapon kind from the real items again, since an earlier override may have
        // written its own kind into m_weaponKind.
        SetWeapons(m_mainItem, m_offItem);
        return;
    }
    const AvStatusOverride plan = AvCharStatusOverride(status, m_mainItemType);
    if (!plan.applies) return;
    wchar path[FILE_ID_PATH_CHARS];
    // CONST_AV_CONTENTS leaves this hand as it is. With another content the hand is emptied even
    // if no file is found, and then nothing is linked.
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
    // Only the kind is replaced; items and types stay, so SetWeapons can restore it when the
    // status ends.
    if (plan.kind != AV_WEAPON_KINDS) {
        m_weaponKind = plan.kind;
        if (m_animation == 2 || m_animation == 3) PlayRestAnimation();
    }
}

void CChar::ApplyStowedWeapon() {
    const uint32_t status = m_dataVisible.status;
    // Overrides come first. Returning before the loop matters, because the loop would detach the
    // models ApplyStatusEquipment has just linked.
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
    // An item type without a stowed model leaves the hand empty and links nothing.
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
        const uint32_t* cape = shows ? AvModGuildGetCape(m_dataVisible.guild) : nullptr;
        AvModCpsSetEmblem(m_composite, cape, shows && teamColours ? team : 0);
    } else if (teamColours && m_model) {
        m_viewFlags |= AV_CHAR_TEAM_COLOUR;
        // The word's bytes in memory order, as the glow's colour is handed over.
        const uint32_t argb = ConstColorGetArgb(team);
        uint32_t param[4];
        // The lowest byte goes first: 0xFF204080 gives about 0.502, 0.251, 0.125 and an alpha of
        // 1.
        ColourParam(argb & 0xFF, (argb >> 8) & 0xFF, (argb >> 16) & 0xFF, ((argb >> 24) & 0xFF) / 255.0f,
                    param);
        ModelAddRenderMode(m_model, AV_RENDER_MODE_COLOUR);
        ModelSetMaterialParam(m_model, 0, param);
    } else {
        m_viewFlags &= ~AV_CHAR_TEAM_COLOUR;
        // A glow uses the same render mode, so the mode stays on while AV_CHAR_GLOW is set.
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
    // The bits are set even without a model, and AV_CHAR_GLOW then keeps RefreshCape from removing
    // the colour mode.
    m_viewFlags |= AV_CHAR_TEAM_COLOUR | AV_CHAR_GLOW;
    if (!m_model) return;
    // Bytes 4, 5 and 6 of the glow's record: its colour word's low three bytes in memory order.
    const uint32_t colour = ConstGlowGetData(glow)->colour;
    uint32_t param[4];
    ColourParam(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF, 1, param);
    ModelSetMaterialParam(m_model, 0, param);
    ModelAddRenderMode(m_model, AV_RENDER_MODE_COLOUR);
}

void CChar::MakePreviewModel(HModel* model, HHandle* composite) const {
    *model = nullptr;
    *composite = nullptr;
    // A transformed agent is previewed as the creature, for players too. Both handles are passed
    // out open, so the caller has to close them.
    const uint32_t classId = m_transformClassId ? m_transformClassId : m_classId;
    float scale = 1;
    if (m_playerId && !m_transformClassId) {
        // A portrait of the interface: its figure flags and full textures.
        const uint32_t appearance = AvModCharClassGetData(classId)[CHAR_DATA_APPEARANCE];
        *composite = AvModCpsCreatePlayer(EQUIP_CREATE_UI, 0, appearance, &m_position, model, &scale);
        // The class's appearance gives the bare figure; what it wears is copied slot by slot from
        // the view's own composite.
        for (unsigned slot = 0; slot < AV_EQUIP_SLOTS && *composite; ++slot)
            if (const uint32_t item = AvModCpsGetSlotItem(m_composite, slot))
                AvModCpsSetSlotItem(*composite, slot, item);
    } else {
        *composite = AvModCpsCreateMonster(m_agentId, classId, &m_position, model, &scale);
    }
    if (*model) ModelPlaySequence(*model, EQUIP_PREVIEW_SEQUENCE, 0);
}

uint32_t CChar::GetArmourSound(unsigned slot) const {
    // For a player the sound depends on the item in the slot. For anything else the model file's
    // flags decide, the slot does not matter, and no model counts as flags 0.
    if (m_playerId && m_composite) return AvCharArmourSoundBits(AvModCpsGetItemClassFlags(m_composite, slot));
    return AvCharArmourSoundBits(m_model ? ModelGetFileFlags(m_model) : 0);
}

} // namespace IAgentView

void AvCharResetQualityTick() {
    // Clearing the mark is enough, since UpdateCompositeQuality looks at the stored tick only
    // while the mark is set.
    IAgentView::s_qualityChanged = false;
}

void AvCharGetPreviewModels(uint32_t agent, HModel* model, HHandle* composite) {
    *model = nullptr;
    *composite = nullptr;
    if (const IAgentView::CChar* view = AvManagerFindChar(agent)) view->MakePreviewModel(model, composite);
}

// The API's cape switch: agents without a character view are ignored.
void AvCharSetCapeVisible(uint32_t agent, uint32_t on) {
    if (IAgentView::CChar* view = AvManagerFindChar(agent)) view->ShowCape(on != 0);
}
