#pragma once
// One request of the community to its API server through the HTTP package: a GET with a query
// or a POST form (url-encoded, or multipart with picture parts), the common header fields, the
// test host while the community's test mode is on. The outcome goes to the delegate on the
// completion queue (the main thread). Hosts are https, or http to the loopback address only.
#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include <json/value.h>

#include "http/http.h"

namespace qp {

class QPHttpHelper;

// What a helper reports to.
class QPEngineDelegate {
public:
    virtual ~QPEngineDelegate() = default;
    // A reply with any HTTP status: its URL path ("/2/comment/reply/list"), method and body.
    virtual void responseFinish(const std::string& path, const std::string& httpMethod, const std::string& body,
                                QPHttpHelper* helper) = 0;
    // No reply: the error code as decimal text ("2" is the time-out, "1" anything else).
    virtual void responseError(const std::string& path, const std::string& httpMethod, const std::string& errorMessage,
                               QPHttpHelper* helper)
    {
        (void)path, (void)httpMethod, (void)errorMessage, (void)helper;
    }
};

class QPHttpHelper {
public:
    static constexpr const char* kDefaultHost = "https://api.community.nubo4.invalid";
    static constexpr const char* kDefaultTestHost = "https://api-test.community.nubo4.invalid";
    static constexpr long kTimeoutMs = 15000;
    static constexpr long kConnectTimeoutMs = 10000;
    static constexpr size_t kMaxReplyBytes = 1024 * 1024;
    // The picture parts of one request together.
    static constexpr size_t kMaxUploadBytes = 6 * 1024 * 1024;
    static constexpr const char* kTimeoutErrorCode = "2";
    static constexpr const char* kFailureErrorCode = "1";

    // ---- Hosts (scheme included, no trailing "/") ----
    // https to any host or http to 127.0.0.1/[::1], without query, fragment or trailing "/".
    static bool isAcceptableHost(const std::string& url, std::string* why = nullptr);
    // False (unchanged) for an unacceptable URL.
    static bool setCommunityHost(const std::string& url);
    static bool setCommunityTestHost(const std::string& url);
    static std::string communityHost();
    static std::string communityTestHost();
    // The time-outs of later requests (tests shorten them); 0 restores the defaults.
    static void setTimeouts(long timeoutMs, long connectTimeoutMs = 0);
    // Hosts and time-outs back to the defaults.
    static void purge();

    // ---- Texts ----
    // Each byte but letters, digits, "-._~" and "/" as "%XX".
    static std::string encodeURL(const std::string& text);
    // The query of a parameter object: every key and value escaped on its own, in key order.
    static std::string queryOf(const Json::Value& parameters);
    // A parameter value as sent: texts as they are, numbers in decimal, true 1, false 0.
    static std::string textForm(const Json::Value& value);

    QPHttpHelper();
    // Cancels a request still running; no report follows.
    ~QPHttpHelper();
    QPHttpHelper(const QPHttpHelper&) = delete;
    QPHttpHelper& operator=(const QPHttpHelper&) = delete;

    void setDelegate(QPEngineDelegate* delegate) { m_delegate = delegate; }
    QPEngineDelegate* delegate() const { return m_delegate; }
    void setFlag(const std::string& flag) { m_flag = flag; }
    const std::string& flag() const { return m_flag; }
    void setHttpHeader(std::map<std::string, std::string> header) { m_header = std::move(header); }
    int networkStatus() const { return m_networkStatus; }
    const std::string& carrierString() const { return m_carrierString; }

    // GET with the parameters (an object) as query; a text is appended as it is escaped.
    void requestWithGet(const std::string& url, const Json::Value& parameters);
    // POST: every parameter a form field except "filePath" (paths of pictures, parts "images0",
    // "images1", ...), "fileData" (bytes, part "images0") and "headData" (bytes, part "head").
    // Pictures that cannot be read or are over kMaxUploadBytes send nothing: error "1".
    void requestWithPost(const std::string& url, const Json::Value& parameters);

    // The last request as it was handed to the HTTP package (tests).
    const http::Request& lastRequest() const { return m_lastRequest; }

private:
    std::string applyTestHost(const std::string& url) const;
    std::vector<std::string> headerLines();
    void start(http::Request request);
    void reportLater(const std::string& path, const std::string& method, const std::string& errorCode);

    QPEngineDelegate* m_delegate = nullptr;
    int m_networkStatus = 0;
    std::string m_flag;
    std::string m_carrierString;
    std::map<std::string, std::string> m_header;
    http::Handle m_request;
    http::Request m_lastRequest;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The URL's path without scheme, host and query ("/2/comment/game/list").
std::string urlPathOf(const std::string& url);

}  // namespace qp
