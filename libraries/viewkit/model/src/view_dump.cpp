/*
 * Turns a view tree into JSON text, writes that text to a file, and searches a tree for a given
 * text. Both walks go depth first through the subviews and ask each view they visit to describe
 * itself.
 */
#include "vk/view_dump.h"

#include <json/json.h>

#include <cmath>
#include <memory>
#include <sstream>

#include "CCCommon.h"
#include "CCFileUtils.h"
#include "vk/view.h"

namespace vk {

namespace {

// Hundredths are enough to read a layout; they keep the dump stable across compilers.
double rounded(float v)
{
    // JSON has no form for infinity or NaN, so these become 0. Otherwise 10.126 becomes 10.13.
    return std::isfinite(v) ? std::round(static_cast<double>(v) * 100.0) / 100.0 : 0.0;
}

Json::Value describeTree(View const* v)
{
    Json::Value out(Json::objectValue);
    ViewDescription d;
    v->describe(d);
    out["class"] = d.className;
    out["tag"] = v->tag();
    Rect const f = v->frame();
    Json::Value frame(Json::arrayValue);
    for (float n : {f.origin.x, f.origin.y, f.size.width, f.size.height}) frame.append(rounded(n));
    out["frame"] = frame;
    out["hidden"] = v->isHidden();
    out["alpha"] = rounded(v->alpha());
    // The key is written even for empty text, which keeps a view with empty text apart from one
    // that has none.
    if (d.hasText) out["text"] = d.text;
    if (!d.imageName.empty()) out["image"] = d.imageName;
    Json::Value subs(Json::arrayValue);
    for (View const* s : v->subviews()) subs.append(describeTree(s));
    out["subviews"] = subs;
    return out;
}

}  // namespace

std::string dumpViewTree(View const* root)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = " ";
    builder["emitUTF8"] = true;
    // A null root gives the JSON value null.
    std::string text = Json::writeString(builder, root ? describeTree(root) : Json::Value());
    text += "\n";
    return text;
}

bool writeViewTree(View const* root, std::string const& path)
{
    std::string const text = dumpViewTree(root);
    std::string error;
    if (!cocos2d::CCFileUtils::writeFileAtomically(path, text, 0644, &error)) {
        cocos2d::CCLog("views: cannot write %s: %s", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

bool showsText(View const* root, std::string const& text)
{
    // A hidden view rules out its whole subtree. Alpha plays no part here.
    if (!root || root->isHidden()) return false;
    ViewDescription d;
    root->describe(d);
    // The whole text must match; a part of it is not enough.
    if (d.hasText && d.text == text) return true;
    for (View const* s : root->subviews()) {
        if (showsText(s, text)) return true;
    }
    return false;
}

}  // namespace vk
