#pragma once
// The community's store in one SQLite database: schema versioned by "PRAGMA user_version",
// write-ahead log, prepared statements kept for each connection's life, one transaction per
// change. Changes go through one writing connection, one at a time; reads run side by side,
// each on a reading connection of its own (taken from a pool, one per thread reading at once)
// in a read transaction. A database in memory has the writing connection alone.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "community-server/store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace community {

class SqliteStore : public Store {
public:
    // A file, or ":memory:"; null with the reason when it cannot be opened or is of a newer schema.
    static std::unique_ptr<SqliteStore> open(const std::string& path, std::string* error);
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    static constexpr int kSchemaVersion = 3;

    bool isEmpty() override;
    int64_t stamp(int64_t now) override;
    int64_t snapshot() override;
    Outcome addMember(const NewMember& member, int64_t* id) override;
    std::optional<Member> member(int64_t id) override;
    std::optional<std::pair<int64_t, std::string>> credentials(const std::string& email) override;
    std::optional<int64_t> memberOnNetwork(Network network, const std::string& networkId) override;
    Outcome updateMember(int64_t id, const ProfileChange& change) override;
    void addToken(const std::string& tokenHash, int64_t member, int64_t created) override;
    std::optional<int64_t> tokenMember(const std::string& tokenHash) override;
    void addGame(const Game& game) override;
    bool hasGame(int64_t id) override;
    void join(int64_t member, int64_t game, int64_t when) override;
    Page<Member> players(int64_t game, const ListQuery& query) override;
    Page<Game> joinedGames(int64_t member, int offset, int limit) override;
    int64_t addDiscussion(const Post& post) override;
    Page<Post> discussions(int64_t game, const std::string& keyword, const ListQuery& query) override;
    Outcome deleteDiscussion(int64_t id, int64_t member, std::vector<std::string>* uploads) override;
    Outcome likeDiscussion(int64_t id, bool up) override;
    Outcome addReply(const Post& post, int64_t* id) override;
    Page<Post> replies(int64_t discussion, const ListQuery& query) override;
    Outcome deleteReply(int64_t id, int64_t member, std::vector<std::string>* uploads) override;
    Outcome likeReply(int64_t id, bool up) override;
    int64_t addPicture(const Post& post, const std::string& platform) override;
    Page<Post> pictures(int64_t game, const ListQuery& query) override;
    Outcome likePicture(int64_t id, bool up) override;
    Outcome addReport(int64_t member, int type, int64_t typeId, const std::string& content, int64_t when) override;
    int64_t reportCount(int type, int64_t typeId) override;

    class Statement;

private:
    struct Connection;
    class Writing;
    class Reading;

    SqliteStore(std::unique_ptr<Connection> writer, std::string path);
    bool migrate(std::string* error);
    // A reading connection from the pool or a new one; null when none can be opened (then the
    // writing connection reads).
    std::unique_ptr<Connection> takeReader();
    void giveBack(std::unique_ptr<Connection> reader);
    // Inside a change's transaction: the next stamp, not earlier than `now`, stored.
    static int64_t stampIn(Connection& c, int64_t now);
    // Inside a change's transaction: false when the author already posted under the key.
    static bool claimKey(Connection& c, const char* kind, const Post& post);
    static std::optional<Member> memberOn(Connection& c, int64_t id);
    static std::vector<std::string> attachments(Connection& c, const char* column, int64_t id);
    static void attach(Connection& c, const char* column, int64_t id, const std::vector<std::string>& uploads);
    Outcome like(const char* table, int64_t id, bool up);
    // The count and one page of posts of an owner (and keyword); `extra` reads column 7 on.
    static Page<Post> listPosts(Connection& c, const char* countSql, const char* listSql, int64_t owner,
                                const std::string* keyword, const ListQuery& query,
                                void (*extra)(Post& post, const Statement& row));

    std::unique_ptr<Connection> m_writer;
    std::recursive_mutex m_writeMutex;
    std::string m_path;  // where reading connections open; empty: none (in memory)
    std::mutex m_readersMutex;
    std::vector<std::unique_ptr<Connection>> m_readers;  // idle
};

}  // namespace community
