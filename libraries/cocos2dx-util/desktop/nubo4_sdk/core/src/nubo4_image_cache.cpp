/*
 * Keeps images on disk under names made from their URLs and downloads missing ones, a limited
 * number at a time. loadImage ties the two together: it returns a cached image at once, or else
 * queues the URL on a downloader and adds ImageAutoSaver as a delegate, which writes the result
 * into the cache. The file names are reversible Base64, so the cached URLs can be listed without a
 * separate index. Background writes run on threads held by the shared helper, and clearing the
 * cache or destroying the helper waits for them.
 */
#include "nubo4/nubo4_image_cache.h"

#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "nubo4/nubo4_log_center.h"
#include "nubo4/nubo4_sdk_utils.h"
#include "vk/image.h"

namespace nubo4 {

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxFileName = 255;

// Gives each write its own temporary name, so two threads saving the same URL do not write into
// one file.
std::atomic<unsigned> s_tempCounter{0};

// Writes the bytes to a temporary file beside the target (its name holds ".cache", so
// allKeys skips it) and renames it into place.
void writeAtomically(const std::string& path, const std::vector<unsigned char>& bytes)
{
    const std::string temp = path + "." + std::to_string(++s_tempCounter) + ".cache";
    {
        // The inner block closes the stream before the rename, so buffered bytes are written out
        // first.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            out.close();
            std::remove(temp.c_str());
            return;  // the image stays uncached
        }
    }
    // Until the rename the target keeps its earlier content, so a reader does not meet a
    // half-written image. If the rename fails, the temporary file is removed.
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
    }
}

}  // namespace

Nubo4ImageCacheHelper& Nubo4ImageCacheHelper::sharedHelper()
{
    static Nubo4ImageCacheHelper helper;
    return helper;
}

// The writes still running end before the process does (a thread left joinable would end it
// with std::terminate).
Nubo4ImageCacheHelper::~Nubo4ImageCacheHelper()
{
    finishWrites();
}

void Nubo4ImageCacheHelper::writeInBackground(const std::string& path, std::vector<unsigned char> bytes)
{
    // The lock covers both the counter and the thread list. The thread owns its copy of the path
    // and the bytes, so the caller need not wait; it stays in the list until finishWrites joins
    // it.
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_started;
    m_writes.emplace_back([path, bytes = std::move(bytes)] { writeAtomically(path, bytes); });
}

void Nubo4ImageCacheHelper::finishWrites()
{
    std::vector<std::thread> writes;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The list is taken out under the lock and joined without it, so new writes can be started
        // while this call waits.
        writes.swap(m_writes);
    }
    for (std::thread& write : writes) {
        write.join();
    }
}

unsigned Nubo4ImageCacheHelper::writesStarted() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_started;
}

std::string Nubo4ImageCacheHelper::cacheFolder()
{
    // The trailing slash is needed, as callers append the file name directly.
    return Nubo4SDKUtils::libraryPath("Caches/nubo4_images/");
}

std::string Nubo4ImageCacheHelper::fileNameOfUrl(const std::string& url)
{
    if (url.empty() || url.size() > kMaxFileName) {
        return "";  // its Base64 would be longer still
    }
    // Base64 turns three bytes into four characters, rounded up, and EVP_EncodeBlock adds a
    // terminating zero. A URL of 10 bytes needs 4 * 4 + 1 = 17 places; the returned length of 16
    // then cuts the zero off.
    std::string name(4 * ((url.size() + 2) / 3) + 1, '\0');
    const int length =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&name[0]), reinterpret_cast<const unsigned char*>(url.data()),
                        static_cast<int>(url.size()));
    name.resize(static_cast<size_t>(std::max(length, 0)));
    // The longest URL that fits has 189 bytes, which give 252 characters; 190 bytes already give
    // 256. Longer URLs have no file name and are not cached.
    if (name.size() > kMaxFileName) {
        return "";
    }
    // The URL-safe alphabet: "/" cannot be part of a file name.
    std::replace(name.begin(), name.end(), '+', '-');
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
}

bool Nubo4ImageCacheHelper::urlOfFileName(const std::string& name, std::string* url)
{
    std::string text = name;
    std::replace(text.begin(), text.end(), '-', '+');
    std::replace(text.begin(), text.end(), '_', '/');
    // Rejects files that the cache did not name, such as ones with a dot, before the decoder sees
    // them.
    if (text.empty() || text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") !=
                            std::string::npos) {
        return false;
    }
    // Restores padding that a name may lack: "YWI" becomes "YWI=", since the decoder needs a
    // multiple of four.
    while (text.size() % 4 != 0) {
        text += '=';
    }
    std::string bytes(text.size() / 4 * 3, '\0');
    const int length =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(&bytes[0]),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (length < 0) {
        return false;
    }
    // EVP_DecodeBlock counts padding as zero bytes. For "YWI=" it returns 3, and taking off the
    // one "=" leaves the 2 bytes "ab".
    size_t padding = 0;
    for (size_t i = text.size(); i > 0 && text[i - 1] == '=' && padding < 2; --i) {
        ++padding;
    }
    if (static_cast<size_t>(length) < padding) {
        return false;
    }
    bytes.resize(static_cast<size_t>(length) - padding);
    *url = bytes;
    return !bytes.empty();
}

std::string Nubo4ImageCacheHelper::getFilePathByUrl(const std::string& url)
{
    const std::string name = fileNameOfUrl(url);
    if (name.empty()) {
        return "";
    }
    const std::string folder = cacheFolder();
    std::error_code error;
    // A failure here is not reported; writing the file then fails as well and the image stays
    // uncached.
    fs::create_directories(folder, error);
    return folder + name;
}

bool Nubo4ImageCacheHelper::isImageCached(const std::string& url)
{
    const std::string name = fileNameOfUrl(url);
    std::error_code error;
    // The overload with an error code reports a missing folder as false and does not throw.
    return !name.empty() && fs::is_regular_file(cacheFolder() + name, error);
}

vk::Image* Nubo4ImageCacheHelper::loadCachedImage(const std::string& url)
{
    if (!isImageCached(url)) {
        return nullptr;
    }
    std::ifstream in(cacheFolder() + fileNameOfUrl(url), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty file counts as not cached, so loadImage goes on to download the image.
    if (bytes.empty()) {
        return nullptr;
    }
    return vk::Image::withData(bytes.data(), bytes.size());
}

bool Nubo4ImageCacheHelper::cacheImage(const std::string& url, const vk::Image* image, bool async)
{
    const std::string path = getFilePathByUrl(url);
    std::vector<unsigned char> png;
    // The PNG is encoded on the calling thread, so the writer thread does not touch the image,
    // which may be gone by then.
    if (path.empty() || !image || !image->encodePNG(png)) {
        return false;
    }
    if (!async) {
        writeAtomically(path, png);
        return true;
    }
    // The true returned after this means that the write was started, not that the file is there;
    // waitForWrites waits for it.
    sharedHelper().writeInBackground(path, std::move(png));
    return true;
}

void Nubo4ImageCacheHelper::waitForWrites()
{
    sharedHelper().finishWrites();
}

void Nubo4ImageCacheHelper::clearAll()
{
    // A write still running could otherwise put its file back after the folder was emptied.
    waitForWrites();
    std::error_code error;
    fs::remove_all(cacheFolder(), error);
}

std::vector<std::string> Nubo4ImageCacheHelper::allKeys()
{
    std::vector<std::string> keys;
    std::error_code error;
    fs::directory_iterator it(cacheFolder(), error);
    if (error) {
        return keys;
    }
    for (const fs::directory_entry& entry : it) {
        const std::string name = entry.path().filename().string();
        std::string url;
        // Temporary files and names that do not decode to a URL are left out.
        if (name.find(".cache") == std::string::npos && urlOfFileName(name, &url)) {
            keys.push_back(url);
        }
    }
    // Directory order is unspecified, so sorting gives callers a stable list.
    std::sort(keys.begin(), keys.end());
    return keys;
}

// ---- Downloader ----

Nubo4ImageDownloader::Nubo4ImageDownloader() = default;

Nubo4ImageDownloader::~Nubo4ImageDownloader()
{
    cancelAll();
}

void Nubo4ImageDownloader::addTask(const std::string& url)
{
    if (url.empty()) {
        return;
    }
    // Equal URLs are not merged, so adding one twice queues two downloads. If a slot is free the
    // download starts at once, and delegates may be called before addTask returns.
    m_queue.push_back(url);
    startNext();
}

void Nubo4ImageDownloader::addDelegate(Nubo4ImageDownloadDelegate* delegate)
{
    // Adding a delegate twice has no effect, which lets loadImage add it on each call. The list
    // holds bare pointers, so a delegate must be removed before it is destroyed.
    if (delegate && std::find(m_delegates.begin(), m_delegates.end(), delegate) == m_delegates.end()) {
        m_delegates.push_back(delegate);
    }
}

void Nubo4ImageDownloader::removeDelegate(Nubo4ImageDownloadDelegate* delegate)
{
    m_delegates.erase(std::remove(m_delegates.begin(), m_delegates.end(), delegate), m_delegates.end());
}

void Nubo4ImageDownloader::removeAllDelegate()
{
    m_delegates.clear();
}

void Nubo4ImageDownloader::cancelAll()
{
    m_queue.clear();
    std::vector<Running> running;
    // The list is emptied before the handles are cancelled, so the loop does not run over a list
    // that changes under it. Delegates are not told, and they have to be added again before the
    // next use.
    running.swap(m_running);
    for (Running& download : running) {
        download.handle.cancel();
    }
    m_delegates.clear();
}

void Nubo4ImageDownloader::startNext()
{
    while (static_cast<int>(m_running.size()) < kMaxConcurrent && !m_queue.empty()) {
        const std::string url = m_queue.front();
        m_queue.pop_front();
        // Delegates hear of it before the exchange starts; one may cancel everything.
        const std::vector<Nubo4ImageDownloadDelegate*> delegates = m_delegates;
        for (Nubo4ImageDownloadDelegate* delegate : delegates) {
            // The loop runs over a copy because a delegate may change the list. One that has been
            // removed by an earlier call is skipped, as its pointer may no longer be valid.
            if (std::find(m_delegates.begin(), m_delegates.end(), delegate) != m_delegates.end()) {
                delegate->nubo4ImageDownloaderWillDownloadImageFromUrl(this, url);
            }
        }
        http::Request request = http::Request::get(url);
        request.timeoutMs = m_timeoutMs;
        request.connectTimeoutMs = std::min(request.connectTimeoutMs, m_timeoutMs);
        request.maxReplyBytes = kMaxImageBytes;
        request.followRedirects = true;
        // Downloads are told apart by number, since the same URL can be running more than once.
        const unsigned id = m_nextId++;
        m_running.push_back({id, url, http::Handle()});
        http::Handle handle = http::send(
            std::move(request), [this, id, url](const http::Response& response) { finished(id, url, response); });
        // The entry is looked up again by its number, because the list may have changed during the
        // send and a reference into it might not hold.
        for (Running& download : m_running) {
            if (download.id == id) {
                download.handle = handle;
            }
        }
        m_mostRunning = std::max(m_mostRunning, static_cast<int>(m_running.size()));
    }
}

void Nubo4ImageDownloader::finished(unsigned id, const std::string& url, const http::Response& response)
{
    // The entry goes first, which frees its slot and lets delegates see the download as over.
    m_running.erase(
        std::remove_if(m_running.begin(), m_running.end(), [id](const Running& download) { return download.id == id; }),
        m_running.end());
    retain();  // a delegate may let the downloader go
    vk::Image* image = nullptr;
    // A failed transfer, an empty body and data that gives no image all end in the failure call
    // below.
    if (response.succeeded() && !response.body.empty()) {
        image = vk::Image::withData(response.body.data(), response.body.size());
    }
    if (!image) {
        NUBO4_LOG_DEBUG("image download failed: " + http::loggableUrl(url));
    }
    const std::vector<Nubo4ImageDownloadDelegate*> delegates = m_delegates;
    for (Nubo4ImageDownloadDelegate* delegate : delegates) {
        if (std::find(m_delegates.begin(), m_delegates.end(), delegate) == m_delegates.end()) {
            continue;  // removed meanwhile
        }
        if (image) {
            delegate->nubo4ImageDownloaderDidDownloadImage(this, image, url);
        } else {
            delegate->nubo4ImageDownloaderFailedToDownloadImageFromUrl(this, url);
        }
    }
    // Fills the freed slot after the delegates were told. It must come before release, which may
    // destroy the downloader.
    startNext();
    release();
}

ImageAutoSaver* ImageAutoSaver::shared()
{
    // The saver is static, so the pointer held by a downloader stays valid however long the
    // downloader lives.
    static ImageAutoSaver saver;
    return &saver;
}

void ImageAutoSaver::nubo4ImageDownloaderDidDownloadImage(Nubo4ImageDownloader*, vk::Image* image,
                                                          const std::string& url)
{
    Nubo4ImageCacheHelper::cacheImage(url, image, true);
}

vk::Image* loadImage(const std::string& url, Nubo4ImageDownloader* downloader, Nubo4ImageDownloadDelegate* delegate)
{
    if (Nubo4ImageCacheHelper::isImageCached(url)) {
        // A cached file that cannot be turned into an image falls through to the download, and the
        // saved result then replaces it.
        if (vk::Image* image = Nubo4ImageCacheHelper::loadCachedImage(url)) {
            return image;
        }
    }
    if (!downloader) {
        return nullptr;
    }
    // On a downloader with no delegates yet the saver comes first in the list, so the cache write
    // is already started when the caller's delegate hears of the image. It is added on each call
    // because cancelAll empties the list.
    downloader->addDelegate(ImageAutoSaver::shared());
    if (delegate) {
        downloader->addDelegate(delegate);
    }
    downloader->addTask(url);
    // Null means that the image is not available yet; it reaches the delegate once the download is
    // done.
    return nullptr;
}

}  // namespace nubo4
