#pragma once
// The records the social-network client makes of the publisher server's replies and of the
// authorisation callback: an SNS access token, an offered SNS, a user, a status, pages of
// users and statuses, a friendship. Replies are outside input: a missing or wrongly typed
// entry gives 0, false or an empty text; nothing here throws.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <json/value.h>

#include "CCObject.h"
#include "nubo4/nubo4_http.h"

namespace nubo4 {

// ---- reading untrusted dictionaries ----

// The member of an object, else null (also when `dictionary` is no object).
const Json::Value& snsMember(const Json::Value& dictionary, const char* key);
// A text member, else "" (numbers and other types are no text).
std::string snsString(const Json::Value& dictionary, const char* key);
// The SDK's integer reading of a member, clamped to int.
int snsInt(const Json::Value& dictionary, const char* key);
long long snsInt64(const Json::Value& dictionary, const char* key);
// A finite number (or a text starting with one), else 0.
double snsDouble(const Json::Value& dictionary, const char* key);

struct Nubo4SNSAccessToken {
    std::string snsType;  // "sns_id"
    std::string uid;      // "uid"
    std::string token;    // "access_token"

    // From the callback query or a stored entry.
    static Nubo4SNSAccessToken initWithSNS(const Json::Value& dictionary);
    // {"sns_id", "uid", "access_token"}: the stored form.
    Json::Value toDictionary() const;
};

struct Nubo4SNSInfo {
    std::string snsType;  // "id"
    std::string name;     // "name"
    std::string iconUrl;  // "icon_url"
    int charsLimit = 0;   // "chars_limit"

    static Nubo4SNSInfo initWithParse(const Json::Value& dictionary);
};

struct Nubo4SnsUser {
    std::string snsType;
    std::string uid;
    std::string name;
    std::string screenName;
    std::string screenNameSpell;  // the spelling used for sorting and searching
    std::string description;
    int gender = 0;
    std::string profileImageUrl;
    std::string avatarUrl;
    std::string largeAvatarUrl;  // "profile_large_image_url", else the avatar
    int friendsCount = 0;
    int followersCount = 0;

    static Nubo4SnsUser initWithDictionary(const Json::Value& dictionary);
};

struct Nubo4SnsStatus {
    std::string statusId;
    std::string text;
    std::string source;
    int64_t createTime = 0;
    int repostsCount = 0;   // "reposts_count"
    int commentsCount = 0;  // "comments_count"
    double latitude = 0;    // "lat"
    double longitude = 0;   // "long"
    std::string thumbnailImageUrl;
    std::string imageUrl;
    std::string originalImageUrl;
    Nubo4SnsUser user;
    bool hasUser = false;
    std::string snsType;  // set by the page holding the status

    static Nubo4SnsStatus initWithDictionary(const Json::Value& dictionary);
    bool hasImage() const { return !thumbnailImageUrl.empty(); }
};

struct Nubo4SnsUsersPagination {
    std::string snsType;
    int totalNumber = 0;
    int previousCursor = 0;
    int nextCursor = 0;
    bool hasUsers = false;  // "users" was an array
    std::vector<Nubo4SnsUser> users;
    bool hasIds = false;  // "ids" was an array
    Json::Value ids;      // its values as sent

    static Nubo4SnsUsersPagination initWithDictionary(const Json::Value& dictionary);
    bool hasMoreItems() const { return nextCursor > 0 && nextCursor < totalNumber; }
};

struct Nubo4SnsStatusesPagination {
    std::string snsType;
    int totalNumber = 0;
    int previousCursor = 0;
    int nextCursor = 0;
    bool hasStatuses = false;
    std::vector<Nubo4SnsStatus> statuses;

    static Nubo4SnsStatusesPagination initWithDictionary(const Json::Value& dictionary);
};

struct Nubo4SnsFriendship {
    std::string snsType;
    std::string targetUid;
    std::string targetScreenName;
    bool isFollowingTarget = false;   // "target" -> "followed_by"
    bool isFollowedByTarget = false;  // "target" -> "following"

    static Nubo4SnsFriendship initWithDictionary(const Json::Value& dictionary);
};

// A record handed over as a response's parsedObj.
template <class T>
class Nubo4SnsParsed : public cocos2d::CCObject {
public:
    static Nubo4SnsParsed* create(T value)
    {
        auto* object = new Nubo4SnsParsed(std::move(value));
        object->autorelease();
        return object;
    }
    const T& value() const { return m_value; }

private:
    explicit Nubo4SnsParsed(T value) : m_value(std::move(value)) {}
    T m_value;
};

// The record of type T a response carries, else null.
template <class T>
const T* snsParsedRecord(const Nubo4SDKResponse& response)
{
    auto* parsed = dynamic_cast<Nubo4SnsParsed<T>*>(response.parsedObj());
    return parsed ? &parsed->value() : nullptr;
}

}  // namespace nubo4
