// UiChModelFake.h: a scripted composite module and model engine for the pregame character model's tests:
// handles are numbers, and every call the model makes is recorded.
#pragma once

#include "Vq/Ui/Char/UiChModelLocal.h"

#include <cstdint>
#include <vector>

struct UiChModelFake {
    // Reset leaves this counter alone, so a handle from an earlier test never equals a new one.
    // The first build takes 0x100 for its composite and 0x101 for its model.
    static inline unsigned nextHandle = 0x100;
    static inline unsigned inPlace = 0;   // updateAppearance's answer
    static inline unsigned buildable = 1; // createPlayer gives a composite
    // Closing a handle adds it to the closed lists but removes nothing from the first two, so
    // composites.size() counts every successful build since Reset.
    static inline std::vector<uintptr_t> composites, models, closedComposites, closedModels;
    struct Animate {
        uintptr_t model;
        float seconds;
        // Records only whether a list was passed to collect the render models, not what was put
        // into it.
        bool collected;
    };
    static inline std::vector<Animate> animates;
    struct Play {
        uintptr_t model;
        unsigned index;
        uint32_t flags;
    };
    static inline std::vector<Play> plays;
    static inline std::vector<uint32_t> alphas;
    struct Item {
        uint32_t id, colour, extra;
    };
    static inline std::vector<Item> items;
    static inline unsigned clears = 0;
    static inline std::vector<unsigned> randoms; // consumed in order; 0 once empty
    static inline std::vector<float> sizes;      // updateAppearance's size values in order

    static void Reset() {
        inPlace = 0;
        buildable = 1;
        composites.clear();
        models.clear();
        closedComposites.clear();
        closedModels.clear();
        animates.clear();
        plays.clear();
        alphas.clear();
        // The vector is declared further down; member function bodies see the whole class, so the
        // order does not matter.
        places.clear();
        items.clear();
        clears = 0;
        randoms.clear();
        sizes.clear();
    }
    static HComposite Create(uint32_t, const MathVec3*, HModel* model) {
        // The failing answer writes null to the model as well as returning null, and uses up no
        // handle.
        if (!buildable) {
            *model = nullptr;
            return nullptr;
        }
        composites.push_back(nextHandle++);
        models.push_back(nextHandle++);
        *model = (HModel)models.back();
        return (HComposite)composites.back();
    }
    static unsigned Update(HComposite, uint32_t, float* size) {
        // A call without a size pointer leaves the script untouched, so sizes needs one entry for
        // each call that asks for a size; later calls get 0.
        if (size) {
            *size = sizes.empty() ? 0 : sizes.front();
            if (!sizes.empty()) sizes.erase(sizes.begin());
        }
        return inPlace;
    }
    static void SetItem(HComposite, uint32_t id, uint32_t colour, uint32_t extra) { items.push_back({id, colour, extra}); }
    // Only counted: items keeps its entries, so a test that wants one dressing alone must empty
    // items itself.
    static void Clear(HComposite) { ++clears; }
    static void SetControlled(HComposite) {}
    static void CloseComposite(HComposite composite) { closedComposites.push_back((uintptr_t)composite); }
    static HModel Open(uint32_t) { return nullptr; }
    static void CloseModel(HModel model) { closedModels.push_back((uintptr_t)model); }
    static void Find(HModel, uint32_t, unsigned* count, unsigned* first) {
        *count = 1;
        *first = 3;
    }
    static float Seconds(HModel, unsigned) { return 2.0f; }
    static void PlayIndex(HModel model, unsigned index, uint32_t flags) { plays.push_back({(uintptr_t)model, index, flags}); }
    static void Animate(HModel model, float seconds, TArray<HGrModel>* list) {
        animates.push_back({(uintptr_t)model, seconds, list != nullptr});
    }
    struct Place {
        uintptr_t model;
        MathVec3 position, forward;
    };
    static inline std::vector<Place> places;
    static void SetPosition(HModel model, const MathVec3* position, const MathVec3* forward) {
        places.push_back({(uintptr_t)model, *position, *forward});
    }
    static void SetAlpha(HModel, uint32_t alpha) { alphas.push_back(alpha); }
    static unsigned IsLoaded(HModel) { return 1; }
    static float Height(HModel) { return 80.0f; }
    // The id spells out its arguments: chapter 2, profession 4, type 3 gives 2043 and a second
    // value of 43. The second value is written even where the id is 0, so the pointer must be
    // valid.
    static uint32_t Starter(unsigned chapter, unsigned profession, unsigned type, uint32_t* second) {
        *second = 40 + type;
        return type == 2 ? 0 : 1000 * chapter + 10 * profession + type; // no starter item of type 2
    }
    static unsigned Random() {
        if (randoms.empty()) return 0;
        const unsigned value = randoms.front();
        randoms.erase(randoms.begin());
        return value;
    }
};
// Filled by position, so the entries must stay in the order of the fields of UiChModelCalls. The
// unnamed lambdas at the end answer about item ids: 1701 / 100 is 17 and gives 14 + 3 = 17, 1902
// gives 19, 31 gives 14, and id 0 gives 20.
inline const UiChModelCalls s_uiChModelFakeCalls = {
    UiChModelFake::Create,    UiChModelFake::Update,     UiChModelFake::SetItem,   UiChModelFake::Clear,
    UiChModelFake::SetControlled, UiChModelFake::CloseComposite, UiChModelFake::Open, UiChModelFake::CloseModel,
    UiChModelFake::Find,      UiChModelFake::Seconds,    UiChModelFake::PlayIndex, UiChModelFake::Animate,
    UiChModelFake::SetPosition, UiChModelFake::SetAlpha, UiChModelFake::IsLoaded,  UiChModelFake::Height,
    UiChModelFake::Starter,   UiChModelFake::Random,
    [](uint32_t id) -> uint32_t { return id != 0; },
    [](uint32_t id) -> uint32_t { return id ? 14 + (id / 100 == 17 ? 3 : id / 100 == 19 ? 5 : 0) : 20; },
    [](uint32_t, uint32_t, uint32_t) -> uint32_t { return 0; },
    [](unsigned count, const uint32_t* ids, TArray<uint32_t>* files) {
        // Each item has exactly one file, numbered ten times its id: item 31 needs file 310.
        for (unsigned i = 0; i < count; ++i) files->Add(ids[i] * 10);
    },
    [] {},
};

