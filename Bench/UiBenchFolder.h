// UiBenchFolder.h: what the interface's screen benchmarks share: a scratch folder that stands in for the
// installation (the default archive with flat art for the controls and the screen, optionally the start-up
// forms, the registry's two hives with no territory in them), the event context a scheduler pass runs in, and
// the timed passes themselves as game-thread CPU.
#pragma once

#include "Base/Os/Win32/Install/In.h"
#include "Tools/Pack/Pack.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <initializer_list>
#include <string>

struct PropContext;

// The installation's texts the log-in screen reads: the product's name and the two button captions.
inline const char* const UI_BENCH_IN_TEXTS[IN_TEXTS] = {"Tarnholm", "", "", "", "", "", "OK", "Cancel",
                                                        "",         "", "", "", "", "", ""};

// Makes the folder under $BENCH_DIR (or /tmp) as name.XXXXXX: an archive set as the default one holding the
// controls' capture art and art, the forms file when forms is set, and the registry's hives, then starts the
// installation with inTexts. Aborts when the folder or the archive cannot be made. The destructor undoes it
// all and removes the folder. One at a time; the benchmark's thread.
class CUiBenchFolder {
public:
    CUiBenchFolder(const char* name, std::initializer_list<PackFlatArtDesc> art, bool forms,
                   const char* const* inTexts = UI_BENCH_IN_TEXTS);
    ~CUiBenchFolder();
    CUiBenchFolder(const CUiBenchFolder&) = delete;
    CUiBenchFolder& operator=(const CUiBenchFolder&) = delete;
    // The forms file's path (empty when none was written).
    const wchar* Forms() const { return m_forms.c_str(); }

private:
    std::string m_folder;
    std::u16string m_forms;
    HArchive m_archive = nullptr;
};

// One scheduler pass on the benchmarks' own clock: 16 ms (a 60 Hz frame) after their last pass, or the
// current tick when that is later, so that time steps in every pass and a frame system with a window lays out
// and draws in each one.
void UiBenchPass();

// The context the scheduler's passes run in on the running frame system, caught by a frame that hears the
// time step (at most 100 passes); null when no pass reached a frame.
PropContext* UiBenchPassContext();

// The benchmark's loop: one UiBenchPass an iteration, timed as the thread's CPU (for UseManualTime). Counts
// the frames drawn ("frames_per_pass", which must be 1) and stops with an error when a pass drew none.
// afterPass (when given) runs after each pass outside the clock, before the recording back end forgets the
// pass's calls (it may read them or the device's counters).
void UiBenchTimePasses(benchmark::State& state, const std::function<void()>& afterPass = {});
