#pragma once
// The art manifest: a text file that lists every sheet and every frame family of the
// bundle's art. See tools/art/README.md for the format.
#include <map>
#include <string>
#include <vector>

namespace bundleart {

using Params = std::map<std::string, std::string>;

enum class SheetFormat { Plist, Xml };

struct SheetSpec {
    std::string id;    // as frame lines name it
    std::string path;  // bundle path without extension, e.g. "images/hud/hud"
    SheetFormat format = SheetFormat::Plist;
};

// One frame to draw.
struct FrameSpec {
    std::string sheet;  // sheet id
    std::string name;   // full frame name, e.g. "townie_walk_2.3.png"
    std::string base;   // the name without animation index and extension ("townie_walk_2")
    std::string kind;   // drawing routine
    int index = 0;      // animation frame
    int count = 1;      // frames of the animation (1 for a still frame)
    std::string theme;  // "summer", "winter" or empty
    Params params;      // the line's key=value pairs plus the named groups of the name rule
    int line = 0;       // manifest line
};

// A whole image file of the bundle that is not a sheet (fonts, backgrounds, banners).
struct FileSpec {
    std::string path;  // bundle path with extension (".png" or ".jpg")
    std::string kind;
    Params params;
    int line = 0;
};

struct Manifest {
    std::vector<SheetSpec> sheets;
    std::vector<FrameSpec> frames;
    std::vector<FileSpec> files;
    std::vector<std::string> themes;

    const SheetSpec* sheet(const std::string& id) const;
};

// Expands a name rule: "{a,b}" alternatives, "{0..4}" and "{00..12}" ranges (the width of
// the first bound pads the numbers), "{key=...}" stores the chosen text under key.
// Each result pairs the text with its named groups. False with a message on a bad rule.
struct Expansion {
    std::string text;
    Params groups;
};
bool expandRule(const std::string& rule, std::vector<Expansion>* out, std::string* error);

// Reads a manifest; `text` is its content. False with "line N: message" on the first error.
// Frame names are checked: one name is drawn once, and the frame lists of XML sheets must
// not end their names in ".png" (the reader appends it).
bool parseManifest(const std::string& text, Manifest* out, std::string* error);

// The frame names of a rule's expansion with `frames` frames, `digits` wide indices
// (0: "name.png" only).
std::vector<std::string> frameNames(const std::string& base, int frames, int digits);

}  // namespace bundleart
