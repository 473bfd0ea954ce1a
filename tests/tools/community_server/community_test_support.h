/*
 * Runs the community service on a loopback server inside the test process and talks to it in two
 * ways. Community opens the store, builds the service on it and creates the server; a test then
 * calls mount() to attach the service before it sends requests. Its get(), post() and join() go
 * through exchange(), which uses a new curl handle each time and returns a Reply with the body
 * already parsed. For tests that care about the connection itself, connectTo() gives a socket,
 * exchangeOn() sends raw text and reads one reply, and statusOf() picks out the status; the caller
 * closes that socket.
 */
#pragma once
// A community server for the tests (the library on a loopback server over a database file, so
// that reads run beside changes as in the program), plain libcurl exchanges with it and
// exchanges over a plain socket.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "community-server/pictures.h"
#include "community-server/service.h"
#include "community-server/sqlite_store.h"
#include "image_io.h"
#include "test_support.h"

namespace communitytest {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// One file of a multipart body. With the defaults, a field name and the bytes are enough, as in
// {{"images0", picture}}.
struct Part {
    std::string field;
    std::string bytes;
    // When empty, exchange() sends the part without a file name.
    std::string fileName = "file";
    // Sent as given and not worked out from the bytes, so a PNG goes out as image/jpeg unless the
    // test sets this.
    std::string type = "image/jpeg";
};

struct Reply {
    // The result of the transfer, not of the call: an HTTP error status still gives CURLE_OK here.
    // When no response arrived, status stays 0.
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
    std::string contentType;
    Json::Value json;  // null when the body is no JSON object
    double seconds = 0;

    // json is either null or an object, and jsoncpp answers a missing key on both with null, so
    // lookups need no check first. The reference points into this Reply and must not outlive it.
    const Json::Value& operator[](const char* key) const { return json[key]; }
    // -999 stands for "no integer error_code in the reply", so a body that is not JSON can't be
    // mistaken for success with code 0.
    int errorCode() const { return json.isObject() && json["error_code"].isInt() ? json["error_code"].asInt() : -999; }
};

// libcurl calls this once for each piece of the body, with "out" being the string set as
// CURLOPT_WRITEDATA. Returning anything but the full byte count would make it abort the transfer.
inline size_t collect(char* data, size_t size, size_t count, void* out)
{
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// One exchange: GET with the pairs as query, or POST (url-encoded, or multipart with parts).
inline Reply exchange(const std::string& method, const std::string& url, const Pairs& pairs = {},
                      const std::vector<Part>& parts = {}, const std::string& caFile = "",
                      const std::string& rawBody = "", const std::string& rawType = "")
{
    Reply reply;
    CURL* curl = curl_easy_init();
    std::string target = url;
    std::string form;
    for (const auto& pair : pairs) {
        char* name = curl_easy_escape(curl, pair.first.c_str(), static_cast<int>(pair.first.size()));
        char* value = curl_easy_escape(curl, pair.second.c_str(), static_cast<int>(pair.second.size()));
        // Names and values are escaped before they are joined, so "&" or "=" inside a value can't
        // split it: {"a", "1 2"} and {"b", "x&y"} become a=1%202&b=x%26y.
        form += (form.empty() ? "" : "&") + std::string(name) + "=" + value;
        curl_free(name);
        curl_free(value);
    }
    curl_mime* mime = nullptr;
    curl_slist* headers = nullptr;
    if (method == "GET") {
        if (!form.empty()) {
            target += "?" + form;
        }
    } else if (!rawType.empty()) {
        // With a rawType the body is sent exactly as given, and both pairs and parts are left out
        // of the request.
        headers = curl_slist_append(headers, ("Content-Type: " + rawType).c_str());
        // libcurl keeps only the pointer here, so rawBody has to live until the transfer is over.
        // The explicit size below lets the body contain zero bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, rawBody.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(rawBody.size()));
    } else if (parts.empty()) {
        curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, form.c_str());
    } else {
        mime = curl_mime_init(curl);
        // Multipart values go in unescaped, straight from the pairs; the form string built above
        // is not used on this path.
        for (const auto& pair : pairs) {
            curl_mimepart* part = curl_mime_addpart(mime);
            curl_mime_name(part, pair.first.c_str());
            curl_mime_data(part, pair.second.data(), pair.second.size());
        }
        for (const Part& file : parts) {
            curl_mimepart* part = curl_mime_addpart(mime);
            curl_mime_name(part, file.field.c_str());
            curl_mime_data(part, file.bytes.data(), file.bytes.size());
            if (!file.fileName.empty()) {
                curl_mime_filename(part, file.fileName.c_str());
            }
            curl_mime_type(part, file.type.c_str());
        }
        curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);
    }
    curl_easy_setopt(curl, CURLOPT_URL, target.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 20000L);
    // Keeps libcurl from using signals for its timeouts, which matters when several threads make
    // exchanges at once.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (!caFile.empty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    }
    reply.code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    char* type = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
    // The string belongs to the curl handle, so it is copied before the cleanup below. It is null
    // when the reply had no Content-Type.
    reply.contentType = type != nullptr ? type : "";
    curl_easy_getinfo(curl, CURLINFO_TOTAL_TIME, &reply.seconds);
    // The multipart body and the header list are only referred to by the handle, so they are freed
    // after the transfer. Both calls accept null, which covers the paths that made neither.
    curl_mime_free(mime);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    // An array or a bare value parses too but is dropped, so that json stays null or an object as
    // Reply's lookups need.
    if (reader->parse(reply.body.data(), reply.body.data() + reply.body.size(), &root, nullptr) && root.isObject()) {
        reply.json = root;
    }
    return reply;
}

// A plain socket connected to 127.0.0.1:port; -1 when it cannot connect.
inline int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    return fd;
}

inline bool sendText(int fd, const std::string& text)
{
    // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would end
    // the test program. A partly sent text counts as failure too.
    return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

// A whole reply (it has a length) on the connection, or what came before it closed or 20 s
// passed without a byte.
inline std::string readReply(int fd)
{
    std::string got;
    while (true) {
        // Checked before each wait, so a reply that is already complete returns at once and does
        // not sit out the poll on a connection that stays open.
        const size_t headEnd = got.find("\r\n\r\n");
        if (headEnd != std::string::npos) {
            const size_t at = got.find("Content-Length: ");
            // 16 is the length of "Content-Length: ", and stoul stops at the line end. With the
            // blank line found at 100 and a length of 25, the reply is complete at 100 + 4 + 25 =
            // 129 bytes. Without the header the reply ends with its head.
            const size_t length = at == std::string::npos ? 0 : std::stoul(got.substr(at + 16));
            if (got.size() >= headEnd + 4 + length) {
                return got;
            }
        }
        pollfd p{fd, POLLIN, 0};
        char buffer[4096];
        if (::poll(&p, 1, 20000) <= 0) {
            return got;
        }
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return got;
        }
        got.append(buffer, static_cast<size_t>(n));
    }
}

// One request and its whole reply on a connection that stays open.
inline std::string exchangeOn(int fd, const std::string& request)
{
    return sendText(fd, request) ? readReply(fd) : "";
}

inline int statusOf(const std::string& reply)
{
    // 9 is the length of "HTTP/1.1 ", and atoi stops at the space after the number: "HTTP/1.1 404
    // Not Found" gives 404. Text without that start, such as the empty string of a failed send,
    // gives 0.
    return reply.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(reply.c_str() + 9) : 0;
}

// A small picture as JPEG or PNG file bytes.
inline std::string pictureBytes(const std::string& scene, bool png = false)
{
    testsupport::TempDir dir;
    const std::string path = dir.file(png ? "p.png" : "p.jpg");
    const bundleart::Image image = community::drawAvatar(scene);
    std::string error;
    png ? bundleart::writePng(path, image, &error) : bundleart::writeJpeg(path, image, 80, &error);
    return testsupport::readFile(path);
}

// The library on a loopback server over a database file of its own with one game (id 1).
class Community {
public:
    // withGame: game 1 is there (without it the store is empty, as seeds need it).
    explicit Community(bool withGame = true,
                       testsupport::LoopbackServer::Options options = community::CommunityService::serverOptions())
    {
        std::string error;
        store = community::SqliteStore::open(data.file("community.db"), &error);
        uploads = data.path() + "/uploads";
        std::filesystem::create_directories(uploads);
        community::ServiceConfig config;
        config.uploadsDir = uploads;
        config.passwordIterations = 1000;
        // The service's log lines may come from a thread other than the test's, so adding them and
        // reading them in logText() take the same lock. The lambda holds "this", so the object
        // must stay where it is.
        config.log = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(logMutex);
            log += line;
        };
        service = std::make_unique<community::CommunityService>(*store, config);
        if (withGame) {
            store->addGame(
                {1, "Kelmora", "", "https://apps.kelmora.invalid/iphone", "https://apps.kelmora.invalid/ipad"});
        }
        server = std::make_unique<testsupport::LoopbackServer>(options);
    }
    // Members are destroyed in reverse order, so log and logMutex go before the server does.
    // Stopping it first keeps a late request from writing to them.
    ~Community() { server->stop(); }

    void mount(const std::vector<community::Fault>& faults = {}) { service->mount(*server, faults); }
    std::string url(const std::string& path) const { return server->url(path); }
    Reply get(const std::string& path, const Pairs& pairs = {}) const { return exchange("GET", url(path), pairs); }
    Reply post(const std::string& path, const Pairs& pairs = {}, const std::vector<Part>& parts = {}) const
    {
        return exchange("POST", url(path), pairs, parts);
    }
    // Registers and returns the sign-in reply.
    Reply join(const std::string& name) const
    {
        return post("/2/user/account/register",
                    {{"email", name + "@example.invalid"}, {"password", "pw-" + name}, {"nickname", name}});
    }
    // The names in the uploads folder.
    std::vector<std::string> uploadFiles() const
    {
        std::vector<std::string> names;
        // The directory is walked in no particular order, so sort the names before comparing them
        // with a list.
        for (const auto& entry : std::filesystem::directory_iterator(uploads)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
    std::string logText()
    {
        std::lock_guard<std::mutex> lock(logMutex);
        return log;
    }

    // Declared first and so destroyed last: the database file and the uploads folder lie in it and
    // are in use as long as the members below exist.
    testsupport::TempDir data;
    std::string uploads;
    std::unique_ptr<community::SqliteStore> store;
    std::unique_ptr<community::CommunityService> service;
    std::unique_ptr<testsupport::LoopbackServer> server;
    std::mutex logMutex;
    std::string log;
};

}  // namespace communitytest
