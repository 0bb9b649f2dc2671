// The pending file: written under no name or a hidden one, published without replacing anything.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/platform.h"
#include "platform/unicode_text.h"
#include "support/test_support.h"

namespace tarvik {
namespace {

using platform::PendingFile;
using testing::Bytes;
using testing::listFolder;
using testing::makeCountingBytes;
using testing::readFileBytes;
using testing::ScratchFolder;
using testing::writeFileBytes;

using Names = std::vector<std::string>;

// The build runs these once more for each way of publishing that the file systems here never
// choose, forced by a preloaded shim (TARVIK_TEST_SHIM).
class PendingFileTest : public ::testing::Test {
protected:
  std::unique_ptr<PendingFile> createWith(const Bytes& content) {
    auto file = PendingFile::create(target_);
    if (!file) {
      ADD_FAILURE() << "no pending file could be created";
      return nullptr;
    }
    EXPECT_TRUE(file->write(content.data(), content.size()));
    return file;
  }

  ScratchFolder folder_;
  std::string target_ = (folder_ / "clear").string();
};

TEST_F(PendingFileTest, GetsItsNameOnlyWhenPublished) {
  const Bytes content = makeCountingBytes(100'000);
  const auto file = createWith(content);
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(std::filesystem::exists(target_));
  ASSERT_TRUE(file->commit());
  ASSERT_EQ(file->publish(), PendingFile::PublishResult::Published);
  EXPECT_EQ(listFolder(folder_.path()), Names{"clear"});
  EXPECT_TRUE(readFileBytes(target_) == content);
}

TEST_F(PendingFileTest, LeavesNothingWhenDroppedUnpublished) {
  {
    const auto file = createWith(makeCountingBytes(1000));
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->commit());
  }
  EXPECT_EQ(listFolder(folder_.path()), Names{});
}

TEST_F(PendingFileTest, NeverReplacesWhatAppearedAtTheName) {
  const auto file = createWith(makeCountingBytes(10));
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(file->commit());
  writeFileBytes(target_, Bytes{'o', 'l', 'd'});
  EXPECT_EQ(file->publish(), PendingFile::PublishResult::NameTaken);
  EXPECT_TRUE(readFileBytes(target_) == (Bytes{'o', 'l', 'd'}));
}

TEST_F(PendingFileTest, NeverWritesThroughALinkThatAppearedAtTheName) {
  const auto file = createWith(makeCountingBytes(10));
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(file->commit());
  std::error_code error;
  std::filesystem::create_symlink(folder_ / "elsewhere", target_, error);
  if (error) {
    GTEST_SKIP() << "symbolic links cannot be made here: " << error.message();
  }
  EXPECT_EQ(file->publish(), PendingFile::PublishResult::NameTaken);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "elsewhere"));
}

TEST_F(PendingFileTest, OneAtATimeInAProcess) {
  {
    const auto first = createWith(makeCountingBytes(10));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(PendingFile::create((folder_ / "second").string()), nullptr);
    ASSERT_TRUE(first->commit());
    ASSERT_EQ(first->publish(), PendingFile::PublishResult::Published);
  }
  EXPECT_EQ(listFolder(folder_.path()), Names{"clear"});
  EXPECT_NE(PendingFile::create((folder_ / "second").string()), nullptr);
}

TEST_F(PendingFileTest, CannotBeCreatedWhereThereIsNoFolder) {
  EXPECT_EQ(PendingFile::create((folder_ / "missing" / "clear").string()), nullptr);
  EXPECT_EQ(PendingFile::create(""), nullptr);
}

#ifdef _WIN32
// Windows refuses to rename a file that another program holds open; the pending file is shared
// with no one, so nothing can hold it between its flush and its rename.
TEST(Platform, PendingFileIsSharedWithNoOneUntilPublished) {
  const ScratchFolder folder;
  const std::string target = (folder / "clear").string();
  const auto file = PendingFile::create(target);
  ASSERT_NE(file, nullptr);
  const Bytes content = makeCountingBytes(1000);
  ASSERT_TRUE(file->write(content.data(), content.size()));
  ASSERT_TRUE(file->commit());
  const Names names = listFolder(folder.path());
  ASSERT_EQ(names.size(), 1U);
  std::ifstream other(folder / names[0], std::ios::binary);
  EXPECT_FALSE(other.is_open());
  EXPECT_EQ(file->publish(), PendingFile::PublishResult::Published);
  EXPECT_TRUE(readFileBytes(target) == content);
}

// The names of a folder, found with the system's own wide calls.
std::vector<std::wstring> wideNamesIn(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "the folder cannot be listed";
    return names;
  }
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") {
      names.push_back(name);
    }
  } while (FindNextFileW(search, &found) != 0);
  FindClose(search);
  return names;
}

// A name outside every code page, in a folder deeper than the classic limit of 260 characters:
// the hidden file and the published one both carry the whole name.
TEST(Platform, PendingFileKeepsWholeNamesBeyondTheClassicLimit) {
  const ScratchFolder folder;
  std::wstring deep = L"\\\\?\\" + folder.path().wstring();
  std::string deepUtf8 = folder.path().u8string();
  for (int level = 0; level < 5; ++level) {
    deep += L"\\" + std::wstring(60, L'd');
    deepUtf8 += "\\" + std::string(60, 'd');
    ASSERT_NE(CreateDirectoryW(deep.c_str(), nullptr), 0);
  }
  ASSERT_GT(deepUtf8.size(), 300U);
  const std::wstring wideName = L"\u043E\u0442\u0447\u0451\u0442-\xD83D\xDE42";  // the same name
  const std::string name = "\xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82-\xF0\x9F\x99\x82";
  const Bytes content = makeCountingBytes(1000);
  {
    const auto dropped = PendingFile::create(deepUtf8 + "\\" + name);
    ASSERT_NE(dropped, nullptr);
  }
  EXPECT_TRUE(wideNamesIn(deep).empty());
  const auto file = PendingFile::create(deepUtf8 + "\\" + name);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(file->write(content.data(), content.size()));
  ASSERT_TRUE(file->commit());
  const std::vector<std::wstring> hidden = wideNamesIn(deep);
  ASSERT_EQ(hidden.size(), 1U);
  EXPECT_EQ(hidden[0].rfind(L"." + wideName + L".", 0), 0U);
  EXPECT_EQ(hidden[0].substr(hidden[0].size() - 8), L".partial");
  ASSERT_EQ(file->publish(), PendingFile::PublishResult::Published);
  EXPECT_EQ(wideNamesIn(deep), std::vector<std::wstring>{wideName});
  EXPECT_TRUE(readFileBytes(std::filesystem::path(deep + L"\\" + wideName)) == content);
  std::string reason;
  EXPECT_EQ(platform::lookUpPath(deepUtf8 + "\\" + name, reason), platform::PathState::Taken);
  EXPECT_NE(platform::InputFile::open(deepUtf8 + "\\" + name), nullptr);
}

// A name with an unpaired surrogate has no UTF-8 form: it reaches no file, neither one named with
// a replacement character in its place nor one named without it.
TEST(Platform, NameWithAnUnpairedSurrogateReachesNoFile) {
  const ScratchFolder folder;
  const std::wstring base = folder.path().wstring() + L"\\";
  // Decoys: the name without the unit, and with one replacement character in its place, or one
  // for each of the bytes of its three-byte form (systems replace those in different runs).
  std::vector<std::wstring> decoys = {L"a.rcc", L"a", L"a\xD83D.rcc", L"a\xD83D"};
  for (std::size_t count = 1; count <= 3; ++count) {
    decoys.push_back(L"a" + std::wstring(count, L'\xFFFD') + L".rcc");
    decoys.push_back(L"a" + std::wstring(count, L'\xFFFD'));
  }
  for (const std::wstring& decoy : decoys) {
    HANDLE made = CreateFileW((base + decoy).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (made != INVALID_HANDLE_VALUE) {  // a lone surrogate may be refused by the file system
      CloseHandle(made);
    }
  }
  const std::string prefix = folder.path().u8string() + "\\";
  const std::string input = prefix + platform::utf16ToUtf8(u"a\xD83D.rcc");
  EXPECT_EQ(platform::InputFile::open(input), nullptr);
  std::string reason;
  EXPECT_EQ(platform::lookUpPath(prefix + platform::utf16ToUtf8(u"a\xD83D"), reason),
            platform::PathState::Absent);
  EXPECT_EQ(PendingFile::create(prefix + platform::utf16ToUtf8(u"a\xD83D")), nullptr);
  EXPECT_EQ(PendingFile::create(prefix + "b\xE9"), nullptr);  // not UTF-8 at all
}

// A console control event while a pending file exists removes it before the process ends. This
// process survives the event: its own handler, registered first and so called last, takes it.
HANDLE eventHandled = nullptr;

BOOL WINAPI keepRunning(DWORD /*event*/) {
  SetEvent(eventHandled);
  return TRUE;
}

TEST(Platform, ConsoleControlEventDiscardsThePendingFile) {
  eventHandled = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(eventHandled, nullptr);
  ASSERT_TRUE(SetConsoleCtrlHandler(keepRunning, TRUE));
  const ScratchFolder folder;
  // A name outside every code page: the hidden file is found through its handle, not its name.
  auto file = PendingFile::create(folder.path().u8string() + "\\mix\xC3\xA9-\xD0\xB6-\xE8\xAA\x9E");
  ASSERT_NE(file, nullptr);
  const Bytes content = makeCountingBytes(1000);
  ASSERT_TRUE(file->write(content.data(), content.size()));
  if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0)) {
    SetConsoleCtrlHandler(keepRunning, FALSE);
    GTEST_SKIP() << "this process has no console to send an event to";
  }
  EXPECT_EQ(WaitForSingleObject(eventHandled, 10000), WAIT_OBJECT_0);
  EXPECT_NE(file->publish(), PendingFile::PublishResult::Published);
  file.reset();
  SetConsoleCtrlHandler(keepRunning, FALSE);
  CloseHandle(eventHandled);
  EXPECT_EQ(listFolder(folder.path()), Names{});
}
#endif

}  // namespace
}  // namespace tarvik
