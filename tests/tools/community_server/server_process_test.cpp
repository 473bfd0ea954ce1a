// The community-server program: a community kept across restarts in its database, the seed
// loaded once, SIGTERM ending with 0, secrets masked in its log, https, option errors.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "child_process.h"
#include "community_test_support.h"

extern char** environ;

using namespace communitytest;

namespace {

// The program running with its output in files of a folder.
class ServerProcess {
public:
    ServerProcess(const testsupport::TempDir& dir, std::vector<std::string> args, const std::string& name = "run")
        : m_out(dir.file(name + ".out")), m_err(dir.file(name + ".err")), m_process(withProgram(args), m_out, m_err)
    {
    }

    // Waits for "listening on URL"; "" when the program ended or took too long.
    std::string waitForUrl() { return m_process.waitForLine(m_out, "listening on ", 3600); }
    // SIGTERM, then the exit status (-1 when killed by a signal).
    int stop() { return m_process.stop(); }
    int exitStatus() { return m_process.wait(); }
    std::string out() const { return testsupport::readFile(m_out); }
    std::string err() const { return testsupport::readFile(m_err); }

private:
    static std::vector<std::string> withProgram(std::vector<std::string> args)
    {
        args.insert(args.begin(), COMMUNITY_SERVER);
        return args;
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
