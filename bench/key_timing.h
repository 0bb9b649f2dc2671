#pragma once

/// Times the steps that handle key material, each with two classes of key side by side (an
/// all-zero key against random ones, a digest that matches against one that differs in its
/// first byte), in random order, and prints Welch's t for each: |t| below about 4.5 shows no
/// dependence on the key beyond the machine's noise.
void printKeyTimingCheck();
