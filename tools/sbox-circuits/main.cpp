// Derives Boolean circuits for each of the eight DES S-boxes, of three kinds (two-input gates;
// those and a bit-select; any three-input functions), and writes them as a C++ header of
// function templates over bitsliced lanes. README.md beside this file tells how it searches.
//
//   generate_sbox_circuits OUTPUT.h
//       Writes the header from the seeds in kRecordedSeeds (kinds.cpp). The output depends on
//       nothing but the source: the same bytes on every platform and every run.
//   generate_sbox_circuits --search SECONDS --kind KIND [--sbox N] [--first-seed S]
//       Tries consecutive seeds for SECONDS on each S-box (or on S-box N alone) and prints the
//       best seed found for each, with its gate count, in the form kRecordedSeeds takes.
//
// This file is the command line alone: search_two_input.h and search_three_input.h build the
// circuits, seed_search.h tries seeds, circuit.h checks what they compute, and writer.h writes the
// header.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "circuit.h"
#include "kinds.h"
#include "sbox_tables.h"
#include "seed_search.h"
#include "writer.h"

namespace sbox_circuits {
namespace {

/// Writes the header of the recorded circuits to `path`, once each is checked on all 64 inputs;
/// the exit status, with what went wrong on standard error.
int writeRecordedCircuits(const std::string& path) {
  CircuitsByKind circuits;
  for (const Kind kind : kKinds) {
    for (std::size_t sbox = 0; sbox < kSboxCount; ++sbox) {
      const Targets targets = sboxTargets(sbox);
      const Circuit circuit = buildCircuitOf(kind, targets, recordedSeed(kind, sbox));
      if (!computesTargets(circuit, targets)) {
        std::cerr << "generate_sbox_circuits: internal error: the " << namesOf(kind).option
                  << " circuit for S" << sbox + 1 << " is wrong\n";
        return EXIT_FAILURE;
      }
      circuits[static_cast<std::size_t>(kind)].push_back(circuit);
    }
  }
  std::ofstream file(path, std::ios::binary);
  file << renderHeader(circuits);
  file.close();
  if (!file) {
    std::cerr << "generate_sbox_circuits: cannot write " << path << "\n";
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}

struct SearchRequest {
  double seconds = 0;
  std::optional<Kind> kind;
  int onlySbox = -1;  ///< every S-box when negative
  std::uint64_t firstSeed = 1;
};

/// Prints the best seed of each S-box asked for, as a row of kRecordedSeeds takes them.
int searchSeeds(const SearchRequest& request) {
  for (int sbox = 0; sbox < kSboxCount; ++sbox) {
    if (request.onlySbox >= 0 && sbox != request.onlySbox) {
      continue;
    }
    const SearchResult result = searchSbox(*request.kind, sbox, request.firstSeed, request.seconds);
    std::cout << "    0x" << std::hex << result.seed << std::dec << ",  // S" << sbox + 1 << ": "
              << result.gates << " gates (" << result.tried << " seeds tried)\n"
              << std::flush;
  }
  return EXIT_SUCCESS;
}

/// Writes what is wrong and the usage; the exit status of a bad command line.
int reportUsage(const std::string& problem) {
  std::cerr << "generate_sbox_circuits: " << problem << "\n"
            << "usage: generate_sbox_circuits OUTPUT.h\n"
            << "       generate_sbox_circuits --search SECONDS --kind two-input|bit-select|lut3\n"
            << "                              [--sbox 1-8] [--first-seed S]\n";
  return 2;
}

/// The whole of `text` as a number, or nothing; no sign, which an unsigned number would wrap.
template <typename Number>
std::optional<Number> parseNumber(const std::string& text) {
  if (text.empty() || text[0] == '-' || text[0] == '+') {
    return std::nullopt;
  }
  std::istringstream in(text);
  Number number{};
  if (!(in >> number) || !in.eof()) {
    return std::nullopt;
  }
  return number;
}

/// The kind whose --kind name is `text`, or nothing.
std::optional<Kind> parseKind(const std::string& text) {
  for (const Kind kind : kKinds) {
    if (text == namesOf(kind).option) {
      return kind;
    }
  }
  return std::nullopt;
}

/// The problem with option `name` and its `value`, or "" when they are taken into `request`.
std::string takeOption(const std::string& name, const std::string& value, SearchRequest& request) {
  if (name == "--kind") {
    request.kind = parseKind(value);
    return request.kind ? "" : "--kind takes two-input, bit-select or lut3, not '" + value + "'";
  }
  if (name == "--sbox") {
    const auto sbox = parseNumber<int>(value);
    if (!sbox || *sbox < 1 || *sbox > kSboxCount) {
      return "--sbox takes 1 to 8, not '" + value + "'";
    }
    request.onlySbox = *sbox - 1;
    return "";
  }
  if (name == "--first-seed") {
    const auto seed = parseNumber<std::uint64_t>(value);
    request.firstSeed = seed.value_or(0);
    return seed ? "" : "--first-seed takes a whole number, not '" + value + "'";
  }
  return "unknown option '" + name + "'";
}

/// Runs `--search SECONDS OPTION VALUE...`; the exit status.
int runSearch(const std::vector<std::string>& args) {
  SearchRequest request;
  const auto seconds = args.size() > 1 ? parseNumber<double>(args[1]) : std::nullopt;
  if (!seconds || !(*seconds > 0)) {
    return reportUsage("--search takes a number of seconds above 0");
  }
  request.seconds = *seconds;
  for (std::size_t i = 2; i < args.size(); i += 2) {
    if (i + 1 == args.size()) {
      return reportUsage("'" + args[i] + "' needs a value");
    }
    const std::string problem = takeOption(args[i], args[i + 1], request);
    if (!problem.empty()) {
      return reportUsage(problem);
    }
  }
  if (!request.kind) {
    return reportUsage("--search needs --kind");
  }
  return searchSeeds(request);
}

}  // namespace
}  // namespace sbox_circuits

int main(int argc, char** argv) try {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0].rfind("--", 0) != 0) {
    return sbox_circuits::writeRecordedCircuits(args[0]);
  }
  if (!args.empty() && args[0] == "--search") {
    return sbox_circuits::runSearch(args);
  }
  return sbox_circuits::reportUsage(args.empty() ? "no arguments" : "unknown arguments");
} catch (const std::exception& error) {
  std::cerr << "generate_sbox_circuits: " << error.what() << "\n";
  return EXIT_FAILURE;
}
