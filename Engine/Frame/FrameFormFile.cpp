// FrameFormFile.cpp: the reader of form files: text profiles with one section per form, read as outside
// input (numbers kept within their 16 bits, colliding names and keys logged and left out).
#include "Engine/Frame/FrameFormLocal.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/Profile.h"

#include <algorithm>

namespace {

constexpr uint32_t HORIZONTAL_ANCHORS = FRAME_FORM_LEFT | FRAME_FORM_RIGHT;
constexpr uint32_t VERTICAL_ANCHORS = FRAME_FORM_TOP | FRAME_FORM_BOTTOM;
const wchar DEF_SIZE[] = u"DefSize";
const wchar SCALE_MODE[] = u"ScaleMode";

// A number of a form file kept within the 16 bits it is stored in.
int32_t Limit(int32_t value, int32_t low, int32_t high, const wchar* form, const wchar* key) {
    if (value >= low && value <= high) return value;
    const int32_t limited = value < low ? low : high;
    LogMsg(LOG_ERROR, u"Frame: Value %d of '%s' in form '%s' does not fit in 16 bits; %d is used.", value,
           key, form, limited);
    return limited;
}

int16_t ReadSigned(HProfile profile, const wchar* form, const wchar* key, unsigned index) {
    return (int16_t)Limit(ProfileGetInt(profile, form, key, 0, index), -0x8000, 0x7FFF, form, key);
}

uint16_t ReadUnsigned(HProfile profile, const wchar* form, const wchar* key, unsigned index) {
    const uint32_t value = ProfileGetUnsigned(profile, form, key, 0, index);
    // Why: a huge unsigned value must not turn negative on its way to the check.
    const int32_t asSigned = value > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)value;
    return (uint16_t)Limit(asSigned, 0, 0xFFFF, form, key);
}

// The flag letters, in the order of their bits (FRAME_FORM_BOTTOM is bit 0).
const char FLAG_LETTERS[] = "blrtshv";
static_assert(1u << (sizeof(FLAG_LETTERS) - 2) == FRAME_FORM_CENTER_Y, "a letter per flag bit");

uint32_t ReadFlags(const wchar* letters) {
    uint32_t flags = 0;
    for (; *letters; ++letters)
        for (unsigned bit = 0; FLAG_LETTERS[bit]; ++bit)
            if ((*letters | 0x20) == FLAG_LETTERS[bit]) flags |= 1u << bit; // either case
    return flags;
}

// The section's keys in file order, each marked when an earlier key of the section has the same hash.
struct SectionKey {
    const wchar* name;
    uint32_t hash;
    bool collides;
};

void ListKeys(HProfile profile, const wchar* form, TArray<SectionKey>* keys) {
    HProfKeyEnum keyEnum = ProfKeyEnumCreate(profile, form);
    while (const wchar* key = ProfKeyEnumNext(keyEnum)) {
        if (!StrCmpI(key, DEF_SIZE) || !StrCmpI(key, SCALE_MODE)) continue;
        keys->Add({key, StrHashI(key), false});
    }
    HandleClose(keyEnum);
    // Why: sorted by hash and then by place, so that a section of thousands of keys is checked in n log n.
    TArray<unsigned> order;
    order.SetCount(keys->Count());
    for (unsigned i = 0; i < order.Count(); ++i) order[i] = i;
    SectionKey* all = keys->Ptr();
    std::sort(order.Ptr(), order.Term(), [all](unsigned a, unsigned b) {
        return all[a].hash != all[b].hash ? all[a].hash < all[b].hash : a < b;
    });
    for (unsigned i = 1; i < order.Count(); ++i)
        if (all[order[i]].hash == all[order[i - 1]].hash) all[order[i]].collides = true;
}

void ReadControl(HProfile profile, const wchar* form, const SectionKey& key, const FrameFormSpec& record) {
    const wchar* name = key.name;
    const uint32_t flags = ReadFlags(ProfileGetString(profile, form, name, u"", 4));
    if (!(flags & FRAME_FORM_SCREEN)) {
        if (!record.defSizeX && (flags & HORIZONTAL_ANCHORS) != FRAME_FORM_LEFT)
            LogMsg(LOG_ERROR, u"Control '%s' in form '%s' requires a non-zero 'DefSize' width value", name,
                   form);
        if (!record.defSizeY && (flags & VERTICAL_ANCHORS) != FRAME_FORM_TOP)
            LogMsg(LOG_ERROR, u"Control '%s' in form '%s' requires a non-zero 'DefSize' height value", name,
                   form);
    }
    const FrameCtlSpec control = {key.hash,
                                  record.nameHash,
                                  flags,
                                  ReadSigned(profile, form, name, 0),
                                  ReadSigned(profile, form, name, 1),
                                  ReadUnsigned(profile, form, name, 2),
                                  ReadUnsigned(profile, form, name, 3),
                                  ReadUnsigned(profile, form, name, 5),
                                  ReadUnsigned(profile, form, name, 6)};
    FrameFormControls().Add(control);
}

void ReadForm(HProfile profile, const wchar* form) {
    const uint32_t hash = StrHashI(form);
    unsigned at = 0;
    if (FrameFormFind(hash, &at)) {
        LogMsg(LOG_ERROR, u"Frame: Form '%s' hashes to same value as an existing form.", form);
        return;
    }
    TArray<FrameCtlSpec>& controls = FrameFormControls();
    FrameFormSpec record = {hash,
                            ReadUnsigned(profile, form, DEF_SIZE, 0),
                            ReadUnsigned(profile, form, DEF_SIZE, 1),
                            (uint16_t)controls.Count(),
                            0,
                            FRAME_FORM_SCALE_NONE};
    if (!StrCmpI(ProfileGetString(profile, form, SCALE_MODE, u"", 0), u"contain")) {
        // Why: scaling divides by the design size; a form without one is laid out as it is written.
        if (record.defSizeX && record.defSizeY)
            record.scaleMode = FRAME_FORM_SCALE_CONTAIN;
        else
            LogMsg(LOG_ERROR, u"Frame: Form '%s' scales to contain but has no 'DefSize'; it is not scaled.",
                   form);
    }
    if (!StrCmpI(form, u"SCREEN")) FrameFormSetScreenDesignSize(record.defSizeX, record.defSizeY);

    TArray<SectionKey> keys;
    ListKeys(profile, form, &keys);
    for (unsigned i = 0; i < keys.Count(); ++i) {
        if (keys[i].collides) {
            LogMsg(
                LOG_ERROR,
                u"Frame: Control key '%s' in form '%s' hashes to the same value as another key in the same "
                u"section.",
                keys[i].name, form);
            continue;
        }
        if (controls.Count() >= FRAME_FORM_MAX_CONTROLS) {
            LogMsg(LOG_ERROR, u"Frame: Form '%s' goes past %u controls; %u of its controls are left out.",
                   form, FRAME_FORM_MAX_CONTROLS, keys.Count() - i);
            break;
        }
        ReadControl(profile, form, keys[i], record);
    }
    record.controlCount = (uint16_t)(controls.Count() - record.firstControl);
    FrameFormInsert(record, at);
}

} // namespace

unsigned FrameLoadFormFile(const wchar* fileName) {
    if (!fileName) ASSERT_TEXT("filename");
    HProfile profile = ProfileCreate();
    if (!ProfileLoad(profile, fileName)) {
        if (const uint32_t fileId = ExtractArchiveFileId(fileName, nullptr))
            LogMsg(LOG_ERROR, "Frame: Failed to load form file %#08x", fileId);
        else
            LogMsg(LOG_ERROR, u"Frame: Failed to load form file %s", PathShow(fileName).text);
        HandleClose(profile);
        return 0;
    }
    HProfSectionEnum sections = ProfSectionEnumCreate(profile);
    while (const wchar* form = ProfSectionEnumNext(sections)) ReadForm(profile, form);
    HandleClose(sections);
    HandleClose(profile);
    return 1;
}
