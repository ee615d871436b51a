#include "platform/registry_store.h"

#include <fstream>
#include <sstream>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/disk_tree.h"
#include "support/test_data.h"

namespace {

std::string ReadText(const std::filesystem::path& _file)
{
  std::ifstream stream(_file, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

std::vector<uint8> Bytes(std::string_view _text)
{
  return std::vector<uint8>(_text.begin(), _text.end());
}

std::vector<std::string> FolderEntries(const std::filesystem::path& _folder)
{
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(_folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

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

registry_node_c& Key(registry_node_c& _parent, std::string_view _name)
{
  bool created = false;
  return _parent.AddKey(_name, created);
}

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
  product.SetValue({std::string("nul\0inside", 10), registry_type_e::binary, {0}});
  Key(product, "K7R Direct3D Renderer").SetValue({"Width", registry_type_e::dword, {0x20, 3, 0, 0}});
  Key(product, "empty key");

  const std::string text = WriteRegistryText(root);
  registry_node_c read;
  ASSERT_TRUE(ReadRegistryText(text, read)) << text;
  ExpectSameTree(root, read);
}

TEST(RegistryText, ReadsManyKeysWithoutQuadraticWork)
{
  // Many siblings in a file, in no order, must not make reading quadratic.
  std::string text = "velmora registry 1\n";
  for (int i = 0; i < 100000; ++i)
    text += "key \"Software\\\\k" + std::to_string(i * 7919 % 100000) + "\"\n";
  text += "end\n";
  registry_node_c root;
  ASSERT_TRUE(ReadRegistryText(text, root));
  EXPECT_EQ(100000u, root.FindKey("software")->GetKeys().size());
}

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
  ASSERT_NE(nullptr, root.FindKey("gamma"));
  EXPECT_EQ("Gamma", root.FindKey("gamma")->GetName());
  EXPECT_EQ("Beta", root.GetKeys()[0].GetName());

  EXPECT_TRUE(root.SetValue({"Value", registry_type_e::binary, {1}}));
  EXPECT_FALSE(root.SetValue({"VALUE", registry_type_e::binary, {1}}));
  EXPECT_TRUE(root.SetValue({"value", registry_type_e::dword, {1, 0, 0, 0}}));
  ASSERT_EQ(1u, root.GetValues().size());
  EXPECT_EQ("Value", root.GetValues()[0].name);
  EXPECT_EQ(registry_type_e::dword, root.FindValue("vALUE")->type);
}

TEST(RegistryText, RefusesMalformedOrTruncatedText)
{
  const std::string header = "velmora registry 1\n";
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"no header", "key \"A\"\nend\n"},
      {"other version", "velmora registry 2\nend\n"},
      {"no end line", header + "key \"A\"\n"},
      {"cut inside a line", header + "key \"A\"\ndword \"v\" 1"},
      {"no newline after end", header + "end"},
      {"text after end", header + "end\nkey \"A\"\n"},
      {"unknown line", header + "word \"v\" 1\nend\n"},
      {"unclosed quote", header + "key \"A\nend\n"},
      {"unknown escape", header + "key \"\\q\"\nend\n"},
      {"short hex escape", header + "key \"\\x4\"\nend\n"},
      {"bad hex escape", header + "key \"\\xzz\"\nend\n"},
      {"odd hex digits", header + "binary \"b\" 123\nend\n"},
      {"not hex", header + "binary \"b\" 12zz\nend\n"},
      {"dword too large", header + "dword \"d\" 4294967296\nend\n"},
      {"negative dword", header + "dword \"d\" -1\nend\n"},
      {"dword missing", header + "dword \"d\" \nend\n"},
      {"dword with junk", header + "dword \"d\" 12x\nend\n"},
      {"text after a string", header + "string \"s\" \"a\" b\nend\n"},
      {"text after a key", header + "key \"A\" x\nend\n"},
      {"key name too long", header + "key \"" + std::string(256, 'k') + "\"\nend\n"},
      {"keys too deep", [&header] {
         std::string path;
         for (int i = 0; i < 513; ++i)
           path += "k\\\\";
         return header + "key \"" + path + "\"\nend\n";
       }()},
  };
  for (const auto& test : cases) {
    registry_node_c root;
    root.SetValue({"stale", registry_type_e::binary, {}});
    EXPECT_FALSE(ReadRegistryText(test.text, root)) << test.what;
    EXPECT_TRUE(root.GetValues().empty() && root.GetKeys().empty()) << test.what;
  }
}

TEST(RegistryText, AcceptsTheLongestNamesAndDeepestKeys)
{
  std::string path;
  for (int i = 0; i < 512; ++i)
    path += (i ? "\\\\" : "") + std::string(i == 0 ? 255 : 1, 'k');
  registry_node_c root;
  EXPECT_TRUE(ReadRegistryText("velmora registry 1\nkey \"" + path + "\"\nend\n", root));
}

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
  velmora_test::temp_folder_c folder;
  registry_store_c store{folder.Path() / "velmora"};
};

TEST_F(RegistryStore, KeepsKeysAndValuesForTheNextStoreOnTheSameFolder)
{
  ASSERT_TRUE(store.CreateKey("Software\\Brimvale Digital\\Velmora"));
  const uint8 ten[4] = {10, 0, 0, 0};
  ASSERT_TRUE(store.SetValue("Software\\Brimvale Digital\\Velmora", "version", registry_type_e::dword, ten, 4));
  ASSERT_TRUE(store.SetValue("Software\\Brimvale Digital\\Velmora", "name", registry_type_e::string, "abc", 3));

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

  EXPECT_FALSE(store.DeleteKeyTree("Software\\Company\\Product"));
  EXPECT_FALSE(store.DeleteKeyTree(""));
  EXPECT_TRUE(store.KeyExists("Software"));
}

TEST_F(RegistryStore, LeavesOnlyTheStoreFileBehindItsWrites)
{
  ASSERT_TRUE(store.CreateKey("A"));
  ASSERT_TRUE(store.SetValue("A", "v", registry_type_e::binary, "1", 1));
  ASSERT_TRUE(store.SetValue("A", "v", registry_type_e::binary, "2", 1));
  EXPECT_EQ((std::vector<std::string>{"registry.txt"}), FolderEntries(folder.Path() / "velmora"));
  EXPECT_EQ(0600u, uint(std::filesystem::status(store.GetFile()).permissions() & std::filesystem::perms::all));
}

TEST_F(RegistryStore, SetsAnUnreadableFileAsideAndStartsEmpty)
{
  const std::string damaged = "velmora registry 1\nkey \"Software\"\ndword \"v\" 12";
  velmora_test::WriteFile(store.GetFile(), damaged);

  EXPECT_FALSE(store.KeyExists("Software"));
  std::filesystem::path backup = store.GetFile();
  backup += ".bad";
  EXPECT_EQ(damaged, ReadText(backup));

  ASSERT_TRUE(store.CreateKey("Fresh"));
  EXPECT_TRUE(registry_store_c(folder.Path() / "velmora").KeyExists("Fresh"));
  EXPECT_EQ(damaged, ReadText(backup));
}

TEST_F(RegistryStore, KeepsEveryUnreadableCopySetAside)
{
  const std::filesystem::path file = store.GetFile();
  const std::string copies[] = {"velmora registry 1\nfirst damage", "second damage", "velmora registry 1\nthird"};
  for (const std::string& damaged : copies) {
    velmora_test::WriteFile(file, damaged);
    EXPECT_FALSE(store.KeyExists("Software"));
    EXPECT_FALSE(std::filesystem::exists(file));
  }
  std::filesystem::path first = file, second = file, third = file;
  first += ".bad";
  second += ".bad.2";
  third += ".bad.3";
  EXPECT_EQ(copies[0], ReadText(first));
  EXPECT_EQ(copies[1], ReadText(second));
  EXPECT_EQ(copies[2], ReadText(third));
}

TEST_F(RegistryStore, NeverReadsAnOversizedFile)
{
  velmora_test::WriteFile(store.GetFile(), "");
  ASSERT_EQ(0, truncate(store.GetFile().c_str(), off_t(registry_max_file_size) + 1));
  EXPECT_FALSE(store.KeyExists("Software"));
  EXPECT_FALSE(std::filesystem::exists(store.GetFile()));
}

TEST_F(RegistryStore, RefusesAChangeThatWouldMakeTheFileTooLargeToRead)
{
  ASSERT_TRUE(store.CreateKey("Key"));
  ASSERT_TRUE(store.SetValue("Key", "small", registry_type_e::binary, "1", 1));
  const std::vector<uint8> huge(registry_max_file_size / 2, 0xab);
  EXPECT_FALSE(store.SetValue("Key", "huge", registry_type_e::binary, huge.data(), huge.size()));
  EXPECT_TRUE(store.QueryValue("Key", "small"));
  EXPECT_FALSE(store.QueryValue("Key", "huge"));
}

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

TEST_F(RegistryStore, ReportsAFolderThatCannotBeMade)
{
  velmora_test::WriteFile(folder.Path() / "velmora", "a file where the folder should be");
  EXPECT_FALSE(store.CreateKey("Key"));
  EXPECT_FALSE(store.KeyExists("Key"));
}

} // namespace
