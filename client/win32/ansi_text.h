// Texts for the ANSI window calls. The program's own texts are UTF-8 in the source
// and the engine hands UTF-8 to its dialogs; the windows take code page 1251, the
// wire's code page, so that what is typed goes out as it is.
#pragma once

#include <cstddef>

class AnsiText {
public:
    // Room for the longest line the engine shows (DialogText::CAPACITY); one
    // character becomes one byte, '?' where code page 1251 has no form for it.
    static constexpr std::size_t CAPACITY = 640;

    explicit AnsiText(const char* utf8);
    const char* c_str() const { return buffer_; }

private:
    char buffer_[CAPACITY] = {};
};
