#pragma once
// Digests, password hashes and random tokens of the community server, over OpenSSL.
#include <cstddef>
#include <functional>
#include <string>

namespace community {

// Fills the buffer with random bytes (OpenSSL's generator unless a test installs its own).
using RandomSource = std::function<void(unsigned char* bytes, size_t count)>;
RandomSource systemRandom();

std::string hexOf(const unsigned char* bytes, size_t count);
// Lower-case hexadecimal digests.
std::string md5Hex(const std::string& text);
std::string sha256Hex(const std::string& text);
// `bytes` random bytes in hexadecimal.
std::string randomHex(const RandomSource& random, size_t bytes);

// "pbkdf2-sha256$ITERATIONS$SALT$HASH" with a random 16-byte salt.
std::string hashPassword(const std::string& password, int iterations, const RandomSource& random);
// False for a wrong password or a stored text of another form.
bool checkPassword(const std::string& password, const std::string& stored);

// Equal texts compared in a time that does not depend on where they differ.
bool sameText(const std::string& a, const std::string& b);

}  // namespace community
