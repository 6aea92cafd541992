// MsgBench.cpp: the message layer. The stream cipher beside OpenSSL's EVP RC4 and the key exchange beside the
// same two modular exponentiations in OpenSSL, each checked to give the same bytes. The decoder and the
// encoder on a login-sized reply and chat cleaning and filtering of 64 KB have no peer (no standard
// component reads this wire form or these chat rules): their figures stand beside their targets, with a
// memcpy of the same bytes as a floor (labelled so, never a ratio's peer).
#include "Base/Crypt/CptRc4.h"
#include "Base/Rtl/MemLocal.h"
#include "Base/Services/BigNum.h"
#include "Bench/BenchRatio.h"
#include "Net/Msg/MsgLocal.h"
#include "Net/Msg/MsgRules.h"
#include "Net/Peers/Peers.h"

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/rc4.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr unsigned CIPHER_BYTES = 65536;
constexpr unsigned CHAT_CHARS = 32768; // 64 KB of UTF-16
constexpr uint32_t CHANNEL = 210;

const std::vector<uint8_t>& Buffer() {
    static const std::vector<uint8_t> buffer = [] {
        std::mt19937 random(1);
        std::vector<uint8_t> b(CIPHER_BYTES);
        for (uint8_t& byte : b) byte = (uint8_t)random();
        return b;
    }();
    return buffer;
}

const PeerKeyMaterial& Material() {
    static const PeerKeyMaterial material = [] {
        PeerKeyMaterial m;
        PeerKeyMaterialMake(&m);
        PeerKeyMaterialInstall(&m);
        return m;
    }();
    return material;
}

// ---- Cipher ----

const uint8_t MSG_BENCH_KEY[20] = {1, 2, 3};

// Why the plain key schedule: the connection's schedule mixes the key with the operator's words first, which
// OpenSSL cannot repeat; keyed alike, both must write the same keystream. The crypt measured is the same.
void MsgBenchRc4Key(MsgRc4State* rc4) {
    CptRc4Init(rc4, sizeof(MSG_BENCH_KEY), MSG_BENCH_KEY);
}

// An EVP RC4 context under MSG_BENCH_KEY, or null when the legacy provider (where RC4 sits) is missing.
EVP_CIPHER_CTX* MsgBenchEvpRc4() {
    static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    static OSSL_PROVIDER* base = OSSL_PROVIDER_load(nullptr, "default");
    (void)base;
    if (!legacy) return nullptr;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CIPHER* rc4 = EVP_CIPHER_fetch(nullptr, "RC4", nullptr);
    EVP_EncryptInit_ex(ctx, rc4, nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_set_key_length(ctx, sizeof(MSG_BENCH_KEY));
    EVP_EncryptInit_ex(ctx, nullptr, nullptr, MSG_BENCH_KEY, nullptr);
    EVP_CIPHER_free(rc4);
    return ctx;
}

// The first 64 KB of both ciphers under the same key must be the same bytes.
bool MsgBenchRc4Agree() {
    EVP_CIPHER_CTX* ctx = MsgBenchEvpRc4();
    if (!ctx) return false;
    MsgRc4State rc4;
    MsgBenchRc4Key(&rc4);
    std::vector<uint8_t> ours(CIPHER_BYTES), peer(CIPHER_BYTES);
    MsgRc4Crypt(&rc4, CIPHER_BYTES, Buffer().data(), ours.data());
    int written = 0;
    EVP_EncryptUpdate(ctx, peer.data(), &written, Buffer().data(), CIPHER_BYTES);
    EVP_CIPHER_CTX_free(ctx);
    return written == (int)CIPHER_BYTES && ours == peer;
}

void BM_MsgRc4Crypt(benchmark::State& state) {
    if (!MsgBenchRc4Agree()) return state.SkipWithError("RC4 differs from OpenSSL's (or OpenSSL has no RC4)");
    MsgRc4State rc4;
    MsgBenchRc4Key(&rc4);
    std::vector<uint8_t> out(CIPHER_BYTES);
    for (auto _ : state) {
        MsgRc4Crypt(&rc4, CIPHER_BYTES, Buffer().data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * CIPHER_BYTES);
}

void BM_EvpRc4(benchmark::State& state) {
    EVP_CIPHER_CTX* ctx = MsgBenchEvpRc4();
    if (!ctx) return state.SkipWithError("no legacy provider for EVP rc4");
    std::vector<uint8_t> out(CIPHER_BYTES);
    int written;
    for (auto _ : state) {
        EVP_EncryptUpdate(ctx, out.data(), &written, Buffer().data(), CIPHER_BYTES);
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed((int64_t)state.iterations() * CIPHER_BYTES);
}

// ---- Key exchange ----

// A number as 64 little-endian bytes, as the blob holds them.
std::vector<uint8_t> MsgBenchBytes(const BigNum& n) {
    unsigned bytes = 0;
    const BigNum::Val* words = n.GetData(&bytes);
    std::vector<uint8_t> out(64, 0);
    if (words) memcpy(out.data(), words, std::min(bytes, 64u));
    return out;
}
std::vector<uint8_t> MsgBenchBytes(const BIGNUM* n) {
    std::vector<uint8_t> out(64, 0);
    BN_bn2lebinpad(n, out.data(), 64);
    return out;
}

// Our exchange from one seed, and OpenSSL's two exponentiations with the exponent that seed gives, must
// reach the same shared secret and public value.
bool MsgBenchDhAgree() {
    const PeerKeyMaterial& material = Material();
    uint8_t seed[20] = {9, 8, 7};
    BigNum shared, publicValue;
    if (!MsgDhComputeKeys(MSG_KEY_BLOB_BYTES, material.blob, sizeof(seed), seed, &shared, &publicValue))
        return false;
    BigNum seedValue(sizeof(seed), seed), exponent;
    exponent.SetRandom(512, &seedValue);
    const std::vector<uint8_t> x = MsgBenchBytes(exponent);
    BN_CTX* ctx = BN_CTX_new();
    BIGNUM* p = BN_lebin2bn(material.blob + 8, 64, nullptr);
    BIGNUM* y = BN_lebin2bn(material.blob + 72, 64, nullptr);
    BIGNUM* g = BN_new();
    BN_set_word(g, 2);
    BIGNUM* e = BN_lebin2bn(x.data(), 64, nullptr);
    BIGNUM *peerShared = BN_new(), *peerPublic = BN_new();
    BN_mod_exp(peerShared, y, e, p, ctx);
    BN_mod_exp(peerPublic, g, e, p, ctx);
    const bool same = MsgBenchBytes(shared) == MsgBenchBytes(peerShared) &&
                      MsgBenchBytes(publicValue) == MsgBenchBytes(peerPublic);
    BN_free(peerShared), BN_free(peerPublic), BN_free(e), BN_free(g), BN_free(y), BN_free(p);
    BN_CTX_free(ctx);
    return same;
}

void BM_MsgDhComputeKeys(benchmark::State& state) {
    if (!MsgBenchDhAgree()) return state.SkipWithError("the key exchange differs from OpenSSL's");
    const PeerKeyMaterial& material = Material();
    uint8_t seed[20];
    unsigned n = 0;
    for (auto _ : state) {
        for (unsigned i = 0; i < 20; ++i) seed[i] = (uint8_t)(n + i);
        ++n;
        BigNum shared, publicValue;
        MsgDhComputeKeys(MSG_KEY_BLOB_BYTES, material.blob, 20, seed, &shared, &publicValue);
        benchmark::DoNotOptimize(shared.Count());
    }
}

void BM_OpenSslDh(benchmark::State& state) {
    const PeerKeyMaterial& material = Material();
    BN_CTX* ctx = BN_CTX_new();
    BIGNUM* p = BN_lebin2bn(material.blob + 8, 64, nullptr);
    BIGNUM* y = BN_lebin2bn(material.blob + 72, 64, nullptr);
    BIGNUM* g = BN_new();
    BN_set_word(g, 2);
    BIGNUM *x = BN_new(), *shared = BN_new(), *publicValue = BN_new();
    for (auto _ : state) {
        BN_rand(x, 512, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
        BN_mod_exp(shared, y, x, p, ctx);
        BN_mod_exp(publicValue, g, x, p, ctx);
        benchmark::DoNotOptimize(shared);
    }
    BN_free(x), BN_free(shared), BN_free(publicValue), BN_free(g), BN_free(y), BN_free(p);
    BN_CTX_free(ctx);
}

// ---- Codec ----

constexpr uint32_t F(uint32_t type, uint32_t shift, uint32_t count) {
    return MsgFieldMake(type, shift, count);
}
// A login-sized reply: a word, a name and eight character entries {word, name, 132-byte record}.
const uint32_t s_reply[] = {1, F(0, 0, 0), F(7, 1, 64), F(12, 0, 8), F(0, 0, 0), F(7, 1, 20), F(5, 0, 132)};
constexpr unsigned ITEM_BYTES = 4 + 40 + 132;
constexpr unsigned RECORD_BYTES = 4 + 4 + 128 + 4 + 8 * ITEM_BYTES;
int Handled(const void* msg, void*) {
    benchmark::DoNotOptimize(msg);
    return 1;
}
const MsgSendDesc s_send[] = {{s_reply, 7}};
const MsgRecvDesc s_recv[] = {{s_reply, 7, Handled}};

std::vector<uint8_t> Record() {
    std::vector<uint8_t> record(RECORD_BYTES, 0);
    uint32_t word = 1;
    memcpy(&record[0], &word, 4);
    const char16_t name[] = u"player@example.com";
    memcpy(&record[8], name, sizeof(name));
    const uint32_t items = 8;
    memcpy(&record[136], &items, 4);
    for (unsigned i = 0; i < 8; ++i) {
        uint8_t* item = &record[140 + i * ITEM_BYTES];
        memcpy(item, &i, 4);
        const char16_t character[] = u"Character Name";
        memcpy(item + 4, character, sizeof(character));
        for (unsigned b = 0; b < 132; ++b) item[44 + b] = (uint8_t)(b * i);
    }
    return record;
}

MsgConn* Connection() {
    static const bool s_registered = [] {
        Material();
        MsgChannelRegister(CHANNEL, nullptr, s_send, 1, s_recv, 1);
        return true;
    }();
    (void)s_registered;
    MsgConn* conn = MsgConnAlloc(nullptr, CHANNEL, nullptr);
    const uint8_t key[20] = {7};
    MsgConnStartCipher(conn, key);
    return conn;
}

// The reply's wire form, captured from the encoder's flush before encryption.
const std::string& Wire() {
    static const std::string wire = [] {
        MsgConn* conn = Connection();
        const std::vector<uint8_t> record = Record();
        MsgConnSendStruct(conn, RECORD_BYTES, record.data());
        std::string bytes((const char*)conn->sendBuffer, conn->sendBytes);
        MsgConnDestroy(conn, false, 0);
        return bytes;
    }();
    return wire;
}

// Counts the heap's allocations while a benchmark runs.
std::atomic<uint64_t> s_allocs;
const MemHeap s_countingHeap = {
    [](size_t bytes) {
        ++s_allocs;
        return malloc(bytes);
    },
    [](void* block, size_t bytes) {
        ++s_allocs;
        return realloc(block, bytes);
    },
    [](void* block) { free(block); },
    [](void* block) { return malloc_usable_size(block); },
};

void BM_DispatchStream(benchmark::State& state) {
    const unsigned readBytes = (unsigned)state.range(0); // 0: the whole reply in one read
    MsgConn* conn = Connection();
    const std::string& wire = Wire();
    const uint8_t* data = (const uint8_t*)wire.data();
    s_allocs = 0;
    MemSetHeap(&s_countingHeap);
    for (auto _ : state) {
        const unsigned step = readBytes ? readBytes : (unsigned)wire.size();
        for (unsigned at = 0; at < wire.size(); at += step) {
            conn->reader.input = data + at;
            conn->reader.inputEnd = data + std::min<size_t>(at + step, wire.size());
            DispatchStream(conn, nullptr);
        }
    }
    MemSetHeap(nullptr);
    state.counters["allocs"] = (double)s_allocs.load();
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)wire.size());
    if (!readBytes) state.counters["target_MBps"] = 200;
    state.SetLabel("no peer");
    MsgConnDestroy(conn, false, 0);
}

void BM_MsgConnSendStruct(benchmark::State& state) {
    MsgConn* conn = Connection();
    const std::vector<uint8_t> record = Record();
    for (auto _ : state) {
        MsgConnSendStruct(conn, RECORD_BYTES, record.data());
        MsgConnFlushPending(conn);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)Wire().size());
    state.counters["target_MBps"] = 200;
    state.SetLabel("no peer");
    MsgConnDestroy(conn, false, 0);
}

// The floor of both codec rows: the reply's bytes copied.
void BM_MemcpyReply(benchmark::State& state) {
    const std::string& wire = Wire();
    std::vector<uint8_t> out(RECORD_BYTES + 16);
    for (auto _ : state) {
        memcpy(out.data(), wire.data(), wire.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)wire.size());
    state.SetLabel("floor: memcpy");
}

// ---- Chat text ----

const std::u16string& ChatText() {
    static const std::u16string text = [] {
        const std::u16string words[] = {u"hello ", u"bad ",          u"class ",         u"world, ",
                                        u"cat ",   u"\ud64d\uae38 ", u"a\u4e2d\u6587 ", u"\u30a2\u30a4 "};
        std::u16string t;
        for (unsigned i = 0; t.size() < CHAT_CHARS - 16; ++i) t += words[(i * 7) % 8];
        t.resize(CHAT_CHARS - 1);
        return t;
    }();
    return text;
}

void BM_GmChatTextClean(benchmark::State& state) {
    std::vector<wchar> out(CHAT_CHARS);
    unsigned failed;
    for (auto _ : state) {
        GmChatTextClean(out.data(), ChatText().c_str(), CHAT_CHARS, 1, false, &failed);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * CHAT_CHARS * 2);
    state.counters["target_MBps"] = 50;
    state.SetLabel("no peer");
}

const FilterNode s_trie[] = {
    {'a', 5, 1, {0, 0, 0}, 0},  {'b', 7, 1, {0, 0, 0}, 0},    {'c', 9, 1, {0, 0, 0}, 0},
    {'x', 11, 1, {0, 0, 0}, 0}, {0x3042, 0, 0, {2, 2, 2}, 0}, {'s', 6, 1, {0, 0, 0}, 0},
    {'s', 0, 0, {3, 3, 3}, 0},  {'a', 8, 1, {0, 0, 0}, 0},    {'d', 0, 0, {1, 2, 0}, 0},
    {'a', 10, 1, {0, 0, 0}, 0}, {'t', 0, 0, {4, 4, 4}, 0},    {' ', 12, 1, {0, 0, 0}, 0},
    {'y', 0, 0, {1, 2, 2}, 0},
};
const uint8_t s_kana[FILTER_KANA_ENTRIES] = {};

// The filter masks the text in place, so each pass filters a fresh copy of it. Why the copy is timed: pausing
// and resuming the timer around it on every pass reads the clocks twice more a pass and leaves part of that
// in the figure, while the copy's share is known (the memcpy floor below, well under 1 % of a pass).
void BM_ConstFilterChatApply(benchmark::State& state) {
    ConstFilterSetData(s_trie, sizeof(s_trie) / sizeof(*s_trie), 5, s_kana);
    std::vector<wchar> text(CHAT_CHARS);
    for (auto _ : state) {
        memcpy(text.data(), ChatText().c_str(), CHAT_CHARS * 2);
        ConstFilterChatApply(text.data(), 1);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * CHAT_CHARS * 2);
    state.counters["target_MBps"] = 50;
    state.SetLabel("no peer; each pass copies the text first (the memcpy floor)");
}

// The floor of both chat rows, and the copy inside the filter's figure: the text's bytes copied.
void BM_MemcpyChat(benchmark::State& state) {
    std::vector<wchar> out(CHAT_CHARS);
    for (auto _ : state) {
        memcpy(out.data(), ChatText().c_str(), CHAT_CHARS * 2);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * CHAT_CHARS * 2);
    state.SetLabel("floor: memcpy");
}

} // namespace

BENCHMARK(BM_MsgRc4Crypt);
BENCHMARK(BM_EvpRc4);
BENCHMARK(BM_MsgDhComputeKeys)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenSslDh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DispatchStream)->Arg(0)->Arg(1);
BENCHMARK(BM_MsgConnSendStruct);
BENCHMARK(BM_MemcpyReply);
BENCHMARK(BM_GmChatTextClean);
BENCHMARK(BM_ConstFilterChatApply);
BENCHMARK(BM_MemcpyChat);

namespace {
const BenchPair s_pairs[] = {
    {"BM_MsgRc4Crypt", "BM_EvpRc4"},
    {"BM_MsgDhComputeKeys", "BM_OpenSslDh"},
};
} // namespace
BENCH_MAIN_WITH_RATIOS(s_pairs)
