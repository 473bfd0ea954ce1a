// The handlers of the community's calls: each reads its parameters, checks the sign-in token
// where one is needed, changes or lists the store and builds the reply.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "community-protocol/calls.h"
#include "community-server/service.h"
#include "community-server/service_internal.h"

namespace community {

namespace {

// These limits count bytes, not characters: 64 bytes hold 21 characters of three bytes each in
// UTF-8.
constexpr size_t kMaxShortText = 256;
constexpr size_t kMaxNameBytes = 64;
constexpr int kMaxPageSize = 50;

// Made by dispatch for one request and holding references only, so it must not outlive that call.
// `member` stays 0 in calls that need no token.
struct Context {
    Store& store;
    CommunityService& service;
    const Input& in;
    int64_t member = 0;  // the signed-in member, for calls that need a token
};

using Handler = Answer (*)(Context& c);

// A text parameter of at most `limit` bytes; required unless `optional`.
std::optional<Answer> text(const Input& in, const char* name, size_t limit, std::string* out, bool optional = false)
{
    // An absent optional parameter leaves *out as the caller set it. A parameter that is present
    // but empty passes, so handlers that need content test for it themselves.
    if (!in.has(name)) {
        if (optional) {
            return std::nullopt;
        }
        return Answer::bad(std::string("missing \"") + name + "\"");
    }
    *out = in.get(name);
    if (out->size() > limit) {
        return Answer::bad(std::string("\"") + name + "\" is longer than " + std::to_string(limit) + " bytes");
    }
    return std::nullopt;
}

// Why a nickname cannot be shown as it is, or "" when it can: it is empty or blank, or holds a
// control character or a mark that turns the direction of the text around it.
std::string nicknameProblem(const std::string& nickname)
{
    // Only the ordinary space counts as blank here.
    if (nickname.find_first_not_of(' ') == std::string::npos) {
        return "an empty nickname";
    }
    for (size_t i = 0; i < nickname.size();) {
        const unsigned char lead = static_cast<unsigned char>(nickname[i]);
        // Decodes UTF-8 by hand: the lead byte gives the length, and each following byte adds six
        // bits. E2 80 AE starts with 2, becomes 0x80 and then 0x202e, which is one of the
        // direction marks refused below.
        const size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
        uint32_t code = length == 1 ? lead : length == 2 ? lead & 0x1f : length == 3 ? lead & 0x0f : lead & 0x07;
        // The second condition stops at the end of the string when the last sequence is cut short.
        for (size_t k = 1; k < length && i + k < nickname.size(); ++k) {
            code = (code << 6) | (static_cast<unsigned char>(nickname[i + k]) & 0x3f);
        }
        i += length;
        // Covers the C0 controls, DEL and the C1 controls, the last of which take two bytes in
        // UTF-8 and would be missed by a test of single bytes.
        if (code < 0x20 || (code >= 0x7f && code <= 0x9f)) {
            return "a control character in the nickname";
        }
        if (code == 0x061c || code == 0x200e || code == 0x200f || (code >= 0x202a && code <= 0x202e) ||
            (code >= 0x2066 && code <= 0x2069)) {
            return "a direction mark in the nickname";
        }
    }
    return "";
}

// The fallback stands in only for an absent parameter; one that is present but malformed or out of
// range is still refused, so a typing error does not silently turn into the default.
std::optional<Answer> number(const Input& in, const char* name, int64_t min, int64_t max, int64_t* out,
                             std::optional<int64_t> fallback = std::nullopt)
{
    if (!in.has(name) && fallback) {
        *out = *fallback;
        return std::nullopt;
    }
    const std::optional<int64_t> value = integerIn(in.get(name), min, max);
    if (!value) {
        return Answer::bad(std::string(in.has(name) ? "bad \"" : "missing \"") + name + "\"");
    }
    *out = *value;
    return std::nullopt;
}

// Ids start at 1, so handlers can use 0 for "none", as they do for the results of adding a post.
std::optional<Answer> id(const Input& in, const char* name, int64_t* out)
{
    return number(in, name, 1, INT64_MAX / 2, out);
}

// The wire value is 1 for up and 2 for down; liked() sends the same numbers back.
std::optional<Answer> action(const Input& in, bool* up)
{
    int64_t value = 0;
    if (auto bad = number(in, "action", 1, 2, &value)) {
        return bad;
    }
    *up = value == 1;
    return std::nullopt;
}

// Page, size and snapshot; page 1 with "time" 0 takes a new snapshot.
std::optional<Answer> paging(Context& c, ListQuery* query)
{
    int64_t page = 0, size = 0, time = 0;
    if (auto bad = number(c.in, "pageindex", 1, 1000000, &page, 1)) {
        return bad;
    }
    if (auto bad = number(c.in, "pagesize", 1, 1000000, &size, 12)) {
        return bad;
    }
    if (auto bad = number(c.in, "time", 0, INT64_MAX / 2, &time, 0)) {
        return bad;
    }
    // A large page size is cut to 50 rather than refused, and the offset uses the cut size so that
    // pages join without gaps: page 3 at size 200 starts at 100. Even page 1000000 stays below 50
    // million, which fits an int.
    query->limit = static_cast<int>(std::min<int64_t>(size, kMaxPageSize));
    query->offset = static_cast<int>((page - 1) * query->limit);
    // The page number plays no part in this choice. listAnswer returns the snapshot as "time", and
    // a client that sends it back with the next page keeps listing against the same one.
    query->snapshot = time == 0 ? c.store.snapshot() : time;
    query->byActivity = c.in.get("sorttype") == "1";
    return std::nullopt;
}

// For calls that create something in a game. The list calls use listed() instead, which checks
// only the form of the id and leaves an unknown owner to the store's query.
std::optional<Answer> existingGame(Context& c, int64_t* game)
{
    if (auto bad = id(c.in, "game_id", game)) {
        return bad;
    }
    if (!c.store.hasGame(*game)) {
        return Answer::refused(kNotFound, "no such game");
    }
    return std::nullopt;
}

// The owner id (a game, a discussion, a member) and the page of a list call.
std::optional<Answer> listed(Context& c, const char* ownerKey, int64_t* owner, ListQuery* query)
{
    if (auto bad = id(c.in, ownerKey, owner)) {
        return bad;
    }
    return paging(c, query);
}

// A list reply: "total" (unless left out), "time" and the items under `key`.
template <typename T, typename ToJson>
Answer listAnswer(const Page<T>& page, const ListQuery& query, const char* key, bool withTotal, ToJson toJson)
{
    Answer answer = Answer::ok();
    if (withTotal) {
        answer.body["total"] = Json::Int64(page.total);
    }
    answer.body["time"] = Json::Int64(query.snapshot);
    // Set before the loop so that an empty page is sent as an empty array and not left out.
    answer.body[key] = Json::Value(Json::arrayValue);
    for (const T& item : page.items) {
        answer.body[key].append(toJson(item));
    }
    return answer;
}

// `own` is true only when members get their own record, after signing in or changing the profile.
// For others the "email" key stays but is empty, so the shape of the reply does not change.
Json::Value memberJson(Context& c, const Member& m, bool own)
{
    Json::Value json;
    json["user_id"] = Json::Int64(m.id);
    json["email"] = own ? m.email : std::string();
    json["nickname"] = m.nickname;
    json["sex"] = m.sex;
    json["city"] = m.city;
    json["head_url"] = c.service.staticUrl(m.head);
    json["achievement_url"] = "";
    json["qna_count"] = m.discussionCount;
    // The spelling of this key is part of the reply; with another spelling clients would receive a
    // different field.
    json["image_conut"] = m.pictureCount;
    for (Network network : {Network::Sina, Network::Tencent, Network::Qq}) {
        if (!m.networkId(network).empty()) {
            json[std::string(networkName(network)) + "_id"] = m.networkId(network);
        }
    }
    return json;
}

// Gives a JSON null when the author has no member record, so readers of "creator" must expect
// null.
Json::Value creatorJson(Context& c, int64_t member)
{
    const std::optional<Member> m = c.store.member(member);
    return m ? memberJson(c, *m, false) : Json::Value(Json::nullValue);
}

Json::Value imagesJson(Context& c, const std::vector<std::string>& uploads)
{
    Json::Value images(Json::arrayValue);
    for (const std::string& upload : uploads) {
        Json::Value image;
        image["url"] = c.service.staticUrl(upload);
        images.append(image);
    }
    return images;
}

// Takes the names that storePicture returned, relative to the uploads folder. The result of the
// removal is ignored, so a file that is already gone does not fail the request.
void removeUploads(Context& c, const std::vector<std::string>& uploads)
{
    for (const std::string& upload : uploads) {
        std::remove((c.service.config().uploadsDir + "/" + upload).c_str());
    }
}

// The picture parts named "images0" ... in order, each stored; none stored when one is no picture.
std::optional<Answer> storeImages(Context& c, std::vector<std::string>* uploads)
{
    std::vector<const testsupport::RecordedPart*> parts;
    for (const testsupport::RecordedPart& part : c.in.pictures) {
        if (part.field == "head") {
            return Answer::bad("unexpected file part \"head\"");
        }
        parts.push_back(&part);
    }
    // Shorter field names come first, which puts "images2" before "images10"; plain text order
    // would reverse them.
    std::stable_sort(parts.begin(), parts.end(), [](const auto* a, const auto* b) {
        return a->field.size() != b->field.size() ? a->field.size() < b->field.size() : a->field < b->field;
    });
    // All parts are checked before the first is written, so a bad third picture leaves no files of
    // the first two behind.
    for (const auto* part : parts) {
        if (!CommunityService::isPicture(part->content)) {
            return Answer::refused(kBadPicture, "\"" + part->field + "\" is no JPEG or PNG picture");
        }
    }
    for (const auto* part : parts) {
        const std::string name = c.service.storePicture(part->content);
        if (name.empty()) {
            // Takes back the pictures already stored in this call, so a failure halfway leaves
            // neither files nor names.
            removeUploads(c, *uploads);
            uploads->clear();
            return Answer::error(500, kServerError, "the picture could not be stored");
        }
        uploads->push_back(name);
    }
    return std::nullopt;
}

// The common end of registering and both ways of signing in. The member must already exist,
// because the lookup below is dereferenced without a test.
Answer signedIn(Context& c, int64_t member)
{
    const std::string token = randomHex(c.service.config().random, 16);
    // Only the hash of the token goes to the store; the token itself leaves in this reply alone.
    // dispatch hashes what the client sends in the same way to find the member.
    c.store.addToken(sha256Hex(token), member, c.service.now());
    const std::optional<int64_t> game = integerIn(c.in.gameHeader, 1, INT64_MAX / 2);
    // The game header is optional: when it is missing or malformed the member joins no game, but
    // still gets signed in.
    if (game) {
        c.store.join(member, *game, c.service.now());
    }
    Answer answer = Answer::ok();
    const Json::Value json = memberJson(c, *c.store.member(member), true);
    // The member's fields are copied one by one to the top level of the reply, beside the token,
    // and not nested in an object.
    for (const std::string& key : json.getMemberNames()) {
        answer.body[key] = json[key];
    }
    answer.body["token"] = token;
    return answer;
}

// Checks the shape only: something on both sides of the first "@" and no spaces or control
// characters. "a@b" passes, "@b" and "a@" do not.
bool plausibleEmail(const std::string& email)
{
    const size_t at = email.find('@');
    return at != std::string::npos && at > 0 && at + 1 < email.size() &&
           std::none_of(email.begin(), email.end(), [](char ch) { return static_cast<unsigned char>(ch) <= ' '; });
}

Answer registerMember(Context& c)
{
    std::string email, password, nickname;
    if (auto bad = text(c.in, "email", 254, &email)) {
        return *bad;
    }
    if (auto bad = text(c.in, "password", 128, &password)) {
        return *bad;
    }
    if (auto bad = text(c.in, "nickname", kMaxNameBytes, &nickname)) {
        return *bad;
    }
    // text() accepts empty values, so they are caught here, before the costly password hashing.
    if (!plausibleEmail(email) || password.empty() || nickname.empty()) {
        return Answer::bad("an e-mail address, a password and a nickname are needed");
    }
    if (const std::string problem = nicknameProblem(nickname); !problem.empty()) {
        return Answer::bad(problem);
    }
    NewMember m;
    m.email = email;
    m.password = hashPassword(password, c.service.config().passwordIterations, c.service.config().random);
    m.nickname = nickname;
    m.created = c.service.now();
    int64_t member = 0;
    // There is no lookup beforehand; the store decides whether the address is taken while adding,
    // so two requests at once are told apart there.
    if (c.store.addMember(m, &member) == Outcome::Taken) {
        return Answer::refused(kEmailTaken, "this e-mail address is taken");
    }
    return signedIn(c, member);
}

Answer login(Context& c)
{
    std::string email, password;
    if (auto bad = text(c.in, "email", 254, &email)) {
        return *bad;
    }
    if (auto bad = text(c.in, "password", 128, &password)) {
        return *bad;
    }
    const auto credentials = c.store.credentials(email);
    // An unknown address costs the same hashing as a wrong password.
    const std::string stored =
        credentials ? credentials->second
                    : "pbkdf2-sha256$" + std::to_string(c.service.config().passwordIterations) + "$00$00";
    // checkPassword stands first on purpose: the other way round, an unknown address would skip
    // the hashing. The second test refuses such an address whatever the comparison with the
    // placeholder gives. Both cases get the same answer.
    if (!checkPassword(password, stored) || !credentials) {
        return Answer::refused(kWrongPassword, "wrong e-mail address or password");
    }
    return signedIn(c, credentials->first);
}

// A sign-in through a network account, which makes the member on first use. Such a member starts
// with only the network, its id there and a creation time.
Answer snsLogin(Context& c)
{
    std::string uid, type, proof;
    if (auto bad = text(c.in, "sns_user_id", kMaxNameBytes, &uid)) {
        return *bad;
    }
    if (auto bad = text(c.in, "snstype", kMaxNameBytes, &type)) {
        return *bad;
    }
    if (auto bad = text(c.in, "auth_code", kMaxNameBytes, &proof)) {
        return *bad;
    }
    const std::optional<Network> network = networkNamed(type);
    if (!network || uid.empty()) {
        return Answer::bad("unknown \"snstype\" or empty \"sns_user_id\"");
    }
    // Lowered so that a proof sent in upper-case hex digits compares like one in lower case.
    std::string lowered = proof;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    if (!sameText(lowered, md5Hex(kSnsProofSalt + uid))) {
        return Answer::refused(kProofRefused, "the sign-in proof does not match");
    }
    std::optional<int64_t> member = c.store.memberOnNetwork(*network, uid);
    if (!member) {
        NewMember m;
        m.network = network;
        m.networkId = uid;
        m.created = c.service.now();
        int64_t added = 0;
        if (c.store.addMember(m, &added) == Outcome::Ok) {
            member = added;
        } else {
            member = c.store.memberOnNetwork(*network, uid);  // made meanwhile by another request
        }
    }
    // Reached when adding failed and the second lookup found nobody either, so there is no account
    // to sign in to.
    if (!member) {
        return Answer::error(500, kServerError, "the account could not be made");
    }
    return signedIn(c, *member);
}

Answer retrievePassword(Context& c)
{
    std::string email;
    if (auto bad = text(c.in, "email", 254, &email)) {
        return *bad;
    }
    // The same answer for every address: nobody learns which addresses have accounts.
    return Answer::ok();
}

// 0 unknown, 1 male, 2 female; nothing for another value. The networks send "m", "f" and
// "n" or the numbers.
std::optional<int> sexOf(const std::string& value)
{
    if (value == "m") {
        return 1;
    }
    if (value == "f") {
        return 2;
    }
    if (value == "n") {
        return 0;
    }
    const std::optional<int64_t> number = integerIn(value, 0, 2);
    return number ? std::optional<int>(static_cast<int>(*number)) : std::nullopt;
}

// Only the parameters that were sent are set in `change`. All of them are checked before the head
// picture is stored, so a refused value leaves no file behind.
Answer updateProfile(Context& c)
{
    ProfileChange change;
    std::string value;
    if (c.in.has("nickname")) {
        if (auto bad = text(c.in, "nickname", kMaxNameBytes, &value)) {
            return *bad;
        }
        if (const std::string problem = nicknameProblem(value); !problem.empty()) {
            return Answer::bad(problem);
        }
        change.nickname = value;
    }
    if (c.in.has("sex")) {
        change.sex = sexOf(c.in.get("sex"));
        if (!change.sex) {
            return Answer::bad("\"sex\" is 0, 1, 2, m, f or n");
        }
    }
    for (Network network : {Network::Sina, Network::Tencent, Network::Qq}) {
        const std::string key = std::string(networkName(network)) + "_id";
        if (c.in.has(key)) {
            if (auto bad = text(c.in, key.c_str(), kMaxNameBytes, &value)) {
                return *bad;
            }
            if (value.empty()) {
                return Answer::bad("empty \"" + key + "\"");
            }
            change.bindings.emplace_back(network, value);
        }
    }
    const testsupport::RecordedPart* head = c.in.picture("head");
    // Without a "head" part, any other picture is refused instead of being silently dropped.
    if (head == nullptr && !c.in.pictures.empty()) {
        return Answer::bad("unexpected file part \"" + c.in.pictures.front().field + "\"");
    }
    // Read before the update, because afterwards the name of the old head picture is no longer in
    // the record.
    const std::optional<Member> before = c.store.member(c.member);
    if (head != nullptr) {
        if (!CommunityService::isPicture(head->content)) {
            return Answer::refused(kBadPicture, "\"head\" is no JPEG or PNG picture");
        }
        // The order matters: store the new file, update the record, then delete the old file. A
        // failure at any step leaves the member with a head picture that still exists.
        change.head = c.service.storePicture(head->content);
        if (change.head->empty()) {
            return Answer::error(500, kServerError, "the picture could not be stored");
        }
    }
    // The new picture is taken back here, since no record refers to it after a failed update.
    if (c.store.updateMember(c.member, change) != Outcome::Ok) {
        if (change.head) {
            removeUploads(c, {*change.head});
        }
        return Answer::refused(kNetworkIdTaken, "this network account is bound to another member");
    }
    if (change.head && before && !before->head.empty()) {
        removeUploads(c, {before->head});
    }
    Answer answer = Answer::ok();
    const Json::Value member = memberJson(c, *c.store.member(c.member), true);
    for (const std::string& key : member.getMemberNames()) {
        answer.body[key] = member[key];
    }
    return answer;
}

Json::Value discussionJson(Context& c, const Post& post)
{
    Json::Value json;
    json["qna_id"] = Json::Int64(post.id);
    json["up"] = post.up;
    json["down"] = post.down;
    json["images"] = imagesJson(c, post.uploads);
    json["creator"] = creatorJson(c, post.author);
    json["content"] = post.content;
    json["reply_total"] = post.replyCount;
    // Whole division by 1000: a stored 1999 is sent as 1. Replies and pictures send their times
    // the same way.
    json["create_time"] = Json::Int64(post.created / 1000);
    return json;
}

// Shared by the plain list and the search; the list passes an empty keyword, and so does a search
// sent without one.
Answer listDiscussions(Context& c, const std::string& keyword)
{
    int64_t game = 0;
    ListQuery query;
    if (auto bad = listed(c, "game_id", &game, &query)) {
        return *bad;
    }
    return listAnswer(c.store.discussions(game, keyword, query), query, "qnas", true,
                      [&c](const Post& post) { return discussionJson(c, post); });
}

Answer discussionList(Context& c)
{
    return listDiscussions(c, "");
}

Answer discussionSearch(Context& c)
{
    std::string keyword;
    if (auto bad = text(c.in, "keyword", kMaxShortText, &keyword, true)) {
        return *bad;
    }
    return listDiscussions(c, keyword);
}

// The game, the text and the key are checked first and the pictures stored last, so a refused
// request writes no files.
Answer createDiscussion(Context& c)
{
    int64_t game = 0;
    std::string content;
    if (auto bad = existingGame(c, &game)) {
        return *bad;
    }
    if (auto bad = text(c.in, "content", kMaxContentBytes, &content, true)) {
        return *bad;
    }
    if (content.empty() && c.in.pictures.empty()) {
        return Answer::bad("neither text nor pictures");
    }
    Post post;
    if (auto bad = text(c.in, "post_key", kMaxNameBytes, &post.key, true)) {
        return *bad;
    }
    if (auto bad = storeImages(c, &post.uploads)) {
        return *bad;
    }
    post.owner = game;
    post.author = c.member;
    post.content = content;
    post.created = c.service.now();
    int64_t stored = 0;
    // The files are already on disk at this point but belong to no record yet; if the store
    // throws, they are removed before the exception goes on.
    try {
        stored = c.store.addDiscussion(post);
    } catch (...) {
        removeUploads(c, post.uploads);
        throw;
    }
    if (stored == 0) {
        removeUploads(c, post.uploads);  // sent before: the first one stands
    }
    // Runs for a repeated post as well, which also gets a normal success, so a client that sends
    // again after a lost reply sees no error.
    c.store.join(c.member, game, post.created);
    return Answer::ok();
}

// Turns the store's outcome into a reply for discussions and replies alike. The files go only
// after the store has deleted the record, so a refused request leaves the pictures in place.
Answer deleted(Context& c, Outcome outcome, const std::vector<std::string>& uploads)
{
    if (outcome == Outcome::NotFound) {
        return Answer::refused(kNotFound, "no such item");
    }
    if (outcome == Outcome::NotAuthor) {
        return Answer::refused(kNotAuthor, "only the author deletes it");
    }
    removeUploads(c, uploads);
    return Answer::ok();
}

Answer deleteDiscussion(Context& c)
{
    int64_t discussion = 0;
    if (auto bad = id(c.in, "qna_id", &discussion)) {
        return *bad;
    }
    std::vector<std::string> uploads;
    // deleted() takes the list by reference and so sees the names the store call fills in. Taken
    // by value, the list might be copied while still empty, as the order in which arguments are
    // evaluated is not fixed.
    return deleted(c, c.store.deleteDiscussion(discussion, c.member, &uploads), uploads);
}

Answer liked(Outcome outcome, bool up)
{
    if (outcome == Outcome::NotFound) {
        return Answer::refused(kNotFound, "no such item");
    }
    Answer answer = Answer::ok();
    answer.body["action"] = up ? 1 : 2;
    return answer;
}

Answer likeDiscussion(Context& c)
{
    int64_t discussion = 0;
    bool up = true;
    if (auto bad = id(c.in, "qna_id", &discussion)) {
        return *bad;
    }
    if (auto bad = action(c.in, &up)) {
        return *bad;
    }
    return liked(c.store.likeDiscussion(discussion, up), up);
}

Json::Value replyJson(Context& c, const Post& post)
{
    Json::Value json;
    json["id"] = Json::Int64(post.id);
    json["content"] = post.content;
    json["create_time"] = Json::Int64(post.created / 1000);
    json["up"] = post.up;
    json["down"] = post.down;
    json["creator"] = creatorJson(c, post.author);
    json["images"] = imagesJson(c, post.uploads);
    return json;
}

Answer replyList(Context& c)
{
    int64_t discussion = 0;
    ListQuery query;
    if (auto bad = listed(c, "qna_id", &discussion, &query)) {
        return *bad;
    }
    return listAnswer(c.store.replies(discussion, query), query, "replies", false,
                      [&c](const Post& post) { return replyJson(c, post); });
}

// Unlike a new discussion, the owner is not looked up first: addReply reports a missing
// discussion, by which time the pictures are already stored and have to be removed again.
Answer createReply(Context& c)
{
    Post post;
    if (auto bad = id(c.in, "qna_id", &post.owner)) {
        return *bad;
    }
    if (auto bad = text(c.in, "content", kMaxContentBytes, &post.content, true)) {
        return *bad;
    }
    if (post.content.empty() && c.in.pictures.empty()) {
        return Answer::bad("neither text nor pictures");
    }
    if (auto bad = text(c.in, "post_key", kMaxNameBytes, &post.key, true)) {
        return *bad;
    }
    if (auto bad = storeImages(c, &post.uploads)) {
        return *bad;
    }
    post.author = c.member;
    post.created = c.service.now();
    int64_t reply = 0;
    Outcome outcome = Outcome::NotFound;
    try {
        outcome = c.store.addReply(post, &reply);
    } catch (...) {
        removeUploads(c, post.uploads);
        throw;
    }
    // Two cases leave the files without a record: the discussion is missing, or the outcome is Ok
    // with id 0. The second still answers with success below.
    if (outcome != Outcome::Ok || reply == 0) {
        removeUploads(c, post.uploads);
    }
    if (outcome != Outcome::Ok) {
        return Answer::refused(kNotFound, "no such discussion");
    }
    return Answer::ok();
}

Answer likeReply(Context& c)
{
    int64_t reply = 0;
    bool up = true;
    if (auto bad = id(c.in, "reply_id", &reply)) {
        return *bad;
    }
    if (auto bad = action(c.in, &up)) {
        return *bad;
    }
    Answer answer = liked(c.store.likeReply(reply, up), up);
    // The reply carries the id only on success; a refusal from liked() goes out unchanged.
    if (answer.body["error_code"].asInt() == 0) {
        answer.body["reply_id"] = Json::Int64(reply);
    }
    return answer;
}

Answer deleteReply(Context& c)
{
    int64_t reply = 0;
    if (auto bad = id(c.in, "reply_id", &reply)) {
        return *bad;
    }
    std::vector<std::string> uploads;
    Answer answer = deleted(c, c.store.deleteReply(reply, c.member, &uploads), uploads);
    if (answer.body["error_code"].asInt() == 0) {
        answer.body["reply_id"] = Json::Int64(reply);
    }
    return answer;
}

Answer pictureList(Context& c)
{
    int64_t game = 0;
    ListQuery query;
    if (auto bad = listed(c, "game_id", &game, &query)) {
        return *bad;
    }
    // A picture entry holds one upload, so its address is sent as a plain "url" and not as the
    // "images" array that discussions and replies use.
    return listAnswer(c.store.pictures(game, query), query, "images", true, [&c](const Post& post) {
        Json::Value json;
        json["up"] = post.up;
        json["down"] = post.down;
        json["url"] = c.service.staticUrl(post.uploads.empty() ? std::string() : post.uploads.front());
        json["description"] = post.content;
        json["creator"] = creatorJson(c, post.author);
        json["ctime"] = Json::Int64(post.created / 1000);
        json["id"] = Json::Int64(post.id);
        return json;
    });
}

Answer createPicture(Context& c)
{
    int64_t game = 0;
    Post post;
    std::string platform;
    if (auto bad = existingGame(c, &game)) {
        return *bad;
    }
    if (auto bad = text(c.in, "description", kMaxContentBytes, &post.content, true)) {
        return *bad;
    }
    if (auto bad = text(c.in, "platform", kMaxNameBytes, &platform, true)) {
        return *bad;
    }
    // Checked before anything is stored: exactly one part, and under that name. The pictureList
    // entry reads only the first upload, so a second would never be shown.
    if (c.in.pictures.size() != 1 || c.in.picture("images0") == nullptr) {
        return Answer::bad("one picture is needed, as the part \"images0\"");
    }
    if (auto bad = text(c.in, "post_key", kMaxNameBytes, &post.key, true)) {
        return *bad;
    }
    if (auto bad = storeImages(c, &post.uploads)) {
        return *bad;
    }
    post.owner = game;
    post.author = c.member;
    post.created = c.service.now();
    int64_t stored = 0;
    try {
        stored = c.store.addPicture(post, platform);
    } catch (...) {
        removeUploads(c, post.uploads);
        throw;
    }
    // As with discussions, id 0 means no new record refers to the file, so it is removed while the
    // member still joins the game and gets a success.
    if (stored == 0) {
        removeUploads(c, post.uploads);
    }
    c.store.join(c.member, game, post.created);
    return Answer::ok();
}

Answer likePicture(Context& c)
{
    int64_t picture = 0;
    bool up = true;
    if (auto bad = id(c.in, "album_id", &picture)) {
        return *bad;
    }
    if (auto bad = action(c.in, &up)) {
        return *bad;
    }
    return liked(c.store.likePicture(picture, up), up);
}

Answer playerList(Context& c)
{
    int64_t game = 0;
    ListQuery query;
    if (auto bad = listed(c, "game_id", &game, &query)) {
        return *bad;
    }
    return listAnswer(c.store.players(game, query), query, "users", true,
                      [&c](const Member& m) { return memberJson(c, m, false); });
}

Answer gameList(Context& c)
{
    int64_t member = 0;
    ListQuery query;
    if (auto bad = listed(c, "user_id", &member, &query)) {
        return *bad;
    }
    // Uses only the offset and limit of the query, not its snapshot, and builds the reply by hand:
    // it has neither "total" nor "time", unlike those of listAnswer.
    const Page<Game> page = c.store.joinedGames(member, query.offset, query.limit);
    Answer answer = Answer::ok();
    answer.body["game"] = Json::Value(Json::arrayValue);
    for (const Game& game : page.items) {
        Json::Value json;
        json["icon_url"] = c.service.staticUrl(game.icon);
        json["download_url"]["iphone"] = game.iphoneLink;
        json["download_url"]["ipad"] = game.ipadLink;
        answer.body["game"].append(json);
    }
    return answer;
}

Answer report(Context& c)
{
    int64_t type = 0, item = 0;
    std::string content;
    // Types other than 5 and 6 are refused before the store is asked for the item.
    if (auto bad = number(c.in, "type", 5, 6, &type)) {
        return *bad;
    }
    if (auto bad = id(c.in, "type_id", &item)) {
        return *bad;
    }
    if (auto bad = text(c.in, "content", kMaxContentBytes, &content, true)) {
        return *bad;
    }
    if (c.store.addReport(c.member, static_cast<int>(type), item, content, c.service.now()) != Outcome::Ok) {
        return Answer::refused(kNotFound, "no such item");
    }
    return Answer::ok();
}

using community_protocol::CallId;

// The handler of each path; a list's variant is served by its list's handler.
struct HandlerEntry {
    CallId call;
    Handler handler;
};

// A call missing from this table gets no route, so dispatch answers its path with 404. A new
// handler has to be entered here to be reached.
const HandlerEntry kHandlers[] = {
    {CallId::Register, registerMember},
    {CallId::Login, login},
    {CallId::SnsLogin, snsLogin},
    {CallId::GetPwd, retrievePassword},
    {CallId::PostProfile, updateProfile},
    {CallId::DiscussionList, discussionList},
    {CallId::SearchDiscussionList, discussionSearch},
    {CallId::CreateDiscussion, createDiscussion},
    {CallId::DelDisscussion, deleteDiscussion},
    {CallId::LikeDisscussion, likeDiscussion},
    {CallId::ReplyList, replyList},
    {CallId::CreateReply, createReply},
    {CallId::LikeReply, likeReply},
    {CallId::DeleteReply, deleteReply},
    {CallId::GamePicList, pictureList},
    {CallId::GamePicCreate, createPicture},
    {CallId::GamePicLike, likePicture},
    {CallId::GamePlayerList, playerList},
    {CallId::GameList, gameList},
    {CallId::Report, report},
};

// What dispatch needs to know about a path before it runs the handler; all but the handler comes
// from the protocol's description of the call.
struct Route {
    std::string path;  // "/2/..."
    const char* method;
    bool needsToken;
    Handler handler;
};

Handler handlerOf(CallId call)
{
    for (const HandlerEntry& entry : kHandlers) {
        if (entry.call == call) {
            return entry.handler;
        }
    }
    return nullptr;
}

// One route per path of the protocol's calls (a variant's path is its list's).
const std::vector<Route>& routes()
{
    static const std::vector<Route> all = [] {
        std::vector<Route> built;
        for (const community_protocol::Call& call : community_protocol::calls()) {
            const Handler handler = handlerOf(call.id);
            // Calls with a flag and calls without a handler get no route of their own.
            if (*call.flag == '\0' && handler != nullptr) {
                built.push_back({community_protocol::urlPath(call), community_protocol::methodName(call.method),
                                 community_protocol::needsToken(call), handler});
            }
        }
        return built;
    }();
    return all;
}

}  // namespace

// A check for debug builds: a handler that asks for a parameter unknown to the protocol stops the
// program at once. It is enough that one of the calls sharing the path knows the name. Until
// dispatch has filled `calls`, nothing is checked, and with NDEBUG the function does nothing.
void CommunityService::Input::expect(const std::string& name) const
{
#ifndef NDEBUG
    for (const community_protocol::Call* call : calls) {
        if (community_protocol::findParam(*call, name) != nullptr) {
            return;
        }
    }
    if (!calls.empty()) {
        std::fprintf(stderr, "community-server: \"%s\" is no parameter of %s\n", name.c_str(), calls.front()->key);
        std::abort();
    }
#else
    (void)name;
#endif
}

// Built once, on first use, from the same routes that dispatch searches, so the two cannot
// disagree. The returned reference stays valid for the rest of the program.
const std::vector<std::string>& CommunityService::callPaths()
{
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> all;
        for (const Route& route : routes()) {
            all.push_back(route.path);
        }
        return all;
    }();
    return paths;
}

// The checks run from cheap to costly: path, method, reading the input, then the token. A handler
// therefore runs only with parsed input and, where its route needs a token, with a known member.
Answer CommunityService::dispatch(const testsupport::RecordedRequest& request, Input& input)
{
    const Route* route = nullptr;
    for (const Route& candidate : routes()) {
        if (request.path == candidate.path) {
            route = &candidate;
        }
    }
    if (route == nullptr) {
        return Answer::error(404, kNoSuchCall, "no such call");
    }
    if (request.method != route->method) {
        return Answer::error(405, kWrongMethod, std::string("this call takes ") + route->method);
    }
    if (auto bad = readInput(request, &input)) {
        return *bad;
    }
    // callsAtPath takes the path without the API prefix. Set before the token and the handler's
    // parameters are read, so that expect() can check those names.
    input.calls = community_protocol::callsAtPath(route->path.substr(std::strlen(community_protocol::kApiPrefix)));
    Context c{m_store, *this, input};
    if (route->needsToken) {
        const std::optional<int64_t> member =
            input.has("token") ? m_store.tokenMember(sha256Hex(input.get("token"))) : std::nullopt;
        if (!member) {
            return Answer::refused(kTokenRefused, "please sign in again");
        }
        c.member = *member;
    }
    return route->handler(c);
}

}  // namespace community
