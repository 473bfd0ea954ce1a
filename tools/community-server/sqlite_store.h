#pragma once
// The community's store in one SQLite database: schema versioned by "PRAGMA user_version",
// write-ahead log, prepared statements kept for the connection's life, one transaction per
// change. One connection, used by one request at a time.
#include <map>
#include <memory>
#include <mutex>
#include <string>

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
    explicit SqliteStore(sqlite3* db);
    bool migrate(std::string* error);
    Statement& prepare(const char* sql);
    void exec(const char* sql);
    // Inside a change's transaction: false when the author already posted under the key.
    bool claimKey(const char* kind, const Post& post);
    std::optional<Member> memberLocked(int64_t id);
    std::vector<std::string> attachments(const char* column, int64_t id);
    void attach(const char* column, int64_t id, const std::vector<std::string>& uploads);
    Outcome like(const char* table, int64_t id, bool up);
    // The count and one page of posts of an owner (and keyword); `extra` reads column 7 on.
    Page<Post> listPosts(const char* countSql, const char* listSql, int64_t owner, const std::string* keyword,
                         const ListQuery& query, void (*extra)(Post& post, const Statement& row));

    sqlite3* m_db;
    std::recursive_mutex m_mutex;
    std::map<const char*, std::unique_ptr<Statement>> m_statements;  // by the text's address
};

}  // namespace community
