#pragma once
// The program's title and its maker's addresses, kept in one place.

namespace tandrel::maker {

inline constexpr char kProgramTitle[] = "Tandrel";
inline constexpr char kSupportEmail[] = "support@pelmora.example";
inline constexpr char kHomePage[] = "https://www.pelmora.example/";
inline constexpr char kContactPage[] = "https://www.pelmora.example/contact";

} // namespace tandrel::maker
