// Every chunk file a run writes, read by a reader of its own (tests/support/chunk_format_check.h,
// not the game's): the savegame's "save", "map" and "data" files of a run-town game of every
// bundled scenario, the profile, and every bundled scenario map. A savegame of an older build
// (its tile map deflated in parts, version 3) loads and is saved again in the format.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "chunk_format_check.h"
#include "run_town_support.h"
#include "test_support.h"

namespace {

const std::string kBundle = KELMORA_BUNDLE_DIR;

using chunkcheck::FileKind;

std::vector<std::string> bundledMaps()
{
    std::vector<std::string> maps;
    for (auto const& entry : std::filesystem::directory_iterator(kBundle + "/maps")) {
        if (entry.path().extension() == ".tmm") {
            maps.push_back(entry.path().filename().string());
        }
    }
    std::sort(maps.begin(), maps.end());
    return maps;
}

// The faults of the savegame in `folder` and of the profile beside it.
std::vector<std::string> savegameFaults(std::string const& savegames, std::string const& folder)
{
    std::vector<std::string> faults;
    const struct {
        const char* file;
        FileKind kind;
    } files[] = {{"save", FileKind::Descriptor}, {"map", FileKind::Map}, {"data", FileKind::Data}};
    for (auto const& f : files) {
        const std::string path = savegames + folder + "/" + f.file;
        const std::vector<std::string> found =
            chunkcheck::checkChunkFile(folder + "/" + f.file, testsupport::readFile(path), f.kind);
        faults.insert(faults.end(), found.begin(), found.end());
    }
    const std::vector<std::string> profile =
        chunkcheck::checkChunkFile("profile", testsupport::readFile(savegames + "profile"), FileKind::Profile);
    faults.insert(faults.end(), profile.begin(), profile.end());
    return faults;
}

std::string joined(std::vector<std::string> const& lines)
{
    std::string all;
    for (std::string const& line : lines) {
        all += line + "\n";
    }
    return all;
}

// The reader itself: every way a record can leave the format is found, each as one fault.
TEST(ChunkFormatCheck, FindsEachFaultOfAHandMadeProfile)
{
    auto le32 = [](uint32_t v) {
        return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
    };
    auto deflated = [](std::string const& plain, int level) {
        uLongf size = compressBound(static_cast<uLong>(plain.size()));
        std::string out(size, '\0');
        compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(plain.data()),
                  static_cast<uLong>(plain.size()), level);
        out.resize(size);
        return out;
    };
    auto record = [&le32](int type, int flags, int id, int version, std::string const& stored, int crcDelta = 0) {
        const uint32_t crc = static_cast<uint32_t>(
            crc32(0xEDB88320uL, reinterpret_cast<const Bytef*>(stored.data()), static_cast<uInt>(stored.size())));
        return std::string{char(type), char(flags), char(id & 0xFF), char(id >> 8), char(version)} +
               le32(static_cast<uint32_t>(stored.size())) + stored + le32(crc + static_cast<uint32_t>(crcDelta));
    };
    const std::string text = "volume = 1\n";
    const std::string good = deflated(text, Z_DEFAULT_COMPRESSION);
    struct Case {
        const char* name;
        std::string file;
        const char* fault;  // null: none
    };
    const Case cases[] = {
        {"the format", "ZKSV" + record(0, 1, 500, 0, good), nullptr},
        {"no magic", "ZKSX" + record(0, 1, 500, 0, good), "ZKSV"},
        {"flags of parts", "ZKSV" + record(0, 3, 500, 0, good), "flags 3"},
        {"another version", "ZKSV" + record(0, 1, 500, 1, good), "version 1"},
        {"stored plain", "ZKSV" + record(0, 0, 500, 0, text), "stored uncompressed"},
        {"a bad checksum", "ZKSV" + record(0, 1, 500, 0, good, 1), "checksum"},
        {"two streams", "ZKSV" + record(0, 1, 500, 0, good + good), "after the zlib stream"},
        {"another level", "ZKSV" + record(0, 1, 500, 0, deflated(text, 9)), "level"},
        {"a container", "ZKSV" + record(1, 1, 500, 0, deflated(std::string(2, '\0'), 6)), "container"},
        {"another root", "ZKSV" + record(0, 0, 0, 1, std::string{1, 0, 'a'} + le32(7)), "root is chunk 0"},
        {"bytes after the root", "ZKSV" + record(0, 1, 500, 0, good) + "x", "after the root"},
        {"cut short", ("ZKSV" + record(0, 1, 500, 0, good)).substr(0, 20), "runs past"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> faults = chunkcheck::checkChunkFile("profile", c.file, FileKind::Profile);
        if (!c.fault) {
            EXPECT_TRUE(faults.empty()) << joined(faults);
            continue;
        }
        ASSERT_EQ(1u, faults.size()) << joined(faults);
        EXPECT_NE(std::string::npos, faults[0].find(c.fault)) << faults[0];
    }
}

TEST(ChunkFiles, EveryBundledMapIsInTheFormat)
{
    const std::vector<std::string> maps = bundledMaps();
    ASSERT_EQ(10u, maps.size());
    for (std::string const& name : maps) {
        chunkcheck::Checker checker(name);
        checker.checkFile(testsupport::readFile(kBundle + "/maps/" + name), FileKind::ScenarioMap);
        EXPECT_TRUE(checker.faults().empty()) << joined(checker.faults());
        EXPECT_GT(checker.records(), 3u) << name;
    }
}

// A game of each bundled scenario, played a little and saved, writes its savegame and the
// profile in the format.
TEST(ChunkFiles, ARunTownSavegameOfEveryScenarioIsInTheFormat)
{
    for (std::string const& name : bundledMaps()) {
        SCOPED_TRACE(name);
        testsupport::TempDir data;
        data.write("commands.txt", "20 save 4\n");
        const runtowntest::TownRun run = runtowntest::runTown(
            kBundle, data, "--scenario " + name + " --seconds 25 --commands '" + data.file("commands.txt") + "'");
        ASSERT_EQ(0, run.status) << run.err;
        EXPECT_EQ("", joined(savegameFaults(data.path() + "/savegames/", "save04")));
    }
}

// A savegame an earlier build wrote (tile map version 3 deflated in parts of 32 KiB) loads
// with its town, and the next save writes it in the format with the same town.
TEST(ChunkFiles, AnOlderSavegameLoadsAndIsSavedAgainInTheFormat)
{
    testsupport::TempDir data;
    const std::string from = std::string(OLD_FORMS_DIR) + "/savegames/save05/";
    std::filesystem::create_directories(data.path() + "/savegames/save05");
    for (const char* file : {"save", "map", "data"}) {
        data.write(std::string("savegames/save05/") + file, testsupport::readFile(from + file));
    }
    chunkcheck::Checker before("old map");
    before.checkFile(testsupport::readFile(from + "map"), FileKind::Map);
    ASSERT_FALSE(before.faults().empty()) << "the fixture is of the older form";
    data.write("commands.txt", "0 save 5\n");
    const runtowntest::TownRun run =
        runtowntest::runTown(kBundle, data, "--slot 5 --seconds 1 --commands '" + data.file("commands.txt") + "'");
    ASSERT_EQ(0, run.status) << run.err;
    const std::string loadedOld = runtowntest::savedPart(runtowntest::section(run.out, "loaded"));
    EXPECT_NE(std::string::npos, loadedOld.find("building ")) << loadedOld;
    EXPECT_EQ("", joined(savegameFaults(data.path() + "/savegames/", "save05")));
    const runtowntest::TownRun again = runtowntest::runTown(kBundle, data, "--slot 5 --seconds 0");
    ASSERT_EQ(0, again.status) << again.err;
    EXPECT_EQ(runtowntest::savedPart(runtowntest::section(run.out, "saved")),
              runtowntest::savedPart(runtowntest::section(again.out, "loaded")));
}

}  // namespace
