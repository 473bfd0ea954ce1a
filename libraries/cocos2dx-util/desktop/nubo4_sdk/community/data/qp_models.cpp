/*
 * Turns server JSON into model objects, and the signed-in member into a stored archive and back.
 * The parse methods read each field through the convert functions, which answer a missing key or a
 * wrong type with a fallback value, so a parse always yields an object. Server replies and the
 * archive use different keys for some fields, such as "head_url" against "headurl", so parseDict
 * and initWithCoder cannot read each other's input. Changing a discussion's reply count through
 * its setter also posts a notification.
 */
#include "qp/qp_models.h"

#include <climits>
#include <cmath>
#include <cstdlib>

#include "nubo4/nubo4_sdk_utils.h"
#include "platform/platform.h"
#include "qp/qp_utils.h"
#include "vk/notification_center.h"

namespace qp {

namespace {

// Null when the object is no object or lacks the key.
const Json::Value* member(const Json::Value& object, const char* key)
{
    // The lookup below is only valid on an object; on an array or a number JsonCpp would report an
    // error.
    if (!object.isObject()) {
        return nullptr;
    }
    return object.find(key, key + std::char_traits<char>::length(key));
}

// Years 1 to 9999.
constexpr double kEarliestSeconds = -62135596800.0;
// Both limits are inclusive: secondsValue passes this value and pulls 253402300800 back to it.
constexpr double kLatestSeconds = 253402300799.0;

template <class T>
QPRef<T> create()
{
    return QPRef<T>::adopt(new T());
}

}  // namespace

namespace convert {

// The result refers into `object`, which must therefore outlive it. For a missing key it refers to
// a static null, since a local one would be gone on return.
const Json::Value& valueOf(const Json::Value& object, const char* key)
{
    static const Json::Value null;
    const Json::Value* value = member(object, key);
    return value ? *value : null;
}

// Gives display text for a value of any type and does not fail. A missing key and an explicit null
// give two different non-empty texts, so testing the result for emptiness does not detect either.
std::string textForm(const Json::Value& object, const char* key)
{
    const Json::Value* value = member(object, key);
    if (!value) {
        return "(null)";
    }
    if (value->isNull()) {
        return "<null>";
    }
    if (value->isString()) {
        return value->asString();
    }
    if (value->isBool()) {
        return value->asBool() ? "1" : "0";
    }
    // The signed test comes first, so the unsigned branch sees only numbers above
    // 9223372036854775807.
    if (value->isInt64()) {
        return std::to_string(value->asInt64());
    }
    if (value->isUInt64()) {
        return std::to_string(value->asUInt64());
    }
    if (value->isDouble()) {
        const double number = value->asDouble();
        if (number == std::trunc(number) && std::fabs(number) < 1e15) {
            return std::to_string(static_cast<long long>(number));
        }
        char text[32];
        // Seventeen significant digits are enough to read the same double back: 0.5 stays "0.5",
        // while 0.1 becomes "0.10000000000000001". The longest such text fits in the 32 bytes.
        std::snprintf(text, sizeof text, "%.17g", number);
        return text;
    }
    // Only arrays and objects get this far; they are given as their JSON text.
    return nubo4::writeJson(*value);
}

long long int64Value(const Json::Value& value)
{
    if (value.isString()) {
        // strtoll clamps an overflow to the nearest end.
        const std::string text = value.asString();
        // Reading stops at the first character that is no digit, so "12abc" gives 12 and "abc"
        // gives 0.
        return std::strtoll(text.c_str(), nullptr, 10);
    }
    return nubo4::integerValue(value);
}

int int32Value(const Json::Value& value)
{
    const long long number = int64Value(value);
    // Clamps instead of cutting off high bits: 3000000000 becomes 2147483647, where a plain cast
    // would usually give a negative number.
    return number > INT_MAX ? INT_MAX : number < INT_MIN ? INT_MIN : static_cast<int>(number);
}

double secondsValue(const Json::Value& value)
{
    double seconds = 0;
    if (value.isNumeric() || value.isBool()) {
        // A bool counts as 1 or 0 second. Types other than number, bool and string keep the 0 set
        // above.
        seconds = value.isBool() ? (value.asBool() ? 1 : 0) : value.asDouble();
    } else if (value.isString()) {
        const std::string text = value.asString();
        seconds = std::strtod(text.c_str(), nullptr);
    }
    if (!std::isfinite(seconds)) {
        // Infinity goes to the limit on its side, as with the text "1e999". NaN fails both
        // comparisons and becomes 0.
        seconds = seconds > 0 ? kLatestSeconds : seconds < 0 ? kEarliestSeconds : 0;
    }
    return seconds < kEarliestSeconds ? kEarliestSeconds : seconds > kLatestSeconds ? kLatestSeconds : seconds;
}

// The result is either nullopt or a list with at least one entry, so callers need not test for an
// empty one. Entries that are not objects are skipped, but an object without "url" still adds the
// text "(null)".
std::optional<std::vector<std::string>> imageList(const Json::Value& value)
{
    if (!value.isArray()) {
        return std::nullopt;
    }
    std::vector<std::string> urls;
    for (const Json::Value& entry : value) {
        if (entry.isObject()) {
            urls.push_back(textForm(entry, "url"));
        }
    }
    if (urls.empty()) {
        return std::nullopt;
    }
    return urls;
}

// Unlike textForm, this keeps a missing id apart from a real one: anything but a string, numbers
// included, gives nullopt. An empty string is still a value.
std::optional<std::string> snsId(const Json::Value& value)
{
    if (!value.isString()) {
        return std::nullopt;
    }
    return value.asString();
}

}  // namespace convert

// ---- QPUser ----

QPRef<QPUser> QPUser::parseDict(const Json::Value& object)
{
    // Input that is not an object gives a user with its initial field values, not a null
    // reference, so the models below always have a user or creator.
    QPRef<QPUser> user = create<QPUser>();
    user->readUserFields(object);
    return user;
}

void QPUser::readUserFields(const Json::Value& object)
{
    // This early return is what lets a profile update with an unusable reply keep all the present
    // values.
    if (!object.isObject()) {
        return;
    }
    userId = convert::int64Value(convert::valueOf(object, "user_id"));
    sinaId = convert::snsId(convert::valueOf(object, "sina_id"));
    tencentId = convert::snsId(convert::valueOf(object, "tencent_id"));
    qqId = convert::snsId(convert::valueOf(object, "qq_id"));
    sex = convert::int32Value(convert::valueOf(object, "sex"));
    // In an object that lacks these keys the text fields become "(null)"; they do not keep their
    // former values.
    achievement_url = convert::textForm(object, "achievement_url");
    headurl = convert::textForm(object, "head_url");
    email = convert::textForm(object, "email");
    nickname = convert::textForm(object, "nickname");
    address = convert::textForm(object, "city");
    postDiscussionCount = convert::int32Value(convert::valueOf(object, "qna_count"));
    postImageCount = convert::int32Value(convert::valueOf(object, "image_conut"));
}

// ---- QPCurrentUser ----

QPRef<QPCurrentUser> QPCurrentUser::parseDict(const Json::Value& object)
{
    QPRef<QPCurrentUser> user = create<QPCurrentUser>();
    user->readUserFields(object);
    user->token = convert::textForm(object, "token");
    return user;
}

void QPCurrentUser::updateProfileWithDict(const Json::Value& object)
{
    // An object reads every member key; anything else changes nothing.
    readUserFields(object);
}

int QPCurrentUser::snsFeatures() const
{
    // Each id has its own bit: a user with valid sinaId and qqId but no valid tencentId gives 1 |
    // 4 = 5.
    return (isVaildString(sinaId) ? 1 : 0) | (isVaildString(tencentId) ? 2 : 0) | (isVaildString(qqId) ? 4 : 0);
}

std::optional<std::string> QPCurrentUser::getSNSId(int snsType) const
{
    switch (snsType) {
    case kSnsQQZone: return qqId;
    case kSnsSinaWeibo: return sinaId;
    case kSnsTencentWeibo: return tencentId;
    // An unknown type gives the same answer as a known one whose id is not set.
    default: return std::nullopt;
    }
}

// The keys written here must match those in initWithCoder, or a stored member loses the field at
// the next start. achievement_url is not part of the archive.
Json::Value QPCurrentUser::encodeWithCoder() const
{
    Json::Value archive(Json::objectValue);
    archive["nickname"] = nickname;
    archive["token"] = token;
    archive["email"] = email;
    // The cast names JsonCpp's own 64-bit type; on platforms where that type is long, a plain long
    // long would make the conversion ambiguous.
    archive["userId"] = Json::Int64(userId);
    // An id that is not set is left out, and snsId reads the missing key back as nullopt, so the
    // difference from an empty id survives.
    if (sinaId) {
        archive["sina_id"] = *sinaId;
    }
    if (tencentId) {
        archive["tencent_id"] = *tencentId;
    }
    if (qqId) {
        archive["qq_id"] = *qqId;
    }
    archive["sex"] = sex;
    archive["headurl"] = headurl;
    archive["postImageCount"] = postImageCount;
    archive["postDiscussionCount"] = postDiscussionCount;
    archive["address"] = address;
    return archive;
}

QPRef<QPCurrentUser> QPCurrentUser::initWithCoder(const Json::Value& archive)
{
    // The null reference tells loadCurrentUser that the archive is unusable. An object with
    // missing keys is still accepted.
    if (!archive.isObject()) {
        return {};
    }
    // Missing archive text reads as empty. textForm would put "(null)" into the field, and the
    // next save would store it.
    auto text = [&archive](const char* key) {
        const Json::Value& value = convert::valueOf(archive, key);
        return value.isString() ? value.asString() : std::string();
    };
    QPRef<QPCurrentUser> user = create<QPCurrentUser>();
    user->nickname = text("nickname");
    user->token = text("token");
    user->email = text("email");
    user->userId = convert::int64Value(convert::valueOf(archive, "userId"));
    user->sinaId = convert::snsId(convert::valueOf(archive, "sina_id"));
    user->tencentId = convert::snsId(convert::valueOf(archive, "tencent_id"));
    user->qqId = convert::snsId(convert::valueOf(archive, "qq_id"));
    user->sex = convert::int32Value(convert::valueOf(archive, "sex"));
    user->headurl = text("headurl");
    user->postImageCount = convert::int32Value(convert::valueOf(archive, "postImageCount"));
    user->postDiscussionCount = convert::int32Value(convert::valueOf(archive, "postDiscussionCount"));
    user->address = text("address");
    return user;
}

// ---- QPDiscussion, QPReply ----

QPRef<QPDiscussion> QPDiscussion::parseDict(const Json::Value& object)
{
    QPRef<QPDiscussion> discussion = create<QPDiscussion>();
    discussion->questionId = convert::int64Value(convert::valueOf(object, "qna_id"));
    discussion->user = QPUser::parseDict(convert::valueOf(object, "creator"));
    discussion->content = convert::textForm(object, "content");
    discussion->likeCount = convert::int32Value(convert::valueOf(object, "up"));
    discussion->dislikeCount = convert::int32Value(convert::valueOf(object, "down"));
    // The friendly time is worked out once, at parsing, and the seconds themselves are not kept.
    discussion->createTime = QPUtils::getFriendlyTime(convert::secondsValue(convert::valueOf(object, "create_time")));
    // The field is set directly and not through setReplyTotalCount, so parsing posts no
    // notification.
    discussion->replyTotalCount = convert::int32Value(convert::valueOf(object, "reply_total"));
    discussion->imageUrls = convert::imageList(convert::valueOf(object, "images"));
    return discussion;
}

const char* const kReplyTotalCountChangedNotification = "qp.replyTotalCountChanged";

void QPDiscussion::setReplyTotalCount(int count)
{
    // An unchanged count posts nothing, so listeners are not called without a change.
    if (count == replyTotalCount) return;
    // The field is set before the post so that a listener reading this discussion finds the new
    // count.
    replyTotalCount = count;
    vk::NotificationCenter::shared().post(kReplyTotalCountChangedNotification, this,
                                          {{"new", static_cast<long long>(count)}});
}

QPRef<QPReply> QPReply::parseDict(const Json::Value& object)
{
    QPRef<QPReply> reply = create<QPReply>();
    reply->replyId = convert::int64Value(convert::valueOf(object, "id"));
    reply->content = convert::textForm(object, "content");
    reply->replyTime = QPUtils::getFriendlyTime(convert::secondsValue(convert::valueOf(object, "create_time")));
    reply->likeCount = convert::int32Value(convert::valueOf(object, "up"));
    reply->dislikeCount = convert::int32Value(convert::valueOf(object, "down"));
    reply->user = QPUser::parseDict(convert::valueOf(object, "creator"));
    reply->imageUrls = convert::imageList(convert::valueOf(object, "images"));
    return reply;
}

// ---- QPGame, QPGameImage ----

QPRef<QPGame> QPGame::parseDict(const Json::Value& object)
{
    QPRef<QPGame> game = create<QPGame>();
    game->iconurl = convert::textForm(object, "icon_url");
    // The link is picked for the present device while parsing, and the other one is dropped.
    // Without a "download_url" object the lookup runs on a null value and gives "(null)".
    const char* family = platform::device().idiom() == platform::DeviceIdiomTablet ? "ipad" : "iphone";
    game->downloadurl = convert::textForm(convert::valueOf(object, "download_url"), family);
    return game;
}

QPRef<QPGameImage> QPGameImage::parseDict(const Json::Value& object)
{
    QPRef<QPGameImage> image = create<QPGameImage>();
    image->likeCount = convert::int32Value(convert::valueOf(object, "up"));
    image->dislikeCount = convert::int32Value(convert::valueOf(object, "down"));
    image->urlString = convert::textForm(object, "url");
    const Json::Value* description = member(object, "description");
    // An explicit null gives an empty description, while a missing key still gives "(null)"
    // through textForm.
    image->description = description && description->isNull() ? "" : convert::textForm(object, "description");
    image->creator = QPUser::parseDict(convert::valueOf(object, "creator"));
    image->ctime = convert::int64Value(convert::valueOf(object, "ctime"));
    // The album id comes from the key "id", the same one updateImageCounts compares in the cached
    // replies.
    image->album_id = convert::int64Value(convert::valueOf(object, "id"));
    return image;
}

}  // namespace qp
