// ConvertTest.cpp: conversion chains that succeed, stop at a failing or missing step, or run no step at all.
#include "Base/Services/Convert.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Context {
    unsigned calls = 0;
    std::string seenInputs;
};

// Step k appends the digit k to its input; each checks that it receives an empty output.
template <char Digit>
bool Append(unsigned inBytes, const uint8_t* inData, void* context, TArray<uint8_t>* out) {
    Context* c = (Context*)context;
    ++c->calls;
    c->seenInputs += std::string((const char*)inData, inBytes) + "|";
    if (out->Count()) return false;
    if (inBytes) out->Add(inData, inBytes);
    out->Add((uint8_t)Digit);
    return true;
}

// Fails after writing into its output, so the chain has to bring the good data back.
bool FailAfterWriting(unsigned, const uint8_t*, void* context, TArray<uint8_t>* out) {
    ++((Context*)context)->calls;
    out->Add((const uint8_t*)"junk", 4);
    return false;
}

const FConverter s_steps[] = {Append<'0'>, Append<'1'>, Append<'2'>, FailAfterWriting,
                              Append<'4'>, nullptr,     Append<'6'>};

std::string Text(const TArray<uint8_t>& bytes) {
    return std::string((const char*)bytes.Ptr(), bytes.Count());
}

TEST(ConvertChain, Cases) {
    struct Case {
        const char* name;
        unsigned first, last;
        unsigned reached;
        const char* result;
        unsigned calls;
    };
    const Case cases[] = {
        {"one step", 0, 1, 1, "v0", 1},
        {"two steps: the last output is in the temporary", 0, 2, 2, "v01", 2},
        {"three steps", 0, 3, 3, "v012", 3},
        {"2 to 4, step 3 fails", 2, 5, 3, "v2", 2},
        {"the first step fails after writing", 3, 5, 3, "v", 1},
        {"the step after a failing one is not run", 1, 5, 3, "v12", 3},
        {"a missing converter stops", 4, 7, 5, "v4", 1},
        {"no steps", 2, 2, 2, "v", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Context context;
        TArray<uint8_t> out;
        out.Add((const uint8_t*)"old", 3);
        EXPECT_EQ(ConvertChain(1, "v", c.first, c.last, s_steps, &context, &out), c.reached);
        EXPECT_EQ(Text(out), c.result);
        EXPECT_EQ(context.calls, c.calls);
    }
}

TEST(ConvertChain, EachStepReadsThePreviousOutput) {
    Context context;
    TArray<uint8_t> out;
    EXPECT_EQ(ConvertChain(2, "ab", 0, 3, s_steps, &context, &out), 3u);
    EXPECT_EQ(context.seenInputs, "ab|ab0|ab01|");
    EXPECT_EQ(Text(out), "ab012");
}

TEST(ConvertChain, EmptyInput) {
    Context context;
    TArray<uint8_t> out;
    EXPECT_EQ(ConvertChain(0, nullptr, 0, 2, s_steps, &context, &out), 2u);
    EXPECT_EQ(Text(out), "01");
    EXPECT_EQ(ConvertChain(0, nullptr, 3, 4, s_steps, &context, &out), 3u);
    EXPECT_EQ(out.Count(), 0u);
}

} // namespace
