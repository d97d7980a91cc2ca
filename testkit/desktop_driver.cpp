#include "desktop_driver.h"

#include "program_run.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <thread>

namespace {

// Between two looks at the display: each look runs the tool once per window.
constexpr std::chrono::milliseconds DISPLAY_POLL_PAUSE{50};

}   // namespace

std::string DesktopDriver::tool(const std::vector<std::string>& arguments) const {
    std::vector<std::string> command = {options_.xdotool};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // A window that closes between two queries makes the tool complain on its
    // standard error; only its answer matters here.
    RunOptions run;
    run.environment = options_.environment;
    return runProgram(command, run).out;
}

std::map<std::string, std::string> DesktopDriver::windows(const std::string& pattern) const {
    std::map<std::string, std::string> titles;
    std::vector<std::string> search = {"search"};
    if (options_.onlyVisible) search.push_back("--onlyvisible");
    search.insert(search.end(), {"--name", pattern});
    std::istringstream ids(tool(search));
    // The search prints ids separated by whitespace; no match means no ids and an empty map.
    for (std::string id; ids >> id;) {
        std::string title = tool({"getwindowname", id});
        while (!title.empty() && title.back() == '\n') title.pop_back();
        titles[id] = title;
    }
    return titles;
}

std::string DesktopDriver::titleOf(const std::string& window, const std::string& pattern) const {
    // An id that is not among the matches yields "" instead of an exception.
    return windows(pattern)[window];
}

std::string DesktopDriver::waitForWindow(const std::string& pattern, const std::string& title,
                                         const std::vector<std::string>& besides) const {
    std::map<std::string, std::string> seen;
    std::string found;
    // The display has no event that a test could wait on here.
    if (waitUntil(
            [&] {
        // Kept outside the lambda so that the last look can be listed in the failure message.
        seen = windows(pattern);
        // The loop doesn't stop at a match, so among several the last id in string order wins: of
        // "41" and "7" it is "7".
        for (const auto& [id, name] : seen)
            if (name == title && std::find(besides.begin(), besides.end(), id) == besides.end()) found = id;
        return !found.empty();
            },
            options_.stepTimeout, DISPLAY_POLL_PAUSE))
        return found;
    std::string shown;
    for (const auto& [id, name] : seen) shown += " [" + name + "]";
    ADD_FAILURE() << "no window \"" << title << "\"; windows:" << shown;
    return {};
}

bool DesktopDriver::waitForTitle(const std::string& window, const std::string& pattern,
                                 const std::string& title) const {
    // The pattern has to match the new title as well, or the window drops out of the search and
    // its title reads as "".
    return waitUntil([&] { return titleOf(window, pattern) == title; }, options_.stepTimeout, DISPLAY_POLL_PAUSE);
}

void DesktopDriver::focus(const std::string& window) const {
    if (!options_.windowManager) {
        tool({"windowfocus", "--sync", window});   // sets the focus itself, and waits for it
        return;
    }
    // The window manager hands the focus on later (WM_TAKE_FOCUS), and the tool's
    // --sync gives up at once while the manager has not yet named an active window,
    // as on a display where nothing had the focus yet: keys typed then are lost.
    // They go where the keyboard focus is, so that is what is waited for.
    tool({"windowactivate", "--sync", window});
    std::string focused;
    if (!waitUntil(
            [&] {
        focused = tool({"getwindowfocus"});
        while (!focused.empty() && focused.back() == '\n') focused.pop_back();
        return focused == window;
            },
            options_.stepTimeout, DISPLAY_POLL_PAUSE))
        ADD_FAILURE() << "the keyboard focus did not come to window " << window << "; it is on " << focused;
}

void DesktopDriver::type(const std::string& window, const std::string& text) const {
    focus(window);
    tool({"type", "--delay", "60", text});
}

void DesktopDriver::keys(const std::string& window, const std::vector<std::string>& names) const {
    focus(window);
    std::vector<std::string> command = {"key", "--delay", "60"};
    command.insert(command.end(), names.begin(), names.end());
    tool(command);
}

bool DesktopDriver::clickUntil(const std::string& window, GridPoint point, const std::function<bool()>& done) const {
    // The size is read once, before the first click, from lines such as WIDTH=640; a resize during
    // the wait is not followed.
    std::istringstream geometry(tool({"getwindowgeometry", "--shell", window}));
    int width = 0;
    int height = 0;
    for (std::string line; std::getline(geometry, line);) {
        if (line.rfind("WIDTH=", 0) == 0) width = std::stoi(line.substr(6));
        if (line.rfind("HEIGHT=", 0) == 0) height = std::stoi(line.substr(7));
    }
    // Multiplying first keeps the integer division exact enough: x 30 on a grid 200 wide in a 640
    // pixel window gives 19200 / 200 = 96, while 30 / 200 would be 0. The grid's width and height
    // must not be zero.
    const std::string x = std::to_string(width * point.x / point.width);
    const std::string y = std::to_string(height * point.y / point.height);
    const auto deadline = std::chrono::steady_clock::now() + options_.stepTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (options_.raiseBeforeClick) tool({"windowraise", window});
        tool({"mousemove", "--window", window, x, y, "click", "1"});
        // Five looks 50 ms apart give the program about a quarter of a second to react before the
        // next click. The control may thus be clicked more than once, so repeated clicks must do
        // no harm. The deadline is tested only between rounds, and the last one may run past it.
        for (int look = 0; look < 5; ++look) {
            if (done()) return true;
            std::this_thread::sleep_for(DISPLAY_POLL_PAUSE);
        }
    }
    ADD_FAILURE() << "a click at " << x << "," << y << " of " << width << "x" << height << " did nothing";
    return false;
}
