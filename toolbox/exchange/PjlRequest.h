#pragma once

#include "platform/Window.h"

#include <QString>

namespace vn {

// How an exchange talks to the printer. Every mode but Session runs under the progress dialog.
enum class ExchangeMode : int
{
    Query = 0,   // send the commands, read the answers back
    Set = 1,     // send settings, then run the follow-up query (extra) to read them back
    Send = 2,    // send commands, read nothing back
    Data = 3,    // send a byte block the page built, or print a file (PrintFileByPaper)
    Session = 4, // keep a relay session open without a dialog; every answer goes to the page
};

// What else an exchange does or checks. Negative values; a refusing option is also the
// exchange's end code (-1, -7, -8).
enum class ExchangeOption : int
{
    None = 0,
    CheckSsfRegistration = -1, // refuse while paper is in the single-sheet feeder (text 5598)
    RefreshAfter = -2,         // after a good Set/Send: refresh the status, do not wait for idle
    SessionSend = -4,       // Session: open with "ToolBoxUstatusStart_Send", no panel-lock prompt
    NoPassword = -5,        // no panel-lock prompt
    AskPassword = -6,       // Query: panel-lock prompt first (queries skip it otherwise)
    PrintFileByPaper = -7,  // Data: print the file matching the tray paper through the spooler
    CheckSsfDeveloper = -8, // as CheckSsfRegistration; text 5647
};

// The end of a Session exchange (WM_TB_PJL_DONE wParam), and the send step's codes.
enum class ExchangeResult : int
{
    Failed = 0,
    Done = 1,
    Busy = 2, // the status monitor stayed busy (-38/-19) to the last try
};

// What a page answers to WM_TB_PJL_RESULT. Any value other than these two stops the exchange
// (Stop is the usual one).
enum class PageAnswer : LResult
{
    Accepted = 0,
    NeedMore = -1, // read on: later answers are added to the same list
    Stop = 1,
    ReadBackFailed = 2, // a setting did not read back as sent: the exchange ends without success
};

// lParam of WM_TB_PJL_RESULT when the answers are the read-back of a Set's follow-up query.
inline constexpr LParam kVerifyAnswers = 0x10000000;

// What a page asks of the exchange engine.
struct PjlRequest
{
    ExchangeMode mode = ExchangeMode::Query;
    int statusGroup = 0;       // row of the readiness table (0-4)
    bool restartAfter = false; // Set/Send: restart the printer after a good send, without asking
    ExchangeOption option = ExchangeOption::None;
    QString commands; // PJL lines, each ending "\r\n"; PrintFileByPaper: the file name format
    QString extra;    // Set: the follow-up query; PrintFileByPaper: the document name
};

// The exchange fields a page keeps (a ToolPage owns one). PjlExchange copies the request into
// `request`; the Set exchange asks the restart question when `restartPrompt` is set and clears it
// when it ends; a Session stops after `pollLimit` answer polls unless it is -1. UI thread only:
// workers take copies when they start.
struct PageExchange
{
    PjlRequest request;
    bool restartPrompt = false;
    int pollLimit = -1;
};

} // namespace vn
