// Hostile content and a hostile persistent folder against the real `lanthorn`, packed by the
// real `lanthorn-pack` and served by the real dev server: images whose chunks or sizes a naive
// decoder mishandles read through the scripts' image API, and a persistent manifest damaged
// into 60 000 nested elements before a start. Every run must end as asked, show its refusal,
// leave no sanitizer report and leave the host's own files sound.
#include <cstdint>

#include "tests/app/update_fixture.h"

namespace lt::updtest {
namespace {

// A PNG assembled by hand: chunks with their CRC, the image data as a zlib stream of stored
// (uncompressed) blocks, so that each case can place and size its chunks freely.
uint32_t Crc32(const std::string& bytes) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return c ^ 0xFFFFFFFFu;
}
std::string Be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string Chunk(const std::string& type, const std::string& data) {
  return Be32(static_cast<uint32_t>(data.size())) + type + data + Be32(Crc32(type + data));
}
std::string Zlib(const std::string& raw) {
  std::string out = "\x78\x01";
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  size_t at = 0;
  do {
    const size_t n = std::min<size_t>(raw.size() - at, 65535);
    const bool last = at + n == raw.size();
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<char>(n & 0xFF));
    out.push_back(static_cast<char>(n >> 8));
    out.push_back(static_cast<char>(~n & 0xFF));
    out.push_back(static_cast<char>((~n >> 8) & 0xFF));
    out.append(raw, at, n);
    at += n;
  } while (at < raw.size());
  return out + Be32((b << 16) | a);
}
// An RGBA image of `w` x `h` declared, whose data (for the declared size, or `dataW` x `dataH`
// when given) is split into the IDAT chunks of `idatSizes` (0 = an empty chunk; -1 = the rest).
std::string Png(uint32_t w, uint32_t h, const std::vector<int>& idatSizes, uint32_t dataW = 0, uint32_t dataH = 0) {
  if (!dataW) dataW = w;
  if (!dataH) dataH = h;
  std::string raw;
  for (uint32_t y = 0; y < dataH; ++y) {
    raw.push_back(0);  // filter: none
    for (uint32_t x = 0; x < dataW; ++x) raw += std::string{char(x * 40), char(y * 40), char(200), char(255)};
  }
  const std::string z = Zlib(raw);
  std::string png = "\x89PNG\r\n\x1a\n";
  png += Chunk("IHDR", Be32(w) + Be32(h) + std::string("\x08\x06\x00\x00\x00", 5));
  size_t at = 0;
  for (int s : idatSizes) {
    const size_t n = s < 0 ? z.size() - at : std::min<size_t>(static_cast<size_t>(s), z.size() - at);
    png += Chunk("IDAT", z.substr(at, n));
    at += n;
  }
  return png + Chunk("IEND", "");
}

class HostileContent : public UpdateTest {};

TEST_F(HostileContent, ImagesThatANaiveDecoderMishandlesReachTheScriptsAsErrorsOrPictures) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* expected;  // what the script prints for it, or its error line
  };
  const std::vector<Case> cases = {
      {"good", Png(3, 2, {-1}), "image good 3x2"},
      {"emptyfirst", Png(3, 2, {0, -1}), "image emptyfirst 3x2"},
      {"manyempty", Png(3, 2, {0, 0, 5, 0, -1}), "image manyempty 3x2"},
      {"huge", Png(60000, 60000, {-1}, 2, 2), "PNG too large: 60000x60000"},
      {"short", Png(64, 64, {-1}, 2, 2), "image short nil"},
      {"noidat", Png(3, 2, {}), "image noidat nil"},
      {"truncated", Png(3, 2, {-1}).substr(0, 40), "image truncated nil"},
  };
  std::string main = "local names = {";
  for (const Case& c : cases) main += "'" + std::string(c.name) + "', ";
  main += R"(}
local n = 0
function Main_Update()
  n = n + 1
  if n ~= 2 then return end
  for _, name in ipairs(names) do
    local ok, t = pcall(HotResManager.ReadImage, 'x/' .. name)
    if ok and t then print('image ' .. name .. ' ' .. t.width .. 'x' .. t.height)
    else print("image " .. name .. " nil", t) end
  end
  print('images read')
  Application.Quit(0)
end
)";
  ContentSpec c;
  c.bundles = BaseBundles();
  c.mainLua = main;  // the scripts of the content, the images beside them
  WriteContent(src(), c);
  // One bundle per image, named as the image reads look them up.
  std::string json = ReadAll(src() / "content.json");
  std::string extra;
  for (const Case& k : cases) {
    WriteAll(src() / "img" / (std::string(k.name) + ".png"), k.bytes);
    extra += ",\n  {\"name\": \"image_" + std::string(k.name) + "\", \"files\": [{\"path\": \"img/" + k.name +
             ".png\", \"name\": \"" + k.name + "\", \"kind\": \"texture\"}]}";
  }
  json.insert(json.rfind("\n ]}"), extra);
  WriteAll(src() / "content.json", json);
  DevServer server(www(), dir_);
  ASSERT_FALSE(server.url().empty());
  ASSERT_TRUE(Pack(src(), packaged(), www() / "server", {server.url() + "/server/"}));
  RunResult run = Lanthorn(Args(server.url()) + " --seconds 60");
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_TRUE(run.Has("images read")) << run.out;
  for (const Case& k : cases) EXPECT_TRUE(run.Has(k.expected)) << k.name << "\n" << run.out;
}

// A persistent manifest damaged into 60 000 nested elements is refused when read (with a line
// naming why), set aside, and the start completes against the server as after a lost manifest;
// the manifest written then is whole and the next start fetches nothing.
TEST_F(HostileContent, ADeeplyNestedPersistentManifestIsRefusedAndTheStartCompletes) {
  DevServer server(www(), dir_);
  ASSERT_FALSE(server.url().empty());
  ContentSpec c;
  c.bundles = BaseBundles();
  WriteContent(src(), c);
  ASSERT_TRUE(Pack(src(), packaged(), www() / "server", {server.url() + "/server/"}));
  RunResult first = Lanthorn(Args(server.url()) + " --seconds 30 --exit-when-updated");
  ASSERT_EQ(first.code, 0) << first.out;

  std::string deep = "<?xml version=\"1.0\"?>\n<root>";
  for (int i = 0; i < 60000; ++i) deep += "<a>";
  for (int i = 0; i < 60000; ++i) deep += "</a>";
  deep += "</root>\n";
  WriteAll(persistent() / "version.xml", deep);

  RunResult second = Lanthorn(Args(server.url()) + " --seconds 60 --exit-when-updated");
  EXPECT_EQ(second.code, 0) << second.out.substr(0, 4000);
  EXPECT_TRUE(second.Has("deep")) << "the refusal names the depth\n" << second.out.substr(0, 4000);
  auto s = ParseSummary(second.out);
  ASSERT_TRUE(s) << second.out.substr(0, 4000);
  const std::string written = ReadAll(persistent() / "version.xml");
  EXPECT_NE(written.find("</root>"), std::string::npos);
  EXPECT_LT(written.size(), size_t(64) << 10) << "the damaged nesting is not written back";
  EXPECT_TRUE(RecordedFilesAreSound(persistent(), serverManifest()));

  RunResult third = Lanthorn(Args(server.url()) + " --seconds 30 --exit-when-updated");
  EXPECT_EQ(third.code, 0) << third.out;
  auto t = ParseSummary(third.out);
  ASSERT_TRUE(t) << third.out;
  EXPECT_EQ(t->files, 0) << third.out;
}

}  // namespace
}  // namespace lt::updtest
