// docs/glossary.md gives every Chinese text the host can print: each run of Chinese characters
// inside a string literal of the host's sources must appear in it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Decodes the UTF-8 code point at s[i] and advances i; malformed bytes read as themselves.
uint32_t Next(const std::string& s, size_t& i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
  if (i + n > s.size()) n = 1;
  uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
  for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (b(i + k) & 0x3F);
  i += n;
  return cp;
}

bool Chinese(uint32_t cp) {
  return (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x3000 && cp <= 0x303F) ||
         (cp >= 0xFF00 && cp <= 0xFFEF);
}

// The runs of Chinese characters (with CJK punctuation) in the quoted parts of `text`.
std::set<std::string> ChineseRuns(const std::string& text) {
  std::set<std::string> runs;
  bool quoted = false;
  std::string run;
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    if (text[i] == '\\' && quoted) {
      i += 2;
      continue;
    }
    if (text[i] == '"') quoted = !quoted;
    if (text[i] == '\n') quoted = false;
    const uint32_t cp = Next(text, i);
    if (quoted && Chinese(cp)) {
      run += text.substr(start, i - start);
    } else if (!run.empty()) {
      runs.insert(run);
      run.clear();
    }
  }
  return runs;
}

TEST(GlossaryTest, EveryChineseTextOfTheHostIsListed) {
  const fs::path root = LANTHORN_SOURCE_DIR;
  const std::string glossary = Slurp(root / "docs" / "glossary.md");
  ASSERT_FALSE(glossary.empty());
  size_t texts = 0;
  for (const char* dir : {"host", "engine", "app", "bind"}) {
    for (const auto& e : fs::recursive_directory_iterator(root / dir)) {
      const std::string ext = e.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      for (const std::string& run : ChineseRuns(Slurp(e.path()))) {
        ++texts;
        EXPECT_NE(glossary.find(run), std::string::npos)
            << "\"" << run << "\" (" << fs::relative(e.path(), root).string() << ") is not in docs/glossary.md";
      }
    }
  }
  EXPECT_GT(texts, 50u) << "the host's texts were found";
}

TEST(GlossaryTest, ReadsRunsInsideQuotesOnly) {
  const auto runs = ChineseRuns("// 注释 \"运行lua：\" + name + \" 失败\" \"a\\\"b 中\"");
  EXPECT_EQ(runs, (std::set<std::string>{"运行", "：", "失败", "中"}));
}

}  // namespace
