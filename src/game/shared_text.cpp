#include "game/shared_text.h"

#include <mutex>
#include <unordered_map>

namespace game {

namespace {

// The one copy of the text, shared by every thread.
std::string const* sharedTextOfAll(std::string_view text)
{
    static std::mutex lock;
    // Never freed: objects that outlive static destruction may still read their texts. Keyed
    // by a view of each kept copy, so a text already kept is found without a copy of it.
    static std::unordered_map<std::string_view, std::string const*>* const texts =
        new std::unordered_map<std::string_view, std::string const*>();
    std::lock_guard<std::mutex> hold(lock);
    auto found = texts->find(text);
    if (found != texts->end()) {
        return found->second;
    }
    std::string const* kept = new std::string(text);
    texts->emplace(std::string_view(*kept), kept);
    return kept;
}

}  // namespace

std::string const* sharedText(std::string_view text)
{
    // The texts this thread was handed last: a load asks for the same few type ids and skins
    // over and over. Shared texts are never freed, so the pointers stay good. Measured with
    // more instructions a look-up: sixteen texts, each in a slot by a hash of its bytes.
    constexpr size_t kRecent = 4;
    thread_local std::string const* recent[kRecent] = {};
    thread_local size_t replaced = 0;
    for (std::string const* known : recent) {
        if (known && *known == text) {
            return known;
        }
    }
    std::string const* shared = sharedTextOfAll(text);
    recent[replaced] = shared;
    replaced = (replaced + 1) % kRecent;
    return shared;
}

}  // namespace game
