#!/usr/bin/env python3
"""Writes starting inputs for vnpjl_fuzz: printer answers of the shapes the parser meets.

Input layout (see PjlFuzzEntry.h): table index, flags, answer bytes.
Usage: make-seeds.py OUTPUT_DIR
"""
import pathlib
import sys

PRINTER_INFORMATION, SYSTEM_SETTINGS, TCPIP, TRAY, MENU, NETWORK, NETWORK_WIRED = 0, 1, 2, 3, 5, 12, 13

DEVICE = (b"SERVICETAG=7QX2K41\r\nSERIALNUM=VN2104C00381\r\nPRINTERTYPE=COLOR\r\nASSETNUM=\r\n"
          b"TOTALMEMORY=256\r\nPROCESSER=400\r\nFWVER=1.02.07\r\nNICVER=3.41\r\nMCUVER=2.10\r\n"
          b"COLORSPEED=21\r\nMONOSPEED=25\r\nRAMDISKDEF=300\r\nLANGLIST=ENGLISH,RUSSIAN")
TCPIP_BODY = (b"IPMODE=DHCP\r\nIPADDRESS=c0a80a17\r\nSNMADDRESS=ffffff00\r\nGTWADDRESS=c0a80a01\r\n"
              b"VSSTACKMODE=IPV4\r\nVSIPADDRESS=\r\nWLIPMODE=AUTONET\r\nWLIPADDRESS=00000000")


def block(echo, body):
    return echo + body + b"\r\n\f"


def dinquire(variable, value):
    return block(b"@PJL DINQUIRE " + variable + b"\r\n", value)


def seed(table, flags, answer):
    return bytes([table, flags]) + answer


def seeds():
    device = block(b"@PJL INFO IWADEVICE\r\n", DEVICE)
    options = block(b"@PJL INFO IWAOPTIONS\r\n", b"TRAY2\r\nDUPLEX\r\nWLAN")
    tray = b"".join(dinquire(v, x) for v, x in [
        (b"IWAMODETRAYPOP", b"ON"), (b"IWAINTRAY1MEDIA", b"NORMAL"),
        (b"IWAINTRAY1DIRECTION", b"LEF"), (b"INTRAY1SIZE", b"MONARCH"),
        (b"IWAINTRAY1SIZE_HEIGHT", b"6600"), (b"IWAINTRAY1SIZE_WIDTH", b"2480"),
        (b"IWAINTRAY2MEDIA", b"RECYCLED"), (b"INTRAY2SIZE", b"A4"), (b"IWALENGTHUNIT", b"INCH")])
    yield "identity", seed(PRINTER_INFORMATION, 0, device + options)
    yield "identity-no-asset", seed(PRINTER_INFORMATION, 0, device.replace(b"ASSETNUM=\r\n", b"") + options)
    yield "tray", seed(TRAY, 0x30, tray + device + options)
    yield "tcpip", seed(TCPIP, 0x70, block(b"@PJL INFO IWATCPIP\r\n", TCPIP_BODY) + device + options)
    yield "network-wired", seed(NETWORK_WIRED, 0, block(b"@PJL INFO IWATCPIP\r\n", TCPIP_BODY)
                                + dinquire(b"IWAHTTP", b"OFF") + device + options)
    yield "unknown-variable", seed(SYSTEM_SETTINGS, 0, dinquire(b"LANG", b"ENGLISH") + dinquire(b"IWAFOO", b"?"))
    yield "no-form-feed", seed(MENU, 0, b"@PJL DINQUIRE LANG\r\nENGLISH\r\n")
    yield "later-no-form-feed", seed(MENU, 0, dinquire(b"LANG", b"ENGLISH") + b"@PJL DINQUIRE TIMEOUT\r\n30\r\n")
    yield "echo-with-equals", seed(NETWORK, 0x20, b"@PJL IWADIGITALINPUT FUNCTION=ENTRY TIMEOUT=0\r\n\f"
                                   b"@PJL IWAPWD PNLENCRYPTPWD=\"e3VtYXt1\"\r\nRESULT=OK\r\n\f")
    yield "short-bodies", seed(SYSTEM_SETTINGS, 0, b"@PJL DINQUIRE TIMEOUT\r\n5\f@PJL DINQUIRE LANG\r\n\f")
    yield "two-parts", seed(TRAY, 1, tray[:200] + b"\0" + tray[200:] + device)
    yield "no-lines", seed(MENU, 0, b"@PJL INFO IWADEVICE")
    yield "ansi-bytes", seed(PRINTER_INFORMATION, 0x40, block(b"@PJL INFO IWADEVICE\r\n",
                             b"SERVICETAG=\xe9\xff\x80\r\nSERIALNUM=\xc0\xc1") + options)


def main():
    out = pathlib.Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for name, data in seeds():
        (out / f"seed-{name}").write_bytes(data)


if __name__ == "__main__":
    main()
