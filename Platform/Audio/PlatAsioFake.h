// PlatAsioFake.h: the scripted registry view and drivers tests put behind PlatAsio.h: keys with their
// string values, the files that exist, and which classes make which driver.
#pragma once

#include "Platform/Audio/PlatAsio.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

struct PlatAsioFakeKey {
    int root;         // PLAT_HKEY_*
    std::string path; // "\"-separated below the root, e.g. "software\asio\Card"
    std::vector<std::pair<std::string, std::string>> values; // name ("" the default value), text
};

struct PlatAsioFakeView {
    std::vector<PlatAsioFakeKey> keys; // a key's subkeys enumerate in this order; parents need no entry
    std::vector<std::string> files;    // paths the exist check finds
    // The driver a class makes (null: the class is not registered).
    std::function<CPlatAsioDriver*(const PlatAsioClsid&)> create;
};

// The view and drivers the stand-in uses from now on.
void PlatAsioFakeInstall(const PlatAsioFakeView& view);
void PlatAsioFakeUninstall(); // back to the built-in view
