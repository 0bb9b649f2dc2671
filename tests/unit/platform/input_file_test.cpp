// The protected file as the platform opens and reads it.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "platform/platform.h"
#include "support/test_support.h"

namespace tarvik {
namespace {

using testing::Bytes;
using testing::makeCountingBytes;
using testing::ScratchFolder;
using testing::writeFileBytes;

TEST(Platform, ReadFullyTellsTheEndOfTheFileFromAReadError) {
  const ScratchFolder folder;
  writeFileBytes(folder / "file", makeCountingBytes(10));
  const auto file = platform::InputFile::open((folder / "file").string());
  ASSERT_NE(file, nullptr);
  Bytes buffer(64);
  std::size_t count = 0;
  EXPECT_TRUE(file->readFully(buffer.data(), buffer.size(), count));
  EXPECT_EQ(count, 10U);
  EXPECT_TRUE(file->readFully(buffer.data(), buffer.size(), count));
  EXPECT_EQ(count, 0U);
  // A read that fails is a fault the end-to-end suite injects (strace): no file on a file system
  // that stores files fails to be read here, and the kernel's own files are not opened.
}

TEST(Platform, InputFileIsARegularFileOnly) {
  const ScratchFolder folder;
  EXPECT_EQ(platform::InputFile::open(folder.path().string()), nullptr);
  EXPECT_EQ(platform::InputFile::open((folder / "missing").string()), nullptr);
#ifndef _WIN32
  // Opening a pipe that no one writes to would wait for ever; it is refused at once.
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(platform::InputFile::open((folder / "pipe").string()), nullptr);
  EXPECT_EQ(platform::InputFile::open("/dev/null"), nullptr);
#endif
#ifdef __linux__
  // Files of the kernel's own file systems call themselves regular: one that ends, and one whose
  // first read fails (the start of this process's memory is not mapped).
  for (const char* kernelFile : {"/proc/self/status", "/proc/self/mem"}) {
    EXPECT_EQ(platform::InputFile::open(kernelFile), nullptr) << kernelFile;
  }
#endif
#ifdef _WIN32
  EXPECT_EQ(platform::InputFile::open("NUL"), nullptr);
#endif
}

}  // namespace
}  // namespace tarvik
