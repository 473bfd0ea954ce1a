// Outside input of the share compose view and the friend picker: friend pages through the paged
// fetch (a byte picks how many pages one input is read as), cached friend lists through the
// cache reader, and any text through the length counter and the mention rule; the friends that
// came are grouped and searched as the picker does.
#include <cstddef>
#include <cstdint>
#include <string>

#include <json/value.h>

#include "nubo4/nubo4_sdk_utils.h"
#include "nubo4/nubo4_sns_share_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const int length = nubo4::snsTextLength(text);
    if (length < 0 || static_cast<size_t>(length) > text.size()) {
        __builtin_trap();
    }
    const std::string mentioned = nubo4::snsTextWithMention(text, "folk");
    if (nubo4::snsTextWithMention(mentioned, "folk") != mentioned) {
        __builtin_trap();
    }
    Json::Value value;
    if (!nubo4::parseJson(text, &value)) {
        return 0;
    }
    Json::Value friends(Json::arrayValue);
    if (data[0] % 2 == 0) {
        // The same page again and again: the fetch must end by itself.
        nubo4::Nubo4FriendsFetch fetch;
        int pages = 0;
        while (fetch.addPage(value)) {
            if (++pages > nubo4::Nubo4FriendsFetch::kMaxPages) {
                __builtin_trap();
            }
        }
        friends = fetch.friends();
    } else if (const auto cached = nubo4::snsCachedFriends(value)) {
        friends = *cached;
    }
    for (const Json::Value& item : friends) {
        if (!item.isObject()) {
            __builtin_trap();
        }
    }
    const auto sections = nubo4::snsGroupFriends(friends);
    size_t grouped = 0;
    for (const auto& section : sections) grouped += section.second.size();
    if (grouped != friends.size() || nubo4::snsSortedSectionKeys(sections).size() != sections.size()) {
        __builtin_trap();
    }
    if (nubo4::snsSearchFriends(friends, text.substr(0, 3)).size() > friends.size()) {
        __builtin_trap();
    }
    return 0;
}
