/*
 * Builds and sends the community's HTTP requests, a GET with an encoded query or a POST with form
 * fields and picture parts, and hands the outcome to the helper's delegate. requestWithGet and
 * requestWithPost pass the address through applyTestHost; start() then cancels the helper's
 * earlier request, fills in time-outs, reply cap and headers, and sends. Hosts and time-outs are
 * shared by the helpers under one mutex and copied into a request as it starts, so a later change
 * reaches only later requests. Callbacks carry the alive flag, which the destructor clears, so a
 * late one does nothing.
 */
#include "qp/qp_http_helper.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>

#include "CCCommon.h"
#include "nubo4/nubo4_sdk_utils.h"
#include "platform/platform.h"
#include "qp/qp_utils.h"

namespace qp {

namespace {

// Guards the four settings below. A std::mutex cannot be locked twice by one thread, so code
// holding it must not call communityHost() or a setter.
std::mutex s_mutex;
std::string s_host = QPHttpHelper::kDefaultHost;
std::string s_testHost = QPHttpHelper::kDefaultTestHost;
long s_timeoutMs = QPHttpHelper::kTimeoutMs;
long s_connectTimeoutMs = QPHttpHelper::kConnectTimeoutMs;

// Header text without line breaks or NULs, so a value cannot start another header.
std::string headerSafe(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '\r' && c != '\n' && c != '\0') {
            out += c;
        }
    }
    return out;
}

const char* methodName(http::Method method)
{
    return method == http::Method::Get ? "GET" : "POST";
}

}  // namespace

std::string urlPathOf(const std::string& url)
{
    const size_t scheme = url.find("://");
    const size_t start = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    if (start == std::string::npos) {
        return "/";
    }
    const size_t end = url.find_first_of("?#", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// ---- Hosts ----

bool QPHttpHelper::isAcceptableHost(const std::string& url, std::string* why)
{
    if (!http::isSecureOrLoopbackUrl(url) || url.find_first_of("?#") != std::string::npos || url.back() == '/') {
        if (why) {
            *why =
                "expected an https:// URL, or http:// to 127.0.0.1 or [::1], without a query, a fragment or a "
                "trailing /";
        }
        return false;
    }
    return true;
}

// A refused address leaves the old host in use.
bool QPHttpHelper::setCommunityHost(const std::string& url)
{
    if (!isAcceptableHost(url)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(s_mutex);
    s_host = url;
    return true;
}

bool QPHttpHelper::setCommunityTestHost(const std::string& url)
{
    if (!isAcceptableHost(url)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(s_mutex);
    s_testHost = url;
    return true;
}

std::string QPHttpHelper::communityHost()
{
    // The copy is made while the lock is held, so the caller's string is not affected by a later
    // setCommunityHost().
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_host;
}

std::string QPHttpHelper::communityTestHost()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_testHost;
}

void QPHttpHelper::setTimeouts(long timeoutMs, long connectTimeoutMs)
{
    // Both values change under one lock, so start() reads a matching pair. Zero or less restores
    // that value's default: (0, 3000) gives the default total and 3000 ms to connect.
    std::lock_guard<std::mutex> lock(s_mutex);
    s_timeoutMs = timeoutMs > 0 ? timeoutMs : kTimeoutMs;
    s_connectTimeoutMs = connectTimeoutMs > 0 ? connectTimeoutMs : kConnectTimeoutMs;
}

void QPHttpHelper::purge()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_host = kDefaultHost;
    s_testHost = kDefaultTestHost;
    s_timeoutMs = kTimeoutMs;
    s_connectTimeoutMs = kConnectTimeoutMs;
}

// ---- Texts ----

std::string QPHttpHelper::encodeURL(const std::string& text)
{
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // The unsigned type matters: a byte above 127 in a signed char would give a negative index
    // into hex. Byte 0xE4 becomes "%E4", from 14 and 4, and a space becomes "%20". A "%" is
    // encoded too, so encoding a text twice changes it again.
    for (unsigned char c : text) {
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~' || c == '/';
        if (kept) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string QPHttpHelper::textForm(const Json::Value& value)
{
    if (value.isString()) {
        return value.asString();
    }
    if (value.isBool()) {
        return value.asBool() ? "1" : "0";
    }
    // Whole numbers are tried before doubles because a double holds whole numbers exactly only up
    // to 2^53; 9007199254740993 would otherwise lose its last digit.
    if (value.isInt64()) {
        return std::to_string(value.asInt64());
    }
    if (value.isUInt64()) {
        return std::to_string(value.asUInt64());
    }
    if (value.isDouble()) {
        const double number = value.asDouble();
        if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 1e15) {
            return std::to_string(static_cast<long long>(number));
        }
        char text[32];
        // Fifteen significant digits hide the binary rounding, so 0.1 gives "0.1". The longest
        // result, with sign, point and exponent, fits the 32 bytes.
        std::snprintf(text, sizeof text, "%.15g", number);
        return text;
    }
    if (value.isNull()) {
        return "";
    }
    return nubo4::writeJson(value);
}

std::string QPHttpHelper::queryOf(const Json::Value& parameters)
{
    std::string query;
    if (!parameters.isObject()) {
        return query;
    }
    // JsonCpp lists member names in sorted order, so the query does not depend on the order of
    // insertion: {"b": 1, "a": "x y"} gives "a=x%20y&b=1".
    for (const std::string& key : parameters.getMemberNames()) {
        if (!query.empty()) {
            query += '&';
        }
        query += encodeURL(key) + "=" + encodeURL(textForm(parameters[key]));
    }
    return query;
}

// ---- Requests ----

QPHttpHelper::QPHttpHelper()
{
    m_networkStatus = static_cast<int>(platform::reachability().status());
}

// The flag is cleared before the cancel, so a callback that the cancel sets off, or one already
// queued, finds it false and leaves the helper alone.
QPHttpHelper::~QPHttpHelper()
{
    *m_alive = false;
    m_request.cancel();
}

std::string QPHttpHelper::applyTestHost(const std::string& url) const
{
    if (!QPUtils::testMode()) {
        return url;
    }
    const std::string host = communityHost();
    if (url.compare(0, host.size(), host) == 0 && (url.size() == host.size() || url[host.size()] == '/')) {
        return communityTestHost() + url.substr(host.size());
    }
    return url;
}

std::vector<std::string> QPHttpHelper::headerLines()
{
    platform::IReachability& reachability = platform::reachability();
    const platform::NetworkStatus status = reachability.status();
    m_networkStatus = status == platform::NetworkStatus_WiFi ? 1 : status == platform::NetworkStatus_Mobile ? 2 : 0;
    m_carrierString = reachability.carrierCode();
    if (m_carrierString.empty()) {
        m_carrierString = "unknown";
    }
    // Works on a copy, so m_header keeps just what was set on it. The two network fields are
    // written last and replace entries of the same name.
    std::map<std::string, std::string> header = m_header;
    header["network_type"] = m_networkStatus == 1 ? "wifi" : m_networkStatus == 2 ? "3g" : "unknown";
    header["sim_operator_name"] = m_carrierString;
    std::vector<std::string> lines;
    for (const auto& field : header) {
        const std::string name = headerSafe(field.first);
        const std::string value = headerSafe(field.second);
        // A colon ends the field name in a header line, so a name that contains one would be split
        // in the wrong place. Such a field is dropped, as is one whose name is empty after
        // headerSafe.
        if (name.empty() || name.find(':') != std::string::npos) {
            continue;
        }
        // "name;" is how libcurl sends a field with an empty value.
        lines.push_back(value.empty() ? name + ";" : name + ": " + value);
    }
    return lines;
}

void QPHttpHelper::requestWithGet(const std::string& url, const Json::Value& parameters)
{
    std::string target = applyTestHost(url);
    // An object becomes name=value pairs and a non-empty string is encoded as one piece; other
    // values add nothing, not even the "?".
    if (parameters.isObject() && !parameters.empty()) {
        target += "?" + queryOf(parameters);
    } else if (parameters.isString() && !parameters.asString().empty()) {
        target += "?" + encodeURL(parameters.asString());
    }
    cocos2d::CCLog("requestWithGet urlstring = %s", http::loggableUrl(target).c_str());
    start(http::Request::get(target));
}

void QPHttpHelper::requestWithPost(const std::string& url, const Json::Value& parameters)
{
    http::Request request = http::Request::post(applyTestHost(url));
    size_t uploaded = 0;
    bool unreadable = false;
    auto addPart = [&](const std::string& field, std::string bytes) {
        // The size is added before the bytes are moved into the part, as the string's content is
        // gone afterwards.
        uploaded += bytes.size();
        request.files.push_back({field, "file", "image/jpeg", std::move(bytes)});
    };
    if (parameters.isObject()) {
        for (const std::string& key : parameters.getMemberNames()) {
            if (key != "filePath" && key != "fileData" && key != "headData") {
                request.fields.emplace_back(key, textForm(parameters[key]));
            }
        }
        const Json::Value& paths = parameters["filePath"];
        if (paths.isArray()) {
            for (Json::ArrayIndex i = 0; i < paths.size(); ++i) {
                std::string bytes;
                // One picture that is no path, cannot be read or is over the cap by itself refuses
                // the whole post, so the server never gets a partial set.
                if (!paths[i].isString() || !readFile(paths[i].asString(), &bytes) || bytes.size() > kMaxUploadBytes) {
                    unreadable = true;
                    break;
                }
                addPart("images" + std::to_string(i), std::move(bytes));
            }
        }
        if (parameters["fileData"].isString()) {
            addPart("images0", parameters["fileData"].asString());
        }
        if (parameters["headData"].isString()) {
            addPart("head", parameters["headData"].asString());
        }
    }
    // The cap also holds for the sum of all parts; a total of exactly kMaxUploadBytes still goes
    // out.
    if (unreadable || uploaded > kMaxUploadBytes) {
        cocos2d::CCLog("QPHttpHelper: pictures missing or over %zu bytes, nothing sent", kMaxUploadBytes);
        // A refused upload still replaces the running request, as start() would have done, so the
        // delegate does not get the older reply after this failure.
        m_request.cancel();
        m_lastRequest = request;
        reportLater(urlPathOf(request.url), "POST", kFailureErrorCode);
        return;
    }
    start(std::move(request));
}

void QPHttpHelper::start(http::Request request)
{
    // A helper has one request at a time; a new one drops the one before.
    m_request.cancel();
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        request.timeoutMs = s_timeoutMs;
        // Connecting is part of the total time, so its limit is held to the total: 2000 ms in all
        // with 5000 ms to connect gives 2000 for both.
        request.connectTimeoutMs = std::min(s_connectTimeoutMs, s_timeoutMs);
    }
    request.maxReplyBytes = kMaxReplyBytes;
    // Redirects stay on http and https; an https request follows https only.
    request.followRedirects = true;
    request.headers = headerLines();
    // The record, path and method are taken here because the request is moved into send() below.
    m_lastRequest = request;
    const std::string path = urlPathOf(request.url);
    const std::string method = methodName(request.method);
    std::shared_ptr<bool> alive = m_alive;
    m_request = http::send(std::move(request), [this, alive, path, method](const http::Response& response) {
        // The flag is tested first, since reading m_delegate goes through a helper that may be
        // gone. The delegate is looked up on delivery, and no member is touched after its call. A
        // cancelled request reports nothing.
        if (!*alive || !m_delegate) {
            return;
        }
        if (response.transferred()) {
            m_delegate->responseFinish(path, method, response.body, this);
        } else if (response.failure == http::Failure::TooLarge) {
            // A reply over the cap reads as no reply object.
            m_delegate->responseFinish(path, method, std::string(), this);
        } else if (response.failure != http::Failure::Cancelled) {
            m_delegate->responseError(
                path, method, response.failure == http::Failure::Timeout ? kTimeoutErrorCode : kFailureErrorCode, this);
        }
    });
}

// Reports a failure for a request that was never sent, through the queue and not from within
// requestWithPost, with the same alive check as a real reply.
void QPHttpHelper::reportLater(const std::string& path, const std::string& method, const std::string& errorCode)
{
    std::shared_ptr<bool> alive = m_alive;
    http::defaultQueue()->post([this, alive, path, method, errorCode] {
        if (*alive && m_delegate) {
            m_delegate->responseError(path, method, errorCode, this);
        }
    });
}

}  // namespace qp
