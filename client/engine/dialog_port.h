// What the client's engine does to a dialog, and nothing more: the engine never
// includes a widget header. The Qt dialogs (client/qt) and the native ones
// (client/win32) implement this; tests record it.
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
    CHAT_PEOPLE_LIST = 1020,   // the participants beside the chat list
};

// What a line of the chat list is, for a dialog that sets its lines apart.
enum class ChatLineRole {
    Own,           // the user's own text, shown as it is sent
    Participant,   // a text another participant sent
    Notice         // a departure, an error, the end of the chat
};

struct ChatLineParts {
    ChatLineRole role = ChatLineRole::Notice;
    int participant = -1;             // Own, Participant: the index the nickname belongs to
    std::size_t nicknameLength = 0;   // Own, Participant: UTF-8 bytes of the nickname before ": "
    char time[9] = {};                // "HH:MM:SS": when the line came, shown beside it, not in it
};

// What happened in the chat, beside the control calls that show it: for a front end
// that builds its own view of the chat (a participants panel, notifications,
// mentions of the own nickname, a page that comes back). Every text is UTF-8.

// The participants as the roster gave them, when the chat starts.
struct ChatRoster {
    int ownIndex = -1;                        // the user's own index, or -1 when the roster gave none
    int count = 0;                            // the table fields the roster filled: indices 0 .. count - 1
    const char* const* nicknames = nullptr;   // count nicknames by index; "" for a field left empty
};

// One text of the chat list, in its parts.
struct ChatLineEvent {
    int sender = -1;             // the index the text came from, -1 for one outside the table
    const char* nickname = "";   // the sender's nickname, "" when the index has none
    const char* text = "";       // the text alone, without the nickname
    bool own = false;            // the user's own text, as it is sent
    const char* time = "";       // "HH:MM:SS": when the line came
};

// Why the chat closed.
enum class ChatEnd {
    ServerGone,   // the server ended the connection, or a send found it gone
    Alone         // the last other participant left
};

class DialogPort {
public:
    virtual ~DialogPort() = default;

    // Appends one line at the end of list box `list` (the lists never sort).
    virtual void appendLine(int list, const char* utf8Text) = 0;
    // Puts a new text into line `row` (from 0) of list box `list`, in its place; a
    // row the list does not have is left alone. A view that cannot change a line
    // shows the new text as a line of its own.
    virtual void replaceLine(int list, int row, const char* utf8Text) {
        (void)row;
        appendLine(list, utf8Text);
    }
    // Sets the text of control `control` (an edit box, a button, a label).
    virtual void setControlText(int control, const char* utf8Text) = 0;
    // Shows control `control`.
    virtual void showControl(int control) = 0;
    // Sets the dialog's window title.
    virtual void setTitle(const char* utf8Text) = 0;
    // Appends one line at the end of the chat list, with what it is; a dialog that
    // shows every line alike leaves this as it is.
    virtual void appendChatLine(const char* utf8Text, const ChatLineParts& parts) {
        (void)parts;
        appendLine(CHAT_LIST, utf8Text);
    }

    // The events. Each is called on the thread of the chat dialog, after the control
    // calls that show the same thing; a dialog that only shows leaves them as they are.

    // Once, as the chat dialog opens, before its first line.
    virtual void chatStarted(const ChatRoster& roster) { (void)roster; }
    // Participant `index` left; `utf8Nickname` is the nickname it had (its table
    // field is empty from now), `remaining` the participants left, the user included.
    virtual void participantLeft(int index, const char* utf8Nickname, int remaining) {
        (void)index;
        (void)utf8Nickname;
        (void)remaining;
    }
    // A text of the chat list: one the user sent, or one a participant sent.
    virtual void chatLine(const ChatLineEvent& line) { (void)line; }
    // Once, when the chat closes; nothing comes after it but notices.
    virtual void chatClosed(ChatEnd why) { (void)why; }
};
