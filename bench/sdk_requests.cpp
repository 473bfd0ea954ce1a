// Round trips of the publisher SDK's request layer to a loopback server (a GET through the
// loader and the response processor, completions drained as a frame would) against a bare
// libcurl loop doing the same GET. Prints round trips a second of each and their ratio.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "bench_times.h"
#include "http/http.h"
#include "loopback_server/loopback_server.h"
#include "nubo4/nubo4_http.h"
#include "nubo4/nubo4_sdk_utils.h"

namespace {

const char* const kReply = "{\"keys\":[{\"type\":\"AD\",\"app_key\":\"ad-key\"}]}";

testsupport::LoopbackServer& server()
{
    static testsupport::LoopbackServer loopback;
    // The comma expression registers the reply while the static is initialised, so it happens
    // once, before any URL is handed out.
    static bool scripted = (loopback.reply("/2/app/thirdparty_appkeys.json",
                                           testsupport::ScriptedReply::text(200, kReply, "application/json")),
                            true);
    (void)scripted;
    return loopback;
}

std::string url()
{
    return server().url("/2/app/thirdparty_appkeys.json");
}

// What each side read back: the "AD" key.
std::string g_layerKey;
std::string g_curlKey;

// Plays both delegate roles of a request: the loader's outcome goes to the SDK's processor, and
// onNubo4RequestComplete ends the wait in BM_RequestLayer. That wait has no timeout of its own, so
// a failed request must arrive there too; it then leaves an empty key.
class Client : public cocos2d::CCObject, public nubo4::HttpConnDelegate, public nubo4::Nubo4RequestDelegate {
public:
    void onPostConnect(nubo4::Nubo4HttpLoader* loader) override { nubo4::processSDKResponse(loader, nullptr); }
    void onFailed(nubo4::Nubo4HttpLoader* loader) override { nubo4::processSDKResponseError(loader); }
    void onNubo4RequestComplete(const nubo4::Nubo4SDKResponse& response) override
    {
        done = true;
        key = response.success() ? response.response()["keys"][0]["app_key"].asString() : "";
    }
    bool done = false;
    std::string key;
};

void BM_RequestLayer(benchmark::State& state)
{
    const std::string target = url();
    auto* client = new Client();
    for (auto _ : state) {
        // Reset before connecting, or the previous round's true would end the wait at once.
        client->done = false;
        nubo4::Nubo4HttpLoader* loader = nubo4::Nubo4HttpLoader::initWithId(0);
        loader->setDelegate(client);
        loader->setAppDelegate(client);
        loader->connect(nubo4::Nubo4HttpConnInfo::initWithGetRequest(target, {{"os", std::string("ios")}}));
        while (!client->done) {
            // A drain that ran nothing is followed by a short sleep instead of a busy spin; the
            // sleep counts towards the layer's time.
            if (http::mainQueue().drain() == 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            }
        }
    }
    g_layerKey = client->key;
    client->release();
}
BENCHMARK(BM_RequestLayer)->Unit(benchmark::kMicrosecond)->UseRealTime();

// libcurl may deliver a body in several pieces, so each is appended; returning a count other than
// the bytes given would abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

void BM_BareCurl(benchmark::State& state)
{
    const std::string target = url() + "?os=ios";
    std::string body;
    for (auto _ : state) {
        body.clear();
        // A new handle for each round means a new connection too, so setup and teardown are part
        // of the measured time.
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, target.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_perform(curl);
        curl_easy_cleanup(curl);
    }
    const size_t at = body.find("\"app_key\":\"");
    // The searched text is 11 characters long, so at + 11 is where the value starts; in kReply the
    // closing quote is 6 further on, which gives ad-key.
    g_curlKey = at == std::string::npos ? "" : body.substr(at + 11, body.find('"', at + 11) - at - 11);
}
BENCHMARK(BM_BareCurl)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    nubo4::Nubo4SDKUtils::setRequestTimeoutMs(5000);
    std::map<std::string, double> times;
    const bool ran = benchtimes::runBenchmarks(&argc, argv, times);
    benchmark::Shutdown();
    http::shutdown();
    if (!ran) {
        return 1;
    }
    // Also fails when a filter leaves out one of the benchmarks, since its key then stays empty.
    if (!benchtimes::requireSame(g_layerKey == "ad-key" && g_curlKey == g_layerKey, "the key read back")) {
        return 1;
    }
    // UseRealTime adds the /real_time suffix to the names.
    const double layer = benchtimes::timeOf(times, "BM_RequestLayer/real_time");
    const double bare = benchtimes::timeOf(times, "BM_BareCurl/real_time");
    if (layer > 0 && bare > 0) {
        // Times are in seconds: 0.0002 gives 5000 round trips a second, and a ratio of 2 means the
        // layer takes twice as long.
        std::printf(
            "request layer: %.0f round trips/s, bare libcurl: %.0f round trips/s, layer time / bare time %.2f\n",
            1.0 / layer, 1.0 / bare, layer / bare);
    }
    curl_global_cleanup();
    return 0;
}
