// PrefLocalCopy.cpp: the local copy: the local rows under their names in the "Prefs" section of a text
// profile kept as archive file 3.
#include "Vq/Pref/PrefLocal.h"

#include "Base/Os/Win32/OsPath.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Services/Profile.h"
#include "Vq/Param/Param.h"

namespace {

constexpr wchar SECTION[] = u"Prefs";

void LoadFrom(HProfile profile) {
    for (uint32_t pref = 0; pref < PREF_FLAGS; ++pref) {
        const PrefFlagInfo& info = s_flagInfo[pref];
        if (info.location == PREF_LOCATION_LOCAL && info.name)
            PrefSetFlagInternal(pref, ProfileGetUnsigned(profile, SECTION, info.name, PrGetFlag(pref), 0),
                                false);
    }
    for (uint32_t pref = 0; pref < PREF_ENUMS; ++pref) {
        const PrefEnumInfo& info = s_enumInfo[pref];
        if (info.location != PREF_LOCATION_LOCAL) continue;
        uint32_t index = ProfileGetUnsigned(profile, SECTION, info.name, PrGetEnumIndex(pref), 0);
        // Why: the index selects an entry of the row's value table, so one from the file is bounded.
        if (index >= info.count) {
            LogMsg(LOG_ERROR, u"PrInitialize: index %u of %s is beyond its %u values; index 0 instead", index,
                   info.name, info.count);
            index = 0;
        }
        PrefSetEnumIndex(pref, index, false);
    }
    for (uint32_t pref = 0; pref < PREF_VALUES; ++pref) {
        const PrefValueInfo& info = s_valueInfo[pref];
        if (info.location == PREF_LOCATION_LOCAL)
            PrefSetValueByCode(
                pref, ProfileGetUnsigned(profile, SECTION, info.name, PrefCodeOfValue(pref), 0), false);
    }
    for (uint32_t pref = 0; pref < PREF_STRINGS; ++pref) {
        const PrefStringInfo& info = s_stringInfo[pref];
        if (info.location == PREF_LOCATION_LOCAL)
            PrefSetStringInternal(pref, ProfileGetString(profile, SECTION, info.name, PrGetString(pref), 0),
                                  false);
    }
}

} // namespace

void PrefLocalLoad() {
    if (ParamGetFlag(PARAM_PREFRESETLOCAL)) return;
    // Why: a first run has no local copy yet, which is no error. The copy lives in the archive; tests keep it
    // on the disk.
    const wchar* path = PrefGetSeams().localCopyPath;
    unsigned stream = 0;
    const uint32_t fileId = ExtractArchiveFileId(path, &stream);
    if (fileId ? !FileExists(nullptr, fileId, stream) : !PathIsFile(path)) return;
    HProfile profile = ProfileCreate();
    if (ProfileLoad(profile, path)) LoadFrom(profile);
    HandleClose(profile);
}

bool PrefLocalWrite() {
    HProfile profile = ProfileCreate();
    for (uint32_t pref = 0; pref < PREF_FLAGS; ++pref) {
        const PrefFlagInfo& info = s_flagInfo[pref];
        if (info.location == PREF_LOCATION_LOCAL && info.name)
            ProfileSetUnsigned(profile, SECTION, info.name, PrGetFlag(pref) != 0, 0);
    }
    for (uint32_t pref = 0; pref < PREF_ENUMS; ++pref)
        if (s_enumInfo[pref].location == PREF_LOCATION_LOCAL)
            ProfileSetUnsigned(profile, SECTION, s_enumInfo[pref].name, PrGetEnumIndex(pref), 0);
    // Mapped rows are written as their stored code and read back by code, the same as in the blocks.
    for (uint32_t pref = 0; pref < PREF_VALUES; ++pref)
        if (s_valueInfo[pref].location == PREF_LOCATION_LOCAL)
            ProfileSetUnsigned(profile, SECTION, s_valueInfo[pref].name, PrefCodeOfValue(pref), 0);
    for (uint32_t pref = 0; pref < PREF_STRINGS; ++pref)
        if (s_stringInfo[pref].location == PREF_LOCATION_LOCAL)
            ProfileSetString(profile, SECTION, s_stringInfo[pref].name, PrGetString(pref), 0);
    const bool saved = ProfileSave(profile, PrefGetSeams().localCopyPath) != 0;
    HandleClose(profile);
    if (!saved) LogMsg(LOG_ERROR, "Failed to write preferences file to archive.");
    return saved;
}
