/*
 * Decodes pictures on detached threads and passes them to the main thread through an inbox. load()
 * counts a new thread, which decodes the file and calls deliver(); the main thread then empties
 * the inbox with take() or takeSprites(). One lock guards every inbox's list and closed flag,
 * another the thread count and the delivery hook. An image carries a single reference from
 * decoding to taking, and whoever drops the image releases it.
 */
#include "game/scenes/imageloader.h"

#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "CCImage.h"
#include "CCPendingWork.h"
#include "CCSprite.h"
#include "CCTexture2D.h"

using namespace cocos2d;

namespace game {
namespace scenes {

namespace {

// Never destroyed: a loader may still run while the program exits.
std::mutex& inboxMutex()
{
    static std::mutex* mutex = new std::mutex();
    return *mutex;
}

struct Loaders {
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
    std::function<void(std::string const&)> beforeDelivery;
};

Loaders& loaders()
{
    static Loaders* l = new Loaders();  // outlives threads still running at exit
    return *l;
}

// Returns an image holding one reference for the caller, or null. The data is passed as JPEG
// whatever the path's extension says, and an empty file never reaches the decoder.
CCImage* decodeFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return nullptr;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
        return nullptr;
    }
    CCImage* image = new CCImage();
    if (!image->initWithImageData(bytes.data(), static_cast<int>(bytes.size()), CCImage::kFmtJpg)) {
        image->release();
        return nullptr;
    }
    return image;
}

}  // namespace

ImageInbox::~ImageInbox()
{
    for (auto& entry : delivered) {
        entry.second->release();
    }
}

void ImageInbox::load(std::shared_ptr<ImageInbox> const& inbox, std::string const& path)
{
    {
        // Counted before the thread exists, so a waitForLoaders() called right after load() cannot
        // find zero and return early.
        std::lock_guard<std::mutex> lock(loaders().mutex);
        ++loaders().running;
    }
    std::shared_ptr<ImageInbox> target = inbox;
    auto work = std::make_shared<CCPendingWork>();
    std::thread([target, path, work]() mutable {
        std::shared_ptr<ImageInbox> receiver = std::move(target);
        // Spares the decoding for an inbox closed already; deliver() checks again, since close()
        // may come while the file is being decoded.
        if (!receiver->isClosed()) {
            if (CCImage* image = decodeFile(path)) {
                std::function<void(std::string const&)> hook;
                {
                    // Copied under the lock but called outside it: a hook that blocks would
                    // otherwise stall load() and runningLoaders().
                    std::lock_guard<std::mutex> lock(loaders().mutex);
                    hook = loaders().beforeDelivery;
                }
                if (hook) {
                    hook(path);
                }
                receiver->deliver(path, image);
            }
        }
        // Let go before the count falls, so once waitForLoaders() returns no loader still holds an
        // inbox. If this is the last reference, the inbox is destroyed on this thread.
        receiver.reset();
        work.reset();
        std::lock_guard<std::mutex> lock(loaders().mutex);
        --loaders().running;
        loaders().idle.notify_all();
    }).detach();
}

void ImageInbox::deliver(std::string const& path, CCImage* image)
{
    // The check and the append share one lock, so no image can slip in after close() has emptied
    // the list.
    std::lock_guard<std::mutex> lock(inboxMutex());
    if (closed) {
        image->release();
        return;
    }
    delivered.emplace_back(path, image);
}

ImageInbox::Images ImageInbox::take()
{
    std::lock_guard<std::mutex> lock(inboxMutex());
    Images images;
    images.swap(delivered);
    return images;
}

void ImageInbox::takeSprites(std::function<void(std::string const& path, CCSprite* sprite)> const& place)
{
    // take() has let go of the lock by now, so `place` may itself load into or close the inbox.
    // Pictures arriving during the loop wait for the next call.
    for (auto& entry : take()) {
        CCTexture2D* texture = new CCTexture2D();
        if (texture->initWithImage(entry.second)) {
            if (CCSprite* sprite = CCSprite::spriteWithTexture(texture)) {
                place(entry.first, sprite);
            }
        }
        // Drops only this function's reference; a sprite retains its texture. The sprite is
        // autoreleased, so `place` has to add it to a parent or retain it.
        texture->release();
        entry.second->release();
    }
}

void ImageInbox::close()
{
    std::lock_guard<std::mutex> lock(inboxMutex());
    closed = true;
    for (auto& entry : delivered) {
        entry.second->release();
    }
    delivered.clear();
}

bool ImageInbox::isClosed() const
{
    std::lock_guard<std::mutex> lock(inboxMutex());
    return closed;
}

int ImageInbox::runningLoaders()
{
    std::lock_guard<std::mutex> lock(loaders().mutex);
    return loaders().running;
}

void ImageInbox::waitForLoaders()
{
    std::unique_lock<std::mutex> lock(loaders().mutex);
    // The condition is checked before the first wait and after each wake-up, so the call returns
    // at once when nothing runs.
    loaders().idle.wait(lock, [] { return loaders().running == 0; });
}

void ImageInbox::setBeforeDelivery(std::function<void(std::string const& path)> hook)
{
    std::lock_guard<std::mutex> lock(loaders().mutex);
    loaders().beforeDelivery = std::move(hook);
}

void ImageQueue::loadNext()
{
    if (waiting.empty()) {
        return;
    }
    const std::string path = waiting.front();
    waiting.erase(waiting.begin());
    ImageInbox::load(inbox, path);
}

void ImageQueue::deliver(std::function<void(std::string const& path, cocos2d::CCSprite* sprite)> const& place)
{
    inbox->takeSprites(place);
    loadNext();
}

}  // namespace scenes
}  // namespace game
