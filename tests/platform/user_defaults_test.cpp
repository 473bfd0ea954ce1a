/*
 * Checks the desktop store for user settings, which keeps its values in a JSON file, or in memory
 * alone when it is given no path. Several tests write through one store and open a second on the
 * same path, so what the second reads must have come from the file. Others put bad content or an
 * obstacle there by hand to see how loading and storing fail. Setters store at once, synchronize
 * retries after a failure, and lastError tells whether something went wrong.
 */
#include <sys/stat.h>

#include <filesystem>

#include "platform_fixture.h"

namespace {

using platform::DesktopUserDefaults;

class UserDefaultsTest : public PlatformTest {
protected:
    // No file is there at first, so a store opened on it starts empty unless the test writes one
    // before.
    std::string path() const { return data.file("user_defaults.json"); }
};

TEST_F(UserDefaultsTest, ValuesSurviveAReloadWithTheirKinds)
{
    {
        DesktopUserDefaults defaults(path());
        // The quote, the line break and the character outside ASCII must all survive being written
        // as JSON.
        defaults.setString("FBAccessTokenKey", "tok\"en\n✓");
        defaults.setInteger("nubo4_sdk_versioncode", 20010);
        // This is 2^53 + 1, which a double cannot hold: passing through one would give
        // 9007199254740992.
        defaults.setInteger("big", 9007199254740993LL);
        defaults.setBool("qpnetstate", true);
        defaults.setDouble("FBExpirationDateKey", 1709625600.5);
        defaults.setDouble("whole", 2.0);
        defaults.setString("gone", "x");
        defaults.removeKey("gone");
        EXPECT_TRUE(defaults.lastError().empty());
    }
    DesktopUserDefaults again(path());
    EXPECT_TRUE(again.lastError().empty()) << again.lastError();
    EXPECT_EQ("tok\"en\n✓", again.stringForKey("FBAccessTokenKey"));
    EXPECT_EQ(20010, again.integerForKey("nubo4_sdk_versioncode"));
    EXPECT_EQ(9007199254740993LL, again.integerForKey("big"));
    EXPECT_TRUE(again.boolForKey("qpnetstate"));
    EXPECT_DOUBLE_EQ(1709625600.5, again.doubleForKey("FBExpirationDateKey"));
    EXPECT_FALSE(again.hasKey("gone"));
    // A real stays a real: it reads back as text "2", not as an integer record.
    EXPECT_EQ("2", again.stringForKey("whole"));
    EXPECT_EQ("20010", again.stringForKey("nubo4_sdk_versioncode"));
}

// Tokens are kept in a file only the user reads and never reach a record.
TEST_F(UserDefaultsTest, TokensStayOutOfTheRecordsAndTheFileIsPrivate)
{
    DesktopUserDefaults defaults(path());
    defaults.setString("FBAccessTokenKey", "SECRET-TOKEN");
    defaults.setString("client_secret", "SECRET-TWO");
    defaults.setString("townName", "Eastbrook");
    EXPECT_EQ("SECRET-TOKEN", defaults.stringForKey("FBAccessTokenKey"));
    std::string all;
    for (const auto& r : platform::CallRecorder::shared().records("defaults")) all += r.toJson() + "\n";
    // Both tokens start with the same word, so one search covers them. The town's name must be
    // found, which proves that the records are not simply empty of values.
    EXPECT_EQ(std::string::npos, all.find("SECRET")) << all;
    EXPECT_NE(std::string::npos, all.find("Eastbrook"));
    struct stat st;
    ASSERT_EQ(0, ::stat(path().c_str(), &st));
    // The mask keeps the nine permission bits; 0600 lets the owner read and write and gives group
    // and others nothing.
    EXPECT_EQ(0600u, st.st_mode & 0777u);
    for (const char* key : {"FBAccessTokenKey", "appSecret", "PASSWORD"})
        EXPECT_TRUE(platform::IUserDefaults::isSecretKey(key));
    // Ending in "Key" does not make a name secret: this one holds a date, and FBAccessTokenKey
    // above counts for another part of its name.
    EXPECT_FALSE(platform::IUserDefaults::isSecretKey("FBExpirationDateKey"));
}

TEST_F(UserDefaultsTest, MissingKeysAndConversions)
{
    DesktopUserDefaults defaults;  // memory only
    EXPECT_EQ("", defaults.stringForKey("none"));
    EXPECT_EQ(0, defaults.integerForKey("none"));
    EXPECT_FALSE(defaults.boolForKey("none"));
    EXPECT_EQ(0.0, defaults.doubleForKey("none"));

    struct Case {
        const char* text;
        long long integer;
        bool flag;
        double real;
    };
    // Numbers are read from the start of the text: "-7x" gives -7 and "2.5" is cut to 2. Words
    // such as "YES" set the flag but count as 0. The twenty nines do not fit a long long, so the
    // integer is 0, while the double still gives 1e20.
    const Case cases[] = {
        {"42", 42, true, 42.0}, {"YES", 0, true, 0.0},   {"true", 0, true, 0.0},
        {"no", 0, false, 0.0},  {"0", 0, false, 0.0},    {"2.5", 2, true, 2.5},
        {"", 0, false, 0.0},    {"-7x", -7, true, -7.0}, {"99999999999999999999", 0, true, 1e20},
    };
    for (const auto& c : cases) {
        defaults.setString("k", c.text);
        EXPECT_EQ(c.integer, defaults.integerForKey("k")) << c.text;
        EXPECT_EQ(c.flag, defaults.boolForKey("k")) << c.text;
        EXPECT_DOUBLE_EQ(c.real, defaults.doubleForKey("k")) << c.text;
    }
    // A stored real that is too large stays positive as an integer, unlike the text above, which
    // gives 0.
    defaults.setDouble("d", 1e300);
    EXPECT_GT(defaults.integerForKey("d"), 0);  // clamped, never undefined
    defaults.setBool("b", true);
    EXPECT_EQ(1, defaults.integerForKey("b"));
    EXPECT_EQ("1", defaults.stringForKey("b"));
    // A store without a path must not fall back to the usual file.
    EXPECT_FALSE(std::filesystem::exists(path()));
}

TEST_F(UserDefaultsTest, CorruptFileIsSetAsideWithAClearErrorAndNeverOverwritten)
{
    // Cut off inside the object. The first entry looks whole, but nothing may be taken from a file
    // that does not parse.
    const std::string broken = "{\"qpcurrentuser\": \"alice\", ";
    data.write("user_defaults.json", broken);
    testsupport::LogCapture log;

    DesktopUserDefaults defaults(path());
    EXPECT_NE(std::string::npos, defaults.lastError().find("unreadable")) << defaults.lastError();
    EXPECT_TRUE(log.contains("user_defaults.json"));
    EXPECT_FALSE(defaults.hasKey("qpcurrentuser"));
    EXPECT_EQ(broken, testsupport::readFile(path() + ".corrupt"));

    // Storing starts a new file under the usual name; the copy set aside must keep its bytes.
    defaults.setString("QPUUID", "u-1");
    DesktopUserDefaults again(path());
    EXPECT_EQ("u-1", again.stringForKey("QPUUID"));
    EXPECT_EQ(broken, testsupport::readFile(path() + ".corrupt"));
}

TEST_F(UserDefaultsTest, EachCorruptFileGetsItsOwnName)
{
    data.write("user_defaults.json", "[1, 2]");  // valid JSON, not an object
    DesktopUserDefaults first(path());
    // The length is passed because the text starts with a null byte, which would end a plain C
    // string at once.
    data.write("user_defaults.json", std::string("\0\xff", 2));
    DesktopUserDefaults second(path());
    EXPECT_EQ("[1, 2]", testsupport::readFile(path() + ".corrupt"));
    // The name ".corrupt" is taken by the first file, so the second gets a number and the first
    // stays as it was.
    EXPECT_EQ(std::string("\0\xff", 2), testsupport::readFile(path() + ".corrupt-2"));
}

TEST_F(UserDefaultsTest, ValuesOfOtherKindsInTheFileAreKept)
{
    data.write("user_defaults.json", R"({"list": [1, "a"], "dict": {"x": null}, "none": null, "n": 3})");
    {
        DesktopUserDefaults defaults(path());
        EXPECT_TRUE(defaults.lastError().empty()) << defaults.lastError();
        EXPECT_EQ(3, defaults.integerForKey("n"));
        // A list has no text form, so it reads like a missing key, although hasKey finds it below.
        EXPECT_EQ("", defaults.stringForKey("list"));
        // The change rewrites the file, and the list, the dictionary and the null must be written
        // back with it.
        defaults.setInteger("n", 4);
    }
    std::string text = testsupport::readFile(path());
    EXPECT_NE(std::string::npos, text.find("\"a\"")) << text;
    EXPECT_NE(std::string::npos, text.find("\"dict\"")) << text;
    EXPECT_NE(std::string::npos, text.find("\"none\"")) << text;
    DesktopUserDefaults again(path());
    EXPECT_TRUE(again.hasKey("list"));
    EXPECT_EQ(4, again.integerForKey("n"));
}

TEST_F(UserDefaultsTest, FailedWriteKeepsTheValueAndRetriesOnSynchronize)
{
    std::string folder = data.file("prefs");
    std::string file = folder + "/user_defaults.json";
    DesktopUserDefaults defaults(file);
    defaults.setInteger("a", 1);
    std::filesystem::remove_all(folder);
    // A plain file where the folder was makes storing fail, since nothing can be created below it.
    data.write("prefs", "blocks the folder");
    testsupport::LogCapture log;

    defaults.setInteger("b", 2);
    EXPECT_FALSE(defaults.lastError().empty());
    EXPECT_TRUE(log.contains("cannot store user defaults"));
    // The value is kept in memory although it did not reach the disk, which is what lets
    // synchronize store it later.
    EXPECT_EQ(2, defaults.integerForKey("b"));
    EXPECT_FALSE(defaults.synchronize());

    std::filesystem::remove(folder);
    EXPECT_TRUE(defaults.synchronize());
    DesktopUserDefaults again(file);
    // The file holding "a" was deleted with the folder, so finding it again shows that synchronize
    // writes all values and not just the one that failed.
    EXPECT_EQ(1, again.integerForKey("a"));
    EXPECT_EQ(2, again.integerForKey("b"));
}

TEST_F(UserDefaultsTest, DefaultServiceLivesInTheWritableFolder)
{
    // Nothing was installed, so this creates the default store, which takes its path from the
    // writable folder the fixture set.
    platform::userDefaults().setBool("seen", true);
    EXPECT_EQ(data.file("user_defaults.json"), data.path() + "/" + "user_defaults.json");
    EXPECT_TRUE(std::filesystem::exists(data.file("user_defaults.json")));
    platform::CallRecord r;
    ASSERT_TRUE(recorder().last("defaults", "setBool", &r));
    EXPECT_EQ("seen", r.arguments.getString("key"));
    EXPECT_TRUE(r.arguments.getBool("value"));
}

}  // namespace
