#pragma once
// One record of the diagnostic log: the template "nubo4_log_template.plist" of the core
// bundle filled with device, application and SDK facts, and the collected console text under
// "content"."log". The application secret is never part of it. Without the template the
// record stays empty.
#include <string>

#include <json/value.h>

namespace nubo4 {

class Nubo4LogItem {
public:
    Nubo4LogItem();

    bool hasTemplate() const { return m_hasTemplate; }
    // Appends text (kept well-formed UTF-8, at most the log center's cap, oldest dropped);
    // empty text is ignored.
    void appendLog(const std::string& text);
    std::string logContent() const;
    void clearContent();
    bool hasContent() const;
    // The whole record as one line of JSON; "" without a template.
    std::string toJSON() const;
    const Json::Value& logDataWithTemplate() const { return m_data; }

private:
    void fill();

    Json::Value m_data;
    bool m_hasTemplate = false;
};

// The last `limit` bytes of the text, starting after a line break when one is near, never
// inside a UTF-8 character.
std::string keepTail(const std::string& text, size_t limit);

}  // namespace nubo4
