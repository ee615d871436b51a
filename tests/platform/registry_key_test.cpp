/*
 * Checks that a registry key handle refuses the wrong type, size, access or path, and that a
 * refused read leaves zeros in the caller's variable. Each fixture test starts from a fresh store
 * with one key holding three four-byte values of different types. A handle is opened for reading
 * or created for writing, so what a writer stores is checked through a separate reader.
 */
#include "platform/registry_key.h"

#include <array>

#include <gtest/gtest.h>

#include "support/test_data.h"

namespace {

class RegistryKey : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(store.CreateKey("Software\\Company\\Product"));
    // Lowest byte first, these bytes are 0xfffffffe, which a signed int reads as -2.
    ASSERT_TRUE(store.SetValue("Software\\Company\\Product", "word", registry_type_e::dword, "\xfe\xff\xff\xff", 4));
    ASSERT_TRUE(store.SetValue("Software\\Company\\Product", "four bytes", registry_type_e::binary, "\x01\x02\x03\x04", 4));
    // Four bytes long like the dword, so ReadDword can refuse it only for its type.
    ASSERT_TRUE(store.SetValue("Software\\Company\\Product", "text", registry_type_e::string, "abcd", 4));
  }

  // Declared before the store, which is built from its path and destroyed before it.
  velmora_test::temp_folder_c folder;
  registry_store_c store{folder.Path()};
};

TEST(ProductKeyPath, JoinsCompanyAndProductUnderSoftware)
{
  EXPECT_EQ("Software\\Brimvale Digital\\Velmora", GetProductKeyPath("Brimvale Digital", "Velmora"));
}

TEST_F(RegistryKey, ReadsOnlyDwordsAsDwords)
{
  registry_key_c key;
  ASSERT_TRUE(key.Open(store, "Software\\Company\\Product"));
  EXPECT_EQ(registry_key_c::read_access, key.GetAccess());
  int value = 7;
  EXPECT_TRUE(key.ReadDword("word", value));
  EXPECT_EQ(-2, value);
  for (const char* other : {"four bytes", "text", "missing"}) {
    // Set again each round, so the zero expected below must come from the failed read.
    value = 7;
    EXPECT_FALSE(key.ReadDword(other, value)) << other;
    EXPECT_EQ(0, value) << other;
  }
}

TEST_F(RegistryKey, ReadsBinaryOnlyOfTheBuffersExactSize)
{
  registry_key_c key;
  ASSERT_TRUE(key.Open(store, "Software\\Company\\Product"));
  uint8 exact[4] = {9, 9, 9, 9};
  EXPECT_TRUE(key.ReadBinary("four bytes", exact, 4));
  EXPECT_EQ((std::array<uint8, 4>{1, 2, 3, 4}), std::to_array(exact));

  const struct {
    const char* name;
    uint size;
  } failures[] = {{"four bytes", 3}, {"four bytes", 5}, {"word", 4}, {"text", 4}, {"missing", 4}};
  for (const auto& failure : failures) {
    uint8 buffer[5] = {9, 9, 9, 9, 9};
    EXPECT_FALSE(key.ReadBinary(failure.name, buffer, failure.size)) << failure.name << " " << failure.size;
    // A failed read clears just the size asked for: with size 3 the buffer ends as 0 0 0 9 9.
    for (uint i = 0; i < 5; ++i)
      EXPECT_EQ(i < failure.size ? 0 : 9, buffer[i]) << failure.name << " " << failure.size;
  }
}

TEST_F(RegistryKey, OpensOnlyExistingKeysAndStaysClosedOtherwise)
{
  registry_key_c key;
  ASSERT_TRUE(key.Open(store, "Software\\Company\\Product"));
  // A failed Open also drops the key the handle held before.
  EXPECT_FALSE(key.Open(store, "Software\\Company\\Missing"));
  EXPECT_FALSE(key.IsOpen());
  EXPECT_EQ(registry_key_c::closed_access, key.GetAccess());
  int value = 7;
  EXPECT_FALSE(key.ReadDword("word", value));
  EXPECT_EQ(0, value);
  EXPECT_FALSE(key.WriteDword("word", 1));
  EXPECT_FALSE(store.KeyExists("Software\\Company\\Missing"));
}

TEST_F(RegistryKey, WritesOnlyThroughAKeyCreatedForWriting)
{
  registry_key_c reader;
  ASSERT_TRUE(reader.Open(store, "Software\\Company\\Product"));
  EXPECT_FALSE(reader.WriteDword("word", 1));
  EXPECT_FALSE(reader.WriteBinary("four bytes", "x", 1));

  registry_key_c writer;
  ASSERT_TRUE(writer.Create(store, "Software\\Company\\Product\\Sub"));
  EXPECT_EQ(registry_key_c::write_access, writer.GetAccess());
  int value = 0;
  EXPECT_FALSE(writer.ReadDword("word", value));
  EXPECT_TRUE(writer.WriteDword("negative", -5));
  // The size is passed because the data starts with a zero byte.
  EXPECT_TRUE(writer.WriteBinary("blob", "\0\1", 2));
  writer.Close();

  // The lower-case path must find the key created in mixed case.
  ASSERT_TRUE(reader.Open(store, "software\\company\\product\\sub"));
  EXPECT_TRUE(reader.ReadDword("negative", value));
  EXPECT_EQ(-5, value);
  uint8 blob[2] = {9, 9};
  EXPECT_TRUE(reader.ReadBinary("blob", blob, 2));
  EXPECT_EQ(0, blob[0]);
  EXPECT_EQ(1, blob[1]);
}

TEST_F(RegistryKey, FailsToWriteIntoAKeyDeletedWhileOpen)
{
  registry_key_c writer;
  ASSERT_TRUE(writer.Create(store, "Software\\Company\\Product"));
  // Deleting the parent takes Product with it while the writer still holds it.
  ASSERT_TRUE(registry_key_c::DeleteTree(store, "Software\\Company"));
  EXPECT_FALSE(writer.WriteDword("word", 1));
  // The refused write must not bring the key back.
  EXPECT_FALSE(store.KeyExists("Software\\Company\\Product"));
  EXPECT_FALSE(registry_key_c::DeleteTree(store, "Software\\Company"));
}

} // namespace
