#pragma once
// What the community server's handlers share: the answer being built, the request's parameters.
#include <json/json.h>

#include <cctype>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "community-protocol/calls.h"
#include "community-server/service.h"

namespace community {

struct CommunityService::Answer {
    int status = 200;
    Json::Value body{Json::objectValue};

    static Answer ok()
    {
        Answer a;
        a.body["error_code"] = 0;
        a.body["error_msg"] = "";
        return a;
    }
    static Answer error(int status, int code, const std::string& message)
    {
        Answer a;
        a.status = status;
        a.body["error_code"] = code;
        a.body["error_msg"] = message;
        return a;
    }
    static Answer bad(const std::string& message) { return error(400, kBadRequest, message); }
    static Answer refused(int code, const std::string& message) { return error(200, code, message); }
};

struct CommunityService::Input {
    std::map<std::string, std::string> values;        // the first value of each name
    std::vector<testsupport::RecordedPart> pictures;  // file parts named "images%i" or "head"
    std::string gameHeader;
    // The protocol's calls at the request's path: what the handlers may read.
    std::vector<const community_protocol::Call*> calls;

    bool has(const std::string& name) const
    {
        expect(name);
        return values.count(name) > 0;
    }
    std::string get(const std::string& name) const
    {
        expect(name);
        auto it = values.find(name);
        return it == values.end() ? std::string() : it->second;
    }
    // A name no call at the path takes is a slip of the handler: builds with assertions stop.
    void expect(const std::string& name) const;
    const testsupport::RecordedPart* picture(const std::string& field) const
    {
        for (const testsupport::RecordedPart& part : pictures) {
            if (part.field == field) {
                return &part;
            }
        }
        return nullptr;
    }
};

using Answer = CommunityService::Answer;
using Input = CommunityService::Input;

// Reads the request's parameters into `input`; an error answer when it cannot.
std::optional<Answer> readInput(const testsupport::RecordedRequest& request, Input* input);

// A decimal integer in [min, max], nothing else.
inline std::optional<int64_t> integerIn(const std::string& text, int64_t min, int64_t max)
{
    size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    if (i == text.size() || text.size() - i > 18) {
        return std::nullopt;
    }
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
    }
    if (text[0] == '-') {
        value = -value;
    }
    if (value < min || value > max) {
        return std::nullopt;
    }
    return value;
}

inline std::string jsonText(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

}  // namespace community
