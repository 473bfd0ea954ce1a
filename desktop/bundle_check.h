#pragma once
// What the application bundle lacked during a run: the lists that --strict-bundle reports.
#include <cstdio>
#include <string>
#include <vector>

struct MissingBundleItems {
    std::string kind;                // "frames", "keys", "street pieces", ...
    std::vector<std::string> names;  // frames in the order first asked for, text keys sorted
};

// Whether the folder is a bundle of the game: it holds the feature configuration and the
// scenario table the launch reads. An empty folder or another program's is not; `error` then
// names the folder and what it lacks.
bool isGameBundle(const std::string& folder, std::string* error);

// Every kind of bundle item the run asked for and did not find (kinds with nothing
// missing are left out). Each subsystem that looks items up by name adds its list here.
std::vector<MissingBundleItems> collectMissingBundleItems();

// Clears the records, so that a run starts with empty lists.
void clearMissingBundleItems();

// Writes one line per missing item ("missing frames: name") to `out`; true when nothing
// was missing.
bool reportMissingBundleItems(std::FILE* out, const std::vector<MissingBundleItems>& missing);
