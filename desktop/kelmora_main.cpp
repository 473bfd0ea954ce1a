#include "kelmora_main.h"

#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "CCAutoreleasePool.h"
#include "CCDirector.h"
#include "CCFileUtils.h"
#include "CCHeadlessGL.h"
#include "CCHost.h"
#include "CCSpriteFrameCache.h"
#include "CCTextureCache.h"
#include "app_controller.h"
#include "app_delegate.h"
#include "bundle_check.h"
#include "command_line.h"
#include "frame_log.h"
#include "game/savegames/savegame.h"
#include "game/scenes/splashscene.h"
#include "game/session_record.h"
#include "game/userprofile.h"
#include "game_launcher.h"
#include "http/http.h"
#include "kelmora/dailyrewards.h"
#include "kelmora/kelmora.h"
#include "platform/platform.h"
#include "publisher_setup.h"
#include "qp/qp_http_helper.h"
#include "shell_hooks.h"
#include "vk/drawing/window_node.h"
#include "zkaudio/audio_output.h"
#include "zkaudio/sound_engine.h"
#include "zklang/zklang.h"
#include "zkutil/config.h"
#include "zkutil/dictionary_extensions.h"
#include "zkutil/engine/director_queue.h"
#include "zkutil/rand.h"

using namespace cocos2d;

namespace {

const int kExitUsage = 64;

// The host screen with the device's geometry (the host knows screens, the platform
// knows models: "ipad1" has the tablet's screen, "ipod" the retina phone's).
const CCDeviceProfile* hostScreenFor(const platform::DeviceProfile& device)
{
    for (const CCDeviceProfile& screen : ccDeviceProfiles()) {
        if (screen.widthPoints == device.screenWidth && screen.heightPoints == device.screenHeight &&
            screen.screenScale == device.screenScale &&
            screen.tablet == (device.idiom == platform::DeviceIdiomTablet)) {
            return &screen;
        }
    }
    return ccFindDeviceProfile(device.name);
}

std::string programName(int argc, char** argv)
{
    std::string name = argc > 0 && argv[0] ? argv[0] : "kelmora";
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Everything the run set up, in reverse.
void shutdown()
{
    zkutil::CCDictionaryExtensions::cancelAll();
    stopPublisherSdk();
    // The view kit's window and the textures it made for images go before the director.
    vk::drawing::WindowNode::uninstall();
    // Every exchange still running ends; completions go back to the package's own queue.
    http::shutdown();
    zkutil::uninstallDirectorQueueAsDefault();
    // The sound before the director: its output thread posts to the director until it is closed.
    zkutil::SoundEngine::destroy();
    zkutil::AudioOutput::install(nullptr);
    CCDirector::purgeSharedDirector();
    CCPoolManager::getInstance()->finalize();
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();
    CCTextureCache::purgeSharedTextureCache();
    game::UserProfile::purgeInstance();
    zkutil::StringTable::purgeSharedTable();
    zkutil::Config::destroy();
    platform::reset();
    // The GL context stays: drivers do not free everything on teardown.
}

// The platform's services for the run: the device, the language, the clock (frame time when
// headless or with --dt, from --time), the savegames' clock, the platform log and the seeds.
// False (and the message) for a bad --time or a platform log that cannot be written.
bool installRunServices(KelmoraOptions const& options, const platform::DeviceProfile& device, CCHost& host,
                        bool fixedClock, std::string* error)
{
    platform::installService<platform::IDeviceInfo>(std::make_unique<platform::DesktopDeviceInfo>(device));
    if (!options.lang.empty()) {
        auto locale = std::make_unique<platform::DesktopLocaleInfo>();
        locale->setLocale(options.lang);
        platform::installService<platform::ILocaleInfo>(std::move(locale));
    }
    auto wall = std::make_unique<platform::DesktopWallClock>();
    if (fixedClock) {
        // Headless (or --dt) time is frame time: the same run gives the same dates.
        const double frameTime = options.host.frameTime;
        wall->setTimeSource([&host, frameTime] { return host.frame() * frameTime; });
    }
    if (!options.time.empty() && !wall->setStartTime(options.time, error)) {
        return false;
    }
    platform::installService<platform::IWallClock>(std::move(wall));
    // Savegames are dated by the same clock as everything else (--time, the frame clock).
    game::SaveGame::setClock([] { return static_cast<uint32_t>(platform::service<platform::IWallClock>().now()); });
    platform::CallRecorder& recorder = platform::CallRecorder::shared();
    recorder.setFrameProvider([&host] { return static_cast<long long>(host.frame()); });
    if (!options.platformLog.empty() && !recorder.openLog(options.platformLog, error)) {
        return false;
    }
    if (options.hasSeed) {
        // Every stream: the game's, the map preparation's of a new scenario and the interface's.
        zkutil::globalRand.setSeed(options.seed);
        kelmora::Kelmora::instance().rand.setSeed(options.seed);
        zkutil::viewRand.setSeed(options.seed);
    }
    return true;
}

// Records the player's actions into --record-actions: the games of the session run on the
// seed given (else one from the clock), set again when the first game opens.
bool startRecording(KelmoraOptions const& options, std::string* error)
{
    const unsigned seed = options.hasSeed ? options.seed : static_cast<unsigned>(std::time(nullptr));
    return game::SessionRecorder::start(
        options.recordActions, seed,
        [](unsigned s) {
            zkutil::globalRand.setSeed(s);
            kelmora::Kelmora::instance().rand.setSeed(s);
        },
        error);
}

// The scenes' flow and what the game reaches outside: loading, the remote configuration, the
// network's state, the photo album, the publisher's and the community's services, the online
// parameters and the exchange's pages. False (and the message) for pages that do not load.
bool configureGameServices(KelmoraOptions const& options, bool fixedClock, std::string* error)
{
    SplashScene::setRemoteConfigurationUrl(options.configUrl);
    installSceneFlow();
    // A fixed frame clock loads in the same frames every run: every step that need not wait
    // runs in its frame.
    LoadingScene::setWaitForWorker(fixedClock);
    LoadingScene::setFrameBudget(fixedClock ? std::numeric_limits<double>::infinity() : LoadingScene::kFrameBudget);
    setPlayRequest(options.play);
    if (!options.network.empty() || !options.carrier.empty()) {
        auto reachability = std::make_unique<platform::DesktopReachability>();
        platform::NetworkStatus status = platform::NetworkStatus_WiFi;
        if (!options.network.empty()) {
            platform::parseNetworkStatus(options.network, &status);
        }
        reachability->setStatus(status);
        reachability->setCarrierCode(options.carrier);
        platform::installService<platform::IReachability>(std::move(reachability));
    }
    if (!options.album.empty()) {
        auto album = std::make_unique<platform::DesktopPhotoAlbum>();
        album->setAlbumFolder(options.album);
        platform::installService<platform::IPhotoAlbum>(std::move(album));
    }
    configurePublisherSdk(options.publisherServer, options.hasSeed, options.seed);
    configureCommunity(options.communityHost, options.communityTestHost);
    if (options.communityTimeoutMs > 0) {
        qp::QPHttpHelper::setTimeouts(options.communityTimeoutMs);
    }
    // Replies of the HTTP package come back through the director's task queue.
    zkutil::installDirectorQueueAsDefault();
    auto online = std::make_unique<platform::DesktopOnlineParameters>();
    for (const auto& param : options.onlineParams) {
        online->set(param.first, param.second);
    }
    platform::installService<platform::IOnlineParameters>(std::move(online));
    if (!options.exchangePromoters.empty()) {
        auto exchange = std::make_unique<platform::DesktopExchangeSdk>();
        if (!exchange->loadPages(options.exchangePromoters, error)) {
            *error = "--exchange-promoters: " + *error;
            return false;
        }
        platform::installService<platform::IExchangeSdk>(std::move(exchange));
    }
    return true;
}

// What follows every frame: the sound recording (headless, or with --audio-out) and the frame
// log. False (and the message) when the frame log cannot be written.
bool observeFrames(KelmoraOptions const& options, CCHost& host,
                   std::shared_ptr<zkutil::RecordingAudioOutput>* recording, std::string* error)
{
    // Sound: the device in a window; headless, or with --audio-out, a recording that moves on by
    // the frame time of every frame (the WAV is kept only with --audio-out).
    if (options.host.headless || !options.audioOut.empty()) {
        *recording = std::make_shared<zkutil::RecordingAudioOutput>(44100, !options.audioOut.empty());
        zkutil::AudioOutput::install(*recording);
    }
    // --frame-log: every frame's wall time, from the end of the one before (the first frame's
    // from the start of the run), and the part of it the frame slept.
    std::shared_ptr<FrameLog> frameLog;
    if (!options.frameLog.empty()) {
        frameLog = std::make_shared<FrameLog>();
        if (!frameLog->open(options.frameLog)) {
            *error = "cannot write the frame log " + options.frameLog;
            return false;
        }
    }
    if (*recording || frameLog) {
        const double frameTime = options.host.frameTime;
        std::shared_ptr<zkutil::RecordingAudioOutput> sound = *recording;
        host.setFrameObserver([sound, frameLog, frameTime](int frame) {
            if (sound) sound->advanceTo((frame + 1) * frameTime);
            if (frameLog) frameLog->frameEnded(frame);
        });
    }
    return true;
}

// The shell's hooks: the daily reward follows the application to the background and back;
// the map scene and its HUD, however a game is reached.
void installShellHooks()
{
    ShellHooks& hooks = shellHooks();
    if (!hooks.scheduleDailyRewardNotification) {
        hooks.scheduleDailyRewardNotification = &kelmora::dailyrewards::scheduleNotification;
    }
    if (!hooks.showDailyRewardIfReady) {
        hooks.showDailyRewardIfReady = &kelmora::dailyrewards::showIfReady;
    }
    installMapSceneShellHooks();
}

// What the ended run leaves wrong turns a successful exit code into 1: bundle items missing
// (with --strict-bundle), no save of the run written, the profile's last save failed.
int checkRunEnd(KelmoraOptions const& options, std::string const& program, int result)
{
    if (options.strictBundle && !reportMissingBundleItems(stderr, collectMissingBundleItems()) && result == 0) {
        result = 1;
    }
    // Failed saves over the map were told to the player; a run none of whose saves was written
    // fails as well.
    const game::SaveGame::Outcomes saves = game::SaveGame::getOutcomes();
    if (saves.failed > 0 && saves.written == 0) {
        std::fprintf(stderr, "%s: no save of this run was written; the last one, to %s, failed\n", program.c_str(),
                     saves.lastFailed.c_str());
        if (result == 0) {
            result = 1;
        }
    }
    // The profile's last save failed: what the run changed in it (finished scenarios,
    // settings, prestige) is lost with the process.
    const game::UserProfile* profile = game::UserProfile::loadedInstance();
    if (profile && profile->lastSaveFailed()) {
        std::fprintf(stderr, "%s: the player's profile could not be written to %s; this run's progress is lost\n",
                     program.c_str(), profile->getPath().c_str());
        if (result == 0) {
            result = 1;
        }
    }
    return result;
}

// The frames of the run, launched through the controller; the run's end checked, then
// everything the run set up undone.
int runFrames(KelmoraOptions const& options, std::string const& program, CCHost& host, AppDelegate& application)
{
    game::SaveGame::resetOutcomes();
    AppControllerOptions controllerOptions;
    controllerOptions.launchDelay = options.launchDelay;
    AppController controller(controllerOptions);
    AppHostBridge bridge(controller);
    host.setListener(&bridge);
    // The host opens the screen, then launches through the controller (the whole launch in
    // one call), then runs the frames.
    clearMissingBundleItems();
    int result = host.run(application.application());
    host.setListener(nullptr);
    host.setFrameObserver(nullptr);
    result = checkRunEnd(options, program, result);
    shutdown();
    return result;
}

}  // namespace

int kelmoraMain(int argc, char** argv, AppDelegate& application)
{
    const std::string program = programName(argc, argv);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    KelmoraOptions options;
    std::string error;
    if (!parseCommandLine(args, &options, &error)) {
        std::fprintf(stderr, "%s: %s\n%s", program.c_str(), error.c_str(), kelmoraUsage(program).c_str());
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(kelmoraUsage(program).c_str(), stdout);
        return 0;
    }

    // The files of the run before it starts: a script that cannot be read or understood, a
    // capture or a recording that could not be written, are told at once.
    if (!ccCheckHostFiles(options.host, &error)) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
        return kExitUsage;
    }
    if (!options.audioOut.empty() && !ccCanCreateFile(options.audioOut, &error)) {
        std::fprintf(stderr, "%s: the sound recording %s cannot be written: %s\n", program.c_str(),
                     options.audioOut.c_str(), error.c_str());
        return kExitUsage;
    }

    const platform::DeviceProfile* device =
        platform::findDeviceProfile(options.device.empty() ? platform::kDefaultDeviceProfile : options.device);
    const CCDeviceProfile* screen = device ? hostScreenFor(*device) : nullptr;
    if (!screen) {
        std::fprintf(stderr, "%s: the host has no screen for the device %s\n", program.c_str(), options.device.c_str());
        return kExitUsage;
    }

    // The action record first: a file that cannot be written stops the run before it writes anything.
    struct RecordEnd {
        ~RecordEnd() { game::SessionRecorder::stop(); }
    } recordEnd;
    if (!options.recordActions.empty() && !startRecording(options, &error)) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
        return kExitUsage;
    }

    CCHostOptions hostOptions = options.host;
    hostOptions.device = screen->name;
    // The default writable folder is checked as one given with --data: a run whose profile and
    // savegames cannot be written does not start.
    if (hostOptions.writablePath.empty()) {
        hostOptions.writablePath = CCFileUtils::defaultWriteablePath();
    }
    if (!ccPrepareHostFolders(hostOptions, &error)) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
        return kCCHostExitFailed;
    }
    // The bundle given, or the one beside the program, before anything is read from it.
    if (!isGameBundle(hostOptions.resourcePath.empty() ? CCFileUtils::getResourcePath() : hostOptions.resourcePath,
                      &error)) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
        return kCCHostExitFailed;
    }
    CCHost host(hostOptions);
    if (!hostOptions.resourcePath.empty()) {
        CCFileUtils::setResourcePath(hostOptions.resourcePath);
    }
    if (!hostOptions.writablePath.empty()) {
        CCFileUtils::setWriteablePath(hostOptions.writablePath);
    }

    const bool fixedClock = hostOptions.headless || hostOptions.fixedFrameTime;
    options.host = hostOptions;
    struct SaveClockReset {
        ~SaveClockReset() { game::SaveGame::resetClock(); }
    } saveClockReset;
    if (!installRunServices(options, *device, host, fixedClock, &error)) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
        platform::reset();
        return kExitUsage;
    }
    std::shared_ptr<zkutil::RecordingAudioOutput> recording;
    if (!configureGameServices(options, fixedClock, &error) || !observeFrames(options, host, &recording, &error)) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
        platform::reset();
        return kExitUsage;
    }
    installShellHooks();

    int result = runFrames(options, program, host, application);
    if (!game::SessionRecorder::stop()) {
        std::fprintf(stderr, "%s: the action record %s could not be written in full\n", program.c_str(),
                     options.recordActions.c_str());
        result = 1;
    }
    if (recording && !options.audioOut.empty() && !recording->writeWav(options.audioOut, &error)) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
        result = 1;
    }
    zkutil::Locale::reset();
    return result;
}
