#pragma once
// The plain rules behind the share compose view and the friend picker, apart from the views:
// the SNS length of a text, mentions, the paged fetch of a friend list, the cached list and the
// picker's sections and search. Friend pages and cached lists are outside input: anything that
// is not an object where a friend should be is left out, and nothing here throws.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <json/value.h>

namespace nubo4 {

// The notification the friend picker posts; its user info holds the friend's dictionary as
// JSON text under kSnsFriendInfoKey.
constexpr const char* kSnsFriendPickedNotification = "Nitification";
constexpr const char* kSnsFriendInfoKey = "friend";

// The length of a text as the SNS count it: 1 for each UTF-16 unit from U+0800 to U+FFFF
// outside the surrogates, 0.5 for every other unit (each half of a pair too), rounded up.
int snsTextLength(const std::string& utf8);

// The friend's name for a mention: "name" on "tencent_weibo", else "screen_name".
std::string snsMentionName(const std::string& snsType, const Json::Value& friendInfo);
// The text with " @name " appended ("@name " after a trailing space); the text as it is when
// the name is empty or the text already holds that mention.
std::string snsTextWithMention(const std::string& text, const std::string& name);

// The cache entry of a friend list: "nubo4_sns_friends_" + SNS type + "_" + uid.
std::string snsFriendsCacheKey(const std::string& snsType, const std::string& uid);
// The friends of a stored entry {"friends": [objects]}; none when the entry is no such
// object or the list holds anything but objects.
std::optional<Json::Value> snsCachedFriends(const Json::Value& stored);

// Collects a friend list page by page: each page's "users" objects in order. A fetch ends on
// the last page, on a page without a "users" array, when the next cursor does not grow past
// the one asked for, or after kMaxPages pages.
class Nubo4FriendsFetch {
public:
    static constexpr int kPageSize = 200;
    static constexpr int kMaxPages = 100;

    // The cursor to ask for next, or none when the fetch is complete.
    std::optional<int> addPage(const Json::Value& page);
    int cursor() const { return m_cursor; }
    int pages() const { return m_pages; }
    const Json::Value& friends() const { return m_friends; }

private:
    Json::Value m_friends{Json::arrayValue};
    int m_cursor = 0;
    int m_pages = 0;
};

// The picker's section of a friend: the first character of "screen_name_spell", lower-cased
// (ASCII), else "*".
std::string snsFriendSectionKey(const Json::Value& friendInfo);
// Friends grouped by section key, each group sorted by "screen_name_spell" (plain byte order).
std::map<std::string, std::vector<Json::Value>> snsGroupFriends(const Json::Value& friends);
// Section keys in the order the picker shows them (case-insensitive).
std::vector<std::string> snsSortedSectionKeys(const std::map<std::string, std::vector<Json::Value>>& sections);
// The friends, in list order, whose "screen_name_spell" holds the text, ignoring case (ASCII).
std::vector<Json::Value> snsSearchFriends(const Json::Value& friends, const std::string& text);

}  // namespace nubo4
