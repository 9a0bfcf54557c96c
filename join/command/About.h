#pragma once
// About the program: its title and its maker's addresses (support, home and contact pages), kept
// in one place.

namespace tandrel::about {

inline constexpr char kProgramTitle[] = "Tandrel";
inline constexpr char kSupportEmail[] = "support@pelmora.example";
inline constexpr char kHomePage[] = "https://www.pelmora.example/";
inline constexpr char kContactPage[] = "https://www.pelmora.example/contact";
// As the package's copyright file states them.
inline constexpr char kCopyright[] = "2026 The Tandrel developers";
inline constexpr char kLicence[] = "MIT (see LICENSE)";

} // namespace tandrel::about
