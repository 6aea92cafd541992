// UiNameCreatorLocal.h: the name creator's seam: the name rules it asks, replaceable by tests and the fuzz
// program. The game thread.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdint>

// The name rules and the account's territory, with the shapes of Net/Msg/MsgRules.h and Vq/Net/Cli/Gc.h.
struct UiNameRules {
    uint32_t (*getTerritory)();
    const unsigned* (*getModes)(unsigned territory, bool forTag, unsigned* count);
    unsigned (*getRuleFlags)(unsigned mode);
    unsigned (*getTagRules)();
    void (*getLimits)(unsigned creatorType, unsigned mode, unsigned* min, unsigned* max);
    void (*apply)(unsigned creatorType, wchar* dst, const wchar* src, unsigned maxDstChars, unsigned mode,
                  unsigned* failedRuleFlags, unsigned* vacantEnglishCount);
};
// Replaces the rules (null: the real ones again); the table must outlive its use.
void UiNameCreatorSetRules(const UiNameRules* rules);
// The name rule flags each rule check line stands for, in the order the lines are shown.
struct UiNameRuleRow {
    uint32_t flags;
    uint32_t rulesCheck;
};
constexpr unsigned UI_NAME_RULE_ROWS = 6;
extern const UiNameRuleRow UI_NAME_RULE_TABLE[UI_NAME_RULE_ROWS];
