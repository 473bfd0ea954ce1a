#pragma once
// Pictures decoded off the main thread. Each load runs on a detached thread of its own that
// reads a file, decodes it and hands the image to an inbox under one process-wide mutex; the
// main thread takes the images out. The threads share the inbox with its owner, so a result
// that arrives after the owner closed its inbox is dropped, never delivered to a gone screen.
// Each load's thread is the host's pending work (a script's settle waits for it): the next
// frame's taker finds its image. An ImageQueue loads a list of pictures one at a time into an
// inbox of its own.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace cocos2d {
class CCImage;
class CCSprite;
}  // namespace cocos2d

namespace game {
namespace scenes {

class ImageInbox {
public:
    // (file name as asked for, decoded image with one reference for the taker)
    typedef std::vector<std::pair<std::string, cocos2d::CCImage*>> Images;

    ImageInbox() = default;
    ~ImageInbox();
    ImageInbox(ImageInbox const&) = delete;
    ImageInbox& operator=(ImageInbox const&) = delete;

    // Starts a detached thread that decodes the file (a full path) into the inbox. A file
    // that cannot be read or decoded is dropped without notice.
    static void load(std::shared_ptr<ImageInbox> const& inbox, std::string const& path);
    // The images delivered so far, in order of arrival; the caller releases each.
    Images take();
    // Takes what was delivered and hands each image to `place` as a sprite of a new texture
    // (an image that makes no texture is dropped); the images are released.
    void takeSprites(std::function<void(std::string const& path, cocos2d::CCSprite* sprite)> const& place);
    // No more deliveries: images waiting and arriving later are released.
    void close();
    bool isClosed() const;

    // Loader threads still running, and a wait until there are none (tests, shutdown).
    static int runningLoaders();
    static void waitForLoaders();
    // Runs on each loader thread after decoding, before the delivery (tests hold threads
    // there); unset by default.
    static void setBeforeDelivery(std::function<void(std::string const& path)> hook);

private:
    void deliver(std::string const& path, cocos2d::CCImage* image);

    Images delivered;
    bool closed = false;
};

// Pictures loaded one after another into an inbox of their own: the next load starts when the
// pictures that came in are handed out.
class ImageQueue {
public:
    ImageQueue() : inbox(std::make_shared<ImageInbox>()) {}

    void push(std::string const& path) { waiting.push_back(path); }
    void clear() { waiting.clear(); }
    size_t size() const { return waiting.size(); }
    // Starts the load of the first waiting picture, if any.
    void loadNext();
    // Hands the pictures that came in to `place` (ImageInbox::takeSprites), then starts the
    // next load.
    void deliver(std::function<void(std::string const& path, cocos2d::CCSprite* sprite)> const& place);
    // Loader threads still running find the inbox closed and drop their pictures.
    void close() { inbox->close(); }

private:
    std::vector<std::string> waiting;
    std::shared_ptr<ImageInbox> inbox;
};

}  // namespace scenes
}  // namespace game
