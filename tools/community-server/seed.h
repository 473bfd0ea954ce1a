#pragma once
// The seed: a text file of games, members, discussions with replies, pictures and joined games,
// loaded into an empty store only. Pictures, avatars and icons are drawn while loading.
//
// One record a line, fields separated by "|" (spaces around them dropped); "#" starts a comment.
//   game | ID | NAME | ICON SCENE | IPHONE LINK | IPAD LINK
//   member | KEY | E-MAIL | PASSWORD | NICKNAME | SEX | CITY | GAMES (ids, comma-separated) | NETWORK:ID or -
//   discussion | KEY | GAME | AUTHOR KEY | UP | DOWN | TEXT | PICTURE SCENES (comma-separated) or -
//   reply | DISCUSSION KEY | AUTHOR KEY | UP | DOWN | TEXT
//   picture | GAME | AUTHOR KEY | UP | DOWN | SCENE | DESCRIPTION
// Records are dated in file order, a few minutes apart, the last one shortly before loading.
#include <string>

#include "community-server/service.h"

namespace community {

struct SeedSummary {
    bool loaded = false;  // false: the store was not empty
    int games = 0, members = 0, discussions = 0, replies = 0, pictures = 0;
};

// Checks the whole text first ("line N: ..." on the first fault), then loads it when the store is empty.
bool loadSeed(const std::string& text, CommunityService& service, Store& store, SeedSummary* summary,
              std::string* error);

}  // namespace community
