#include "command_line.h"

#include <getopt.h>

#include <cstring>

namespace {

const char HELP[] =
    "Использование: %s\n"
    "Делает 44 кадра анимации ready/1.bmp … ready/44.bmp из 22 значков icon1.bmp …\n"
    "icon22.bmp рабочей папки. Папка ready/ должна уже быть; кадры в ней заменяются.\n"
    "Номер каждого готового кадра печатается в стандартный вывод.\n"
    "\n"
    "  -h, --help     показать эту справку и выйти\n"
    "  -V, --version  показать версию и выйти\n"
    "\n"
    "Ошибки идут в стандартный поток ошибок, строка на каждую: «Ошибка! …» и имя файла.\n"
    "Работа после ошибки продолжается и кончается кодом выхода 1.\n";

const option LONG_OPTIONS[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

}  // namespace

bool framerShouldExit(int argc, char** argv, std::FILE* out, std::FILE* err, int* exitStatus) {
    const char* name = argc > 0 && argv[0][0] ? argv[0] : "lanchat-framer";
    if (const char* slash = std::strrchr(name, '/')) name = slash + 1;
    *exitStatus = 0;
    opterr = 0;   // one line of our own instead of getopt's message
    optind = 0;   // a fresh scan each call (GNU getopt)
    int choice = getopt_long(argc, argv, "hV", LONG_OPTIONS, nullptr);
    if (choice == 'h') {
        std::fprintf(out, HELP, name);
        return true;
    }
    if (choice == 'V') {
        std::fprintf(out, "%s %s\n", name, CHAT_VERSION);
        return true;
    }
    *exitStatus = 2;
    if (choice == '?' && optopt != 0)
        std::fprintf(err, "%s: неизвестный ключ '-%c' (см. --help)\n", name, optopt);
    else if (choice == '?')
        std::fprintf(err, "%s: неизвестный ключ '%s' (см. --help)\n", name, argv[optind - 1]);
    else if (optind < argc)
        std::fprintf(err, "%s: лишний аргумент '%s': значки берутся из рабочей папки (см. --help)\n", name,
                     argv[optind]);
    else
        *exitStatus = 0;
    return *exitStatus != 0;
}
