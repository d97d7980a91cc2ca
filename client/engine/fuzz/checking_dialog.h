// A DialogPort for the fuzzers: every text must be zero-terminated, bounded UTF-8.
#pragma once

#include "dialog_port.h"
#include "dialog_text.h"

#include <cstring>

// Stands in for a real dialog and traps on a malformed text, so that the fuzzer reports the input
// that led to it.
class CheckingDialog : public DialogPort {
public:
    void appendLine(int, const char* utf8Text) override { check(utf8Text); }
    void setControlText(int, const char* utf8Text) override { check(utf8Text); }
    void showControl(int) override {}
    void setTitle(const char* utf8Text) override { check(utf8Text); }

private:
    static void check(const char* text) {
        // A missing terminator shows as length equal to CAPACITY, without reading further.
        std::size_t length = strnlen(text, DialogText::CAPACITY);
        if (length >= DialogText::CAPACITY) __builtin_trap();
        for (std::size_t i = 0; i < length;) {
            unsigned char lead = static_cast<unsigned char>(text[i]);
            // Leads 0x80 to 0xC1 give 0 and trap: they are continuation bytes or begin overlong
            // forms.
            std::size_t size = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
            // Also catches a character cut off at the end.
            if (size == 0 || i + size > length) __builtin_trap();
            for (std::size_t k = 1; k < size; ++k)
                if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) __builtin_trap();
            i += size;
        }
    }
};
