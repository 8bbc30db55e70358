// Whole-file reads and writes for tests: fixtures are small, so a file is a string.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace lt::test {

// The file's bytes; empty when it cannot be read (a test then fails on the content).
std::string ReadAll(const std::filesystem::path& p);
// Replaces the file with `bytes`, creating missing parent folders; throws std::runtime_error
// naming the file when it cannot be written.
void WriteAll(const std::filesystem::path& p, std::string_view bytes);

// `size` bytes of seeded sample data that compresses like game content: word runs (UTF-8
// included) with random stretches, so that a coder has real work on both kinds.
std::string SampleData(size_t size, unsigned seed);

}  // namespace lt::test
