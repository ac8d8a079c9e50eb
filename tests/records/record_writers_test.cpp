// SPDX-License-Identifier: GPL-3.0-or-later
// Hex records and image checksums on their own: records checked by hand
// against the formats' arithmetic, streams read back by the test decoder,
// checksums against published vectors.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "image/image_digest.h"
#include "records/output_formats.h"
#include "records/srecord_writer.h"
#include "record_decoder.h"

using namespace quarvel;

namespace {

// Drives record writers and the image digester and checks the results against fixed values. Write
// makes a writer for one format, collects what it emits through a sink that accepts each part, and
// calls Begin, then Data once per piece, then Finish with the start address. The tests compare
// that text with records worked out by hand, or pass it to the test decoder and compare runs,
// header and start. The decoder is itself tested on broken text, because the round trips prove
// nothing if it accepts too much.
std::string Write(ImageFormat format, const std::vector<std::pair<uint32_t, std::string>>& pieces,
                  const std::string& name = "", uint32_t start = 0) {
  std::string text;
  const std::unique_ptr<RecordWriter> writer = OutputFormatOf(format).makeWriter([&](std::string_view part) {
    text += part;
    return true;
  });
  EXPECT_TRUE(writer->Begin(name));
  for (const auto& [address, bytes] : pieces) {
    EXPECT_TRUE(writer->Data(address, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  }
  EXPECT_TRUE(writer->Finish(std::nullopt, start));
  return text;
}

// Checksums worked out by hand: Intel HEX makes the record's byte sum 0,
// S-records make it 0xFF.
TEST(RecordWriters, RecordsAsTheFormatsDefineThem) {
  // The four bytes cross 64 KiB, so they split after 0xFFFF and an extended address record with
  // upper half 0001 comes between. First record: 02+FF+FE+00+01+02 = 0x202, and FE brings the low
  // byte 02 to 0.
  EXPECT_EQ(Write(ImageFormat::IntelHex, {{0xFFFE, "\x01\x02\x03\x04"}}),
            ":02FFFE000102FE\r\n"
            ":020000040001F9\r\n"
            ":020000000304F7\r\n"
            ":00000001FF\r\n");
  // A piece without bytes leaves no trace, not even an address record for 0x0800.
  EXPECT_EQ(Write(ImageFormat::IntelHex, {{0x08000000, ""}}), ":00000001FF\r\n");
  // The data ends exactly at 0xFFFFFFFF and the start address goes into S7. For S0,
  // 06+00+00+48+44+52 = 0xE4, whose complement is 1B.
  EXPECT_EQ(Write(ImageFormat::SRecord, {{0xFFFFFFFE, "\xAA\xBB"}}, "HDR", 0x08000000),
            "S00600004844521B\r\n"
            "S307FFFFFFFEAABB98\r\n"
            "S70508000000F2\r\n");
}

TEST(RecordWriters, StreamsReadBackByteForByte) {
  std::string ramp;
  // The i >> 8 term makes each 256-byte block differ from the one before it, so data misplaced by
  // one block does not compare equal.
  for (int i = 0; i < 0x30000; ++i) ramp += static_cast<char>(i * 31 + (i >> 8));
  const struct {
    const char* what;
    std::vector<std::pair<uint32_t, std::string>> pieces;  // ascending, as the merge gives them
    // What the decoder must return: adjoining pieces come back as one run, as in the first case,
    // where three pieces make a single run at 0.
    std::vector<std::pair<uint64_t, std::string>> runs;
  } cases[] = {
      {"three segments from 0, in uneven pieces",
       {{0, ramp.substr(0, 0x1233)}, {0x1233, ramp.substr(0x1233, 0x20000)}, {0x21233, ramp.substr(0x21233)}},
       {{0, ramp}}},
      {"above 64 KiB from the first record, unaligned",
       {{0x0800FFF9, ramp.substr(0, 0x20)}},
       {{0x0800FFF9, ramp.substr(0, 0x20)}}},
      {"two runs far apart",
       {{0x08000000, ramp.substr(0, 5)}, {0x20000003, ramp.substr(5, 40)}},
       {{0x08000000, ramp.substr(0, 5)}, {0x20000003, ramp.substr(5, 40)}}},
      {"the last byte at 0xFFFFFFFF",
       {{0xFFFEFFF0, ramp.substr(0, 0x10010)}},
       {{0xFFFEFFF0, ramp.substr(0, 0x10010)}}},
      {"a single byte at 0xFFFFFFFF", {{0xFFFFFFFF, "\x5A"}}, {{0xFFFFFFFF, "\x5A"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const record_decoder::Decoded hex = record_decoder::DecodeIntelHex(Write(ImageFormat::IntelHex, c.pieces));
    // Stops the test here, since the runs of a failed decoding say nothing about the writer.
    ASSERT_EQ(hex.error, "");
    EXPECT_TRUE(hex.runs == c.runs);
    // The start address is passed through independently of the data: in the first case it lies
    // outside the bytes written.
    const record_decoder::Decoded srec =
        record_decoder::DecodeSRecords(Write(ImageFormat::SRecord, c.pieces, "flash.srec", 0x08000000));
    ASSERT_EQ(srec.error, "");
    EXPECT_TRUE(srec.runs == c.runs);
    EXPECT_EQ(srec.header, "flash.srec");
    EXPECT_EQ(srec.start, 0x08000000u);
  }
}

// The S0 record holds at most 64 bytes of the name, and never part of a
// character: a programmer showing the header would show a broken one.
TEST(RecordWriters, TheHeaderKeepsWholeCharacters) {
  // Sixty one-byte characters leave room for four more bytes. In "abcé" the é would take bytes 64
  // and 65, so it is dropped whole and the header ends at 63 bytes.
  const std::string a60(60, 'a');
  std::string chinese21;
  // Each of these characters takes 3 bytes in UTF-8, so 21 of them fill 63 bytes and a 22nd would
  // end at 66.
  for (int i = 0; i < 21; ++i) chinese21 += "固";
  const struct {
    const char* what;
    std::string name;
    std::string header;
  } cases[] = {
      {"ASCII, cut at 64", a60 + "bcdefgh", a60 + "bcde"},
      {"ASCII, exactly 64", a60 + "bcde", a60 + "bcde"},
      {"2 bytes across byte 64", a60 + "abcé", a60 + "abc"},
      {"2 bytes ending at byte 64", a60 + "abéz", a60 + "abé"},
      {"3 bytes across byte 64, one in", a60 + "abc中", a60 + "abc"},
      {"3 bytes across byte 64, two in", a60 + "ab中", a60 + "ab"},
      {"3 bytes ending at byte 64", a60 + "a中z", a60 + "a中"},
      {"4 bytes across byte 64", a60 + "a😀", a60 + "a"},
      {"4 bytes ending at byte 64", a60 + "😀z", a60 + "😀"},
      {"Chinese only, 66 bytes", chinese21 + "固", chinese21},
      {"short", "固件.srec", "固件.srec"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // No pieces are written, so the decoder also has to accept a file with a header and an end but
    // no data.
    const record_decoder::Decoded decoded = record_decoder::DecodeSRecords(Write(ImageFormat::SRecord, {}, c.name));
    ASSERT_EQ(decoded.error, "");
    EXPECT_EQ(decoded.header, c.header);
  }
}

// The decoder the tests rely on must notice what a programmer would refuse.
TEST(RecordWriters, TheTestDecoderRefusesBrokenText) {
  const std::string good = ":020000040800F2\r\n:0100000041BE\r\n:00000001FF\r\n";
  // The intact text must pass first, otherwise the refusals below could have some other cause than
  // the damage.
  ASSERT_EQ(record_decoder::DecodeIntelHex(good).error, "");
  EXPECT_EQ(record_decoder::DecodeIntelHex(good).runs.front().first, 0x08000000u);
  // Each text breaks one rule. In the first, 01+41+BF = 0x101 leaves 1 instead of 0; in the last,
  // the second record claims an address already filled.
  for (const std::string bad : {":020000040800F2\r\n:0100000041BF\r\n:00000001FF\r\n",  // checksum
                                ":020000040800F2\r\n:0100000041BE\r\n",                  // no end
                                ":0100000041BE\r\n:00000001FF",                          // no CR LF
                                ":0100000041BE\r\n:0100000041BE\r\n:00000001FF\r\n"}) {  // twice
    EXPECT_NE(record_decoder::DecodeIntelHex(bad).error, "") << bad;
  }
  EXPECT_NE(record_decoder::DecodeSRecords("S3060800000041B0\r\nS70508000000F2\r\n").error, "");  // no S0
  EXPECT_NE(record_decoder::DecodeSRecords("S0030000FC\r\nS3060800000041B0\r\n").error, "");      // no S7
  // With both S0 and S7 present the same data record is accepted, so the two refusals above come
  // from the missing record alone.
  EXPECT_EQ(record_decoder::DecodeSRecords("S0030000FC\r\nS3060800000041B0\r\nS70508000000F2\r\n").error, "");
}

TEST(ImageDigest, KnownVectors) {
  const struct {
    std::vector<std::string> pieces;
    const char* crc32;
    const char* sha256;
  } cases[] = {
      {{}, "0x00000000", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {{"123456789"}, "0xCBF43926", "15e2b0d3c33891ebb0f1ef609ec419420c20e320ce94c65fbc8c3312448eb225"},
      {{"1234", "", "56789"}, "0xCBF43926", "15e2b0d3c33891ebb0f1ef609ec419420c20e320ce94c65fbc8c3312448eb225"},
      {{"abc"}, "0x352441C2", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {{std::string(1000000, 'a')}, "0xDC25BFBC",
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    // A new digester for each case, because Add accumulates state until Finish. The split "1234",
    // "", "56789" must give the digest of the joined text, so neither piece borders nor an empty
    // piece may matter.
    ImageDigester digester;
    uint64_t size = 0;
    for (const std::string& piece : c.pieces) {
      digester.Add(reinterpret_cast<const uint8_t*>(piece.data()), piece.size());
      size += piece.size();
    }
    const ImageDigest digest = digester.Finish();
    EXPECT_EQ(digest.size, size);
    EXPECT_EQ(Crc32Text(digest.crc32), c.crc32);
    EXPECT_EQ(Sha256Text(digest.sha256), c.sha256);
  }
}

}  // namespace
