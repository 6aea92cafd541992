// CpsPlayer.cpp: the player composite built from an appearance word: the asset search with its substitutes,
// the skeleton model with its blit textures, the body parts chosen by the appearance, the figure's scale and
// the in-place appearance update.
#include "Vq/Composite/CpsLocal.h"

#include "Base/Rtl/Log.h"
#include "Engine/Map/CubeMap.h"
#include "Engine/Map/MapQuery.h"
#include "Vq/Char/CharData.h"
#include "Vq/Composite/CpsTex.h"
#include "Vq/Composite/Data/CpsData.h"
#include "Vq/Const/ConstAppearance.h"
#include "Vq/Const/ConstChar.h"

namespace {

// The values are the field numbers CpsAppearanceField takes, and UpdateAppearance also uses them
// as bit positions in its mask of changed fields, so a new field must stay below CPS_FIELDS to be
// compared at all.
enum : unsigned {
    CPS_FIELD_FACE = 0,
    CPS_FIELD_HAIR_COLOR = 1,
    CPS_FIELD_HAIRSTYLE = 2,
    CPS_FIELD_PROFESSION = 3,
    CPS_FIELD_RACE = 4,
    CPS_FIELD_HEIGHT = 5,
    CPS_FIELD_SEX = 6,
    CPS_FIELD_SKIN_COLOR = 7,
    CPS_FIELDS = 8,
};

// Both type tables are indexed by sex: a figure of sex 0 takes its faces from list type 11 and its
// hairstyles from 13, one of sex 1 from 10 and 12.
constexpr unsigned CPS_TYPE_FACE[CPS_SEXES] = {11, 10};
constexpr unsigned CPS_TYPE_HAIRSTYLE[CPS_SEXES] = {13, 12};
// The body parts' types and the components they feed.
constexpr unsigned CPS_BODY_TYPES[4] = {3, 5, 6, 4};
// Runs parallel to CPS_BODY_TYPES, and the two are not in the same order: type 5 feeds component
// 4, type 6 component 5 and type 4 component 6. Changing one array means changing the other.
constexpr unsigned CPS_BODY_COMPONENTS[4] = {3, 4, 5, 6};
constexpr unsigned CPS_ASSET_BODY_TYPES[4] = {3, 4, 5, 6}; // the order the asset test walks

constexpr uint32_t CPS_ENVIRONMENT_CUBE_FILE_ID = 296939;
// The index in the model's blit texture array that receives the environment cube instead of a blit
// texture.
constexpr unsigned CPS_BLIT_ENVIRONMENT = 4;

// Indexed by profession. CpsGetScale uses the value as the middle of the range that the height
// field spans.
const float s_cpsScaleBase[CHAR_PROFESSIONS] = {1.0f,  1.05f, 1.0f,  0.95f, 1.03f, 1.05f,
                                                1.05f, 1.0f,  1.03f, 1.0f,  1.0f};

void CpsLogAssets(const char* word, unsigned race, unsigned sex, unsigned profession) {
    LogMsg(LOG_PERF, "Composite: %s [race %u, sex %u, profession %u]", word, race, sex, profession);
}

// The first id of a base list, 0 when the list is empty.
uint32_t CpsFirstBase(unsigned type, unsigned race, unsigned profession) {
    // The list is read only after its count is known to be nonzero, so 0 can stand for "no such
    // part" in the callers' tests.
    unsigned count = 0;
    const uint16_t* list = CpsDataGetBaseList(type, race, profession, &count);
    return count ? list[0] : 0;
}

// Without the flag the skeletons come from list type 1, the list CreateItemModel reads too; with
// it the flag's own value is added to that 1.
unsigned CpsSkeletonType(uint32_t createFlags) {
    return 1 + (createFlags & CPS_CREATE_SKELETON_LIST_2);
}

// A colour field split into its race group and index by the appearance tables; a profession those tables do
// not know keeps the field as the index in the figure's own race.
void CpsSplitColor(bool hair, uint32_t field, unsigned race, unsigned profession, unsigned* index,
                   unsigned* group) {
    *index = field;
    *group = race;
    // Profession 0 takes this way out as well, although it is inside the profession range: field 5
    // of a race 1 figure then stays index 5 in group 1.
    if (profession < 1 || profession >= CHAR_PROFESSIONS) return;
    if (hair) {
        // When the profession has no choices the converter is not called, and index and group keep
        // the values set above.
        if (ConstCharGetHairColorChoices(profession))
            ConstCharChoiceToHairColor(field, profession, index, group);
    } else if (ConstCharGetSkinColorChoices(profession)) {
        ConstCharChoiceToSkinColor(field, profession, index, group);
    }
}

// The hair or skin colour record of the appearance; null when the tables offer none.
const ConstAppearanceColor* CpsSelectColor(bool hair, uint32_t appearance, unsigned race, unsigned sex,
                                           unsigned profession) {
    unsigned index = 0, group = 0;
    const uint32_t field = CpsAppearanceField(hair ? CPS_FIELD_HAIR_COLOR : CPS_FIELD_SKIN_COLOR, appearance);
    CpsSplitColor(hair, field, race, profession, &index, &group);
    unsigned count = 0;
    // A group outside the colour tables gives a null list here instead of a lookup, and so ends in
    // the error below.
    const ConstAppearanceColor* list = group < CONST_COLOR_RACES
                                           ? (hair ? ConstColorHairGet(group, sex, profession, &count)
                                                   : ConstColorSkinGet(group, sex, profession, &count))
                                           : nullptr;
    // An empty list has to be caught before the modulo below, which would otherwise divide by
    // zero.
    if (!list || !count) {
        LogMsg(LOG_ERROR, "CICompositePlayer: no %s colours for group %u, sex %u, profession %u",
               hair ? "hair" : "skin", group, sex, profession);
        return nullptr;
    }
    // The index is wrapped, so a field larger than the table still gives a colour: index 10 in a
    // list of 8 takes entry 2.
    return &list[index % count];
}

// The face's composite id: the face field counts through the faces of groups 0, 1 and 2.
uint32_t CpsSelectFace(uint32_t appearance, unsigned race, unsigned sex, unsigned profession) {
    // With 4 faces in group 0 and 3 in group 1, face 5 skips group 0 (5 is not below 4), falls in
    // group 1 (5 is below 7) and becomes face 1 there.
    uint32_t face = CpsAppearanceField(CPS_FIELD_FACE, appearance);
    unsigned group = race;
    if (profession >= 1 && profession < CHAR_PROFESSIONS) {
        unsigned before = 0;
        for (unsigned g = 0; g < CONST_APPEARANCE_SETS; ++g) {
            const unsigned count = ConstCharGetAppearanceCount(0, g, profession, sex);
            if (face < before + count) {
                group = g;
                face -= before;
                break;
            }
            before += count;
        }
    }
    // If no group held the face, or the profession was not looked up, the group is still the
    // figure's race and the face number is unreduced; the modulo at the end brings it into that
    // list.
    unsigned count = 0;
    const uint16_t* list = CpsDataGetBaseList(CPS_TYPE_FACE[sex], group, profession, &count);
    if (!count) {
        LogMsg(LOG_ERROR, "CICompositePlayer: no faces for group %u, sex %u, profession %u; none is shown",
               group, sex, profession);
        // The 0 reaches CpsSetComponent, which then empties the part, so the rest of the figure is
        // still built.
        return 0;
    }
    return list[face % count];
}

// Chosen like the face, but the appearance tables turn the choice into group and index in one
// step; without choices for this sex and profession, the field is the index in the figure's own
// race.
uint32_t CpsSelectHairstyle(uint32_t appearance, unsigned race, unsigned sex, unsigned profession) {
    unsigned index = CpsAppearanceField(CPS_FIELD_HAIRSTYLE, appearance), group = race;
    if (profession >= 1 && profession < CHAR_PROFESSIONS && ConstCharGetModelPartChoices(sex, profession))
        ConstCharChoiceToModelPart(index, profession, &index, &group, sex);
    unsigned count = 0;
    const uint16_t* list = CpsDataGetBaseList(CPS_TYPE_HAIRSTYLE[sex], group, profession, &count);
    if (!count) {
        LogMsg(LOG_ERROR,
               "CICompositePlayer: no hairstyles for group %u, sex %u, profession %u; none is shown", group,
               sex, profession);
        return 0;
    }
    return list[index % count];
}

// Sets component to id (0 leaves it empty); 1 when one of its textures is an interim copy.
uint32_t CpsSetComponent(CompositeComponent& component, uint32_t id, unsigned sex, unsigned resolution) {
    if (!id) {
        component.Clear();
        return 0;
    }
    uint32_t pending = 0;
    // The result does not say whether the part exists, only whether its full texture is still
    // awaited; callers turn it into the component's bit in m_pendingMask, which Update works off.
    component.Set(id, sex, resolution, &pending);
    return pending;
}

} // namespace

// The height's raw values 8 to 15 stand for -8 to -1, so 12 is returned as -4; the other fields
// are returned as unpacked.
int32_t CpsAppearanceField(unsigned field, uint32_t appearance) {
    const uint32_t value = CharDataAppearanceUnpack(field, appearance);
    // Why: the height is a signed 4-bit field.
    if (field == CPS_FIELD_HEIGHT) return value >= 8 ? (int32_t)value - 16 : (int32_t)value;
    return (int32_t)value;
}

// Height -8 gives the low end and 7 the high end, 15 steps apart. For base 1.0 and sex 0 that is
// 0.92 to 1.08, for sex 1 0.86 to 1.02. Height 0 lies at 8/15 of the range, slightly above its
// middle.
float CpsGetScale(uint32_t appearance, unsigned sex, unsigned profession) {
    ASSERT(profession < arrsize(s_cpsScaleBase));
    const float base = s_cpsScaleBase[profession];
    float low = base - 0.08f, high = base + 0.08f;
    if (sex == 1) {
        low -= 0.06f;
        high -= 0.06f;
    }
    const int32_t height = CpsAppearanceField(CPS_FIELD_HEIGHT, appearance);
    return low + (float)(height + 8) * (high - low) / 15.0f;
}

// Stops at the first asset that is missing. The constructor logs that only for the combination it
// tries first and passes false while searching for a substitute, which keeps the log to one miss
// per figure.
uint32_t CpsCheckAssets(uint32_t createFlags, unsigned race, unsigned sex, unsigned profession, bool log) {
    // The arguments must already be in range: the constructor replaces a race or profession past
    // the tables before it calls this.
    ASSERT(race < CPS_RACES);
    ASSERT(sex < CPS_SEXES);
    ASSERT(profession < CHAR_PROFESSIONS);
    const auto missing = [&](const char* word) {
        if (log) CpsLogAssets(word, race, sex, profession);
        return 0u;
    };
    const uint32_t skeleton = CpsFirstBase(CpsSkeletonType(createFlags), race, profession);
    // A record's files are grouped by sex, so sex 0 reads file 0 and sex 1 reads file
    // COMPOSITE_SEX_FILES. A record without the file for this sex counts as a missing skeleton.
    if (!skeleton || !CpsDataGetRecord(skeleton).file[sex * COMPOSITE_SEX_FILES])
        return missing("Missing skeleton");
    // Faces and hairstyles are tested in the figure's own race group, while the appearance may
    // pick another group; the selectors therefore still have to cope with an empty list.
    if (!CpsFirstBase(CPS_TYPE_FACE[sex], race, profession)) return missing("Missing face");
    if (!CpsFirstBase(CPS_TYPE_HAIRSTYLE[sex], race, profession)) return missing("Missing hair");
    unsigned count = 0;
    if (!ConstColorSkinGet(race, sex, profession, &count) || !count) return missing("Missing skin color");
    count = 0;
    if (!ConstColorHairGet(race, sex, profession, &count) || !count) return missing("Missing hair color");
    for (const unsigned type : CPS_ASSET_BODY_TYPES) {
        const uint32_t id = CpsFirstBase(type, race, profession);
        if (!id) return missing("Missing base composite");
        if (!CpsDataGetRecord(id).file[sex * COMPOSITE_SEX_FILES]) return missing("Missing base geometry");
    }
    return 1;
}

// Used for whole figures and for the item previews. It returns a model even when the skeleton
// fails, and it keeps no reference to the textures it creates.
HModel CpsCreateSkeletonModel(uint32_t skeletonFileId, uint32_t resolution, const MathVec3* position,
                              uint32_t modelFlags) {
    // Slots that are not filled below stay null, which the closing loop at the end relies on.
    HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {};
    blits[CPS_TEX_BLIT_ARMOR] =
        CpsTexCreateBlitTexture(CPS_TEX_BLIT_ARMOR, resolution, GR_TEXTURE_ENABLE_MODIFICATION);
    // With this flag the emblem and skin slots stay empty; CreateItemModel asks for that, as it
    // shows a single item without a body.
    if (!(modelFlags & MODEL_CREATE_BLITS_ONLY)) {
        blits[CPS_TEX_BLIT_EMBLEM] =
            CpsTexCreateBlitTexture(CPS_TEX_BLIT_EMBLEM, resolution, GR_TEXTURE_ENABLE_MODIFICATION);
        blits[CPS_TEX_BLIT_SKIN] =
            CpsTexCreateBlitTexture(CPS_TEX_BLIT_SKIN, resolution, GR_TEXTURE_ENABLE_MODIFICATION);
    }
    // The environment reflected by the figure: the map's, or without one the fallback cube file.
    HGrTextureCube cube = MapGetGlobalCubeMap(CUBE_MAP_KIND_GLOBAL);
    if (!cube) {
        wchar cubePath[FILE_ID_MAX_PATH];
        CpsFilePath(CPS_ENVIRONMENT_CUBE_FILE_ID, cubePath);
        cube = GrTextureCubeCreateFromFile(cubePath, 0);
    }
    // Why a cast: the model engine keeps cube textures in its texture slots as plain texture handles.
    blits[CPS_BLIT_ENVIRONMENT] = HandleCast<HGrTexture>(cube);
    wchar path[FILE_ID_MAX_PATH];
    CpsFilePath(skeletonFileId, path);
    HModel model = ModelCreateFromSkeleton(path, position, modelFlags, blits);
    if (!model) {
        // Why: the figure goes on as the empty model rather than ending the client.
        LogMsg(LOG_ERROR, "CpsCreateSkeletonModel: skeleton %u gave no model; the empty model stands in",
               skeletonFileId);
        model = ModelCreateSimple(u"", position);
    }
    // Runs for the skeleton model and the empty one alike, and releases the cube too, because it
    // was put in the same array.
    for (HGrTexture texture : blits) HandleCloseIfValid(texture);
    return model;
}

// ---- Construction -----------------------------------------------------------------------------------------

CICompositePlayer::CICompositePlayer(uint32_t createFlags, uint32_t resolution, uint32_t appearance,
                                     const MathVec3* position, float* scale) {
    // 1.
    m_appearance = appearance;
    // The creation flags are kept because AcceptLinkModel consults them later, and the resolution
    // because every later part and blit must use the one the model's textures were made with.
    m_createFlags = createFlags;
    m_resolution = resolution;
    // The array has no initial value of its own. 0xFF makes GetItemClassFlags return 0 until an
    // Update has recorded where an item's geometry stands.
    for (uint8_t& index : m_componentClassIndex) index = 0xFF;
    unsigned race = CpsAppearanceField(CPS_FIELD_RACE, appearance);
    unsigned sex = CpsAppearanceField(CPS_FIELD_SEX, appearance);
    unsigned profession = CpsAppearanceField(CPS_FIELD_PROFESSION, appearance);

    // 2. The asset search. Why: race and profession come from the servers; values past the tables count
    // as missing assets and are substituted like them.
    bool found = false;
    if (race >= CPS_RACES || profession >= CHAR_PROFESSIONS) {
        LogMsg(LOG_ERROR, "CICompositePlayer: appearance 0x%08x names race %u, profession %u; substituting",
               appearance, race, profession);
        race = race < CPS_RACES ? race : 0;
        profession = profession < CHAR_PROFESSIONS ? profession : 0;
        found = CpsCheckAssets(createFlags, race, sex, profession, true);
        if (found) CpsLogAssets("Substituting", race, sex, profession);
    } else {
        found = CpsCheckAssets(createFlags, race, sex, profession, true);
    }
    // The start is taken after the range correction. A race of 7 kept here would never be met
    // again by the modulo steps, and the search would not end.
    const unsigned race0 = race, sex0 = sex, profession0 = profession;
    // Race turns fastest, then sex, then profession. From race 1, sex 0, profession 2 the next
    // tries are races 2 and 0, then sex 1 with races 1, 2 and 0, then profession 3 with sex 0 and
    // race 1. Returning to the first profession means every combination has failed.
    while (!found) {
        race = (race + 1) % CPS_RACES;
        if (race == race0) {
            sex ^= 1;
            if (sex == sex0) {
                profession = (profession + 1) % CHAR_PROFESSIONS;
                if (profession == profession0) break;
            }
        }
        found = CpsCheckAssets(createFlags, race, sex, profession, false);
        if (found) CpsLogAssets("Substituting", race, sex, profession);
    }
    // These may differ from the fields in m_appearance, which keeps the word as given. All later
    // part, colour and scale choices use these members, while UpdateAppearance compares word with
    // word.
    m_race = race;
    m_sex = sex;
    m_profession = profession;

    if (!found) {
        // Why: without any asset the figure is the model engine's empty model rather than the end of the
        // client.
        LogMsg(LOG_ERROR, "CICompositePlayer: Failed to find any composite assets; the figure is empty");
        // SetItem, SetEmblem, Update and UpdateAppearance test this flag and leave the empty model
        // alone.
        m_noAssets = true;
        m_model = ModelCreateSimple(u"", position);
        if (scale) *scale = 1.0f;
        return;
    }

    // 3. The skeleton.
    const uint32_t skeleton = CpsFirstBase(CpsSkeletonType(createFlags), race, profession);
    // Needs no test for a missing record or file, since CpsCheckAssets has just passed for the
    // same flags, race, sex and profession.
    const uint32_t skeletonFile = CpsDataGetRecord(skeleton).file[sex * COMPOSITE_SEX_FILES];
    m_model = CpsCreateSkeletonModel(skeletonFile, resolution, position,
                                     (createFlags & CPS_CREATE_UI) ? 0x110 : 0x100);

    // 4.
    const float figureScale = CpsGetScale(appearance, sex, profession);
    ModelSetScale(m_model, figureScale);
    if (scale) *scale = figureScale;

    // 5. and 6.
    SetBaseComponents(appearance);
    // The dirty masks start with all bits set, so the first Update merges and draws every part;
    // queued only now, when the parts are in place.
    Queue();
}

// Fills component 0 (face), 2 (hair) and 3 to 6 (body). Component 1 gets no base part, and 7 stays
// empty until SetEmblem.
void CICompositePlayer::SetBaseComponents(uint32_t appearance) {
    const ConstAppearanceColor* hair = CpsSelectColor(true, appearance, m_race, m_sex, m_profession);
    const ConstAppearanceColor* skin = CpsSelectColor(false, appearance, m_race, m_sex, m_profession);
    // Records an awaited texture in the pending mask and tells the caller whether there is a part
    // to colour.
    const auto set = [&](unsigned component, uint32_t id) {
        if (CpsSetComponent(m_componentBase[component], id, m_sex, m_resolution))
            m_pendingMask |= 1u << component;
        return id != 0;
    };
    if (set(0, CpsSelectFace(appearance, m_race, m_sex, m_profession))) {
        // Skin goes into adjustment B and hair into A. The face takes both, the hairstyle only A
        // and the body parts only B; a colour that was not found is left out.
        if (skin) m_componentBase[0].SetAdjustB(*skin);
        if (hair) m_componentBase[0].SetAdjustA(*hair);
    }
    if (set(2, CpsSelectHairstyle(appearance, m_race, m_sex, m_profession)) && hair)
        m_componentBase[2].SetAdjustA(*hair);
    for (unsigned i = 0; i < 4; ++i) {
        if (set(CPS_BODY_COMPONENTS[i], CpsFirstBase(CPS_BODY_TYPES[i], m_race, m_profession)) && skin)
            m_componentBase[CPS_BODY_COMPONENTS[i]].SetAdjustB(*skin);
    }
}

CICompositePlayer::~CICompositePlayer() {
    for (unsigned i = COMPOSITE_COMPONENTS; i-- > 0;) m_componentItem[i].Clear();
    for (unsigned i = COMPOSITE_COMPONENTS; i-- > 0;) m_componentBase[i].Clear();
}

// With the flag set a link model is refused until it has loaded; otherwise it is accepted at once.
uint32_t CICompositePlayer::AcceptLinkModel(HModel model) {
    return (m_createFlags & CPS_CREATE_LOADED_LINKS) ? ModelIsLoaded(model) : 1;
}

// ---- The appearance update ------------------------------------------------------------------------------

uint32_t CICompositePlayer::UpdateAppearance(uint32_t appearance, float* scale) {
    // 1.
    if (scale) *scale = ModelGetScale(m_model);
    // One bit per differing field: a new face and hair colour give 0x3. The scale was reported
    // above already, so the early returns leave *scale filled too.
    unsigned changed = 0;
    for (unsigned field = 0; field < CPS_FIELDS; ++field)
        if (CpsAppearanceField(field, appearance) != CpsAppearanceField(field, m_appearance))
            changed |= 1u << field;

    // 2.
    if (!changed) return 1;
    // Nothing has been modified at this point, so after a 0 the figure still shows its old
    // appearance and m_appearance still matches it.
    if (changed & (1u << CPS_FIELD_PROFESSION | 1u << CPS_FIELD_RACE | 1u << CPS_FIELD_SEX)) return 0;
    if (m_noAssets) {
        // The word is still stored, for GetSummary and the next comparison, though there is
        // nothing to redraw.
        m_appearance = appearance;
        return 1;
    }

    // 3.
    const float figureScale = CpsGetScale(appearance, m_sex, m_profession);
    if (changed & (1u << CPS_FIELD_HEIGHT)) ModelSetScale(m_model, figureScale);
    if (scale) *scale = figureScale;

    const ConstAppearanceColor* hair = CpsSelectColor(true, appearance, m_race, m_sex, m_profession);
    const ConstAppearanceColor* skin = CpsSelectColor(false, appearance, m_race, m_sex, m_profession);

    // 4.
    if (changed & (1u << CPS_FIELD_SKIN_COLOR)) {
        // These are the parts that SetBaseComponents gives a skin colour; empty ones are passed
        // over.
        for (const unsigned component : {0u, 3u, 4u, 5u, 6u})
            if (skin && m_componentBase[component].m_id) m_componentBase[component].SetAdjustB(*skin);
        // Marks all components, not just the skin ones, so Update draws each shown base part again
        // and its item after it.
        m_textureDirty = 0xFFFF;
    }
    // 5.
    if (changed & (1u << CPS_FIELD_FACE | 1u << CPS_FIELD_HAIR_COLOR | 1u << CPS_FIELD_SKIN_COLOR)) {
        // Why: an interim texture is tracked like at construction, so that it is swapped once its full
        // file arrives.
        if (CpsSetComponent(m_componentBase[0], CpsSelectFace(appearance, m_race, m_sex, m_profession), m_sex,
                            m_resolution))
            m_pendingMask |= 0x1;
        // The face was set again above, so both colours are given to it again, even if just one of
        // them changed.
        if (m_componentBase[0].m_id) {
            if (hair) m_componentBase[0].SetAdjustA(*hair);
            if (skin) m_componentBase[0].SetAdjustB(*skin);
        }
        m_textureDirty |= 0x1;
        // A new colour leaves the face's id as it was, so only the texture is redrawn; a new face
        // needs the geometry merged again as well.
        if (changed & (1u << CPS_FIELD_FACE)) m_geometryDirty |= 0x1;
    }
    // 6.
    if (changed & (1u << CPS_FIELD_HAIR_COLOR | 1u << CPS_FIELD_HAIRSTYLE)) {
        if (CpsSetComponent(m_componentBase[2], CpsSelectHairstyle(appearance, m_race, m_sex, m_profession),
                            m_sex, m_resolution))
            m_pendingMask |= 0x4;
        // Either the colour or the hairstyle may be missing, and the part is then left without the
        // adjustment.
        if (hair && m_componentBase[2].m_id) m_componentBase[2].SetAdjustA(*hair);
        m_textureDirty |= 0x4;
        if (changed & (1u << CPS_FIELD_HAIRSTYLE)) m_geometryDirty |= 0x4;
    }
    // 7.
    if (m_textureDirty) Queue();
    // From here on the new word is what the next call compares with. A height change alone marks
    // nothing dirty, because ModelSetScale has already applied it.
    m_appearance = appearance;
    return 1;
}
