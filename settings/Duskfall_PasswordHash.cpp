/*
 * Turns a password into a salted SHA-256 text and checks typed passwords against such a text.
 * make() draws the salt and hands it to makeWithSalt(), which folds the password, hashes salt and
 * password together and writes both in hex. matches() takes the salt back out of the stored text,
 * builds the whole text again for the typed password and compares the two. No state is kept
 * between calls.
 */
#include "settings/Duskfall_PasswordHash.h"

#include "O_Compat.h"
#include "O_Exception.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>

namespace {
// The round constants of SHA-256, one for each round; changing a value or the order makes every
// stored hash fail to match.
constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// n must be from 1 to 31, since a shift by 32 is undefined for a 32-bit value.
constexpr std::uint32_t rotr(std::uint32_t x, int n)
{
    return (x >> n) | (x << (32 - n));
}

// Mixes one 64-byte block into the running state h, so blocks must be passed in message order.
void compress(std::uint32_t h[8], const std::uint8_t block[64])
{
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
        // Words are read big-endian whatever the machine's byte order. The casts come before the
        // shifts because a byte would otherwise be promoted to a signed int.
        w[i] = std::uint32_t(block[4 * i]) << 24 | std::uint32_t(block[4 * i + 1]) << 16 |
               std::uint32_t(block[4 * i + 2]) << 8 | std::uint32_t(block[4 * i + 3]);
    }
    for (int i = 16; i < 64; ++i) {
        const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // k holds the eighth working word, as h already names the state. The sums here wrap modulo
    // 2^32, which the algorithm relies on.
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
    for (int i = 0; i < 64; ++i) {
        const std::uint32_t s1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
        const std::uint32_t choose = (e & f) ^ (~e & g);
        const std::uint32_t t1 = k + s1 + choose + kRound[i] + w[i];
        const std::uint32_t s0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
        const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const std::uint32_t t2 = s0 + majority;
        k = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += k;
}

std::os hex(const std::uint8_t* bytes, std::size_t count)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::os out;
    for (std::size_t i = 0; i < count; ++i) {
        // High half first: 0xa7 gives "a7".
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

// An empty text passes, so the caller has to check the length.
bool isLowerHex(std::string_view s)
{
    for (const char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

std::os folded(std::string_view s)
{
    std::os out(s);
    for (char& c : out) {
        // The cast to unsigned char keeps bytes above 127 from arriving as negative numbers.
        c = static_cast<char>(o_asciiLower(static_cast<unsigned char>(c)));
    }
    return out;
}

// Compares every byte whatever the first difference, so the time taken does not tell how much matched.
bool sameBytes(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

constexpr std::string_view kPrefix = "h1$";
constexpr std::size_t kSaltHex = 32;
constexpr std::size_t kDigestHex = 64;
} // namespace

Duskfall_PasswordHash::Digest Duskfall_PasswordHash::sha256(std::string_view data)
{
    std::uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                          0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::uint8_t block[64];
    std::size_t i = 0;
    for (; i + 64 <= data.size(); i += 64) {
        compress(h, reinterpret_cast<const std::uint8_t*>(data.data() + i));
    }
    // The tail, the 0x80 marker, zeros, and the message length in bits as a big-endian 64-bit number.
    const std::size_t rest = data.size() - i;
    std::fill(block, block + 64, 0);
    std::copy(data.data() + i, data.data() + data.size(), block);
    block[rest] = 0x80;
    // The length needs bytes 56 to 63. With 55 bytes left the marker lands on byte 55 and all
    // fits; with 56 it lands on byte 56, so this block goes out without a length and an empty one
    // carries it.
    if (rest >= 56) {
        compress(h, block);
        std::fill(block, block + 64, 0);
    }
    const std::uint64_t bits = static_cast<std::uint64_t>(data.size()) * 8;
    for (int b = 0; b < 8; ++b) {
        // Lowest byte last: 3 bytes of data are 24 bits, so block[63] is 24 and the other seven
        // are 0.
        block[63 - b] = static_cast<std::uint8_t>(bits >> (8 * b));
    }
    compress(h, block);

    Digest digest;
    for (int w = 0; w < 8; ++w) {
        for (int b = 0; b < 4; ++b) {
            digest[static_cast<std::size_t>(4 * w + b)] = static_cast<std::uint8_t>(h[w] >> (24 - 8 * b));
        }
    }
    return digest;
}

std::os Duskfall_PasswordHash::makeWithSalt(std::string_view password, const std::array<std::uint8_t, 16>& salt)
{
    // The salt is copied by size because it may contain zero bytes. It goes before the password,
    // and matches() depends on this order staying the same.
    const std::os input = std::os(reinterpret_cast<const char*>(salt.data()), salt.size()) + folded(password);
    const Digest digest = sha256(input);
    return std::os(kPrefix) + hex(salt.data(), salt.size()) + "$" + hex(digest.data(), digest.size());
}

std::os Duskfall_PasswordHash::make(std::string_view password)
{
    std::array<std::uint8_t, 16> salt;
    std::size_t got = 0;
    while (got < salt.size()) {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // goes on from got until all 16 are there.
        const ssize_t n = getrandom(salt.data() + got, salt.size() - got, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            O_Exception::raise<Duskfall_PasswordHashException_NoRandom>(
                "no random numbers for the password's salt: the system's random source failed");
        }
        got += static_cast<std::size_t>(n);
    }
    return makeWithSalt(password, salt);
}

bool Duskfall_PasswordHash::isHashed(std::string_view stored)
{
    // The length, 3 + 32 + 1 + 64 = 100, is tested first; the index and the substr calls after it
    // rely on it.
    return stored.size() == kPrefix.size() + kSaltHex + 1 + kDigestHex && stored.substr(0, kPrefix.size()) == kPrefix &&
           stored[kPrefix.size() + kSaltHex] == '$' && isLowerHex(stored.substr(kPrefix.size(), kSaltHex)) &&
           isLowerHex(stored.substr(kPrefix.size() + kSaltHex + 1));
}

bool Duskfall_PasswordHash::matches(std::string_view stored, std::string_view typed)
{
    if (!isHashed(stored)) {
        return o_striequal(stored, typed);
    }
    std::array<std::uint8_t, 16> salt;
    const std::string_view saltHex = stored.substr(kPrefix.size(), kSaltHex);
    for (std::size_t i = 0; i < salt.size(); ++i) {
        const auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
        // isHashed() has already ruled out everything but 0-9 and a-f, which nibble needs. "a7"
        // gives 10 << 4 | 7 = 167.
        salt[i] = static_cast<std::uint8_t>(nibble(saltHex[2 * i]) << 4 | nibble(saltHex[2 * i + 1]));
    }
    // Prefix and salt come out equal by construction, so the result rests on the digest.
    return sameBytes(makeWithSalt(typed, salt), stored);
}
