// make-bundle-art: draws the art of the application bundle from the text manifest.
//
//   make-bundle-art --manifest tools/art/art.manifest --out bin/Resources
//                   [--index FILE] [--contact DIR] [--animations DIR] [--jobs N]
//   make-bundle-art --manifest FILE --draw FRAME --scale S --png OUT.png
//   make-bundle-art --manifest FILE --preview OUT.png [--theme summer|winter]
//
// For every sheet of the manifest it writes, at scale 1 and at scale 2 ("-hd"), the
// packed PNG and its description (the engine's property list, or the simple XML frame
// list for tile sets); every "file" line becomes a PNG or JPEG of its own. The index
// lists "frame<TAB>sheet" lines; contact sheets show every frame of a sheet with its name.
// Animation scripts are copied from --animations after checking that every frame they
// name is drawn. Exit status 0 on success, 2 for a bad command line (an empty value, a
// theme the manifest does not name), 1 on any other error (nothing is half-written
// silently: the message names the file or manifest line). --draw writes one frame as
// drawn, before trimming (for checks of the packed sheets); --preview draws a small town
// of the art as a player would see it.
#include <dirent.h>
#include <sys/stat.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "animation_check.h"
#include "cli/command_line.h"
#include "image_io.h"
#include "manifest.h"
#include "painter.h"
#include "preview.h"
#include "sheet_builder.h"

using namespace bundleart;

namespace {

struct Options {
    std::string manifest;
    std::string out;
    std::string index;
    std::string contact;
    std::string animations;
    std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::string draw;
    std::string png;
    std::string preview;
    std::string theme = "summer";
    int scale = 1;
    int jobs = 4;
};

// A regular file's bytes: a folder (which opens as a stream on Linux) or a read error is
// refused.
bool readFile(const std::string& path, std::string* text)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    if (st.st_size > 0 && !(s << in.rdbuf())) return false;
    if (in.bad()) return false;
    *text = s.str();
    return true;
}

std::string dirOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string withScale(const std::string& path, int scale)
{
    if (scale == 1) return path;
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + "-hd";
    return path.substr(0, dot) + "-hd" + path.substr(dot);
}

// Draws the given frames on `jobs` threads; the result is in input order.
bool drawAll(const std::vector<const FrameSpec*>& specs, int scale, int jobs, std::vector<DrawnFrame>* out,
             std::string* error)
{
    out->assign(specs.size(), DrawnFrame{});
    std::vector<std::string> errors(specs.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < specs.size(); i = next++) {
            (*out)[i].name = specs[i]->name;
            if (!paintFrame(*specs[i], scale, &(*out)[i].image, &errors[i])) {
                errors[i] = "line " + std::to_string(specs[i]->line) + ": " + specs[i]->name + ": " + errors[i];
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 1; t < jobs; ++t) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();
    for (const std::string& e : errors) {
        if (!e.empty()) {
            *error = e;
            return false;
        }
    }
    return true;
}

bool buildSheets(const Manifest& m, const Options& o, std::multimap<std::string, std::string>* index)
{
    std::string error;
    for (const SheetSpec& sheet : m.sheets) {
        std::vector<const FrameSpec*> specs;
        for (const FrameSpec& f : m.frames) {
            if (f.sheet == sheet.id) specs.push_back(&f);
        }
        if (specs.empty()) continue;
        for (const FrameSpec* f : specs) index->emplace(f->name, sheet.path);
        for (int scale = 1; scale <= 2; ++scale) {
            std::vector<DrawnFrame> frames;
            if (!drawAll(specs, scale, o.jobs, &frames, &error)) {
                std::fprintf(stderr, "make-bundle-art: %s\n", error.c_str());
                return false;
            }
            Image packed;
            std::vector<PlacedFrame> placed;
            if (!packSheet(frames, 4096 / (3 - scale), 2, &packed, &placed, &error)) {
                std::fprintf(stderr, "make-bundle-art: sheet %s at scale %d: %s\n", sheet.path.c_str(), scale,
                             error.c_str());
                return false;
            }
            const std::string base = o.out + "/" + withScale(sheet.path, scale);
            if (!makeDirectories(dirOf(base), &error) || !writePng(base + ".png", packed, &error)) {
                std::fprintf(stderr, "make-bundle-art: %s\n", error.c_str());
                return false;
            }
            const std::string name = base.substr(base.rfind('/') + 1);
            const std::string description =
                sheet.format == SheetFormat::Xml ? xmlFor(placed) : plistFor(placed, name + ".png", packed);
            if (!writeFileIfChanged(base + (sheet.format == SheetFormat::Xml ? ".xml" : ".plist"), description,
                                    &error)) {
                std::fprintf(stderr, "make-bundle-art: %s\n", error.c_str());
                return false;
            }
            if (scale == 1 && !o.contact.empty()) {
                std::string flat = sheet.path;
                std::replace(flat.begin(), flat.end(), '/', '_');
                // Pages of 80 frames, small enough to look at.
                const size_t page = 80;
                for (size_t first = 0; first < frames.size(); first += page) {
                    const std::vector<DrawnFrame> part(
                        frames.begin() + static_cast<long>(first),
                        frames.begin() + static_cast<long>(std::min(frames.size(), first + page)));
                    const std::string file = o.contact + "/" + flat + "_" + std::to_string(first / page + 1) + ".png";
                    if (!makeDirectories(o.contact, &error) || !writePng(file, contactSheet(part, o.font), &error)) {
                        std::fprintf(stderr, "make-bundle-art: %s\n", error.c_str());
                        return false;
                    }
                }
            }
        }
    }
    return true;
}

// Where a file goes at a scale: "-hd" before the extension at scale 2, or with hd=DIR the same
// name in the sibling folder DIR ("image/phone/x.png" and "image/phonehd/x.png").
std::string filePath(const FileSpec& f, int scale)
{
    const std::string hd = param(f.params, "hd");
    if (scale == 1 || hd.empty()) return withScale(f.path, scale);
    const size_t slash = f.path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : f.path.substr(0, slash);
    const size_t parent = folder.rfind('/');
    const std::string base = parent == std::string::npos ? "" : folder.substr(0, parent + 1);
    return base + hd + "/" + f.path.substr(slash == std::string::npos ? 0 : slash + 1);
}

bool buildFiles(const Manifest& m, const Options& o, std::multimap<std::string, std::string>* index)
{
    std::string error;
    for (const FileSpec& f : m.files) {
        index->emplace(f.path, f.path);
        for (int scale = 1; scale <= 2; ++scale) {
            Image img;
            if (!paintFile(f, scale, &img, &error)) {
                std::fprintf(stderr, "make-bundle-art: line %d: %s\n", f.line, error.c_str());
                return false;
            }
            const std::string path = o.out + "/" + filePath(f, scale);
            const bool jpeg = path.size() > 4 && path.compare(path.size() - 4, 4, ".jpg") == 0;
            if (!makeDirectories(dirOf(path), &error) ||
                !(jpeg ? writeJpeg(path, img, 88, &error) : writePng(path, img, &error))) {
                std::fprintf(stderr, "make-bundle-art: %s\n", error.c_str());
                return false;
            }
        }
    }
    return true;
}

// The frame names the bundle will hold (the index's), known from the manifest before anything
// is drawn.
std::set<std::string> frameNames(const Manifest& m)
{
    std::set<std::string> names;
    for (const SheetSpec& sheet : m.sheets) {
        for (const FrameSpec& f : m.frames) {
            if (f.sheet == sheet.id) names.insert(f.name);
        }
    }
    for (const FileSpec& f : m.files) names.insert(f.path);
    return names;
}

// The animation scripts of --animations by name, each checked to name only frames that will be
// drawn: read before the drawing, so that a missing folder or a bad script stops the run at once.
bool readAnimations(const Options& o, const std::set<std::string>& frames,
                    std::vector<std::pair<std::string, std::string>>* scripts)
{
    if (o.animations.empty()) return true;
    DIR* dir = opendir(o.animations.c_str());
    if (!dir) {
        std::fprintf(stderr, "make-bundle-art: cannot read the animations folder %s: %s\n", o.animations.c_str(),
                     std::strerror(errno));
        return false;
    }
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
        const std::string n = e->d_name;
        if (n.size() > 10 && n.compare(n.size() - 10, 10, ".animation") == 0) names.push_back(n);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    std::string error;
    for (const std::string& n : names) {
        std::string text;
        if (!readFile(o.animations + "/" + n, &text)) {
            std::fprintf(stderr, "make-bundle-art: cannot read %s\n", n.c_str());
            return false;
        }
        if (!checkAnimationScript(text, frames, &error)) {
            std::fprintf(stderr, "make-bundle-art: %s: %s\n", n.c_str(), error.c_str());
            return false;
        }
        scripts->emplace_back(n, text);
    }
    return true;
}

bool writeAnimations(const Options& o, const std::vector<std::pair<std::string, std::string>>& scripts)
{
    if (o.animations.empty()) return true;
    std::string error;
    if (!makeDirectories(o.out + "/animations", &error)) {
        std::fprintf(stderr, "make-bundle-art: %s\n", error.c_str());
        return false;
    }
    for (const auto& script : scripts) {
        if (!writeFileIfChanged(o.out + "/animations/" + script.first, script.second, &error)) {
            std::fprintf(stderr, "make-bundle-art: %s\n", error.c_str());
            return false;
        }
    }
    return true;
}

// The table of the options, which the parser and the usage follow. Every option takes a value,
// never an empty one (an empty folder would be the root).
void addOptions(cli::CommandLine& line, Options& o)
{
    line.text("--manifest", "FILE", "the art manifest (tools/art/art.manifest)", &o.manifest);
    line.text("--out", "DIR", "the bundle folder the sheets and files go to", &o.out);
    line.text("--index", "FILE", "write \"frame<TAB>sheet\" lines for every frame", &o.index);
    line.text("--contact", "DIR", "write contact sheets of every sheet's frames there", &o.contact);
    line.text("--animations", "DIR", "copy the animation scripts of DIR, each checked against the frames",
              &o.animations);
    line.text("--font", "TTF", "the font of the contact sheets' names", &o.font);
    line.text("--draw", "FRAME", "draw one frame as drawn, before trimming (with --png)", &o.draw);
    line.whole("--scale", "1|2", "the scale --draw draws at (default 1)", 1, 2,
               [&o](long long n) { o.scale = static_cast<int>(n); });
    line.text("--png", "OUT.png", "the file --draw writes", &o.png);
    line.text("--preview", "OUT.png", "draw a small town of the art as a player sees it", &o.preview);
    line.text("--theme", "summer|winter", "the theme of the preview (default summer)", &o.theme);
    line.whole("--jobs", "N", "threads that draw (1 to 64, default 4)", 1, 64,
               [&o](long long n) { o.jobs = static_cast<int>(n); });
}

std::string usage()
{
    Options unused;
    cli::CommandLine line;
    addOptions(line, unused);
    return line.usage(
        std::vector<std::string>{
            "make-bundle-art --manifest FILE --out DIR [--index FILE] [--contact DIR] [--animations DIR] [--font TTF]",
            "                [--jobs N]", "make-bundle-art --manifest FILE --draw FRAME [--scale 1|2] --png OUT.png",
            "make-bundle-art --manifest FILE --preview OUT.png [--theme summer|winter]"},
        "Draws the art of the application bundle from the text manifest.");
}

int usageError(const std::string& message)
{
    std::fprintf(stderr, "make-bundle-art: %s\n%s", message.c_str(), usage().c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    std::string parseError;
    cli::CommandLine line;
    addOptions(line, o);
    if (!line.parse(argc, argv, &parseError)) return usageError(parseError);
    if (line.helpAsked()) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    if (o.manifest.empty() || (o.out.empty() && (o.draw.empty() || o.png.empty()) && o.preview.empty())) {
        return usageError("give --manifest with --out, --draw and --png, or --preview");
    }
    std::string text, error;
    if (!readFile(o.manifest, &text)) {
        std::fprintf(stderr, "make-bundle-art: cannot read %s (the manifest must be a file)\n", o.manifest.c_str());
        return 1;
    }
    Manifest m;
    if (!parseManifest(text, &m, &error)) {
        std::fprintf(stderr, "make-bundle-art: %s: %s\n", o.manifest.c_str(), error.c_str());
        return 1;
    }
    if (!o.preview.empty()) {
        if (std::find(m.themes.begin(), m.themes.end(), o.theme) == m.themes.end()) {
            std::string themes;
            for (const std::string& t : m.themes) themes += (themes.empty() ? "" : ", ") + t;
            std::fprintf(stderr, "make-bundle-art: --theme %s is no theme of %s (%s)\n", o.theme.c_str(),
                         o.manifest.c_str(), themes.c_str());
            return 2;
        }
        Image img;
        if (!previewTown(m, o.theme, &img, &error) || !writePng(o.preview, img, &error)) {
            std::fprintf(stderr, "make-bundle-art: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if (!o.draw.empty()) {
        for (const FrameSpec& f : m.frames) {
            if (f.name != o.draw) continue;
            Image img;
            if (!paintFrame(f, o.scale, &img, &error) || !writePng(o.png, img, &error)) {
                std::fprintf(stderr, "make-bundle-art: %s\n", error.c_str());
                return 1;
            }
            return 0;
        }
        std::fprintf(stderr, "make-bundle-art: no frame %s\n", o.draw.c_str());
        return 1;
    }
    // The inputs first: the animation scripts and the contact sheets' font, before the drawing.
    std::vector<std::pair<std::string, std::string>> animations;
    if (!readAnimations(o, frameNames(m), &animations)) return 1;
    std::string font;
    if (!o.contact.empty() && !readFile(o.font, &font)) {
        std::fprintf(stderr, "make-bundle-art: cannot read the font %s\n", o.font.c_str());
        return 1;
    }
    std::multimap<std::string, std::string> index;
    if (!buildSheets(m, o, &index) || !buildFiles(m, o, &index) || !writeAnimations(o, animations)) return 1;
    if (!o.index.empty()) {
        std::string lines;
        for (const auto& kv : index) lines += kv.first + "\t" + kv.second + "\n";
        if (!makeDirectories(dirOf(o.index), &error) || !writeFileIfChanged(o.index, lines, &error)) {
            std::fprintf(stderr, "make-bundle-art: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
