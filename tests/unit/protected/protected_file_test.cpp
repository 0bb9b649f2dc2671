/*
 * Tests the protected-file reader. walkChunks decrypts whole chunks of a file body with a
 * ChainDecryptor, passes a tail shorter than a chunk on as stored, feeds everything it gives the
 * consumer to a ContentDigest, and stops when the consumer returns false. readProtectedHeader
 * checks the file's opening magic. walkFile sets up the file, keys from kAbcSha1, the OpenSSL
 * engine and a digest, then collects what the walk produces. On Linux, a forked child under a
 * seccomp filter makes reads fail, so a read error can be told apart from a short file.
 */
#include <gtest/gtest.h>

#ifdef __linux__
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <iterator>
#endif

#include <string>

#include "protected/protected_file.h"
#include "support/content_hash.h"
#include "support/known_answers.h"
#include "support/test_support.h"

namespace tarvik {
namespace {

using testing::Bytes;
using testing::fromHex;
using testing::kAbcIv;
using testing::kAbcSha1;
using testing::kAbcTwoChunkCiphertext;
using testing::makeCountingBytes;
using testing::ScratchFolder;
using testing::toHex;
using testing::writeFileBytes;

// Takes the first part by value, so it appends to its own copy and returns that copy.
Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Gives the hex SHA-1 of the bytes. If the digest cannot start, update or finish, it records a
// failure and returns an empty string.
std::string sha1HexOf(const Bytes& bytes) {
  const auto digest = ContentDigest::start(DigestKind::Sha1);
  HashBytes digested;
  if (!digest || !digest->update(bytes.data(), bytes.size()) || !digest->finish(digested)) {
    ADD_FAILURE() << "no digest";
    return {};
  }
  return toHex(Bytes(digested.data.begin(), digested.data.begin() + digested.size));
}

struct WalkOutcome {
  WalkResult result;
  Bytes clear;
  std::string digest;  // of what the walk gave the digest, in hexadecimal
};

// The scratch folder is declared first, so it is destroyed last, after the open file has been
// closed. A setup failure is recorded and returns Complete with empty clear bytes and digest.
WalkOutcome walkFile(const Bytes& fileBytes) {
  const ScratchFolder folder;
  const auto path = (folder / "body").string();
  writeFileBytes(path, fileBytes);
  const FileKeys keys(testing::contentHashOf(kAbcSha1).bytes);
  const auto decryptor = ChainDecryptor::create(keys, des::Engine::openssl());
  const auto file = platform::InputFile::open(path);
  const auto digest = ContentDigest::start(DigestKind::Sha1);
  WalkOutcome outcome{WalkResult::Complete, {}, {}};
  if (!decryptor || !file || !digest) {
    ADD_FAILURE() << "no decryptor, file or digest";
    return outcome;
  }
  // The consumer appends each piece and returns true, so the walk never stops early.
  outcome.result = walkChunks(*file, *decryptor, *digest,
                              [&outcome](const unsigned char* data, std::size_t size) {
                                outcome.clear.insert(outcome.clear.end(), data, data + size);
                                return true;
                              });
  HashBytes digested;
  // The digest is finished only after the walk, so it covers exactly the bytes the walk fed it.
  EXPECT_TRUE(digest->finish(digested));
  outcome.digest = toHex(Bytes(digested.data.begin(), digested.data.begin() + digested.size));
  return outcome;
}

struct BodyCase {
  std::size_t chunks;  // whole chunks of the two-chunk known answer: none, or both
  // Bytes after the chunks, written unencrypted and expected back exactly as written.
  std::size_t tail;
};

void PrintTo(const BodyCase& c, std::ostream* out) { *out << c.chunks << "+" << c.tail; }

class ChunkWalk : public ::testing::TestWithParam<BodyCase> {};

TEST_P(ChunkWalk, DecryptsWholeChunksAndPassesTheTailAsStored) {
  const Bytes ciphertext = fromHex(kAbcTwoChunkCiphertext);
  const Bytes tail = makeCountingBytes(GetParam().tail, 0xC0);
  const Bytes chunks(ciphertext.begin(),
                     ciphertext.begin() + static_cast<long>(GetParam().chunks * kChunkSize));
  const WalkOutcome outcome = walkFile(concat(chunks, tail));
  EXPECT_EQ(outcome.result, WalkResult::Complete);
  // The expected output is the clear form of the chunks followed by the tail as written. Tails of
  // 8 or 32 bytes fill whole DES blocks yet are still not decrypted.
  EXPECT_EQ(toHex(outcome.clear), toHex(concat(makeCountingBytes(chunks.size()), tail)));
  // The digest took exactly what the consumer took; the digest itself is proven elsewhere.
  EXPECT_EQ(outcome.digest, sha1HexOf(outcome.clear));
}

// 0+0 is an empty body and 0+63 is a tail alone. Tails of 1, 7 and 8 lie around the DES block
// size, and 63 is the largest tail here.
INSTANTIATE_TEST_SUITE_P(ProtectedFile, ChunkWalk,
                         ::testing::Values(BodyCase{0, 0}, BodyCase{0, 63}, BodyCase{2, 0},
                                           BodyCase{2, 1}, BodyCase{2, 7}, BodyCase{2, 8},
                                           BodyCase{2, 32}, BodyCase{2, 63}),
                         [](const auto& testInfo) {
                           // Names instances such as 2Chunks7Tail.
                           return std::to_string(testInfo.param.chunks) + "Chunks" +
                                  std::to_string(testInfo.param.tail) + "Tail";
                         });

TEST(ProtectedFile, WalkCarriesTheChainAcrossItsReadBuffer) {
  // Far more than one read's worth of the same two chunks over and over. From the second
  // repetition on, the first block is chained to the previous repetition's last ciphertext block
  // instead of the IV: P0' = P0 ^ IV ^ C_last. A chain restarted anywhere would break this.
  const Bytes ciphertext = fromHex(kAbcTwoChunkCiphertext);
  const Bytes iv = fromHex(kAbcIv);
  // repeated is the clear form of every repetition after the first. In CBC only a repetition's
  // first block depends on what precedes it, so only bytes 0-7 change, by IV ^ the ciphertext's
  // last block (bytes 120-127).
  Bytes repeated = makeCountingBytes(128);
  for (std::size_t i = 0; i < 8; ++i) {
    repeated[i] = static_cast<unsigned char>(repeated[i] ^ iv[i] ^ ciphertext[120 + i]);
  }
  Bytes body;
  // The first repetition follows the IV and decrypts to the plain 128 counting bytes. Every later
  // repetition adds one copy of repeated.
  Bytes expected = makeCountingBytes(128);
  // Three reads' worth: the chain crosses two read boundaries.
  constexpr std::size_t kRepetitions = 3 * kReadBufferSize / 128;
  for (std::size_t i = 0; i < kRepetitions; ++i) {
    body.insert(body.end(), ciphertext.begin(), ciphertext.end());
    if (i > 0) {
      expected.insert(expected.end(), repeated.begin(), repeated.end());
    }
  }
  const WalkOutcome outcome = walkFile(body);
  EXPECT_EQ(outcome.result, WalkResult::Complete);
  EXPECT_TRUE(outcome.clear == expected);
}

TEST(ProtectedFile, WalkStopsWhenTheConsumerRefuses) {
  const ScratchFolder folder;
  // Three read buffers of counting bytes, not real ciphertext. The consumer's refusal is under
  // test, not the content, and this size would allow more than one call.
  writeFileBytes(folder / "body", makeCountingBytes(3 * kReadBufferSize));
  const FileKeys keys(testing::contentHashOf(kAbcSha1).bytes);
  const auto decryptor = ChainDecryptor::create(keys, des::Engine::openssl());
  const auto file = platform::InputFile::open((folder / "body").string());
  const auto digest = ContentDigest::start(DigestKind::Sha1);
  ASSERT_NE(decryptor, nullptr);
  ASSERT_NE(file, nullptr);
  ASSERT_NE(digest, nullptr);
  int calls = 0;
  const WalkResult result =
      walkChunks(*file, *decryptor, *digest, [&calls](const unsigned char*, std::size_t) {
        ++calls;
        return false;
      });
  EXPECT_EQ(result, WalkResult::ConsumerStopped);
  // Exactly one call: the walk must not hand the consumer another piece once it has refused.
  EXPECT_EQ(calls, 1);
}

struct HeaderCase {
  const char* name;
  std::string bytes;
  HeaderResult expected;
};

void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.name; }

class ProtectedHeader : public ::testing::TestWithParam<HeaderCase> {};

// Writes the case's bytes as the whole file and checks only what readProtectedHeader reports.
TEST_P(ProtectedHeader, IsCheckedAgainstTheMagic) {
  const ScratchFolder folder;
  const std::string& bytes = GetParam().bytes;
  writeFileBytes(folder / "file", Bytes(bytes.begin(), bytes.end()));
  const auto file = platform::InputFile::open((folder / "file").string());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(readProtectedHeader(*file), GetParam().expected);
}

// Only the first eight bytes decide. Bytes after the magic are accepted, while an empty or
// seven-byte file, a case change or one differing byte gives NotProtected rather than ReadError.
INSTANTIATE_TEST_SUITE_P(
    ProtectedFile, ProtectedHeader,
    ::testing::Values(HeaderCase{"Magic", "*PA-DSS*", HeaderResult::Valid},
                      HeaderCase{"MagicAndBody", "*PA-DSS*body", HeaderResult::Valid},
                      HeaderCase{"Empty", "", HeaderResult::NotProtected},
                      HeaderCase{"SevenBytes", "*PA-DSS", HeaderResult::NotProtected},
                      HeaderCase{"LowerCase", "*pa-dss*", HeaderResult::NotProtected},
                      HeaderCase{"LastByteDiffers", "*PA-DSS+", HeaderResult::NotProtected}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

#ifdef __linux__
// Makes every read of a file other than the standard streams fail with EIO in this process.
// True when the kernel took the filter and a read then fails (an emulator passes the filter its
// own system calls, whose numbers may differ).
bool failReadsOfFiles(const std::string& probePath) {
  // seccomp_data.args holds 64-bit values, but the filter loads 32 bits. On a big-endian machine
  // the low half of the first argument, the descriptor, lies 4 bytes in.
  constexpr unsigned kFirstArgument =
      offsetof(seccomp_data, args) + (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 4 : 0);
  // If the call is read, the filter loads its descriptor. Descriptors 3 and up get EIO, while 0-2
  // and every other call are allowed. A jump offset counts instructions skipped, so the first
  // test's 3 lands on the ALLOW return.
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_read, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kFirstArgument),
      BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 3, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
  // The kernel accepts a filter from an unprivileged process only once no_new_privs is set. Either
  // prctl failing means reads cannot be made to fail here.
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    return false;
  }
  // The probe opens the file after the filter is in force. Open is not filtered, so only the read
  // should fail, with EIO.
  const int probe = ::open(probePath.c_str(), O_RDONLY | O_CLOEXEC);
  char byte = 0;
  const bool failed = probe >= 0 && ::read(probe, &byte, 1) < 0 && errno == EIO;
  ::close(probe);
  return failed;
}

TEST(ProtectedFile, HeaderReadErrorIsToldApartFromAShortFile) {
  const ScratchFolder folder;
  const auto path = (folder / "report.rcc").string();
  // The file holds the valid magic and a body, so with working reads the header would be Valid. A
  // ReadError can therefore come only from the failed read.
  writeFileBytes(path, Bytes{'*', 'P', 'A', '-', 'D', 'S', 'S', '*', 'b', 'o', 'd', 'y'});
  constexpr int kReadError = 0;
  constexpr int kOtherResult = 1;
  constexpr int kCannotFailReads = 2;
  // The filter cannot be removed once installed, so it goes into a forked child and the test
  // process keeps working reads.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!failReadsOfFiles(path)) {
      ::_exit(kCannotFailReads);
    }
    // The child leaves through _exit, so no test-framework or static teardown runs in it, and its
    // exit code alone carries the outcome.
    const auto file = platform::InputFile::open(path);
    ::_exit(file != nullptr && readProtectedHeader(*file) == HeaderResult::ReadError
                ? kReadError
                : kOtherResult);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // kCannotFailReads means the filter was refused or the probe read did not fail, so the test is
  // skipped rather than failed.
  if (WEXITSTATUS(status) == kCannotFailReads) {
    GTEST_SKIP() << "reads cannot be made to fail here (seccomp is refused, or an emulator runs "
                    "the test)";
  }
  EXPECT_EQ(WEXITSTATUS(status), kReadError);
}
#endif

}  // namespace
}  // namespace tarvik
