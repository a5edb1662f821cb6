#!/usr/bin/env python3
"""Writes the starting inputs of the print-channel fuzzer into corpus/ (seed-*)."""
import os

UEL = b"\x1b%-12345X"
here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "corpus")
os.makedirs(out, exist_ok=True)


def job(*lines):
    return UEL + b"".join(line + b"\r\n" for line in lines) + UEL


seeds = {
    "query": (0x00, job(b"@PJL INFO IWADEVICE", b"@PJL INFO IWAOPTIONS", b"@PJL DINQUIRE LANG")),
    "split-reads": (0x03, job(b"@PJL INFO IWATCPIP", b"@PJL DINQUIRE IWAHTTP", b"@PJL DINQUIRE IWAWIRELESSHTTP")),
    "defaults": (0x21, job(b"@PJL DEFAULT LANG=FRENCH", b"@PJL DEFAULT POWERSAVETIME=12",
                           b"@PJL DEFAULT IWAMEMFS_SIZE=300", b"@PJL DINQUIRE LANG")),
    "tcpip-reboot": (0x60, job(b"@PJL IWASETTCPIP IPMODE=MANUAL", b"@PJL IWASETTCPIP IPADDRESS=c0a80164",
                               b"@PJL REBOOT")),
    "engine-check": (0x25, job(b"@PJL IWAIOTCHECK FUNCTION=MAINMTR") + job(b"@PJL IWAIOTCHECK STOP")),
    "password": (0x00, job(b"@PJL DINQUIRE IWAPANELLOCK", b'@PJL IWAPWD PNLENCRYPTPWD="QUJDREVG"')),
    "regi": (0x02, job(b"@PJL REGIADJUSTMENT DIRECTION=LATERAL ADJY=0x02 ADJC=0xfd",
                       b"@PJL REGIADJUSTMENT DIRECTION=PROCESS ADJM=0xf7", b"@PJL REGIADJUSTMENT DIRECTION=LATERAL")),
    "maintenance": (0x20, job(b"@PJL IWACLEANDEVELOPER", b"@PJL IWATONERREFRESH CYAN", b"@PJL IWADRUMREFRESH",
                              b"@PJL REPORTPRINT PRINTMETER", b"@PJL NVMINIT AUDITRONPV")),
    "print-job": (0x07, UEL + b"@PJL JOB NAME=\"chart\"\r\n@PJL SET USERNAME=\"alice\"\r\n@PJL ENTER LANGUAGE=HBPL\r\n"
                  + bytes(range(256)) + UEL + b"@PJL EOJ\r\n" + UEL),
    "raw-data": (0x01, b"\x1bE\x1b&l0O" + bytes(range(200)) + b"\x1b%-1234" + b"\x1bE"),
    "status": (0x10, job(b"@PJL USTATUS DEVICE=ON", b"@PJL INFO IWASTATUS", b"@PJL INFO STATUS",
                         b"@PJL INFO ID", b"@PJL ECHO x y z")),
    "long-line": (0x00, UEL + b"@PJL ECHO " + b"a" * 5000 + b"\r\n@PJL ECHO ok\r\n" + UEL),
    "unterminated": (0x05, UEL + b"@PJL JOB\r\n@PJL SET RENDERMODE=GRAYSCALE\r\n@PJL ENTER LANGUAGE=PCL\r\n\x1bE"),
    "quotes": (0x00, job(b'@PJL SET JOBATTR="@APSP=NORMAL"', b'@PJL COMMENT DNAME=Paper Wrinkle Check Mode',
                         b'@PJL IWAPWD PNLENCRYPTPWD="open', b"@PJL DEFAULT  LANG  =  GERMAN")),
    "control": (0xFF, b"cover open front\njam tray2 072-100\ntoner black 0\npaper no-paper ssf A4\n"
                      b"delay 100\ndrop-next 5\ngarbage 00ff\nrestart\ndiag refuse 3\nqueue add bob doc\n"
                      b"raise status2:0x800\nfwstatus 4098\nevents 3\njobs\ninquiry\nshow"),
}
for name, (mode, data) in seeds.items():
    with open(os.path.join(out, "seed-" + name), "wb") as f:
        f.write(bytes([mode]) + data)
print(f"{len(seeds)} seeds in {out}")
