// TemplateNameFuzz.cpp: typed names as the template windows pass them (two names from the input: any
// characters, separators of both kinds, dots, "..", leading separators) through the template store's save
// and rename of both types: every file and folder the store makes lies inside the type's template folder,
// nothing asserts, and a refused rename keeps the old template.
#include "Fuzz/FuzzFrameContext.h"
#include "Vq/Account/AcctCliTemplate.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

void TemplateNameFuzzStart(const EventHdr*, const void*) {
    FrameSystemInit(FuzzFrameDevice());
}

[[noreturn]] void TemplateNameFuzzFail(const std::string& what) {
    fprintf(stderr, "TemplateNameFuzz: %s\n", what.c_str());
    abort();
}

// Whether path lies inside folder, after resolving "." and "..".
bool TemplateNameFuzzInside(const fs::path& path, const fs::path& folder) {
    const fs::path relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
    return !relative.empty() && *relative.begin() != "..";
}

// The input's text up to a byte 0 (or its end): bytes as characters, a byte 0xFF and two more as one
// character beyond Latin-1; the common trouble makers spelled by small bytes 1-4.
std::u16string TemplateNameFuzzName(const uint8_t* data, size_t size, size_t* at) {
    std::u16string name;
    while (*at < size && data[*at] != 0) {
        const uint8_t b = data[(*at)++];
        if (b == 0xFF && *at + 1 < size) {
            name += (char16_t)(data[*at] | data[*at + 1] << 8);
            *at += 2;
        } else if (b == 1) {
            name += u"..\\";
        } else if (b == 2) {
            name += u"../";
        } else if (b == 3) {
            name += u"\\";
        } else if (b == 4) {
            name += u"/";
        } else {
            name += (char16_t)b;
        }
    }
    if (*at < size) ++*at;
    return name;
}

} // namespace

int TemplateNameFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 1024) return 0;
    static const fs::path s_outer = [] {
        char pattern[] = "/tmp/TemplateNameFuzzXXXXXX";
        if (!mkdtemp(pattern)) TemplateNameFuzzFail("no temporary folder");
        return fs::path(pattern);
    }();
    const fs::path user = s_outer / "user";
    size_t at = 0;
    const std::u16string first = TemplateNameFuzzName(data, size, &at);
    const std::u16string second = TemplateNameFuzzName(data, size, &at);

    FuzzFrameStart(TemplateNameFuzzStart);
    const std::string userText = user.string();
    const std::u16string userWide(userText.begin(), userText.end());
    AcctCliTemplateTestSetUserDataPath(userWide.c_str());
    AcctCliTemplateStore* store = new AcctCliTemplateStore();

    AccountTemplateDataSkill skill = {};
    skill.profPrimary = 1;
    AccountTemplateDataEquip equip = {};
    unsigned error = 0;
    AcctCliTemplateSaveSkill(store, ACCOUNT_TEMPLATE_STORE_LOCAL, first.c_str(), skill, &error);
    AcctCliTemplateSaveEquip(store, ACCOUNT_TEMPLATE_STORE_LOCAL, first.c_str(), equip, &error);
    AcctCliTemplateSaveSkill(store, ACCOUNT_TEMPLATE_STORE_LOCAL, second.c_str(), skill, &error);
    // Every template the saves made is renamed to the other name; a refusal keeps it.
    std::vector<unsigned> ids;
    for (unsigned id = 1; id < store->m_templateIdManager.Count(); ++id)
        if (store->m_templateIdManager.IsValid(id)) ids.push_back(id);
    for (unsigned id : ids) {
        if (!store->m_templateIdManager.IsValid(id)) continue;
        const std::u16string before = store->m_templateIdManager.Get(id)->name;
        const std::u16string& to = before == first ? second : first;
        if (!AcctCliTemplateRename(store, id, to.c_str(), &error) &&
            (!store->m_templateIdManager.IsValid(id) || store->m_templateIdManager.Get(id)->name != before))
            TemplateNameFuzzFail("a refused rename lost the template");
    }

    // What lies on disk: only the type folders' trees under the user folder, nothing beside it.
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(s_outer, ec)) {
        const fs::path& path = entry.path();
        if (path == user || path == user / "Templates") continue;
        if (!TemplateNameFuzzInside(path, user / "Templates" / "Skills") &&
            !TemplateNameFuzzInside(path, user / "Templates" / "Equipment") && path != user / "Templates" / "Skills" &&
            path != user / "Templates" / "Equipment")
            TemplateNameFuzzFail("a file outside the template folders: " + path.string());
    }

    AcctCliTemplateRelease(store);
    delete store;
    AcctCliTemplateTestSetUserDataPath(nullptr);
    FuzzFrameQuit();
    FuzzFrameClose();
    for (const fs::directory_entry& entry : fs::directory_iterator(s_outer, ec)) fs::remove_all(entry.path(), ec);
    return 0;
}
