// The run's Windows speaks the language it was started with (CHAT_WINE_LOCALE, see
// cmake/wine-run.sh), so the dialog tests beside this one cover that Windows.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(Locale, TheAnsiCodePageIsTheLocalesOwn) {
    const char* asked = std::getenv("CHAT_WINE_LOCALE");
    const std::string locale = asked != nullptr && *asked != '\0' ? asked : "ru_RU.UTF-8";
    const UINT expected = locale.rfind("ru_", 0) == 0 ? 1251 : 1252;
    EXPECT_EQ(GetACP(), expected) << "under " << locale << " (is the locale generated?)";
}
