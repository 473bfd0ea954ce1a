/*
 * Answers the community's HTTP calls behind a LoopbackServer. mount registers the handlers; a
 * request then goes through handle to respond, which either sends an uploaded file from /static/
 * or passes the call to dispatch and sends its answer as JSON, and logs it in both cases.
 * readInput turns query, form, multipart or JSON bodies into one Input, refusing malformed ones
 * with an error answer. Faults registered by mount sit in front of the same path and delay, cut or
 * replace the reply. mount must run before picture addresses are built, because it sets their base
 * URL.
 */
#include "community-server/service.h"

#include <fcntl.h>
#include <stb/stb_image.h>
#include <sys/stat.h>
#include <unistd.h>

#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

#include "community-server/service_internal.h"

namespace community {

using testsupport::LoopbackServer;
using testsupport::RecordedPart;
using testsupport::RecordedRequest;
using testsupport::ScriptedReply;

namespace {

// Longest side in pixels. It bounds the memory needed to decode an upload: 4096 x 4096 with four
// channels is already 64 MiB.
constexpr int kMaxPictureSide = 4096;
const char* const kJsonType = "application/json; charset=utf-8";
const char* const kMasked = "***";

// The character passes through unsigned char because tolower is undefined for negative values,
// which bytes from 0x80 up would be where char is signed.
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Checks form and value alike. The lead byte tells how many bytes follow, each of those adds six
// bits, and the resulting code point must then be one that needs this length and is allowed in
// UTF-8.
bool validUtf8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xe0) == 0xc0) {
            extra = 1;
            code = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            extra = 2;
            code = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // The last byte of the sequence is at i + extra and must lie within the text, so a
        // character cut off at the end is refused before it is read.
        if (i + extra >= text.size()) {
            return false;
        }
        for (size_t k = 1; k <= extra; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3f);
        }
        // The smallest code point for 1, 2 and 3 following bytes. A smaller one is an overlong
        // form: C0 AF decodes to 0x2F, below 0x80, and is refused. Surrogates and values above
        // 0x10FFFF are refused too.
        const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (code < least[extra] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

// Every "%" is followed by two hexadecimal digits.
bool wellEscaped(const std::string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            // Both digits must exist: in "a%4" the sign is at 1 and the size is 3, so 1 + 2 >= 3
            // fails the text.
            if (i + 2 >= text.size()) {
                return false;
            }
            if (!std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
                return false;
            }
        }
    }
    return true;
}

// Accepts "head", or "images" followed by at least one digit and nothing else: "images0" and
// "images12" pass, while "images" and "images1a" do not.
bool isPictureField(const std::string& name)
{
    if (name == "head") {
        return true;
    }
    if (name.size() < 7 || name.compare(0, 6, "images") != 0) {
        return false;
    }
    return std::all_of(name.begin() + 6, name.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// "jpg" or "png" when the bytes decode as such a picture of a sane size, else "".
std::string pictureKind(const std::string& bytes)
{
    std::string kind;
    // The signature decides the kind, so other formats that stb_image could decode are refused
    // here.
    if (bytes.size() >= 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
        kind = "png";
    } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xff\xd8\xff") == 0) {
        kind = "jpg";
    } else {
        return "";
    }
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const int size = static_cast<int>(bytes.size());
    int w = 0, h = 0, channels = 0;
    // Reads the header only, so an oversized picture is refused before memory for its pixels is
    // taken.
    if (!stbi_info_from_memory(data, size, &w, &h, &channels) || w <= 0 || h <= 0 || w > kMaxPictureSide ||
        h > kMaxPictureSide) {
        return "";
    }
    // The pixels are not used. Decoding shows whether the data behind a good header can be read.
    unsigned char* pixels = stbi_load_from_memory(data, size, &w, &h, &channels, 0);
    if (pixels == nullptr) {
        return "";
    }
    stbi_image_free(pixels);
    return kind;
}

// Matches the names that storePicture and the seed give out: 32 lowercase hexadecimal digits and
// one of two endings. As neither a slash nor a further dot can pass, a requested name cannot lead
// out of the uploads directory.
bool validUploadName(const std::string& name)
{
    if (name.size() != 36 || (name.compare(32, 4, ".jpg") != 0 && name.compare(32, 4, ".png") != 0)) {
        return false;
    }
    return std::all_of(name.begin(), name.begin() + 32,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

namespace {

// A value as the log shows it: at most 200 bytes, whole characters, UTF-8 only.
std::string loggable(const std::string& value)
{
    if (!validUtf8(value)) {
        return "(not UTF-8)";
    }
    if (value.size() <= 200) {
        return value;
    }
    // Moves the cut back to the start of a character. If a three-byte character fills bytes 199 to
    // 201, byte 200 is a following byte, so the cut goes to 199 and drops the character whole.
    size_t end = 200;
    while (end > 0 && (static_cast<unsigned char>(value[end]) & 0xc0) == 0x80) {
        --end;
    }
    return value.substr(0, end) + "...";
}

// The mask of logged values.
bool isSecret(const std::string& name)
{
    // Compared in lower case, so "Token" is masked as well.
    const std::string key = lower(name);
    return key == "password" || key == "token" || key == "auth_code";
}

}  // namespace

// Reads the request's parameters into `input`; an error answer when it cannot.
std::optional<Answer> readInput(const RecordedRequest& request, Input* input)
{
    if (!wellEscaped(request.query)) {
        return Answer::bad("malformed query");
    }
    // Only the start of the type is compared below, so parameters such as a charset or the
    // multipart boundary do not matter.
    const std::string type = lower(request.header("Content-Type"));
    // The query's parameters come first and those of the body are appended after them.
    std::vector<std::pair<std::string, std::string>> pairs = request.params;
    if (type.rfind("application/x-www-form-urlencoded", 0) == 0) {
        if (!wellEscaped(request.body)) {
            return Answer::bad("malformed form");
        }
        pairs.insert(pairs.end(), request.fields.begin(), request.fields.end());
    } else if (type.rfind("multipart/form-data", 0) == 0) {
        for (const auto& field : request.fields) {
            // A picture sent as a plain form field, without a file name, is treated as a file part
            // and counts towards the same limit. It also stays out of the UTF-8 check below, which
            // its bytes would fail.
            if (isPictureField(field.first)) {
                input->pictures.push_back({field.first, "", "", field.second});
            } else {
                pairs.push_back(field);
            }
        }
        for (const RecordedPart& part : request.files) {
            // File parts under other names are an error rather than being ignored; the name is
            // shortened for the message.
            if (!isPictureField(part.field)) {
                return Answer::bad("unexpected file part \"" + part.field.substr(0, 40) + "\"");
            }
            input->pictures.push_back(part);
        }
        if (input->pictures.size() > kMaxFileParts) {
            return Answer::bad("more than " + std::to_string(kMaxFileParts) + " file parts");
        }
    } else if (type.rfind("application/json", 0) == 0) {
        Json::CharReaderBuilder builder;
        Json::CharReaderBuilder::strictMode(&builder.settings_);
        // Set after strictMode, which writes a stack limit of its own into the settings.
        builder["stackLimit"] = 20;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value root;
        std::string errors;
        const char* begin = request.body.data();
        bool parsed = false;
        try {
            parsed = reader->parse(begin, begin + request.body.size(), &root, &errors);
        } catch (const std::exception&) {
            parsed = false;  // nested deeper than the stack limit
        }
        // An array or a bare value may parse, but it has no names to use as parameters.
        if (!parsed || !root.isObject()) {
            return Answer::bad("malformed JSON body");
        }
        for (const std::string& name : root.getMemberNames()) {
            const Json::Value& value = root[name];
            if (value.isString()) {
                pairs.emplace_back(name, value.asString());
            } else if (value.isInt64()) {
                // Integers become decimal text, so calls read them just as they would from a form.
                // Fractions, booleans, null and nested values are refused.
                pairs.emplace_back(name, std::to_string(value.asInt64()));
            } else {
                return Answer::bad("JSON value of \"" + name.substr(0, 40) + "\" is no text or integer");
            }
        }
    } else if (!request.body.empty()) {
        // An empty body is fine with a missing or unknown type, as a plain GET has.
        return Answer::bad("unsupported body type");
    }
    for (const auto& pair : pairs) {
        // Checks names and values from all sources in one place, so what reaches input->values is
        // UTF-8.
        if (!validUtf8(pair.first) || !validUtf8(pair.second)) {
            return Answer::bad("parameters must be UTF-8");
        }
        input->values.emplace(pair.first, pair.second);
    }
    input->gameHeader = request.header("gameid");
    return std::nullopt;
}

// Reads PATH=KIND with an optional "*N". For "/a/b=delay:500*3" the path becomes "/2/a/b", the
// count 3, the kind "delay" and the delay 500 ms. The fault is written only on success; otherwise
// the error text is set.
bool parseFault(const std::string& text, Fault* fault, std::string* error)
{
    // The last "=" splits the text, so the path itself may contain one.
    const size_t equals = text.rfind('=');
    if (equals == std::string::npos || equals == 0) {
        *error = "expected PATH=KIND, got \"" + text + "\"";
        return false;
    }
    Fault f;
    f.path = text.substr(0, equals);
    if (f.path[0] != '/') {
        *error = "the path of \"" + text + "\" does not start with /";
        return false;
    }
    // A short path gets the "/2" prefix; one that already begins with "/2/" or "/static/" is kept
    // as it is.
    if (f.path.rfind("/2/", 0) != 0 && f.path.rfind("/static/", 0) != 0) {
        f.path = "/2" + f.path;
    }
    std::string kind = text.substr(equals + 1);
    // The count is taken off first, so that the checks below see the bare kind and the delay's
    // number has no "*N" behind it.
    if (const size_t star = kind.find('*'); star != std::string::npos) {
        const std::optional<int64_t> times = integerIn(kind.substr(star + 1), 1, 1000000);
        if (!times) {
            *error = "bad count in \"" + text + "\" (KIND*N, N from 1)";
            return false;
        }
        f.times = static_cast<int>(*times);
        kind.resize(star);
    }
    if (kind.rfind("delay", 0) == 0) {
        if (kind.size() > 5) {
            // Anything after "delay" must be a colon and a number: "delayed" fails here, and so
            // does "delay:". A bare "delay" keeps the default of the Fault.
            const std::optional<int64_t> ms = kind[5] == ':' ? integerIn(kind.substr(6), 0, 600000) : std::nullopt;
            if (!ms) {
                *error = "bad delay in \"" + text + "\" (delay or delay:MS)";
                return false;
            }
            f.delayMs = static_cast<int>(*ms);
        }
        kind = "delay";
    } else if (kind != "html" && kind != "500" && kind != "drop" && kind != "cut") {
        *error = "unknown fault kind \"" + kind + "\" (delay[:MS], html, 500, drop, cut)";
        return false;
    }
    f.kind = kind;
    *fault = f;
    return true;
}

// An empty clock or random source is replaced by the system's, so the rest of the class can call
// both without testing them. The default clock counts milliseconds since the Unix epoch.
CommunityService::CommunityService(Store& store, ServiceConfig config) : m_store(store), m_config(std::move(config))
{
    if (!m_config.clock) {
        m_config.clock = [] {
            return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::system_clock::now().time_since_epoch())
                                            .count());
        };
    }
    if (!m_config.random) {
        m_config.random = systemRandom();
    }
}

int64_t CommunityService::now() const
{
    return m_config.clock();
}

// No upload gives an empty address rather than one that ends in "/static/".
std::string CommunityService::staticUrl(const std::string& upload) const
{
    return upload.empty() ? std::string() : m_config.baseUrl + "/static/" + upload;
}

bool CommunityService::isPicture(const std::string& bytes)
{
    return !pictureKind(bytes).empty();
}

// Returns the new file's name, or an empty string when the bytes are no accepted picture or cannot
// be written. The data goes to a ".part" file first and is renamed when complete, so a
// half-written picture never appears under a name that can be requested.
std::string CommunityService::storePicture(const std::string& bytes)
{
    const std::string kind = pictureKind(bytes);
    if (kind.empty()) {
        return "";
    }
    const std::string name = randomHex(m_config.random, 16) + "." + kind;
    const std::string path = m_config.uploadsDir + "/" + name;
    const std::string partial = path + ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closed before the test, because buffered data may fail to reach the disk only at this
        // point.
        out.close();
        if (!out) {
            std::remove(partial.c_str());
            return "";
        }
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        std::remove(partial.c_str());
        return "";
    }
    return name;
}

// Builds the reply for a bare status, in the same JSON form as the calls' own errors. Statuses
// other than 413 and 404 keep their number but share the bad-request code.
ScriptedReply CommunityService::errorReply(int status)
{
    Answer answer = status == 413   ? Answer::error(413, kTooLarge, "the request is too large")
                    : status == 404 ? Answer::error(404, kNoSuchCall, "no such call")
                                    : Answer::error(status, kBadRequest, "the request could not be read");
    return ScriptedReply::text(status, jsonText(answer.body), kJsonType);
}

// Gives the server the limit on body size and the function that words its own error replies.
LoopbackServer::Options CommunityService::serverOptions()
{
    LoopbackServer::Options options;
    options.maxBodyBytes = kMaxRequestBytes;
    options.errorReply = &CommunityService::errorReply;
    return options;
}

ScriptedReply CommunityService::handle(const RecordedRequest& request)
{
    return respond(request, "");
}

// The fault's name is only passed on to the log here; the caller changes the finished reply. An
// empty name means an ordinary request.
ScriptedReply CommunityService::respond(const RecordedRequest& request, const std::string& fault)
{
    Answer answer;
    if (request.path.rfind("/static/", 0) == 0) {
        const std::string name = request.path.substr(8);
        std::ifstream in;
        // The stream stays closed for a bad name or another method, so those cases and a missing
        // file all end in the same 404.
        if (validUploadName(name) && (request.method == "GET" || request.method == "HEAD")) {
            in.open(m_config.uploadsDir + "/" + name, std::ios::binary);
        }
        if (in.is_open() && in) {
            std::ostringstream bytes;
            bytes << in.rdbuf();
            log(request, 200, 0, fault);
            // The ending starts at index 33, after 32 digits and the dot.
            return ScriptedReply::text(200, bytes.str(), name.compare(33, 3, "png") == 0 ? "image/png" : "image/jpeg");
        }
        answer = Answer::error(404, kNotFound, "no such file");
    } else {
        Input input;
        try {
            answer = dispatch(request, input);
        } catch (const std::exception&) {
            // An exception from a call becomes a 500 without its text, and the request is still
            // logged below.
            answer = Answer::error(500, kServerError, "the server failed to answer");
        }
    }
    log(request, answer.status, answer.body["error_code"].asInt(), fault);
    return ScriptedReply::text(answer.status, jsonText(answer.body), kJsonType);
}

// Writes one JSON object for each request, or nothing when no log function is set.
void CommunityService::log(const RecordedRequest& request, int status, int code, const std::string& fault) const
{
    if (!m_config.log) {
        return;
    }
    Json::Value line;
    line["time"] = Json::Int64(now());
    line["method"] = request.method;
    line["path"] = request.path;
    line["status"] = status;
    line["error_code"] = code;
    if (!fault.empty()) {
        line["fault"] = fault;
    }
    Json::Value params(Json::objectValue);
    auto add = [&params](const std::vector<std::pair<std::string, std::string>>& pairs) {
        for (const auto& pair : pairs) {
            // The masking goes by the parameter's name, before the value is looked at. A name that
            // occurs twice keeps its last value, so a form field replaces a query parameter of the
            // same name in the log.
            params[loggable(pair.first)] = isSecret(pair.first) ? kMasked : loggable(pair.second);
        }
    };
    add(request.params);
    add(request.fields);
    line["params"] = params;
    Json::Value files(Json::arrayValue);
    for (const RecordedPart& part : request.files) {
        Json::Value file;
        file["field"] = loggable(part.field);
        // Files are logged by field name and size only, never by content.
        file["bytes"] = Json::UInt64(part.content.size());
        files.append(file);
    }
    line["files"] = files;
    m_config.log(jsonText(line) + "\n");
}

void CommunityService::mount(LoopbackServer& server, const std::vector<Fault>& faults)
{
    // staticUrl builds on this, and the address is known only from the server.
    m_config.baseUrl = server.url();
    auto real = [this](const RecordedRequest& request) { return handle(request); };
    server.replyUnder("/", real);
    server.replyUnder("/static/", real);
    for (const std::string& path : callPaths()) {
        server.reply(path, real);
    }
    for (const Fault& fault : faults) {
        // One counter for each fault, shared by all copies of its handler; atomic, so that
        // requests served at the same time do not take the same turn.
        auto left = std::make_shared<std::atomic<int>>(fault.times);
        server.reply(fault.path, [this, fault, left](const RecordedRequest& request) {
            // fetch_sub returns the value before the subtraction: with times 2 the first two
            // requests see 2 and 1 and get the fault, the third sees 0 and is handled normally.
            // With times 0 the counter is skipped and the fault stays on.
            if (fault.times > 0 && left->fetch_sub(1) <= 0) {
                return handle(request);
            }
            if (fault.kind == "delay") {
                // The call is carried out at once and any changes it makes are kept; only the
                // reply is held back.
                ScriptedReply reply = respond(request, "delay");
                reply.delayMs = fault.delayMs;
                return reply;
            }
            if (fault.kind == "cut") {
                // The call does its work; its reply stops half way.
                ScriptedReply reply = respond(request, "cut");
                // Whole division: a body of 101 bytes stops after 50.
                reply.cutAfter = static_cast<long>(reply.body.size() / 2);
                return reply;
            }
            // The remaining kinds never reach dispatch, so the call has no effect and respond
            // cannot log it. A dropped request is logged with status 200, although no reply goes
            // out.
            log(request, fault.kind == "500" ? 500 : 200, 0, fault.kind);
            if (fault.kind == "html") {
                return ScriptedReply::text(200, "<html><body><h1>Service unavailable</h1></body></html>", "text/html");
            }
            if (fault.kind == "500") {
                Answer answer = Answer::error(500, kServerError, "internal server error");
                return ScriptedReply::text(500, jsonText(answer.body), kJsonType);
            }
            // Of the kinds that parseFault accepts, only "drop" gets this far.
            return ScriptedReply::dropped();
        });
    }
}

}  // namespace community
