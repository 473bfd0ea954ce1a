#pragma once
// What the tests of the book tabs that load pictures share: a world with a writable folder and
// the string table, a stack that shows the tab's book, pictures of one colour, frames until the
// loader threads delivered, a gate that holds the loaders, the open question and captures.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CCHeadlessGL.h"
#include "CCImage.h"
#include "game/scenes/bookmenu.h"
#include "game/scenes/imageloader.h"
#include "game/scenes/question.h"
#include "game/userprofile.h"
#include "savegame_test_support.h"
#include "ui_test_support.h"
#include "zklang/zklang.h"

namespace booktabtest {

// A w x h picture of one colour.
inline void fillImage(cocos2d::CCImage& image, int w, int h, unsigned char r, unsigned char g, unsigned char b)
{
    std::vector<unsigned char> px(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = r;
        px[i + 1] = g;
        px[i + 2] = b;
        px[i + 3] = 255;
    }
    EXPECT_TRUE(image.initWithRawData(px.data(), static_cast<int>(px.size()), w, h, 8, true));
}

// Holds every loader thread after decoding, before its delivery, until opened.
class LoaderGate {
public:
    LoaderGate()
    {
        game::scenes::ImageInbox::setBeforeDelivery([this](const std::string&) {
            std::unique_lock<std::mutex> lock(mutex);
            ++held;
            cv.notify_all();
            cv.wait(lock, [this] { return released; });
        });
    }
    ~LoaderGate()
    {
        open();
        game::scenes::ImageInbox::waitForLoaders();
        game::scenes::ImageInbox::setBeforeDelivery(nullptr);
    }
    // Until a loader is held.
    void waitForALoader()
    {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [this] { return held >= 1; });
    }
    void open()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            released = true;
        }
        cv.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable cv;
    int held = 0;
    bool released = false;
};

class BookTabTest : public testsupport::UiTest {
protected:
    // Captures go to "<KELMORA_CAPTURE_DIR>/<prefix>-<name>.png".
    explicit BookTabTest(std::string prefix) : capturePrefix(std::move(prefix)) {}

    void SetUp() override
    {
        UiTest::SetUp();
        zkutil::LanguageParserOSXStrings parser;
        ASSERT_TRUE(parser.loadLanguage("l10n"));
        world = std::make_unique<savetest::World>();
        stack = game::scenes::UiStack::node();
        stack->retain();
        scene->addChild(stack);
    }
    void TearDown() override
    {
        game::scenes::ImageInbox::setBeforeDelivery(nullptr);
        stack->popAllUiStates();
        scene->removeAllChildrenWithCleanup(true);
        stack->release();
        frame(0);
        game::scenes::ImageInbox::waitForLoaders();
        game::UserProfile::purgeInstance();
        world.reset();
        zkutil::StringTable::purgeSharedTable();
        UiTest::TearDown();
    }

    // The tab `make` builds for a new book, with the book shown on the stack.
    template <class Make>
    auto openInBook(Make make)
    {
        book = game::scenes::BookMenu::node();
        auto* tab = make(book);
        book->addTab(tab);
        book->showTab(0, 0);
        stack->pushUiState(book);
        advance(1.0);
        return tab;
    }
    // Runs frames until no loader runs and their pictures are delivered.
    void settleLoaders(int rounds)
    {
        for (int i = 0; i < rounds; ++i) {
            game::scenes::ImageInbox::waitForLoaders();
            frame(1.0 / 60);
        }
    }
    // The question shown on the node, or null.
    static game::scenes::Question* questionOn(cocos2d::CCNode* parent)
    {
        for (cocos2d::CCObject* child : parent->getChildren()->data()) {
            if (auto* q = dynamic_cast<game::scenes::Question*>(child)) {
                return q;
            }
        }
        return nullptr;
    }
    void keepCapture(const std::string& name)
    {
        if (const char* dir = std::getenv("KELMORA_CAPTURE_DIR")) {
            frame(0);
            std::vector<unsigned char> px = testsupport::captureFrame();
            cocos2d::ccWritePNG(std::string(dir) + "/" + capturePrefix + "-" + name + ".png",
                                cocos2d::CCHeadlessGL::width(), cocos2d::CCHeadlessGL::height(), px.data());
        }
    }

    std::unique_ptr<savetest::World> world;
    game::scenes::UiStack* stack = nullptr;
    game::scenes::BookMenu* book = nullptr;

private:
    std::string capturePrefix;
};

}  // namespace booktabtest
