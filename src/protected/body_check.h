#pragma once

#include "des/engine.h"
#include "platform/platform.h"
#include "protected/hash_text.h"
#include "protected/protected_file.h"

namespace tarvik {

/// How the walk of a body against the hash ended. `WriteFailed`: the consumer stopped the walk.
enum class BodyCheck { Verified, ReadError, CryptoFailure, Mismatch, WriteFailed };

/// Walks the body of `input` (its header already read) with keys cut from `hash` on `engine`,
/// hands every clear byte to `consume` and to a digest of `hash`'s kind, and compares that digest
/// with `hash` in full. `Verified` only when the whole body was read, consumed and matched. Prints
/// nothing.
[[nodiscard]] BodyCheck verifyBody(platform::InputFile& input, const ContentHash& hash,
                                   des::Engine engine, const ClearBytesConsumer& consume);

}  // namespace tarvik
