#pragma once

#include <map>
#include <string>

/// Registers the throughput benchmarks of OpenSSL's DES-EDE-CBC ("openssl/BLOCKS") and of each
/// bitsliced variant this processor runs ("NAME/BLOCKS").
void registerEngineBenchmarks();

/// Prints each engine's median throughput on the long run and its ratio to OpenSSL's, from
/// `medians`: the median bytes a second of every benchmark, by name.
void printEngineSummary(const std::map<std::string, double>& medians);

/// Prints the gates of one round of each bitsliced variant this build holds, a lane and a block:
/// a measure of speed that needs no timing, for processors only an emulator runs here.
void printEngineGates();
