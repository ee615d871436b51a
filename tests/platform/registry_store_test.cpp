/*
 * Exercises the settings store from the bottom up: the tree of keys and values in memory, the text
 * it is written as, the splitting of key paths, and the store that keeps the tree in registry.txt.
 * The text tests pass strings straight to ReadRegistryText and WriteRegistryText, with damage
 * reported beside whatever could be read. The store tests get a fresh temporary folder from their
 * fixture, put files, a folder or a FIFO where the store expects its own, and check what a read
 * answers, what is set aside under a .bad name and what a later store finds.
 */
#include "platform/registry_store.h"

#include <fcntl.h>
#include <fstream>
#include <future>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/disk_tree.h"
#include "support/test_data.h"

namespace {

// A literal given here ends at its first NUL, because the view measures it with strlen rules; data
// with a NUL inside has to be listed as bytes instead.
std::vector<uint8> Bytes(std::string_view _text)
{
  return std::vector<uint8>(_text.begin(), _text.end());
}

// Compares by position, so the order of keys and values counts as well as their content. The size
// checks must be ASSERTs: they leave this call before an index could run past the shorter list.
// They end only this level of the recursion, and the callers go on with the next key.
void ExpectSameTree(const registry_node_c& _expected, const registry_node_c& _actual)
{
  EXPECT_EQ(_expected.GetName(), _actual.GetName());
  const std::vector<registry_value_t>& expected_values = _expected.GetValues();
  const std::vector<registry_value_t>& actual_values = _actual.GetValues();
  ASSERT_EQ(expected_values.size(), actual_values.size()) << _expected.GetName();
  for (size_t i = 0; i < expected_values.size(); ++i) {
    EXPECT_EQ(expected_values[i].name, actual_values[i].name);
    EXPECT_EQ(expected_values[i].type, actual_values[i].type);
    EXPECT_EQ(expected_values[i].data, actual_values[i].data) << expected_values[i].name;
  }
  ASSERT_EQ(_expected.GetKeys().size(), _actual.GetKeys().size()) << _expected.GetName();
  for (size_t i = 0; i < _expected.GetKeys().size(); ++i)
    ExpectSameTree(_expected.GetKeys()[i], _actual.GetKeys()[i]);
}

// Adds the key or finds the one already there; which of the two happened does not matter to the
// tests that build trees with it, so the flag is dropped.
registry_node_c& Key(registry_node_c& _parent, std::string_view _name)
{
  bool created = false;
  return _parent.AddKey(_name, created);
}

// The names and data are chosen to break a careless writer: quotes, backslashes, a newline, a tab,
// control and high bytes, a NUL, an empty name, empty data, and a key with nothing in it, which
// would vanish if keys were written only for their values.
TEST(RegistryText, KeepsEveryNameTypeAndByteThroughARoundTrip)
{
  registry_node_c root;
  root.SetValue({"at the root", registry_type_e::dword, {1, 0, 0, 0}});
  registry_node_c& product = Key(Key(Key(root, "Software"), "Brimvale \"Digital\""), "Velmora");
  product.SetValue({"version", registry_type_e::dword, {0xff, 0xff, 0xff, 0xff}});
  product.SetValue({"Options_buf", registry_type_e::binary, {0, 1, 0x7f, 0x80, 0xff}});
  product.SetValue({"empty", registry_type_e::binary, {}});
  product.SetValue({"quote \" back\\slash", registry_type_e::string, Bytes("line\nbreak\t\"q\" \\ \x01\xe9")});
  product.SetValue({"", registry_type_e::string, {}});
  // The length of 10 is needed: "nul", the NUL and "inside" are 3 + 1 + 6 bytes, and without it
  // the string would stop after "nul".
  product.SetValue({std::string("nul\0inside", 10), registry_type_e::binary, {0}});
  // A dword is four bytes, lowest first: 0x20 + 3 * 256 is 800.
  Key(product, "K7R Direct3D Renderer").SetValue({"Width", registry_type_e::dword, {0x20, 3, 0, 0}});
  Key(product, "empty key");

  const std::string text = WriteRegistryText(root);
  registry_node_c read;
  registry_damage_t damage;
  ASSERT_TRUE(ReadRegistryText(text, read, damage)) << text;
  ExpectSameTree(root, read);
}

TEST(RegistryText, WritesTheKeysOfOnlySubKeysWithTheirFirstSubKey)
{
  // Each key written with its whole path, a chain of keys would take the
  // square of its depth: a file of 16 MiB came back as one of 144 MB.
  std::string chain;
  // 512 keys, the deepest path that is read. The literal puts two backslashes into the text, which
  // is one escaped separator.
  for (int i = 0; i < 512; ++i)
    chain += i ? "\\\\a" : "a";
  // In the first text "a" gets no line, since it holds only a sub key, but "a\b" does because of
  // its value. "c" is again covered by the line of "d", and "e" needs a line because nothing below
  // would name it.
  const std::string texts[] = {
      "velmora registry 1\nkey \"a\\\\b\"\ndword \"v\" 1\nkey \"a\\\\b\\\\c\\\\d\"\nkey \"e\"\nend\n",
      "velmora registry 1\nkey \"" + chain + "\"\nstring \"s\" \"x\"\nend\n",
  };
  // Comparing with the input works only while these texts are spelled exactly as the writer spells
  // them; a change to the written form has to be made here too.
  for (const std::string& text : texts) {
    registry_node_c root;
    registry_damage_t damage;
    ASSERT_TRUE(ReadRegistryText(text, root, damage)) << text;
    EXPECT_EQ(text, WriteRegistryText(root));
  }
}

TEST(RegistryText, ReadsManyKeysWithoutQuadraticWork)
{
  // Many siblings in a file, in no order, must not make reading quadratic.
  std::string text = "velmora registry 1\n";
  // 7919 shares no factor with 100000, so the products visit each number below 100000 once, out of
  // order: 0, 7919, 15838, and 2947 at i = 13. The largest product, about 792 million, still fits
  // an int. With "Software" this makes 100001 keys, which registry_max_entries must leave room
  // for.
  for (int i = 0; i < 100000; ++i)
    text += "key \"Software\\\\k" + std::to_string(i * 7919 % 100000) + "\"\n";
  text += "end\n";
  registry_node_c root;
  registry_damage_t damage;
  ASSERT_TRUE(ReadRegistryText(text, root, damage));
  // A smaller count would mean that siblings were lost or taken for one another.
  EXPECT_EQ(100000u, root.FindKey("software")->GetKeys().size());
}

// AddKey tells through its flag whether the key is new, EraseKey whether there was one to erase,
// and SetValue whether anything changed.
TEST(RegistryNode, MatchesNamesWithoutRegardToCaseAndForgetsErasedKeys)
{
  registry_node_c root;
  bool created = false;
  root.AddKey("Alpha", created);
  EXPECT_TRUE(created);
  root.AddKey("ALPHA", created);
  EXPECT_FALSE(created);
  root.AddKey("Beta", created);
  root.AddKey("Gamma", created);
  EXPECT_TRUE(root.EraseKey("alpha"));
  EXPECT_FALSE(root.EraseKey("alpha"));
  EXPECT_EQ(nullptr, root.FindKey("Alpha"));
  // Erasing "Alpha" moves "Gamma" from position 2 to 1, so a lookup that still used the old
  // positions would miss it or answer with the wrong key.
  ASSERT_NE(nullptr, root.FindKey("gamma"));
  EXPECT_EQ("Gamma", root.FindKey("gamma")->GetName());
  EXPECT_EQ("Beta", root.GetKeys()[0].GetName());

  EXPECT_TRUE(root.SetValue({"Value", registry_type_e::binary, {1}}));
  // The same type and data under another spelling is no change, so the answer is false; below, the
  // new type alone makes it true.
  EXPECT_FALSE(root.SetValue({"VALUE", registry_type_e::binary, {1}}));
  EXPECT_TRUE(root.SetValue({"value", registry_type_e::dword, {1, 0, 0, 0}}));
  ASSERT_EQ(1u, root.GetValues().size());
  // The first spelling stays, even after a set that replaced the type and the data.
  EXPECT_EQ("Value", root.GetValues()[0].name);
  EXPECT_EQ(registry_type_e::dword, root.FindValue("vALUE")->type);
}

// Each case places one kind of damage around a good key, and the good key must survive it. A
// missing header or end line is flagged on its own, since there is no line to set aside for it.
TEST(RegistryText, SetsAsideOnlyTheLinesThatCannotBeRead)
{
  const std::string header = "velmora registry 1\n";
  const std::string good = "key \"Good\"\ndword \"kept\" 7\n";
  // One key deeper than the 512 that are accepted.
  const std::string deep = [] {
    std::string path;
    for (int i = 0; i < 513; ++i)
      path += "k\\\\";
    return "key \"" + path + "\"\n";
  }();
  const struct {
    const char* what;
    std::string text;
    // The exact text expected in damage.lines, newlines included; a line cut off at the end of the
    // file comes back without one.
    std::string set_aside;
    bool no_header = false;
    bool no_end = false;
  } cases[] = {
      {"no header", good + "end\n", "", true},
      {"other header", "velmora registry 2\n" + good + "end\n", "velmora registry 2\n", true},
      {"no end line", header + good, "", false, true},
      {"cut inside a line", header + good + "dword \"v\" 1", "dword \"v\" 1", false, true},
      {"no newline after end", header + good + "end", "end", false, true},
      {"text after end", header + good + "end\nkey \"A\"\n", "key \"A\"\n"},
      {"unknown line", header + good + "word \"v\" 1\nend\n", "word \"v\" 1\n"},
      {"unclosed quote", header + good + "key \"A\nend\n", "key \"A\n"},
      {"unknown escape", header + good + "key \"\\q\"\nend\n", "key \"\\q\"\n"},
      {"short hex escape", header + good + "key \"\\x4\"\nend\n", "key \"\\x4\"\n"},
      {"bad hex escape", header + good + "key \"\\xzz\"\nend\n", "key \"\\xzz\"\n"},
      {"odd hex digits", header + good + "binary \"b\" 123\nend\n", "binary \"b\" 123\n"},
      {"not hex", header + good + "binary \"b\" 12zz\nend\n", "binary \"b\" 12zz\n"},
      {"dword too large", header + good + "dword \"d\" 4294967296\nend\n", "dword \"d\" 4294967296\n"},
      {"negative dword", header + good + "dword \"d\" -1\nend\n", "dword \"d\" -1\n"},
      {"dword missing", header + good + "dword \"d\" \nend\n", "dword \"d\" \n"},
      {"dword with junk", header + good + "dword \"d\" 12x\nend\n", "dword \"d\" 12x\n"},
      {"text after a string", header + good + "string \"s\" \"a\" b\nend\n", "string \"s\" \"a\" b\n"},
      {"text after a key", header + good + "key \"A\" x\nend\n", "key \"A\" x\n"},
      {"key name too long", header + good + "key \"" + std::string(256, 'k') + "\"\nend\n",
       "key \"" + std::string(256, 'k') + "\"\n"},
      {"keys too deep", header + good + deep + "end\n", deep},
      // The values of a damaged key line go with it, not to the key before.
      {"values of a damaged key",
       header + good + "key \"\\q\"\ndword \"lost\" 1\nkey \"Good\"\ndword \"again\" 2\nend\n",
       "key \"\\q\"\ndword \"lost\" 1\n"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    registry_node_c root;
    // Put in beforehand to show that reading replaces what the tree held, even when the answer is
    // false.
    root.SetValue({"stale", registry_type_e::binary, {}});
    registry_damage_t damage;
    // False means that something was damaged, not that nothing was read: the checks below find the
    // good key in the same tree.
    EXPECT_FALSE(ReadRegistryText(test.text, root, damage));
    EXPECT_EQ(test.set_aside, damage.lines);
    // Counts lines, not newlines: "end" without a newline is 0 + 1 = 1, and the two lines of the
    // damaged key are 2 + 0 = 2. The test for empty comes first because back() needs a character.
    EXPECT_EQ(size_t(std::count(test.set_aside.begin(), test.set_aside.end(), '\n') +
                     (!test.set_aside.empty() && test.set_aside.back() != '\n')),
              damage.count);
    EXPECT_EQ(test.no_header, damage.no_header);
    EXPECT_EQ(test.no_end, damage.no_end);
    EXPECT_FALSE(root.FindValue("stale"));
    const registry_node_c* kept = root.FindKey("Good");
    ASSERT_NE(nullptr, kept);
    ASSERT_NE(nullptr, kept->FindValue("kept"));
    EXPECT_EQ(7u, kept->FindValue("kept")->GetDword());
    // Would be found here if the value after a damaged key line went to the last key that was
    // read.
    EXPECT_FALSE(kept->FindValue("lost"));
    // Neither a key from a damaged line nor the upper part of a path that is too deep may stay
    // behind.
    EXPECT_EQ(1u, root.GetKeys().size());
  }
}

// Keys and values count together towards registry_max_entries. The text fills the limit exactly,
// then tries a new key, a known key, a new value and a known value; only the two new ones are set
// aside.
TEST(RegistryText, SetsAsideTheKeysAndValuesPastTheLimit)
{
  // A file of short lines would take a hundred times its size in memory.
  std::string text = "velmora registry 1\nkey \"k\"\ndword \"v\" 1\n";
  // Starts at 2 because "k" and "v" are the first two entries; the loop adds the other
  // registry_max_entries - 2.
  for (size_t i = 2; i < registry_max_entries; ++i)
    text += "key \"k\\\\" + std::to_string(i) + "\"\n";
  const std::string past = "key \"past\"\nkey \"k\"\ndword \"w\" 1\n";
  text += past + "dword \"v\" 2\nend\n";
  registry_node_c root;
  registry_damage_t damage;
  EXPECT_FALSE(ReadRegistryText(text, root, damage));
  // The line for "k" is missing here on purpose: the key exists, so naming it again costs no
  // entry.
  EXPECT_EQ("key \"past\"\ndword \"w\" 1\n", damage.lines);
  EXPECT_EQ(nullptr, root.FindKey("past"));
  const registry_node_c* key = root.FindKey("k");
  ASSERT_NE(nullptr, key);
  EXPECT_EQ(registry_max_entries - 2, key->GetKeys().size());
  // Another value for a name already there adds nothing: it is read.
  EXPECT_EQ(2u, key->FindValue("v")->GetDword());
  EXPECT_FALSE(key->FindValue("w"));
}

// The accepted side of both limits: a name of 255 characters and a path of 512 keys. The table of
// damaged lines holds the refused side, 256 and 513.
TEST(RegistryText, AcceptsTheLongestNamesAndDeepestKeys)
{
  std::string path;
  for (int i = 0; i < 512; ++i)
    path += (i ? "\\\\" : "") + std::string(i == 0 ? 255 : 1, 'k');
  registry_node_c root;
  registry_damage_t damage;
  EXPECT_TRUE(ReadRegistryText("velmora registry 1\nkey \"" + path + "\"\nend\n", root, damage));
}

// An empty answer has two meanings, the root or a refused path, so callers need the flag to tell
// them apart: "" is valid, a component of 256 characters is not.
TEST(RegistryPath, SplitsOnBackslashesSkippingEmptyComponents)
{
  bool valid = false;
  EXPECT_EQ((std::vector<std::string>{"Software", "B", "V"}), SplitRegistryPath("\\Software\\\\B\\V\\", valid));
  EXPECT_TRUE(valid);
  EXPECT_TRUE(SplitRegistryPath("", valid).empty());
  EXPECT_TRUE(valid);
  EXPECT_TRUE(SplitRegistryPath(std::string(256, 'x'), valid).empty());
  EXPECT_FALSE(valid);
}

class RegistryStore : public ::testing::Test {
protected:
  // Must stay declared before the store: members are built in this order and destroyed in reverse,
  // so the path exists when the store takes it and the folder outlives the store.
  velmora_test::temp_folder_c folder;
  registry_store_c store{folder.Path() / "velmora"};
};

TEST_F(RegistryStore, KeepsKeysAndValuesForTheNextStoreOnTheSameFolder)
{
  ASSERT_TRUE(store.CreateKey("Software\\Brimvale Digital\\Velmora"));
  const uint8 ten[4] = {10, 0, 0, 0};
  ASSERT_TRUE(store.SetValue("Software\\Brimvale Digital\\Velmora", "version", registry_type_e::dword, ten, 4));
  ASSERT_TRUE(store.SetValue("Software\\Brimvale Digital\\Velmora", "name", registry_type_e::string, "abc", 3));

  // A second store starts with nothing in memory, so what it answers must have come through the
  // file.
  registry_store_c again(folder.Path() / "velmora");
  // Key and value names match without regard to case.
  const std::optional<registry_value_t> version = again.QueryValue("SOFTWARE\\brimvale digital\\velmora", "VERSION");
  ASSERT_TRUE(version);
  EXPECT_EQ(registry_type_e::dword, version->type);
  EXPECT_EQ((std::vector<uint8>{10, 0, 0, 0}), version->data);
  EXPECT_EQ(Bytes("abc"), again.QueryValue("Software\\Brimvale Digital\\Velmora", "name")->data);
  EXPECT_TRUE(again.KeyExists("Software\\Brimvale Digital"));
  EXPECT_FALSE(again.KeyExists("Software\\Brimvale Digital\\Velmora\\Other"));
  EXPECT_FALSE(again.QueryValue("Software\\Brimvale Digital\\Velmora", "missing"));
}

// Names are matched without regard to case on the way in, and the tree keeps the spelling of the
// first call for both the key and the value.
TEST_F(RegistryStore, ReplacesAValueKeepingTheSpellingItWasCreatedWith)
{
  ASSERT_TRUE(store.CreateKey("Key"));
  ASSERT_TRUE(store.SetValue("Key", "Value", registry_type_e::binary, "ab", 2));
  ASSERT_TRUE(store.SetValue("key", "VALUE", registry_type_e::string, "xyz", 3));
  const registry_node_c root = store.Load();
  ASSERT_EQ(1u, root.GetKeys().size());
  EXPECT_EQ("Key", root.GetKeys()[0].GetName());
  const std::vector<registry_value_t>& values = root.GetKeys()[0].GetValues();
  ASSERT_EQ(1u, values.size());
  EXPECT_EQ("Value", values[0].name);
  EXPECT_EQ(registry_type_e::string, values[0].type);
  EXPECT_EQ(Bytes("xyz"), values[0].data);
}

// SetValue does not create the key it is given, a dword of three bytes is refused, and so is a
// null pointer with a size. The query at the end shows that a refused set leaves no value behind.
TEST_F(RegistryStore, RefusesValuesOfMissingKeysAndMalformedDwords)
{
  const uint8 word[4] = {};
  EXPECT_FALSE(store.SetValue("Missing", "v", registry_type_e::dword, word, 4));
  EXPECT_FALSE(store.KeyExists("Missing"));
  ASSERT_TRUE(store.CreateKey("Key"));
  EXPECT_FALSE(store.SetValue("Key", "v", registry_type_e::dword, word, 3));
  EXPECT_FALSE(store.SetValue("Key", "v", registry_type_e::binary, nullptr, 3));
  EXPECT_FALSE(store.QueryValue("Key", "v"));
}

TEST_F(RegistryStore, DeletesAKeyWithEverythingBelowItAndNothingElse)
{
  ASSERT_TRUE(store.CreateKey("Software\\Company\\Product\\Renderer\\Deeper"));
  ASSERT_TRUE(store.SetValue("Software\\Company\\Product", "v", registry_type_e::binary, "1", 1));
  ASSERT_TRUE(store.CreateKey("Software\\Company\\Other"));
  ASSERT_TRUE(store.DeleteKeyTree("software\\company\\product"));
  EXPECT_FALSE(store.KeyExists("Software\\Company\\Product"));
  EXPECT_FALSE(store.KeyExists("Software\\Company\\Product\\Renderer\\Deeper"));
  EXPECT_TRUE(store.KeyExists("Software\\Company\\Other"));

  // The key is already gone, so there is nothing to delete. The empty path names the root, and
  // refusing it keeps one call from emptying the whole store.
  EXPECT_FALSE(store.DeleteKeyTree("Software\\Company\\Product"));
  EXPECT_FALSE(store.DeleteKeyTree(""));
  EXPECT_TRUE(store.KeyExists("Software"));
}

// Three writes must leave no temporary behind. The lock file does stay, and both files are
// readable and writable by their owner alone.
TEST_F(RegistryStore, LeavesOnlyTheStoreFileAndItsLockBehindItsWrites)
{
  ASSERT_TRUE(store.CreateKey("A"));
  ASSERT_TRUE(store.SetValue("A", "v", registry_type_e::binary, "1", 1));
  ASSERT_TRUE(store.SetValue("A", "v", registry_type_e::binary, "2", 1));
  EXPECT_EQ((std::vector<std::string>{"registry.txt", "registry.txt.lock"}),
            velmora_test::FolderNames(folder.Path() / "velmora"));
  for (const char* name : {"registry.txt", "registry.txt.lock"})
    EXPECT_EQ(0600u, uint(std::filesystem::status(folder.Path() / "velmora" / name).permissions() &
                          std::filesystem::perms::all))
        << name;
}

TEST_F(RegistryStore, KeepsTheLinesThatCanBeReadAndSetsTheOthersAside)
{
  const std::string damaged = "velmora registry 1\n"
                              "key \"Software\\\\Velmora\"\n"
                              "dword \"current player\" 3\n"
                              "dword \"version\" 1x\n"
                              "binary \"controllers\" 0102\n"
                              "end\n";
  velmora_test::WriteFile(store.GetFile(), damaged);

  ::testing::internal::CaptureStderr();
  // The first read loads the file and reports the damage, so the capture has to surround this
  // call.
  const std::optional<registry_value_t> career = store.QueryValue("Software\\Velmora", "current player");
  const std::string told = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(career);
  EXPECT_EQ(3u, career->GetDword());
  EXPECT_EQ((std::vector<uint8>{1, 2}), store.QueryValue("Software\\Velmora", "controllers")->data);
  EXPECT_FALSE(store.QueryValue("Software\\Velmora", "version"));
  std::filesystem::path backup = store.GetFile();
  backup += ".bad";
  EXPECT_EQ("dword \"version\" 1x\n", velmora_test::ReadFile(backup));
  EXPECT_NE(std::string::npos, told.find("line 4 could not be read")) << told;
  EXPECT_NE(std::string::npos, told.find(backup.string())) << told;

  // The file is written anew without the damaged line: the next reads find
  // nothing to set aside.
  ::testing::internal::CaptureStderr();
  // Uses a new store because the first one already holds the tree; the silence then shows that the
  // file itself was mended.
  EXPECT_TRUE(registry_store_c(folder.Path() / "velmora").KeyExists("Software\\Velmora"));
  EXPECT_EQ("", ::testing::internal::GetCapturedStderr());
  EXPECT_EQ((std::vector<std::string>{"registry.txt", "registry.txt.bad", "registry.txt.lock"}),
            velmora_test::FolderNames(folder.Path() / "velmora"));
}

// A backup must not overwrite an earlier one, so the names go on as .bad, .bad.2 and .bad.3. The
// same store reads three times, and has to notice that its file was replaced in between.
TEST_F(RegistryStore, KeepsEveryCopySetAside)
{
  const std::filesystem::path file = store.GetFile();
  const std::string copies[] = {"velmora registry 1\nfirst damage", "second damage", "velmora registry 1\nthird"};
  for (const std::string& damaged : copies) {
    velmora_test::WriteFile(file, damaged);
    EXPECT_FALSE(store.KeyExists("Software"));
  }
  std::filesystem::path first = file, second = file, third = file;
  first += ".bad";
  second += ".bad.2";
  third += ".bad.3";
  // Only the damaged text is set aside; the header line above it was read and is left out.
  EXPECT_EQ("first damage", velmora_test::ReadFile(first));
  EXPECT_EQ("second damage", velmora_test::ReadFile(second));
  EXPECT_EQ("third", velmora_test::ReadFile(third));
}

TEST_F(RegistryStore, NeverReadsAnOversizedFile)
{
  velmora_test::WriteFile(store.GetFile(), "");
  // truncate needs an existing file, hence the empty one. Growing it leaves a hole, so a file one
  // byte over the limit costs hardly any disk space.
  ASSERT_EQ(0, truncate(store.GetFile().c_str(), off_t(registry_max_file_size) + 1));
  EXPECT_FALSE(store.KeyExists("Software"));
  EXPECT_FALSE(std::filesystem::exists(store.GetFile()));
  std::filesystem::path backup = store.GetFile();
  backup += ".bad";
  // The full size shows that the file was set aside whole, not cut at the limit.
  EXPECT_EQ(registry_max_file_size + 1, std::filesystem::file_size(backup));
}

// Opening a FIFO to read normally blocks until somebody opens it to write, which would hang the
// game at its first look at the settings.
TEST_F(RegistryStore, NeverWaitsOnAFifoInThePlaceOfTheFile)
{
  std::filesystem::create_directories(folder.Path() / "velmora");
  ASSERT_EQ(0, mkfifo(store.GetFile().c_str(), 0600));
  ::testing::internal::CaptureStderr();
  // Runs on a thread of its own so that the test can give up on it. The future waits for its
  // thread when destroyed, so a stuck reader must be let go before the test can end.
  auto read = std::async(std::launch::async, [this] { return store.KeyExists("Software"); });
  // Generous: only a reader that waits for a writer takes this long.
  if (read.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    // Lets the waiting reader go, so that the test ends.
    close(open(store.GetFile().c_str(), O_WRONLY | O_NONBLOCK));
    ADD_FAILURE() << "the store waited for a writer of the FIFO";
  }
  // Has to come before the capture is taken: only once the read is over is its warning sure to be
  // in it.
  EXPECT_FALSE(read.get());
  const std::string told = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, told.find("not a regular file")) << told;
  std::filesystem::path backup = store.GetFile();
  backup += ".bad";
  // The FIFO itself was moved aside, which leaves the name free for the regular file written next.
  EXPECT_EQ(std::filesystem::file_type::fifo, std::filesystem::symlink_status(backup).type());
  ASSERT_TRUE(store.CreateKey("Key"));
  EXPECT_TRUE(std::filesystem::is_regular_file(store.GetFile()));
}

TEST_F(RegistryStore, RefusesAChangeThatWouldMakeTheFileTooLargeToRead)
{
  ASSERT_TRUE(store.CreateKey("Key"));
  ASSERT_TRUE(store.SetValue("Key", "small", registry_type_e::binary, "1", 1));
  // Binary data is written as two hex digits a byte, so half the limit already fills it, and the
  // header and names go over.
  const std::vector<uint8> huge(registry_max_file_size / 2, 0xab);
  EXPECT_FALSE(store.SetValue("Key", "huge", registry_type_e::binary, huge.data(), huge.size()));
  EXPECT_TRUE(store.QueryValue("Key", "small"));
  // A change refused for its size is not kept in memory either, unlike one whose write failed
  // because the folder could not be made.
  EXPECT_FALSE(store.QueryValue("Key", "huge"));
}

// Accepting one entry too many would write a file whose last entries are set aside at the next
// start. The file here is exactly full, counted as in the reader's test of the same limit.
TEST_F(RegistryStore, RefusesAChangeThatWouldHoldMoreKeysAndValuesThanAreRead)
{
  std::string text = "velmora registry 1\nkey \"k\"\ndword \"v\" 1\n";
  for (size_t i = 2; i < registry_max_entries; ++i)
    text += "key \"k\\\\" + std::to_string(i) + "\"\n";
  velmora_test::WriteFile(store.GetFile(), text + "end\n");
  const uint8 two[4] = {2, 0, 0, 0};
  EXPECT_FALSE(store.SetValue("k", "w", registry_type_e::dword, two, 4));
  // Another value for a name already there adds nothing.
  EXPECT_TRUE(store.SetValue("k", "v", registry_type_e::dword, two, 4));
}

// A file cannot be renamed over a folder, so the folder has to be out of the way before the store
// can write.
TEST_F(RegistryStore, SetsAFolderInThePlaceOfTheFileAside)
{
  std::filesystem::create_directories(store.GetFile());
  EXPECT_FALSE(store.KeyExists("Key"));
  ASSERT_TRUE(store.CreateKey("Key"));
  EXPECT_TRUE(std::filesystem::is_regular_file(store.GetFile()));
  std::filesystem::path backup = store.GetFile();
  backup += ".bad";
  EXPECT_TRUE(std::filesystem::is_directory(backup));
}

// The false from CreateKey tells that the change did not reach the disk; the key still exists in
// this store, so the running game can go on with it.
TEST_F(RegistryStore, ReportsAFolderThatCannotBeMadeAndKeepsTheChange)
{
  velmora_test::WriteFile(folder.Path() / "velmora", "a file where the folder should be");
  EXPECT_FALSE(store.CreateKey("Key"));
  EXPECT_TRUE(store.KeyExists("Key"));
}

} // namespace
