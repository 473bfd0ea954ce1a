#pragma once
// The access token of the publisher's API: every API request passes through checkAuth, which
// puts "access_token" on it and sends it, first fetching a token (a form POST of "app_key" and
// "app_secret" to "oauth2/authorize.json") when none is held. The token reply is kept in the
// user defaults under the application key, stamped with the SDK's version code, so a token
// outlives the process. Neither the secret nor a token ever goes out over plain http to
// anything but the loopback address. Main thread only.
#include <string>

#include <json/value.h>

#include "CCObject.h"
#include "nubo4/nubo4_http.h"

namespace nubo4 {

class Nubo4AuthManager : public cocos2d::CCObject, public HttpConnDelegate {
public:
    static constexpr const char* kTokenPath = "oauth2/authorize.json";

    // The one holder, made on first use: it takes the token stored under the application key.
    static Nubo4AuthManager* defaultInstance();
    // Forgets the holder (a new process reads the stored token again); token requests in
    // flight are cancelled and their waiting loaders released.
    static void purge();

    // Sends the loader with the token held, or fetches one first (always with force). The
    // layer owns the loader from here on: a request that cannot go out ends as an error to its
    // receiver and the loader is released.
    void checkAuth(Nubo4HttpLoader* loader, bool forceRefresh = false);
    // Remembers the token held as refused (it is still sent until a new one arrives).
    void markAccessTokenInvalid();
    const std::string& accessToken() const { return m_accessToken; }
    const std::string& invalidAccessToken() const { return m_invalidAccessToken; }

    // The token reply rules: no body gives 10002, a body that is not a JSON object 100103;
    // with an "access_token" (a non-empty string) the token, else the reply's "error_code"
    // (integer value; 100103 when it has none).
    struct TokenReply {
        bool hasToken = false;
        std::string token;
        int errorCode = 0;
        Json::Value reply;
    };
    static TokenReply parseTokenReply(const std::string& body);

    void onPostConnect(Nubo4HttpLoader* loader) override;
    void onFailed(Nubo4HttpLoader* loader) override;

    // Token requests whose reply has not come (tests).
    int tokenRequestsInFlight() const { return m_inFlight; }

    ~Nubo4AuthManager() override;

private:
    Nubo4AuthManager();
    void loadStoredToken();
    // Hands the waiting loader's failure to its receiver and lets the loader go.
    static void fail(Nubo4HttpLoader* waiting, int errorCode);
    void send(Nubo4HttpLoader* waiting);

    std::string m_accessToken;
    std::string m_invalidAccessToken;
    bool m_loaded = false;
    int m_inFlight = 0;
};

}  // namespace nubo4
