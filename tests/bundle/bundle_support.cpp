/*
 * Answers questions about the built art bundle: which frames exist, on which sheet, and what their
 * pixels are. The names come from a tab-separated index that is read once, on first use.
 * readFrame() works on the bundle itself, finding a frame's rectangle in the sheet's plist and
 * cutting it out of the PNG, and it keeps both files in static maps for later calls.
 */
#include "bundle_support.h"

#include <sys/stat.h>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace bundletest {

namespace {
struct Index {
    std::map<std::string, std::set<std::string>> bySheet;
    std::set<std::string> all;
    Index()
    {
        std::ifstream in(KELMORA_ART_INDEX);
        for (std::string line; std::getline(in, line);) {
            // A line is a name, a tab and a sheet; lines without a tab are ignored.
            const size_t tab = line.find('\t');
            if (tab == std::string::npos) continue;
            const std::string name = line.substr(0, tab), sheet = line.substr(tab + 1);
            all.insert(name);
            // A name listed as its own sheet goes only into `all`, so it does not appear as a
            // frame of itself.
            if (name != sheet) bySheet[sheet].insert(name);
        }
    }
};
const Index& index()
{
    static const Index i;
    return i;
}
}  // namespace

const std::map<std::string, std::set<std::string>>& framesBySheet()
{
    return index().bySheet;
}
const std::set<std::string>& allFrames()
{
    return index().all;
}

bool hasFile(const std::string& bundlePath)
{
    struct stat st;
    return ::stat((std::string(KELMORA_BUNDLE_DIR) + "/" + bundlePath).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool readFrame(const std::string& sheet, const std::string& frame, bundleart::Image* out, std::string* error)
{
    const std::string base = std::string(KELMORA_BUNDLE_DIR) + "/" + sheet;
    static std::map<std::string, std::string> plists;
    // A plist that cannot be read is kept as empty text, so its frames are then reported as not
    // found.
    if (!plists.count(base)) {
        std::ifstream in(base + ".plist");
        std::stringstream text;
        text << in.rdbuf();
        plists[base] = text.str();
    }
    const std::string& plist = plists[base];
    const std::string::size_type key = plist.find("<key>" + frame + "</key>");
    // Searching from the frame's key finds the first rectangle after it, not that of an earlier
    // frame.
    const std::string::size_type rect = key == std::string::npos ? key : plist.find("<key>frame</key><string>", key);
    int x = 0, y = 0, w = 0, h = 0;
    if (rect == std::string::npos ||
        std::sscanf(plist.c_str() + rect, "<key>frame</key><string>{{%d,%d},{%d,%d}}", &x, &y, &w, &h) != 4) {
        *error = sheet + ".plist has no frame " + frame;
        return false;
    }
    // Sheets are large: each is read once.
    static std::map<std::string, bundleart::Image> sheets;
    auto it = sheets.find(base);
    if (it == sheets.end()) {
        bundleart::Image read;
        // A failed read returns before the map is filled, so a later call tries again.
        if (!bundleart::readPng(base + ".png", &read, error)) return false;
        it = sheets.emplace(base, std::move(read)).first;
    }
    const bundleart::Image& image = it->second;
    // On a sheet 64 wide, x 40 with width 30 reaches 70 and is refused, which keeps the copy below
    // inside the image.
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > image.width || y + h > image.height) {
        *error = frame + " lies outside " + sheet + ".png";
        return false;
    }
    *out = bundleart::Image(w, h);
    for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col) {
            // Copies one pixel of four bytes.
            std::copy(image.at(x + col, y + row), image.at(x + col, y + row) + 4, out->at(col, row));
        }
    }
    return true;
}

}  // namespace bundletest
