/*
 * Makes a key for a text, and the MD5 hex text that the key is built from. QPPostKey returns the
 * same key while the contents stay the same and makes a new one when they change, mixing the
 * contents' digest, the wall clock and a random number. The random source can be replaced, under a
 * mutex.
 */
#include "qp/qp_utils.h"

#include <openssl/evp.h>

#include <cstdio>
#include <mutex>
#include <random>

#include "platform/platform.h"

namespace qp {

const std::string& QPPostKey::forPost(const std::string& contents)
{
    const std::string made = QPUtils::md5(contents);
    // Only the last digest is remembered: contents A, B, A give three different keys.
    if (made != digest || key.empty()) {
        digest = made;
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "%.6f|%016llx", platform::wallClock().now(), QPUtils::postKeyRandom());
        key = QPUtils::md5(made + "|" + stamp);
    }
    return key;
}

namespace {

std::mutex postKeyRandomMutex;
std::function<unsigned long long()>& postKeyRandomSource()
{
    static std::function<unsigned long long()> source;
    return source;
}

}  // namespace

void QPUtils::setPostKeyRandom(std::function<unsigned long long()> source)
{
    std::lock_guard<std::mutex> lock(postKeyRandomMutex);
    postKeyRandomSource() = std::move(source);
}

unsigned long long QPUtils::postKeyRandom()
{
    std::lock_guard<std::mutex> lock(postKeyRandomMutex);
    // A replaced source runs with the mutex held, so it must not call postKeyRandom or
    // setPostKeyRandom.
    if (postKeyRandomSource()) return postKeyRandomSource()();
    std::random_device device;
    return (static_cast<unsigned long long>(device()) << 32) ^ device();
}

std::string QPUtils::md5(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1) {
        return "";
    }
    std::string hex;
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

}  // namespace qp
