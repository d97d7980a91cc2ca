// A row of a table of test cases with a name: listings, failure messages and the
// generated test names show the name rather than the row's bytes.
//
//   struct AddressCase : NamedCase { const char* keys; const char* text; };
//   const AddressCase CASES[] = {{"FourFields", "1.2.3.4", "1.2.3.4"}, ...};
//   INSTANTIATE_TEST_SUITE_P(Typing, AddressTest, ::testing::ValuesIn(CASES), caseName);
#pragma once

#include <gtest/gtest.h>

#include <concepts>
#include <ostream>
#include <string>

struct NamedCase {
    const char* name;   // letters and digits only: it becomes part of a test's name
};

// GoogleTest's printer finds this by argument-dependent lookup through the base;
// being a template as constrained as its own, it is the better match for every case.
template <typename Case>
requires std::derived_from<Case, NamedCase>
void PrintTo(const Case& testCase, std::ostream* out) { *out << testCase.name; }

// The name generator for INSTANTIATE_TEST_SUITE_P over NamedCase rows.
inline constexpr auto caseName = [](const auto& info) { return std::string(info.param.name); };
