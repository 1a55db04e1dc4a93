#pragma once
// What every fuzz target does when a property fails: it says which, shows the bytes
// involved, and aborts, so that libFuzzer keeps the input.

#include <cstdio>
#include <cstdlib>
#include <string_view>

inline void FuzzShow(const char* sName, std::string_view s)
{
    std::fprintf(stderr, "%s (%zu bytes): \"", sName, s.size());
    for (const char c : s)
        if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"')
            std::fputc(c, stderr);
        else
            std::fprintf(stderr, "\\x%02X", unsigned(static_cast<unsigned char>(c)));
    std::fprintf(stderr, "\"\n");
}

[[noreturn]] inline void FuzzFail(const char* sTarget, const char* sWhat, std::string_view sInput = {},
                                  std::string_view sOutput = {})
{
    std::fprintf(stderr, "%s fuzz: %s\n", sTarget, sWhat);
    FuzzShow("input", sInput);
    FuzzShow("output", sOutput);
    std::abort();
}
