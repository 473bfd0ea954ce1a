/*
 * Turns the seed text into store records in two passes. The first pass splits and checks every
 * line without touching the store, so a fault in the text leaves nothing half loaded; the second
 * runs only on an empty store, draws the pictures and adds the records in file order. Records
 * refer to each other by keys or game ids that must appear on earlier lines, and the second pass
 * relies on that when it turns keys into store ids. Failures while loading are thrown as
 * exceptions and come back as the error text.
 */
#include "community-server/seed.h"

#include <map>
#include <sstream>
#include <vector>

#include "community-server/pictures.h"
#include "community-server/service_internal.h"

namespace community {

namespace {

// The time between two neighbouring records, seven minutes in milliseconds.
constexpr int64_t kSpacingMs = 7 * 60 * 1000;

// Text of blanks alone becomes empty. Dropping "\r" lets files with Windows line ends load like
// others.
std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Each field comes back trimmed. Empty text gives no fields at all, not one empty field, so a
// member with an empty game list joins nothing.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(text);
    while (std::getline(in, field, separator)) {
        fields.push_back(trimmed(field));
    }
    // getline yields nothing after a final separator: "a|b|" gives only "a" and "b". The empty
    // last field is added here so that a record may end in an empty field and still have its full
    // count.
    if (!text.empty() && text.back() == separator) {
        fields.push_back("");
    }
    return fields;
}

// A checked line, kept for the second pass; the line number is for messages about faults that show
// up only while loading.
struct Record {
    int line = 0;
    std::vector<std::string> fields;
};

// The counts include the record's kind itself, so "reply" with 6 has five fields after it, and the
// message for a wrong count subtracts one.
const std::map<std::string, size_t> kFieldCounts = {
    {"game", 6}, {"member", 9}, {"discussion", 8}, {"reply", 6}, {"picture", 7},
};

// Writes the image into the uploads directory under a random name and returns that name, which is
// what the store keeps. The name has to fit the form that validUploadName in the service accepts,
// or the picture could not be fetched. A failed write throws, and loadSeed turns that into its
// error.
std::string drawn(CommunityService& service, const bundleart::Image& image, const std::string& what)
{
    const std::string name = randomHex(service.config().random, 16) + ".jpg";
    std::string error;
    if (!bundleart::writeJpeg(service.config().uploadsDir + "/" + name, image, 85, &error)) {
        throw std::runtime_error("cannot write the picture of " + what + ": " + error);
    }
    return name;
}

// A lone "-" means no scenes, and empty entries are skipped: "harbour,,market" gives two.
std::vector<std::string> scenes(const std::string& field)
{
    std::vector<std::string> list;
    if (field != "-") {
        for (const std::string& scene : split(field, ',')) {
            if (!scene.empty()) {
                list.push_back(scene);
            }
        }
    }
    return list;
}

}  // namespace

bool loadSeed(const std::string& text, CommunityService& service, Store& store, SeedSummary* summary,
              std::string* error)
{
    std::vector<Record> records;
    // Keys seen on earlier lines. Only their presence is tested, so a record can refer to lines
    // above it but not below.
    std::map<std::string, int> memberLines, discussionLines;
    std::map<int64_t, int> gameLines;
    std::istringstream lines(text);
    std::string raw;
    // Blank and comment lines are counted too, so the number matches what an editor shows.
    for (int number = 1; std::getline(lines, raw); ++number) {
        const std::string line = trimmed(raw);
        if (line.empty() || line[0] == '#') {
            continue;
        }
        Record record{number, split(line, '|')};
        const std::string where = "line " + std::to_string(number) + ": ";
        auto fail = [&](const std::string& why) {
            *error = where + why;
            return false;
        };
        // The line is not empty here, so split has returned at least one field and index 0 exists.
        const auto count = kFieldCounts.find(record.fields[0]);
        if (count == kFieldCounts.end()) {
            return fail("unknown record \"" + record.fields[0] + "\"");
        }
        // This has to come before the checks below, which index the fields without testing the
        // size.
        if (record.fields.size() != count->second) {
            return fail(record.fields[0] + " takes " + std::to_string(count->second - 1) + " fields");
        }
        const std::vector<std::string>& f = record.fields;
        auto numberAt = [&](size_t i, int64_t min, int64_t max) { return integerIn(f[i], min, max).has_value(); };
        auto known = [](const auto& map, const auto& key) { return map.count(key) > 0; };
        if (f[0] == "game") {
            if (!numberAt(1, 1, 1000000000)) {
                return fail("bad game id");
            }
            gameLines[*integerIn(f[1], 1, 1000000000)] = number;
        } else if (f[0] == "member") {
            if (known(memberLines, f[1]) || f[2].find('@') == std::string::npos || f[3].empty() || f[4].empty() ||
                !numberAt(5, 0, 2)) {
                return fail("a member needs a new key, an e-mail address, a password, a nickname and a sex 0 to 2");
            }
            // A member's games must be declared above it, because the second pass joins them as
            // soon as the member is added.
            for (const std::string& game : split(f[7], ',')) {
                const std::optional<int64_t> id = integerIn(game, 1, 1000000000);
                if (!id || !known(gameLines, *id)) {
                    return fail("unknown game \"" + game + "\"");
                }
            }
            if (f[8] != "-") {
                const size_t colon = f[8].find(':');
                // Refuses a binding without a colon, with an unknown network name, or with nothing
                // after the colon, such as "qq:".
                if (colon == std::string::npos || !networkNamed(f[8].substr(0, colon)) || colon + 1 == f[8].size()) {
                    return fail("bad network binding \"" + f[8] + "\" (sina:ID, tencent:ID, qq:ID or -)");
                }
            }
            memberLines[f[1]] = number;
        } else if (f[0] == "discussion") {
            // The order of the tests matters: numberAt must pass before the result of integerIn is
            // dereferenced in the lookup after it.
            if (known(discussionLines, f[1]) || !numberAt(2, 1, 1000000000) ||
                !known(gameLines, *integerIn(f[2], 1, 1000000000)) || !known(memberLines, f[3]) ||
                !numberAt(4, 0, 100000) || !numberAt(5, 0, 100000) || f[6].empty() || f[6].size() > kMaxContentBytes ||
                scenes(f[7]).size() > kMaxFileParts) {
                return fail("a discussion needs a new key, a known game and author, two counts and a text");
            }
            discussionLines[f[1]] = number;
        } else if (f[0] == "reply") {
            if (!known(discussionLines, f[1]) || !known(memberLines, f[2]) || !numberAt(3, 0, 100000) ||
                !numberAt(4, 0, 100000) || f[5].empty() || f[5].size() > kMaxContentBytes) {
                return fail("a reply needs a discussion above, a known author, two counts and a text");
            }
        } else if (f[0] == "picture") {
            // The scene must not be empty, but the description in the last field may be.
            if (!numberAt(1, 1, 1000000000) || !known(gameLines, *integerIn(f[1], 1, 1000000000)) ||
                !known(memberLines, f[2]) || !numberAt(3, 0, 100000) || !numberAt(4, 0, 100000) || f[5].empty() ||
                f[6].size() > kMaxContentBytes) {
                return fail("a picture needs a known game and author, two counts and a scene");
            }
        }
        records.push_back(std::move(record));
    }
    *summary = SeedSummary();
    // A store with content is left alone and counts as success, with loaded still false. The text
    // has been checked by then, so a faulty seed is reported even when it would not be loaded.
    if (!store.isEmpty()) {
        return true;
    }
    summary->loaded = true;
    // One step more than there are records keeps the dates in the past. With 3 records the start
    // is 28 minutes ago, and they are dated 28, 21 and 14 minutes before now.
    const int64_t start = service.now() - static_cast<int64_t>(records.size() + 1) * kSpacingMs;
    // Keys of the text mapped to the ids the store gave out, filled as the records are added.
    std::map<std::string, int64_t> members, discussions;
    try {
        for (size_t i = 0; i < records.size(); ++i) {
            const std::vector<std::string>& f = records[i].fields;
            // Dates follow the position in the file, whatever the kind of record.
            const int64_t when = start + static_cast<int64_t>(i) * kSpacingMs;
            if (f[0] == "game") {
                // The numbers can be dereferenced without a test in this pass, since the first
                // pass parsed the same fields with the same ranges.
                store.addGame(
                    {*integerIn(f[1], 1, 1000000000), f[2], drawn(service, drawIcon(f[3]), f[2]), f[4], f[5]});
                ++summary->games;
            } else if (f[0] == "member") {
                NewMember m;
                m.email = f[2];
                m.password = hashPassword(f[3], service.config().passwordIterations, service.config().random);
                m.nickname = f[4];
                m.sex = static_cast<int>(*integerIn(f[5], 0, 2));
                m.city = f[6];
                m.head = drawn(service, drawAvatar(f[1]), f[1]);
                if (f[8] != "-") {
                    const size_t colon = f[8].find(':');
                    m.network = networkNamed(f[8].substr(0, colon));
                    m.networkId = f[8].substr(colon + 1);
                }
                m.created = when;
                int64_t id = 0;
                // The first pass compares only the keys within the text, so a refusal by the store
                // itself shows up here.
                if (store.addMember(m, &id) != Outcome::Ok) {
                    throw std::runtime_error("line " + std::to_string(records[i].line) + ": the member is taken");
                }
                members[f[1]] = id;
                for (const std::string& game : split(f[7], ',')) {
                    store.join(id, *integerIn(game, 1, 1000000000), when);
                }
                ++summary->members;
            } else if (f[0] == "discussion") {
                Post post;
                post.owner = *integerIn(f[2], 1, 1000000000);
                // The key is present: the first pass saw it on an earlier line, and that line has
                // already been added. Without that, the lookup would quietly create an id of 0.
                post.author = members[f[3]];
                post.up = static_cast<int>(*integerIn(f[4], 0, 100000));
                post.down = static_cast<int>(*integerIn(f[5], 0, 100000));
                post.content = f[6];
                for (const std::string& scene : scenes(f[7])) {
                    // Each scene becomes a file of its own, in the order given.
                    post.uploads.push_back(drawn(service, drawScene(scene), scene));
                }
                post.created = when;
                discussions[f[1]] = store.addDiscussion(post);
                ++summary->discussions;
            } else if (f[0] == "reply") {
                Post post;
                post.owner = discussions[f[1]];
                post.author = members[f[2]];
                post.up = static_cast<int>(*integerIn(f[3], 0, 100000));
                post.down = static_cast<int>(*integerIn(f[4], 0, 100000));
                post.content = f[5];
                post.created = when;
                int64_t id = 0;
                store.addReply(post, &id);
                ++summary->replies;
            } else {
                // Only "picture" is left here, as the first pass refused kinds that are not in
                // kFieldCounts.
                Post post;
                post.owner = *integerIn(f[1], 1, 1000000000);
                post.author = members[f[2]];
                post.up = static_cast<int>(*integerIn(f[3], 0, 100000));
                post.down = static_cast<int>(*integerIn(f[4], 0, 100000));
                post.uploads.push_back(drawn(service, drawScene(f[5]), f[5]));
                post.content = f[6];
                post.created = when;
                store.addPicture(post, "iphone");
                ++summary->pictures;
            }
        }
    } catch (const std::exception& e) {
        *error = e.what();
        return false;
    }
    return true;
}

}  // namespace community
