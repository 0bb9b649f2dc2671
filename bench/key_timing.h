#pragma once

/// The threshold of the check: a step whose |t| stays above it leaks its input through its time.
constexpr double kLeakThreshold = 4.5;

/// Times the steps that handle key material, each with two classes of input side by side (an
/// all-zero key against random ones, a digest that matches against one that differs in its
/// first byte), in random order, and prints Welch's t of each. Beside them it times a control, a
/// hash-text decoder with a branch on each digit, and the key set-up of OpenSSL's DES, the
/// fallback engine, which is not constant time. True when the check held: the control leaks
/// (|t| above kLeakThreshold), as the check must see it do, and none of the program's own steps
/// does. The fallback's t is printed for what it shows and decides nothing. Throws
/// std::runtime_error when OpenSSL cannot set its cipher up.
bool runKeyTimingCheck();
