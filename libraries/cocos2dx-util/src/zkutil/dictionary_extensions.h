#pragma once
// Dictionaries from elsewhere: a property list downloaded on a worker thread and
// delivered on the main thread, and JSON text as engine objects.
#include <memory>
#include <string>

#include "CCMutableDictionary.h"
#include "CCObject.h"

namespace zkutil {

class CCDictionaryExtensions : public cocos2d::CCObject {
public:
    // Limits of one download (the defaults; tests shorten them).
    struct Limits {
        long connectTimeoutMs = 10000;
        long transferTimeoutMs = 60000;
        size_t maxBytes = 1024 * 1024;
    };

    // Downloads the URL (http as given, https with certificate checks, redirects not
    // followed) through the HTTP package (a worker thread). When the reply has a 2xx status,
    // callback(dictionary) runs once on the main thread, in a later frame, with the parsed
    // property list (empty when the body is not one). Any other status, a failed transfer, a
    // reply above the size limit or a time-out calls nothing and logs one line (the URL as
    // loggableUrl shows it).
    static void dictionaryWithContentsOfURLAsync(const char* url, cocos2d::CCObject* target,
                                                 cocos2d::SEL_CallFuncO callback);
    // The URL as logs show it: scheme, host (with its port) and path; no user, password,
    // query or fragment.
    static std::string loggableUrl(const std::string& url);

    // An autoreleased dictionary whose one entry "root" is jsonToObject(json).
    static cocos2d::CCDictionary* dictionaryWithJSON(const char* json);
    // The entry under key in the dictionary, else the first found searching the nested
    // dictionaries (and the dictionaries inside arrays) in ascending key order; null when none.
    static cocos2d::CCObject* findDictionaryForKey(cocos2d::CCDictionary* dictionary, const char* key);

    static void setLimits(const Limits& limits);
    static Limits limits();
    // Downloads started whose completion has not run yet (main thread).
    static int pendingDownloads();
    // Transfers the HTTP package's workers are performing, cancelled ones included.
    static int runningWorkers();
    // Abandons every pending download: no callback, targets released; their transfers end
    // soon after. Main thread; the shell calls it before the director goes.
    static void cancelAll();

    ~CCDictionaryExtensions() override;

    struct Transfer;

private:
    CCDictionaryExtensions() = default;
    void start(const char* url, cocos2d::CCObject* target, cocos2d::SEL_CallFuncO callback);
    void complete();
    void cancel();

    std::unique_ptr<Transfer> m_transfer;
    std::string m_url;
    cocos2d::CCObject* m_target = nullptr;
    cocos2d::SEL_CallFuncO m_callback = nullptr;
};

}  // namespace zkutil
