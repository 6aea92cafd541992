// MsProgress.h: load progress as a stack of nested ranges within 0..1; each step of a load pushes its share
// of the range above it, reports fractions within it, and pops. The game thread.
#pragma once

#include "Base/Rtl/Array.h"

// Receives the tracker's value and the overall fraction 0..1.
typedef void (*FMsProgress)(void* value, float fraction);

class MsProgress {
public:
    explicit MsProgress(FMsProgress callback = nullptr, void* value = nullptr);

    // A new range of cost (<= 1, asserted) times the top range, starting at the current fraction.
    void Push(float cost);
    // The current fraction becomes fraction (0..1) of the top range; reported.
    void Set(float fraction);
    // Leaves the top range (one must remain, asserted); the current fraction becomes its end; reported.
    void Pop();

    float Current() const { return m_current; }
    unsigned Depth() const { return m_tasks.Count(); }

private:
    struct Range {
        float start, end;
    };
    void Report();

    FMsProgress m_callback;
    void* m_value;
    float m_current = 0, m_taskStart = 0, m_reported = 0;
    TArray<Range> m_tasks;
};
