#pragma once
#include <map>
#include <ostream>
#include <string>

namespace game {

// String key/value store with typed access, read from and written to a line-oriented text
// form: "key = value" lines in ascending key order; "#" lines, and "/" lines of three or more
// characters, are comments.
//
// Values are formatted and read with the classic-locale stream conversions: floats with six
// significant digits, bools as "1"/"0", and a string value reads back as its first word.
// A stored text that does not convert to the requested type yields the given default.
class Properties {
public:
    Properties();
    virtual ~Properties();

    bool contains(const std::string& key) const;
    void remove(const std::string& key);
    void clear();
    const std::map<std::string, std::string>& entries() const { return m_entries; }

    // Reads a bundle or writable-folder file; false (store unchanged) when it cannot be read.
    bool load(const std::string& path);
    bool loadFromString(const std::string& text);
    // Adds the entries of the text; existing keys are overwritten, others stay.
    void parse(const unsigned char* data, int length);
    bool save(std::ostream& out) const;

    std::string get(const std::string& key, const std::string& defaultValue) const;
    std::string get(const std::string& key, const char* defaultValue) const;
    int get(const std::string& key, int defaultValue) const;
    float get(const std::string& key, float defaultValue) const;
    double get(const std::string& key, double defaultValue) const;
    bool get(const std::string& key, bool defaultValue) const;
    long long get(const std::string& key, long long defaultValue) const;

    void put(const std::string& key, const std::string& value);
    void put(const std::string& key, const char* value);
    void put(const std::string& key, int value);
    void put(const std::string& key, float value);
    void put(const std::string& key, double value);
    void put(const std::string& key, bool value);
    void put(const std::string& key, long long value);

    // The raw stored text, or null when absent.
    const std::string* getRaw(const std::string& key) const;

private:
    void parseLine(const std::string& line);

    std::map<std::string, std::string> m_entries;
};

}  // namespace game
