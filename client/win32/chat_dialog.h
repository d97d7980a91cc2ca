// The chat dialog (template 102): the chat list, the message input and Send.
//
// Traffic runs on the dialog's thread. The dialog sleeps until the socket has data
// or the connection has ended (socket_events.h), and then runs pollAndReceive; Send,
// or Enter wherever the focus is in the dialog, runs sendChatText, and texts that had
// to wait go out when the socket has room again. The chat list wraps its long lines
// and follows its newest line unless the user has scrolled up; then a sign counts
// the lines below, and a click on it, or sending a line, brings the list down. Once the chat has closed the socket is
// no longer watched, Send and Enter do nothing, and the space bar ends the dialog as the last line in the list promises
// (not while it is typed into a text). Unless told otherwise the chat is written to its transcript as it goes
// (chat_record.h).
//
// The keyboard stays in the input: PageUp and PageDown there scroll the list and
// Ctrl+End brings it to the newest line. Near the end of one message a counter in
// the input says what is left. Leaving a running chat (Esc, the close box) asks
// first when a text is typed but not sent, and writes the transcript's last line.
#pragma once

#include "bytes_left_counter.h"
#include "chat_aids.h"
#include "chat_layout.h"
#include "client_state.h"
#include "engine_calls.h"
#include "input_fitting.h"
#include "unseen_sign.h"
#include "window_memory.h"
#include "window_port.h"
#include "wrapped_list.h"

#include "clock_time.h"

#include <windows.h>

inline constexpr int CHAT_TEMPLATE = 102;

struct ChatDialog;

// The engine's way into the chat dialog: the control calls as on every dialog, and
// the chat's events, which come on the dialog's own thread and are taken at once.
class ChatWindowPort : public WindowPort {
public:
    ChatDialog* chat = nullptr;   // set as the dialog opens

    void appendChatLine(const char* utf8Text, const ChatLineParts& parts) override;
    void chatStarted(const ChatRoster& roster) override;
    void participantLeft(int index, const char* utf8Nickname, int remaining) override;
    void chatLine(const ChatLineEvent& line) override;
};

// The message the socket's readiness comes as.
inline constexpr UINT WM_CHAT_SOCKET = WM_APP + 2;

// The question before leaving a chat with a text typed and not sent (UTF-8).
inline constexpr const char* LEAVE_QUESTION = "Набранный текст не отправлен. Выйти из чата?";

// Asks LEAVE_QUESTION in a message box over the dialog; true: leave.
bool askBeforeLeaving(HWND dialog);

struct ChatDialog {
    ClientState& state;
    EngineCalls engine;
    ChatWindowPort port;                      // the engine's way into this dialog, on its own thread
    bool keepTranscript = true;               // every line also goes to a file of this chat
    const char* transcriptFolder = nullptr;   // UTF-8; nullptr: the user's data folder
    WrappedList list{};                       // the chat list, its lines wrapped
    ChatLayout layout{};                      // the template's places of the controls, for a resized window
    RefusalBalloon balloon{};                 // says why the input did not take something
    UnseenLines unseen{};                     // lines below while the user has scrolled up
    UnseenSign sign{};                        // says how many, and brings the list down when clicked
    BytesLeftCounter bytesLeft{};             // what one message still takes, near its end
    bool (*confirmLeaving)(HWND dialog) = askBeforeLeaving;   // tests answer for the user
    // Where the window's size and place are kept for the next start (HKCU); nullptr: not kept.
    const wchar_t* placeKey = CHAT_PLACE_KEY;
    RECT normalPlace{};           // the window when it was last neither maximised nor minimised
    bool watching = false;        // the socket's readiness comes as WM_CHAT_SOCKET
    bool controlsNamed = false;   // the accessibility runtime took the controls' names
    bool ended = false;           // EndDialog has been called

    ChatPeople people{};   // the participants panel's rows
    ChatDay lastDay{};     // the day of the last line, for the date line
    // Today's date for the date line; a test gives its own.
    clock_time::LocalTime (*now)() = clock_time::localTimeNow;
    HWND window = nullptr;   // the dialog, once it is open

    // A line from somebody else while the window is in the background shows a
    // balloon from the notification area; the icon stays there until the dialog ends.
    bool trayIcon = false;
    int balloons = 0;                // balloons asked for
    wchar_t lastBalloon[256] = {};   // the last one's "nickname: text"

    int windowSlot = 0;           // a further chat window of the user opens offset by this many steps
    HANDLE slotMutex = nullptr;   // holds the slot while the window is open
};

// The dialog's procedure; the creation parameter is the ChatDialog.
INT_PTR CALLBACK chatDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Runs the dialog modally, with no owner, until it ends.
void runChatDialog(ChatDialog& chat);
