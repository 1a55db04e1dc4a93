#pragma once
// Small tests on bytes from outside (the device's answer, its headers, the user's boxes)
// that read them as ASCII, whatever else they hold.

#include <cctype>
#include <string_view>

inline bool boAsciiBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// s without its leading and trailing blanks.
inline std::string_view sTrimmedBlanks(std::string_view s)
{
    while (!s.empty() && boAsciiBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && boAsciiBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// True when a and b hold the same letters, upper and lower case alike.
inline bool boSameAsciiLetters(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
