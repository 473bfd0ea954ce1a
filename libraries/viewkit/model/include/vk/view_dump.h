#pragma once
// The view tree as JSON, for scripted runs (the input script's `views FILE`) and tests: one
// object per view with "class", "tag", "frame" ([x, y, width, height] in its superview's
// points), "hidden", "alpha", "text" (views that show a text), "image" (the bundle name of an
// image shown) and "subviews" (bottom first).
#include <string>

namespace vk {

class View;

std::string dumpViewTree(View const* root);
// Writes the dump (a missing root writes null); false with a log line when the file cannot
// be written (an older file of that name stays).
bool writeViewTree(View const* root, std::string const& path);
// Whether a view of the tree that is not hidden (nor any view above it) shows exactly the text
// (the input script's `await`).
bool showsText(View const* root, std::string const& text);

}  // namespace vk
