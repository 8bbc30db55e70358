/*
 * Reads and writes whole files as raw bytes and generates repeatable sample content for tests.
 */
#include "tests/support/test_files.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace lt::test {

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::filesystem::path& p, std::string_view bytes) {
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Buffered data may fail only when flushed, so the check comes after it.
  out.flush();
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

// The same size and seed give the same bytes: mostly repeated words, with occasional random runs
// of up to 64 bytes.
std::string SampleData(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s;
  s.reserve(size);
  const std::string words[] = {"hero ", "monster ", "attack ", "speed=1.25 ", "技能 ", "\n"};
  while (s.size() < size) {
    if (rng() % 8 == 0) {
      for (int i = 0; i < 64 && s.size() < size; ++i) s.push_back(static_cast<char>(rng()));
    } else {
      s += words[rng() % 6];
    }
  }
  // A word can overshoot: size 3 may hold "hero " and is cut to "her".
  s.resize(size);
  return s;
}

}  // namespace lt::test
