// CryptBench.cpp: SHA-1, SHA-256 and RC4 beside the reference crypto library, and 512-bit PowMod beside GMP.
#include "Base/Crypt/Crypt.h"
#include "Base/Services/BigNum.h"
#include "Bench/BenchRatio.h"

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/rc4.h>
#include <openssl/sha.h>

#include <benchmark/benchmark.h>
#include <gmp.h>

#include <random>
#include <vector>

namespace {

// Times hashing, RC4 and 512-bit modular exponentiation against OpenSSL and GMP, with both sides
// of a pair given the same input. The hash and RC4 runs read one shared random buffer and report
// bytes per second, while the PowMod runs share operands built before main starts. The pair table
// near the end refers to benchmarks by name as strings, so renaming a function means changing its
// string too.
constexpr unsigned BUFFER_BYTES = 16384;

// Filled on the first call, which each caller makes before its timed loop. The fixed seed gives
// the same bytes in every run.
const std::vector<uint8_t>& Buffer() {
    static const std::vector<uint8_t> buffer = [] {
        std::mt19937 random(1);
        std::vector<uint8_t> b(BUFFER_BYTES);
        for (uint8_t& byte : b) byte = (uint8_t)random();
        return b;
    }();
    return buffer;
}

template <class Hash> void HashLoop(benchmark::State& state, Hash hash) {
    const std::vector<uint8_t>& data = Buffer();
    // 32 bytes hold the longest digest written here, SHA-256's; SHA-1 fills only the first 20.
    uint8_t digest[32];
    for (auto _ : state) {
        hash(data.data(), (unsigned)data.size(), digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * BUFFER_BYTES);
}

void BM_CryptSha1(benchmark::State& state) {
    HashLoop(state,
             [](const uint8_t* d, unsigned n, uint8_t* out) { CryptHash(CRYPT_ALGORITHM_SHA1, out, n, d); });
}
void BM_OpenSslSha1(benchmark::State& state) {
    HashLoop(state, [](const uint8_t* d, unsigned n, uint8_t* out) { SHA1(d, n, out); });
}
void BM_CryptSha256(benchmark::State& state) {
    HashLoop(state, [](const uint8_t* d, unsigned n, uint8_t* out) {
        CryptHash(CRYPT_ALGORITHM_SHA256, out, n, d);
    });
}
void BM_OpenSslSha256(benchmark::State& state) {
    HashLoop(state, [](const uint8_t* d, unsigned n, uint8_t* out) { SHA256(d, n, out); });
}

const uint8_t s_rc4Key[20] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3, 8, 4};

void BM_CryptRc4(benchmark::State& state) {
    const std::vector<uint8_t>& data = Buffer();
    // The key is made once outside the loop, so key setup is not part of the measured time.
    HCryptKey key = CryptKeyCreate(CRYPT_ALGORITHM_RC4, sizeof(s_rc4Key), s_rc4Key);
    TArray<uint8_t> out;
    for (auto _ : state) {
        CryptKeyProcess(key, &out, (unsigned)data.size(), data.data());
        benchmark::DoNotOptimize(out.Ptr());
    }
    CryptKeyClose(key);
    state.SetBytesProcessed((int64_t)state.iterations() * BUFFER_BYTES);
}

void BM_OpenSslRc4(benchmark::State& state) {
    const std::vector<uint8_t>& data = Buffer();
    RC4_KEY key;
    // The key schedule also runs once. RC4() advances the state in key, so each iteration goes on
    // with the next 16,384 bytes of keystream and does not restart it.
    RC4_set_key(&key, sizeof(s_rc4Key), s_rc4Key);
    std::vector<uint8_t> out(data.size());
    for (auto _ : state) {
        RC4(&key, data.size(), data.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * BUFFER_BYTES);
}

// The key exchange's shape: 512-bit base, exponent and modulus (top bit set), fixed for every run.
struct PowModOperands {
    // Sixteen 32-bit words each, least significant word first, so word 15 holds the top bits.
    std::vector<uint32_t> base, exponent, modulus;
    PowModOperands() : base(16), exponent(16), modulus(16) {
        std::mt19937 random(2);
        for (unsigned k = 0; k < 16; ++k) {
            base[k] = (uint32_t)random();
            exponent[k] = (uint32_t)random();
            modulus[k] = (uint32_t)random();
        }
        modulus[15] |= 0x80000000u;
        // An odd modulus lets Montgomery reduction be used.
        modulus[0] |= 1;
        // Keeps the base below the modulus: its top word is at most 0x7FFFFFFF, the modulus's at
        // least 0x80000000.
        base[15] &= 0x7FFFFFFFu;
    }
};
const PowModOperands s_operands;

void BM_BigNumPowMod512(benchmark::State& state) {
    // 64 is the size in bytes: 16 words of 4.
    BigNum base(64, s_operands.base.data()), exponent(64, s_operands.exponent.data());
    BigNum modulus(64, s_operands.modulus.data()), result;
    for (auto _ : state) {
        result.PowMod(base, exponent, modulus);
        benchmark::DoNotOptimize(result.GetData(nullptr));
    }
}

void BM_GmpPowm512(benchmark::State& state) {
    mpz_t base, exponent, modulus, result;
    // The nullptr ends the variable argument list, here and in mpz_clears.
    mpz_inits(base, exponent, modulus, result, nullptr);
    // 16 words, least significant first (-1), 4 bytes each, native byte order (0), no unused bits
    // (0).
    mpz_import(base, 16, -1, 4, 0, 0, s_operands.base.data());
    mpz_import(exponent, 16, -1, 4, 0, 0, s_operands.exponent.data());
    mpz_import(modulus, 16, -1, 4, 0, 0, s_operands.modulus.data());
    for (auto _ : state) {
        mpz_powm(result, base, exponent, modulus);
        benchmark::DoNotOptimize(result);
    }
    mpz_clears(base, exponent, modulus, result, nullptr);
}

BENCHMARK(BM_CryptSha1);
BENCHMARK(BM_OpenSslSha1);
BENCHMARK(BM_CryptSha256);
BENCHMARK(BM_OpenSslSha256);
BENCHMARK(BM_CryptRc4);
BENCHMARK(BM_OpenSslRc4);
BENCHMARK(BM_BigNumPowMod512);
BENCHMARK(BM_GmpPowm512);

const BenchPair s_pairs[] = {
    {"BM_CryptSha1", "BM_OpenSslSha1"},
    {"BM_CryptSha256", "BM_OpenSslSha256"},
    {"BM_CryptRc4", "BM_OpenSslRc4"},
    {"BM_BigNumPowMod512", "BM_GmpPowm512"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
