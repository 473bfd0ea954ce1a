/*
 * Turns texts, passwords and random bytes into lower-case hexadecimal through OpenSSL. A stored
 * password carries its own iteration count and salt, so checking one repeats the derivation with
 * those stored values and compares the two hexadecimal texts. A failing OpenSSL call throws
 * std::runtime_error, while a stored text of the wrong form just gives false. Nothing here keeps
 * state between calls.
 */
#include "community-server/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace community {

namespace {

std::string digestHex(const EVP_MD* md, const std::string& text)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), out, &length, md, nullptr) != 1) {
        throw std::runtime_error("digest failed");
    }
    return hexOf(out, length);
}

// The salt goes in as the characters of its text, not decoded from hexadecimal; changing that
// would make hashes already stored stop matching.
std::string pbkdf2(const std::string& password, const std::string& salt, int iterations)
{
    unsigned char out[32];
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                          iterations, EVP_sha256(), sizeof out, out) != 1) {
        throw std::runtime_error("password hash failed");
    }
    return hexOf(out, sizeof out);
}

}  // namespace

RandomSource systemRandom()
{
    return [](unsigned char* bytes, size_t count) {
        if (RAND_bytes(bytes, static_cast<int>(count)) != 1) {
            throw std::runtime_error("no random bytes");
        }
    };
}

std::string hexOf(const unsigned char* bytes, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        // High four bits first: 0x3c gives "3" and then "c", two characters per byte.
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

std::string md5Hex(const std::string& text)
{
    return digestHex(EVP_md5(), text);
}

std::string sha256Hex(const std::string& text)
{
    return digestHex(EVP_sha256(), text);
}

std::string randomHex(const RandomSource& random, size_t bytes)
{
    std::vector<unsigned char> buffer(bytes);
    random(buffer.data(), buffer.size());
    return hexOf(buffer.data(), buffer.size());
}

std::string hashPassword(const std::string& password, int iterations, const RandomSource& random)
{
    // 16 bytes become 32 hexadecimal characters, which cannot contain the "$" that separates the
    // fields.
    const std::string salt = randomHex(random, 16);
    return "pbkdf2-sha256$" + std::to_string(iterations) + "$" + salt + "$" + pbkdf2(password, salt, iterations);
}

bool checkPassword(const std::string& password, const std::string& stored)
{
    const std::string prefix = "pbkdf2-sha256$";
    if (stored.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    const size_t saltAt = stored.find('$', prefix.size());
    const size_t hashAt = saltAt == std::string::npos ? std::string::npos : stored.find('$', saltAt + 1);
    if (hashAt == std::string::npos) {
        return false;
    }
    const std::string count = stored.substr(prefix.size(), saltAt - prefix.size());
    char* end = nullptr;
    const long iterations = std::strtol(count.c_str(), &end, 10);
    // "12x" stops at the x and is refused; a number too large for long comes back as LONG_MAX and
    // fails the upper bound. That bound also lets the count fit the int cast below and limits the
    // work of one check.
    if (count.empty() || *end != '\0' || iterations < 1 || iterations > 10000000) {
        return false;
    }
    const std::string salt = stored.substr(saltAt + 1, hashAt - saltAt - 1);
    return sameText(pbkdf2(password, salt, static_cast<int>(iterations)), stored.substr(hashAt + 1));
}

bool sameText(const std::string& a, const std::string& b)
{
    // CRYPTO_memcmp reads the same number of bytes from both texts, so the sizes have to match
    // first.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace community
