#pragma once
// The publisher SDK's core in the shell: the application's facts, the server chosen on the
// command line, the diagnostic log once the application registered, and the SDK's end.
#include <string>

// The application's bundle identifier the SDK reports.
extern const char* const kApplicationBundleId;

// Before launch: the application's facts and, when given, the publisher server
// (environment 1); with a seed, device ids follow it.
void configurePublisherSdk(const std::string& publisherServer, bool hasSeed, unsigned int seed);
// The community's servers from the command line (empty: the built-in ones).
void configureCommunity(const std::string& host, const std::string& testHost);
// Registers the application with the publisher's SDK (the first call only: true), which
// starts the diagnostic log and, once the application is active, the service keys.
bool startPublisherSdk(const std::string& appKey, const std::string& appSecret);
// Cancels the SDK's exchanges and forgets its state (shutdown, tests).
void stopPublisherSdk();
