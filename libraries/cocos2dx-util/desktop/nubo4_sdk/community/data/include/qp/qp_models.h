#pragma once
// The community's data objects, each filled from one JSON object of a server reply: a
// discussion, a reply, a joined game, a gallery screenshot, a member and the signed-in member.
// Models are reference counted so a page can keep the one it shows. GL-free.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <json/value.h>

#include "CCObject.h"

namespace qp {

// Holds one reference to a CCObject: copying retains, dropping releases.
template <class T>
class QPRef {
public:
    QPRef() = default;
    // Takes the reference the caller holds (a new object's first one).
    static QPRef adopt(T* object)
    {
        QPRef ref;
        ref.m_object = object;
        return ref;
    }
    // Retains the object.
    explicit QPRef(T* object) : m_object(object)
    {
        if (m_object) {
            m_object->retain();
        }
    }
    QPRef(const QPRef& other) : QPRef(other.m_object) {}
    QPRef(QPRef&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    template <class U>
    QPRef(const QPRef<U>& other) : QPRef(static_cast<T*>(other.get()))
    {
    }
    QPRef& operator=(QPRef other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~QPRef()
    {
        if (m_object) {
            m_object->release();
        }
    }
    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};

// The conversions of reply values. Missing keys and nulls read as the platform prints them.
namespace convert {
// The value of the key; null when it is missing or the object is no object.
const Json::Value& valueOf(const Json::Value& object, const char* key);
// A text unchanged, a number in decimal, true "1"; a missing key "(null)", null "<null>";
// a list or object as compact JSON.
std::string textForm(const Json::Value& object, const char* key);
// The leading integer of a text or the integer part of a number, clamped to 64 bits; 0 for
// anything else.
long long int64Value(const Json::Value& value);
// The same clamped to 32 bits.
int int32Value(const Json::Value& value);
// Seconds since 1970 of a number or a text's leading number, clamped to years 1 to 9999.
double secondsValue(const Json::Value& value);
// The "url" texts of the objects of a list; entries that are no objects are skipped. Nothing
// when the value is no list or yields no entry.
std::optional<std::vector<std::string>> imageList(const Json::Value& value);
// The text of a string value; nothing for anything else.
std::optional<std::string> snsId(const Json::Value& value);
}  // namespace convert

class QPUser : public cocos2d::CCObject {
public:
    // The empty member when the object is missing or no object.
    static QPRef<QPUser> parseDict(const Json::Value& object);
    static bool isVaildString(const std::string& text) { return !text.empty(); }
    static bool isVaildString(const std::optional<std::string>& text) { return text && !text->empty(); }

    std::optional<std::string> tencentId;
    int postImageCount = 0;
    long long userId = 0;
    std::optional<std::string> qqId;
    std::string address;
    std::optional<std::string> sinaId;
    int postDiscussionCount = 0;
    std::string email;
    std::string headurl;
    std::string nickname;
    int sex = 0;
    std::string achievement_url;

protected:
    // Every member field from the object, in the reply's reading order.
    void readUserFields(const Json::Value& object);
};

// Community SNS ids.
constexpr int kSnsQQZone = 0xff20001;
constexpr int kSnsSinaWeibo = 0xff20002;
constexpr int kSnsTencentWeibo = 0xff20003;

class QPCurrentUser : public QPUser {
public:
    // The member fields at the top level of a sign-in reply, then "token".
    static QPRef<QPCurrentUser> parseDict(const Json::Value& object);
    // The archive written by encodeWithCoder; null when it is no object.
    static QPRef<QPCurrentUser> initWithCoder(const Json::Value& archive);
    // "nickname", "token", "email", "userId", "sina_id", "tencent_id", "qq_id" (only when set),
    // "sex", "headurl", "postImageCount", "postDiscussionCount", "address".
    Json::Value encodeWithCoder() const;

    bool isLogined() const { return isVaildString(token); }
    bool isVaildNickname() const { return isVaildString(nickname); }
    // 1 Sina Weibo, 2 Tencent Weibo, 4 QQ zone, for each bound network.
    int snsFeatures() const;
    // The member's id on the network of a community SNS id; nothing for another id.
    std::optional<std::string> getSNSId(int snsType) const;
    bool isVaildSNSId(int snsType) const { return isVaildString(getSNSId(snsType)); }
    // Every member field from a profile reply; the token stays.
    void updateProfileWithDict(const Json::Value& object);

    std::string token;
};

// Posted on the view kit's default centre when setReplyTotalCount changes a discussion's reply
// count: sender the discussion, user info "new" (the count).
extern const char* const kReplyTotalCountChangedNotification;  // "qp.replyTotalCountChanged"

class QPDiscussion : public cocos2d::CCObject {
public:
    static QPRef<QPDiscussion> parseDict(const Json::Value& object);

    // Sets replyTotalCount and tells the observers of the count when it changed.
    void setReplyTotalCount(int count);

    long long questionId = 0;
    int likeCount = 0;
    int dislikeCount = 0;
    std::optional<std::vector<std::string>> imageUrls;
    QPRef<QPUser> user;
    std::string content;
    int replyTotalCount = 0;
    std::string createTime;
};

class QPReply : public cocos2d::CCObject {
public:
    static QPRef<QPReply> parseDict(const Json::Value& object);

    int likeCount = 0;
    std::optional<std::vector<std::string>> imageUrls;
    std::string replyTime;
    int dislikeCount = 0;
    long long replyId = 0;
    QPRef<QPUser> user;
    std::string content;
};

class QPGame : public cocos2d::CCObject {
public:
    // The link of "download_url" for the device's idiom ("ipad" on a tablet, else "iphone").
    static QPRef<QPGame> parseDict(const Json::Value& object);

    std::string iconurl;
    std::string downloadurl;
};

class QPGameImage : public cocos2d::CCObject {
public:
    static QPRef<QPGameImage> parseDict(const Json::Value& object);

    int likeCount = 0;
    int dislikeCount = 0;
    std::string urlString;
    std::string description;  // a null description is ""
    QPRef<QPUser> creator;
    long long ctime = 0;
    long long album_id = 0;
};

}  // namespace qp
