/*
 * Prepares the text and the friend lists for sharing: it measures text, adds mentions, and
 * collects, checks, groups and searches friends. Friends stay raw JSON objects throughout, so
 * fields that the record structs don't hold survive. Nubo4FriendsFetch gathers them page by page,
 * and the grouping and search functions take such an array. Both of those work on
 * "screen_name_spell", with upper and lower case treated alike in section keys and searches.
 */
#include "nubo4/nubo4_sns_share_support.h"

#include <algorithm>
#include <cctype>

#include "nubo4/nubo4_sns_records.h"

namespace nubo4 {

namespace {

// The lambda takes unsigned char because tolower is undefined for the negative values that bytes
// above 0x7F have where char is signed.
std::string lowerAscii(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Calls unit(u) for each UTF-16 unit of the UTF-8 text; an ill-formed byte counts as U+FFFD.
template <class Unit>
void forEachUtf16Unit(const std::string& utf8, Unit unit)
{
    const size_t n = utf8.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the number of continuation bytes. The value 9 marks a byte that
        // cannot start a character and makes good false below.
        const size_t extra = c < 0x80             ? 0
                             : (c & 0xE0) == 0xC0 ? 1
                             : (c & 0xF0) == 0xE0 ? 2
                             : (c & 0xF8) == 0xF0 ? 3
                                                  : 9;
        // The shifted mask keeps the payload bits of the lead byte. For E4 B8 AD, extra is 2 and
        // the mask 0x0F, so code runs 0x4, 0x138, 0x4E2D.
        unsigned long code = extra == 0 ? c : (c & (0x3Fu >> extra));
        bool good = extra <= 3;
        for (size_t k = 1; good && k <= extra; ++k) {
            if (i + k >= n || (static_cast<unsigned char>(utf8[i + k]) & 0xC0) != 0x80) {
                good = false;
            } else {
                code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
            }
        }
        if (!good) {
            unit(0xFFFD);
            // Skips one byte only, so decoding resumes at the next one. A character cut off after
            // E4 B8 therefore counts as two U+FFFD units.
            ++i;
            continue;
        }
        i += extra + 1;
        if (code >= 0x10000) {
            // Fixed surrogates stand in for the real pair, which is enough for a caller that looks
            // only at the number and range of units.
            unit(0xD800);
            unit(0xDC00);
        } else {
            unit(static_cast<unsigned>(code));
        }
    }
}

}  // namespace

// Units from U+0800 up count as one and smaller ones as half; the two surrogates of a pair make
// one together. "abc" plus one Chinese character is 3 + 2 = 5 halves, which rounds up to 3.
int snsTextLength(const std::string& utf8)
{
    // Counted in halves so the sum stays exact.
    long long halves = 0;
    forEachUtf16Unit(utf8, [&](unsigned unit) {
        const bool threeBytes = unit >= 0x0800 && (unit < 0xD800 || unit > 0xDFFF);
        halves += threeBytes ? 2 : 1;
    });
    return static_cast<int>((halves + 1) / 2);
}

std::string snsMentionName(const std::string& snsType, const Json::Value& friendInfo)
{
    return snsString(friendInfo, snsType == "tencent_weibo" ? "name" : "screen_name");
}

std::string snsTextWithMention(const std::string& text, const std::string& name)
{
    if (name.empty()) return text;
    const bool endsWithSpace = !text.empty() && text.back() == ' ';
    // The trailing space closes the name, so "@Ann " is not found inside "@Anna ". Adding Ann to
    // "hi" gives "hi @Ann ", and a second call finds the mention and changes nothing.
    const std::string mention = (endsWithSpace ? "@" : " @") + name + " ";
    if (text.find(mention) != std::string::npos) return text;
    return text + mention;
}

std::string snsFriendsCacheKey(const std::string& snsType, const std::string& uid)
{
    return "nubo4_sns_friends_" + snsType + "_" + uid;
}

// One entry that is not an object rejects the whole stored list. An empty array is accepted, so
// callers can tell "no friends" from "nothing usable stored".
std::optional<Json::Value> snsCachedFriends(const Json::Value& stored)
{
    const Json::Value& friends = snsMember(stored, "friends");
    if (!friends.isArray()) return std::nullopt;
    for (const Json::Value& item : friends) {
        if (!item.isObject()) return std::nullopt;
    }
    return friends;
}

// Returns the cursor to request next, or nullopt when fetching is over. Friends gathered so far
// stay in m_friends either way.
std::optional<int> Nubo4FriendsFetch::addPage(const Json::Value& page)
{
    ++m_pages;
    const Json::Value& users = snsMember(page, "users");
    if (!users.isArray()) return std::nullopt;
    for (const Json::Value& user : users) {
        if (user.isObject()) m_friends.append(user);
    }
    const Nubo4SnsUsersPagination pagination = Nubo4SnsUsersPagination::initWithDictionary(page);
    // The cursor must grow strictly and the page count is capped, so a server that repeats a
    // cursor cannot keep the fetch going: after cursor 50, another 50 ends it.
    if (!pagination.hasMoreItems() || pagination.nextCursor <= m_cursor || m_pages >= kMaxPages) {
        return std::nullopt;
    }
    m_cursor = pagination.nextCursor;
    return m_cursor;
}

std::string snsFriendSectionKey(const Json::Value& friendInfo)
{
    const std::string spell = snsString(friendInfo, "screen_name_spell");
    if (spell.empty()) return "*";
    // The whole first character, so a spelling that starts with a non-ASCII letter keeps it.
    size_t bytes = 1;
    const unsigned char c = static_cast<unsigned char>(spell[0]);
    // The lead byte gives the length of the character, and the min below covers a spelling cut
    // short. "Bob" gives "b"; friends without a spelling share "*".
    if (c >= 0xC0) bytes = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    return lowerAscii(spell.substr(0, std::min(bytes, spell.size())));
}

std::map<std::string, std::vector<Json::Value>> snsGroupFriends(const Json::Value& friends)
{
    std::map<std::string, std::vector<Json::Value>> sections;
    if (!friends.isArray()) return sections;
    for (const Json::Value& item : friends) {
        if (!item.isObject()) continue;
        sections[snsFriendSectionKey(item)].push_back(item);
    }
    for (auto& section : sections) {
        // Compares bytes with case, so "AZ" comes before "ab" within section "a". Equal spellings
        // keep the order of the input list.
        std::stable_sort(section.second.begin(), section.second.end(), [](const Json::Value& a, const Json::Value& b) {
            return snsString(a, "screen_name_spell") < snsString(b, "screen_name_spell");
        });
    }
    return sections;
}

std::vector<std::string> snsSortedSectionKeys(const std::map<std::string, std::vector<Json::Value>>& sections)
{
    std::vector<std::string> keys;
    for (const auto& section : sections) keys.push_back(section.first);
    // "*" has a lower code than the letters, so friends without a spelling come ahead of the
    // lettered sections.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const std::string& a, const std::string& b) { return lowerAscii(a) < lowerAscii(b); });
    return keys;
}

// Matches the text anywhere in the spelling. Friends without a spelling are not found, and an
// empty text gives no results instead of the full list.
std::vector<Json::Value> snsSearchFriends(const Json::Value& friends, const std::string& text)
{
    std::vector<Json::Value> found;
    if (!friends.isArray() || text.empty()) return found;
    const std::string wanted = lowerAscii(text);
    for (const Json::Value& item : friends) {
        if (!item.isObject()) continue;
        const std::string spell = snsString(item, "screen_name_spell");
        if (!spell.empty() && lowerAscii(spell).find(wanted) != std::string::npos) found.push_back(item);
    }
    return found;
}

}  // namespace nubo4
