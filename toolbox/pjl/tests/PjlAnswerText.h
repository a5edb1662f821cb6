#pragma once

// Printer answers as the printers of the range send them, for tests and benchmarks.

#include "toolbox/pjl/PjlQueryTable.h"

#include <QString>
#include <QStringView>

namespace vn::testing_pjl {

// One answer block: the echo line (a command with its "\r\n"), the body, "\r\n" and a form
// feed.
inline QString answerBlock(QStringView echo, QStringView body)
{
    QString block;
    block.reserve(echo.size() + body.size() + 3);
    block.append(echo).append(body).append(u"\r\n\f");
    return block;
}

// What a printer reports for a DINQUIRE variable (the text after "@PJL DINQUIRE ").
inline QStringView typicalValue(QStringView variable)
{
    struct Row
    {
        QStringView variable;
        QStringView value;
    };
    static constexpr Row kValues[] = {
        {u"IWADEEPSLEEPTIME", u"10"},
        {u"POWERSAVETIME", u"5"},
        {u"IWAERRTIMEOUT", u"60"},
        {u"TIMEOUT", u"30"},
        {u"LANG", u"ENGLISH"},
        {u"IWAIDPRINT", u"IDPRNOFF"},
        {u"IWACBANNER", u"OFF"},
        {u"IWABANNERTRAY", u"TRAY1"},
        {u"IWAMEMFS_SIZE", u"100"},
        {u"IWASPSE", u"BIG1"},
        {u"IWALENGTHUNIT", u"MILLIMETER"},
        {u"IWAODDPAGE2SIDED", u"1SIDED"},
        {u"IWANMPAPER_DSTY", u"HEAVY"},
        {u"IWALBPAPER_DSTY", u"LIGHT"},
        {u"IWAALTITUDE", u"0"},
        {u"IWAINTRAY1MEDIA", u"NORMAL"},
        {u"IWAINTRAY1DIRECTION", u"SEF"},
        {u"INTRAY1SIZE", u"A4"},
        {u"IWAINTRAY1SIZE_HEIGHT", u"7016"},
        {u"IWAINTRAY1SIZE_WIDTH", u"4961"},
        {u"IWAINTRAY2MEDIA", u"NORMAL"},
        {u"INTRAY2SIZE", u"LETTER"},
        {u"IWAHTTP", u"ON"},
        {u"IWAWIRELESSHTTP", u"ON"},
    };
    for (const Row &row : kValues) {
        if (row.variable == variable)
            return row.value;
    }
    return u"ON"; // the tones and the other switches
}

inline constexpr QStringView kDeviceBody =
    u"SERVICETAG=7QX2K41\r\nSERIALNUM=VN2104C00381\r\nPRINTERTYPE=COLOR\r\n"
    u"ASSETNUM=\r\nTOTALMEMORY=256\r\nPROCESSER=400\r\nFWVER=1.02.07\r\n"
    u"NICVER=3.41\r\nMCUVER=2.10\r\nCOLORSPEED=21\r\nMONOSPEED=25\r\n"
    u"RAMDISKDEF=300\r\nLANGLIST=ENGLISH,FRENCH,GERMAN,RUSSIAN";

inline constexpr QStringView kTcpIpBody =
    u"IPMODE=DHCP\r\nIPADDRESS=c0a80a17\r\nSNMADDRESS=ffffff00\r\nGTWADDRESS=c0a80a01\r\n"
    u"VSSTACKMODE=IPV4\r\nVSIPADDRESS=\r\nWLIPMODE=AUTONET\r\nWLIPADDRESS=00000000\r\n"
    u"WLSNMADDRESS=00000000\r\nWLGTWADDRESS=00000000";

// The complete answer of a well-behaved printer to every row of `table`, in table order.
inline QString answerFor(const PjlQueryTable &table)
{
    static constexpr QStringView kDinquire = u"@PJL DINQUIRE ";
    QString answer;
    for (const PjlQueryEntry &row : table) {
        const QStringView command(row.command);
        if (command.startsWith(kDinquire)) {
            const QStringView variable = command.sliced(kDinquire.size()).chopped(2);
            answer += answerBlock(command, typicalValue(variable));
        } else if (command == u"@PJL INFO IWADEVICE\r\n") {
            answer += answerBlock(command, kDeviceBody);
        } else if (command == u"@PJL INFO IWATCPIP\r\n") {
            answer += answerBlock(command, kTcpIpBody);
        } else if (command == u"@PJL INFO IWAOPTIONS\r\n") {
            answer += answerBlock(command, u"TRAY2\r\nDUPLEX");
        } else {
            answer += answerBlock(command, u"OK");
        }
    }
    return answer;
}

} // namespace vn::testing_pjl
