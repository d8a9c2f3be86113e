/*
 * Checks the binary archive reader and writer down to single bytes, along with the text
 * conversions. Written runs a callback against a writer over a string stream and returns the
 * bytes, while Bytes spells out input that the writer would not produce. A reader over a second
 * stream then takes the values back in the order they were written, because each value carries a
 * type tag but no name.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine3d/base/archive_text.h"
#include "engine3d/base/persistent_archive.h"
#include "engine3d/base/persistent_object.h"
#include "platform/rtl/stream.h"

using namespace engine3d;

namespace {

// The loop variable is unsigned so that bytes from 80 up give an index of 0 to 15: E9 splits into
// 14 and 9, where a negative char would index before the table.
std::string Hex(const std::string& bytes) {
  static const char* d = "0123456789ABCDEF";
  std::string r;
  for (unsigned char c : bytes) {
    r += d[c >> 4];
    r += d[c & 15];
  }
  return r;
}

std::string Bytes(std::initializer_list<int> b) {
  std::string r;
  for (int v : b) r += static_cast<char>(v);
  return r;
}

// The data is taken while the writer is still alive, so the tests need a writer that holds no
// bytes back until its destructor.
template <class F>
std::string Written(F&& fn) {
  platform::TStringStream s;
  TBinaryWriter w(s);
  fn(w);
  return s.DataString();
}

}  // namespace

TEST(BinaryArchive, IntegerSizesFollowTheValueRange) {
  struct Case { int32_t V; size_t Bytes; };
  // Sizes are one tag byte plus 1, 2 or 4 payload bytes. The payload is signed, so 128 no longer
  // fits one byte and takes 1 + 2 = 3, while -128 still takes 2.
  for (Case c : {Case{127, 2}, Case{128, 3}, Case{-128, 2}, Case{-129, 3}, Case{32767, 3}, Case{32768, 5},
                 Case{-32769, 5}}) {
    const std::string out = Written([&](TBinaryWriter& w) { w.WriteInteger(c.V); });
    EXPECT_EQ(out.size(), c.Bytes) << c.V;
    platform::TStringStream in(out);
    TBinaryReader r(in);
    EXPECT_EQ(r.ReadInteger(), c.V);
  }
  // Tag 3 holds two bytes, and FF FF must be sign-extended to -1. The writer would pick the
  // shorter form here, but the reader has to accept this one as well.
  platform::TStringStream in(Bytes({3, 0xFF, 0xFF}));
  TBinaryReader r(in);
  EXPECT_EQ(r.ReadInteger(), -1);
}

TEST(BinaryArchive, ValuesRoundTripWithTheirTags) {
  const std::string out = Written([](TBinaryWriter& w) {
    w.WriteBoolean(true);
    w.WriteBoolean(false);
    w.WriteString("h\xC3\xA9");  // "hé" as a wide string
    w.WriteAnsiString("\xE2\x82\xAC");  // the euro sign is byte $80 in the code page
    w.WriteFloat(-1.5L);
    w.WriteListBegin();
    w.WriteListEnd();
  });
  // Lengths are little-endian: the wide string is tag 12, a count of 2 units, then 68 00 and E9
  // 00. The float is tag 05 and ten bytes, and a list is 01 closed by 00.
  EXPECT_EQ(Hex(out), "0908" "12020000006800E900" "060180" "0500000000000000C0FFBF" "0100");
  platform::TStringStream in(out);
  TBinaryReader r(in);
  EXPECT_TRUE(r.ReadBoolean());
  EXPECT_FALSE(r.ReadBoolean());
  EXPECT_EQ(r.ReadString(), "h\xC3\xA9");
  EXPECT_EQ(r.ReadString(), "\xE2\x82\xAC");
  EXPECT_EQ(r.ReadFloat(), -1.5L);
  r.ReadListBegin();
  EXPECT_TRUE(r.EndOfList());
  r.ReadListEnd();
}

TEST(BinaryArchive, ExtendedValuesKeepEveryBit) {
  // The last two values lie outside the range of a double, so a conversion that passed through
  // double would lose them.
  for (long double v : {0.0L, 1.0L, 0.1L, -3.25e300L, 1e-4940L, 1e4900L}) {
    uint8_t b[10];
    ExtendedToBytes(v, b);
    EXPECT_EQ(BytesToExtended(b), v);
  }
  uint8_t b[10];
  ExtendedToBytes(1.0L, b);
  EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(b), 10)), "0000000000000080FF3F");
}

TEST(BinaryArchive, StringFormsAndDecoders) {
  const std::string longText(300, 'x');
  const std::string out = Written([&](TBinaryWriter& w) {
    w.WriteAnsiString("");
    w.WriteAnsiString(longText);
  });
  // The empty string is 06 00. A length of 300 does not fit one byte, so tag 0C takes four: 300 =
  // 12C hex, stored as 2C 01 00 00. The total is 2 + 5 + 300 = 307.
  EXPECT_EQ(Hex(out.substr(0, 7)), "06000C2C010000");
  EXPECT_EQ(out.size(), 307u);
  // The length 7 counts bytes, not characters: 1 for the letter, 2 for the accented one and 4 for
  // the last, whose final byte is appended separately.
  platform::TStringStream in(out + Bytes({20, 7, 0, 0, 0, 'a', 0xC3, 0xA9, 0xF0, 0x9F, 0x98}) + Bytes({0x80}));
  TBinaryReader r(in);
  EXPECT_EQ(r.ReadString(), "");
  EXPECT_EQ(r.ReadString(), longText);
  EXPECT_EQ(r.ReadString(), "a\xC3\xA9\xF0\x9F\x98\x80");  // tag 20 with a surrogate pair
}

TEST(BinaryArchive, WrongTagsAndShortDataRaise) {
  // 8 is the tag of false, so the first integer read fails on it. The 2 after it is a valid
  // integer tag with nothing behind it, which makes the second read fail for a different reason.
  platform::TStringStream in(Bytes({8, 2}));
  TBinaryReader r(in);
  try {
    r.ReadInteger();
    FAIL();
  } catch (const platform::EReadError& e) {
    EXPECT_EQ(e.Message(), "TBinaryReader, read type error");
  }
  EXPECT_EQ(in.Position(), 1);  // the tag stays consumed
  EXPECT_THROW(r.ReadInteger(), platform::EReadError);  // payload missing
  platform::TStringStream huge(Bytes({12, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}));
  TBinaryReader r2(huge);
  EXPECT_THROW(r2.ReadString(), platform::EReadError);  // length beyond the data
  platform::TStringStream empty(Bytes({6, 0}));
  TBinaryReader r3(empty);
  EXPECT_EQ(r3.ReadString(), "");
}

TEST(ArchiveText, CodePageAndUtf16ConversionsRoundTrip) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all);
  EXPECT_EQ(Utf8ToAnsi("\xE4\xB8\xAD"), "?");  // outside the code page
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");  // lone surrogate
  // The archive decoder: 2-byte form, and a 6-byte form whose value is above $7FFFFFFF.
  EXPECT_EQ(DecodeArchiveUtf8("\xC3\xA9"), std::u16string(1, u'\xE9'));
  EXPECT_EQ(DecodeArchiveUtf8("\xFE\x80\x80\x80\x80\x80"), std::u16string(1, u'\xFFFD'));
  EXPECT_EQ(DecodeArchiveUtf8("\xC3"), u"");  // a sequence cut by the end is dropped
}
