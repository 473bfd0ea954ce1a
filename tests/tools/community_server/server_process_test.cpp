// The community-server program: a community kept across restarts in its database, the seed
// loaded once, SIGTERM ending with 0, secrets masked in its log, https, option errors, and a
// low limit of open files (the publisher server's limit too), answered posts kept through a kill.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <set>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "community_test_support.h"
#include "process_cpu.h"

extern char** environ;

using namespace communitytest;

namespace {

// The program running with its output in files of a folder.
class ServerProcess {
public:
    // The program (community-server unless given) with the arguments, started by `launcher`
    // when one is given ({"prlimit", ...}).
    ServerProcess(const testsupport::TempDir& dir, std::vector<std::string> args, const std::string& name = "run",
                  std::vector<std::string> launcher = {}, const std::string& program = COMMUNITY_SERVER)
        : m_out(dir.file(name + ".out")), m_err(dir.file(name + ".err")),
          m_process(commandOf(std::move(launcher), program, std::move(args)), m_out, m_err)
    {
    }

    // Waits for "listening on URL"; "" when the program ended or took too long.
    std::string waitForUrl() { return m_process.waitForLine(m_out, "listening on ", 3600); }
    // SIGTERM, then the exit status (-1 when killed by a signal).
    int stop() { return m_process.stop(); }
    int exitStatus() { return m_process.wait(); }
    std::string out() const { return testsupport::readFile(m_out); }
    pid_t pid() const { return m_process.pid(); }
    // Waits for a line with `marker`; what follows it, "" when the program ended or took too long.
    std::string waitFor(const std::string& marker) { return m_process.waitForLine(m_out, marker, 3600); }
    std::string err() const { return testsupport::readFile(m_err); }

private:
    static std::vector<std::string> commandOf(std::vector<std::string> launcher, const std::string& program,
                                              const std::vector<std::string>& args)
    {
        launcher.push_back(program);
        launcher.insert(launcher.end(), args.begin(), args.end());
        return launcher;
    }
    std::string m_out, m_err;
    testsupport::ChildProcess m_process;
};

// A self-signed certificate for 127.0.0.1 and its key, as PEM files.
void writeCertificate(const std::string& certFile, const std::string& keyFile)
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    for (const auto& ext : {std::make_pair(NID_subject_alt_name, "IP:127.0.0.1"),
                            std::make_pair(NID_basic_constraints, "critical,CA:TRUE")}) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, ext.first, ext.second);
        X509_add_ext(cert, extension, -1);
        X509_EXTENSION_free(extension);
    }
    X509_sign(cert, key, EVP_sha256());
    FILE* out = std::fopen(certFile.c_str(), "w");
    PEM_write_X509(out, cert);
    std::fclose(out);
    out = std::fopen(keyFile.c_str(), "w");
    PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(out);
    X509_free(cert);
    EVP_PKEY_free(key);
}

}  // namespace

TEST(CommunityServerProgram, TheDatabaseKeepsTheCommunityAcrossRestartsAndTheLogKeepsNoSecrets)
{
    testsupport::TempDir dir;
    const std::string db = dir.file("community.db");
    const std::string log = dir.file("requests.log");
    // A small seed (the demo seed itself is loaded by the seed tests).
    const std::string seed = dir.write("small.seed",
                                       "game | 1 | Kelmora | keep | https://a.invalid/i | https://a.invalid/p\n"
                                       "member | ann | ann@x.invalid | pw | Ann | 2 | Town | 1 | sina:1\n"
                                       "discussion | d | 1 | ann | 0 | 0 | First | town\n"
                                       "reply | d | ann | 0 | 0 | Second\n"
                                       "picture | 1 | ann | 3 | 0 | harbour | Dusk\n");
    const std::vector<std::string> args = {"--db", db, "--seed", seed, "--log", log};
    const std::string password = "Correct horse 42";
    std::string token, pictureUrl;
    {
        ServerProcess server(dir, args, "first");
        const std::string url = server.waitForUrl();
        ASSERT_EQ(0u, url.find("http://127.0.0.1:")) << server.err();
        EXPECT_NE(std::string::npos,
                  server.out().find("seed: 1 games, 1 members, 1 discussions, 1 replies, 1 pictures"));
        const Reply joined =
            exchange("POST", url + "/2/user/account/register",
                     {{"email", "dora@example.invalid"}, {"password", password}, {"nickname", "Dora"}});
        token = joined["token"].asString();
        ASSERT_EQ(0, joined.errorCode()) << joined.body;
        ASSERT_EQ(
            0, exchange("POST", url + "/2/game/image/create",
                        {{"token", token}, {"game_id", "1"}, {"description", "kept"}}, {{"images0", pictureBytes("k")}})
                   .errorCode());
        EXPECT_EQ(0, server.stop());
        EXPECT_NE(std::string::npos, server.out().find("stopped"));
        struct stat status {};
        ASSERT_EQ(0, ::stat(db.c_str(), &status));
        EXPECT_EQ(0600u, status.st_mode & 0777u);
    }
    {
        ServerProcess server(dir, args, "second");
        const std::string url = server.waitForUrl();
        ASSERT_FALSE(url.empty()) << server.err();
        EXPECT_NE(std::string::npos, server.out().find("seed: the database is not empty; nothing added"));
        const Reply login = exchange("POST", url + "/2/user/account/login",
                                     {{"email", "dora@example.invalid"}, {"password", password}});
        EXPECT_EQ(0, login.errorCode()) << login.body;
        const std::string later = login["token"].asString();
        const Reply pictures = exchange("GET", url + "/2/game/image/list", {{"game_id", "1"}});
        EXPECT_EQ(2, pictures["total"].asInt());
        EXPECT_EQ("kept", pictures["images"][0]["description"].asString());
        EXPECT_EQ(pictureBytes("k"), exchange("GET", pictures["images"][0]["url"].asString()).body);
        EXPECT_EQ(1, exchange("GET", url + "/2/comment/game/list", {{"game_id", "1"}})["total"].asInt());
        // The first run's token still signs in.
        EXPECT_EQ(0,
                  exchange("POST", url + "/2/game/image/like", {{"token", token}, {"album_id", "1"}, {"action", "1"}})
                      .errorCode());
        EXPECT_EQ(0, server.stop());
        const std::string text = testsupport::readFile(log);
        EXPECT_NE(std::string::npos, text.find("\"password\":\"***\""));
        EXPECT_NE(std::string::npos, text.find("\"token\":\"***\""));
        for (const std::string& secret : {password, token, later, std::string("Correct+horse")}) {
            EXPECT_EQ(std::string::npos, text.find(secret)) << secret;
        }
    }
}

TEST(CommunityServerProgram, ServesHttpsWithItsCertificate)
{
    testsupport::TempDir dir;
    writeCertificate(dir.file("cert.pem"), dir.file("key.pem"));
    const std::string seed =
        dir.write("game.seed", "game | 1 | Kelmora | kelmora | https://a.invalid/i | https://a.invalid/p\n");
    ServerProcess server(dir, {"--tls", dir.file("cert.pem"), dir.file("key.pem"), "--seed", seed});
    const std::string url = server.waitForUrl();
    ASSERT_EQ(0u, url.find("https://127.0.0.1:")) << server.err();
    const Reply trusted = exchange("GET", url + "/2/comment/game/list", {{"game_id", "1"}}, {}, dir.file("cert.pem"));
    EXPECT_EQ(CURLE_OK, trusted.code);
    EXPECT_EQ(0, trusted.errorCode());
    // Without the certificate the client refuses the server.
    EXPECT_EQ(CURLE_PEER_FAILED_VERIFICATION, exchange("GET", url + "/2/comment/game/list").code);
    // Long texts come through https as through http, url-encoded and multipart.
    const Reply joined =
        exchange("POST", url + "/2/user/account/register",
                 {{"email", "ann@example.invalid"}, {"password", "pw"}, {"nickname", "Ann"}}, {}, dir.file("cert.pem"));
    ASSERT_EQ(0, joined.errorCode()) << joined.body;
    std::string castles;
    for (int i = 0; i < 950; ++i) castles += "城";
    for (bool multipart : {false, true}) {
        SCOPED_TRACE(multipart ? "multipart" : "url-encoded");
        const std::vector<Part> parts =
            multipart ? std::vector<Part>{{"images0", pictureBytes("tls")}} : std::vector<Part>{};
        const Reply posted = exchange("POST", url + "/2/comment/game/create",
                                      {{"token", joined["token"].asString()}, {"game_id", "1"}, {"content", castles}},
                                      parts, dir.file("cert.pem"));
        EXPECT_EQ(0, posted.errorCode()) << posted.status << " " << posted.body;
    }
    const Reply list = exchange("GET", url + "/2/comment/game/list", {{"game_id", "1"}}, {}, dir.file("cert.pem"));
    ASSERT_EQ(2u, list["qnas"].size()) << list.body;
    EXPECT_EQ(castles, list["qnas"][0]["content"].asString());
    EXPECT_EQ(1u, list["qnas"][0]["images"].size());
    EXPECT_EQ(0, server.stop());
}

TEST(CommunityServerProgram, BadOptionsAndFilesEndWithAMessage)
{
    testsupport::TempDir dir;
    const std::string badSeed =
        dir.write("bad.seed", "game | 1 | G | i | https://a.invalid/i | https://a.invalid/p\nhouse\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {{"--port", "seventy"}, 2, "--port"},
        {{"--fault", "/2/x=explode"}, 2, "unknown fault kind"},
        {{"--tls", "only-a-cert.pem"}, 2, "--tls"},
        {{"--frobnicate"}, 2, "unknown option"},
        // An empty value would stand for the default.
        {{"--db", ""}, 2, "--db needs a value"},
        {{"--data", ""}, 2, "--data needs a value"},
        {{"--seed", ""}, 2, "--seed needs a value"},
        {{"--log", ""}, 2, "--log needs a value"},
        // A folder read as a seed gave no text: the server started with an empty seed.
        {{"--seed", dir.path()}, 1, "is a folder, not a seed file"},
        {{"--seed", dir.file("none.seed")}, 1, "none.seed: cannot read"},
        {{"--db", dir.file("missing/folder/x.db")}, 1, "cannot open"},
        {{"--seed", badSeed}, 1, "line 2: unknown record"},
        {{"--tls", dir.file("none.pem"), dir.file("none.key")}, 1, "certificate"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.args[0] + (test.args.size() > 1 ? " " + test.args[1] : ""));
        ServerProcess server(dir, test.args);
        EXPECT_EQ(test.status, server.exitStatus());
        EXPECT_NE(std::string::npos, server.err().find(test.message)) << server.err();
    }
}

// A second program on the port of a running one ends with status 1 and one line; the first
// keeps every connection.
TEST(CommunityServerProgram, APortInUseEndsTheSecondServer)
{
    testsupport::TempDir dir;
    ServerProcess first(dir, {}, "first");
    const std::string url = first.waitForUrl();
    ASSERT_FALSE(url.empty()) << first.err();
    const std::string port = url.substr(url.rfind(':') + 1);
    ServerProcess second(dir, {"--port", port}, "second");
    const std::string secondUrl = second.waitForUrl();
    EXPECT_EQ("", secondUrl) << "the second server started on " << secondUrl;
    if (secondUrl.empty()) {
        EXPECT_EQ(1, second.exitStatus());
        EXPECT_EQ("community-server: cannot listen on 127.0.0.1:" + port + "\n", second.err());
    } else {
        second.stop();
    }
    EXPECT_EQ(0, first.stop());
}

namespace {

int portOf(const std::string& url)
{
    return std::atoi(url.c_str() + url.rfind(':') + 1);
}

// The soft and hard limits of open files in force in the process.
std::pair<long, long> openFileLimits(pid_t pid)
{
    std::istringstream limits(testsupport::readFile("/proc/" + std::to_string(pid) + "/limits"));
    for (std::string line; std::getline(limits, line);) {
        if (line.rfind("Max open files", 0) == 0) {
            std::istringstream values(line.substr(14));
            long soft = 0, hard = 0;
            values >> soft >> hard;
            return {soft, hard};
        }
    }
    return {0, 0};
}

// How many of the connections got a whole reply of status 200 before `seconds` passed; the
// connections stay open.
int answeredOn(const std::vector<int>& fds, int seconds)
{
    std::vector<std::string> got(fds.size());
    std::vector<bool> done(fds.size(), false);
    int answered = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        std::vector<pollfd> waiting;
        std::vector<size_t> which;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!done[i]) {
                waiting.push_back({fds[i], POLLIN, 0});
                which.push_back(i);
            }
        }
        if (waiting.empty() || ::poll(waiting.data(), waiting.size(), 200) < 0) {
            break;
        }
        for (size_t k = 0; k < waiting.size(); ++k) {
            if (waiting[k].revents == 0) continue;
            const size_t i = which[k];
            char buffer[4096];
            const ssize_t n = ::recv(fds[i], buffer, sizeof buffer, 0);
            if (n > 0) got[i].append(buffer, static_cast<size_t>(n));
            const size_t headEnd = got[i].find("\r\n\r\n");
            const size_t at = got[i].find("Content-Length: ");
            const bool whole = headEnd != std::string::npos && at != std::string::npos &&
                               got[i].size() >= headEnd + 4 + std::stoul(got[i].substr(at + 16));
            if (whole || n <= 0) {
                done[i] = true;
                answered += whole && statusOf(got[i]) == 200 ? 1 : 0;
            }
        }
    }
    return answered;
}

const char* const kGameSeed = "game | 1 | Kelmora | kelmora | https://a.invalid/i | https://a.invalid/p\n";
const std::string kListRequest = "GET /2/comment/game/list?game_id=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

}  // namespace

// Both servers start with their soft limit of open files raised to the hard one.
TEST(ServerPrograms, RaiseTheirLimitOfOpenFilesToTheHardLimit)
{
    testsupport::TempDir dir;
    const struct {
        const char* program;
        const char* ready;
    } cases[] = {{COMMUNITY_SERVER, "listening on "}, {PUBLISHER_SERVER, "publisher-server: http"}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.program);
        ServerProcess server(dir, {}, "raise", {"prlimit", "--nofile=64:300", "--"}, test.program);
        ASSERT_NE("", server.waitFor(test.ready)) << server.err();
        EXPECT_EQ(std::make_pair(300L, 300L), openFileLimits(server.pid()));
        EXPECT_EQ(0, server.stop());
    }
}

// Idle connections that hold every descriptor the limit allows: the longest idle ones close,
// a new request is answered, and the server does not spin on connections it cannot take.
TEST(CommunityServerProgram, OutOfDescriptorsIdleConnectionsMakeRoomForANewRequest)
{
    testsupport::TempDir dir;
    const std::string seed = dir.write("game.seed", kGameSeed);
    const struct {
        int limit;
        int held;
    } cases[] = {{64, 100}, {256, 400}};
    for (const auto& test : cases) {
        SCOPED_TRACE("limit " + std::to_string(test.limit));
        const std::string limit = std::to_string(test.limit);
        ServerProcess server(dir, {"--seed", seed}, "idle", {"prlimit", "--nofile=" + limit + ":" + limit, "--"});
        const int port = portOf(server.waitForUrl());
        ASSERT_GT(port, 0) << server.err();
        // A third made a request and wait on their keep-alive connection, the rest never sent a byte.
        std::vector<int> held;
        for (int i = 0; i < test.held; ++i) {
            held.push_back(connectTo(port));
            if (i < test.held / 3) {
                EXPECT_EQ(200, statusOf(exchangeOn(held.back(), kListRequest))) << i;
            }
        }
        const auto start = std::chrono::steady_clock::now();
        const double cpuBefore = testsupport::cpuSeconds(server.pid());
        const int fresh = connectTo(port);
        EXPECT_EQ(200, statusOf(exchangeOn(fresh, kListRequest)));
        ::close(fresh);
        EXPECT_EQ(
            0, exchange("GET", "http://127.0.0.1:" + std::to_string(port) + "/2/comment/game/list", {{"game_id", "1"}})
                   .errorCode());
        // Left alone with the held connections (and any still queued), the server rests.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double cpu = testsupport::cpuSeconds(server.pid()) - cpuBefore;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(cpu, 0.4 * wall) << cpu << " s of CPU in " << wall << " s";
        for (int fd : held) ::close(fd);
        EXPECT_EQ(0, server.stop());
    }
}

// Every descriptor held by a request a worker answers (each waits a second): nothing can make
// room, so the server stops taking connections until replies went out, and then answers the
// ones that waited in the queue, without spinning meanwhile.
TEST(CommunityServerProgram, OutOfDescriptorsWithEveryConnectionBusyNewOnesWaitTheirTurn)
{
    testsupport::TempDir dir;
    const std::string seed = dir.write("game.seed", kGameSeed);
    // On a database file: the reading connections need descriptors too.
    ServerProcess server(dir,
                         {"--db", dir.file("busy.db"), "--seed", seed, "--fault", "/2/comment/game/list=delay:1000"},
                         "busy", {"prlimit", "--nofile=64:64", "--"});
    const int port = portOf(server.waitForUrl());
    ASSERT_GT(port, 0) << server.err();
    const auto start = std::chrono::steady_clock::now();
    const double cpuBefore = testsupport::cpuSeconds(server.pid());
    std::vector<int> clients;
    for (int i = 0; i < 80; ++i) {
        clients.push_back(connectTo(port));
        sendText(clients.back(), kListRequest);
    }
    // The clients keep their connections open as keep-alive clients do.
    EXPECT_EQ(80, answeredOn(clients, 60));
    for (int fd : clients) ::close(fd);
    const double cpu = testsupport::cpuSeconds(server.pid()) - cpuBefore;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(cpu, 0.4 * wall) << cpu << " s of CPU in " << wall << " s";
    EXPECT_EQ(0, server.stop());
}

// Posts answered with success are kept when the server is killed (SIGKILL) while members post
// and others list: the next start lists every one of them.
TEST(CommunityServerProgram, AnsweredPostsSurviveTheServerKilled)
{
    testsupport::TempDir dir;
    const std::string db = dir.file("community.db");
    const std::string seed = dir.write("game.seed", kGameSeed);
    std::set<std::string> answered;
    {
        ServerProcess server(dir, {"--db", db, "--seed", seed}, "killed");
        const std::string url = server.waitForUrl();
        ASSERT_FALSE(url.empty()) << server.err();
        std::vector<std::string> tokens;
        for (int i = 0; i < 4; ++i) {
            const Reply joined = exchange("POST", url + "/2/user/account/register",
                                          {{"email", "w" + std::to_string(i) + "@example.invalid"},
                                           {"password", "pw"},
                                           {"nickname", "W" + std::to_string(i)}});
            ASSERT_EQ(0, joined.errorCode()) << joined.body;
            tokens.push_back(joined["token"].asString());
        }
        std::mutex mutex;
        std::condition_variable enough;
        std::atomic<bool> stop{false};
        std::vector<std::thread> clients;
        for (int i = 0; i < 4; ++i) {
            clients.emplace_back([&, i] {
                for (int k = 0; !stop; ++k) {
                    const std::string content = "w" + std::to_string(i) + "-" + std::to_string(k);
                    const Reply posted = exchange("POST", url + "/2/comment/game/create",
                                                  {{"token", tokens[i]}, {"game_id", "1"}, {"content", content}});
                    if (posted.errorCode() == 0) {
                        std::lock_guard<std::mutex> lock(mutex);
                        answered.insert(content);
                        enough.notify_all();
                    }
                }
            });
            clients.emplace_back([&] {
                while (!stop) exchange("GET", url + "/2/comment/game/list", {{"game_id", "1"}});
            });
        }
        {
            std::unique_lock<std::mutex> lock(mutex);
            EXPECT_TRUE(enough.wait_for(lock, std::chrono::seconds(60), [&] { return answered.size() >= 150; }));
            ::kill(server.pid(), SIGKILL);
        }
        stop = true;
        for (std::thread& client : clients) client.join();
        EXPECT_EQ(-1, server.exitStatus());
    }
    ServerProcess server(dir, {"--db", db}, "after");
    const std::string url = server.waitForUrl();
    ASSERT_FALSE(url.empty()) << server.err();
    std::set<std::string> listed;
    std::string time = "0";
    for (int page = 1;; ++page) {
        const Reply list =
            exchange("GET", url + "/2/comment/game/list",
                     {{"game_id", "1"}, {"pageindex", std::to_string(page)}, {"pagesize", "50"}, {"time", time}});
        ASSERT_EQ(0, list.errorCode()) << list.body;
        time = std::to_string(list["time"].asInt64());
        for (const Json::Value& qna : list["qnas"]) listed.insert(qna["content"].asString());
        if (list["qnas"].size() < 50) break;
    }
    for (const std::string& content : answered) {
        EXPECT_EQ(1u, listed.count(content)) << content << " was answered but is gone";
    }
    EXPECT_EQ(0, server.stop());
}
