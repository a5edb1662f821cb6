#pragma once

#include "platform/Window.h"

namespace vn::statwin {

// The system's window messages the status window handles, under their usual numbers.
inline constexpr MessageId WM_DESTROY = 0x0002;
inline constexpr MessageId WM_MOVE = 0x0003;
inline constexpr MessageId WM_SIZE = 0x0005;
inline constexpr MessageId WM_CLOSE = 0x0010;
inline constexpr MessageId WM_QUERYENDSESSION = 0x0011;
inline constexpr MessageId WM_SYSCOLORCHANGE = 0x0015;
inline constexpr MessageId WM_HELP = 0x0053;
inline constexpr MessageId WM_DISPLAYCHANGE = 0x007E;
inline constexpr MessageId WM_COMMAND = 0x0111;

// Item changes: the first and last message of the status item table.
inline constexpr MessageId kFirstItemMessage = 1025;
inline constexpr MessageId kLastItemMessage = 1053;
inline constexpr MessageId kMsgPort = 1025;
inline constexpr MessageId kMsgPrinterExtStatus = 1026;
inline constexpr MessageId kMsgSpoolerQueue = 1027;
inline constexpr MessageId kMsgSendingJobInfo = 1028;
inline constexpr MessageId kMsgPrintingJobInfo = 1029;
inline constexpr MessageId kMsgPrinterQueue = 1030;
inline constexpr MessageId kMsgPrinterBinConfig = 1031;
inline constexpr MessageId kMsgPrinterOptConfig = 1032;
inline constexpr MessageId kMsgUserAuthority = 1033;
inline constexpr MessageId kMsgPrinterName = 1034;
inline constexpr MessageId kMsgCurrentStatus = 1035;
inline constexpr MessageId kMsgTonerRemain = 1038;
inline constexpr MessageId kMsgErrSupplies = 1043;
inline constexpr MessageId kMsgErrPeriodicChange = 1044;
inline constexpr MessageId kMsgCurrentFeeder = 1046;
inline constexpr MessageId kMsgErrNoPaper2 = 1047;
inline constexpr MessageId kMsgErrHWError = 1050;
inline constexpr MessageId kMsgErrHWErrorDetail = 1051;
inline constexpr MessageId kMsgSpoolerStatus = 1053;
// The refresh request is done.
inline constexpr MessageId kMsgRefreshDone = 1125;
// Help asked for.
inline constexpr MessageId kMsgHelp = 1226;
// Re-read toner, paper configuration and status.
inline constexpr MessageId kMsgRereadAll = 2024;
// Run the pop-up decision (posted at start-up, once the host has the window).
inline constexpr MessageId kMsgJobDecision = 2025;

// Commands.
inline constexpr int kCmdCancel = 2; // Escape
inline constexpr int kCmdClose = 8;
inline constexpr int kCmdOrderSupplies = 135;
inline constexpr int kCmdShowMeHow = 212;
inline constexpr int kCmdUsersGuide = 213;
inline constexpr int kCmdRefresh = 301;
inline constexpr int kCmdHelp = 302;
inline constexpr int kCmdPrintQueue = 303;

} // namespace vn::statwin
