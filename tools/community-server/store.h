#pragma once
// The community's storage behind one interface: members and their sign-in tokens, games,
// discussions with replies, pictures and reports. The request handlers keep nothing between
// requests; everything lives here. Times are milliseconds since 1970 handed out by stamp(): an
// item a list shows (a discussion, reply or picture, a member joining a game) is stored under a
// stamp taken in the same transaction, its `created` (or `when`) the earliest time it may have,
// so a snapshot never counts an item that is not stored yet.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace community {

// The social networks an account can be bound to, by their wire names.
enum class Network { Sina, Tencent, Qq };
const char* networkName(Network network);  // "sina", "tencent", "qq"
std::optional<Network> networkNamed(const std::string& name);

struct Member {
    int64_t id = 0;
    std::string email;  // empty for an account made by a network sign-in
    std::string nickname;
    int sex = 0;
    std::string city;
    std::string head;                     // upload name of the avatar, or empty
    std::string sinaId, tencentId, qqId;  // empty: not bound
    int discussionCount = 0;
    int pictureCount = 0;
    int64_t created = 0;

    const std::string& networkId(Network network) const;
    std::string& networkId(Network network);
};

struct NewMember {
    std::string email;     // empty: none
    std::string password;  // the stored hash, empty: none
    std::string nickname;
    int sex = 0;
    std::string city;
    std::string head;
    std::optional<Network> network;  // bound at creation
    std::string networkId;
    int64_t created = 0;
};

// A change of profile: only the fields set change.
struct ProfileChange {
    std::optional<std::string> nickname;
    std::optional<int> sex;
    std::optional<std::string> head;
    std::vector<std::pair<Network, std::string>> bindings;
};

struct Game {
    int64_t id = 0;
    std::string name;
    std::string icon;  // upload name
    std::string iphoneLink, ipadLink;
};

struct Post {
    int64_t id = 0;
    int64_t owner = 0;  // the game of a discussion or picture, the discussion of a reply
    int64_t author = 0;
    std::string content;               // the description of a picture
    std::vector<std::string> uploads;  // attached pictures; the picture itself for a picture
    int up = 0, down = 0;
    int replyCount = 0;  // discussions
    int64_t created = 0;
    // The poster's own id of the post ("post_key"), empty: none. A second post of the same kind
    // by the same member under a key already used is not stored.
    std::string key;
};

// One page of a list over the snapshot of items created at or before `snapshot`.
struct ListQuery {
    int64_t snapshot = 0;
    int offset = 0;
    int limit = 12;
    bool byActivity = false;  // by reply count, likes or discussions posted; else newest first
};

template <typename T>
struct Page {
    std::vector<T> items;
    int64_t total = 0;
};

enum class Outcome { Ok, Taken, NotFound, NotAuthor };

class Store {
public:
    virtual ~Store() = default;

    // Nothing stored yet (seed data goes only into an empty store).
    virtual bool isEmpty() = 0;
    // A time later than every time handed out before, and not earlier than `now`.
    virtual int64_t stamp(int64_t now) = 0;
    // A list's snapshot time (not 0): every item stored so far was stamped at or before it,
    // every item stored later is stamped after it. Reads only.
    virtual int64_t snapshot() = 0;

    // Taken when the e-mail or the network id belongs to another member.
    virtual Outcome addMember(const NewMember& member, int64_t* id) = 0;
    virtual std::optional<Member> member(int64_t id) = 0;
    // The member of that e-mail (any case) and the stored password hash.
    virtual std::optional<std::pair<int64_t, std::string>> credentials(const std::string& email) = 0;
    virtual std::optional<int64_t> memberOnNetwork(Network network, const std::string& networkId) = 0;
    // Taken when a network id is bound to another member; then nothing changes.
    virtual Outcome updateMember(int64_t id, const ProfileChange& change) = 0;

    virtual void addToken(const std::string& tokenHash, int64_t member, int64_t created) = 0;
    virtual std::optional<int64_t> tokenMember(const std::string& tokenHash) = 0;

    virtual void addGame(const Game& game) = 0;
    virtual bool hasGame(int64_t id) = 0;
    // Joining twice keeps the first time (and takes no stamp).
    virtual void join(int64_t member, int64_t game, int64_t when) = 0;
    virtual Page<Member> players(int64_t game, const ListQuery& query) = 0;
    virtual Page<Game> joinedGames(int64_t member, int offset, int limit) = 0;

    // The new id; 0 when the author's key was used before (nothing stored).
    virtual int64_t addDiscussion(const Post& post) = 0;
    // keyword: a case-insensitive substring of the content; empty: all.
    virtual Page<Post> discussions(int64_t game, const std::string& keyword, const ListQuery& query) = 0;
    // The uploads of the discussion and its replies go into `uploads`.
    virtual Outcome deleteDiscussion(int64_t id, int64_t member, std::vector<std::string>* uploads) = 0;
    virtual Outcome likeDiscussion(int64_t id, bool up) = 0;

    // NotFound when the discussion is gone; id 0 when the author's key was used before.
    virtual Outcome addReply(const Post& post, int64_t* id) = 0;
    virtual Page<Post> replies(int64_t discussion, const ListQuery& query) = 0;
    virtual Outcome deleteReply(int64_t id, int64_t member, std::vector<std::string>* uploads) = 0;
    virtual Outcome likeReply(int64_t id, bool up) = 0;

    // The new id; 0 when the author's key was used before.
    virtual int64_t addPicture(const Post& post, const std::string& platform) = 0;
    virtual Page<Post> pictures(int64_t game, const ListQuery& query) = 0;
    virtual Outcome likePicture(int64_t id, bool up) = 0;

    // type 5: a discussion, 6: a picture; NotFound when it does not exist. A member's report of
    // an item counts once: a repeat is Ok and stores nothing.
    virtual Outcome addReport(int64_t member, int type, int64_t typeId, const std::string& content, int64_t when) = 0;
    // The reports stored for the item.
    virtual int64_t reportCount(int type, int64_t typeId) = 0;
};

}  // namespace community
