// Whole-file reads and writes for tests: fixtures are small, so a file is a string.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace lt::test {

// The file's bytes; empty when it cannot be read (a test then fails on the content).
std::string ReadAll(const std::filesystem::path& p);
// Replaces the file with `bytes`, creating missing parent folders; throws std::runtime_error
// naming the file when it cannot be written.
void WriteAll(const std::filesystem::path& p, std::string_view bytes);

}  // namespace lt::test
