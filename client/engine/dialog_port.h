// What the client's engine does to a dialog, and nothing more: the engine never
// includes a widget header. The Qt dialogs implement this; tests record it.
//
// All texts crossing this interface are UTF-8; the engine converts the wire's
// code page 1251 at this boundary.
#pragma once

#include <cstddef>

// Control numbers of the two dialog templates (login 101, chat 102).
enum DialogControl : int {
    LOGIN_NICK_INPUT = 1001,
    LOGIN_NICK_DISPLAY = 1002,
    LOGIN_ADDRESS_INPUT = 1003,
    LOGIN_ADDRESS_DISPLAY = 1004,
    LOGIN_LOCAL_SERVER_CHECK = 1005,
    LOGIN_DONE_BUTTON = 1006,
    LOGIN_INFO_LABEL = 1007,
    LOGIN_INFO_LIST = 1008,
    LOGIN_PARTICIPANTS_LABEL = 1009,
    LOGIN_PARTICIPANTS_LIST = 1010,
    LOGIN_FINAL_BUTTON = 1011,
    CHAT_LIST = 1013,
    CHAT_INPUT = 1014,
    CHAT_SEND_BUTTON = 1015,
};

// Who a line of the chat list comes from, so that a front end can set it apart.
enum class ChatLineRole {
    Own,           // the user's own text, echoed
    Participant,   // a text of another participant
    Notice,        // what the program says: departures, errors, the end of the chat
};

// One line of the chat list as the engine shows it.
struct ChatListEntry {
    ChatLineRole role = ChatLineRole::Notice;
    int participant = -1;           // the sender's index (Own, Participant); the leaver's for a
                                    // departure; -1 for every other notice
    const char* text = "";          // UTF-8: exactly what the line says (and what a copy copies)
    std::size_t nicknameLength = 0; // bytes of `text` that are the sender's nickname (Own, Participant)
    char time[9] = {};              // "HH:MM:SS" when the line came, shown beside it
};

class DialogPort {
public:
    virtual ~DialogPort() = default;

    // Appends one line at the end of list box `list` (the lists never sort).
    virtual void appendLine(int list, const char* utf8Text) = 0;
    // Sets the text of control `control` (an edit box, a button, a label).
    virtual void setControlText(int control, const char* utf8Text) = 0;
    // Shows control `control`.
    virtual void showControl(int control) = 0;
    // Sets the dialog's window title.
    virtual void setTitle(const char* utf8Text) = 0;

    // Appends one line at the end of the chat list, with who it is from and when it
    // came. A dialog that sets nothing apart shows the text alone.
    virtual void appendChatLine(const ChatListEntry& entry) { appendLine(CHAT_LIST, entry.text); }
};
