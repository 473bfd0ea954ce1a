/*
 * Converts parsed JSON from social networks into plain record structs, and turns the access token
 * back into JSON. The reads go through snsMember, which yields a shared null value for a missing
 * key, so the typed readers fall back to an empty string or zero instead of failing. Page parsers
 * read the page head first, because the network id found there is then stamped on the records of
 * the list. Flags such as hasUsers tell an absent list from an empty one.
 */
#include "nubo4/nubo4_sns_records.h"

#include <climits>
#include <cmath>
#include <cstdlib>

#include "nubo4/nubo4_sdk_utils.h"

namespace nubo4 {

// Returns a reference into the dictionary, or to a static null. The dictionary has to outlive the
// result, so don't keep the reference after passing a temporary.
const Json::Value& snsMember(const Json::Value& dictionary, const char* key)
{
    static const Json::Value kNull;
    if (!dictionary.isObject()) {
        return kNull;
    }
    // The lookup takes the key as a begin and end pointer and inserts nothing. An absent key and a
    // stored JSON null look the same to callers.
    const Json::Value* found = dictionary.find(key, key + std::char_traits<char>::length(key));
    return found ? *found : kNull;
}

// Numbers are not converted: an id sent as 123 instead of "123" reads as an empty string.
std::string snsString(const Json::Value& dictionary, const char* key)
{
    const Json::Value& value = snsMember(dictionary, key);
    return value.isString() ? value.asString() : std::string();
}

long long snsInt64(const Json::Value& dictionary, const char* key)
{
    return integerValue(snsMember(dictionary, key));
}

// Clamps to the int range instead of wrapping, so 3000000000 becomes 2147483647 and not a negative
// count.
int snsInt(const Json::Value& dictionary, const char* key)
{
    const long long n = snsInt64(dictionary, key);
    return n > INT_MAX ? INT_MAX : n < INT_MIN ? INT_MIN : static_cast<int>(n);
}

double snsDouble(const Json::Value& dictionary, const char* key)
{
    const Json::Value& value = snsMember(dictionary, key);
    double d = 0;
    if (value.isNumeric()) {
        d = value.asDouble();
    } else if (value.isString()) {
        // strtod reads the leading number and ignores the rest, so "12.5abc" gives 12.5 and text
        // without a number gives 0. It also accepts "nan" and "inf", which the finite check below
        // turns into 0.
        d = std::strtod(value.asCString(), nullptr);
    }
    return std::isfinite(d) ? d : 0;
}

Nubo4SNSAccessToken Nubo4SNSAccessToken::initWithSNS(const Json::Value& dictionary)
{
    Nubo4SNSAccessToken token;
    token.snsType = snsString(dictionary, "sns_id");
    token.uid = snsString(dictionary, "uid");
    token.token = snsString(dictionary, "access_token");
    return token;
}

// Writes the same three keys that initWithSNS reads. Change both together, or stored tokens come
// back with empty fields.
Json::Value Nubo4SNSAccessToken::toDictionary() const
{
    Json::Value entry(Json::objectValue);
    entry["sns_id"] = snsType;
    entry["uid"] = uid;
    entry["access_token"] = token;
    return entry;
}

Nubo4SNSInfo Nubo4SNSInfo::initWithParse(const Json::Value& dictionary)
{
    Nubo4SNSInfo info;
    // The network id is under "id" here, while the other records use "sns_id".
    info.snsType = snsString(dictionary, "id");
    info.name = snsString(dictionary, "name");
    info.iconUrl = snsString(dictionary, "icon_url");
    info.charsLimit = snsInt(dictionary, "chars_limit");
    return info;
}

Nubo4SnsUser Nubo4SnsUser::initWithDictionary(const Json::Value& dictionary)
{
    Nubo4SnsUser user;
    user.snsType = snsString(dictionary, "sns_id");
    user.uid = snsString(dictionary, "uid");
    user.name = snsString(dictionary, "name");
    user.screenName = snsString(dictionary, "screen_name");
    user.screenNameSpell = snsString(dictionary, "screen_name_spell");
    user.description = snsString(dictionary, "description");
    user.gender = snsInt(dictionary, "gender");
    user.profileImageUrl = snsString(dictionary, "profile_image_url");
    user.avatarUrl = user.profileImageUrl;
    // The test is on the type and not on emptiness: a large URL sent as "" is kept, while a
    // missing or non-string one falls back to avatarUrl, which must be set by then.
    user.largeAvatarUrl = snsMember(dictionary, "profile_large_image_url").isString()
                              ? snsString(dictionary, "profile_large_image_url")
                              : user.avatarUrl;
    user.friendsCount = snsInt(dictionary, "friends_count");
    user.followersCount = snsInt(dictionary, "followers_count");
    return user;
}

// Leaves the status's own snsType unset; readRecords fills it in for statuses that arrive in a
// page. The nested user takes its network from its own "sns_id".
Nubo4SnsStatus Nubo4SnsStatus::initWithDictionary(const Json::Value& dictionary)
{
    Nubo4SnsStatus status;
    if (!dictionary.isObject()) {
        return status;
    }
    status.statusId = snsString(dictionary, "id");
    status.text = snsString(dictionary, "text");
    status.source = snsString(dictionary, "source");
    status.createTime = snsInt64(dictionary, "created_at");
    status.repostsCount = snsInt(dictionary, "reposts_count");
    status.commentsCount = snsInt(dictionary, "comments_count");
    status.latitude = snsDouble(dictionary, "lat");
    status.longitude = snsDouble(dictionary, "long");
    const Json::Value& images = snsMember(dictionary, "images");
    if (images.isArray()) {
        // Position decides the meaning. Two images fill the thumbnail and the normal URL and leave
        // the original empty; a fourth is ignored. A non-string entry blanks its own slot without
        // shifting those after it.
        std::string* const urls[] = {&status.thumbnailImageUrl, &status.imageUrl, &status.originalImageUrl};
        for (Json::ArrayIndex i = 0; i < 3 && i < images.size(); ++i) {
            *urls[i] = images[i].isString() ? images[i].asString() : std::string();
        }
    }
    const Json::Value& user = snsMember(dictionary, "user");
    if (user.isObject()) {
        status.user = Nubo4SnsUser::initWithDictionary(user);
        status.hasUser = true;
    }
    return status;
}

namespace {

template <class Page>
void readPageHead(const Json::Value& dictionary, Page* page)
{
    page->snsType = snsString(dictionary, "sns_id");
    page->totalNumber = snsInt(dictionary, "total_number");
    page->previousCursor = snsInt(dictionary, "previous_cursor");
    page->nextCursor = snsInt(dictionary, "next_cursor");
}

// The records of the array under `key`, each of the page's network; false when no array.
template <typename Record>
bool readRecords(const Json::Value& dictionary, const char* key, const std::string& snsType,
                 std::vector<Record>* records)
{
    const Json::Value& list = snsMember(dictionary, key);
    if (!list.isArray()) {
        return false;
    }
    for (const Json::Value& entry : list) {
        // An entry that is not an object still yields a record with empty fields, so the record
        // count matches the array length.
        Record record = Record::initWithDictionary(entry);
        record.snsType = snsType;
        records->push_back(std::move(record));
    }
    return true;
}

}  // namespace

Nubo4SnsUsersPagination Nubo4SnsUsersPagination::initWithDictionary(const Json::Value& dictionary)
{
    Nubo4SnsUsersPagination page;
    readPageHead(dictionary, &page);
    // readPageHead must have run, since page.snsType replaces whatever network the user entries
    // carry.
    page.hasUsers = readRecords(dictionary, "users", page.snsType, &page.users);
    const Json::Value& ids = snsMember(dictionary, "ids");
    if (ids.isArray()) {
        page.hasIds = true;
        page.ids = ids;
    }
    return page;
}

Nubo4SnsStatusesPagination Nubo4SnsStatusesPagination::initWithDictionary(const Json::Value& dictionary)
{
    Nubo4SnsStatusesPagination page;
    readPageHead(dictionary, &page);
    page.hasStatuses = readRecords(dictionary, "statuses", page.snsType, &page.statuses);
    return page;
}

Nubo4SnsFriendship Nubo4SnsFriendship::initWithDictionary(const Json::Value& dictionary)
{
    Nubo4SnsFriendship friendship;
    friendship.snsType = snsString(dictionary, "sns_id");
    const Json::Value& target = snsMember(dictionary, "target");
    if (!target.isObject()) {
        return friendship;
    }
    friendship.targetUid = snsString(target, "id");
    friendship.targetScreenName = snsString(target, "screen_name");
    // The target's fields are seen from the target's side, so they cross over: "followed_by" true
    // with "following" false means that the user follows the target and is not followed back.
    friendship.isFollowingTarget = boolValue(snsMember(target, "followed_by"));
    friendship.isFollowedByTarget = boolValue(snsMember(target, "following"));
    return friendship;
}

}  // namespace nubo4
