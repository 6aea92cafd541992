// TemplateFileFuzz.cpp: random files in the template folders (the input split into a skill file, an
// equipment file and one in a sub-folder) listed by the template store and shown by template summaries of
// both styles (a window's and a tooltip's) and compared with a character, then browsed by the templates list
// of each type against that character: nothing asserts, a stored template that fails its range check never
// shows a picture, and the list marks every template that cannot be read or fails the check.
//
// Why fewer than a thousand inputs in 20 s on one core (with ASan and UBSan): each input writes its three
// template files to disk, reads every type back through the file store and makes the summary windows anew in
// a fresh frame context.
#include "Fuzz/FuzzFrameContext.h"
#include "Vq/Account/AcctCliTemplate.h"
#include "Vq/Ui/Game/Templates/TemplatesHelpers.h"
#include "Vq/Ui/Game/Templates/TemplatesList.h"
#include "Vq/Ui/Game/Templates/TemplatesSummary.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

AcctCliTemplateStore* s_fileStore;

void TemplateFileFuzzStart(const EventHdr*, const void*) {
    FrameSystemInit(FuzzFrameDevice());
}

[[noreturn]] void TemplateFileFuzzFail(const char* what) {
    fprintf(stderr, "TemplateFileFuzz: %s\n", what);
    abort();
}

int32_t TemplateFileFuzzPlain(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return FrameCallBaseProc(hdr, msg, result);
}

TemplatesSummaryCalls TemplateFileFuzzSummaryCalls() {
    TemplatesSummaryCalls c = {};
    c.skillImageProc = TemplateFileFuzzPlain;
    c.itemImageProc = TemplateFileFuzzPlain;
    c.buttonProc = TemplateFileFuzzPlain;
    c.templateType = [](uint32_t id) { return (uint32_t)AcctCliTemplateGetType(s_fileStore, id); };
    c.templateName = [](uint32_t id) { return AcctCliTemplateGetName(s_fileStore, id); };
    c.loadSkill = [](uint32_t id, AccountTemplateDataSkill* d, unsigned* error) {
        return AcctCliTemplateLoadSkill(s_fileStore, id, d, error);
    };
    c.loadEquip = [](uint32_t id, AccountTemplateDataEquip* d, unsigned* error) {
        return AcctCliTemplateLoadEquip(s_fileStore, id, d, error);
    };
    c.pvpView = [] { return 1u; };
    c.sealedDeck = [] { return 1u; };
    c.pvpSkill = [](uint32_t skill) { return skill; };
    c.skillAttribute = [](uint32_t skill) { return skill % 60; };
    c.attribNameText = [](uint32_t attribute) { return 1000 + attribute; };
    return c;
}

// The player (1) of profession 2 in an outpost; pieces and upgrades bind to (index % 12).
TemplatesCalls TemplateFileFuzzWorld() {
    TemplatesCalls c = {};
    c.isObserver = [] { return 0u; };
    c.mapKind = [] { return 0u; };
    c.chapterMaskPvm = [] { return 0x5u; };
    c.chapterMaskPvp = [] { return 0x3u; };
    c.controlledAgent = [] { return 1u; };
    c.isPvpCharacter = [] { return 1u; };
    c.primaryProfession = [](uint32_t) { return 2u; };
    c.secondaryProfession = [](uint32_t) { return 0u; };
    c.secondaryBits = [](uint32_t) { return 0x24u; };
    c.agentName = [](uint32_t) -> const wchar* { return u"\x3Name\x1"; };
    c.pvpItemProfession = [](uint32_t index) { return index % 12; };
    c.pvpUnlockProfession = [](uint32_t index) { return index % 12; };
    c.partyBusy = [] { return 0u; };
    c.usesSecondary = AcctTemplateUsesSecondary;
    return c;
}

void TemplateFileFuzzWrite(const fs::path& path, const uint8_t* data, size_t bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write((const char*)data, (std::streamsize)bytes);
}

} // namespace

int TemplateFileFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    static const fs::path s_outer = [] {
        char pattern[] = "/tmp/TemplateFileFuzzXXXXXX";
        if (!mkdtemp(pattern)) TemplateFileFuzzFail("no temporary folder");
        return fs::path(pattern);
    }();
    const fs::path root = s_outer / "user" / "Templates";
    const size_t third = size / 3;
    TemplateFileFuzzWrite(root / "Skills" / "a.txt", data, third);
    TemplateFileFuzzWrite(root / "Equipment" / "b.txt", data + third, third);
    TemplateFileFuzzWrite(root / "Skills" / "F" / "c.txt", data + 2 * third, size - 2 * third);

    FuzzFrameStart(TemplateFileFuzzStart);
    const std::string userText = (s_outer / "user").string();
    const std::u16string userWide(userText.begin(), userText.end());
    AcctCliTemplateTestSetUserDataPath(userWide.c_str());
    s_fileStore = new AcctCliTemplateStore();
    static const TemplatesSummaryCalls s_summaryCalls = TemplateFileFuzzSummaryCalls();
    static const TemplatesCalls s_world = TemplateFileFuzzWorld();
    TemplatesSummarySetCallsForTest(&s_summaryCalls);
    TemplatesSetCallsForTest(&s_world);
    for (unsigned type = 0; type < ACCOUNT_TEMPLATE_TYPES; ++type) AcctCliTemplateLoad(s_fileStore, type);

    const uint32_t window = FrameCreate(0, TEMPLATES_SUMMARY_STYLE_CODE_BUTTON, 1, TemplatesSummaryProc, 0, nullptr);
    const uint32_t tooltip = FrameCreate(0, TEMPLATES_SUMMARY_STYLE_TOOLTIP, 2, TemplatesSummaryProc, 0, nullptr);
    FrameSendMsg(window, TEMPLATES_SUMMARY_MSG_SET_AGENT, 1, nullptr);
    for (unsigned id = 1; id < s_fileStore->m_templateIdManager.Count(); ++id) {
        if (!s_fileStore->m_templateIdManager.IsValid(id)) continue;
        for (uint32_t summary : {window, tooltip}) {
            FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_SET_TEMPLATE, id, nullptr);
            FrameSetRect(summary, {0, 0}, {400, 300});
            FuzzFramePass(16);
            // A template that fails its range check shows no part.
            AccountTemplateDataSkill skill;
            AccountTemplateDataEquip equip;
            unsigned error = 0;
            const unsigned type = AcctCliTemplateGetType(s_fileStore, id);
            const bool sound = type == ACCOUNT_TEMPLATE_TYPE_SKILL
                                   ? AcctCliTemplateLoadSkill(s_fileStore, id, &skill, &error) && TemplatesSkillsInRange(skill)
                                   : AcctCliTemplateLoadEquip(s_fileStore, id, &equip, &error) &&
                                         TemplatesEquipmentInRange(equip);
            const bool part = FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_SKILL) ||
                              FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_EQUIP);
            if (part != sound) TemplateFileFuzzFail("the picture disagrees with the template's check");
            if (sound && type == ACCOUNT_TEMPLATE_TYPE_SKILL) TemplatesSkillsCanApply(1, skill, nullptr);
            if (sound && type == ACCOUNT_TEMPLATE_TYPE_EQUIP) TemplatesEquipmentCanApply(1, equip, nullptr, nullptr);
        }
    }
    FrameDestroy(window);
    FrameDestroy(tooltip);

    for (unsigned type = 0; type < ACCOUNT_TEMPLATE_TYPES; ++type) {
        TemplatesList list(s_fileStore);
        list.SetType(type); // reads the type's folder again
        for (int pass = 0; pass < 2; ++pass) {
            for (const TemplatesListEntry& entry : list.Entries()) {
                if (entry.folder) continue;
                AccountTemplateDataSkill skill;
                AccountTemplateDataEquip equip;
                unsigned error = 0;
                const bool sound = type == ACCOUNT_TEMPLATE_TYPE_SKILL
                                       ? AcctCliTemplateLoadSkill(s_fileStore, entry.id, &skill, &error) &&
                                             TemplatesSkillsInRange(skill)
                                       : AcctCliTemplateLoadEquip(s_fileStore, entry.id, &equip, &error) &&
                                             TemplatesEquipmentInRange(equip);
                if (!sound && !TemplatesListTemplateRefused(s_fileStore, TemplatesListDefaultCalls(), 1, entry.id))
                    TemplateFileFuzzFail("the list shows a broken template as usable");
            }
            // Into the first folder, then back to the root.
            const std::vector<TemplatesListEntry>& entries = list.Entries();
            if (pass == 0 && !entries.empty() && entries[0].folder) {
                list.Select({entries[0].id, 0});
                list.EnterSelected();
            }
        }
        list.Select({0, 0});
        list.EnterSelected();
    }

    TemplatesSummarySetCallsForTest(nullptr);
    TemplatesSetCallsForTest(nullptr);
    AcctCliTemplateRelease(s_fileStore);
    delete s_fileStore;
    s_fileStore = nullptr;
    AcctCliTemplateTestSetUserDataPath(nullptr);
    FuzzFrameQuit();
    FuzzFrameClose();
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(s_outer, ec)) fs::remove_all(entry.path(), ec);
    return 0;
}
