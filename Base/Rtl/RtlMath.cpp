// RtlMath.cpp: rounding, bit positions, the fast-function tables, geometry and springs; built without
// contraction.
#include "Base/Rtl/RtlMath.h"
#include "Base/Rtl/RtlVec.h"

#include "Base/Rtl/Assert.h"

#include <cmath>
#include <cstring>

namespace {

// Fast-function tables: mantissa words indexed by float bits. The reciprocal's row i is 1 / (1 + (i + 0.5) /
// 256); the root tables are indexed by the exponent's lowest bit and the top 7 mantissa bits and hold the
// rounded value at the largest float of each row, with the exponent carry in bit 23.
// clang-format off
constexpr uint32_t s_recip[256] = {
    0x7F8040, 0x7E823D, 0x7D8631, 0x7C8C16, 0x7B93E6, 0x7A9D9D, 0x79A934, 0x78B6A6,
    0x77C5EE, 0x76D705, 0x75E9E8, 0x74FE91, 0x7414FA, 0x732D1F, 0x7246FB, 0x716289,
    0x707FC4, 0x6F9EA8, 0x6EBF2F, 0x6DE156, 0x6D0518, 0x6C2A70, 0x6B515A, 0x6A79D1,
    0x69A3D2, 0x68CF59, 0x67FC60, 0x672AE4, 0x665AE2, 0x658C54, 0x64BF38, 0x63F389,
    0x632943, 0x626063, 0x6198E5, 0x60D2C6, 0x600E01, 0x5F4A93, 0x5E887A, 0x5DC7B0,
    0x5D0834, 0x5C4A01, 0x5B8D14, 0x5AD16A, 0x5A1700, 0x595DD3, 0x58A5DF, 0x57EF21,
    0x573997, 0x56853D, 0x55D210, 0x55200D, 0x546F32, 0x53BF7C, 0x5310E7, 0x526371,
    0x51B717, 0x510BD7, 0x5061AE, 0x4FB899, 0x4F1095, 0x4E69A0, 0x4DC3B8, 0x4D1ED9,
    0x4C7B02, 0x4BD830, 0x4B3660, 0x4A9590, 0x49F5BF, 0x4956E8, 0x48B90B, 0x481C24,
    0x478032, 0x46E532, 0x464B22, 0x45B201, 0x4519CB, 0x44827F, 0x43EC1A, 0x43569B,
    0x42C1FF, 0x422E45, 0x419B6A, 0x41096D, 0x40784B, 0x3FE803, 0x3F5892, 0x3EC9F8,
    0x3E3C31, 0x3DAF3C, 0x3D2318, 0x3C97C2, 0x3C0D39, 0x3B837B, 0x3AFA86, 0x3A7258,
    0x39EAF0, 0x39644D, 0x38DE6C, 0x38594B, 0x37D4EA, 0x375147, 0x36CE5F, 0x364C32,
    0x35CABE, 0x354A01, 0x34C9FA, 0x344AA7, 0x33CC07, 0x334E19, 0x32D0DA, 0x32544A,
    0x31D867, 0x315D2F, 0x30E2A2, 0x3068BE, 0x2FEF82, 0x2F76EB, 0x2EFEFA, 0x2E87AB,
    0x2E1100, 0x2D9AF5, 0x2D258A, 0x2CB0BD, 0x2C3C8D, 0x2BC8FA, 0x2B5601, 0x2AE3A1,
    0x2A71DA, 0x2A00AA, 0x299010, 0x29200B, 0x28B099, 0x2841BA, 0x27D36C, 0x2765AE,
    0x26F880, 0x268BDF, 0x261FCC, 0x25B445, 0x254948, 0x24DED5, 0x2474EB, 0x240B89,
    0x23A2AD, 0x233A57, 0x22D286, 0x226B39, 0x22046E, 0x219E25, 0x21385D, 0x20D315,
    0x206E4C, 0x200A01, 0x1FA633, 0x1F42E1, 0x1EE00A, 0x1E7DAE, 0x1E1BCB, 0x1DBA61,
    0x1D596E, 0x1CF8F3, 0x1C98ED, 0x1C395D, 0x1BDA41, 0x1B7B99, 0x1B1D63, 0x1ABF9F,
    0x1A624D, 0x1A056A, 0x19A8F7, 0x194CF3, 0x18F15D, 0x189634, 0x183B77, 0x17E126,
    0x178740, 0x172DC4, 0x16D4B2, 0x167C08, 0x1623C7, 0x15CBEC, 0x157478, 0x151D6A,
    0x14C6C2, 0x14707D, 0x141A9D, 0x13C51F, 0x137005, 0x131B4C, 0x12C6F4, 0x1272FC,
    0x121F65, 0x11CC2C, 0x117953, 0x1126D7, 0x10D4B8, 0x1082F7, 0x103191, 0x0FE087,
    0x0F8FD8, 0x0F3F83, 0x0EEF87, 0x0E9FE5, 0x0E509C, 0x0E01AA, 0x0DB310, 0x0D64CC,
    0x0D16DF, 0x0CC948, 0x0C7C05, 0x0C2F18, 0x0BE27E, 0x0B9638, 0x0B4A45, 0x0AFEA5,
    0x0AB356, 0x0A6859, 0x0A1DAC, 0x09D350, 0x098944, 0x093F88, 0x08F61A, 0x08ACFB,
    0x08642A, 0x081BA6, 0x07D36F, 0x078B84, 0x0743E6, 0x06FC93, 0x06B58B, 0x066ECD,
    0x06285A, 0x05E231, 0x059C50, 0x0556B9, 0x05116A, 0x04CC63, 0x0487A3, 0x04432A,
    0x03FEF8, 0x03BB0C, 0x037766, 0x033405, 0x02F0E9, 0x02AE12, 0x026B7F, 0x02292F,
    0x01E723, 0x01A559, 0x0163D3, 0x01228E, 0x00E18B, 0x00A0C9, 0x006048, 0x002008,
};
// Row bit 7 is bit 23 of the float, the lowest exponent bit, so rows 0 to 127 serve even biased
// exponents and rows 128 to 255 odd ones. 1.0f (0x3F800000) reads row 128, 2.0f (0x40000000) reads
// row 0. s_sqrt uses the same row numbers.
constexpr uint32_t s_recipSqrt[256] = {
    0xB450FD, 0xB39F1A, 0xB2EF42, 0xB2416A, 0xB1958A, 0xB0EB96, 0xB04387, 0xAF9D54,
    0xAEF8F3, 0xAE565C, 0xADB588, 0xAD166D, 0xAC7904, 0xABDD46, 0xAB432B, 0xAAAAAB,
    0xAA13C0, 0xA97E63, 0xA8EA8C, 0xA85836, 0xA7C759, 0xA737F0, 0xA6A9F4, 0xA61D60,
    0xA5922D, 0xA50855, 0xA47FD4, 0xA3F8A3, 0xA372BD, 0xA2EE1E, 0xA26ABF, 0xA1E89C,
    0xA167AF, 0xA0E7F5, 0xA06968, 0x9FEC04, 0x9F6FC4, 0x9EF4A4, 0x9E7AA0, 0x9E01B3,
    0x9D89D9, 0x9D130E, 0x9C9D4F, 0x9C2896, 0x9BB4E1, 0x9B422C, 0x9AD073, 0x9A5FB2,
    0x99EFE7, 0x99810C, 0x991320, 0x98A61F, 0x983A06, 0x97CED0, 0x97647C, 0x96FB07,
    0x96926C, 0x962AAA, 0x95C3BD, 0x955DA2, 0x94F858, 0x9493DA, 0x943026, 0x93CD3B,
    0x936B14, 0x9309B0, 0x92A90C, 0x924925, 0x91E9FA, 0x918B87, 0x912DCB, 0x90D0C3,
    0x90746D, 0x9018C7, 0x8FBDCE, 0x8F6381, 0x8F09DD, 0x8EB0E1, 0x8E5889, 0x8E00D5,
    0x8DA9C3, 0x8D534F, 0x8CFD7A, 0x8CA840, 0x8C53A0, 0x8BFF97, 0x8BAC25, 0x8B5948,
    0x8B06FD, 0x8AB544, 0x8A641A, 0x8A137E, 0x89C36E, 0x8973E8, 0x8924EC, 0x88D677,
    0x888889, 0x883B1F, 0x87EE38, 0x87A1D2, 0x8755ED, 0x870A87, 0x86BF9E, 0x867532,
    0x862B40, 0x85E1C8, 0x8598C7, 0x85503E, 0x85082B, 0x84C08B, 0x84795F, 0x8432A5,
    0x83EC5C, 0x83A683, 0x836118, 0x831C1A, 0x82D788, 0x829362, 0x824FA6, 0x820C53,
    0x81C967, 0x8186E3, 0x8144C4, 0x81030A, 0x80C1B5, 0x8080C2, 0x804030, 0x800000,
    0x7F017F, 0x7E05ED, 0x7D0D3F, 0x7C1765, 0x7B2453, 0x7A33FA, 0x79464F, 0x785B43,
    0x7772CC, 0x768CDD, 0x75A96A, 0x74C868, 0x73E9CC, 0x730D8B, 0x72339A, 0x715BF0,
    0x708682, 0x6FB346, 0x6EE233, 0x6E133F, 0x6D4661, 0x6C7B91, 0x6BB2C6, 0x6AEBF6,
    0x6A271A, 0x69642A, 0x68A31E, 0x67E3EE, 0x672692, 0x666B03, 0x65B13A, 0x64F92F,
    0x6442DC, 0x638E3A, 0x62DB42, 0x6229ED, 0x617A36, 0x60CC16, 0x601F87, 0x5F7483,
    0x5ECB05, 0x5E2305, 0x5D7C80, 0x5CD76E, 0x5C33CC, 0x5B9193, 0x5AF0BF, 0x5A514A,
    0x59B330, 0x59166B, 0x587AF7, 0x57E0CF, 0x5747EF, 0x56B051, 0x5619F3, 0x5584CE,
    0x54F0DF, 0x545E23, 0x53CC94, 0x533C2E, 0x52ACEF, 0x521ED1, 0x5191D1, 0x5105EC,
    0x507B1E, 0x4FF162, 0x4F68B6, 0x4EE116, 0x4E5A7F, 0x4DD4EE, 0x4D505E, 0x4CCCCD,
    0x4C4A38, 0x4BC89C, 0x4B47F4, 0x4AC840, 0x4A497B, 0x49CBA2, 0x494EB3, 0x48D2AC,
    0x485788, 0x47DD46, 0x4763E2, 0x46EB5B, 0x4673AD, 0x45FCD6, 0x4586D4, 0x4511A3,
    0x449D43, 0x4429AF, 0x43B6E7, 0x4344E7, 0x42D3AD, 0x426337, 0x41F384, 0x418490,
    0x411659, 0x40A8DE, 0x403C1D, 0x3FD012, 0x3F64BE, 0x3EFA1C, 0x3E902C, 0x3E26EC,
    0x3DBE59, 0x3D5672, 0x3CEF35, 0x3C88A0, 0x3C22B1, 0x3BBD67, 0x3B58C0, 0x3AF4BB,
    0x3A9154, 0x3A2E8C, 0x39CC60, 0x396ACF, 0x3909D6, 0x38A975, 0x3849AB, 0x37EA74,
    0x378BD1, 0x372DBF, 0x36D03D, 0x36734A, 0x3616E4, 0x35BB0A, 0x355FBA, 0x3504F4,
};
constexpr uint32_t s_sqrt[256] = {
    0x35B99D, 0x366D95, 0x3720DC, 0x37D374, 0x388560, 0x3936A0, 0x39E737, 0x3A9728,
    0x3B4673, 0x3BF51A, 0x3CA320, 0x3D5086, 0x3DFD4D, 0x3EA978, 0x3F5509, 0x3FFFFF,
    0x40AA5E, 0x415427, 0x41FD5C, 0x42A5FD, 0x434E0D, 0x43F58C, 0x449C7D, 0x4542E1,
    0x45E8B8, 0x468E05, 0x4732C9, 0x47D705, 0x487ABB, 0x491DEB, 0x49C098, 0x4A62C1,
    0x4B0469, 0x4BA591, 0x4C463A, 0x4CE664, 0x4D8612, 0x4E2544, 0x4EC3FC, 0x4F623A,
    0x4FFFFF, 0x509D4E, 0x513A26, 0x51D689, 0x527277, 0x530DF3, 0x53A8FC, 0x544394,
    0x54DDBC, 0x557774, 0x5610BE, 0x56A99B, 0x57420B, 0x57DA0F, 0x5871A9, 0x5908D8,
    0x599F9F, 0x5A35FD, 0x5ACBF5, 0x5B6185, 0x5BF6B0, 0x5C8B76, 0x5D1FD8, 0x5DB3D7,
    0x5E4773, 0x5EDAAD, 0x5F6D86, 0x5FFFFF, 0x609219, 0x6123D4, 0x61B530, 0x62462F,
    0x62D6D2, 0x636719, 0x63F704, 0x648694, 0x6515CB, 0x65A4A8, 0x66332D, 0x66C15A,
    0x674F2F, 0x67DCAD, 0x6869D6, 0x68F6A8, 0x698326, 0x6A0F50, 0x6A9B26, 0x6B26A8,
    0x6BB1D8, 0x6C3CB7, 0x6CC743, 0x6D517F, 0x6DDB6A, 0x6E6506, 0x6EEE52, 0x6F7750,
    0x6FFFFF, 0x708861, 0x711076, 0x71983E, 0x721FBA, 0x72A6EA, 0x732DCF, 0x73B469,
    0x743AB9, 0x74C0C0, 0x75467D, 0x75CBF2, 0x76511E, 0x76D602, 0x775A9F, 0x77DEF5,
    0x786304, 0x78E6CE, 0x796A52, 0x79ED90, 0x7A708A, 0x7AF33F, 0x7B75B1, 0x7BF7DF,
    0x7C79CA, 0x7CFB72, 0x7D7CD8, 0x7DFDFB, 0x7E7EDE, 0x7EFF7F, 0x7F7FDF, 0x7FFFFF,
    0x807FC0, 0x80FF01, 0x817DC6, 0x81FC0F, 0x8279DE, 0x82F734, 0x837412, 0x83F07B,
    0x846C6E, 0x84E7EE, 0x8562FB, 0x85DD98, 0x8657C4, 0x86D182, 0x874AD2, 0x87C3B6,
    0x883C2E, 0x88B43D, 0x892BE2, 0x89A31F, 0x8A19F6, 0x8A9066, 0x8B0672, 0x8B7C19,
    0x8BF15E, 0x8C6641, 0x8CDAC2, 0x8D4EE4, 0x8DC2A7, 0x8E360B, 0x8EA912, 0x8F1BBC,
    0x8F8E0B, 0x900000, 0x90719A, 0x90E2DB, 0x9153C4, 0x91C456, 0x923490, 0x92A475,
    0x931405, 0x938341, 0x93F228, 0x9460BD, 0x94CF00, 0x953CF1, 0x95AA92, 0x9617E2,
    0x9684E3, 0x96F196, 0x975DFA, 0x97CA11, 0x9835DB, 0x98A159, 0x990C8C, 0x997773,
    0x99E211, 0x9A4C64, 0x9AB66F, 0x9B2031, 0x9B89AB, 0x9BF2DE, 0x9C5BCA, 0x9CC470,
    0x9D2CD0, 0x9D94EC, 0x9DFCC2, 0x9E6454, 0x9ECBA3, 0x9F32AF, 0x9F9978, 0xA00000,
    0xA06645, 0xA0CC4A, 0xA1320E, 0xA19792, 0xA1FCD6, 0xA261DC, 0xA2C6A2, 0xA32B2B,
    0xA38F75, 0xA3F382, 0xA45753, 0xA4BAE6, 0xA51E3E, 0xA5815A, 0xA5E43B, 0xA646E1,
    0xA6A94D, 0xA70B7E, 0xA76D77, 0xA7CF35, 0xA830BC, 0xA89209, 0xA8F31F, 0xA953FD,
    0xA9B4A4, 0xAA1513, 0xAA754D, 0xAAD550, 0xAB351D, 0xAB94B4, 0xABF417, 0xAC5345,
    0xACB23E, 0xAD1103, 0xAD6F95, 0xADCDF3, 0xAE2C1D, 0xAE8A15, 0xAEE7DB, 0xAF456E,
    0xAFA2D0, 0xB00000, 0xB05CFE, 0xB0B9CC, 0xB11669, 0xB172D6, 0xB1CF13, 0xB22B20,
    0xB286FD, 0xB2E2AC, 0xB33E2B, 0xB3997C, 0xB3F49F, 0xB44F93, 0xB4AA5A, 0xB504F3,
};
// clang-format on

uint32_t FloatBits(float val) {
    // Copied with memcpy because reading a float through an integer pointer breaks the aliasing
    // rules, which would let the optimiser reorder the accesses.
    uint32_t bits;
    memcpy(&bits, &val, sizeof(bits));
    return bits;
}

float BitsFloat(uint32_t bits) {
    float val;
    memcpy(&val, &bits, sizeof(val));
    return val;
}

} // namespace

// roundf takes halves away from zero whatever the rounding mode: 2.5 gives 3 and -2.5 gives -3.
// Here and in the other conversions the result must fit the integer type, since converting a float
// outside its range is undefined.
int MathRound(float val) {
    return (int)roundf(val);
}
int MathCeil(float val) {
    return (int)ceilf(val);
}
int MathFloor(float val) {
    return (int)floorf(val);
}
float MathRoundF(float val) {
    return roundf(val);
}
float MathCeilF(float val) {
    return ceilf(val);
}
float MathFloorF(float val) {
    return floorf(val);
}

// Accepts values down to -0.5. The test for negatives matters at exactly -0.5, which roundf takes
// to -1, a value that has no defined conversion to unsigned.
unsigned MathRoundUnsigned(float val) {
    ASSERT(val >= -0.5f);
    return val < 0.0f ? 0 : (unsigned)roundf(val);
}

// Values between -1 and 0 are allowed because their ceiling is zero: -0.9 gives 0.
unsigned MathCeilUnsigned(float val) {
    ASSERT(val > -1);
    return (unsigned)ceilf(val);
}

// Stricter than the ceiling version: the floor of even a tiny negative value is -1, which unsigned
// cannot hold.
unsigned MathFloorUnsigned(float val) {
    ASSERT(val >= 0);
    return (unsigned)floorf(val);
}

// Counts from bit 0 as the lowest: 0x50 has 25 leading zeros, so the answer is 31 - 25 = 6. Zero
// has no highest bit, and __builtin_clz is undefined for it.
unsigned MathHighBitPos(uint32_t value) {
    ASSERT(value);
    return 31 - (unsigned)__builtin_clz(value);
}

// The trailing zero count is the position itself: 0x50 gives 4. Zero is excluded because
// __builtin_ctz is undefined for it.
unsigned MathLowBitPos(uint32_t value) {
    ASSERT(value);
    return (unsigned)__builtin_ctz(value);
}

// Approximates 1 / *val in place, without a division. The top 8 mantissa bits pick the row, and
// subtracting sign and exponent from the constant negates the exponent and keeps the sign. For
// 1.0f row 0 gives 0x7F8040 - 0x3F800000 + 0x7E800001 = 0x3F7F8041, about 0.998. Zero gives a
// large finite number, about 1.7e38, not infinity.
void MathFastRecip(float* val) {
    uint32_t bits = FloatBits(*val);
    *val = BitsFloat(s_recip[(bits >> 15) & 0xFF] - (bits & 0xFF800000) + 0x7E800001);
}

// Approximates 1 / sqrt(*val) in place. Shifting right by 24 and left by 23 halves the exponent,
// and the exponent bit lost that way selects the half of the table. 4.0f (0x40800000) reads row
// 128: 0x7F017F - 0x20000000 + 0x5E800000 = 0x3EFF017F, about 0.498. The input must not be
// negative, as the sign bit would be taken for an exponent bit. Zero gives a finite value near
// 1.3e19.
void MathFastRecipSqrt(float* val) {
    uint32_t bits = FloatBits(*val);
    *val = BitsFloat(s_recipSqrt[(bits >> 16) & 0xFF] - ((bits >> 24) << 23) + 0x5E800000);
}

// Approximates sqrt(*val) in place for values that are not negative. Adding 63 restores the bias
// after the exponent is halved, and the table word's bit 23 supplies the odd exponent's carry.
// 4.0f reads row 128: 0x807FC0 + (127 << 23) = 0x40007FC0, about 2.008. Zero gives a tiny positive
// number, about 7.7e-20, so do not test the result against 0.
void MathFastSqrt(float* val) {
    uint32_t bits = FloatBits(*val);
    *val = BitsFloat(s_sqrt[(bits >> 16) & 0xFF] + (((bits >> 24) + 63) << 23));
}

// Passing the same vector as source and destination works because the other overload finishes
// reading the source before it stores.
void MathNormalize(MathVec2* vec) {
    MathNormalize(vec, *vec);
}

// Exact division by the square root, unlike VecNormalize2: (3, 4) has length 5 and gives (0.6,
// 0.8).
void MathNormalize(MathVec2* dest, const MathVec2& source) {
    float length = sqrtf(source.x * source.x + source.y * source.y);
    // Avoids 0 / 0, which would give NaN. Vectors so short that their squares underflow, such as
    // (1e-23, 0), also end here and become zero.
    if (length == 0.0f) {
        *dest = MathVec2{0.0f, 0.0f};
        return;
    }
    *dest = MathVec2{source.x / length, source.y / length};
}

void MathNormalize(MathVec3* vec) {
    MathNormalize(vec, *vec);
}

// Same steps as the two-component overload, including the zero result for a vector without
// measurable length. MathPlaneFromPoints relies on that result for points on one line.
void MathNormalize(MathVec3* dest, const MathVec3& source) {
    float length = sqrtf(source.x * source.x + source.y * source.y + source.z * source.z);
    if (length == 0.0f) {
        *dest = MathVec3{0.0f, 0.0f, 0.0f};
        return;
    }
    *dest = MathVec3{source.x / length, source.y / length, source.z / length};
}

// The fast counterpart of MathNormalize: scale starts as the squared length and is replaced by its
// approximate inverse root. The result can be about 0.4 percent short: (1, 0, 0) gives x of about
// 0.996. A zero vector needs no test, since the fast root of 0 is finite and 0 times it stays 0.
void MathVec3Normalize(MathVec3* dest, const MathVec3& source) {
    float scale = source.x * source.x + source.y * source.y + source.z * source.z;
    MathFastRecipSqrt(&scale);
    *dest = MathVec3{source.x * scale, source.y * scale, source.z * scale};
}

void MathVec3Sub(MathVec3* dest, const MathVec3& a, const MathVec3& b) {
    *dest = MathVec3{a.x - b.x, a.y - b.y, a.z - b.z};
}

// Right-handed: x cross y gives z, and swapping a and b flips the sign. The result is complete
// before it is stored, so dest may be a or b.
void MathVec3Cross(MathVec3* dest, const MathVec3& a, const MathVec3& b) {
    *dest = MathVec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float MathVec3LengthSq(const MathVec3& v) {
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

// t is not clamped: 0 gives a, values outside 0 to 1 extrapolate along the line, and at 1 rounding
// may leave the result slightly off b.
void MathVec2Lerp(MathVec2* dest, const MathVec2& a, const MathVec2& b, float t) {
    *dest = MathVec2{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// Unclamped like MathVec2Lerp.
void VecLerp(MathVec3* dest, const MathVec3& a, const MathVec3& b, float t) {
    *dest = MathVec3{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
}

// Rodrigues' rotation: the vector scaled by the cosine, plus axis cross vector scaled by the sine,
// plus the part along the axis scaled by 1 - cosine. The angle is in radians, and axis must have
// length 1, or the result is scaled and skewed. Turning (1, 0, 0) about (0, 0, 1) by a quarter
// turn gives (0, 1, 0) up to rounding.
void VecRotateAxisAngle(MathVec3* dest, const MathVec3& vector, const MathVec3& axis, float angle) {
    const float c = cosf(angle), s = sinf(angle);
    const float along = (axis.x * vector.x + axis.y * vector.y + axis.z * vector.z) * (1 - c);
    MathVec3 cross;
    MathVec3Cross(&cross, axis, vector);
    *dest = MathVec3{vector.x * c + cross.x * s + axis.x * along, vector.y * c + cross.y * s + axis.y * along,
                     vector.z * c + cross.z * s + axis.z * along};
}

// Returns one of the two pointers, not a copy, so the result lives only as long as the argument it
// points to. Equal values, or a NaN on either side, select b.
const float* MathMax(const float* a, const float* b) {
    return *a > *b ? a : b;
}
// Ties and NaN select b here too, so for equal values MathMin and MathMax return the same pointer.
const float* MathMin(const float* a, const float* b) {
    return *a < *b ? a : b;
}

// A rectangle of zero width or height is valid. A NaN in a coordinate makes it invalid, as the
// comparisons are then false.
bool MathRectIsValid(const MathRect& rect) {
    return rect.x1 >= rect.x0 && rect.y1 >= rect.y0;
}

void MathRectGetDims(MathVec2* dest, const MathRect& rect) {
    ASSERT(MathRectIsValid(rect));
    *dest = MathVec2{rect.x1 - rect.x0, rect.y1 - rect.y0};
}

// Projects the point onto the segment's direction and clamps to the ends. For start (0, 0, 0), end
// (4, 0, 0) and point (1, 2, 0), t is 4 and the squared length 16, so t becomes 0.25 and the
// answer is (1, 0, 0).
void MathClosestPointOnSegment3d(MathVec3* dest, const MathVec3& point, const MathVec3& start,
                                 const MathVec3& end) {
    MathVec3 dir, offset;
    MathVec3Sub(&dir, end, start);
    MathVec3Sub(&offset, point, start);
    // Still scaled by the squared length, so that both end tests can be made before dividing.
    float t = offset.x * dir.x + offset.y * dir.y + offset.z * dir.z;
    // Also catches a segment of no length, for which t is 0.
    if (t <= 0.0f) {
        *dest = start;
        return;
    }
    float lengthSq = dir.x * dir.x + dir.y * dir.y + dir.z * dir.z;
    if (t >= lengthSq) {
        *dest = end;
        return;
    }
    // The two tests above leave 0 < t < lengthSq, so the divisor is positive here.
    t /= lengthSq;
    *dest = MathVec3{start.x + dir.x * t, start.y + dir.y * t, start.z + dir.z * t};
}

// Returns the squared distance, which saves a root when distances are only compared, and stores
// the clamped position on the segment in param unless it is null. For (0, 0) to (4, 0) and point
// (6, 1), t is 24 / 16 = 1.5, clamped to 1, and the result is 2 * 2 + 1 * 1 = 5.
float MathDistSqToSegment2d(const MathVec2& point, const MathVec2& start, const MathVec2& end, float* param) {
    float dx = end.x - start.x, dy = end.y - start.y;
    float ox = point.x - start.x, oy = point.y - start.y;
    float lengthSq = dx * dx + dy * dy;
    // Why: a segment of no length is its start point; dividing by its length would give NaN.
    float t = lengthSq > 0.0f ? (ox * dx + oy * dy) / lengthSq : 0.0f;
    t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
    if (param) *param = t;
    // The offset is taken relative to start, so this is the vector from the closest point to the
    // given point.
    float ex = ox - dx * t, ey = oy - dy * t;
    return ex * ex + ey * ey;
}

// Solves p + tA * a = q + tB * b, where a and b are directions, not end points. Crossing both
// sides with b removes tB, and crossing with a removes tA. For p (0, 0), a (2, 0), q (1, -1), b
// (0, 4) the cross product is 8, tA is 4 / 8 = 0.5 and tB is 2 / 8 = 0.25, which meet at (1, 0).
bool MathIntersectLines2d(const MathVec2& p, const MathVec2& a, const MathVec2& q, const MathVec2& b,
                          float* tA, float* tB) {
    float cross = a.x * b.y - a.y * b.x;
    // Parallel lines, identical ones included, return false and leave tA and tB unwritten. The
    // test is exact, so nearly parallel lines pass and can give very large parameters.
    if (cross == 0.0f) return false;
    float dx = q.x - p.x, dy = q.y - p.y;
    *tA = (dx * b.y - dy * b.x) / cross;
    *tB = (dx * a.y - dy * a.x) / cross;
    return true;
}

// The same equations as MathIntersectLines2d, but without dividing. The segments run from p to p +
// a and from q to q + b, and touching at an end counts. Parallel segments return false even when
// they overlap.
bool MathSegmentsIntersect2d(const MathVec2& p, const MathVec2& a, const MathVec2& q, const MathVec2& b) {
    float cross = a.x * b.y - a.y * b.x;
    if (cross == 0.0f) return false;
    float dx = q.x - p.x, dy = q.y - p.y;
    float numA = dx * b.y - dy * b.x;
    float numB = dx * a.y - dy * a.x;
    // Both parameters num / cross lie in [0, 1]: compare on the side of the cross product's sign.
    if (cross > 0.0f) return numA >= 0.0f && numA <= cross && numB >= 0.0f && numB <= cross;
    // Multiplying 0 <= t <= 1 by a negative cross product reverses both comparisons: a cross of -8
    // with a numerator of -4 is t = 0.5 and passes.
    return numA <= 0.0f && numA >= cross && numB <= 0.0f && numB >= cross;
}

// Puts point + t * dir into the circle's equation and solves the quadratic in t. For a unit circle
// at the origin, point (-2, 0) and dir (1, 0), a = 1, b = -4, c = 3 and the discriminant is 4, so
// t1 = 1 and t2 = 3.
bool MathIntersectLineCircle2d(const MathCircle& circle, const MathVec2& point, const MathVec2& dir,
                               float* t1, float* t2) {
    float a = dir.x * dir.x + dir.y * dir.y;
    // Without a direction the equation is not quadratic, and the divisions by 2a below would fail.
    // False leaves both outputs unwritten.
    if (a == 0.0f) return false;
    float ox = point.x - circle.x, oy = point.y - circle.y;
    float b = 2.0f * (dir.x * ox + dir.y * oy);
    float c = ox * ox + oy * oy - circle.radius * circle.radius;
    float discriminant = b * b - 4.0f * a * c;
    if (discriminant < 0.0f) return false;
    // As a is positive, t1 <= t2 holds; the segment test relies on this order. A line that just
    // touches the circle gives two equal values.
    float root = sqrtf(discriminant);
    *t1 = (-b - root) / (2.0f * a);
    *t2 = (-b + root) / (2.0f * a);
    return true;
}

// The segment runs from point to point + dir. The outputs remain those of the whole line,
// unclamped, and are written even when this returns false because the line meets the circle only
// beyond the segment.
bool MathIntersectSegmentCircle2d(const MathCircle& circle, const MathVec2& point, const MathVec2& dir,
                                  float* t1, float* t2) {
    if (!MathIntersectLineCircle2d(circle, point, dir, t1, t2)) return false;
    bool firstOn = *t1 >= 0.0f && *t1 <= 1.0f;
    bool secondOn = *t2 >= 0.0f && *t2 <= 1.0f;
    // The last case is a segment wholly inside the circle, which crosses no edge but still counts.
    // From the centre of a unit circle with dir (0.5, 0), t1 is -2 and t2 is 2.
    return firstOn || secondOn || (*t1 < 0.0f && *t2 > 1.0f);
}

// The normal is (r - q) cross (p - q), so it points to the side from which p, q, r run
// counterclockwise; reversing the order flips it. For p (1, 0, 0), q (0, 0, 0), r (0, 1, 0) it is
// (0, 0, -1). The fourth value makes normal dot x plus it zero on the plane. Points on one line
// give an all-zero plane.
void MathPlaneFromPoints(MathPlane* dest, const MathVec3& p, const MathVec3& q, const MathVec3& r) {
    MathVec3 u, v, normal;
    MathVec3Sub(&u, r, q);
    MathVec3Sub(&v, p, q);
    MathVec3Cross(&normal, u, v);
    MathNormalize(&normal);
    *dest = MathPlane{normal.x, normal.y, normal.z, -(p.x * normal.x + p.y * normal.y + p.z * normal.z)};
}

namespace {

// One value of a spring; the decay is the exponential's cubic approximation.
void SpringStep(float omega, float decay, float dt, float* value, float target, float* velocity) {
    float diff = *value - target;
    float temp = (*velocity + omega * diff) * dt;
    *value = target + (diff + temp) * decay;
    *velocity = (*velocity - omega * temp) * decay;
}

// Stands in for exp(-x): x = 1 gives 0.375 against 0.368. For x >= 0 the result stays above 0 and
// at most 1, so a long time step damps the spring instead of making it diverge.
float SpringDecay(float x) {
    return 1.0f / (1.0f + x + x * x * 0.5f + x * x * x * 0.16666667f);
}

} // namespace

// smoothTime must be above 0, because omega divides by it. A smaller value gives a stiffer, faster
// spring. With dt 0 the decay is 1 and the velocity is unchanged.
void MathSpring::Update(float dt) {
    float omega = 2.0f / smoothTime;
    float decay = SpringDecay(omega * dt);
    SpringStep(omega, decay, dt, &value, target, &velocity);
}

void MathSpring3::Update(float dt) {
    float omega = 2.0f / smoothTime;
    float decay = SpringDecay(omega * dt);
    // The components move independently but share one smoothTime, so omega and decay are worked
    // out once for all three.
    for (unsigned i = 0; i < 3; ++i) SpringStep(omega, decay, dt, &value[i], target[i], &velocity[i]);
}

void MathSpring2::Update(float dt) {
    float omega = 2.0f / smoothTime;
    float decay = SpringDecay(omega * dt);
    SpringStep(omega, decay, dt, &valueX, targetX, &velocityX);
    SpringStep(omega, decay, dt, &valueY, targetY, &velocityY);
}

// Cubic curve through current at t = 0 and next at t = 1. previous only shapes the start, where
// the slope is (next - previous) / 2.
void MathCurvePoint(float t, const MathVec3& previous, const MathVec3& current, const MathVec3& next,
                    MathVec3* out) {
    const float h = 0.75f * t * t - 0.25f * t * t * t;
    // The weights add up to 1, so moving all three points moves the curve with them. At t = 0.5, h
    // is 0.15625 and the weights are 0.6875 for current, -0.09375 for previous and 0.40625 for
    // next; the negative one lets the curve bulge beyond the straight line.
    const float wc = 1 - 2 * h, wp = h - t / 2, wn = h + t / 2;
    *out = {wc * current.x + wp * previous.x + wn * next.x, wc * current.y + wp * previous.y + wn * next.y,
            wc * current.z + wp * previous.z + wn * next.z};
}

void MathVec2Sub(MathVec2* out, const MathVec2& a, const MathVec2& b) {
    *out = {a.x - b.x, a.y - b.y};
}

void VecAdd2(MathVec2* out, const MathVec2& a, const MathVec2& b) {
    *out = {a.x + b.x, a.y + b.y};
}

// Approximate like MathVec3Normalize: (3, 4) has squared length 25, whose fast inverse root is
// about 0.1995, giving roughly (0.5985, 0.798). Squared lengths that are subnormal, infinite or
// NaN also yield zero.
void VecNormalize2(MathVec2* out, const MathVec2& vector) {
    float scale = vector.x * vector.x + vector.y * vector.y;
    // Why: the fast root is only defined for normal floats; a vector without a direction stays zero.
    if (!std::isnormal(scale)) {
        *out = {0, 0};
        return;
    }
    MathFastRecipSqrt(&scale);
    *out = {vector.x * scale, vector.y * scale};
}
