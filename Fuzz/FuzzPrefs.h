// FuzzPrefs.h: the preference store's seams for a fuzzer that needs the store running: they go nowhere (no
// broadcasts, timers or key remaps, the clock at 0, no playback) and keep the local copy in the fuzzer's
// scratch folder.
#pragma once

#include "Fuzz/FuzzFolder.h"
#include "Vq/Pref/Tests/PrefQuietSeams.h"

#include <string>

// The seams (one record per process) with the local copy at "<FuzzFolder(name)>Prefs.ini"; the caller sets
// what else it needs, then hands them to PrefSetSeams.
inline PrefSeams* FuzzPrefSeams(const char* name) {
    static PrefSeams s_seams;
    static std::u16string s_prefsPath;
    const std::string path = FuzzFolder(name) + "Prefs.ini";
    s_prefsPath.assign(path.begin(), path.end());
    s_seams = PrefQuietSeams();
    s_seams.localCopyPath = s_prefsPath.c_str();
    return &s_seams;
}
