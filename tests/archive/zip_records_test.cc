/*
 * Checks zip headers around the limits of their 16-bit and 32-bit fields, and which names need the
 * UTF-8 flag. Headers are built or patched as raw strings, then read back at fixed offsets or
 * through CentralEntry and FindExtra.
 */
#include "platform/zip/zip_records.h"

#include <gtest/gtest.h>

#include "platform/zip/le_bytes.h"
#include "platform/zip/zip_layout.h"

namespace archive {
namespace {

TEST(ZipRecords, OffsetPast4GiBGainsAZip64FieldAfterTheSizes) {
  NewEntry small{"a.txt", kDeflated, 1, 2, 3, 0, 0100644};
  // Both sizes exceed kMax32, so BuildCentral already adds a zip64 field of 16 bytes. Patching the
  // offset makes that 24, while the small entry gains a field of 8.
  NewEntry big{"b.bin", kStored, 1, 5000000000, 5000000000, 0, 0100644};
  for (const NewEntry& e : {small, big}) {
    std::string raw = BuildCentral(e, 100);
    ASSERT_TRUE(PatchCentralOffset(&raw, 6000000000).ok());
    const unsigned char* p = U(raw);
    // All ones here send a reader to the zip64 field for the real offset.
    EXPECT_EQ(Get32(p + 42), kMax32);
    CentralEntry parsed;
    parsed.View(raw);
    auto zip64 = FindExtra(parsed.extra(), kZip64ExtraId);
    ASSERT_TRUE(zip64.has_value());
    std::size_t sizes = e.usize >= kMax32 ? 16 : 0;
    ASSERT_EQ(zip64->size(), sizes + 8);
    EXPECT_EQ(Get64(U(*zip64) + sizes), 6000000000u);
    if (sizes) {
      EXPECT_EQ(Get64(U(*zip64)), 5000000000u);
    }
    // Once there, the field is patched in place.
    ASSERT_TRUE(PatchCentralOffset(&raw, 7000000000).ok());
    // Both names are five bytes long, so the extra fields start at kCentralFixed + 5.
    EXPECT_EQ(Get64(U(*FindExtra(std::string_view(raw).substr(kCentralFixed + 5), kZip64ExtraId)) +
                    sizes),
              7000000000u);
  }
}

TEST(ZipRecords, EndRecordsTakeZip64OnlyWhenNeeded) {
  std::string end(kEndFixed, '\0');
  Put32(U(end), kEndSig);
  std::string plain = BuildEnd("", "", end, 3, 100, 200, 300);
  ASSERT_EQ(plain.size(), kEndFixed);
  EXPECT_EQ(Get16(U(plain) + 10), 3);
  // 70000 entries do not fit in 16 bits.
  std::string many = BuildEnd("", "", end, 70000, 100, 200, 300);
  ASSERT_EQ(many.size(), 56 + kZip64LocatorSize + kEndFixed);
  EXPECT_EQ(Get32(U(many)), kZip64EndSig);
  EXPECT_EQ(Get64(U(many) + 32), 70000u);
  EXPECT_EQ(Get64(U(many) + 56 + 8), 300u);  // the locator points at the record
  // The ordinary end record starts at 76, after the 56-byte zip64 record and its 20-byte locator.
  EXPECT_EQ(Get16(U(many) + 76 + 10), 0xffff);
  EXPECT_EQ(Get32(U(many) + 76 + 16), 200u);  // a field that fits keeps its value
}

TEST(ZipRecords, Utf8FlagOnlyForValidNonAsciiNames) {
  EXPECT_FALSE(NeedsUtf8Flag("plain.txt"));
  EXPECT_TRUE(NeedsUtf8Flag("caf\xc3\xa9.txt"));
  EXPECT_TRUE(NeedsUtf8Flag("\xe2\x82\xac\xf0\x9f\x98\x80"));
  EXPECT_FALSE(NeedsUtf8Flag("caf\xe9.txt"));  // Latin-1
  EXPECT_FALSE(NeedsUtf8Flag("\xc3"));         // cut short
}

}  // namespace
}  // namespace archive
