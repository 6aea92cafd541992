// ItemNameBench.cpp: 1,000 item names and descriptions built by the name builder (coded strings: a count
// form of the name and three property lines from the code words) beside ICU's MessageFormat formatting the
// same templates with the same arguments into display text. Before the run every built text is decoded
// through the text cache and checked against ICU's.
#include "Engine/Text/TextLocal.h"
#include "Tools/Pack/Pack.h"
#include "Vq/Item/Cli/ItemName.h"
#include "Vq/Item/ItemCode.h"

#include "Bench/BenchRatio.h"
#include "Bench/BenchTextArchive.h"

#include <benchmark/benchmark.h>
#include <unicode/msgfmt.h>
#include <unicode/unistr.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Times two ways of producing the same item texts and reports them as a pair. One generated list
// feeds both sides: its packed codes go to CItemName::Build, its plain numbers to MessageFormat.
// The builder's side first goes through the list untimed and stops at the first text that differs,
// so its timed loop starts only once both agree. Built strings are used before TextReleaseBuffers
// is called, and the text archive is set up before the base name is fetched.
constexpr unsigned ITEM_NAME_BENCH_PER_FILE = 4096;
constexpr uint32_t ITEM_NAME_BENCH_BASE = 4000;

// A full run's 1,000 items are 100 distinct ones repeated ten times, since the values in
// ItemNameBenchMake repeat together every 100 items. The 20 smoke items still reach every count
// and every damage range.
unsigned ItemNameBenchItems() {
    return BenchSmoke() ? 20 : 1000;
}

// Item i: count 1 to 5, damage i % 20 to that + 10, armor i % 50, energy cost 100 - i % 100.
struct ItemNameBenchItem {
    uint32_t count, low, high, armor, cost;
    // Damage, armor, cost: the order in which Format writes its lines, which the comparison
    // depends on.
    uint32_t code[3];
};
std::vector<ItemNameBenchItem> ItemNameBenchMake() {
    std::vector<ItemNameBenchItem> items;
    for (uint32_t i = 0; i < ItemNameBenchItems(); ++i) {
        ItemNameBenchItem item = {i % 5 + 1, i % 20, i % 20 + 10, i % 50, i % 100, {}};
        // The upper damage figure sits in the second byte and the lower in the first; at most 29
        // and 19, neither runs into the other. Item 25 packs 15 << 8 | 5, which is 3845.
        item.code[0] = 584u << ITEM_CODE_ID_SHIFT | item.high << 8 | item.low | ITEM_CODE_GROUP_END;
        item.code[1] = 528u << ITEM_CODE_ID_SHIFT | item.armor | ITEM_CODE_GROUP_END;
        // The code holds what remains of the cost, while item.cost is the reduction ICU prints:
        // item 30 packs 70, and its expected line is "Energy cost -30%".
        item.code[2] = 515u << ITEM_CODE_ID_SHIFT | (100 - item.cost) << 8 | ITEM_CODE_GROUP_END;
        items.push_back(item);
    }
    return items;
}

// The fixture content's English texts (Tools/Pack) as the two string files of the builder's ids here.
std::vector<std::vector<PackString>> ItemNameBenchFiles() {
    return {PackEnglishGameTextFile(0, ITEM_NAME_BENCH_PER_FILE), PackEnglishGameTextFile(1, ITEM_NAME_BENCH_PER_FILE)};
}

// ICU's MessageFormat of each template, set up once.
struct ItemNameBenchIcu {
    // Declared first because members are initialized in this order and each MessageFormat below
    // reports into it. ICU calls do nothing once it holds a failure, so a bad pattern makes Format
    // return false.
    UErrorCode status = U_ZERO_ERROR;
    icu::MessageFormat counted{u"{0} ({1,number,integer})", icu::Locale::getEnglish(), status};
    icu::MessageFormat damage{u"{0}: {1,number,integer}-{2,number,integer}", icu::Locale::getEnglish(), status};
    icu::MessageFormat plus{u"{0} +{1,number,integer}", icu::Locale::getEnglish(), status};
    icu::MessageFormat minus{u"{0} -{1,number,integer}%", icu::Locale::getEnglish(), status};
    const icu::UnicodeString name{u"Iron Sword"}, damageText{u"Damage"}, armorText{u"Armor"},
        costText{u"Energy cost"};
    // MessageFormat appends to its output, so callers pass empty strings and the three lines
    // gather in description. Item 1 gives the name "Iron Sword (2)" and the lines "Damage: 1-11",
    // "Armor +1" and "Energy cost -1%", with no line break after the last.
    bool Format(const ItemNameBenchItem& item, icu::UnicodeString& fullName, icu::UnicodeString& description) {
        icu::FieldPosition position;
        if (item.count > 1) {
            const icu::Formattable args[] = {icu::Formattable(name), icu::Formattable((int32_t)item.count)};
            counted.format(args, 2, fullName, position, status);
        } else {
            fullName = name;
        }
        const icu::Formattable damageArgs[] = {icu::Formattable(damageText), icu::Formattable((int32_t)item.low),
                                               icu::Formattable((int32_t)item.high)};
        damage.format(damageArgs, 3, description, position, status);
        description += u'\n';
        const icu::Formattable armorArgs[] = {icu::Formattable(armorText), icu::Formattable((int32_t)item.armor)};
        plus.format(armorArgs, 2, description, position, status);
        description += u'\n';
        const icu::Formattable costArgs[] = {icu::Formattable(costText), icu::Formattable((int32_t)item.cost)};
        minus.format(costArgs, 2, description, position, status);
        return U_SUCCESS(status);
    }
};

void BM_ItemNameBuild(benchmark::State& state) {
    CBenchTextArchive texts("ItemNameBench", ItemNameBenchFiles(), ITEM_NAME_BENCH_PER_FILE);
    const std::vector<ItemNameBenchItem> items = ItemNameBenchMake();
    CItemName builder;
    ItemNameBenchIcu icu;
    const wchar* base = TextGet(ITEM_NAME_BENCH_BASE);
    TArray<wchar> baseCopy;
    TextAppendCoded(&baseCopy, base);
    // Every item once, decoded and checked against ICU's text.
    for (const ItemNameBenchItem& item : items) {
        const wchar *full, *description;
        builder.Build(baseCopy.Ptr(), item.count, 27, 0, 0, 0, 0, 0, 3, item.code, &full, nullptr, &description);
        icu::UnicodeString peerName, peerDescription;
        if (!icu.Format(item, peerName, peerDescription)) return state.SkipWithError("MessageFormat");
        // getBuffer does not promise a terminating zero, so the length is passed with it.
        if (texts.Decode(full) != std::u16string(peerName.getBuffer(), (size_t)peerName.length()) ||
            texts.Decode(description) !=
                std::u16string(peerDescription.getBuffer(), (size_t)peerDescription.length()))
            return state.SkipWithError("a built text differs from ICU's");
        TextReleaseBuffers();
    }
    for (auto _ : state) {
        for (const ItemNameBenchItem& item : items) {
            const wchar *full, *description;
            builder.Build(baseCopy.Ptr(), item.count, 27, 0, 0, 0, 0, 0, 3, item.code, &full, nullptr,
                          &description);
            benchmark::DoNotOptimize(full);
            benchmark::DoNotOptimize(description);
            TextReleaseBuffers();
        }
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)items.size());
}
BENCHMARK(BM_ItemNameBuild);

void BM_IcuItemText(benchmark::State& state) {
    const std::vector<ItemNameBenchItem> items = ItemNameBenchMake();
    ItemNameBenchIcu icu;
    for (auto _ : state) {
        for (const ItemNameBenchItem& item : items) {
            // New strings for each item, because Format appends; creating and freeing them counts
            // in ICU's time.
            icu::UnicodeString fullName, description;
            if (!icu.Format(item, fullName, description)) return state.SkipWithError("MessageFormat");
            benchmark::DoNotOptimize(fullName.getBuffer());
            benchmark::DoNotOptimize(description.getBuffer());
        }
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)items.size());
}
BENCHMARK(BM_IcuItemText);

const BenchPair PAIRS[] = {
    {"BM_ItemNameBuild", "BM_IcuItemText"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(PAIRS)
