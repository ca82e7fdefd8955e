/*
 * Makes a uniquely named folder for a test, recording a gtest failure when creation fails, and
 * reads and writes whole files as bytes.
 */
#include "TempDir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <random>

namespace flopdex::test {

TempDir::TempDir() {
#ifdef _WIN32
  // No mkdtemp: a random name that create_directory finds free.
  std::random_device seed;
  std::mt19937_64 rng(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto candidate = std::filesystem::temp_directory_path() / ("flopdex-test-" + std::to_string(rng() % 1000000000));
    std::error_code ec;
    // create_directory also returns false for a folder that already exists, so a taken name only
    // costs one attempt.
    if (std::filesystem::create_directory(candidate, ec)) {
      m_path = candidate;
      return;
    }
  }
  ADD_FAILURE() << "no temporary folder";
#else
  // mkdtemp overwrites the X's in place, so the pattern must be a writable buffer; afterwards it
  // holds the real name.
  std::string pattern = (std::filesystem::temp_directory_path() / "flopdex-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed";
  }
  m_path = pattern;
#endif
}

TempDir::~TempDir() {
  // With an error_code, a removal that fails does not throw out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(m_path, ec);
}

std::vector<unsigned char> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace flopdex::test
