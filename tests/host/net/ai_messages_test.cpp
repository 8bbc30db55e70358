// The AI module's payloads to the byte: the encoders of the client messages and the generated
// server messages, each checked against a fixed vector where one is known and against what
// protoc itself encodes from the same message in text form.
#include "host/net/ai_messages.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>
#include "engine/core/hex.h"
#include "tests/support/temp_dir.h"
#include "tests/support/spaced_hex.h"

namespace lt::ai {
namespace {

using lt::test::SpacedHex;

// protoc --encode of `text` as message `type` of ai.proto; the bytes it writes.
std::string ProtocEncode(const std::string& type, const std::string& text) {
  // The message passes through files because protoc is run by the shell with redirected input and
  // output. A non-zero exit status is reported as a non-fatal failure, so the caller still gets
  // whatever bytes were written and goes on to its own comparison.
  const test::TempDir dir("lanthorn-ai");
  const auto in = dir / "message.txt";
  const auto out = dir / "message.bin";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before protoc opens it.
  std::ofstream(in, std::ios::binary) << text;
  const std::string src = LANTHORN_SOURCE_DIR;
  const std::string cmd = "protoc --encode=lt.ai." + type + " -I" + src + " " + src + "/host/net/proto/ai.proto < " +
                          in.string() + " > " + out.string();
  const int rc = std::system(cmd.c_str());
  std::ifstream f(out, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::filesystem::remove(in);
  std::filesystem::remove(out);
  EXPECT_EQ(rc, 0) << cmd;
  return bytes;
}

struct Case {
  const char* what;
  std::string encoded;   // what our encoder wrote
  const char* type;      // the same message for protoc
  const char* text;      // in protoc's text form
  const char* expected;  // known bytes, or empty
};

TEST(AiMessages, ClientPayloadsMatchTheVectorsAndProtoc) {
  // Negative zero compares equal to zero, so the encoder leaves it out like any other zero; the
  // matching text form names DestX alone.
  const float nz = -0.0f;
  // Each row pairs an encoder call with the same message as text. For the attack without a target,
  // 08 is the tag of field 1, E9 07 is the varint 1001 (0x69 + 7 * 128), 1D is the tag of field 3
  // as a 32-bit value, and 00 00 34 43 is 180.0f in little-endian order. The target, being 0, has
  // no bytes at all.
  const Case cases[] = {
      {"turn face 0.001 (a yaw of 0 as sent)", EncodeTurnFace(0.001f), "CS_AI_TURNFACE", "Orientation: 0.001",
       "0D 6F 12 83 3A"},
      {"turn face 90", EncodeTurnFace(90), "CS_AI_TURNFACE", "Orientation: 90", "0D 00 00 B4 42"},
      {"turn face 0 writes nothing", EncodeTurnFace(0), "CS_AI_TURNFACE", "", ""},
      {"attack with a target", EncodeAttack(1001, 123456789012ULL, 180), "CS_AI_ATTACK",
       "Id: 1001 targetUID: 123456789012 Orientation: 180", "08 E9 07 10 94 B4 E4 F4 CB 03 1D 00 00 34 43"},
      {"attack without a target", EncodeAttack(1001, 0, 180), "CS_AI_ATTACK", "Id: 1001 Orientation: 180",
       "08 E9 07 1D 00 00 34 43"},
      {"attack at the largest entity id", EncodeAttack(7, std::numeric_limits<uint64_t>::max(), 0), "CS_AI_ATTACK",
       "Id: 7 targetUID: 18446744073709551615", "08 07 10 FF FF FF FF FF FF FF FF FF 01"},
      {"run to the origin is empty", EncodeRun(0, 0, 0), "CS_AI_RUN", "", ""},
      {"run with a zero and a negative zero left out", EncodeRun(1.5f, 0, nz), "CS_AI_RUN", "DestX: 1.5",
       "0D 00 00 C0 3F"},
      {"run everywhere", EncodeRun(-12.25f, 3, 1e-30f), "CS_AI_RUN", "DestX: -12.25 DestY: 3 DestZ: 1e-30", ""},
      {"position with a scene", EncodePosition(10, 0.5f, -7, 1002), "CS_AI_POSITION",
       "DestX: 10 DestY: 0.5 DestZ: -7 SceneID: 1002", "0D 00 00 20 41 15 00 00 00 3F 1D 00 00 E0 C0 20 EA 07"},
      {"position with a negative scene (ten-byte varint)", EncodePosition(0, 0, 1, -1), "CS_AI_POSITION",
       "DestZ: 1 SceneID: -1", "1D 00 00 80 3F 20 FF FF FF FF FF FF FF FF FF 01"},
      {"position in scene 0", EncodePosition(1, 2, 3, 0), "CS_AI_POSITION", "DestX: 1 DestY: 2 DestZ: 3", ""},
      {"attack position, largest form", EncodeAttackPos(-1, 1, 2, 3, 359.5f), "CS_AI_ATTACK_POS",
       "Id: -1 DestX: 1 DestY: 2 DestZ: 3 Orientation: 359.5", ""},
      {"attack position of skill 0 at the origin", EncodeAttackPos(0, 0, 0, 0, 45), "CS_AI_ATTACK_POS",
       "Orientation: 45", "2D 00 00 34 42"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty vector skips this check alone. It marks an unlisted result as well as an empty
    // payload, so for rows such as turn face 0 it is the protoc comparison below that proves
    // nothing was written.
    if (*c.expected) {
      EXPECT_EQ(SpacedHex(c.encoded), c.expected);
    }
    EXPECT_EQ(SpacedHex(c.encoded), SpacedHex(ProtocEncode(c.type, c.text)));
  }
  // The id -1 takes a tag and a ten-byte varint, 11 bytes; the four floats take a tag and four
  // bytes each, 20 bytes; together 31.
  EXPECT_EQ(EncodeAttackPos(-1, 1, 2, 3, 359.5f).size(), 31u);  // the largest client payload
}

TEST(AiMessages, ANaNIsNotZeroAndIsWritten) {
  // Five bytes are one tag and one float: the NaN is written while the two zeros are left out. NaN
  // differs from everything, zero included, so it must not be dropped as a default value.
  const std::string run = EncodeRun(std::numeric_limits<float>::quiet_NaN(), 0, 0);
  ASSERT_EQ(run.size(), 5u);
  CS_AI_RUN back;
  ASSERT_TRUE(back.ParseFromString(run));
  // NaN is not equal even to itself, so the value read back is tested with isnan and not by
  // comparison.
  EXPECT_TRUE(std::isnan(back.destx()));
}

TEST(AiMessages, ServerMessagesMatchProtocAndKeepUnknownFields) {
  SC_AI_DAMAGE dmg;
  dmg.set_entityuid(900000000001ULL);
  dmg.set_skillid(3005);
  dmg.set_serialnumber(17);
  dmg.set_skilltime(0.25f);
  auto* v1 = dmg.add_victims();
  v1->set_uid(42);
  v1->set_blood(-350);
  v1->set_flag(2);
  // This victim sets blood alone, so its entry shrinks to two bytes: the tag 18 and the zig-zag
  // value 24 (hex 18) for 12.
  dmg.add_victims()->set_blood(12);
  std::string bytes;
  ASSERT_TRUE(dmg.SerializeToString(&bytes));
  EXPECT_EQ(SpacedHex(bytes),
            SpacedHex(ProtocEncode("SC_AI_DAMAGE",
                                   "EntityUID: 900000000001 SkillId: 3005 SerialNumber: 17 SkillTime: 0.25 "
                                   "Victims { UID: 42 Blood: -350 Flag: 2 } Victims { Blood: 12 }")));
  // Victims are one length-delimited entry each, sint32 blood zig-zag: -350 -> 699.
  EXPECT_NE(SpacedHex(bytes).find("32 07 10 2A 18 BB 05 30 02 32 02 18 18"), std::string::npos) << SpacedHex(bytes);

  // A field this side does not know (tag 20, varint 5) survives a decode and re-encode.
  const std::string withExtra = bytes + std::string("\xA0\x01\x05", 3);
  SC_AI_DAMAGE back;
  ASSERT_TRUE(back.ParseFromString(withExtra));
  EXPECT_EQ(back.victims_size(), 2);
  EXPECT_EQ(back.victims(0).blood(), -350);
  EXPECT_FALSE(back.has_skillindex());  // absent reads as 0
  EXPECT_EQ(back.skillindex(), 0);
  std::string again;
  back.SerializeToString(&again);
  // Protobuf writes unknown fields after the known ones, so the bytes match only because the extra
  // field was appended at the end.
  EXPECT_EQ(SpacedHex(again), SpacedHex(withExtra));

  SC_AI_TRAPMOVE trap;
  trap.set_entityuid(5);
  trap.set_face(-90);
  trap.set_floatparam1(2.5f);
  // SerializeToString replaces the old contents of the string, so the damage message leaves
  // nothing behind in it.
  trap.SerializeToString(&bytes);
  EXPECT_EQ(SpacedHex(bytes), SpacedHex(ProtocEncode("SC_AI_TRAPMOVE", "EntityUID: 5 Face: -90 FloatParam1: 2.5")));
}

TEST(AiMessages, EntityIdText) {
  // Blanks around the number and a leading plus are accepted; a minus, a blank between digits, a
  // hex prefix or trailing letters are refused. The limit is exact: 2^64 - 1 parses, while one
  // more gives nullopt instead of wrapping to 0.
  const std::pair<const char*, std::optional<uint64_t>> cases[] = {
      {"123456789012", 123456789012ULL},
      {"0", 0},
      {" 42\t", 42},
      {"+7", 7},
      {"18446744073709551615", std::numeric_limits<uint64_t>::max()},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"+", std::nullopt},
      {"-5", std::nullopt},
      {"12a", std::nullopt},
      {"1 2", std::nullopt},
      {"0x10", std::nullopt},
      {"hero", std::nullopt},
  };
  for (auto& [text, want] : cases) EXPECT_EQ(ParseEntityUid(text), want) << '"' << text << '"';
}

}  // namespace
}  // namespace lt::ai
