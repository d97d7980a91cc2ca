/*
 * Walks the arguments from left to right and stops at the first one that settles the outcome;
 * --no-transcript only sets an option and lets the walk go on. An unknown key after --help is
 * therefore not looked at, while one before it gives the error. The answers are pieced together by
 * append, which cuts them at the buffer's capacity.
 */
#include "command_line.h"

#include <windows.h>

#include <cwchar>

namespace {

constexpr const wchar_t* HELP =
    L"Использование: Client.exe [ключи]\n"
    L"\n"
    L"Участник текстового чата в локальной сети: окно входа (ник и IPv4-адрес сервера, TCP-порт 2500), "
    L"затем окно чата. Esc или кнопка закрытия окна — выход.\n"
    L"\n"
    L"Каждый чат записывается, строка за строкой, в текстовый файл в папке %LOCALAPPDATA%\\lanchat\\ "
    L"(на этом компьютере: ";
constexpr const wchar_t* HELP_END =
    L"); после конца чата последняя строка списка говорит, где файл.\n"
    L"\n"
    L"Ключи:\n"
    L"  --no-transcript\tне записывать переписку\n"
    L"  --help, -h, /?\tпоказать эту справку\n"
    L"  --version, -V\tпоказать версию";

bool is(const wchar_t* argument, const wchar_t* name) { return std::wcscmp(argument, name) == 0; }

// Appends `piece` to the zero-terminated text in out (capacity cap), as much as fits.
void append(wchar_t* out, std::size_t cap, const wchar_t* piece) {
    // The text must already be terminated and cap at least 1. With cap 8 and 5 units present, 2
    // more are taken and the zero lands at index 7.
    std::size_t length = std::wcslen(out);
    while (*piece != L'\0' && length + 1 < cap) out[length++] = *piece++;
    out[length] = L'\0';
}

}   // namespace

CommandLineOutcome readCommandLine(int argc, wchar_t** argv, ClientOptions& options, wchar_t* message,
                                   std::size_t cap) {
    // Without room for even the zero, nothing may be written to the message.
    if (cap == 0) return CommandLineOutcome::Error;
    message[0] = L'\0';
    for (int i = 1; i < argc; ++i) {
        const wchar_t* argument = argv[i];
        if (is(argument, L"--no-transcript")) {
            options.keepTranscript = false;
        } else if (is(argument, L"--help") || is(argument, L"-h") || is(argument, L"/?")) {
            // Where the folder is on this computer, for the user who reads the help.
            wchar_t folder[MAX_PATH] = L"";
            DWORD length = ExpandEnvironmentStringsW(L"%LOCALAPPDATA%\\lanchat", folder, MAX_PATH);
            append(message, cap, HELP);
            // The call returns 0 on failure and a length above MAX_PATH when the buffer is too
            // small. An undefined variable is left in the text unexpanded, so a leading percent
            // sign also means there is no folder to show.
            append(message, cap, length > 0 && length <= MAX_PATH && folder[0] != L'%' ? folder : L"не задана");
            append(message, cap, HELP_END);
            return CommandLineOutcome::Help;
        } else if (is(argument, L"--version") || is(argument, L"-V")) {
            append(message, cap, L"Client.exe " CHAT_VERSION);
            return CommandLineOutcome::Version;
        } else {
            append(message, cap, L"Неизвестный ключ \"");
            append(message, cap, argument);
            append(message, cap, L"\". Ключи программы: --help.");
            return CommandLineOutcome::Error;
        }
    }
    return CommandLineOutcome::Run;
}
