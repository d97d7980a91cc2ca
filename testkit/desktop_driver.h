// Drives the windows of programs on an X display through xdotool, as a user at the
// keyboard and mouse would: the end-to-end tests of both clients (the Qt one, and
// the Windows one under wine) share it.
#pragma once

#include "wait_until.h"

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct DesktopOptions {
    std::string xdotool;                      // the tool's path
    std::vector<std::string> environment{};   // for the tool, e.g. "DISPLAY=:5"; the test's own otherwise
    // A desktop with a window manager gives the focus by activating a window
    // (windowactivate); a bare X server only by setting it (windowfocus).
    bool windowManager = false;
    bool onlyVisible = false;   // windows that are mapped, not hidden ones
    // Raise a window before clicking into it, where windows stand on the same spot.
    bool raiseBeforeClick = false;
    std::chrono::milliseconds stepTimeout = DEADLINE;
};

// A point in a window, given on a grid of width x height cells laid over it (e.g.
// a dialog's units), so that it holds at any window size.
struct GridPoint {
    int x, y, width, height;
};

class DesktopDriver {
public:
    explicit DesktopDriver(DesktopOptions options) : options_(std::move(options)) {}

    // Runs xdotool with these arguments; what it printed.
    std::string tool(const std::vector<std::string>& arguments) const;

    // Titles by window id of the windows whose name matches `pattern`.
    std::map<std::string, std::string> windows(const std::string& pattern) const;
    std::string titleOf(const std::string& window, const std::string& pattern) const;
    // Waits for a window titled `title` (its name matching `pattern`) that is not in
    // `besides`; its id, or "" after a failure, which is added to the test.
    std::string waitForWindow(const std::string& pattern, const std::string& title,
                              const std::vector<std::string>& besides = {}) const;
    // Waits until the window's title is `title`; false at the step's time-out.
    bool waitForTitle(const std::string& window, const std::string& pattern, const std::string& title) const;

    void type(const std::string& window, const std::string& text) const;
    void keys(const std::string& window, const std::vector<std::string>& names) const;

    // Clicks at `point` of the window until `done` holds, looking a few times after
    // each click: a control that the program shows a little later than the test can
    // tell is clicked once it is there. False (and a failure) at the time-out.
    bool clickUntil(const std::string& window, GridPoint point, const std::function<bool()>& done) const;

private:
    void focus(const std::string& window) const;

    DesktopOptions options_;
};
