/*
 * Keeps the community's members, sign-in tokens, games, posts and reports in one SQLite database.
 * A change takes the single writing connection under a mutex, opens a transaction, draws a time
 * stamp from the clock row if the item is listed by time, and commits last; leaving early by
 * return or exception rolls everything back. A read borrows a pooled connection inside a read
 * transaction, or waits for the writing connection when no pool is possible. Lists filter by a
 * snapshot stamp, so items added later don't shift the pages. Database failures come out as
 * exceptions, expected refusals as Outcome values.
 */
#include "community-server/sqlite_store.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace community {

namespace {

// Raised on a database failure; the service answers it with a server error.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An attachment row belongs to a discussion or a reply, the other column staying NULL. E-mail and
// network ids are UNIQUE but nullable, because SQLite lets any number of rows hold NULL there
// while a second '' would clash. The game columns of discussions and pictures have no foreign key,
// so the database accepts any id in them. The clock table is held to one row by its CHECK.
const char* kSchema = R"sql(
CREATE TABLE members(
  id INTEGER PRIMARY KEY,
  email TEXT UNIQUE COLLATE NOCASE,
  password TEXT NOT NULL DEFAULT '',
  nickname TEXT NOT NULL DEFAULT '',
  sex INTEGER NOT NULL DEFAULT 0,
  city TEXT NOT NULL DEFAULT '',
  head TEXT NOT NULL DEFAULT '',
  sina_id TEXT UNIQUE,
  tencent_id TEXT UNIQUE,
  qq_id TEXT UNIQUE,
  created INTEGER NOT NULL);
CREATE TABLE tokens(
  hash TEXT PRIMARY KEY,
  member INTEGER NOT NULL REFERENCES members(id) ON DELETE CASCADE,
  created INTEGER NOT NULL);
CREATE TABLE games(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  icon TEXT NOT NULL,
  iphone TEXT NOT NULL,
  ipad TEXT NOT NULL);
CREATE TABLE joined(
  member INTEGER NOT NULL REFERENCES members(id) ON DELETE CASCADE,
  game INTEGER NOT NULL REFERENCES games(id) ON DELETE CASCADE,
  created INTEGER NOT NULL,
  PRIMARY KEY(member, game));
CREATE INDEX joined_game ON joined(game, created);
CREATE TABLE discussions(
  id INTEGER PRIMARY KEY,
  game INTEGER NOT NULL,
  member INTEGER NOT NULL REFERENCES members(id) ON DELETE CASCADE,
  content TEXT NOT NULL,
  up INTEGER NOT NULL DEFAULT 0,
  down INTEGER NOT NULL DEFAULT 0,
  created INTEGER NOT NULL);
CREATE INDEX discussions_game ON discussions(game, created);
CREATE INDEX discussions_member ON discussions(member);
CREATE TABLE replies(
  id INTEGER PRIMARY KEY,
  discussion INTEGER NOT NULL REFERENCES discussions(id) ON DELETE CASCADE,
  member INTEGER NOT NULL REFERENCES members(id) ON DELETE CASCADE,
  content TEXT NOT NULL,
  up INTEGER NOT NULL DEFAULT 0,
  down INTEGER NOT NULL DEFAULT 0,
  created INTEGER NOT NULL);
CREATE INDEX replies_discussion ON replies(discussion, created);
CREATE TABLE pictures(
  id INTEGER PRIMARY KEY,
  game INTEGER NOT NULL,
  member INTEGER NOT NULL REFERENCES members(id) ON DELETE CASCADE,
  description TEXT NOT NULL,
  platform TEXT NOT NULL,
  upload TEXT NOT NULL,
  up INTEGER NOT NULL DEFAULT 0,
  down INTEGER NOT NULL DEFAULT 0,
  created INTEGER NOT NULL);
CREATE INDEX pictures_game ON pictures(game, created);
CREATE INDEX pictures_member ON pictures(member);
CREATE TABLE attachments(
  discussion INTEGER REFERENCES discussions(id) ON DELETE CASCADE,
  reply INTEGER REFERENCES replies(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  upload TEXT NOT NULL);
CREATE INDEX attachments_discussion ON attachments(discussion);
CREATE INDEX attachments_reply ON attachments(reply);
CREATE TABLE reports(
  id INTEGER PRIMARY KEY,
  member INTEGER NOT NULL,
  type INTEGER NOT NULL,
  type_id INTEGER NOT NULL,
  content TEXT NOT NULL,
  created INTEGER NOT NULL);
CREATE TABLE clock(id INTEGER PRIMARY KEY CHECK (id = 1), last INTEGER NOT NULL);
INSERT INTO clock VALUES (1, 0);
)sql";

// Version 2: the keys posters give their posts, so a post sent again is stored once.
const char* kSchema2 = R"sql(
CREATE TABLE post_keys(
  member INTEGER NOT NULL REFERENCES members(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  key TEXT NOT NULL,
  PRIMARY KEY(member, kind, key));
)sql";

// Version 3: reports are looked up by member and item, so a member's repeat is stored once.
const char* kSchema3 = R"sql(
CREATE INDEX IF NOT EXISTS reports_item ON reports(type, type_id, member);
)sql";

// The member's columns, as member rows are read (readMember).
#define MEMBER_COLUMNS                                                                          \
    "m.id, coalesce(m.email, ''), m.nickname, m.sex, m.city, m.head, coalesce(m.sina_id, ''), " \
    "coalesce(m.tencent_id, ''), coalesce(m.qq_id, ''), "                                       \
    "(SELECT count(*) FROM discussions d WHERE d.member = m.id), "                              \
    "(SELECT count(*) FROM pictures p WHERE p.member = m.id), m.created"

}  // namespace

// Owns one prepared statement and numbers its parameters by itself: successive bind calls fill the
// first, second, third placeholder and so on. The calls must therefore follow the order of the
// question marks in the SQL, and a new use must begin with reset().
class SqliteStore::Statement {
public:
    Statement(sqlite3* db, const char* sql) : m_db(db)
    {
        // The persistent flag tells SQLite that the statement will be kept and run many times; -1
        // means the text is read up to its terminating NUL.
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr) != SQLITE_OK) {
            throw StoreError(std::string("prepare: ") + sqlite3_errmsg(db));
        }
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Both steps are needed: sqlite3_reset ends the previous run but keeps the bound values, and a
    // parameter left unbound in the next run would silently reuse the old one.
    Statement& reset()
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        m_index = 0;
        return *this;
    }
    // Narrower integers such as limits, offsets and counters are widened to this overload.
    Statement& bind(int64_t value)
    {
        sqlite3_bind_int64(m_stmt, ++m_index, value);
        return *this;
    }
    Statement& bind(const std::string& value)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once. Callers pass temporaries, such as
        // the conditional strings in addMember, which are gone before step() runs.
        sqlite3_bind_text(m_stmt, ++m_index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // Text, or NULL when empty.
    Statement& bindOrNull(const std::string& value)
    {
        // Used for the UNIQUE columns: stored as '', the second member without an e-mail or
        // network id would be refused as a duplicate.
        if (value.empty()) {
            sqlite3_bind_null(m_stmt, ++m_index);
            return *this;
        }
        // bind() advances the parameter number itself, so it must not be advanced here too.
        return bind(value);
    }
    // True with a row, false when done; a constraint violation sets `constraint` when asked.
    bool step(bool* constraint = nullptr)
    {
        // Insertions, updates and deletions do their whole work in this one call; a query needs
        // one call per row until false comes back.
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) {
            return true;
        }
        if (rc == SQLITE_DONE) {
            return false;
        }
        // The low byte of an extended result code is its primary code: a UNIQUE violation, 2067,
        // gives 2067 & 0xff = 19, which is SQLITE_CONSTRAINT. Without a `constraint` pointer a
        // violation is thrown like other failures.
        if (constraint != nullptr && (rc & 0xff) == SQLITE_CONSTRAINT) {
            *constraint = true;
            sqlite3_reset(m_stmt);
            return false;
        }
        // The message is copied before the reset, since the text belongs to the connection and
        // later calls on it may overwrite it.
        const std::string message = sqlite3_errmsg(m_db);
        sqlite3_reset(m_stmt);
        throw StoreError("step: " + message);
    }
    // For statements whose rows don't matter; a constraint violation throws here, so callers that
    // expect one use step(&flag) instead.
    void run() { step(); }
    int64_t integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    std::string text(int column) const
    {
        // The text must be fetched before its byte count: sqlite3_column_text may convert the
        // value, and the count has to describe the converted form. NULL reads as an empty string,
        // and the explicit length keeps embedded NUL bytes.
        const unsigned char* value = sqlite3_column_text(m_stmt, column);
        return value == nullptr ? std::string()
                                : std::string(reinterpret_cast<const char*>(value),
                                              static_cast<size_t>(sqlite3_column_bytes(m_stmt, column)));
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
    // The number of the last bound parameter. SQLite counts from 1, hence 0 at the start and the
    // increment before each bind.
    int m_index = 0;
};

namespace {

// BEGIN IMMEDIATE ... COMMIT; rolled back when left without commit().
class Transaction {
public:
    // IMMEDIATE takes SQLite's write lock up front, so waiting for another process happens here
    // and not halfway through the change. SQLite refuses a BEGIN inside a transaction, so these
    // objects can't be nested on one connection.
    explicit Transaction(sqlite3* db) : m_db(db) { exec("BEGIN IMMEDIATE"); }
    // Methods declare the Transaction after their Writing, so it is destroyed first and the
    // rollback still runs under the write mutex. The result is ignored because a destructor must
    // not throw.
    ~Transaction()
    {
        if (!m_done) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit()
    {
        // m_done is set only after COMMIT succeeded; if it throws, the destructor still rolls
        // back.
        exec("COMMIT");
        m_done = true;
    }

private:
    void exec(const char* sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            throw StoreError(std::string(sql) + ": " + sqlite3_errmsg(m_db));
        }
    }
    sqlite3* m_db;
    bool m_done = false;
};

// Resets every statement of the connection left mid-way, so that no read stays open between
// calls.
void resetStatements(sqlite3* db)
{
    for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s != nullptr; s = sqlite3_next_stmt(db, s)) {
        // A statement is busy when it returned a row and was neither run to the end nor reset.
        // Lookups that stop at their first row, such as memberOn or hasGame, leave theirs in that
        // state.
        if (sqlite3_stmt_busy(s)) {
            sqlite3_reset(s);
        }
    }
}

// `first` is the column where the member's data begins. The offsets 0 to 11 follow the order of
// MEMBER_COLUMNS, so a column added or moved there must be added or moved here too.
Member readMember(const SqliteStore::Statement& row, int first)
{
    Member m;
    m.id = row.integer(first);
    m.email = row.text(first + 1);
    m.nickname = row.text(first + 2);
    m.sex = static_cast<int>(row.integer(first + 3));
    m.city = row.text(first + 4);
    m.head = row.text(first + 5);
    m.sinaId = row.text(first + 6);
    m.tencentId = row.text(first + 7);
    m.qqId = row.text(first + 8);
    m.discussionCount = static_cast<int>(row.integer(first + 9));
    m.pictureCount = static_cast<int>(row.integer(first + 10));
    m.created = row.integer(first + 11);
    return m;
}

// NotFound, NotAuthor or Ok for the author query of an item.
Outcome authorship(SqliteStore::Statement& author, int64_t id, int64_t member)
{
    // No row means the item does not exist. The statement must come fresh from prepare(), so that
    // the id lands in its first parameter.
    if (!author.bind(id).step()) {
        return Outcome::NotFound;
    }
    return author.integer(0) == member ? Outcome::Ok : Outcome::NotAuthor;
}

// A post row: id, owner, member, content, up, down, created (then what the query adds).
Post readPost(const SqliteStore::Statement& row)
{
    // The same seven columns serve discussions, replies and pictures: owner is the game for
    // discussions and pictures and the discussion for replies, and content takes a picture's
    // description. Column 7, where a query has one, is left to the caller.
    Post post;
    post.id = row.integer(0);
    post.owner = row.integer(1);
    post.author = row.integer(2);
    post.content = row.text(3);
    post.up = static_cast<int>(row.integer(4));
    post.down = static_cast<int>(row.integer(5));
    post.created = row.integer(6);
    return post;
}

}  // namespace

// One database connection and the statements prepared on it.
struct SqliteStore::Connection {
    sqlite3* db = nullptr;
    // Only the pointer is compared, not the text, so keys must be string literals or other text
    // that outlives the connection. A buffer built at run time could reuse an address and fetch
    // the statement of a different query.
    std::map<const char*, std::unique_ptr<Statement>> statements;  // by the text's address

    explicit Connection(sqlite3* handle) : db(handle) {}
    ~Connection()
    {
        // Statements must be finalized before the close, because sqlite3_close refuses to close a
        // connection that still has some.
        statements.clear();
        sqlite3_close(db);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Statement& prepare(const char* sql)
    {
        // A lookup of new text inserts an empty slot first. If preparing then throws, the slot
        // stays empty and the next call tries again.
        std::unique_ptr<Statement>& statement = statements[sql];
        if (!statement) {
            statement.reset(new Statement(db, sql));
        }
        // Every call restarts the statement, so asking for the same text while still reading its
        // rows would lose them. Each distinct text can have one use in progress per connection.
        return statement->reset();
    }
    // A statement without rows ("BEGIN", "COMMIT") through its prepared form; false when it failed.
    bool run(const char* sql) noexcept
    {
        // Reading's destructor runs "COMMIT" through this, so a failure has to come back as a
        // value and not as an exception.
        try {
            prepare(sql).run();
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
    void exec(const char* sql)
    {
        char* message = nullptr;
        // sqlite3_exec runs all the statements in the text, which the schema scripts need. Its
        // message is allocated by SQLite, so it is copied and freed before the throw.
        if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            const std::string text = message != nullptr ? message : "failed";
            sqlite3_free(message);
            throw StoreError(text);
        }
    }
};

// A change's use of the writing connection: one at a time.
class SqliteStore::Writing {
public:
    // The mutex is recursive: a thread that already holds the writing connection may take it
    // again, where a plain mutex would block it forever. No transaction is opened here; each
    // change starts its own.
    explicit Writing(SqliteStore& store) : m_lock(store.m_writeMutex), m_connection(*store.m_writer) {}
    ~Writing() { resetStatements(m_connection.db); }
    Writing(const Writing&) = delete;
    Writing& operator=(const Writing&) = delete;
    Connection& operator*() { return m_connection; }
    Connection* operator->() { return &m_connection; }

private:
    // Declared before the connection and so released last, after the destructor's body has reset
    // the statements.
    std::lock_guard<std::recursive_mutex> m_lock;
    Connection& m_connection;
};

// A read's use of a reading connection, inside one read transaction so that its statements see
// one state of the database; without one, the writing connection's turn.
class SqliteStore::Reading {
public:
    // On the fallback path no read transaction is opened: holding the write mutex already keeps
    // this store's other changes out until the read is over.
    explicit Reading(SqliteStore& store) : m_store(store), m_reader(store.takeReader())
    {
        if (!m_reader) {
            m_writing.emplace(store);
            return;
        }
        // A plain BEGIN takes no lock yet; the state that the read sees is fixed by its first
        // query. A connection that cannot even begin is closed and the writing one takes over.
        if (!m_reader->run("BEGIN")) {
            m_reader.reset();
            m_writing.emplace(store);
        }
    }
    ~Reading()
    {
        if (!m_reader) {
            return;
        }
        // Unfinished queries are reset first, so that the COMMIT really ends the read and the
        // pooled connection does not hold on to an old state of the database.
        resetStatements(m_reader->db);
        if (m_reader->run("COMMIT")) {
            m_store.giveBack(std::move(m_reader));
        }  // else closed rather than kept in a doubtful state
    }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;
    Connection& operator*() { return m_reader ? *m_reader : **m_writing; }
    // Goes through operator*, so the choice between the two connections is made in one place.
    Connection* operator->() { return &**this; }

private:
    SqliteStore& m_store;
    // Either this or m_writing is set, never both once the constructor is done.
    std::unique_ptr<Connection> m_reader;
    std::optional<Writing> m_writing;
};

// These names are the ones networkNamed accepts, so the two directions can't drift apart.
const char* networkName(Network network)
{
    switch (network) {
    case Network::Sina: return "sina";
    case Network::Tencent: return "tencent";
    case Network::Qq: return "qq";
    }
    // Reached only for a value that is none of the enumerators.
    return "";
}

// The comparison is exact: "sina" is found, while "Sina" and an empty name give nullopt.
std::optional<Network> networkNamed(const std::string& name)
{
    for (Network network : {Network::Sina, Network::Tencent, Network::Qq}) {
        if (name == networkName(network)) {
            return network;
        }
    }
    return std::nullopt;
}

const std::string& Member::networkId(Network network) const
{
    return network == Network::Sina ? sinaId : network == Network::Tencent ? tencentId : qqId;
}

// The writable form, through which updateMember changes a binding in its copy of the member. A
// value other than Sina or Tencent lands on the qq id.
std::string& Member::networkId(Network network)
{
    return network == Network::Sina ? sinaId : network == Network::Tencent ? tencentId : qqId;
}

std::unique_ptr<SqliteStore> SqliteStore::open(const std::string& path, std::string* error)
{
    // Without memory statistics no allocation of the connections reading side by side takes
    // SQLite's one global lock (only before SQLite is first used; later it changes nothing).
    static std::once_flag configured;
    std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
    sqlite3* db = nullptr;
    // NOMUTEX turns off SQLite's own locking of the connection, so two threads must never use one
    // at once. Writing's mutex ensures that for the writer; a reader belongs to the one Reading
    // that took it.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        if (error != nullptr) {
            *error = "cannot open " + path + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory");
        }
        // SQLite usually hands out a handle even when opening fails, and it must be closed;
        // closing null does nothing. The message above is taken first because it lives in the
        // handle.
        sqlite3_close(db);
        return nullptr;
    }
    // Password and token digests live here: only the owner reads the file (the log and shared
    // memory files take its mode).
    const bool file = path != ":memory:" && !path.empty() && path.rfind("file:", 0) != 0;
    // The mode is set before migrate() turns on the write-ahead log, as the files created then
    // copy the database file's mode.
    if (file) {
        ::chmod(path.c_str(), 0600);
    }
    // An empty path means no reading connections. A second connection to ":memory:" would open
    // another, empty database instead of this one.
    std::unique_ptr<SqliteStore> store(new SqliteStore(std::make_unique<Connection>(db), file ? path : ""));
    try {
        // On false migrate() has already filled in the reason; on an exception it is filled in
        // below. Either way the store's destructor closes the connection.
        if (!store->migrate(error)) {
            return nullptr;
        }
    } catch (const std::exception& e) {
        if (error != nullptr) {
            *error = path + ": " + e.what();
        }
        return nullptr;
    }
    return store;
}

SqliteStore::SqliteStore(std::unique_ptr<Connection> writer, std::string path)
    : m_writer(std::move(writer)), m_path(std::move(path))
{
}

// The readers go first, so the writer is the store's last connection. When no other process has
// the database open, SQLite then folds the log back into the main file on that close.
SqliteStore::~SqliteStore()
{
    m_readers.clear();
    m_writer.reset();
}

bool SqliteStore::migrate(std::string* error)
{
    Connection& c = *m_writer;
    // A lock held by another connection is waited for up to 5 seconds before a call fails as busy.
    // The setting belongs to the connection, so takeReader repeats it for each reader.
    sqlite3_busy_timeout(c.db, 5000);
    // SQLite applies foreign keys per connection and ignores this setting inside a transaction, so
    // it comes before the migration. The deletions rely on it: without it, removing a discussion
    // would leave its replies and attachments behind.
    c.exec("PRAGMA foreign_keys = ON");
    {
        Statement journal(c.db, "PRAGMA journal_mode = WAL");
        // Readers beside the writer need the write-ahead log; without it the writer reads too.
        if (!journal.step() || journal.text(0) != "wal") {
            m_path.clear();
        }
    }
    // With the write-ahead log this skips the disk sync on most commits: a power cut may lose the
    // latest ones but does not corrupt the database.
    c.exec("PRAGMA synchronous = NORMAL");
    Statement version(c.db, "PRAGMA user_version");
    version.step();
    const int64_t current = version.integer(0);
    // A schema newer than this code knows is left untouched and refused.
    if (current > kSchemaVersion) {
        if (error != nullptr) {
            *error = "the database has schema version " + std::to_string(current) + ", newer than " +
                     std::to_string(kSchemaVersion);
        }
        return false;
    }
    if (current < kSchemaVersion) {
        // SQLite's table changes and user_version are both transactional, so a failure in any step
        // leaves the old schema with its old number and the next start begins again from there.
        Transaction transaction(c.db);
        if (current < 1) c.exec(kSchema);
        if (current < 2) c.exec(kSchema2);
        if (current < 3) c.exec(kSchema3);
        c.exec("PRAGMA user_version = 3");
        transaction.commit();
    }
    return true;
}

std::unique_ptr<SqliteStore::Connection> SqliteStore::takeReader()
{
    {
        std::lock_guard<std::mutex> lock(m_readersMutex);
        if (m_path.empty()) {
            return nullptr;
        }
        // An idle connection is reused with the statements it has already prepared. Taking it out
        // of the list makes the caller its only owner until giveBack.
        if (!m_readers.empty()) {
            std::unique_ptr<Connection> reader = std::move(m_readers.back());
            m_readers.pop_back();
            return reader;
        }
    }
    // A new one, opened outside the lock; it must reach the database's files now (out of
    // descriptors it cannot, and the writing connection reads instead).
    sqlite3* db = nullptr;
    // There is no CREATE flag, so a missing database file is a failure here and does not become a
    // new, empty database.
    if (sqlite3_open_v2(m_path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    auto reader = std::make_unique<Connection>(db);
    sqlite3_busy_timeout(db, 5000);
    // query_only makes any write through this connection fail. The SELECT is needed because SQLite
    // opens the file lazily: sqlite3_open_v2 can succeed where the first real access fails.
    if (sqlite3_exec(db, "PRAGMA query_only = 1; SELECT count(*) FROM clock", nullptr, nullptr, nullptr) != SQLITE_OK) {
        return nullptr;
    }
    return reader;
}

// The list has no upper limit; it grows with the number of reads that overlap.
void SqliteStore::giveBack(std::unique_ptr<Connection> reader)
{
    if (reader) {
        std::lock_guard<std::mutex> lock(m_readersMutex);
        m_readers.push_back(std::move(reader));
    }
}

// Only members and games are counted; rows in the other tables don't matter to the answer.
bool SqliteStore::isEmpty()
{
    Reading c(*this);
    Statement& s = c->prepare("SELECT (SELECT count(*) FROM members) + (SELECT count(*) FROM games)");
    s.step();
    return s.integer(0) == 0;
}

// Hands out strictly rising stamps, even when the wall clock stands still or goes back: with last
// = 1000, a now of 1000 or 990 gives 1001, and 1500 gives 1500. It must run inside the caller's
// transaction, so that the stamp and the item stored under it become visible together, or neither
// does.
int64_t SqliteStore::stampIn(Connection& c, int64_t now)
{
    Statement& read = c.prepare("SELECT last FROM clock WHERE id = 1");
    const int64_t last = read.step() ? read.integer(0) : 0;
    const int64_t next = now > last ? now : last + 1;
    c.prepare("UPDATE clock SET last = ? WHERE id = 1").bind(next).run();
    return next;
}

// Draws a stamp in a transaction of its own; code already inside one calls stampIn, since
// transactions don't nest.
int64_t SqliteStore::stamp(int64_t now)
{
    Writing c(*this);
    Transaction transaction(c->db);
    const int64_t next = stampIn(*c, now);
    transaction.commit();
    return next;
}

// A list passes this value back with each page and keeps only items with created <= snapshot. With
// snapshot 1000, a post stamped 1001 stays out of page two and pushes nothing from page one onto
// it.
int64_t SqliteStore::snapshot()
{
    // Items are stored under their stamp in one transaction: every stored one is at or before
    // the clock, every later one after it.
    Reading c(*this);
    Statement& read = c->prepare("SELECT last FROM clock WHERE id = 1");
    const int64_t last = read.step() ? read.integer(0) : 0;
    return std::max<int64_t>(last, 1);  // 0 would ask for a new snapshot
}

Outcome SqliteStore::addMember(const NewMember& member, int64_t* id)
{
    Writing c(*this);
    Transaction transaction(c->db);
    Statement& s = c->prepare(
        "INSERT INTO members(email, password, nickname, sex, city, head, sina_id, tencent_id, qq_id, created) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // The bind order follows the column list of the INSERT, so a column added there needs its bind
    // at the same place.
    s.bindOrNull(member.email).bind(member.password).bind(member.nickname).bind(member.sex).bind(member.city);
    s.bind(member.head);
    // The loop's order is that of the columns sina_id, tencent_id, qq_id, and at most one gets a
    // value: network Tencent with id "42" binds NULL, "42", NULL. An empty id leaves all three
    // NULL.
    for (Network network : {Network::Sina, Network::Tencent, Network::Qq}) {
        s.bindOrNull(member.network == network ? member.networkId : std::string());
    }
    s.bind(member.created);
    bool taken = false;
    s.step(&taken);
    // The e-mail or the network id belongs to another member; the result doesn't tell which.
    // Nothing is stored and *id stays as it was.
    if (taken) {
        return Outcome::Taken;
    }
    *id = sqlite3_last_insert_rowid(c->db);
    transaction.commit();
    return Outcome::Ok;
}

// Works on the caller's connection, so updateMember can read the row inside its own write
// transaction. Through member(), a separate reading connection would see only committed data.
std::optional<Member> SqliteStore::memberOn(Connection& c, int64_t id)
{
    Statement& s = c.prepare("SELECT " MEMBER_COLUMNS " FROM members m WHERE m.id = ?");
    s.bind(id);
    if (!s.step()) {
        return std::nullopt;
    }
    return readMember(s, 0);
}

std::optional<Member> SqliteStore::member(int64_t id)
{
    Reading c(*this);
    return memberOn(*c, id);
}

// The e-mail column's NOCASE collation makes this match, and the uniqueness, ignore the case of
// ASCII letters. Members stored without an e-mail hold NULL, which equals nothing, so an empty
// e-mail does not find them.
std::optional<std::pair<int64_t, std::string>> SqliteStore::credentials(const std::string& email)
{
    Reading c(*this);
    Statement& s = c->prepare("SELECT id, password FROM members WHERE email = ?");
    s.bind(email);
    if (!s.step()) {
        return std::nullopt;
    }
    return std::make_pair(s.integer(0), s.text(1));
}

std::optional<int64_t> SqliteStore::memberOnNetwork(Network network, const std::string& networkId)
{
    Reading c(*this);
    // A column name can't be a bound parameter, so each network has its own fixed text. The
    // enumerator's value is the index, and the order here must match the order of Network.
    static const char* const queries[] = {"SELECT id FROM members WHERE sina_id = ?",
                                          "SELECT id FROM members WHERE tencent_id = ?",
                                          "SELECT id FROM members WHERE qq_id = ?"};
    Statement& s = c->prepare(queries[static_cast<int>(network)]);
    s.bind(networkId);
    if (!s.step()) {
        return std::nullopt;
    }
    return s.integer(0);
}

Outcome SqliteStore::updateMember(int64_t id, const ProfileChange& change)
{
    Writing c(*this);
    Transaction transaction(c->db);
    std::optional<Member> current = memberOn(*c, id);
    if (!current) {
        return Outcome::NotFound;
    }
    // Reading, changing and writing back happen in one write transaction, so two updates of the
    // same member can't overwrite each other's fields with stale values.
    Member m = *current;
    if (change.nickname) {
        m.nickname = *change.nickname;
    }
    if (change.sex) {
        m.sex = *change.sex;
    }
    if (change.head) {
        m.head = *change.head;
    }
    // An empty id is written as NULL below and so removes the binding.
    for (const auto& binding : change.bindings) {
        m.networkId(binding.first) = binding.second;
    }
    // All six columns are written each time, the unchanged ones with the value just read. E-mail,
    // city and password are not touched.
    Statement& s = c->prepare(
        "UPDATE members SET nickname = ?, sex = ?, head = ?, sina_id = ?, tencent_id = ?, qq_id = ? WHERE id = ?");
    s.bind(m.nickname).bind(m.sex).bind(m.head).bindOrNull(m.sinaId).bindOrNull(m.tencentId).bindOrNull(m.qqId);
    s.bind(id);
    bool taken = false;
    s.step(&taken);
    // A network id is bound to another member. The rollback also drops the other changes of this
    // call, so the profile is never half updated.
    if (taken) {
        return Outcome::Taken;
    }
    transaction.commit();
    return Outcome::Ok;
}

// A hash already stored or a member that does not exist breaks a constraint, and run() throws for
// it.
void SqliteStore::addToken(const std::string& tokenHash, int64_t member, int64_t created)
{
    Writing c(*this);
    Transaction transaction(c->db);
    c->prepare("INSERT INTO tokens(hash, member, created) VALUES (?, ?, ?)")
        .bind(tokenHash)
        .bind(member)
        .bind(created)
        .run();
    transaction.commit();
}

std::optional<int64_t> SqliteStore::tokenMember(const std::string& tokenHash)
{
    Reading c(*this);
    Statement& s = c->prepare("SELECT member FROM tokens WHERE hash = ?");
    s.bind(tokenHash);
    if (!s.step()) {
        return std::nullopt;
    }
    return s.integer(0);
}

void SqliteStore::addGame(const Game& game)
{
    Writing c(*this);
    Transaction transaction(c->db);
    c->prepare("INSERT OR REPLACE INTO games(id, name, icon, iphone, ipad) VALUES (?, ?, ?, ?, ?)")
        .bind(game.id)
        .bind(game.name)
        .bind(game.icon)
        .bind(game.iphoneLink)
        .bind(game.ipadLink)
        .run();
    transaction.commit();
}

bool SqliteStore::hasGame(int64_t id)
{
    Reading c(*this);
    // The answer is just whether a row came back; the query stays open at that row until Reading's
    // destructor resets it.
    return c->prepare("SELECT 1 FROM games WHERE id = ?").bind(id).step();
}

void SqliteStore::join(int64_t member, int64_t game, int64_t when)
{
    // One text for both connections: each keeps its own statement under this address.
    const char* const joined = "SELECT 1 FROM joined WHERE member = ? AND game = ?";
    {
        Reading c(*this);  // most joins are repeats: they need no change
        if (c->prepare(joined).bind(member).bind(game).step()) {
            return;
        }
    }
    // The reading block has ended by now, so this thread holds no read while it waits for its turn
    // to write.
    Writing c(*this);
    Transaction transaction(c->db);
    // The membership is checked again because another thread may have joined the same pair between
    // the two blocks; inserting it twice would break the primary key and throw. An unknown game is
    // passed over without an error.
    if (c->prepare(joined).bind(member).bind(game).step() ||
        !c->prepare("SELECT 1 FROM games WHERE id = ?").bind(game).step()) {
        return;
    }
    // The row gets a stamp from the clock, not the raw time, because players() compares it with a
    // snapshot.
    c->prepare("INSERT INTO joined(member, game, created) VALUES (?, ?, ?)")
        .bind(member)
        .bind(game)
        .bind(stampIn(*c, when))
        .run();
    transaction.commit();
}

Page<Member> SqliteStore::players(int64_t game, const ListQuery& query)
{
    Reading c(*this);
    Page<Member> page;
    // The count has the same filter as the list and runs in the same read transaction, so total
    // and rows agree. An offset past the end gives no items but still the right total.
    Statement& count = c->prepare("SELECT count(*) FROM joined WHERE game = ? AND created <= ?");
    count.bind(game).bind(query.snapshot).step();
    page.total = count.integer(0);
    // ORDER BY 10 means the tenth column of MEMBER_COLUMNS, the member's number of discussions; a
    // column inserted before it would change the sort. That number is the current one, not limited
    // by the snapshot. The member id settles ties.
    Statement& s = query.byActivity ? c->prepare("SELECT " MEMBER_COLUMNS
                                                 " FROM joined j JOIN members m ON m.id = j.member "
                                                 "WHERE j.game = ? AND j.created <= ? "
                                                 "ORDER BY 10 DESC, j.created DESC, m.id DESC LIMIT ? OFFSET ?")
                                    : c->prepare("SELECT " MEMBER_COLUMNS
                                                 " FROM joined j JOIN members m ON m.id = j.member "
                                                 "WHERE j.game = ? AND j.created <= ? "
                                                 "ORDER BY j.created DESC, m.id DESC LIMIT ? OFFSET ?");
    s.bind(game).bind(query.snapshot).bind(query.limit).bind(query.offset);
    while (s.step()) {
        page.items.push_back(readMember(s, 0));
    }
    return page;
}

Page<Game> SqliteStore::joinedGames(int64_t member, int offset, int limit)
{
    Reading c(*this);
    Page<Game> page;
    // There is no snapshot here, so a game joined between two requests moves the later pages by
    // one.
    Statement& count = c->prepare("SELECT count(*) FROM joined WHERE member = ?");
    count.bind(member).step();
    page.total = count.integer(0);
    Statement& s = c->prepare(
        "SELECT g.id, g.name, g.icon, g.iphone, g.ipad FROM joined j JOIN games g ON g.id = j.game "
        "WHERE j.member = ? ORDER BY j.created DESC, g.id DESC LIMIT ? OFFSET ?");
    s.bind(member).bind(limit).bind(offset);
    while (s.step()) {
        // The values fill Game's fields by position, so the SELECT must keep the order of that
        // struct.
        page.items.push_back({s.integer(0), s.text(1), s.text(2), s.text(3), s.text(4)});
    }
    return page;
}

std::vector<std::string> SqliteStore::attachments(Connection& c, const char* column, int64_t id)
{
    // The std::string compares the letters; comparing the two char pointers would compare
    // addresses. A column name other than "discussion" selects replies.
    Statement& s = std::string(column) == "discussion"
                       ? c.prepare("SELECT upload FROM attachments WHERE discussion = ? ORDER BY position")
                       : c.prepare("SELECT upload FROM attachments WHERE reply = ? ORDER BY position");
    s.bind(id);
    std::vector<std::string> uploads;
    while (s.step()) {
        uploads.push_back(s.text(0));
    }
    return uploads;
}

void SqliteStore::attach(Connection& c, const char* column, int64_t id, const std::vector<std::string>& uploads)
{
    Statement& s = std::string(column) == "discussion"
                       ? c.prepare("INSERT INTO attachments(discussion, position, upload) VALUES (?, ?, ?)")
                       : c.prepare("INSERT INTO attachments(reply, position, upload) VALUES (?, ?, ?)");
    for (size_t i = 0; i < uploads.size(); ++i) {
        // reset() is needed for every row, since otherwise the next bind would go on counting past
        // the third parameter. The index is stored as position, which is how attachments() returns
        // the uploads in their original order.
        s.reset().bind(id).bind(static_cast<int64_t>(i)).bind(uploads[i]).run();
    }
}

// True when the post is new and should be stored. The key is claimed in the post's own
// transaction, so a failed post gives it back and can be sent again. Member and kind are part of
// it: the same key may serve one discussion and one reply. Deleting a post does not free its key.
bool SqliteStore::claimKey(Connection& c, const char* kind, const Post& post)
{
    if (post.key.empty()) return true;
    c.prepare("INSERT OR IGNORE INTO post_keys(member, kind, key) VALUES (?, ?, ?)")
        .bind(post.author)
        .bind(std::string(kind))
        .bind(post.key)
        .run();
    // A first claim changes one row and gives true; a repeat is ignored, changes none and gives
    // false. The count is that of the latest change on the connection, so it must be read before
    // another one runs.
    return sqlite3_changes(c.db) == 1;
}

int64_t SqliteStore::addDiscussion(const Post& post)
{
    Writing c(*this);
    Transaction transaction(c->db);
    // 0 tells the caller that the post was already stored; SQLite numbers new rows from 1, so it
    // can't be mistaken for an id.
    if (!claimKey(*c, "discussion", post)) return 0;
    c->prepare("INSERT INTO discussions(game, member, content, up, down, created) VALUES (?, ?, ?, ?, ?, ?)")
        .bind(post.owner)
        .bind(post.author)
        .bind(post.content)
        .bind(post.up)
        .bind(post.down)
        .bind(stampIn(*c, post.created))
        .run();
    // The id must be read before attach(), whose own insertions would replace it.
    const int64_t id = sqlite3_last_insert_rowid(c->db);
    attach(*c, "discussion", id, post.uploads);
    transaction.commit();
    return id;
}

// The discussions' columns (as readPost reads them) and their reply count.
#define DISCUSSION_COLUMNS                                                \
    "SELECT d.id, d.game, d.member, d.content, d.up, d.down, d.created, " \
    "(SELECT count(*) FROM replies r WHERE r.discussion = d.id) AS n FROM discussions d "
// instr() takes the keyword literally (no LIKE wildcards); lower() folds ASCII letters.
#define DISCUSSION_MATCH " AND instr(lower(d.content), lower(?)) > 0 "

Page<Post> SqliteStore::discussions(int64_t game, const std::string& keyword, const ListQuery& query)
{
    Reading c(*this);
    // Without a keyword no content is read for the count or the newest first.
    const bool search = !keyword.empty();
    // Whichever texts are picked, the placeholders must stay in the order listPosts binds them:
    // game, snapshot, the keyword if any, then limit and offset for the list.
    const char* count = search
                            ? "SELECT count(*) FROM discussions d WHERE d.game = ? AND d.created <= ?" DISCUSSION_MATCH
                            : "SELECT count(*) FROM discussions d WHERE d.game = ? AND d.created <= ?";
    // Activity means the number of replies here, counted as it is now and not as of the snapshot,
    // so a reply arriving between two pages can still reorder this list. Newest first does not
    // have that effect.
    const char* list = query.byActivity
                           ? (search ? DISCUSSION_COLUMNS "WHERE d.game = ? AND d.created <= ?" DISCUSSION_MATCH
                                                          "ORDER BY n DESC, d.created DESC, d.id DESC LIMIT ? OFFSET ?"
                                     : DISCUSSION_COLUMNS
                                  "WHERE d.game = ? AND d.created <= ? "
                                  "ORDER BY n DESC, d.created DESC, d.id DESC LIMIT ? OFFSET ?")
                           : (search ? DISCUSSION_COLUMNS "WHERE d.game = ? AND d.created <= ?" DISCUSSION_MATCH
                                                          "ORDER BY d.created DESC, d.id DESC LIMIT ? OFFSET ?"
                                     : DISCUSSION_COLUMNS
                                  "WHERE d.game = ? AND d.created <= ? "
                                  "ORDER BY d.created DESC, d.id DESC LIMIT ? OFFSET ?");
    Page<Post> page =
        listPosts(*c, count, list, game, search ? &keyword : nullptr, query,
                  [](Post& post, const Statement& row) { post.replyCount = static_cast<int>(row.integer(7)); });
    // The uploads are fetched once the list has been read to its end, with one small query per
    // post inside the same read transaction.
    for (Post& post : page.items) {
        post.uploads = attachments(*c, "discussion", post.id);
    }
    return page;
}

Outcome SqliteStore::deleteDiscussion(int64_t id, int64_t member, std::vector<std::string>* uploads)
{
    Writing c(*this);
    Transaction transaction(c->db);
    // The author is checked in the transaction that deletes, so the item can't change between the
    // check and the deletion.
    const Outcome owned = authorship(c->prepare("SELECT member FROM discussions WHERE id = ?"), id, member);
    if (owned != Outcome::Ok) {
        return owned;
    }
    // ?1 is one parameter used twice, so a single bind fills both places. The names must be
    // collected before the deletion, because the cascade removes the attachment rows; they include
    // uploads from other members' replies.
    Statement& files = c->prepare(
        "SELECT upload FROM attachments WHERE discussion = ?1 "
        "OR reply IN (SELECT id FROM replies WHERE discussion = ?1)");
    files.bind(id);
    while (files.step()) {
        // The names are added to what the vector already holds, whereas deleteReply replaces its
        // contents. The store removes no files itself.
        uploads->push_back(files.text(0));
    }
    c->prepare("DELETE FROM discussions WHERE id = ?").bind(id).run();
    transaction.commit();
    return Outcome::Ok;
}

// Table and column names can't be bound, so each pair has its own fixed text. A table other than
// "discussions" or "replies" means pictures. The addition is done inside SQL, so no count is read
// and written back.
Outcome SqliteStore::like(const char* table, int64_t id, bool up)
{
    Writing c(*this);
    Transaction transaction(c->db);
    const std::string which = table;
    Statement& s = which == "discussions" ? (up ? c->prepare("UPDATE discussions SET up = up + 1 WHERE id = ?")
                                                : c->prepare("UPDATE discussions SET down = down + 1 WHERE id = ?"))
                   : which == "replies"   ? (up ? c->prepare("UPDATE replies SET up = up + 1 WHERE id = ?")
                                                : c->prepare("UPDATE replies SET down = down + 1 WHERE id = ?"))
                                          : (up ? c->prepare("UPDATE pictures SET up = up + 1 WHERE id = ?")
                                                : c->prepare("UPDATE pictures SET down = down + 1 WHERE id = ?"));
    s.bind(id).run();
    // The UPDATE succeeds even when no row matches, so the number of changed rows is what reveals
    // an unknown id.
    if (sqlite3_changes(c->db) == 0) {
        return Outcome::NotFound;
    }
    transaction.commit();
    return Outcome::Ok;
}

Outcome SqliteStore::likeDiscussion(int64_t id, bool up)
{
    return like("discussions", id, up);
}

Outcome SqliteStore::addReply(const Post& post, int64_t* id)
{
    Writing c(*this);
    Transaction transaction(c->db);
    // Checked first so that a missing discussion is an ordinary NotFound; left to the foreign key,
    // the INSERT would throw as a database failure.
    if (!c->prepare("SELECT 1 FROM discussions WHERE id = ?").bind(post.owner).step()) {
        return Outcome::NotFound;
    }
    // A repeat counts as success, and an id of 0 tells the caller that nothing new was stored.
    if (!claimKey(*c, "reply", post)) {
        *id = 0;
        return Outcome::Ok;
    }
    c->prepare("INSERT INTO replies(discussion, member, content, up, down, created) VALUES (?, ?, ?, ?, ?, ?)")
        .bind(post.owner)
        .bind(post.author)
        .bind(post.content)
        .bind(post.up)
        .bind(post.down)
        .bind(stampIn(*c, post.created))
        .run();
    *id = sqlite3_last_insert_rowid(c->db);
    attach(*c, "reply", *id, post.uploads);
    transaction.commit();
    return Outcome::Ok;
}

Page<Post> SqliteStore::replies(int64_t discussion, const ListQuery& query)
{
    Reading c(*this);
    // By activity, replies are sorted by their likes, not by an answer count as discussions are.
    // No extra reader is passed because the query has just the seven columns of readPost.
    Page<Post> page =
        listPosts(*c, "SELECT count(*) FROM replies WHERE discussion = ? AND created <= ?",
                  query.byActivity ? "SELECT id, discussion, member, content, up, down, created FROM replies "
                                     "WHERE discussion = ? AND created <= ? "
                                     "ORDER BY up DESC, created DESC, id DESC LIMIT ? OFFSET ?"
                                   : "SELECT id, discussion, member, content, up, down, created FROM replies "
                                     "WHERE discussion = ? AND created <= ? "
                                     "ORDER BY created DESC, id DESC LIMIT ? OFFSET ?",
                  discussion, nullptr, query, nullptr);
    for (Post& post : page.items) {
        post.uploads = attachments(*c, "reply", post.id);
    }
    return page;
}

Outcome SqliteStore::deleteReply(int64_t id, int64_t member, std::vector<std::string>* uploads)
{
    Writing c(*this);
    Transaction transaction(c->db);
    const Outcome owned = authorship(c->prepare("SELECT member FROM replies WHERE id = ?"), id, member);
    if (owned != Outcome::Ok) {
        return owned;
    }
    *uploads = attachments(*c, "reply", id);
    // The cascade removes the attachment rows as well, which is why their names were read just
    // before.
    c->prepare("DELETE FROM replies WHERE id = ?").bind(id).run();
    transaction.commit();
    return Outcome::Ok;
}

Outcome SqliteStore::likeReply(int64_t id, bool up)
{
    return like("replies", id, up);
}

int64_t SqliteStore::addPicture(const Post& post, const std::string& platform)
{
    Writing c(*this);
    Transaction transaction(c->db);
    if (!claimKey(*c, "picture", post)) return 0;
    // A picture row holds one upload, so only the first name of the post is stored; with no upload
    // the column is ''.
    c->prepare(
         "INSERT INTO pictures(game, member, description, platform, upload, up, down, created) "
         "VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
        .bind(post.owner)
        .bind(post.author)
        .bind(post.content)
        .bind(platform)
        .bind(post.uploads.empty() ? std::string() : post.uploads.front())
        .bind(post.up)
        .bind(post.down)
        .bind(stampIn(*c, post.created))
        .run();
    const int64_t id = sqlite3_last_insert_rowid(c->db);
    transaction.commit();
    return id;
}

Page<Post> SqliteStore::pictures(int64_t game, const ListQuery& query)
{
    Reading c(*this);
    // Column 7 is the upload, which the row reader appends, so each picture in the page carries
    // one upload name.
    return listPosts(*c, "SELECT count(*) FROM pictures WHERE game = ? AND created <= ?",
                     query.byActivity ? "SELECT id, game, member, description, up, down, created, upload "
                                        "FROM pictures WHERE game = ? AND created <= ? "
                                        "ORDER BY up DESC, created DESC, id DESC LIMIT ? OFFSET ?"
                                      : "SELECT id, game, member, description, up, down, created, upload "
                                        "FROM pictures WHERE game = ? AND created <= ? "
                                        "ORDER BY created DESC, id DESC LIMIT ? OFFSET ?",
                     game, nullptr, query,
                     [](Post& post, const Statement& row) { post.uploads.push_back(row.text(7)); });
}

// Runs the count and then the list with the same owner, snapshot and keyword. Both texts become
// keys of the statement cache, so they must be literals. With 25 matches, limit 10 and offset 20,
// the page has 5 items and a total of 25.
Page<Post> SqliteStore::listPosts(Connection& c, const char* countSql, const char* listSql, int64_t owner,
                                  const std::string* keyword, const ListQuery& query,
                                  void (*extra)(Post& post, const Statement& row))
{
    Page<Post> page;
    Statement& count = c.prepare(countSql);
    count.bind(owner).bind(query.snapshot);
    if (keyword != nullptr) {
        count.bind(*keyword);
    }
    count.step();
    page.total = count.integer(0);
    Statement& s = c.prepare(listSql);
    s.bind(owner).bind(query.snapshot);
    if (keyword != nullptr) {
        s.bind(*keyword);
    }
    s.bind(query.limit).bind(query.offset);
    while (s.step()) {
        Post post = readPost(s);
        // `extra` is a plain function pointer, so only lambdas without captures fit. It runs while
        // the row is still current, before the next step() moves on.
        if (extra != nullptr) {
            extra(post, s);
        }
        page.items.push_back(std::move(post));
    }
    return page;
}

Outcome SqliteStore::likePicture(int64_t id, bool up)
{
    return like("pictures", id, up);
}

Outcome SqliteStore::addReport(int64_t member, int type, int64_t typeId, const std::string& content, int64_t when)
{
    Writing c(*this);
    Transaction transaction(c->db);
    // Type 5 is looked up among the discussions and all other types among the pictures. The
    // reports table has no foreign key, so this lookup is the only check that the item exists.
    Statement& exists = type == 5 ? c->prepare("SELECT 1 FROM discussions WHERE id = ?")
                                  : c->prepare("SELECT 1 FROM pictures WHERE id = ?");
    if (!exists.bind(typeId).step()) {
        return Outcome::NotFound;
    }
    // A second report of the same item by the same member is answered with Ok, and the first one's
    // text and time are kept.
    if (c->prepare("SELECT 1 FROM reports WHERE type = ? AND type_id = ? AND member = ?")
            .bind(type)
            .bind(typeId)
            .bind(member)
            .step()) {
        return Outcome::Ok;
    }
    // `when` is stored as given: reports are not listed by snapshot, so they take no stamp from
    // the clock.
    c->prepare("INSERT INTO reports(member, type, type_id, content, created) VALUES (?, ?, ?, ?, ?)")
        .bind(member)
        .bind(type)
        .bind(typeId)
        .bind(content)
        .bind(when)
        .run();
    transaction.commit();
    return Outcome::Ok;
}

// addReport adds at most one row per member and item, so this tells how many members reported it.
// Reports outlive the item, and the count remains after a deletion.
int64_t SqliteStore::reportCount(int type, int64_t typeId)
{
    Reading c(*this);
    Statement& count = c->prepare("SELECT count(*) FROM reports WHERE type = ? AND type_id = ?");
    count.bind(type).bind(typeId).step();
    return count.integer(0);
}

}  // namespace community
