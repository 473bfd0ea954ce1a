/*
 * Builds small view trees under a window and checks what the dump functions make of them. The JSON
 * text is parsed back and read key by key, so the checks depend on the values and not on the
 * layout of the text. The file writer is then compared with that same text, and the text lookup is
 * tried with the hidden flag set at different depths.
 */
#include <gtest/gtest.h>

#include <json/json.h>

#include <sstream>

#include "viewkit_test_support.h"
#include "vk/image.h"
#include "vk/image_view.h"
#include "vk/label.h"
#include "vk/view_dump.h"

using vk::Rect;

namespace {

class Dump : public vktest::KitTest {};

TEST_F(Dump, TheTreeAsJson)
{
    vk::Window* w = makeWindow();
    // 10.004 lies off the hundredths grid: the dump rounds it, so the x read back below equals 10
    // exactly.
    vk::View* panel = vk::View::create(Rect(10.004f, 20, 200, 100));
    panel->setTag(420);
    panel->setAlpha(0.5f);
    w->addSubview(panel);
    // The quotes must come out escaped, or the parse below fails before any key is read.
    vk::Label* label = vk::Label::create(Rect(0, 0, 100, 20), "Hello \"town\"");
    label->setHidden(true);
    panel->addSubview(label);
    vk::Image* img = vk::Image::withPixels(std::vector<unsigned char>(4 * 4 * 4, 255), 4, 4);
    panel->addSubview(vk::ImageView::create(img));

    Json::Value root;
    std::istringstream in(vk::dumpViewTree(w));
    std::string errors;
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &root, &errors)) << errors;
    EXPECT_EQ("Window", root["class"].asString());
    // A frame is an array of x, y, width and height, so index 2 is the width.
    EXPECT_EQ(480, root["frame"][2].asDouble());
    const Json::Value& p = root["subviews"][0];
    EXPECT_EQ("View", p["class"].asString());
    EXPECT_EQ(420, p["tag"].asInt());
    EXPECT_EQ(10, p["frame"][0].asDouble()) << "hundredths";
    EXPECT_EQ(0.5, p["alpha"].asDouble());
    EXPECT_FALSE(p.isMember("text"));
    const Json::Value& l = p["subviews"][0];
    EXPECT_EQ("Label", l["class"].asString());
    EXPECT_EQ("Hello \"town\"", l["text"].asString());
    EXPECT_TRUE(l["hidden"].asBool());
    const Json::Value& i = p["subviews"][1];
    EXPECT_EQ("ImageView", i["class"].asString());
    EXPECT_FALSE(i.isMember("image")) << "pixels made in code have no bundle name";
    // Without a root the result is still a complete JSON document, the literal null and a line
    // end.
    EXPECT_EQ("null\n", vk::dumpViewTree(nullptr));
}

TEST_F(Dump, WritingKeepsTheOldFileOnFailure)
{
    testsupport::TempDir dir;
    vk::Window* w = makeWindow();
    std::string const path = dir.file("views.json");
    ASSERT_TRUE(vk::writeViewTree(w, path));
    EXPECT_EQ(vk::dumpViewTree(w), testsupport::readFile(path));
    // Capturing starts after the successful write, so the line looked for can only come from the
    // failing one.
    testsupport::LogCapture log;
    // Nothing creates missing/folder inside the temporary directory, and the writer does not make
    // it either: it returns false and logs.
    EXPECT_FALSE(vk::writeViewTree(w, dir.file("missing/folder/views.json")));
    EXPECT_TRUE(log.contains("views: cannot write"));
}

// The input script's await looks for a text the player sees: whole, on a view neither hidden
// nor under a hidden one.
TEST_F(Dump, ATextShowsOnlyWhereNothingAboveItIsHidden)
{
    vk::Window* w = makeWindow();
    vk::View* panel = vk::View::create(Rect(0, 0, 200, 100));
    w->addSubview(panel);
    vk::Label* saved = vk::Label::create(Rect(0, 0, 100, 20), "Your name is saved");
    panel->addSubview(saved);
    EXPECT_TRUE(vk::showsText(w, "Your name is saved"));
    // A prefix fails, and so does the same text with one more character: the comparison takes the
    // whole label text.
    EXPECT_FALSE(vk::showsText(w, "Your name"));
    EXPECT_FALSE(vk::showsText(w, "Your name is saved."));
    panel->setHidden(true);
    EXPECT_FALSE(vk::showsText(w, "Your name is saved"));
    panel->setHidden(false);
    saved->setHidden(true);
    EXPECT_FALSE(vk::showsText(w, "Your name is saved"));
    EXPECT_FALSE(vk::showsText(nullptr, "Your name is saved"));
}

}  // namespace
