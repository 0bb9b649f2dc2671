#pragma once
// How a name appears in a console line. A name holding a control byte could forge a line of its
// own or drive the terminal it is shown on, so such a name is written in an escaped form; every
// other name is shown as it is.

#include <string>
#include <string_view>

namespace tarvik {

/// `name` as a console line shows it. A name without a control byte comes back unchanged, byte
/// for byte. The control bytes are C0 (0x00 to 0x1F), DEL (0x7F) and the UTF-8 form of a C1
/// control (C2 followed by 0x80 to 0x9F); other bytes, valid UTF-8 or not, are not controls.
/// A name that holds one is written whole as quoted pieces: each run of other bytes as '...'
/// (a quote inside as '\''), each run of control bytes as $'...', with \a \b \t \n \v \f \r or
/// else a three-digit octal escape for each byte. For example "a", newline, "b" gives
/// 'a'$'\n''b'. The form is this function's own, the same on every system and in every locale.
[[nodiscard]] std::string shownName(std::string_view name);

}  // namespace tarvik
