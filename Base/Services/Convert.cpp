// Convert.cpp: the conversion chain, which passes data between two arrays that take turns as output.
#include "Base/Services/Convert.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"

namespace {

constexpr unsigned TEMP_CHUNK = 256;

} // namespace

unsigned ConvertChain(unsigned inBytes, const void* inData, unsigned first, unsigned last,
                      const FConverter* converters, void* context, TArray<uint8_t>* outArray) {
    ASSERT(outArray);
    ASSERT(inData || !inBytes);
    ASSERT(first >= last || converters);
    const uint8_t* input = (const uint8_t*)inData;
    // Why: the first step empties outArray before it reads its input, so the input must live elsewhere.
    ASSERT(!inBytes || input + inBytes <= outArray->Ptr() || outArray->Ptr() + outArray->Alloc() <= input);

    TArray<uint8_t> temp;
    temp.SetChunk(TEMP_CHUNK);
    TArray<uint8_t>* arrays[2] = {outArray, &temp};

    const uint8_t* goodData = input;
    unsigned goodBytes = inBytes;
    TArray<uint8_t>* goodArray = nullptr; // the array holding the newest good data, null for the input
    unsigned index = first;
    for (; index < last; ++index) {
        TArray<uint8_t>* output = arrays[(index - first) & 1];
        if (!converters[index]) {
            LogMsg(LOG_ERROR, "ConvertChain: no converter %u; kept the data of the step before", index);
            break;
        }
        output->Trim(0);
        if (!converters[index](goodBytes, goodData, context, output)) {
            LogMsg(LOG_ERROR, "ConvertChain: converter %u failed; kept the data of the step before", index);
            break;
        }
        goodArray = output;
        goodData = output->Ptr();
        goodBytes = output->Count();
    }
    if (goodArray != outArray) outArray->Assign(goodData, goodBytes);
    return index;
}
