// Frames, scramble and splitter without a socket: the byte vectors both ways, the scramble
// setting, gzip compression, the result event, and a table of read splits through the
// splitter.
#include "host/net/frame.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <numeric>
#include <string>
#include <vector>

#include "engine/core/settings.h"
#include "host/net/network.h"
#include "host/net/packet_splitter.h"

namespace lt {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(Scramble, KnownFrameBothWays) {
  for (int c : {0x00, 0x5C, 0xFF}) {
    const auto constant = static_cast<uint8_t>(c);
    // The length 7 counts what follows the two-byte prefix: three single bytes (5, 2, 1) and two
    // 16-bit values (24 and 1). With no payload the whole frame is 9 bytes.
    Bytes frame = net::BuildFrame(5, 2, 1, 24, 1, {});
    EXPECT_EQ(frame, (Bytes{0x07, 0x00, 0x05, 0x02, 0x01, 0x18, 0x00, 0x01, 0x00}));
    net::Scramble(frame, constant);
    // From offset 2 on, each byte is XORed with its right neighbour: 05^02=07, 02^01=03, 01^18=19,
    // 18^00=18, 00^01=01, 01^00=01. The last byte has no neighbour and takes the constant instead.
    EXPECT_EQ(frame, (Bytes{0x07, 0x00, 0x07, 0x03, 0x19, 0x18, 0x01, 0x01, static_cast<uint8_t>(0x00 ^ constant)}));
    // Undoing this depends on having the same constant: it yields the last plain byte, which
    // yields the one before it, and so on back to offset 2.
    net::Unscramble(frame, constant);
    EXPECT_EQ(frame, (Bytes{0x07, 0x00, 0x05, 0x02, 0x01, 0x18, 0x00, 0x01, 0x00}));
  }
}

TEST(Scramble, EachByteTakesTheUnscrambledNextByteAndThePrefixIsKept) {
  Bytes b{0xAA, 0xBB, 1, 2, 4, 8, 16};
  net::Scramble(b, 0x40);
  // The neighbour's plain value counts. The first body byte is 1^2=3; had the 2 already been
  // turned into 2^4=6, it would come out as 1^6=7.
  EXPECT_EQ(b, (Bytes{0xAA, 0xBB, 1 ^ 2, 2 ^ 4, 4 ^ 8, 8 ^ 16, 16 ^ 0x40}));
}

TEST(Scramble, RoundTripsEveryLengthAndIgnoresTinyBuffers) {
  for (size_t n = 0; n < 40; ++n) {
    Bytes b(n);
    std::iota(b.begin(), b.end(), static_cast<uint8_t>(n * 7));
    const Bytes original = b;
    net::Scramble(b, 0x5C);
    // Up to two bytes there is nothing beyond the length prefix, so the buffer must stay as it is.
    // From three bytes on, the round trip below is the check.
    if (n <= 2) {
      EXPECT_EQ(b, original);
    }
    net::Unscramble(b, 0x5C);
    EXPECT_EQ(b, original) << n;
  }
}

TEST(Frame, HeaderFieldsAreLittleEndianLowBits) {
  Bytes payload{9, 8, 7};
  // Arguments wider than their field lose their high bits: 0x102 becomes 02, 0x203 becomes 03 and
  // 0x12345 becomes 45 23. 0x8001 fits and is kept whole as 01 80. The length is 7 header bytes
  // plus 3 of payload, 10.
  Bytes f = net::BuildFrame(200, 0x102, 0x203, 0x12345, 0x8001, payload);
  EXPECT_EQ(f, (Bytes{10, 0, 200, 0x02, 0x03, 0x45, 0x23, 0x01, 0x80, 9, 8, 7}));
}

class ScrambleSetting : public ::testing::Test {
 protected:
  // Settings are shared by the whole process, so a value set here would otherwise reach the tests
  // that run later, even after a failed assertion.
  void TearDown() override { Settings::Clear(); }
};

TEST_F(ScrambleSetting, DefaultAndConfiguredValue) {
  Settings::Clear();
  EXPECT_EQ(net::ScrambleConstantFromSettings(), net::kDefaultScrambleConstant);
  Settings::Set("scramble", "171");
  EXPECT_EQ(net::ScrambleConstantFromSettings(), 171);
  Network n;
  Bytes b{0, 0, 0};
  n.encodeWP_(b);
  // The two prefix bytes stay 0 and the last byte is 0 ^ 171, which shows that the configured
  // constant reaches the connection's own encoder.
  EXPECT_EQ(b, (Bytes{0, 0, 171}));
}

TEST_F(ScrambleSetting, ValuesThatAreNotOneByteAreRefused) {
  for (const char* bad : {"256", "-1", "0x10", "abc"}) {
    Settings::Set("scramble", bad);
    EXPECT_THROW(net::ScrambleConstantFromSettings(), std::invalid_argument) << bad;
  }
}

TEST(Compress, LengthPrefixThenGzipOfTheInput) {
  std::string text;
  for (int i = 0; i < 500; ++i) text += "abcabc" + std::to_string(i);
  Bytes in(text.begin(), text.end());
  Bytes out = Network::compress(in);
  ASSERT_GT(out.size(), 14u);
  // The top byte is widened to unsigned before the shift; as a signed int, a value of 128 or more
  // would be shifted into the sign bit.
  const uint32_t len = out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<uint32_t>(out[3]) << 24);
  EXPECT_EQ(len, in.size());
  EXPECT_EQ(out[4], 0x1F);  // gzip magic
  EXPECT_EQ(out[5], 0x8B);
  EXPECT_LT(out.size(), in.size());

  // Zero initialisation also sets the allocator pointers to null, which tells zlib to use its
  // default allocation functions.
  z_stream zs{};
  ASSERT_EQ(inflateInit2(&zs, 16 + 15), Z_OK);  // gzip only
  // The 16 spare bytes give a result that is too long room to show up as a different size. With
  // Z_FINISH, Z_STREAM_END is returned only once the whole stream is decoded and its trailer
  // checked.
  Bytes back(in.size() + 16);
  zs.next_in = out.data() + 4;
  zs.avail_in = static_cast<uInt>(out.size() - 4);
  zs.next_out = back.data();
  zs.avail_out = static_cast<uInt>(back.size());
  EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
  back.resize(zs.total_out);
  inflateEnd(&zs);
  EXPECT_EQ(back, in);

  Bytes empty_out = Network::compress({});
  EXPECT_EQ((Bytes{empty_out.begin(), empty_out.begin() + 4}), (Bytes{0, 0, 0, 0}));
  EXPECT_GE(empty_out.size(), 4u + 18u);  // a gzip member is at least header + trailer
}

TEST(ConnectResultEventTest, AddRemoveRaiseAndChangesDuringARaise) {
  ConnectResultEvent ev;
  EXPECT_FALSE(ev.HasHandlers());
  std::vector<NetResult> got;
  int late = 0;
  // The handler subscribes another one while it is being called. The first raise therefore records
  // one result and adds the late handler; after the removal, the second raise reaches the late
  // handler alone.
  int id = ev.Add([&](NetResult r) {
    got.push_back(r);
    ev.Add([&](NetResult) { ++late; });
  });
  EXPECT_TRUE(ev.HasHandlers());
  ev.Raise(NetResult::Failed_ConnectServer);
  EXPECT_EQ(late, 0);  // added during the raise: from the next one on
  ev.Remove(id);
  ev.Raise(NetResult::Success_ConnectedServer);
  EXPECT_EQ(got, (std::vector<NetResult>{NetResult::Failed_ConnectServer}));
  EXPECT_EQ(late, 1);
  EXPECT_EQ(ev.Add(nullptr), 0);
}

// ---- splitter ----

struct SplitCase {
  const char* name;
  Bytes stream;               // what the server writes
  std::vector<size_t> cuts;   // read boundaries (offsets into the stream)
  std::vector<Bytes> bodies;  // what must come out, in order
};

// Feeds the stream to the splitter in pieces that end at each cut, then at the end of the stream;
// no cuts means a single read. Cuts must ascend and stay within the stream, or the unsigned
// subtraction for the piece length wraps. Feeding goes on after an oversized result, so later
// pieces also test that nothing more comes out.
std::vector<Bytes> Split(net::PacketSplitter& s, const Bytes& stream, const std::vector<size_t>& cuts,
                         bool* oversized = nullptr) {
  std::vector<Bytes> out;
  size_t start = 0;
  std::vector<size_t> ends = cuts;
  ends.push_back(stream.size());
  for (size_t end : ends) {
    auto r = s.SplitPackage(stream.data() + start, static_cast<int>(end - start),
                            [&](const uint8_t* b, int n) { out.emplace_back(b, b + n); });
    if (r == net::PacketSplitter::Result::Oversized && oversized) *oversized = true;
    start = end;
  }
  return out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The prefix counts the body alone, low byte first: 300 bytes give 2C 01. It holds at most 65535.
Bytes Frame(const Bytes& body) {
  return Cat({Bytes{static_cast<uint8_t>(body.size() & 0xFF), static_cast<uint8_t>(body.size() >> 8)}, body});
}

TEST(Splitter, TableOfReadSplits) {
  const Bytes a{1, 2, 3, 4, 5, 6, 7, 8};
  const Bytes b{9};
  const Bytes big(300, 0xEE);  // length prefix with a non-zero high byte
  const Bytes full(net::MAX_RECV_LEN, 0x11);
  // Cuts are offsets into the whole stream, prefixes included. The frame of the 8-byte body is 10
  // bytes long, so cut 10 falls between two frames and cut 11 inside the second prefix.
  const std::vector<SplitCase> cases = {
      {"one frame, one read", Frame(a), {}, {a}},
      {"prefix split across reads", Cat({Frame(a), Frame(b)}), {1}, {a, b}},
      {"prefix high byte alone, then body", Frame(a), {1, 2}, {a}},
      {"prefix ends a read", Frame(a), {2}, {a}},
      {"body over many reads", Frame(a), {3, 4, 5, 6, 7, 8, 9}, {a}},
      {"three frames in one read", Cat({Frame(a), Frame(b), Frame(a)}), {}, {a, b, a}},
      {"a frame ends exactly where a prefix starts", Cat({Frame(a), Frame(b)}), {10}, {a, b}},
      {"second prefix split after a full frame", Cat({Frame(a), Frame(b)}), {11}, {a, b}},
      {"length 0 in the middle", Cat({Frame(a), Frame({}), Frame(b)}), {}, {a, Bytes{}, b}},
      {"length 0 alone in its read", Frame({}), {}, {Bytes{}}},
      {"length 0 with a split prefix", Frame({}), {1}, {Bytes{}}},
      {"high length byte", Frame(big), {1, 2, 150}, {big}},
      {"largest frame that fits", Frame(full), {4000}, {full}},
  };
  for (const auto& c : cases) {
    net::PacketSplitter s;
    EXPECT_EQ(Split(s, c.stream, c.cuts), c.bodies) << c.name;
    // After a complete frame the counter is back at -2, meaning that both prefix bytes are still
    // to come.
    EXPECT_EQ(s.cur_recv_len(), -2) << c.name;
    EXPECT_EQ(s.cur_packet_len(), 0) << c.name;
  }
}

TEST(Splitter, EverySingleByteSplitOfAMixedStream) {
  const Bytes a{1, 2, 3}, b{}, c(40, 7);
  const Bytes stream = Cat({Frame(a), Frame(b), Frame(c), Frame(a)});
  std::vector<size_t> cuts;
  // A cut at every inner offset makes each read one byte long, so every prefix and body is put
  // together across calls.
  for (size_t i = 1; i < stream.size(); ++i) cuts.push_back(i);
  net::PacketSplitter s;
  EXPECT_EQ(Split(s, stream, cuts), (std::vector<Bytes>{a, b, c, a}));
}

TEST(Splitter, StateBetweenReads) {
  net::PacketSplitter s;
  auto none = [](const uint8_t*, int) { FAIL() << "nothing is complete yet"; };
  const Bytes head{5};
  s.SplitPackage(head.data(), 1, none);
  EXPECT_EQ(s.cur_recv_len(), -1);
  // The length already holds the low byte before the high byte has arrived; with the counter at -1
  // it is not final yet.
  EXPECT_EQ(s.cur_packet_len(), 5);
  const Bytes rest{0, 1, 2};
  s.SplitPackage(rest.data(), 3, none);
  // Of the three bytes the first completes the prefix, and the other two count as received body
  // bytes, 2 of 5.
  EXPECT_EQ(s.cur_recv_len(), 2);
  EXPECT_EQ(s.cur_packet_len(), 5);
}

TEST(Splitter, OversizedLengthStopsAndStaysStopped) {
  for (size_t cut : {size_t{0}, size_t{1}, size_t{2}}) {
    net::PacketSplitter s;
    const Bytes stream = Cat({Frame({1}), Bytes{0x01, 0x20, 0xAA, 0xBB}, Frame({2})});  // 8193
    std::vector<size_t> cuts;
    // The first frame takes 3 bytes, so the cuts fall between the two bytes of the bad prefix or
    // right after it; 0 leaves the stream in one read.
    if (cut) cuts.push_back(3 + cut);
    bool oversized = false;
    auto bodies = Split(s, stream, cuts, &oversized);
    EXPECT_TRUE(oversized) << cut;
    EXPECT_EQ(bodies, (std::vector<Bytes>{Bytes{1}})) << cut;  // nothing after the bad prefix
    EXPECT_EQ(s.cur_packet_len(), 8193);
    const Bytes more = Frame({3});
    EXPECT_EQ(s.SplitPackage(more.data(), static_cast<int>(more.size()), [](const uint8_t*, int) {}),
              net::PacketSplitter::Result::Oversized);
  }
  net::PacketSplitter s;
  // The length is unsigned: 65535 must be refused as too large, whereas a signed 16-bit reading
  // would make it -1.
  const Bytes max_len{0xFF, 0xFF};
  EXPECT_EQ(s.SplitPackage(max_len.data(), 2, [](const uint8_t*, int) {}), net::PacketSplitter::Result::Oversized);
}

}  // namespace
}  // namespace lt
